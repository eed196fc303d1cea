#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

    // The certificate a server presented.
    struct PresentedCertificate
    {
        // SHA-256 of the DER form, upper-case hex pairs separated by colons.
        std::string fingerprint;
        // RFC 2253 form.
        std::string subject;
    };

    // Peer verification, the host name check included, is off when `insecure` is true and no certificate
    // is pinned. With `pinnedCertificate` (a SHA-256 fingerprint) the peer is verified as usual and, when
    // that fails, the server's own certificate passes only when it has that fingerprint. `caFile` names an
    // extra PEM file of trusted authorities beside the system's (empty: none).
    static std::shared_ptr<SslContext> createClientContext(bool insecure, const std::string& caFile = {},
                                                           const std::string& pinnedCertificate = {});

    // The server certificate of the last handshake this context refused, handed out once. Contexts serve
    // one connection at a time, so it belongs to the handshake that just failed.
    std::optional<PresentedCertificate> takeRefusedCertificate();
    // The fingerprint and subject of an OpenSSL certificate.
    static PresentedCertificate describe(struct x509_st* certificate);
    // Hex digits compared without regard to case; colons and blanks do not count.
    static bool sameFingerprint(std::string_view first, std::string_view second);

    boost::asio::ssl::context& context() { return m_context; }
    // Whether connections made with this context check the server's certificate and name.
    bool verifiesPeer() const;

private:
    static int verifyChain(struct x509_store_ctx_st* store, void* self);

    boost::asio::ssl::context m_context;
    std::string m_pinnedCertificate;
    std::mutex m_refusedMutex;
    std::optional<PresentedCertificate> m_refused;
};

} // namespace VelLox::Net
