#pragma once

#include "netlib/IClientSocketFactory.h"
#include "netlib/SocketBase.h"
#include "netlib/TimedTcpStream.h"

#include <boost/beast/ssl/ssl_stream.hpp>

#include <chrono>
#include <memory>
#include <string_view>

namespace VelLox::Net {

class SslContext;

// A TLS connection over a TCP stream; the time limits sit on the TCP stream below the TLS layer. Made
// only through std::make_shared, after a completed handshake (pending operations keep it alive).
class SslSocket : public SocketBase, public std::enable_shared_from_this<SslSocket>
{
public:
    using Stream = boost::beast::ssl_stream<TimedTcpStream>;

    SslSocket(Stream&& stream, std::shared_ptr<SslContext> context);
    ~SslSocket() override;

    // Blocking resolve, connect and handshake; raises boost::system::system_error.
    static std::shared_ptr<SslSocket> createConnection(const boost::asio::any_io_executor& executor,
                                                       std::string_view host, int port,
                                                       const std::shared_ptr<SslContext>& context,
                                                       std::chrono::milliseconds timeout);
    // Connect is bounded by the smaller of `timeout` and 10 s, the handshake by the smaller of `timeout`
    // and 20 s. The host name goes out as SNI and, when the context verifies peers, must match the
    // server's certificate. `done` runs on the executor's thread.
    static void async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                       int port, std::shared_ptr<SslContext> context,
                                       std::chrono::milliseconds timeout,
                                       IClientSocketFactory::ConnectCallback done);

    bool isOpen() const override;
    // Sends the close notification and waits at most 3 ms for the answer; `done` runs on the I/O thread
    // after close has returned. Keep the socket alive until then.
    void close(CloseCallback done) override;

    std::size_t receive(void* data, std::size_t length) override;
    std::size_t send(const void* data, std::size_t length) override;
    std::string getRemoteAddress() const override;
    boost::asio::ip::tcp::socket& socket() override;
    void cancel() override;
    void interrupt() override;
    void setTimeout(std::chrono::milliseconds timeout) override;
    void setKeepAliveTimeout(std::chrono::milliseconds timeout) override;

    void readResponseHeader(ResponseParser& parser, SocketCallback done) override;
    std::size_t read(ResponseParser& parser, boost::system::error_code& ec) override;
    void writeResponse(StreamedResponse& response, SocketCallback done) override;
    void readRequestHeader(RequestParser& parser, SocketCallback done) override;
    std::size_t read(RequestParser& parser, boost::system::error_code& ec) override;
    void writeRequestHeader(RequestSerializer& serializer, SocketCallback done) override;
    void writeRequest(RequestSerializer& serializer, SocketCallback done) override;

    // The server side of a handshake on an accepted TCP socket, for peers built on this class.
    static void async_accept(boost::asio::ip::tcp::socket&& socket, std::shared_ptr<SslContext> context,
                             std::chrono::milliseconds timeout,
                             std::function<void(boost::system::error_code, std::shared_ptr<SslSocket>)> done);

private:
    TimedTcpStream& tcp() { return boost::beast::get_lowest_layer(m_stream); }
    const TimedTcpStream& tcp() const { return boost::beast::get_lowest_layer(m_stream); }
    void armTimeout(std::chrono::milliseconds timeout);

    Stream m_stream;
    std::shared_ptr<SslContext> m_context;
    std::chrono::milliseconds m_timeout = IClientSocketFactory::s_defaultTimeout;
    std::chrono::milliseconds m_keepAliveTimeout = IClientSocketFactory::s_defaultTimeout;
};

} // namespace VelLox::Net
