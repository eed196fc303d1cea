#pragma once

#include "netlib/IClientSocketFactory.h"

#include <exception>
#include <memory>
#include <string>

namespace VelLox::Net {

class SslContext;

// Makes TLS sockets. All sockets of one factory share one TLS context, made with the first connection.
class SslClientFactory : public virtual IClientSocketFactory
{
public:
    // `insecure` (the user's choice for one saved server) skips the certificate chain and host name
    // checks unless a certificate is pinned; `pinnedCertificate` (a SHA-256 fingerprint) lets exactly that
    // server certificate pass when the usual checks refuse it. `caFile` names an extra PEM file of trusted
    // authorities beside the system's.
    static std::shared_ptr<SslClientFactory> create(bool insecure, const std::string& caFile = {},
                                                    const std::string& pinnedCertificate = {});

    // Raises SocketException "SSL Connection Error" on failure, CertificateException when the server's
    // certificate was refused.
    std::shared_ptr<IUnbufferedSocket> createConnection(const boost::asio::any_io_executor& executor,
                                                        std::string_view host, std::uint16_t port) override;
    // Never raises: a failure, also of making the context, reaches `done`.
    void async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                std::uint16_t port, ConnectCallback done) override;

    bool isInsecure() const { return m_insecure; }
    const std::string& getPinnedCertificate() const { return m_pinnedCertificate; }
    // The failure of an attempt of this factory that ended with `error`: CertificateException when the
    // server's certificate was refused, else SocketException with `context`.
    std::exception_ptr connectFailure(const boost::system::error_code& error, const std::string& context);
    // Empty until the first connection.
    const std::shared_ptr<SslContext>& getContext() const { return m_context; }

private:
    SslClientFactory(bool insecure, std::string caFile, std::string pinnedCertificate);
    const std::shared_ptr<SslContext>& context();

    bool m_insecure;
    std::string m_caFile;
    std::string m_pinnedCertificate;
    std::shared_ptr<SslContext> m_context;
};

} // namespace VelLox::Net
