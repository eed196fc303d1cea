/*
 * Carries HTTP messages and raw bytes over a plain TCP or a TLS stream, with the time limits kept
 * on the TCP layer. Headers and whole messages go through asynchronous calls, while bodies are
 * read by blocking ones. A header read may leave the start of the body in m_readBuffer, and the
 * body reads take those bytes before the socket's, so the header comes first and reads must not
 * overlap. receive goes straight to the stream and does not look into m_readBuffer.
 */
#include "netlib/TimedStreamSocket.h"

#include "netlib/ChunkedSender.h"

#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <algorithm>
#include <cstdint>

namespace VelLox::Net {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

// Most body bytes one blocking read waits for (see TimedTcpStream::setReadBatch): each wake of the reader
// costs the sender too, and with TLS one receive takes them all (SocketBase::s_tlsReadAhead).
constexpr std::size_t kReadBatch = SocketBase::s_tlsReadAhead;
// What may sit between the socket and the read buffer: OpenSSL's read-ahead buffer and the stream's memory
// BIO (17 KiB).
constexpr std::size_t kHeldBelowReadBuffer = SocketBase::s_tlsReadAhead + 17 * 1024;

// Bytes the peer still owes on the socket for a body that owes `remaining`, at most kReadBatch.
std::size_t readBatch(std::uint64_t remaining, std::size_t buffered)
{
    // Bytes counted here may have left the socket already, and waiting for them there would last
    // until the time limit. With 1000 bytes buffered and kHeldBelowReadBuffer + 5000 owed, 4000
    // are surely still to come, and that is the batch unless kReadBatch is smaller. The test below
    // also keeps the unsigned subtraction from wrapping.
    const std::uint64_t held = buffered + kHeldBelowReadBuffer;
    if (remaining <= held)
        return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(remaining - held, kReadBatch));
}

// The same from the parser's count; 0 when the body's length is not known.
std::size_t readBatch(const ResponseParser& parser, std::size_t buffered)
{
    const auto remaining = parser.content_length_remaining();
    return remaining ? readBatch(*remaining, buffered) : 0;
}

// Serves the plain TCP stream. For a TLS stream the non-template overloads declared below match
// equally well, and C++ then prefers them.
template <class Stream>
std::size_t readSome(Stream& stream, boost::beast::flat_buffer& buffer, ResponseParser& parser,
                     boost::system::error_code& ec)
{
    return http::read_some(stream, buffer, parser, ec);
}

template <class Stream>
std::size_t readSome(Stream& stream, boost::asio::mutable_buffer buffer, boost::system::error_code& ec)
{
    return stream.read_some(buffer, ec);
}

} // namespace

// The same for a TLS stream, OpenSSL reading the socket itself. Defined in SslSocket.cpp.
std::size_t readSome(boost::beast::ssl_stream<TimedTcpStream>& stream, boost::beast::flat_buffer& buffer,
                     ResponseParser& parser, boost::system::error_code& ec);
// Both overloads must be declared before the member functions that call readSome; otherwise the
// templates above would be chosen for TLS without any error.
std::size_t readSome(boost::beast::ssl_stream<TimedTcpStream>& stream, boost::asio::mutable_buffer buffer,
                     boost::system::error_code& ec);

template <class Stream>
TimedStreamSocket<Stream>::TimedStreamSocket(Stream&& stream) : m_stream(std::move(stream))
{
    // m_timeout still holds its default here; later calls replace it through armTimeout.
    tcp().setSyncTimeout(m_timeout);
    // A short write goes out at once: held back behind data not yet acknowledged, the last chunk of a
    // request body waited for the peer's delayed acknowledgement, 40 ms at the end of every upload.
    boost::system::error_code ignored;
    tcp().socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

template <class Stream> TimedStreamSocket<Stream>::~TimedStreamSocket()
{
    // Closes the TCP layer only: a TLS peer gets no close notification from here. That takes an
    // explicit close beforehand.
    tcp().close();
}

template <class Stream> TimedTcpStream& TimedStreamSocket<Stream>::tcp()
{
    return boost::beast::get_lowest_layer(m_stream);
}

template <class Stream> const TimedTcpStream& TimedStreamSocket<Stream>::tcp() const
{
    return boost::beast::get_lowest_layer(m_stream);
}

template <class Stream> bool TimedStreamSocket<Stream>::isOpen() const
{
    return tcp().socket().is_open();
}

template <class Stream> std::size_t TimedStreamSocket<Stream>::receive(void* data, std::size_t length)
{
    armTimeout(m_timeout);
    // May return fewer bytes than asked for, and raises boost::system::system_error on failure or
    // at the end of the stream.
    return m_stream.read_some(boost::asio::buffer(data, length));
}

template <class Stream> std::size_t TimedStreamSocket<Stream>::send(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < length) {
        // Armed anew for each partial write, so the limit bounds a stretch without progress and
        // not the whole send: with a limit of 30 s, data that leaves in four parts may take up to
        // 2 minutes.
        armTimeout(m_timeout);
        written += m_stream.write_some(boost::asio::buffer(bytes + written, length - written));
    }
    return written;
}

