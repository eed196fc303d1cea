// The login reply read from the emulator: rights and settings per user, and server values that do not
// parse, which must never cost the user the login.
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/WebDavClient.h"

#include "netlib/HttpClientConnection.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"
#include "support/Emulator.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::Test::Emulator;

namespace {

// The sample users with the given JSON members put first into their settings.
std::unique_ptr<Emulator> startEmulator(const VelLox::Test::TempDir& dir, const std::string& settings)
{
    Emulator::Options options;
    if (!settings.empty()) {
        auto sample = std::filesystem::path(VelLox::Test::emulatorScript()).parent_path() / "sample" / "users.json";
        auto users = VelLox::Test::readFile(sample);
        const std::string anchor = "\"settings\": {";
        // The text goes in right after the first place where the anchor stands, so the sample must
        // spell it exactly like this, blank included. The comma joins the new member to those
        // behind it: "optionsHeaders": [...] becomes the first setting, and at least one old
        // setting must follow for the JSON to stay valid.
        users.insert(users.find(anchor) + anchor.size(), settings + ",");
        // The file lives in the caller's folder. The tests declare dir before the emulator, so the
        // emulator is destroyed first and the file outlasts it.
        options.users = dir.write("users.json", users);
    }
    std::string why;
    // A function with a return value cannot use ASSERT_NE, so a failed start is recorded here with
    // its reason and returned as null; the callers stop on it with ASSERT_TRUE.
    auto emulator = Emulator::start(options, why);
    EXPECT_NE(emulator, nullptr) << why;
    return emulator;
}

// Sends the login request as the user and copies the results into the client, as the login task does.
std::unique_ptr<OptionsRequest> login(const Emulator& emulator, WebDavClient& client, const std::string& user)
{
    // The connection has to be set first, because the request takes its URL from the client.
    client.setConnection(Net::URL(emulator.baseUrl()), user, user, false);
    auto request = std::make_unique<OptionsRequest>(client.getURL());
    // A refused login throws out of doRequest, so none of the values below is copied into the
    // client then.
    client.getConnection()->doRequest(request.get());
    // setConnection alone leaves getUser() empty, so the name the server reports is what fills it;
    // a reply without a name leaves the client's user unchanged.
    if (!request->m_userName.empty())
        client.setUser(request->m_userName);
    client.setAllowedVerbs(request->m_allowedMethods);
    client.setUserIsAdmin(request->m_isAdmin);
    client.setCleanOnUpload(request->m_cleanOnUpload);
    client.setSuppressPackages(request->m_suppressPackages);
    client.setSuppressResourceFork(request->m_suppressResourceFork);
    client.setLevelsOfUsers(request->m_levelsOfUsers);
    client.setPasswordRegex(request->m_passwordRegex, request->m_passwordRegexWarning);
    client.setRestrictions(request->m_restrictions);
    client.setUserCapabilities(request->m_capabilities);
    client.setServerProtocol(request->m_protocol);
    client.setShareOptions(request->m_shareOptions);
    return request;
}

TEST(OptionsRequestTest, RightsOfEachSampleUser)
{
    VelLox::Test::TempDir dir;
    auto emulator = startEmulator(dir, {});
    ASSERT_TRUE(emulator);
    struct Case
    {
        const char* user;
        bool admin, canUpload, canCheckOut, canAdmin, mayShare;
    };
    // alice and bob differ in mayShare alone: the server offers sharing to both, but the right to
    // use it belongs to the user.
    const Case cases[] = {
        {"admin", true, true, true, true, true},
        {"alice", false, true, true, false, true},
        {"bob", false, true, true, false, false},
        {"viewer", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
        auto reply = login(*emulator, *client, c.user);
        EXPECT_EQ(client->getUser(), c.user);
        EXPECT_EQ(client->isAdminUser(), c.admin);
        EXPECT_EQ(client->canPutDocument(nullptr), c.canUpload);
        EXPECT_EQ(client->hasCapability(WebDavClient::CheckOut), c.canCheckOut);
        EXPECT_EQ(client->canGroupsAndUsers(), c.canAdmin);
        EXPECT_TRUE(client->serverCanShare());
        EXPECT_EQ(client->userCanShare(), c.mayShare);
        EXPECT_EQ(client->shareOptions().m_maxExpireDays, 90);
        EXPECT_FALSE(client->shareOptions().m_requirePassword);
        // Method names are compared with case, as HTTP defines them, so the lower-case spelling is
        // not allowed.
        EXPECT_TRUE(client->isVerbAllowed("BPROPFIND"));
        EXPECT_FALSE(client->isVerbAllowed("bpropfind"));
        EXPECT_EQ(client->getServerProtocol(), 8u);
        EXPECT_EQ(client->getCleanOnUploadSetting(), WebDAV::CleanOnUpload_User);
        EXPECT_EQ(client->getLevelsOfUsers(), "Full|Limited");
        EXPECT_EQ(client->getPasswordRegex(), "^.{4,}$");
        EXPECT_EQ(reply->m_messages, std::vector<std::string>{"Welcome to the VelLox emulator"});
    }
    // Each client logs out when it goes.
    EXPECT_EQ(emulator->requests().back().method, "LOGOUT");
}

TEST(OptionsRequestTest, WarningsReplaceMessagesAndSharingRulesAreRead)
{
    VelLox::Test::TempDir dir;
    auto emulator = startEmulator(
        dir, R"("optionsHeaders": [["x-vellox-warning", "=?UTF-8?Q?Wartung=20heute=20=E2=80=93=20bitte?="],
                ["x-vellox-warning", "Second"], ["x-vellox-message", "Ignored"],
                ["x-vellox-cleanOnUpload", "YES"], ["x-vellox-suppress-packages", "1"],
                ["x-vellox-suppress-resourcefork", "true"], ["x-vellox-share-expire-max", "30days"],
                ["x-vellox-share-require-password", ""], ["x-vellox-share-password-regex", "^.{8,}$"],
                ["x-vellox-protocol", "4"]])");
    ASSERT_TRUE(emulator);
    auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
    auto reply = login(*emulator, *client, "alice");
    // The two warnings arrive in header order and push out the plain message. In the first, =20
    // becomes a blank and =E2=80=93 the three UTF-8 bytes of a dash; text without an encoded word,
    // like Second, passes through as sent.
    EXPECT_EQ(reply->m_messages, (std::vector<std::string>{"Wartung heute \xE2\x80\x93 bitte", "Second"}));
    EXPECT_EQ(client->getCleanOnUploadSetting(), WebDAV::CleanOnUpload_Yes);
    // "1" switches an option on, while "true" does not.
    EXPECT_TRUE(client->getSuppressPackages());
    EXPECT_FALSE(client->getSuppressResourceFork());
    // The leading digits count and the rest is dropped, so "30days" gives 30. The protocol number
    // is read more strictly: "8x" gives 0 in the next test.
    EXPECT_EQ(client->shareOptions().m_maxExpireDays, 30);
    EXPECT_TRUE(client->shareOptions().m_requirePassword);
    EXPECT_EQ(client->shareOptions().m_passwordRegex, "^.{8,}$");
    EXPECT_EQ(client->getServerProtocol(), 4u);
}

// Values a server should not send are logged and read as their defaults; the login goes on.
TEST(OptionsRequestTest, UnreadableServerValuesReadAsDefaults)
{
    struct Case
    {
        const char* headers;
        bool userCanShare;
        int maxExpire;
        unsigned protocol;
        WebDAV::CleanOnUploadSetting clean;
        std::vector<std::string> messages;
    };
    // In the first case "yes" does not count as allowed and "abc" holds no number, so the limit
    // stays 90. In the second, 99999999999 does not fit a 32-bit int and falls back to 90 as well,
    // and "maybe" leaves the choice to the user. In the third, the unfinished encoded word is kept
    // as plain text and "8x" gives protocol 0 rather than 8.
    const Case cases[] = {
        {R"(["x-vellox-sharing-allowed", "yes"], ["x-vellox-share-expire-max", "abc"])",
         false,
         90,
         8,
         WebDAV::CleanOnUpload_User,
         {"Welcome to the VelLox emulator"}},
        {R"(["x-vellox-sharing-allowed", "1"], ["x-vellox-share-expire-max", "99999999999"],
            ["x-vellox-protocol", ""], ["x-vellox-cleanOnUpload", "maybe"])",
         true,
         90,
         0,
         WebDAV::CleanOnUpload_User,
         {"Welcome to the VelLox emulator"}},
        {R"(["x-vellox-message", "=?UTF-8?Q?broken"], ["x-vellox-userIsAdmin", "\"1"],
            ["x-vellox-protocol", "8x"])",
         true,
         90,
         0,
         WebDAV::CleanOnUpload_User,
         {"=?UTF-8?Q?broken"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        VelLox::Test::TempDir dir;
        auto emulator = startEmulator(dir, std::string(R"("optionsHeaders": [)") + c.headers + "]");
        ASSERT_TRUE(emulator);
        auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
        // Declared outside the macro, since ASSERT_NO_THROW runs its statement in a block of its
        // own and the reply is read further down.
        std::unique_ptr<OptionsRequest> reply;
        ASSERT_NO_THROW(reply = login(*emulator, *client, "alice"));
        EXPECT_EQ(client->userCanShare(), c.userCanShare);
        EXPECT_TRUE(client->serverCanShare());
        EXPECT_EQ(client->shareOptions().m_maxExpireDays, c.maxExpire);
        EXPECT_EQ(client->getServerProtocol(), c.protocol);
        EXPECT_EQ(client->getCleanOnUploadSetting(), c.clean);
        EXPECT_FALSE(client->isAdminUser());
        EXPECT_EQ(reply->m_messages, c.messages);
        EXPECT_TRUE(client->hasCapability(WebDavClient::View));
    }
}

