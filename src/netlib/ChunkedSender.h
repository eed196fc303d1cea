#pragma once

#include "common/Logger.h"
#include "netlib/FileBodySender.h"
#include "netlib/SocketException.h"
#include "netlib/TimedTcpStream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_cat.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/system/error_code.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace VelLox::Net {

// A TLS stream encrypts only the first buffer of a sequence per write (Beast's merges buffers up to 16 KiB
// only): a chunk's size line and closing line break would each go out as a record of their own.
template <class Stream> struct WritesFirstBufferOnly : std::false_type
{
};
template <class Next> struct WritesFirstBufferOnly<boost::asio::ssl::stream<Next>> : std::true_type
{
};
template <class Next> struct WritesFirstBufferOnly<boost::beast::ssl_stream<Next>> : std::true_type
{
};

// Writes all of `buffers` with blocking writes; a stream that has a cheaper way brings an overload of its
// own.
template <class Stream, class Buffers>
std::size_t writeBlocking(Stream& stream, const Buffers& buffers, boost::system::error_code& ec)
{
    return boost::asio::write(stream, buffers, ec);
}

// The same for a TLS stream over the time-limited TCP stream: OpenSSL writes the records straight to the
// socket, instead of into the stream's memory BIO and from there, copied twice, to the socket. Each buffer
// begins a record of its own. Falls back on the stream's own write while it holds output not yet sent.
// Defined in SslSocket.cpp.
std::size_t writeBlocking(boost::beast::ssl_stream<TimedTcpStream>& stream,
                          std::span<const boost::asio::const_buffer> buffers, boost::system::error_code& ec);