template <class Stream> std::string TimedStreamSocket<Stream>::getRemoteAddress() const
{
    boost::system::error_code ec;
    const auto endpoint = tcp().socket().remote_endpoint(ec);
    // A socket no longer connected gives an empty string instead of an exception; the port is left
    // out.
    return ec ? std::string() : endpoint.address().to_string();
}

template <class Stream> tcp::socket& TimedStreamSocket<Stream>::socket()
{
    return tcp().socket();
}

template <class Stream> void TimedStreamSocket<Stream>::cancel()
{
    tcp().cancel();
}

template <class Stream> void TimedStreamSocket<Stream>::interrupt()
{
    tcp().interrupt();
}

template <class Stream> void TimedStreamSocket<Stream>::setTimeout(std::chrono::milliseconds timeout)
{
    m_timeout = timeout;
    armTimeout(timeout);
}

template <class Stream> void TimedStreamSocket<Stream>::setKeepAliveTimeout(std::chrono::milliseconds timeout)
{
    // Only stored: it takes effect with the next readRequestHeader.
    m_keepAliveTimeout = timeout;
}

template <class Stream> void TimedStreamSocket<Stream>::armTimeout(std::chrono::milliseconds timeout)
{
    // Blocking calls go by the first limit, asynchronous ones by the second. expires_after fixes a
    // deadline counted from now, so an operation started later without arming again would get only
    // what is left of it.
    tcp().setSyncTimeout(timeout);
    tcp().expires_after(timeout);
}

template <class Stream>
template <class Parser>
void TimedStreamSocket<Stream>::readHeader(Parser& parser, std::chrono::milliseconds timeout,
                                           SocketCallback done)
{
    armTimeout(timeout);
    // The parser stops at the end of the header, and body bytes that came along stay in
    // m_readBuffer. The parser is held by reference and must outlive the callback.
    parser.eager(false);
    http::async_read_header(m_stream, m_readBuffer, parser, keepingAlive(std::move(done)));
}

template <class Stream>
template <class Parser>
std::size_t TimedStreamSocket<Stream>::readBody(Parser& parser, boost::system::error_code& ec)
{
    armTimeout(m_timeout);
    // Eager parsing lets one pass take as much of the body as is there; the call returns when the
    // message is complete or `ec` is set.
    parser.eager(true);
    return http::read(m_stream, m_readBuffer, parser, ec);
}

template <class Stream> SocketCallback TimedStreamSocket<Stream>::keepingAlive(SocketCallback done)
{
    // The pending operation owns this callback and the callback owns the socket, so m_stream and
    // m_readBuffer outlast the operation even if the caller lets go. shared_from_this raises
    // std::bad_weak_ptr when no shared_ptr owns the socket.
    return [self = this->shared_from_this(), done = std::move(done)](boost::system::error_code ec,
                                                                     std::size_t n) { done(ec, n); };
}

// A chunked body goes out one chunk per body buffer, through a copy of the serializer; any other message
// at once.
template <class Stream>
template <class Serializer, class Whole>
void TimedStreamSocket<Stream>::writeMessage(bool chunked, const Serializer& serializer, Whole& whole,
                                             SocketCallback done)
{
    if (chunked) {
        // The copy is needed because writeResponse passes a temporary serializer, gone before the
        // first chunk is sent. The message it refers to is not copied and must live until `done`
        // runs. The sender is given the time limit, hence no armTimeout on this path.
        ChunkedSender<Stream, Serializer, SocketCallback>::create(m_stream, serializer,
                                                                  keepingAlive(std::move(done)), m_timeout)
            ->send();
        return;
    }
    armTimeout(m_timeout);
    // `whole` is used in place, so the response or serializer must also live until `done` runs. A
    // serializer whose header has already been written goes on with the body.
    http::async_write(m_stream, whole, keepingAlive(std::move(done)));
}

