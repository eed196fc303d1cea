/*
 * Plays the server side of TLS connections, with one PeerBehaviour deciding how each connection
 * goes. The LoopbackTestPeer member passes a socket to serve(), which does the handshake and then
 * leaves the session to answer(), to recordUpload() or to neither. What a connection produces
 * (server name, reply count, upload) is kept under m_mutex, where tests fetch it through
 * serverName(), waitForReplies() and upload().
 */
#include "TlsTestPeer.h"

#include "SocketTestSupport.h"

#include "netlib/SslContext.h"

#include <fmt/format.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace VelLox::Test {

namespace {

// The BIO reads the PEM text in place, so the certificate must outlive the parse. The caller frees
// the result.
X509* readCertificate(const TestCertificate& certificate)
{
    BIO* bio = BIO_new_mem_buf(certificate.certificatePem.data(),
                               static_cast<int>(certificate.certificatePem.size()));
    X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return x509;
}

} // namespace

// m_peer is declared last in the class, so the context, mutex and counters that its callback uses
// are constructed before it.
TlsTestPeer::TlsTestPeer(const TestCertificate& certificate, PeerBehaviour behaviour)
    : m_context(SSL_CTX_new(TLS_server_method())), m_behaviour(behaviour),
      m_peer([this](int fd) { serve(fd); })
{
    BIO* keyBio = BIO_new_mem_buf(certificate.keyPem.data(), static_cast<int>(certificate.keyPem.size()));
    X509* x509 = readCertificate(certificate);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(m_context, x509);
    SSL_CTX_use_PrivateKey(m_context, key);
    // The context holds its own references to the certificate and key, so the local ones are
    // released.
    X509_free(x509);
    EVP_PKEY_free(key);
    BIO_free(keyBio);
}

TlsTestPeer::~TlsTestPeer()
{
    // The peer is stopped before the context is freed, because serve() creates its sessions from
    // m_context.
    m_peer.stop();
    SSL_CTX_free(m_context);
}

std::string TlsTestPeer::serverName()
{
    std::lock_guard lock(m_mutex);
    return m_serverName;
}

// The count runs over the peer's whole life, so replies written before this call are included.
// Only recordUpload() and the LongBody and ShortBody branch of answer() raise it.
void TlsTestPeer::waitForReplies(int count)
{
    std::unique_lock lock(m_mutex);
    if (!m_replied.wait_for(lock, kTestPatience, [&] { return m_replies >= count; }))
        throw std::runtime_error("the peer did not answer");
}

void TlsTestPeer::serve(int fd)
{
    // No SSL object exists yet on this path, so OpenSSL never answers the client's hello.
    if (m_behaviour == PeerBehaviour::NoHandshake) {
        LoopbackTestPeer::readToEnd(fd);
        return;
    }
    SSL* ssl = SSL_new(m_context);
    SSL_set_fd(ssl, fd);
    if (m_behaviour == PeerBehaviour::RecordUpload) {
        SSL_set_msg_callback(ssl, &TlsTestPeer::onRecord);
        SSL_set_msg_callback_arg(ssl, this);
    }
    if (SSL_accept(ssl) == 1) {
        if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name)) {
            std::lock_guard lock(m_mutex);
            m_serverName = name;
        }
        // IgnoreCloseNotify reads the raw socket beneath the session, so the client's close_notify
        // is never decrypted or answered. CloseAfterHandshake matches no branch and goes straight
        // to SSL_free, which sends no close_notify.
        if (m_behaviour == PeerBehaviour::RecordUpload)
            recordUpload(ssl);
        else if (m_behaviour == PeerBehaviour::IgnoreCloseNotify)
            LoopbackTestPeer::readToEnd(fd);
        else if (m_behaviour != PeerBehaviour::CloseAfterHandshake)
            answer(ssl, m_behaviour);
    }
    SSL_free(ssl);
}

namespace {

// Reading one byte at a time stops exactly after the blank line, so a body or a following request
// stays in the session for the next reader.
bool readRequestHead(SSL* ssl)
{
    std::string head;
    char c;
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        if (SSL_read(ssl, &c, 1) != 1)
            return false;
        head += c;
    }
    return true;
}

// Reads up to and including the next line break; empty when the client closed first.
std::string readLine(SSL* ssl)
{
    std::string line;
    char c;
    // The line break is kept in the result, so a blank line comes back as two characters and
    // differs from the empty string of a closed connection.
    while (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) {
        if (SSL_read(ssl, &c, 1) != 1)
            return {};
        line += c;
    }
    return line;
}

// Never asks for more than is left, so the line break after a chunk is not swallowed. With full
// reads, 40000 bytes arrive as 16384, 16384 and 7232. A size of zero succeeds without reading.
bool readExactly(SSL* ssl, std::size_t size, std::string& into)
{
    char block[16384];
    while (size > 0) {
        const int read = SSL_read(ssl, block, static_cast<int>(std::min(size, sizeof(block))));
        if (read <= 0)
            return false;
        into.append(block, static_cast<std::size_t>(read));
        size -= static_cast<std::size_t>(read);
    }
    return true;
}

} // namespace

// The body and chunk sizes appear only once the upload is complete, so call waitForReplies()
// first.
ReceivedUpload TlsTestPeer::upload()
{
    std::lock_guard lock(m_mutex);
    return m_upload;
}

