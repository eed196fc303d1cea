#include "netlib/SslSocket.h"

#include "common/Logger.h"
#include "netlib/ChunkedSender.h"
#include "netlib/SslContext.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <string>

namespace VelLox::Net {

namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using boost::asio::ip::tcp;

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{10000};
constexpr std::chrono::milliseconds kHandshakeTimeout{20000};
constexpr std::chrono::milliseconds kShutdownTimeout{3};

boost::system::error_code pendingSslError()
{
    return {static_cast<int>(::ERR_get_error()), boost::asio::error::get_ssl_category()};
}

// Sets the name sent as SNI and, when the context verifies peers, the name (or address) the server's
// certificate must carry. False with OpenSSL's error pending when OpenSSL refuses the name.
bool setPeerName(SslSocket::Stream& stream, const SslContext& context, const std::string& host)
{
    SSL* native = stream.native_handle();
    if (SSL_set_tlsext_host_name(native, host.c_str()) != 1)
        return false;
    if (!context.verifiesPeer())
        return true;
    boost::system::error_code notAnAddress;
    boost::asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress)
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), host.c_str()) == 1;
    SSL_set_hostflags(native, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(native, host.c_str()) == 1;
}

} // namespace

SslSocket::SslSocket(Stream&& stream, std::shared_ptr<SslContext> context)
    : m_stream(std::move(stream)), m_context(std::move(context))
{
    tcp().setSyncTimeout(m_timeout);
}

SslSocket::~SslSocket()
{
    tcp().close();
}

std::shared_ptr<SslSocket> SslSocket::createConnection(const boost::asio::any_io_executor& executor,
                                                       std::string_view host, int port,
                                                       const std::shared_ptr<SslContext>& context,
                                                       std::chrono::milliseconds timeout)
{
    tcp::resolver resolver(executor);
    const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service);
    Stream stream(executor, context->context());
    boost::asio::connect(boost::beast::get_lowest_layer(stream).socket(), endpoints);
    if (!setPeerName(stream, *context, std::string(host)))
        throw boost::system::system_error(pendingSslError());
    stream.handshake(ssl::stream_base::client);
    auto socket = std::make_shared<SslSocket>(std::move(stream), context);
    socket->setTimeout(timeout);
    return socket;
}

void SslSocket::async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                       int port, std::shared_ptr<SslContext> context,
                                       std::chrono::milliseconds timeout,
                                       IClientSocketFactory::ConnectCallback done)
{
    auto resolver = std::make_shared<tcp::resolver>(executor);
    auto stream = std::make_shared<Stream>(executor, context->context());
    resolver->async_resolve(
        host, std::to_string(port), tcp::resolver::numeric_service,
        [resolver, stream, context, timeout, host = std::string(host),
         done = std::move(done)](boost::system::error_code ec, tcp::resolver::results_type results) mutable {
            if (ec) {
                LogServerFmtError("SslSocket::async_createConnection: resolve error: {}", ec.message());
                done(ec, nullptr);
                return;
            }
            auto& lowest = boost::beast::get_lowest_layer(*stream);
            lowest.expires_after(std::min(timeout, kConnectTimeout));
            lowest.async_connect(results, [stream, context, timeout, host = std::move(host),
                                           done = std::move(done)](boost::system::error_code ec,
                                                                   const tcp::endpoint&) mutable {
                if (ec) {
                    LogServerFmtError("SslSocket::async_createConnection: connect error: {}", ec.message());
                    done(ec, nullptr);
                    return;
                }
                if (!setPeerName(*stream, *context, host)) {
                    done(pendingSslError(), nullptr);
                    return;
                }
                boost::beast::get_lowest_layer(*stream).expires_after(std::min(timeout, kHandshakeTimeout));
                stream->async_handshake(
                    ssl::stream_base::client,
                    [stream, context, timeout, done = std::move(done)](boost::system::error_code ec) {
                        if (ec) {
                            done(ec, nullptr);
                            return;
                        }
                        auto socket = std::make_shared<SslSocket>(std::move(*stream), context);
                        socket->setTimeout(timeout);
                        done({}, socket);
                    });
            });
        });
}

void SslSocket::async_accept(tcp::socket&& socket, std::shared_ptr<SslContext> context,
                             std::chrono::milliseconds timeout,
                             std::function<void(boost::system::error_code, std::shared_ptr<SslSocket>)> done)
{
    auto stream = std::make_shared<Stream>(TimedTcpStream(std::move(socket)), context->context());
    boost::beast::get_lowest_layer(*stream).expires_after(std::min(timeout, kHandshakeTimeout));
    stream->async_handshake(ssl::stream_base::server,
                            [stream, context, timeout, done = std::move(done)](boost::system::error_code ec) {
                                if (ec) {
                                    done(ec, nullptr);
                                    return;
                                }
                                auto accepted = std::make_shared<SslSocket>(std::move(*stream), context);
                                accepted->setTimeout(timeout);
                                done({}, accepted);
                            });
}

