#pragma once

#include "netlib/IClientSocketFactory.h"
#include "netlib/SocketBase.h"
#include "netlib/TimedTcpStream.h"

#include <chrono>
#include <memory>

namespace VelLox::Net {

// What a plain and a TLS socket share: HTTP messages read and written over a stream whose lowest layer is
// a TimedTcpStream, every operation bounded by the socket's time limit. Made only through
// std::make_shared of a derived class (pending operations keep it alive).
template <class Stream>
class TimedStreamSocket : public SocketBase, public std::enable_shared_from_this<TimedStreamSocket<Stream>>
{
public:
    ~TimedStreamSocket() override;

    bool isOpen() const override;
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
    std::size_t readWithin(ResponseParser& parser, boost::system::error_code& ec,
                           std::chrono::milliseconds waitLimit) override;
    std::size_t readBodyWithin(void* data, std::size_t size, std::uint64_t remaining, boost::system::error_code& ec,
                               std::chrono::milliseconds waitLimit) override;
    void writeResponse(StreamedResponse& response, SocketCallback done) override;
    void readRequestHeader(RequestParser& parser, SocketCallback done) override;
    std::size_t read(RequestParser& parser, boost::system::error_code& ec) override;
    void writeRequestHeader(RequestSerializer& serializer, SocketCallback done) override;
    void writeRequest(RequestSerializer& serializer, SocketCallback done) override;

protected:
    explicit TimedStreamSocket(Stream&& stream);

    TimedTcpStream& tcp();
    const TimedTcpStream& tcp() const;
    void armTimeout(std::chrono::milliseconds timeout);

    Stream m_stream;
    std::chrono::milliseconds m_timeout = IClientSocketFactory::s_defaultTimeout;
    std::chrono::milliseconds m_keepAliveTimeout = IClientSocketFactory::s_defaultTimeout;

private:
    template <class Parser>
    void readHeader(Parser& parser, std::chrono::milliseconds timeout, SocketCallback done);
    template <class Parser> std::size_t readBody(Parser& parser, boost::system::error_code& ec);
    template <class Serializer, class Whole>
    void writeMessage(bool chunked, const Serializer& serializer, Whole& whole, SocketCallback done);
    // The callback holding this socket alive until it has run.
    SocketCallback keepingAlive(SocketCallback done);
};

} // namespace VelLox::Net
