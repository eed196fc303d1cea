#pragma once

#include "netlib/SocketException.h"

#include <string>

namespace VelLox::Net {

// A TLS handshake that failed because the server's certificate was refused. Carries the certificate the
// server presented, so that the user can be asked to trust exactly that one.
class CertificateException : public SocketException
{
public:
    CertificateException(const boost::system::error_code& error, const std::string& context,
                         std::string fingerprint, std::string subject);
    CertificateException(const boost::system::system_error& error, const std::string& context,
                         std::string fingerprint, std::string subject);

    // SHA-256 of the certificate (DER), upper-case hex pairs separated by colons.
    const std::string& getFingerprint() const { return m_fingerprint; }
    // The subject's distinguished name in RFC 2253 form.
    const std::string& getSubject() const { return m_subject; }

private:
    std::string m_fingerprint;
    std::string m_subject;
};

} // namespace VelLox::Net
