#include "netlib/SslSocket.h"

#include "common/Logger.h"
#include "netlib/SslContext.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <string>

namespace VelLox::Net {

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
    : TimedStreamSocket<Stream>(std::move(stream)), m_context(std::move(context))
{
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

void SslSocket::close(CloseCallback done)
{
    if (!isOpen()) {
        done({});
        return;
    }
    // Runs on the I/O thread, whichever thread asks; `done` therefore always comes after close returns.
    boost::asio::post(tcp().get_executor(), [self = std::static_pointer_cast<SslSocket>(shared_from_this()),
                                             done = std::move(done)]() mutable {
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

} // namespace VelLox::Net
