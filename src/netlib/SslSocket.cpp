#include "netlib/SslSocket.h"

#include "common/Logger.h"
#include "netlib/ChunkedSender.h"
#include "netlib/SslContext.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/http/read.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

namespace VelLox::Net {

namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{10000};
constexpr std::chrono::milliseconds kHandshakeTimeout{20000};
constexpr std::chrono::milliseconds kShutdownTimeout{3};
// Bytes of records gathered before a send: the eight records of a chunk of a request body
// (StreamedBodyWriter::s_pumpSize), the one of its framing, and their headers and tags. No larger: what is
// gathered is copied once more.
constexpr int kWriteBatch = 9 * (16384 + 512);

boost::system::error_code pendingSslError()
{
    return {static_cast<int>(::ERR_get_error()), boost::asio::error::get_ssl_category()};
}

// A reply body is read with OpenSSL reading the socket itself (readSome): with read-ahead and a large read
// buffer one receive takes a batch of records, instead of one receive, one copy into the stream's memory
// BIO and one wake per record. Before the handshake: the buffer is made then.
void readAhead(SslSocket::Stream& stream)
{
    SSL_set_read_ahead(stream.native_handle(), 1);
    SSL_set_default_read_buffer_len(stream.native_handle(), SocketBase::s_tlsReadAhead);
}

// Sets the name sent as SNI and, when the context verifies peers, the name (or address) the server's
// certificate must carry. False with OpenSSL's error pending when OpenSSL refuses the name.
bool setPeerName(SslSocket::Stream& stream, const SslContext& context, const std::string& host)
{
    SSL* native = stream.native_handle();
    if (SSL_set_tlsext_host_name(native, host.c_str()) != 1)
        return false;
    if (!context.verifiesPeer())
        return true;
    boost::system::error_code notAnAddress;
    boost::asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress)
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), host.c_str()) == 1;
    SSL_set_hostflags(native, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(native, host.c_str()) == 1;
}

// A BIO over a socket (its number in the BIO's data): writes go out with send and MSG_NOSIGNAL, since
// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE when the peer has gone.
int socketBioResult(BIO* bio, ssize_t result, bool write)
{
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (write)
            BIO_set_retry_write(bio);
        else
            BIO_set_retry_read(bio);
    }
    return static_cast<int>(result);
}

int socketOf(BIO* bio)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

