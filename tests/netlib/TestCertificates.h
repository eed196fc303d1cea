#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace VelLox::Test {

// A certificate and its private key, both PEM.
struct TestCertificate
{
    std::string certificatePem;
    std::string keyPem;
};

// A throw-away certificate authority made at run time; nothing secret is kept in the repository.
class TestCertificateAuthority
{
public:
    // `name` is the authority's common name; its certificate is written to `folder`/<name>.pem.
    TestCertificateAuthority(const std::filesystem::path& folder, const std::string& name);
    ~TestCertificateAuthority();

    // The PEM file of the authority's certificate.
    const std::filesystem::path& file() const { return m_file; }

    // A server certificate for the subject alternative names (as "DNS:localhost,IP:127.0.0.1"), valid
    // from `notBeforeDays` to `notAfterDays` days from now (negative: in the past).
    TestCertificate issue(const std::string& subjectAltNames, long notBeforeDays = -1,
                          long notAfterDays = 30);

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
    std::filesystem::path m_file;
};

} // namespace VelLox::Test