template <class Stream>
void TimedStreamSocket<Stream>::readResponseHeader(ResponseParser& parser, SocketCallback done)
{
    readHeader(parser, m_timeout, std::move(done));
}

template <class Stream>
void TimedStreamSocket<Stream>::readRequestHeader(RequestParser& parser, SocketCallback done)
{
    // The wait for a next request on an open connection has its own limit; the operations that
    // follow arm m_timeout again.
    readHeader(parser, m_keepAliveTimeout, std::move(done));
}

template <class Stream>
std::size_t TimedStreamSocket<Stream>::read(ResponseParser& parser, boost::system::error_code& ec)
{
    return readBody(parser, ec);
}

template <class Stream>
std::size_t TimedStreamSocket<Stream>::readWithin(ResponseParser& parser, boost::system::error_code& ec,
                                                  std::chrono::milliseconds waitLimit)
{
    // waitLimit can only shorten the wait: 30 s and 100 ms give 100 ms. m_timeout itself stays as
    // it is.
    armTimeout(std::min(m_timeout, waitLimit));
    parser.eager(true);
    // Bytes in m_readBuffer are still part of the parser's remaining count, so they are passed
    // along to be taken off.
    tcp().setReadBatch(readBatch(parser, m_readBuffer.size()));
    const std::size_t read = readSome(m_stream, m_readBuffer, parser, ec);
    // Back to 0, or a later read, such as one for a header, would wait for a batch that may not
    // come.
    tcp().setReadBatch(0);
    return read;
}

template <class Stream>
std::size_t TimedStreamSocket<Stream>::readBodyWithin(void* data, std::size_t size, std::uint64_t remaining,
                                                      boost::system::error_code& ec,
                                                      std::chrono::milliseconds waitLimit)
{
    ec = {};
    // Capped by what the body still owes, so bytes of a following message stay unread. No parser
    // is involved: the caller has to lower `remaining` by each result. A result of 0 without an
    // error means that nothing was wanted.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining));
    if (wanted == 0)
        return 0;
    // Buffered bytes came off the stream first and must be delivered first. With 1000 owed and 300
    // buffered, this call returns 300 without touching the socket, and the next one, with 700
    // owed, reads the stream.
    if (m_readBuffer.size() > 0) {
        const std::size_t taken = boost::asio::buffer_copy(boost::asio::buffer(data, wanted), m_readBuffer.data());
        m_readBuffer.consume(taken);
        return taken;
    }
    armTimeout(std::min(m_timeout, waitLimit));
    // m_readBuffer is empty at this point, hence the 0.
    tcp().setReadBatch(readBatch(remaining, 0));
    const std::size_t read = readSome(m_stream, boost::asio::buffer(data, wanted), ec);
    tcp().setReadBatch(0);
    return read;
}

template <class Stream>
std::size_t TimedStreamSocket<Stream>::read(RequestParser& parser, boost::system::error_code& ec)
{
    return readBody(parser, ec);
}

template <class Stream>
void TimedStreamSocket<Stream>::writeResponse(StreamedResponse& response, SocketCallback done)
{
    writeMessage(response.chunked(), ResponseSerializer(response), response, std::move(done));
}

template <class Stream>
void TimedStreamSocket<Stream>::writeRequestHeader(RequestSerializer& serializer, SocketCallback done)
{
    armTimeout(m_timeout);
    http::async_write_header(m_stream, serializer, keepingAlive(std::move(done)));
}

template <class Stream>
void TimedStreamSocket<Stream>::writeRequest(RequestSerializer& serializer, SocketCallback done)
{
    // The serializer serves both paths: the chunked one works on a copy, so the caller's own does
    // not advance, while the other one drives it directly.
    writeMessage(serializer.get().chunked(), serializer, serializer, std::move(done));
}

// The member templates are defined only in this file, so other files can link against just these
// two streams; a further stream type needs its own line here.
template class TimedStreamSocket<TimedTcpStream>;
template class TimedStreamSocket<boost::beast::ssl_stream<TimedTcpStream>>;

} // namespace VelLox::Net
