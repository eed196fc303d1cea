/*
 * Both constructors give the error and context to SocketException at level ERROR and differ only
 * in the Boost error type they accept; fingerprint and subject arrive by value and are moved into
 * the members.
 */
#include "netlib/CertificateException.h"

namespace VelLox::Net {

CertificateException::CertificateException(const boost::system::error_code& error, const std::string& context,
                                           std::string fingerprint, std::string subject)
    : SocketException(error, context, ILogger::ERROR), m_fingerprint(std::move(fingerprint)),
      m_subject(std::move(subject))
{
}

CertificateException::CertificateException(const boost::system::system_error& error,
                                           const std::string& context, std::string fingerprint,
                                           std::string subject)
    : SocketException(error, context, ILogger::ERROR), m_fingerprint(std::move(fingerprint)),
      m_subject(std::move(subject))
{
}

} // namespace VelLox::Net