// Sends a message whose body has no known length: the header, then one chunk per buffer the body writer
// gives, then the last chunk. Lives as long as one of its writes is pending; calls the callback once with
// the error (if any) and the bytes of the body written, chunk framing included.
template <class Stream, class Serializer, class Callback> class ChunkedSender
{
public:
    // Takes a copy of the serializer; the message it refers to must outlive the send.
    static std::shared_ptr<ChunkedSender> create(Stream& stream, const Serializer& serializer,
                                                 Callback callback, std::chrono::milliseconds timeout)
    {
        std::shared_ptr<ChunkedSender> sender(
            new ChunkedSender(stream, serializer, std::move(callback), timeout));
        sender->m_self = sender;
        return sender;
    }

    void send()
    {
        armTimeout();
        boost::beast::http::async_write_header(
            m_stream, m_serializer,
            [self = m_self.lock()](boost::system::error_code ec, std::size_t written) {
                if (ec) {
                    LogServerFmtError("SslSocket::writeResponse: error: {}", ec.message());
                    self->m_callback(ec, written);
                    return;
                }
                self->sendNextChunk();
            });
    }

private:
    ChunkedSender(Stream& stream, const Serializer& serializer, Callback callback,
                  std::chrono::milliseconds timeout)
        : m_stream(stream), m_serializer(serializer), m_callback(std::move(callback)), m_timeout(timeout)
    {
    }

    void armTimeout()
    {
        auto& lowest = boost::beast::get_lowest_layer(m_stream);
        lowest.expires_after(m_timeout);
        if constexpr (requires { lowest.setSyncTimeout(m_timeout); })
            lowest.setSyncTimeout(m_timeout);
    }

    static constexpr bool s_sendsFiles = std::is_same_v<Stream, TimedTcpStream> &&
                                         requires(Serializer& s) { s.get().body().fileToSend(); };

    void sendNextChunk()
    {
        boost::system::error_code ec;
        if constexpr (s_sendsFiles) {
            if (!m_file && !m_serializer.get().body().fileToSend().empty()) {
                m_file = std::make_unique<FileBodySender>();
                auto& body = m_serializer.get().body();
                if (!m_file->open(body.fileToSend(), body.getMonitor(), ec))
                    m_file.reset();
                if (ec)
                    return failWith(ec);
            }
            if (m_file)
                return sendNextFileChunk();
        }

        decltype(m_serializer.writer_impl().get(ec)) next;
        try {
            next = m_serializer.writer_impl().get(ec);
        } catch (const SocketException& e) {
            LogServerFmtError("SslSocket::writeResponse: exception: {}", e.what());
            m_callback(e.getErrorCode(), m_total);
            return;
        } catch (const std::exception& e) {
            // Nothing may escape onto the I/O thread: a failing body source fails the write.
            LogServerFmtError("SslSocket::writeResponse: exception: {}", e.what());
            m_callback(boost::system::errc::make_error_code(boost::system::errc::io_error), m_total);
            return;
        }
        if (ec)
            return failWith(ec);

        auto self = m_self.lock();
        armTimeout();
        if (!next)
            return sendLastChunk();
        const auto& buffers = next->first;
        m_chunkHeader = fmt::format("{:x}\r\n", boost::asio::buffer_size(buffers));
        const std::size_t written = writeChunk(buffers, ec);
        if (ec) {
            m_callback(ec, m_total);
            return;
        }
        m_total += written;
        boost::asio::post(m_stream.get_executor(), [self] { self->sendNextChunk(); });
    }

    void failWith(const boost::system::error_code& ec)
    {
        LogServerFmtError("SslSocket::writeResponse: error: {}", ec.message());
        m_callback(ec, m_total);
    }

    void sendLastChunk()
    {
        static const std::string kLastChunk = "0\r\n\r\n";

        m_framing = m_chunkEnd + kLastChunk;
        boost::asio::async_write(m_stream, boost::asio::buffer(m_framing),
                                 [self = m_self.lock()](boost::system::error_code ec, std::size_t written) {
                                     if (!ec)
                                         self->m_total += written;
                                     self->m_callback(ec, self->m_total);
                                 });
    }

    // A chunk of a body read from a local file, sent by the kernel from the file's pages. Its bytes end the
    // send; the line break closing it goes out with the next size line.
    void sendNextFileChunk()
    {
        static const std::string kCrlf = "\r\n";

        armTimeout();
        boost::system::error_code ec;
        bool last = false;
        const std::size_t written = m_file->sendChunk(m_stream, m_chunkEnd, last, ec);
        if (ec)
            return failWith(ec);
        if (last)
            return sendLastChunk();
        m_total += written;
        m_chunkEnd = kCrlf;
        boost::asio::post(m_stream.get_executor(), [self = m_self.lock()] { self->sendNextChunk(); });
    }

    // A chunk goes out with blocking writes inside this handler: written asynchronously, every TLS record
    // (16 KiB) costs a completion through the I/O context and a poll of its reactor, about what encrypting
    // it costs. The next chunk follows through the I/O context, so that a close posted by a cancel runs
    // between chunks; a write waiting for room wakes on the socket's interrupt and ends at its time limit.
    template <class Buffers> std::size_t writeChunk(const Buffers& buffers, boost::system::error_code& ec)
    {
        static const std::string kCrlf = "\r\n";

        if constexpr (WritesFirstBufferOnly<Stream>::value) {
            // The framing between two chunks (the line break closing the one before and this one's size
            // line) is a record of its own and the body bytes whole records, with no copy: a record that
            // mixes them moves where the server's reads of the body end, and a server writing the file as
            // it reads wrote across page boundaries. The records go out in one send.
            m_framing = m_chunkEnd + m_chunkHeader;
            m_chunkEnd = kCrlf;
            m_parts.assign(1, boost::asio::buffer(m_framing));
            for (const boost::asio::const_buffer part : boost::beast::buffers_range_ref(buffers))
                m_parts.push_back(part);
            return writeBlocking(m_stream, std::span<const boost::asio::const_buffer>(m_parts), ec);
        } else {
            return writeBlocking(m_stream,
                                 boost::beast::buffers_cat(boost::asio::buffer(m_chunkHeader), buffers,
                                                           boost::asio::buffer(kCrlf)),
                                 ec);
        }
    }

    std::weak_ptr<ChunkedSender> m_self;
    Stream& m_stream;
    Serializer m_serializer;
    Callback m_callback;
    std::uint64_t m_total = 0;
    std::chrono::milliseconds m_timeout;
    std::string m_chunkHeader;
    // What is still owed after the last chunk written to a TLS stream or from a file (its closing line
    // break), and the framing written before the next.
    std::string m_chunkEnd;
    std::string m_framing;
    std::vector<boost::asio::const_buffer> m_parts;
    // Set when the body is a local file sent with sendfile.
    std::unique_ptr<FileBodySender> m_file;
};

} // namespace VelLox::Net
