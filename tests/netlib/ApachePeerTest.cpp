/*
 * Runs HttpClientConnection against a real Apache: password logins with and without TLS,
 * compressed replies, delayed uploads and a Kerberos login. Each test fills Apache::Options,
 * starts its own server, puts the documents or user files it needs into the server's folder and
 * sends HttpTestRequest objects through a connection, often several through the same one. The
 * Digest tests end in a 401 and check how far the client got with the challenge.
 */
#include "HttpTestRequest.h"

#include "common/Logger.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpResponseException.h"
#include "support/Apache.h"
#include "support/Kdc.h"

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

namespace VelLox::Test {
namespace {

using namespace std::chrono_literals;
using Net::HttpClientConnection;

// Chosen so that the Basic form the server expects (URL-safe Base64 without padding) is also standard
// Base64: "alice:passwd" is 12 bytes and encodes without "+", "/" or "=".
constexpr const char* user = "alice";
constexpr const char* password = "passwd";
// Used both for AuthName and for addDigestUser(): a Digest password hash covers the realm, so the
// two must agree.
constexpr const char* realm = "vellox";

// Skips when Apache is not installed; an installed Apache that does not come up is a failure.
void startApache(const Apache::Options& options, std::unique_ptr<Apache>& apache)
{
    // GTEST_SKIP and FAIL return from this function only, so a caller must test the pointer and
    // return by itself. Both need a function returning void, hence the result by reference.
    std::string whyNot;
    apache = Apache::start(options, whyNot);
    if (apache)
        return;
    if (access("/usr/sbin/apache2", X_OK) != 0)
        GTEST_SKIP() << whyNot;
    FAIL() << whyNot;
}

std::unique_ptr<HttpClientConnection> connectTo(const Apache& apache, const std::string& login = user,
                                                const std::string& secret = password)
{
    auto connection = std::make_unique<HttpClientConnection>();
    connection->init(Net::URL(apache.baseUrl() + "/"), login, secret, true);
    return connection;
}

std::string authConfig(const std::string& kind, const std::string& userFile)
{
    // Protects the whole server. Any kind other than "Basic" gets the Digest provider. Callers
    // give the user file relative to ROOT, which stands for the server's folder.
    std::string config = "<Location />\n  AuthType " + kind + "\n  AuthName \"" + realm + "\"\n";
    if (kind == "Basic")
        config += "  AuthBasicProvider file\n  AuthUserFile " + userFile + "\n";
    else
        config += "  AuthDigestProvider file\n  AuthUserFile " + userFile + "\n";
    return config + "  Require valid-user\n</Location>\n";
}

struct AuthCase
{
    std::string kind;
    bool tls;
};

class ApacheAuthentication : public testing::TestWithParam<AuthCase>
{
};

TEST_P(ApacheAuthentication, LoginIsAcceptedAndWrongPasswordIsRefused)
{
    const auto& param = GetParam();
    Apache::Options options;
    options.modules = {param.kind == "Basic" ? "auth_basic" : "auth_digest"};
    options.tls = param.tls;
    options.config = authConfig(param.kind, "ROOT/users");
    std::unique_ptr<Apache> apache;
    startApache(options, apache);
    if (!apache)
        return;
    // The configuration names the file "users" for both schemes, so the one from addDigestUser()
    // is moved there. This works with Apache already running, because the file is read when a
    // login is checked.
    if (param.kind == "Basic")
        apache->addBasicUser(user, password);
    else
        std::filesystem::rename(apache->addDigestUser(realm, user, password), apache->folder() / "users");
    // Apache's workers run as another user and need read access to the file.
    std::filesystem::permissions(apache->folder() / "users", std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    apache->writeDocument("doc.txt", "hello");

    auto connection = connectTo(*apache);
    HttpTestRequest first("GET", "/doc.txt");
    if (param.kind == "Digest") {
        // Apache 2.4 insists on qop="auth" with the client's own cnonce and nc echoed back; the VelLox form
        // sends neither, so this peer answers the one Digest round with a second 401.
        first.readBody = false;
        EXPECT_THROW(connection->doRequest(&first), Net::HttpResponseException);
        // A stored nonce shows that the challenge was parsed although the request failed.
        EXPECT_EQ(connection->getNonce().empty(), false);
        return;
    }
    connection->doRequest(&first);
    EXPECT_EQ(first.body, "hello");
    // Repeats the request on the same connection, which must still work after the first login.
    HttpTestRequest second("GET", "/doc.txt");
    connection->doRequest(&second);
    EXPECT_EQ(second.body, "hello");

    // A new connection, so that nothing from the accepted login can be reused.
    auto refused = connectTo(*apache, user, "wrong");
    HttpTestRequest denied("GET", "/doc.txt");
    denied.readBody = false;
    // The status inside the exception matters, so EXPECT_THROW would not be enough. FAIL() returns
    // instead of throwing, so the handler cannot hide it.
    try {
        refused->doRequest(&denied);
        FAIL() << "expected 401";
    } catch (const Net::HttpResponseException& e) {
        EXPECT_EQ(e.getResponseCode(), boost::beast::http::status::unauthorized);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ApacheAuthentication,
                         testing::Values(AuthCase{"Basic", false}, AuthCase{"Digest", false},
                                         AuthCase{"Basic", true}, AuthCase{"Digest", true}),
                         [](const auto& info) {
                             // Gives names such as BasicTls; GoogleTest wants them unique and
                             // without spaces or punctuation.
                             return info.param.kind + (info.param.tls ? "Tls" : "Plain");
                         });

TEST(ApachePeer, GzipReplyIsInflated)
{
    Apache::Options options;
    options.modules = {"deflate", "filter"};
    options.config = "<Location />\n  SetOutputFilter DEFLATE\n</Location>\n";
    std::unique_ptr<Apache> apache;
    startApache(options, apache);
    if (!apache)
        return;
    // The lines add up to 48890 bytes, and their repetition lets them compress well.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i) + "\n";
    apache->writeDocument("big.txt", text);

    auto connection = connectTo(*apache);
    std::string encoding;
    HttpTestRequest request("GET", "/big.txt");
    connection->doRequest(&request);
    EXPECT_EQ(request.body, text);

    // Equal bodies alone would also pass if the server sent plain text. This request therefore
    // records Content-Encoding before the base class handles the reply.
    class Coding : public HttpTestRequest
    {
    public:
        using HttpTestRequest::HttpTestRequest;
        void processResponse(Net::HttpClientResponse* response) override
        {
            coding = std::string(response->getHeader(boost::beast::http::field::content_encoding));
            HttpTestRequest::processResponse(response);
        }
        std::string coding;
    } coded("GET", "/big.txt");
    connection->doRequest(&coded);
    EXPECT_EQ(coded.coding, "gzip");
    EXPECT_EQ(coded.body, text);
}

TEST(ApachePeer, ChunkedUploadWaitsForContinueAndKeepAliveCloseIsSurvived)
{
    Apache::Options options;
    options.modules = {"dav", "dav_fs"};
    // The pause of 1500 ms below relies on this timeout of one second. With a longer one the
    // connection would still be open and the reconnect would go untested.
    options.config = "DAVLockDB ROOT/run/davlock\nKeepAliveTimeout 1\n"
                     "<Directory ROOT/htdocs>\n  Dav On\n</Directory>\n";
    std::unique_ptr<Apache> apache;
    startApache(options, apache);
    if (!apache)
        return;

    std::string data(1024 * 1024 + 17, '\0');
    // The values repeat every 251 bytes, a prime, so a lost or doubled buffer of a power-of-two
    // size shifts the pattern and shows in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 % 251);
    auto connection = connectTo(*apache);
    HttpTestRequest put("PUT", "/upload.bin");
    // The callback runs again when a request is repeated, so it makes a new source each time; a
    // drained one would send nothing. The source refers to the string without copying it, so data
    // must outlive the request. Passing false leaves the pumping to the sender.
    put.fill = [&](Net::HttpClientRequest* request) {
        request->setDataSource(std::make_shared<CryptoPP::StringSource>(data, false));
        request->setHeader(boost::beast::http::field::content_type, "application/octet-stream");
        request->setDelayBody();
    };
    connection->doRequest(&put);
    EXPECT_EQ(put.status, 201);

    // Past the server's keep-alive time: it has closed the idle connection.
    std::this_thread::sleep_for(1500ms);
    // Goes through the same connection object, which has to connect anew without the caller seeing
    // an error.
    HttpTestRequest get("GET", "/upload.bin");
    connection->doRequest(&get);
    EXPECT_EQ(get.body, data);
}

TEST(ApachePeer, FirstUploadOfADigestLoginAnswersTheChallengeSentInPlaceOfContinue)
{
    // Apache refuses the unauthorized upload before its body: the 401 comes in place of 100 Continue, and
    // the upload goes out once more with Authorization built from that challenge. Apache 2.4 accepts only
    // qop="auth", which the VelLox Digest form does not send, so it refuses the second attempt as well;
    // its log shows that the answer arrived.
    Apache::Options options;
    options.modules = {"dav", "dav_fs", "auth_digest"};
    options.config = "DAVLockDB ROOT/run/davlock\n"
                     "<Directory ROOT/htdocs>\n  Dav On\n</Directory>\n" +
                     authConfig("Digest", "ROOT/users");
    std::unique_ptr<Apache> apache;
    startApache(options, apache);
    if (!apache)
        return;
    std::filesystem::rename(apache->addDigestUser(realm, user, password), apache->folder() / "users");
    std::filesystem::permissions(apache->folder() / "users", std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);

    const std::string data(200 * 1024, 'v');
    auto connection = connectTo(*apache);
    HttpTestRequest put("PUT", "/upload.bin");
    put.fill = [&](Net::HttpClientRequest* request) {
        request->setDataSource(std::make_shared<CryptoPP::StringSource>(data, false));
        request->setDelayBody();
    };
    try {
        connection->doRequest(&put);
        FAIL() << "expected Apache to refuse the Digest form without qop";
    } catch (const Net::HttpResponseException& e) {
        EXPECT_EQ(e.getResponseCode(), boost::beast::http::status::unauthorized);
    }
    // The callback ran once for the refused request and once for the one with Authorization.
    EXPECT_EQ(put.filled, 2);
    EXPECT_FALSE(connection->getNonce().empty());
    // "invalid or missing qop value": the second attempt carried Digest authorization.
    EXPECT_NE(apache->errorLog().find("AH10560"), std::string::npos) << apache->errorLog();
}

TEST(ApachePeer, NegotiateLoginWithKerberosTicket)
{
    std::string whyNot;
    auto kdc = Kdc::start(whyNot);
    if (!kdc)
        GTEST_SKIP() << whyNot;
    // The ticket has to exist before the request, as the connection gets no name or password.
    ASSERT_TRUE(kdc->kinit(Kdc::userName(), Kdc::userPassword(), whyNot)) << whyNot;

    // The workers run as another user: they get their own readable copies of the realm's files.
    Apache::Options options;
    options.modules = {"auth_gssapi", "headers"};
    options.environment = kdc->environment();
    options.config = "<Location />\n  AuthType GSSAPI\n  AuthName \"test\"\n"
                     "  GssapiCredStore keytab:ROOT/run/http.keytab\n  GssapiAllowedMech krb5\n"
                     "  Require valid-user\n"
                     // The client answers only a challenge that names a realm, as the VelLox server's does.
                     "  Header always set WWW-Authenticate \"Negotiate realm=\\\"test\\\"\" "
                     "\"expr=%{REQUEST_STATUS} == 401\"\n"
                     "</Location>\n";
    // Copies the keytab and configuration into the run folder and points the server's Kerberos
    // variables at the copies. The replay cache is placed there too, since a worker has to write
    // to it.
    options.prepare = [&](const std::filesystem::path& runFolder,
                          std::map<std::string, std::string>& environment) {
        for (const auto& [from, to] : {std::pair{kdc->keytabPath(), runFolder / "http.keytab"},
                                       std::pair{kdc->configPath(), runFolder / "krb5.conf"}})
            std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        environment["KRB5_CONFIG"] = (runFolder / "krb5.conf").string();
        environment["KRB5_KTNAME"] = (runFolder / "http.keytab").string();
        environment["KRB5RCACHEDIR"] = runFolder.string();
    };
    std::unique_ptr<Apache> apache;
    startApache(options, apache);
    if (!apache)
        return;
    apache->writeDocument("doc.txt", "kerberos");

    auto connection = std::make_unique<HttpClientConnection>();
    // A Kerberos service ticket is requested for the host name in the URL, so localhost has to
    // agree with the principal in the keytab. The empty login leaves the ticket as the only
    // credential.
    connection->init(Net::URL("http://localhost:" + std::to_string(apache->port()) + "/"), "", "", false);
    HttpTestRequest request("GET", "/doc.txt");
    // The error log is added to the message only when the request throws, which shows the server's
    // reason for refusing.
    EXPECT_NO_THROW(connection->doRequest(&request)) << apache->errorLog();
    EXPECT_EQ(request.body, "kerberos");
}

} // namespace
} // namespace VelLox::Test
