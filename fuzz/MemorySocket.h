/*
 * Plays the far end of an HTTP connection from a string in memory, so message parsing can be
 * driven without a network. The stream deals out the string in small pieces, and the socket lets
 * Beast read from it through one buffer. A header read may take in more than the header; the
 * surplus stays in that buffer, where the later message and body reads find it. Plain receives
 * bypass the buffer and go to the stream directly. The position only moves forward, so an object
 * plays its bytes once, and callbacks run before the call that was given them returns.
 */
#pragma once

#include "netlib/IUnbufferedSocket.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <cstddef>
#include <string>

namespace VelLox::Fuzz {

using namespace VelLox::Net;

// Bytes as they arrive from a peer, in pieces of a fixed size (so the parsers also meet a header or a
// chunk split across reads), for the synchronous Beast reads.
class MemoryStream
{
public:
    // A piece of 0 is raised to 1; otherwise a read would return no bytes and no error, and a
    // caller reading until the end would never get there.
    MemoryStream(std::string data, std::size_t piece) : m_data(std::move(data)), m_piece(std::max<std::size_t>(piece, 1)) {}

    // Beast's synchronous reads need both forms of read_some, this one reporting through ec and
    // the one below throwing.
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec)
    {
        if (m_offset == m_data.size()) {
            ec = boost::asio::error::eof;
            return 0;
        }
        ec = {};
        // The smallest of piece, rest and room decides: 10 bytes in pieces of 4 into a large
        // buffer come as 4, 4 and 2, and the next call reports eof.
        const auto size = std::min({m_piece, m_data.size() - m_offset, boost::asio::buffer_size(buffers)});
        const auto copied = boost::asio::buffer_copy(buffers, boost::asio::buffer(m_data.data() + m_offset, size));
        m_offset += copied;
        return copied;
    }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers)
    {
        boost::system::error_code ec;
        const auto n = read_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

private:
    std::string m_data;
    std::size_t m_piece;
    std::size_t m_offset = 0;
};

// A client socket whose peer's bytes are fixed in advance; nothing is written anywhere.
class MemorySocket : public Net::IUnbufferedSocket
{
public:
    // The socket is built on the context, so m_context must stay declared before m_socket; that
    // order also destroys the socket first.
    MemorySocket(std::string data, std::size_t piece) : m_stream(std::move(data), piece), m_socket(m_context) {}

    // Stays true after close(), which only calls back and leaves unread bytes readable.
    bool isOpen() const override { return true; }
    void close(CloseCallback done) override { done({}); }
    // Uses the throwing form, so the end of the data reaches the caller as a system_error holding
    // eof and not as a count of 0.
    std::size_t receive(void* data, std::size_t length) override
    {
        return m_stream.read_some(boost::asio::buffer(data, length));
    }
    // Reports the full length as sent, so a caller that repeats until everything is written comes
    // to an end.
    std::size_t send(const void*, std::size_t length) override { return length; }
    std::string getRemoteAddress() const override { return "127.0.0.1"; }
    // Only there to satisfy the interface: this socket is never opened or connected, and no bytes
    // pass through it.
    boost::asio::ip::tcp::socket& socket() override { return m_socket; }
    void cancel() override {}
    void interrupt() override {}
    void setTimeout(std::chrono::milliseconds) override {}
    void setKeepAliveTimeout(std::chrono::milliseconds) override {}

    // A parse error or an early end goes to the callback in ec; it is not thrown.
    void readResponseHeader(ResponseParser& parser, SocketCallback done) override
    {
        boost::system::error_code ec;
        const auto n = boost::beast::http::read_header(m_stream, m_buffer, parser, ec);
        done(ec, n);
    }
    std::size_t read(ResponseParser& parser, boost::system::error_code& ec) override
    {
        // An eager parser goes on into the body with what is buffered instead of stopping behind
        // the header.
        parser.eager(true);
        return boost::beast::http::read(m_stream, m_buffer, parser, ec);
    }
    // What came behind the header first, then the peer's next piece; the peer's end is an error.
    std::size_t readBodyWithin(void* data, std::size_t size, std::uint64_t remaining, boost::system::error_code& ec,
                               std::chrono::milliseconds) override
    {
        ec = {};
        // Compared in 64 bits before narrowing, so a huge remaining length cannot be cut to a
        // small one. With room for 8,192 and 10 bytes remaining, 10 are wanted.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining));
        // Nothing wanted gives 0 without an error, even when the stream is at its end.
        if (wanted == 0)
            return 0;
        // Buffered bytes came earlier and must go out first. They are returned alone even if fewer
        // than wanted: with 3 buffered and 10 wanted the caller gets 3 and has to call again for
        // the rest.
        if (m_buffer.size() > 0) {
            const auto taken = boost::asio::buffer_copy(boost::asio::buffer(data, wanted), m_buffer.data());
            m_buffer.consume(taken);
            return taken;
        }
        return m_stream.read_some(boost::asio::buffer(data, wanted), ec);
    }
    void writeResponse(StreamedResponse&, SocketCallback done) override { done({}, 0); }
    void readRequestHeader(RequestParser& parser, SocketCallback done) override
    {
        boost::system::error_code ec;
        const auto n = boost::beast::http::read_header(m_stream, m_buffer, parser, ec);
        done(ec, n);
    }
    std::size_t read(RequestParser& parser, boost::system::error_code& ec) override
    {
        parser.eager(true);
        return boost::beast::http::read(m_stream, m_buffer, parser, ec);
    }
    void writeRequestHeader(RequestSerializer&, SocketCallback done) override { done({}, 0); }
    void writeRequest(RequestSerializer&, SocketCallback done) override { done({}, 0); }

private:
    MemoryStream m_stream;
    // Shared by the header, message and body reads; a buffer for each would lose what one had read
    // beyond its own part.
    boost::beast::flat_buffer m_buffer;
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::socket m_socket;
};

} // namespace VelLox::Fuzz
