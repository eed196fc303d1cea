/*
 * Checks that a TLS connection gets through when ordinary certificate verification passes or when
 * the presented certificate is the pinned one, and that a refusal hands back the certificate it
 * refused. The parameterised cases issue a certificate, serve it from a TLS peer and connect
 * through an SslClientFactory; on failure the factory turns the error code into a
 * CertificateException. The ConnectionPin tests take the same path through HttpClientConnection,
 * are refused first, and then pin the fingerprint of the certificate the peer presents.
 */
#include "HttpTestRequest.h"
#include "SocketTestSupport.h"
#include "TestCertificates.h"
#include "TlsTestPeer.h"

#include "netlib/CertificateException.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/SslClientFactory.h"
#include "netlib/SslContext.h"

#include <boost/asio/ssl/error.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using namespace VelLox;
using namespace VelLox::Test;

// Which fingerprint a case pins: nothing, the certificate the peer will present, or a different
// certificate that the trusted authority issued.
enum class Pin { None, Own, Other };

struct PinCase
{
    const char* name;
    bool untrustedIssuer;
    const char* altNames;
    // Both bounds are day offsets handed to issue. The pair -1 and 30 gives a certificate that is
    // valid now, while -30 and -1 gives one whose validity has already ended.
    long notBeforeDays;
    long notAfterDays;
    bool insecure;
    Pin pin;
    bool accepted;
};

class CertificatePin : public testing::TestWithParam<PinCase>
{
protected:
    // Members are initialised in the order they are declared, not in the order of this list.
    // m_other is issued by m_trusted, which needs the path of m_folder, so moving one of these
    // fields can use another before it is constructed.
    CertificatePin()
        : m_trusted(m_folder.path(), "trusted-ca"), m_untrusted(m_folder.path(), "untrusted-ca"),
          m_other(m_trusted.issue("DNS:localhost"))
    {
    }

    TempDir m_folder;
    TestCertificateAuthority m_trusted;
    TestCertificateAuthority m_untrusted;
    TestCertificate m_other;
    IoThread m_io;
};

// Normal verification first; where it fails, only the pinned certificate itself passes, and a refusal
// names the certificate the server presented.
TEST_P(CertificatePin, PinnedLeafPassesWhereVerificationFails)
{
    const PinCase& c = GetParam();
    const TestCertificate presented =
        (c.untrustedIssuer ? m_untrusted : m_trusted).issue(c.altNames, c.notBeforeDays, c.notAfterDays);
    TlsTestPeer peer(presented, PeerBehaviour::Answer);
    // Own has to be computed from the certificate issued just above, because the peer presents
    // exactly that one. With Pin::None the factory receives an empty string.
    const std::string pin = c.pin == Pin::Own     ? fingerprintOf(presented)
                            : c.pin == Pin::Other ? fingerprintOf(m_other)
                                                  : std::string();
    // Only the trusted authority's file is handed over, so a certificate from m_untrusted cannot
    // pass normal verification, whatever its names and dates are.
    auto factory = Net::SslClientFactory::create(c.insecure, m_trusted.file().string(), pin);
    // The host name is the same in each case. A certificate issued for DNS:other.example therefore
    // fails on its name alone.
    const Connected connected = connectThrough(*factory, m_io, "localhost", peer.port());
    if (c.accepted) {
        ASSERT_FALSE(connected.error) << connected.error.message();
        closeAndWait(*connected.socket);
        return;
    }
    ASSERT_TRUE(connected.error);
    EXPECT_NE(connected.error.message().find("certificate verify failed"), std::string::npos);
    // rethrow_exception always throws. An exception of another type is not caught here, leaves the
    // test body and is reported by GoogleTest as a failure.
    try {
        std::rethrow_exception(factory->connectFailure(connected.error, "Failed to create connection"));
    } catch (const Net::CertificateException& e) {
        EXPECT_EQ(e.getFingerprint(), fingerprintOf(presented));
        EXPECT_EQ(e.getSubject(), "CN=test server");
        EXPECT_EQ(e.getErrorCode(), connected.error);
    }
    // Handed out once: the next failure of another kind carries no certificate.
    EXPECT_FALSE(factory->getContext()->takeRefusedCertificate());
}

