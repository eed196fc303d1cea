#pragma once

#include "netlib/IClientSocketFactory.h"

#include <memory>
#include <string>

namespace VelLox::Net {

class SslContext;

// Makes TLS sockets. All sockets of one factory share one TLS context, made with the first connection.
class SslClientFactory : public virtual IClientSocketFactory
{
public:
    // `insecure` (the user's choice for one saved server) skips the certificate chain and host name
    // checks. `caFile` names an extra PEM file of trusted authorities beside the system's.
    static std::shared_ptr<SslClientFactory> create(bool insecure, const std::string& caFile = {});

    // Raises SocketException "SSL Connection Error" on failure.
    std::shared_ptr<IUnbufferedSocket> createConnection(const boost::asio::any_io_executor& executor,
                                                        std::string_view host, std::uint16_t port) override;
    // Never raises: a failure, also of making the context, reaches `done`.
    void async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                std::uint16_t port, ConnectCallback done) override;

    bool isInsecure() const { return m_insecure; }
    // Empty until the first connection.
    const std::shared_ptr<SslContext>& getContext() const { return m_context; }

private:
    SslClientFactory(bool insecure, std::string caFile);
    const std::shared_ptr<SslContext>& context();

    bool m_insecure;
    std::string m_caFile;
    std::shared_ptr<SslContext> m_context;
};

} // namespace VelLox::Net