bool SslSocket::isOpen() const
{
    return tcp().socket().is_open();
}

void SslSocket::close(CloseCallback done)
{
    if (!isOpen()) {
        done({});
        return;
    }
    // Runs on the I/O thread, whichever thread asks; `done` therefore always comes after close returns.
    boost::asio::post(tcp().get_executor(), [self = shared_from_this(), done = std::move(done)]() mutable {
        self->tcp().cancel();
        self->tcp().expires_after(kShutdownTimeout);
        self->m_stream.async_shutdown([self, done = std::move(done)](boost::system::error_code ec) mutable {
            self->tcp().close();
            if (ec == boost::asio::error::eof)
                ec = {};
            done(std::move(ec));
        });
    });
}

std::size_t SslSocket::receive(void* data, std::size_t length)
{
    armTimeout(m_timeout);
    return m_stream.read_some(boost::asio::buffer(data, length));
}

std::size_t SslSocket::send(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < length) {
        armTimeout(m_timeout);
        written += m_stream.write_some(boost::asio::buffer(bytes + written, length - written));
    }
    return written;
}

std::string SslSocket::getRemoteAddress() const
{
    boost::system::error_code ec;
    const auto endpoint = tcp().socket().remote_endpoint(ec);
    return ec ? std::string() : endpoint.address().to_string();
}

tcp::socket& SslSocket::socket()
{
    return tcp().socket();
}

void SslSocket::cancel()
{
    tcp().cancel();
}

void SslSocket::interrupt()
{
    tcp().interrupt();
}

void SslSocket::setTimeout(std::chrono::milliseconds timeout)
{
    m_timeout = timeout;
    armTimeout(timeout);
}

void SslSocket::setKeepAliveTimeout(std::chrono::milliseconds timeout)
{
    m_keepAliveTimeout = timeout;
}

void SslSocket::armTimeout(std::chrono::milliseconds timeout)
{
    tcp().setSyncTimeout(timeout);
    tcp().expires_after(timeout);
}

void SslSocket::readResponseHeader(ResponseParser& parser, SocketCallback done)
{
    armTimeout(m_timeout);
    parser.eager(false);
    http::async_read_header(m_stream, m_readBuffer, parser,
                            [self = shared_from_this(), done = std::move(done)](
                                boost::system::error_code ec, std::size_t n) { done(ec, n); });
}

std::size_t SslSocket::read(ResponseParser& parser, boost::system::error_code& ec)
{
    armTimeout(m_timeout);
    parser.eager(true);
    return http::read(m_stream, m_readBuffer, parser, ec);
}

void SslSocket::writeResponse(StreamedResponse& response, SocketCallback done)
{
    auto finished = [self = shared_from_this(), done = std::move(done)](boost::system::error_code ec,
                                                                        std::size_t n) { done(ec, n); };
    if (response.chunked()) {
        ChunkedSender<Stream, ResponseSerializer, SocketCallback>::create(
            m_stream, ResponseSerializer(response), std::move(finished), m_timeout)
            ->send();
        return;
    }
    armTimeout(m_timeout);
    http::async_write(m_stream, response, std::move(finished));
}

void SslSocket::readRequestHeader(RequestParser& parser, SocketCallback done)
{
    armTimeout(m_keepAliveTimeout);
    parser.eager(false);
    http::async_read_header(m_stream, m_readBuffer, parser,
                            [self = shared_from_this(), done = std::move(done)](
                                boost::system::error_code ec, std::size_t n) { done(ec, n); });
}

std::size_t SslSocket::read(RequestParser& parser, boost::system::error_code& ec)
{
    armTimeout(m_timeout);
    parser.eager(true);
    return http::read(m_stream, m_readBuffer, parser, ec);
}

void SslSocket::writeRequestHeader(RequestSerializer& serializer, SocketCallback done)
{
    armTimeout(m_timeout);
    http::async_write_header(m_stream, serializer,
                             [self = shared_from_this(), done = std::move(done)](
                                 boost::system::error_code ec, std::size_t n) { done(ec, n); });
}

void SslSocket::writeRequest(RequestSerializer& serializer, SocketCallback done)
{
    auto finished = [self = shared_from_this(), done = std::move(done)](boost::system::error_code ec,
                                                                        std::size_t n) { done(ec, n); };
    if (serializer.get().chunked()) {
        ChunkedSender<Stream, RequestSerializer, SocketCallback>::create(m_stream, serializer,
                                                                         std::move(finished), m_timeout)
            ->send();
        return;
    }
    armTimeout(m_timeout);
    http::async_write(m_stream, serializer, std::move(finished));
}

} // namespace VelLox::Net
