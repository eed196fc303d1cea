/*
 * Connects TCP sockets, blocking or asynchronously, and closes them. The asynchronous path
 * resolves the host, connects under a time limit, wraps the stream in a PlainSocket and hands it
 * to the callback; an error at either step ends the chain with an empty socket. Both constructors
 * end in the one that sets the socket options.
 */
#include "netlib/PlainSocket.h"

#include "common/Logger.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <sys/socket.h>

#include <cstring>
#include <string>

namespace VelLox::Net {

using boost::asio::ip::tcp;

namespace {

// Upper bound for the connect step alone; reads and writes use the caller's own limit.
constexpr std::chrono::milliseconds kConnectTimeout{10000};

} // namespace

void setSocketOption(tcp::socket& socket, int option, int value)
{
    if (::setsockopt(socket.native_handle(), SOL_SOCKET, option, &value, sizeof(value)) != 0)
        LogServerFmtError("setSocketOption({}, {} failed: {}", option, value, std::strerror(errno));
}

PlainSocket::PlainSocket(tcp::socket&& socket) : PlainSocket(boost::beast::tcp_stream(std::move(socket))) {}

PlainSocket::PlainSocket(boost::beast::tcp_stream&& stream)
    : TimedStreamSocket<TimedTcpStream>(TimedTcpStream(std::move(stream)))
{
    setSocketOption(m_stream.socket(), SO_KEEPALIVE, 1);
#ifdef SO_NOSIGPIPE
    setSocketOption(m_stream.socket(), SO_NOSIGPIPE, 1);
#endif
    // Where SO_NOSIGPIPE does not exist (Linux), Asio sends with MSG_NOSIGNAL: a write to a peer that has
    // gone fails with EPIPE instead of raising SIGPIPE.
}

std::shared_ptr<PlainSocket> PlainSocket::createConnection(const boost::asio::any_io_executor& executor,
                                                           std::string_view host, std::uint16_t port)
{
    tcp::resolver resolver(executor);
    const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service);
    tcp::socket socket(executor);
    // Tries the resolved endpoints in turn and raises only when none accepts.
    boost::asio::connect(socket, endpoints);
    return std::make_shared<PlainSocket>(std::move(socket));
}

void PlainSocket::async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                         int port, std::chrono::milliseconds timeout,
                                         IClientSocketFactory::ConnectCallback done)
{
    // The handlers capture the resolver and the stream, which keeps both alive after this function
    // has returned.
    auto resolver = std::make_shared<tcp::resolver>(executor);
    auto stream = std::make_shared<boost::beast::tcp_stream>(executor);
    resolver->async_resolve(
        host, std::to_string(port), tcp::resolver::numeric_service,
        [resolver, stream, timeout, done = std::move(done)](boost::system::error_code ec,
                                                            tcp::resolver::results_type results) mutable {
            if (ec) {
                LogServerFmtError("PlainSocket::async_createConnection: resolve error: {}", ec.message());
                done(ec, nullptr);
                return;
            }
            // The clock starts after the name is resolved, so resolving does not count. A timeout
            // of 120000 ms is cut to 10000 ms, while one of 3000 ms stays as it is.
            stream->expires_after(std::min(timeout, kConnectTimeout));
            stream->async_connect(results, [stream, timeout, done = std::move(done)](
                                               boost::system::error_code ec, const tcp::endpoint&) {
                if (ec) {
                    done(ec, nullptr);
                    return;
                }
                auto socket = std::make_shared<PlainSocket>(std::move(*stream));
                // Later operations get the full timeout, not the shortened connect limit.
                socket->setTimeout(timeout);
                done({}, socket);
            });
        });
}

void PlainSocket::close(CloseCallback done)
{
    // Stays a success when the socket is not open; otherwise it takes the result of the shutdown,
    // which must come before the stream is closed.
    boost::system::error_code ec;
    if (isOpen()) {
        armTimeout(m_timeout);
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        armTimeout(m_timeout);
        m_stream.close();
    }
    done(std::move(ec));
}

} // namespace VelLox::Net
