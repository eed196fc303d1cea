#include "netlib/SslSocket.h"

#include "common/Logger.h"
#include "netlib/ChunkedSender.h"
#include "netlib/SslContext.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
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

// A BIO that sends what OpenSSL writes to a socket (its number in the BIO's data), with MSG_NOSIGNAL:
// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE when the peer has gone.
BIO_METHOD* socketSendMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket send");
        if (!made)
            return made;
        BIO_meth_set_write(made, [](BIO* bio, const char* data, int length) {
            BIO_clear_retry_flags(bio);
            const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
            const ssize_t sent = ::send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                BIO_set_retry_write(bio);
            return static_cast<int>(sent);
        });
        BIO_meth_set_ctrl(made,
                          [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
        BIO_meth_set_create(made, [](BIO* bio) {
            BIO_set_init(bio, 1);
            return 1;
        });
        return made;
    }();
    return method;
}

} // namespace

std::size_t writeBlocking(SslSocket::Stream& stream, boost::asio::const_buffer buffer,
                          boost::system::error_code& ec)
{
    SSL* native = stream.native_handle();
    BIO* const streamBio = SSL_get_wbio(native);
    auto& tcp = boost::beast::get_lowest_layer(stream);
    BIO* direct = socketSendMethod() ? BIO_new(socketSendMethod()) : nullptr;
    if (!direct || BIO_wpending(streamBio) > 0) {
        BIO_free(direct);
        return boost::asio::write(stream, buffer, ec);
    }
    ec = {};
    if (!tcp.socket().non_blocking())
        tcp.socket().non_blocking(true, ec);
    if (ec) {
        BIO_free(direct);
        return 0;
    }
    BIO_set_data(direct, reinterpret_cast<void*>(static_cast<std::intptr_t>(tcp.socket().native_handle())));
    // The stream's BIO serves as both read and write BIO: the swap keeps it for reading, and a reference for
    // putting it back.
    BIO_up_ref(streamBio);
    SSL_set0_wbio(native, direct);
    const auto* bytes = static_cast<const char*>(buffer.data());
    std::size_t written = 0;
    while (!ec && written < buffer.size()) {
        ::ERR_clear_error();
        const int length = static_cast<int>(std::min<std::size_t>(buffer.size() - written, INT_MAX));
        const int result = SSL_write(native, bytes + written, length);
        if (result > 0) {
            written += static_cast<std::size_t>(result);
            continue;
        }
        const int sslError = SSL_get_error(native, result);
        const int systemError = errno;
        if (sslError == SSL_ERROR_WANT_WRITE)
            tcp.waitFor(POLLOUT, ec);
        else if (sslError == SSL_ERROR_SYSCALL && systemError != 0)
            ec = boost::system::error_code(systemError, boost::system::system_category());
        else if (sslError == SSL_ERROR_SYSCALL)
            ec = boost::asio::error::broken_pipe;
        else
            ec = pendingSslError();
    }
    SSL_set0_wbio(native, streamBio);
    return written;
}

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
