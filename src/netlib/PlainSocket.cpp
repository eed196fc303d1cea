#include "netlib/PlainSocket.h"

#include "common/Logger.h"
#include "netlib/ChunkedSender.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <sys/socket.h>

#include <cstring>
#include <string>

namespace VelLox::Net {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{10000};

} // namespace

void setSocketOption(tcp::socket& socket, int option, int value)
{
    if (::setsockopt(socket.native_handle(), SOL_SOCKET, option, &value, sizeof(value)) != 0)
        LogServerFmtError("setSocketOption({}, {} failed: {}", option, value, std::strerror(errno));
}

PlainSocket::PlainSocket(tcp::socket&& socket) : PlainSocket(boost::beast::tcp_stream(std::move(socket))) {}

PlainSocket::PlainSocket(boost::beast::tcp_stream&& stream)
    : m_stream(std::make_shared<TimedTcpStream>(std::move(stream)))
{
    m_stream->setSyncTimeout(m_timeout);
    setSocketOption(m_stream->socket(), SO_KEEPALIVE, 1);
#ifdef SO_NOSIGPIPE
    setSocketOption(m_stream->socket(), SO_NOSIGPIPE, 1);
#endif
    // Where SO_NOSIGPIPE does not exist (Linux), Asio sends with MSG_NOSIGNAL: a write to a peer that has
    // gone fails with EPIPE instead of raising SIGPIPE.
}

PlainSocket::~PlainSocket()
{
    m_stream->close();
}

std::shared_ptr<PlainSocket> PlainSocket::createConnection(const boost::asio::any_io_executor& executor,
                                                           std::string_view host, std::uint16_t port)
{
    tcp::resolver resolver(executor);
    const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service);
    tcp::socket socket(executor);
    boost::asio::connect(socket, endpoints);
    return std::make_shared<PlainSocket>(std::move(socket));
}

void PlainSocket::async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                         int port, std::chrono::milliseconds timeout,
                                         IClientSocketFactory::ConnectCallback done)
{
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
            stream->expires_after(std::min(timeout, kConnectTimeout));
            stream->async_connect(results, [stream, timeout, done = std::move(done)](
                                               boost::system::error_code ec, const tcp::endpoint&) {
                if (ec) {
                    done(ec, nullptr);
                    return;
                }
                auto socket = std::make_shared<PlainSocket>(std::move(*stream));
                socket->setTimeout(timeout);
                done({}, socket);
            });
        });
}

bool PlainSocket::isOpen() const
{
    return m_stream->socket().is_open();
}

void PlainSocket::close(CloseCallback done)
{
    boost::system::error_code ec;
    if (isOpen()) {
        armTimeout(m_timeout);
        m_stream->socket().shutdown(tcp::socket::shutdown_both, ec);
        armTimeout(m_timeout);
        m_stream->close();
    }
    done(std::move(ec));
}

std::size_t PlainSocket::receive(void* data, std::size_t length)
{
    armTimeout(m_timeout);
    return m_stream->read_some(boost::asio::buffer(data, length));
}

std::size_t PlainSocket::send(const void* data, std::size_t length)
{
    armTimeout(m_timeout);
    return boost::asio::write(*m_stream, boost::asio::buffer(data, length));
}

std::string PlainSocket::getRemoteAddress() const
{
    boost::system::error_code ec;
    const auto endpoint = m_stream->socket().remote_endpoint(ec);
    return ec ? std::string() : endpoint.address().to_string();
}

tcp::socket& PlainSocket::socket()
{
    return m_stream->socket();
}

void PlainSocket::cancel()
{
    m_stream->cancel();
}

void PlainSocket::interrupt()
{
    m_stream->interrupt();
}

void PlainSocket::setTimeout(std::chrono::milliseconds timeout)
{
    m_timeout = timeout;
    armTimeout(timeout);
}

void PlainSocket::setKeepAliveTimeout(std::chrono::milliseconds timeout)
{
    m_keepAliveTimeout = timeout;
}

void PlainSocket::armTimeout(std::chrono::milliseconds timeout)
{
    m_stream->setSyncTimeout(timeout);
    m_stream->expires_after(timeout);
}

void PlainSocket::readResponseHeader(ResponseParser& parser, SocketCallback done)
{
    armTimeout(m_timeout);
    parser.eager(false);
    http::async_read_header(*m_stream, m_readBuffer, parser,
                            [self = shared_from_this(), done = std::move(done)](
                                boost::system::error_code ec, std::size_t n) { done(ec, n); });
}

std::size_t PlainSocket::read(ResponseParser& parser, boost::system::error_code& ec)
{
    armTimeout(m_timeout);
    parser.eager(true);
    return http::read(*m_stream, m_readBuffer, parser, ec);
}

void PlainSocket::writeResponse(StreamedResponse& response, SocketCallback done)
{
    auto finished = [self = shared_from_this(), done = std::move(done)](boost::system::error_code ec,
                                                                        std::size_t n) { done(ec, n); };
    if (response.chunked()) {
        ChunkedSender<TimedTcpStream, ResponseSerializer, SocketCallback>::create(
            *m_stream, ResponseSerializer(response), std::move(finished), m_timeout)
            ->send();
        return;
    }
    armTimeout(m_timeout);
    http::async_write(*m_stream, response, std::move(finished));
}

void PlainSocket::readRequestHeader(RequestParser& parser, SocketCallback done)
{
    armTimeout(m_keepAliveTimeout);
    parser.eager(false);
    http::async_read_header(*m_stream, m_readBuffer, parser,
                            [self = shared_from_this(), done = std::move(done)](
                                boost::system::error_code ec, std::size_t n) { done(ec, n); });
}

std::size_t PlainSocket::read(RequestParser& parser, boost::system::error_code& ec)
{
    armTimeout(m_timeout);
    parser.eager(true);
    return http::read(*m_stream, m_readBuffer, parser, ec);
}

void PlainSocket::writeRequestHeader(RequestSerializer& serializer, SocketCallback done)
{
    armTimeout(m_timeout);
    http::async_write_header(*m_stream, serializer,
                             [self = shared_from_this(), done = std::move(done)](
                                 boost::system::error_code ec, std::size_t n) { done(ec, n); });
}

void PlainSocket::writeRequest(RequestSerializer& serializer, SocketCallback done)
{
    auto finished = [self = shared_from_this(), done = std::move(done)](boost::system::error_code ec,
                                                                        std::size_t n) { done(ec, n); };
    if (serializer.get().chunked()) {
        ChunkedSender<TimedTcpStream, RequestSerializer, SocketCallback>::create(
            *m_stream, serializer, std::move(finished), m_timeout)
            ->send();
        return;
    }
    armTimeout(m_timeout);
    http::async_write(*m_stream, serializer, std::move(finished));
}

} // namespace VelLox::Net
