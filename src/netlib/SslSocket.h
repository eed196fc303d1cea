#pragma once

#include "netlib/IClientSocketFactory.h"
#include "netlib/TimedStreamSocket.h"
#include "netlib/TimedTcpStream.h"

#include <boost/beast/ssl/ssl_stream.hpp>

#include <chrono>
#include <memory>
#include <string_view>

namespace VelLox::Net {

class SslContext;

// A TLS connection over a TCP stream; the time limits sit on the TCP stream below the TLS layer. Made
// only through std::make_shared, after a completed handshake (pending operations keep it alive).
class SslSocket : public TimedStreamSocket<boost::beast::ssl_stream<TimedTcpStream>>
{
public:
    using Stream = boost::beast::ssl_stream<TimedTcpStream>;

    SslSocket(Stream&& stream, std::shared_ptr<SslContext> context);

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

    // Sends the close notification and waits at most 3 ms for the answer; `done` runs on the I/O thread
    // after close has returned. Keep the socket alive until then.
    void close(CloseCallback done) override;

    // The server side of a handshake on an accepted TCP socket, for peers built on this class.
    static void async_accept(boost::asio::ip::tcp::socket&& socket, std::shared_ptr<SslContext> context,
                             std::chrono::milliseconds timeout,
                             std::function<void(boost::system::error_code, std::shared_ptr<SslSocket>)> done);

private:
    std::shared_ptr<SslContext> m_context;
};

} // namespace VelLox::Net
