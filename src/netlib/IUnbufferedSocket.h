#pragma once

#include "netlib/StreamedBodyWriter.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace VelLox::Net {

using ResponseParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;
using RequestParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;
using StreamedRequest = boost::beast::http::request<StreamedBodyWriter>;
using StreamedResponse = boost::beast::http::response<StreamedBodyWriter>;
using RequestSerializer = boost::beast::http::request_serializer<StreamedBodyWriter>;
using ResponseSerializer = boost::beast::http::response_serializer<StreamedBodyWriter>;

// Completion of a read or write: the error and the bytes transferred.
using SocketCallback = std::function<void(boost::system::error_code, std::size_t)>;
using CloseCallback = std::function<void(boost::system::error_code&&)>;

class ISocketBase
{
public:
    virtual ~ISocketBase() = default;
    virtual bool isOpen() const = 0;
    // `done` gets the error of the shutdown; success when the socket was not open.
    virtual void close(CloseCallback done) = 0;
};

// The socket the HTTP connection writes requests to and reads replies from. Asynchronous operations and
// their callbacks run on the thread that runs the socket's I/O context; the parser, message or serializer
// passed in must stay alive until the callback has run. Each operation is bounded by the time limit
// (setTimeout); when it passes, the socket is closed and the operation fails with Beast's time-out error.
class IUnbufferedSocket : public virtual ISocketBase
{
public:
    // Reads at most `length` bytes; blocks. Raises boost::system::system_error on failure.
    virtual std::size_t receive(void* data, std::size_t length) = 0;
    // Writes all `length` bytes; blocks. Raises boost::system::system_error on failure.
    virtual std::size_t send(const void* data, std::size_t length) = 0;
    // The peer's IP address without the port.
    virtual std::string getRemoteAddress() const = 0;
    virtual boost::asio::ip::tcp::socket& socket() = 0;
    // Pending operations complete with the operation-aborted error. On the I/O thread only, as close.
    virtual void cancel() = 0;
    // Any thread: a blocking read or write (a reply body being read) fails with the operation-aborted
    // error, now or when it next waits. Touches nothing that the I/O thread uses. A socket whose reads
    // never wait has nothing to wake.
    virtual void interrupt() {}
    virtual void setTimeout(std::chrono::milliseconds timeout) = 0;
    virtual void setKeepAliveTimeout(std::chrono::milliseconds timeout) = 0;

    // Reads the status line and header; body bytes that arrive with them stay buffered for `read`.
    virtual void readResponseHeader(ResponseParser& parser, SocketCallback done) = 0;
    // Blocking read of body bytes into the parser's body buffer, until it is full or the message is done.
    virtual std::size_t read(ResponseParser& parser, boost::system::error_code& ec) = 0;
    // Blocking read of what the next read brings (at least one byte of the message unless it fails), each
    // wait bounded by the smaller of the time limit and `waitLimit`.
    virtual std::size_t readWithin(ResponseParser& parser, boost::system::error_code& ec,
                                   std::chrono::milliseconds /*waitLimit*/)
    {
        return read(parser, ec);
    }
    // Blocking read of the next bytes of a body of known length straight into `data`, past the parser (which
    // then no longer counts the body): first what came behind the header, then what the next read brings,
    // at most `size` and at most `remaining`, the bytes the body still owes. Each wait bounded as readWithin.
    virtual std::size_t readBodyWithin(void* data, std::size_t size, std::uint64_t remaining,
                                       boost::system::error_code& ec, std::chrono::milliseconds waitLimit) = 0;
    virtual void writeResponse(StreamedResponse& response, SocketCallback done) = 0;
    virtual void readRequestHeader(RequestParser& parser, SocketCallback done) = 0;
    virtual std::size_t read(RequestParser& parser, boost::system::error_code& ec) = 0;
    // Writes the header alone (the body follows a 100 Continue).
    virtual void writeRequestHeader(RequestSerializer& serializer, SocketCallback done) = 0;
    // Writes the rest of the message; a chunked body goes out one chunk per body buffer, each with blocking
    // writes on the I/O thread (woken by interrupt, like the blocking reads of a reply body).
    virtual void writeRequest(RequestSerializer& serializer, SocketCallback done) = 0;
};

} // namespace VelLox::Net
