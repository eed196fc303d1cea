#pragma once

#include "netlib/IClientSocketFactory.h"
#include "netlib/TimedStreamSocket.h"
#include "netlib/TimedTcpStream.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>
#include <string_view>

namespace VelLox::Net {

// Sets a socket-level option with an int value; a failure is logged and otherwise ignored.
void setSocketOption(boost::asio::ip::tcp::socket& socket, int option, int value);

// A connected TCP socket. Made only through std::make_shared (pending operations keep it alive).
class PlainSocket : public TimedStreamSocket<TimedTcpStream>
{
public:
    explicit PlainSocket(boost::asio::ip::tcp::socket&& socket);
    explicit PlainSocket(boost::beast::tcp_stream&& stream);

    // Blocking resolve and connect without a time limit; raises boost::system::system_error.
    static std::shared_ptr<PlainSocket> createConnection(const boost::asio::any_io_executor& executor,
                                                         std::string_view host, std::uint16_t port);
    // Connects within the smaller of `timeout` and 10 s; `done` runs on the executor's thread.
    static void async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                       int port, std::chrono::milliseconds timeout,
                                       IClientSocketFactory::ConnectCallback done);

    // Completes on the calling thread, `done` included.
    void close(CloseCallback done) override;
};

} // namespace VelLox::Net
