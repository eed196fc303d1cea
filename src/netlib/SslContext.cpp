/*
 * Configures the OpenSSL context shared by a factory's sockets and decides whether a server's
 * certificate passes. The constructor applies the settings common to both modes;
 * createClientContext then adds the trusted authorities, the pin and the verify callback. During a
 * handshake verifyChain either accepts the certificate or stores its description under the mutex,
 * where takeRefusedCertificate picks it up once the connection has failed.
 */
#include "netlib/SslContext.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include <cctype>
#include <utility>

namespace VelLox::Net {

namespace ssl = boost::asio::ssl;

namespace {

ssl::context::method methodFor(SslContext::Mode mode)
{
    return mode == SslContext::Client ? ssl::context::tls_client : ssl::context::tls_server;
}

void initialiseOpenSsl()
{
    static std::once_flag once;
    std::call_once(
        once, [] { OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG | OPENSSL_INIT_ENGINE_ALL_BUILTIN, nullptr); });
}

[[noreturn]] void throwSslError(const char* what)
{
    // ERR_get_error removes the oldest entry from the calling thread's error queue, so this must
    // run on the thread of the failed call, before other OpenSSL calls.
    throw boost::system::system_error(boost::system::error_code(static_cast<int>(::ERR_get_error()),
                                                                boost::asio::error::get_ssl_category()),
                                      what);
}

std::string fingerprintOf(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty result means the digest failed; sameFingerprint never matches it, so such a
    // certificate cannot pass by its pin.
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    std::string text;
    // Bytes 0x0A and 0xFF give "0A:FF"; a full SHA-256 digest gives 32 pairs, 95 characters.
    for (unsigned int i = 0; i < length; ++i)
        text += fmt::format("{}{:02X}", i == 0 ? "" : ":", digest[i]);
    return text;
}

std::string subjectOf(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    X509_NAME_print_ex(bio, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO and has no terminating zero, so it is copied by length before
    // the BIO is freed.
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

// "0a:ff" and "0A FF" both become "0AFF". Other characters are kept, so a text with stray ones
// does not match.
std::string hexDigits(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (c != ':' && c != ' ')
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digits;
}

} // namespace

// The comma expression makes OpenSSL's initialisation run before the context is constructed.
SslContext::SslContext(Mode mode) : m_context((initialiseOpenSsl(), methodFor(mode)))
{
    SSL_CTX* native = m_context.native_handle();
    SSL_CTX_set_options(native, SSL_OP_ALL | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1);
    // This list governs TLS 1.2 only; OpenSSL configures the TLS 1.3 suites separately.
    if (SSL_CTX_set_cipher_list(native, "HIGH:!MD5") != 1)
        throwSslError("SSL_CTX_set_cipher_list");
    SSL_CTX_set_mode(native, SSL_MODE_AUTO_RETRY | SSL_MODE_RELEASE_BUFFERS);
}

SslContext::~SslContext() = default;

std::shared_ptr<SslContext> SslContext::createClientContext(bool insecure, const std::string& caFile,
                                                            const std::string& pinnedCertificate)
{
    auto context = std::make_shared<SslContext>(Client);
    // A pin turns verification on even with `insecure` set: otherwise the callback that compares
    // the pin would not be installed.
    const bool verify = !insecure || !pinnedCertificate.empty();
    // The system's store (OpenSSL's default paths: /etc/ssl/certs on Debian) holds the trusted authorities.
    // Reading it parses every authority's certificate, tens of milliseconds, so only a context that
    // checks its peer reads it.
    if (verify)
        context->m_context.set_default_verify_paths();
    if (!caFile.empty())
        context->m_context.load_verify_file(caFile);
    context->m_pinnedCertificate = pinnedCertificate;
    context->m_context.set_verify_mode(verify ? ssl::verify_peer : ssl::verify_none);
    // The callback gets a plain pointer, so the SslContext must outlive every handshake made with
    // it; SslSocket holds a shared_ptr for that.
    if (verify)
        SSL_CTX_set_cert_verify_callback(context->m_context.native_handle(), &SslContext::verifyChain,
                                         context.get());
    return context;
}

// Runs inside the handshake on the connection's I/O thread. The usual chain and name checks come first;
// a pin only rescues the exact certificate the user trusted.
int SslContext::verifyChain(X509_STORE_CTX* store, void* self)
{
    if (X509_verify_cert(store) == 1)
        return 1;
    auto* context = static_cast<SslContext*>(self);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf)
        return 0;
    PresentedCertificate presented = describe(leaf);
    if (!context->m_pinnedCertificate.empty() &&
        sameFingerprint(presented.fingerprint, context->m_pinnedCertificate)) {
        // OpenSSL takes the connection's verify result from the store, so the error left by the
        // failed check is cleared along with accepting.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    std::lock_guard lock(context->m_refusedMutex);
    context->m_refused = std::move(presented);
    return 0;
}

std::optional<SslContext::PresentedCertificate> SslContext::takeRefusedCertificate()
{
    std::lock_guard lock(m_refusedMutex);
    // Moving from an optional leaves it engaged, so exchange is what makes the next call return
    // nothing.
    return std::exchange(m_refused, std::nullopt);
}

SslContext::PresentedCertificate SslContext::describe(X509* certificate)
{
    return {fingerprintOf(certificate), subjectOf(certificate)};
}

bool SslContext::sameFingerprint(std::string_view first, std::string_view second)
{
    const std::string digits = hexDigits(first);
    // Without the empty test, two texts without digits, such as "" and ":", would count as equal.
    return !digits.empty() && digits == hexDigits(second);
}

bool SslContext::verifiesPeer() const
{
    return (SSL_CTX_get_verify_mode(const_cast<ssl::context&>(m_context).native_handle()) &
            SSL_VERIFY_PEER) != 0;
}

} // namespace VelLox::Net