BIO_METHOD* socketMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket");
        if (!made)
            return made;
        BIO_meth_set_write(made, [](BIO* bio, const char* data, int length) {
            BIO_clear_retry_flags(bio);
            return socketBioResult(
                bio, ::send(socketOf(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL), true);
        });
        BIO_meth_set_read(made, [](BIO* bio, char* data, int length) {
            BIO_clear_retry_flags(bio);
            return socketBioResult(bio, ::recv(socketOf(bio), data, static_cast<std::size_t>(length), 0),
                                   false);
        });
        BIO_meth_set_ctrl(made,
                          [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
        BIO_meth_set_create(made, [](BIO* bio) {
            BIO_set_init(bio, 1);
            return 1;
        });
        return made;
    }();
    return method;
}

// The error of an SSL call that failed with `result`, as the stream's own calls report it: a close
// notification is the end of the stream, the end of the connection without one a truncated stream.
boost::system::error_code sslCallError(SSL* native, int result, int systemError)
{
    const int sslError = SSL_get_error(native, result);
    if (sslError == SSL_ERROR_ZERO_RETURN)
        return boost::asio::error::eof;
    if (sslError == SSL_ERROR_SYSCALL && systemError != 0)
        return {systemError, boost::system::system_category()};
    if (sslError == SSL_ERROR_SYSCALL)
        return boost::asio::ssl::error::stream_truncated;
    if (sslError == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        ::ERR_clear_error();
        return boost::asio::ssl::error::stream_truncated;
    }
    return pendingSslError();
}

// Swaps the stream's memory BIO for a socket BIO for as long as it lives, for writing and, when asked, for
// reading, so that OpenSSL reads and writes the socket itself; for writing alone, behind a buffer that
// the writer flushes (BIO_flush on SSL_get_wbio). False when the memory BIO still holds output
// to send or input to read, which must go first. Asio's stream keeps no input of its own besides: it
// hands the memory BIO what it reads only once OpenSSL has emptied it, and reads no more than it holds;
// with read-ahead OpenSSL then takes it all.
class DirectSocketBios
{
public:
    DirectSocketBios(SSL* native, TimedTcpStream& tcp, bool reads, boost::system::error_code& ec)
        : m_native(native), m_streamBio(SSL_get_wbio(native)), m_reads(reads)
    {
        ec = {};
        if (!socketMethod() || BIO_wpending(m_streamBio) > 0 || (reads && BIO_ctrl_pending(m_streamBio) > 0))
            return;
        if (!tcp.socket().non_blocking())
            tcp.socket().non_blocking(true, ec);
        BIO* direct = ec ? nullptr : BIO_new(socketMethod());
        if (!direct)
            return;
        BIO_set_data(direct,
                     reinterpret_cast<void*>(static_cast<std::intptr_t>(tcp.socket().native_handle())));
        BIO* writer = direct;
        if (!reads) {
            // Records gather into one send per chunk: a send per 16 KiB record cost more than the copy.
            BIO* buffer = BIO_new(BIO_f_buffer());
            if (!buffer || BIO_set_write_buffer_size(buffer, kWriteBatch) != 1) {
                BIO_free(buffer);
                BIO_free(direct);
                return;
            }
            writer = BIO_push(buffer, direct);
        }
        // The stream's BIO serves as both read and write BIO: a reference for each slot it leaves, for
        // putting it back.
        BIO_up_ref(m_streamBio);
        SSL_set0_wbio(native, writer);
        if (reads) {
            BIO_up_ref(direct);
            BIO_up_ref(m_streamBio);
            SSL_set0_rbio(native, direct);
        }
        m_active = true;
    }

    ~DirectSocketBios()
    {
        if (!m_active)
            return;
        if (m_reads)
            SSL_set0_rbio(m_native, m_streamBio);
        SSL_set0_wbio(m_native, m_streamBio);
    }

    DirectSocketBios(const DirectSocketBios&) = delete;
    DirectSocketBios& operator=(const DirectSocketBios&) = delete;

    explicit operator bool() const { return m_active; }

private:
    SSL* m_native;
    BIO* m_streamBio;
    bool m_reads;
    bool m_active = false;
};

// Reads decrypted bytes through DirectSocketBios, for Beast's parser; each wait for the socket honours its
// time limit and interrupt.
class DirectTlsReader
{
public:
    DirectTlsReader(SSL* native, TimedTcpStream& tcp) : m_native(native), m_tcp(tcp) {}

    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec)
    {
        ec = {};
        const auto buffer = boost::beast::buffers_front(buffers);
        if (buffer.size() == 0)
            return 0;
        // A body whose bytes are already buffered would otherwise run to its end past a cancel.
        if (m_tcp.interrupted()) {
            ec = boost::asio::error::operation_aborted;
            return 0;
        }
        const int length = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
        while (true) {
            ::ERR_clear_error();
            errno = 0;
            const int result = SSL_read(m_native, buffer.data(), length);
            if (result > 0)
                return static_cast<std::size_t>(result);
            const int sslError = SSL_get_error(m_native, result);
            if (sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE) {
                if (!m_tcp.waitFor(sslError == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, ec))
                    return 0;
                continue;
            }
            ec = sslCallError(m_native, result, errno);
            return 0;
        }
    }

    // Beast's check of a stream asks for the throwing form too; its reads use the one above.
    template <class MutableBufferSequence> std::size_t read_some(const MutableBufferSequence& buffers);

private:
    SSL* m_native;
    TimedTcpStream& m_tcp;
};