// A pin comes into play only once verification has failed. With Pin::Other a trusted certificate
// still passes, while an expired or unknown one is refused, and setting the insecure flag beside a
// pin that does not match changes nothing about that.
INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificatePin,
    testing::Values(
        PinCase{"UnknownAuthorityPinned", true, "DNS:localhost", -1, 30, false, Pin::Own, true},
        PinCase{"UnknownAuthorityPinnedWithInsecureTicked", true, "DNS:localhost", -1, 30, true, Pin::Own,
                true},
        PinCase{"ExpiredPinned", false, "DNS:localhost", -30, -1, false, Pin::Own, true},
        PinCase{"OtherHostNamePinned", false, "DNS:other.example", -1, 30, false, Pin::Own, true},
        PinCase{"TrustedPassesWhateverIsPinned", false, "DNS:localhost", -1, 30, false, Pin::Other, true},
        PinCase{"UnknownAuthorityOtherPin", true, "DNS:localhost", -1, 30, false, Pin::Other, false},
        PinCase{"OtherPinOverridesInsecure", true, "DNS:localhost", -1, 30, true, Pin::Other, false},
        PinCase{"ExpiredOtherPin", false, "DNS:localhost", -30, -1, false, Pin::Other, false},
        PinCase{"UnknownAuthorityNoPin", true, "DNS:localhost", -1, 30, false, Pin::None, false}),
    [](const testing::TestParamInfo<PinCase>& info) { return std::string(info.param.name); });

TEST(CertificateFingerprint, ComparedOnHexDigitsOnly)
{
    // Separators and letter case drop out before comparing, so "AB:CD:01" and "abcd01" both come
    // down to the digits abcd01.
    EXPECT_TRUE(Net::SslContext::sameFingerprint("AB:CD:01", "abcd01"));
    EXPECT_TRUE(Net::SslContext::sameFingerprint("ab cd 01", "AB:CD:01"));
    EXPECT_FALSE(Net::SslContext::sameFingerprint("AB:CD:01", "AB:CD:02"));
    // The whole length counts: a fingerprint that merely starts with the other one is no match.
    // Two empty ones do not match either, so a missing pin cannot equal a missing fingerprint.
    EXPECT_FALSE(Net::SslContext::sameFingerprint("AB:CD:01", "AB:CD:01:00"));
    EXPECT_FALSE(Net::SslContext::sameFingerprint("", ""));
}

class ConnectionPin : public testing::Test
{
protected:
    ConnectionPin()
        : m_untrusted(m_folder.path(), "untrusted-ca"), m_presented(m_untrusted.issue("DNS:localhost")),
          m_peer(m_presented, PeerBehaviour::Answer)
    {
    }

    Net::URL url() const { return Net::URL("https://localhost:" + std::to_string(m_peer.port()) + "/"); }

    TempDir m_folder;
    TestCertificateAuthority m_untrusted;
    TestCertificate m_presented;
    TlsTestPeer m_peer;
};

// The trust prompt's round trip: the refusal names the certificate, the user trusts it, and a connection
// pinned to that fingerprint (in any letter case) gets through.
TEST_F(ConnectionPin, RefusalCarriesTheCertificateThatThenPassesWhenPinned)
{
    Net::HttpClientConnection connection;
    connection.init(url(), "alice", "pw", false);
    HttpTestRequest refused;
    std::string fingerprint;
    try {
        connection.doRequest(&refused);
        FAIL() << "the unknown authority was accepted";
    } catch (const Net::CertificateException& e) {
        fingerprint = e.getFingerprint();
        EXPECT_EQ(e.getSubject(), "CN=test server");
        EXPECT_EQ(e.getErrorCode().category(), boost::asio::error::get_ssl_category());
    }
    EXPECT_EQ(fingerprint, fingerprintOf(m_presented));

    // The fingerprint is lower-cased to show that the pin matches in either letter case. The
    // lambda takes an unsigned char because std::tolower has undefined behaviour for negative
    // values other than EOF.
    std::transform(fingerprint.begin(), fingerprint.end(), fingerprint.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The insecure flag is on here together with a pin. As the OtherPinOverridesInsecure case
    // shows, a wrong pin would still be refused, so success means that the lower-case fingerprint
    // matched.
    connection.init(url(), "alice", "pw", true, fingerprint);
    EXPECT_EQ(connection.getPinnedCertificate(), fingerprint);
    HttpTestRequest accepted;
    connection.doRequest(&accepted);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, "secure");
}

// The server's certificate changed while signed in and the user trusted the new one: the pin moves to it
// on the running connection, whose next request gets through without a new `init`.
TEST_F(ConnectionPin, ANewPinTakesEffectOnTheRunningConnection)
{
    // Issued by the same authority for the same name as m_presented, but a separate certificate
    // with its own fingerprint, so pinning it does not let the peer's certificate through.
    TestCertificate before = m_untrusted.issue("DNS:localhost");
    Net::HttpClientConnection connection;
    connection.init(url(), "alice", "pw", false, fingerprintOf(before));
    HttpTestRequest refused;
    EXPECT_THROW(connection.doRequest(&refused), Net::CertificateException);

    connection.setPinnedCertificate(fingerprintOf(m_presented));
    EXPECT_EQ(connection.getPinnedCertificate(), fingerprintOf(m_presented));
    EXPECT_EQ(connection.getLogin(), "alice");
    EXPECT_FALSE(connection.allowsInsecure());
    HttpTestRequest accepted;
    connection.doRequest(&accepted);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, "secure");
}

} // namespace
