#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace VelLox::Net {

// The TLS settings shared by the sockets of one factory: TLS 1.2 and 1.3 only, strong ciphers, and the
// system's trusted certificate authorities.
class SslContext
{
public:
    enum Mode { Server = 0, Client = 1 };

    // Raises boost::system::system_error when the settings cannot be made.
    explicit SslContext(Mode mode);
    virtual ~SslContext();

    // Peer verification, the host name check included, is off when `insecure` is true. `caFile` names an
    // extra PEM file of trusted authorities beside the system's (empty: none).
    static std::shared_ptr<SslContext> createClientContext(bool insecure, const std::string& caFile = {});

    boost::asio::ssl::context& context() { return m_context; }
    // Whether connections made with this context check the server's certificate and name.
    bool verifiesPeer() const;

private:
    boost::asio::ssl::context m_context;
};

} // namespace VelLox::Net