// OpenSSL calls this from inside SSL_accept and SSL_read on the serving thread. It locks m_mutex,
// which is not recursive, so that code must not hold the mutex while reading.
void TlsTestPeer::onRecord(int writing, int, int contentType, const void* bytes, std::size_t length, SSL*,
                           void* peer)
{
    // A record's header: type, version, and the length of what follows.
    if (writing || contentType != SSL3_RT_HEADER || length != SSL3_RT_HEADER_LENGTH)
        return;
    const auto* header = static_cast<const unsigned char*>(bytes);
    auto* self = static_cast<TlsTestPeer*>(peer);
    std::lock_guard lock(self->m_mutex);
    // The length is big-endian in the last two of five header bytes: 0x40 and 0x11 give 16384 + 17
    // = 16401.
    self->m_upload.recordLengths.push_back(static_cast<std::size_t>(header[3]) << 8 | header[4]);
}

void TlsTestPeer::recordUpload(SSL* ssl)
{
    {
        // The handshake's own records are not the client's writes.
        std::lock_guard lock(m_mutex);
        m_upload = {};
    }
    if (!readRequestHead(ssl))
        return;
    // Collected locally, so an upload that breaks off publishes no partial body.
    ReceivedUpload received;
    while (true) {
        const std::string line = readLine(ssl);
        if (line.empty())
            return;
        // Chunk sizes are hexadecimal and stoul stops at the line break: "1a" gives 26.
        const std::size_t size = std::stoul(line, nullptr, 16);
        if (size > 0)
            received.chunkSizes.push_back(size);
        // The final chunk of size 0 reads no data but still needs its blank line before the loop
        // ends.
        if (!readExactly(ssl, size, received.body) || readLine(ssl) != "\r\n")
            return;
        if (size == 0)
            break;
    }
    const std::string reply = "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n";
    SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
    {
        std::lock_guard lock(m_mutex);
        // onRecord() has been filling m_upload meanwhile, so its lengths are moved over before
        // m_upload is replaced. The count rises under the same lock, so a woken waiter finds the
        // whole upload.
        received.recordLengths = std::move(m_upload.recordLengths);
        m_upload = std::move(received);
        ++m_replies;
        m_replied.notify_all();
    }
    char rest[256];
    // Waits for the client to close. The callback is still active, so records arriving now are
    // added to the published lengths.
    while (SSL_read(ssl, rest, sizeof(rest)) > 0) {
    }
    SSL_shutdown(ssl);
}

// Built once, on first use, as 3145851 bytes. The fixed starting state makes the content the same
// in every run; the first byte is 60, the top eight bits of 1015568748.
const std::string& longBody()
{
    static const std::string body = [] {
        std::string made(3 * 1024 * 1024 + 123, '\0');
        std::uint32_t state = 1;
        for (char& byte : made) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<char>(state >> 24);
        }
        return made;
    }();
    return body;
}

void TlsTestPeer::answer(SSL* ssl, PeerBehaviour behaviour)
{
    if (behaviour == PeerBehaviour::LongBody || behaviour == PeerBehaviour::ShortBody) {
        // Every record goes out as it is written: a written reply is then one the client can read whole.
        const int one = 1;
        ::setsockopt(SSL_get_fd(ssl), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        const std::string_view body =
            std::string_view(longBody())
                .substr(0, behaviour == PeerBehaviour::ShortBody ? 40000 : longBody().size());
        const std::string reply =
            fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", body.size()).append(body);
        // Serves requests on one connection until the client closes. A reply is counted only after
        // SSL_write succeeds, and the lock ends with each pass, before the next read.
        while (readRequestHead(ssl)) {
            if (SSL_write(ssl, reply.data(), static_cast<int>(reply.size())) <= 0)
                return;
            std::lock_guard lock(m_mutex);
            ++m_replies;
            m_replied.notify_all();
        }
        SSL_shutdown(ssl);
        return;
    }
    if (!readRequestHead(ssl))
        return;
    // The body sent is the six bytes of "secure", so a stated length of 100 leaves the client
    // waiting for 94 more.
    const char* length = behaviour == PeerBehaviour::StallMidBody       ? "100"
                         : behaviour == PeerBehaviour::StallMidLongBody ? "1000000"
                                                                        : "6";
    const std::string reply = fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\nsecure", length);
    if (behaviour == PeerBehaviour::StallMidLongBody) {
        // The body's start in a record of its own, after the client has had time to wait for it.
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size() - 6));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SSL_write(ssl, "secure", 6);
    } else {
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
    }
    char rest[256];
    // Keeps the connection open until the client closes, so a stalled body stays stalled instead
    // of ending early. Further requests are read and dropped.
    while (SSL_read(ssl, rest, sizeof(rest)) > 0) {
    }
    SSL_shutdown(ssl);
}

std::string fingerprintOf(const TestCertificate& certificate)
{
    X509* x509 = readCertificate(certificate);
    // The fingerprint comes from the client library's own describe(), so it has the same format as
    // the values tests compare it with.
    std::string fingerprint = Net::SslContext::describe(x509).fingerprint;
    X509_free(x509);
    return fingerprint;
}

} // namespace VelLox::Test