// Runs `read` on a reader of decrypted bytes through DirectSocketBios, or on the stream itself where those
// cannot be set.
template <class Read>
std::size_t readDecrypted(SslSocket::Stream& stream, boost::system::error_code& ec, const Read& read)
{
    SSL* native = stream.native_handle();
    auto& tcp = boost::beast::get_lowest_layer(stream);
    const DirectSocketBios direct(native, tcp, true, ec);
    if (ec)
        return 0;
    if (!direct)
        return read(stream);
    DirectTlsReader reader(native, tcp);
    return read(reader);
}

} // namespace

std::size_t writeBlocking(SslSocket::Stream& stream, std::span<const boost::asio::const_buffer> buffers,
                          boost::system::error_code& ec)
{
    SSL* native = stream.native_handle();
    auto& tcp = boost::beast::get_lowest_layer(stream);
    const DirectSocketBios direct(native, tcp, false, ec);
    if (ec)
        return 0;
    if (!direct)
        return boost::asio::write(stream, buffers, ec);
    BIO* const writer = SSL_get_wbio(native);
    // With the context's release mode OpenSSL frees its record buffer after each write and makes it again
    // for the next, five times a chunk: it is kept while the chunks go out, and freed again by the next
    // write made with the mode (a request's last chunk).
    const long releases = SSL_get_mode(native) & SSL_MODE_RELEASE_BUFFERS;
    SSL_clear_mode(native, SSL_MODE_RELEASE_BUFFERS);
    std::size_t written = 0;
    for (const boost::asio::const_buffer buffer : buffers) {
        const auto* bytes = static_cast<const char*>(buffer.data());
        std::size_t done = 0;
        while (!ec && done < buffer.size()) {
            ::ERR_clear_error();
            errno = 0;
            const int length = static_cast<int>(std::min<std::size_t>(buffer.size() - done, INT_MAX));
            const int result = SSL_write(native, bytes + done, length);
            if (result > 0) {
                done += static_cast<std::size_t>(result);
                continue;
            }
            const int sslError = SSL_get_error(native, result);
            if (sslError == SSL_ERROR_WANT_WRITE)
                tcp.waitFor(POLLOUT, ec);
            else if (sslError == SSL_ERROR_SYSCALL && errno == 0)
                ec = boost::asio::error::broken_pipe;
            else
                ec = sslCallError(native, result, errno);
        }
        written += done;
    }
    SSL_set_mode(native, releases);
    while (!ec) {
        errno = 0;
        if (BIO_flush(writer) > 0)
            break;
        if (BIO_should_retry(writer))
            tcp.waitFor(POLLOUT, ec);
        else
            ec = errno != 0 ? boost::system::error_code(errno, boost::system::system_category())
                            : boost::asio::error::broken_pipe;
    }
    return written;
}

std::size_t readSome(SslSocket::Stream& stream, boost::beast::flat_buffer& buffer, ResponseParser& parser,
                     boost::system::error_code& ec)
{
    return readDecrypted(stream, ec,
                         [&](auto& reader) { return http::read_some(reader, buffer, parser, ec); });
}

std::size_t readSome(SslSocket::Stream& stream, boost::asio::mutable_buffer buffer, boost::system::error_code& ec)
{
    return readDecrypted(stream, ec, [&](auto& reader) { return reader.read_some(buffer, ec); });
}

SslSocket::SslSocket(Stream&& stream, std::shared_ptr<SslContext> context)
    : TimedStreamSocket<Stream>(std::move(stream)), m_context(std::move(context))
{
}

