/*
 * Opens TLS client connections over one lazily made context and turns failures into exceptions.
 * Both ways of connecting fetch the context through context() and pass it to SslSocket. After a
 * failed handshake the context may hold the refused certificate, and that decides between
 * CertificateException and SocketException.
 */
#include "netlib/SslClientFactory.h"

#include "netlib/CertificateException.h"
#include "netlib/SslContext.h"
#include "netlib/SslSocket.h"

namespace VelLox::Net {

std::shared_ptr<SslClientFactory> SslClientFactory::create(bool insecure, const std::string& caFile,
                                                           const std::string& pinnedCertificate)
{
    return std::shared_ptr<SslClientFactory>(new SslClientFactory(insecure, caFile, pinnedCertificate));
}

SslClientFactory::SslClientFactory(bool insecure, std::string caFile, std::string pinnedCertificate)
    : m_insecure(insecure), m_caFile(std::move(caFile)), m_pinnedCertificate(std::move(pinnedCertificate))
{
}

const std::shared_ptr<SslContext>& SslClientFactory::context()
{
    // When creation throws, m_context stays empty, so the next connection tries again, for example
    // after a missing CA file has been put in place.
    if (!m_context)
        m_context = SslContext::createClientContext(m_insecure, m_caFile, m_pinnedCertificate);
    return m_context;
}

// Taking the refused certificate also clears it, so ask once per failed attempt: a second call for
// the same failure gives a plain SocketException.
std::exception_ptr SslClientFactory::connectFailure(const boost::system::error_code& error,
                                                    const std::string& context)
{
    if (m_context)
        if (auto refused = m_context->takeRefusedCertificate())
            return std::make_exception_ptr(CertificateException(
                error, context, std::move(refused->fingerprint), std::move(refused->subject)));
    return std::make_exception_ptr(SocketException(error, context, ILogger::ERROR));
}

std::shared_ptr<IUnbufferedSocket>
SslClientFactory::createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                   std::uint16_t port)
{
    try {
        // context() is called inside the try so that a context that cannot be made is reported
        // like a failed connection; m_context is then still empty, hence the test in the handler.
        return SslSocket::createConnection(executor, host, port, context(), m_timeout);
    } catch (const boost::system::system_error& e) {
        if (m_context)
            if (auto refused = m_context->takeRefusedCertificate())
                throw CertificateException(e, "SSL Connection Error", std::move(refused->fingerprint),
                                           std::move(refused->subject));
        throw SocketException(e, "SSL Connection Error", ILogger::ERROR);
    }
}

void SslClientFactory::async_createConnection(const boost::asio::any_io_executor& executor,
                                              std::string_view host, std::uint16_t port, ConnectCallback done)
{
    try {
        // `done` is passed as a copy, not moved, because the handler below still needs it when
        // starting the connection throws.
        SslSocket::async_createConnection(executor, host, port, context(), m_timeout, done);
    } catch (const boost::system::system_error& e) {
        done(e.code(), nullptr);
    }
}

} // namespace VelLox::Net
