#pragma once

#include "netlib/IClientSocketFactory.h"
#include "netlib/SocketBase.h"
#include "netlib/TimedTcpStream.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>
#include <string_view>

namespace VelLox::Net {

// Sets a socket-level option with an int value; a failure is logged and otherwise ignored.
void setSocketOption(boost::asio::ip::tcp::socket& socket, int option, int value);

// A connected TCP socket. Made only through std::make_shared (pending operations keep it alive).
class PlainSocket : public SocketBase, public std::enable_shared_from_this<PlainSocket>
{
public:
    explicit PlainSocket(boost::asio::ip::tcp::socket&& socket);
    explicit PlainSocket(boost::beast::tcp_stream&& stream);
    ~PlainSocket() override;

    // Blocking resolve and connect without a time limit; raises boost::system::system_error.
    static std::shared_ptr<PlainSocket> createConnection(const boost::asio::any_io_executor& executor,
                                                         std::string_view host, std::uint16_t port);
    // Connects within the smaller of `timeout` and 10 s; `done` runs on the executor's thread.
    static void async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                       int port, std::chrono::milliseconds timeout,
                                       IClientSocketFactory::ConnectCallback done);

    bool isOpen() const override;
    // Completes on the calling thread, `done` included.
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

private:
    void armTimeout(std::chrono::milliseconds timeout);

    std::shared_ptr<TimedTcpStream> m_stream;
    std::chrono::milliseconds m_timeout = IClientSocketFactory::s_defaultTimeout;
    std::chrono::milliseconds m_keepAliveTimeout = IClientSocketFactory::s_defaultTimeout;
};

} // namespace VelLox::Net