std::shared_ptr<SslSocket> SslSocket::createConnection(const boost::asio::any_io_executor& executor,
                                                       std::string_view host, int port,
                                                       const std::shared_ptr<SslContext>& context,
                                                       std::chrono::milliseconds timeout)
{
    tcp::resolver resolver(executor);
    const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service);
    Stream stream(executor, context->context());
    boost::asio::connect(boost::beast::get_lowest_layer(stream).socket(), endpoints);
    if (!setPeerName(stream, *context, std::string(host)))
        throw boost::system::system_error(pendingSslError());
    readAhead(stream);
    stream.handshake(ssl::stream_base::client);
    auto socket = std::make_shared<SslSocket>(std::move(stream), context);
    socket->setTimeout(timeout);
    return socket;
}

void SslSocket::async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                       int port, std::shared_ptr<SslContext> context,
                                       std::chrono::milliseconds timeout,
                                       IClientSocketFactory::ConnectCallback done)
{
    auto resolver = std::make_shared<tcp::resolver>(executor);
    auto stream = std::make_shared<Stream>(executor, context->context());
    resolver->async_resolve(
        host, std::to_string(port), tcp::resolver::numeric_service,
        [resolver, stream, context, timeout, host = std::string(host),
         done = std::move(done)](boost::system::error_code ec, tcp::resolver::results_type results) mutable {
            if (ec) {
                LogServerFmtError("SslSocket::async_createConnection: resolve error: {}", ec.message());
                done(ec, nullptr);
                return;
            }
            auto& lowest = boost::beast::get_lowest_layer(*stream);
            lowest.expires_after(std::min(timeout, kConnectTimeout));
            lowest.async_connect(results, [stream, context, timeout, host = std::move(host),
                                           done = std::move(done)](boost::system::error_code ec,
                                                                   const tcp::endpoint&) mutable {
                if (ec) {
                    LogServerFmtError("SslSocket::async_createConnection: connect error: {}", ec.message());
                    done(ec, nullptr);
                    return;
                }
                if (!setPeerName(*stream, *context, host)) {
                    done(pendingSslError(), nullptr);
                    return;
                }
                readAhead(*stream);
                boost::beast::get_lowest_layer(*stream).expires_after(std::min(timeout, kHandshakeTimeout));
                stream->async_handshake(
                    ssl::stream_base::client,
                    [stream, context, timeout, done = std::move(done)](boost::system::error_code ec) {
                        if (ec) {
                            done(ec, nullptr);
                            return;
                        }
                        auto socket = std::make_shared<SslSocket>(std::move(*stream), context);
                        socket->setTimeout(timeout);
                        done({}, socket);
                    });
            });
        });
}

void SslSocket::async_accept(tcp::socket&& socket, std::shared_ptr<SslContext> context,
                             std::chrono::milliseconds timeout,
                             std::function<void(boost::system::error_code, std::shared_ptr<SslSocket>)> done)
{
    auto stream = std::make_shared<Stream>(TimedTcpStream(std::move(socket)), context->context());
    boost::beast::get_lowest_layer(*stream).expires_after(std::min(timeout, kHandshakeTimeout));
    stream->async_handshake(ssl::stream_base::server,
                            [stream, context, timeout, done = std::move(done)](boost::system::error_code ec) {
                                if (ec) {
                                    done(ec, nullptr);
                                    return;
                                }
                                auto accepted = std::make_shared<SslSocket>(std::move(*stream), context);
                                accepted->setTimeout(timeout);
                                done({}, accepted);
                            });
}

void SslSocket::close(CloseCallback done)
{
    if (!isOpen()) {
        done({});
        return;
    }
    // Runs on the I/O thread, whichever thread asks; `done` therefore always comes after close returns.
    boost::asio::post(tcp().get_executor(), [self = std::static_pointer_cast<SslSocket>(shared_from_this()),
                                             done = std::move(done)]() mutable {
        self->tcp().cancel();
        self->tcp().expires_after(kShutdownTimeout);
        self->m_stream.async_shutdown([self, done = std::move(done)](boost::system::error_code ec) mutable {
            self->tcp().close();
            if (ec == boost::asio::error::eof)
                ec = {};
            done(std::move(ec));
        });
    });
}

} // namespace VelLox::Net
