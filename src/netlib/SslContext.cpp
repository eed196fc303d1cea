#include "netlib/SslContext.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <mutex>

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
    throw boost::system::system_error(boost::system::error_code(static_cast<int>(::ERR_get_error()),
                                                                boost::asio::error::get_ssl_category()),
                                      what);
}

} // namespace

SslContext::SslContext(Mode mode) : m_context((initialiseOpenSsl(), methodFor(mode)))
{
    SSL_CTX* native = m_context.native_handle();
    SSL_CTX_set_options(native, SSL_OP_ALL | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1);
    if (SSL_CTX_set_cipher_list(native, "HIGH:!MD5") != 1)
        throwSslError("SSL_CTX_set_cipher_list");
    SSL_CTX_set_mode(native, SSL_MODE_AUTO_RETRY | SSL_MODE_RELEASE_BUFFERS);
    // The system's store (OpenSSL's default paths: /etc/ssl/certs on Debian) holds the trusted authorities.
    m_context.set_default_verify_paths();
}

SslContext::~SslContext() = default;

std::shared_ptr<SslContext> SslContext::createClientContext(bool insecure, const std::string& caFile)
{
    auto context = std::make_shared<SslContext>(Client);
    if (!caFile.empty())
        context->m_context.load_verify_file(caFile);
    context->m_context.set_verify_mode(insecure ? ssl::verify_none : ssl::verify_peer);
    return context;
}

bool SslContext::verifiesPeer() const
{
    return (SSL_CTX_get_verify_mode(const_cast<ssl::context&>(m_context).native_handle()) &
            SSL_VERIFY_PEER) != 0;
}

} // namespace VelLox::Net
