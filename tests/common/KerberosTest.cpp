/*
 * Runs Kerberos token creation against a KDC started on loopback, then plays the server by passing
 * tokens to GSSAPI with the service keytab. The suite starts one KDC and logs a user in once; if
 * either step fails, its tests are skipped with the reason. The cached token and the saved
 * principal are state shared by the whole process, so each test resets the principal, and tests
 * that need a new token either force one or change the service. The final test needs no KDC and
 * points the library at an empty setup.
 */
#include "common/Kerberos.h"

#include "support/Kdc.h"
#include "support/TempDir.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <gssapi/gssapi.h>
#include <gtest/gtest.h>

#include <map>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace VelLox;

struct Accepted
{
    OM_uint32 major = 0;
    std::string client;
};

// What a server holding the service keytab makes of a Negotiate token.
Accepted acceptToken(const std::string& base64)
{
    std::string bytes;
    CryptoPP::StringSource decode(base64, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    // The buffer only points into the decoded bytes, so that string has to stay alive and
    // unchanged through the accept call.
    gss_buffer_desc input{bytes.size(), bytes.data()};
    OM_uint32 minor = 0;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    gss_name_t source = GSS_C_NO_NAME;
    gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
    Accepted result;
    // With no credential passed, GSSAPI uses the default acceptor credential, which comes from the
    // keytab. One call is made, so the token counts as accepted only if the context is complete
    // after a single step.
    result.major =
        gss_accept_sec_context(&minor, &context, GSS_C_NO_CREDENTIAL, &input, GSS_C_NO_CHANNEL_BINDINGS,
                               &source, nullptr, &output, nullptr, nullptr, nullptr);
    if (result.major == GSS_S_COMPLETE) {
        gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
        gss_display_name(&minor, source, &text, nullptr);
        result.client.assign(static_cast<const char*>(text.value), text.length);
        gss_release_buffer(&minor, &text);
    }
    // These run for a refused token too; the release calls accept the empty values set above.
    gss_release_buffer(&minor, &output);
    gss_release_name(&minor, &source);
    gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    return result;
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment
{
public:
    void set(const std::string& name, const std::string& value)
    {
        // Only the first change of a name saves its old value. Setting it twice would otherwise
        // record the test's own value as the one to restore.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            // An empty optional records that the variable did not exist, so the destructor removes
            // it and does not set it to an empty text.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

class KerberosKdcTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The reason for a failure is kept in a static string, because the skip message is written
        // later, before each test.
        s_kdc = VelLox::Test::Kdc::start(s_whyNot);
        if (s_kdc &&
            !s_kdc->kinit(VelLox::Test::Kdc::userName(), VelLox::Test::Kdc::userPassword(), s_whyNot))
            s_kdc.reset();
    }
    static void TearDownTestSuite() { s_kdc.reset(); }

    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body is not run, so the tests may use s_kdc
        // without checking it.
        if (!s_kdc)
            GTEST_SKIP() << "Kerberos KDC could not be started on loopback: " << s_whyNot;
        // With an empty principal the service name is derived from the host passed in, as in
        // "host@localhost".
        Kerberos::setPrincipal("");
    }
    void TearDown() override { Kerberos::setPrincipal(""); }

    static std::unique_ptr<VelLox::Test::Kdc> s_kdc;
    static std::string s_whyNot;
};

std::unique_ptr<VelLox::Test::Kdc> KerberosKdcTest::s_kdc;
std::string KerberosKdcTest::s_whyNot;

TEST_F(KerberosKdcTest, TokenForHostServiceIsAcceptedWithServiceKeytab)
{
    const std::string token = Kerberos::getTGT(true, "localhost");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(Kerberos::getLastPrincipal(), "host@localhost");
    // The Base64 text has to be one line, with none of the breaks an encoder may insert.
    EXPECT_EQ(token.find_first_of("\r\n"), std::string::npos);

    const Accepted accepted = acceptToken(token);
    EXPECT_EQ(accepted.major, GSS_S_COMPLETE);
    EXPECT_EQ(accepted.client, "alice@TEST.LOCAL");
}

TEST_F(KerberosKdcTest, SavedPrincipalIsUsedAsGivenAndReplacesCachedToken)
{
    const std::string hostToken = Kerberos::getTGT(false, "localhost");
    ASSERT_FALSE(hostToken.empty());

    Kerberos::setPrincipal("HTTP@localhost");
    // The saved principal wins over the host argument, so this name is never looked up.
    const std::string httpToken = Kerberos::getTGT(false, "ignored.example");
    ASSERT_FALSE(httpToken.empty());
    EXPECT_NE(httpToken, hostToken);
    EXPECT_EQ(Kerberos::getLastPrincipal(), "HTTP@localhost");
    EXPECT_EQ(acceptToken(httpToken).major, GSS_S_COMPLETE);

    Kerberos::setPrincipal("");
    // The token for HTTP took the place of the first one in the cache, so going back to the host
    // service makes a new token and not the earlier text.
    EXPECT_NE(Kerberos::getTGT(false, "localhost"), hostToken);
    EXPECT_EQ(Kerberos::getLastPrincipal(), "host@localhost");
}

TEST_F(KerberosKdcTest, CachedTokenIsReusedUntilForced)
{
    const std::string first = Kerberos::getTGT(true, "localhost");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Kerberos::getTGT(false, "localhost"), first);

    const std::string forced = Kerberos::getTGT(true, "localhost");
    ASSERT_FALSE(forced.empty());
    // Forcing makes a new token even for the same service, and the unforced call that follows must
    // return this newer one.
    EXPECT_NE(forced, first);
    EXPECT_EQ(Kerberos::getTGT(false, "localhost"), forced);
}