// Both users get the same header with 1. alice has no right to administer groups and users, as the
// table in the first test shows, so the flag is ignored for her; admin has the capabilities and
// counts as administrator.
TEST(OptionsRequestTest, AdministratorFlagCountsOnlyWithAllCapabilities)
{
    VelLox::Test::TempDir dir;
    auto emulator = startEmulator(dir, R"("optionsHeaders": [["x-vellox-userIsAdmin", "1"]])");
    ASSERT_TRUE(emulator);
    auto alice = WebDavClient::create(WebDavClient::NoLocalFiles);
    login(*emulator, *alice, "alice");
    EXPECT_FALSE(alice->isAdminUser());
    auto admin = WebDavClient::create(WebDavClient::NoLocalFiles);
    login(*emulator, *admin, "admin");
    EXPECT_TRUE(admin->isAdminUser());
}

TEST(OptionsRequestTest, BadPasswordFailsTheRequestAndKeepsEarlierValues)
{
    VelLox::Test::TempDir dir;
    auto emulator = startEmulator(dir, {});
    ASSERT_TRUE(emulator);
    auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
    client->setConnection(Net::URL(emulator->baseUrl()), "alice", "wrong", false);
    OptionsRequest request(client->getURL());
    EXPECT_THROW(client->getConnection()->doRequest(&request), Net::HttpResponseException);
    // The name given to setConnection does not show up here: getUser() and the capabilities are
    // filled from a reply, and the exception came before one was applied.
    EXPECT_TRUE(client->getUser().empty());
    EXPECT_FALSE(client->hasCapability(WebDavClient::View));
}

} // namespace