TEST_F(KerberosKdcTest, ConcurrentCallersShareOneToken)
{
    // A different service name clears the cache, so the threads below start without a token.
    Kerberos::getTGT(false, "no-such-service.invalid");

    constexpr int callers = 4;
    // The vector gets its full size before the threads start, so each thread writes to its own
    // element and nothing is reallocated.
    std::vector<std::string> tokens(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&tokens, i] { tokens[i] = Kerberos::getTGT(false, "localhost"); });
    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE(tokens[0].empty());
    // A set drops duplicates, so size 1 means all four callers received the same token.
    EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), 1u);
}

TEST_F(KerberosKdcTest, UnknownServiceGivesEmptyTokenAndIsTriedAgain)
{
    const std::string host = "late.localhost";
    EXPECT_EQ(Kerberos::getTGT(false, host), "");
    EXPECT_EQ(Kerberos::getLastPrincipal(), "host@" + host);

    std::string whyNot;
    // The service is added only after the first attempt failed. The unforced call below succeeds
    // only if that empty result was not kept as a cached token.
    ASSERT_TRUE(s_kdc->addService("host/" + host, whyNot)) << whyNot;
    const std::string token = Kerberos::getTGT(false, host);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(acceptToken(token).major, GSS_S_COMPLETE);
}

TEST(KerberosTest, WithoutCredentialsTokenIsEmptyAndNothingIsThrown)
{
    VelLox::Test::TempDir dir("krb5-none");
    dir.write("krb5.conf", "[libdefaults]\n  default_realm = NONE.INVALID\n  dns_lookup_kdc = false\n");
    // Declared after the folder and so destroyed before it: the variables are restored while the
    // files they name still exist.
    ScopedEnvironment environment;
    environment.set("KRB5_CONFIG", (dir.path() / "krb5.conf").string());
    environment.set("KRB5CCNAME", "FILE:" + (dir.path() / "no-ccache").string());

    Kerberos::setPrincipal("");
    // Starting from a text that is not empty shows that the empty result came from the call.
    std::string token = "unset";
    EXPECT_NO_THROW(token = Kerberos::getTGT(true, "server.invalid"));
    EXPECT_EQ(token, "");
    EXPECT_EQ(Kerberos::getLastPrincipal(), "host@server.invalid");
    EXPECT_EQ(Kerberos::getTGT(false, "server.invalid"), "");
}

} // namespace
