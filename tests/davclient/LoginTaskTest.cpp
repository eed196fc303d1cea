// The whole login against the emulator: the requests it sends in order, the rights of several users,
// one-time codes, failures, the disconnect, and the faults of an unreliable server.
#include "davclient/tasks/LoginTask.h"

#include "common/Logger.h"
#include "davclient/client/DavCollection.h"
#include "davclient/tasks/AdminTasks.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/search/QuickSearchConfig.h"
#include "davclient/search/SavedSearchList.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"
#include "support/client/TaskRecorder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace VelLox::DavClient {
namespace {

using VelLox::Test::Emulator;

// The client and the recorder of one login. Both outlive the task, so a test can inspect the state
// a login left behind, whether it succeeded or not.
struct Login
{
    std::shared_ptr<WebDavClient> client;
    std::shared_ptr<DavClient::Test::TaskRecorder> recorder;
    std::vector<std::string> events() const { return recorder->events(); }
    // Judged by the last event only, so progress and messages before it do not matter; a login
    // that recorded nothing counts as not completed.
    bool completed() const { return !events().empty() && events().back() == "complete"; }
};

// Runs a whole login on the client's own queue and returns when the queue is empty. That includes
// the jobs the login itself queues, so their requests are already in the emulator's record when a
// test reads it.
Login logIn(const std::string& url, const std::string& user, const std::string& password,
            const std::function<void(WebDavClient&)>& prepare = {})
{
    Login login{WebDavClient::create(WebDavClient::KeepLocalFiles),
                std::make_shared<DavClient::Test::TaskRecorder>()};
    login.client->setServices(ClientServices::create());
    login.client->setConnection(Net::URL(url), user, password, false);
    // Comes after setConnection(), because the hooks change the connection, and before the task is
    // queued, so that their settings hold from the first request.
    if (prepare)
        prepare(*login.client);
    auto task = LoginTask::create(login.client);
    task->addMonitor(login.recorder);
    login.client->addTask(task);
    login.client->waitAll();
    return login;
}

// "METHOD target" of every request, in arrival order.
std::vector<std::string> requestLines(const Emulator& emulator)
{
    std::vector<std::string> lines;
    for (const auto& request : emulator.requests())
        lines.push_back(request.method + " " + request.target);
    return lines;
}

// The position of the first request at or after `from` that starts with `prefix`; npos when none.
std::size_t find(const std::vector<std::string>& lines, const std::string& prefix, std::size_t from = 0)
{
    // A `from` beyond the end skips the loop and gives npos, so callers may pass the last position
    // plus one.
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].starts_with(prefix))
            return i;
    return std::string::npos;
}

// Used for failure messages, to show a whole list with one entry per line.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

class LoginTaskTest : public VelLox::Test::EmulatorSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_emulator);
        // Needed because a test may end with a fault still set, as
        // ServerFaultsReachTheCallerOrAreRidden does with its stall. Clearing the requests lets
        // each test count from zero.
        s_emulator->clearFaults();
        s_emulator->clearRequests();
    }
};

TEST_F(LoginTaskTest, LoginSendsItsRequestsInOrderAndFillsTheClient)
{
    auto login = logIn(s_emulator->baseUrl(), "alice", "alice");
    ASSERT_TRUE(login.completed()) << joined(login.events());
    // The full list is compared, so a change to the login's stages or their percentages has to be
    // repeated here. The server's welcome message falls between 10 and 30.
    EXPECT_EQ(login.events(), (std::vector<std::string>{"progress 0/100", "progress 10/100",
                                                        "message Welcome to the VelLox emulator",
                                                        "progress 30/100", "progress 40/100",
                                                        "progress 80/100", "progress 100/100", "complete"}));

    const auto lines = requestLines(*s_emulator);
    const std::string all = joined(lines);
    // Stages in the order of the login; the 401 challenge of the first request is answered in between.
    std::size_t at = find(lines, "OPTIONS /");
    ASSERT_NE(at, std::string::npos) << all;
    // Users and groups, the root's own properties and children, the configuration tree in one read (its
    // images and templates are fresh then), the tag definitions, the saved views; then the queued loads.
    for (const char* next : {"VELLOXADMIN-2.0 /", "PROPFIND /", "PROPFIND /", "PROPFIND /VelLoxConfig/",
                             "GET /VelLoxConfig/MetaTags/Project%20tags.xml", "PROPFIND /Home/alice/.views/",
                             "GET /VelLoxConfig/Views/", "GET /VelLoxConfig/search.cfg",
                             "GET /VelLoxConfig/MetaTags/Project%20tags.xml"}) {
        // The search starts after the previous hit, so the two equal "PROPFIND /" entries need two
        // separate requests, and likewise the two reads of the tag definitions. Other requests may
        // lie in between; only the relative order is fixed.
        auto found = find(lines, next, at + 1);
        ASSERT_NE(found, std::string::npos) << next << " after line " << at << "\n" << all;
        at = found;
    }
    // The subfolders come with this single read of unlimited depth, so the Images folder needs no
    // request of its own.
    EXPECT_EQ(s_emulator->requests()[find(lines, "PROPFIND /VelLoxConfig/")].header("Depth"), "infinity");
    EXPECT_EQ(find(lines, "PROPFIND /VelLoxConfig/Images/"), std::string::npos) << all;

    auto& client = *login.client;
    EXPECT_EQ(client.getUser(), "alice");
    EXPECT_EQ(client.getServerProtocol(), 8u);
    EXPECT_TRUE(client.userCanShare());
    EXPECT_EQ(client.fullNameForUser("bob"), "Bob Baker");
    EXPECT_FALSE(client.getGroups().empty());
    EXPECT_TRUE(client.getAllPropertyDefList().find("VELLOX:/Customer"));
    EXPECT_TRUE(client.getSearchableProperties().find("VELLOX:/quick-search"));
    EXPECT_TRUE(client.getSavedSearchList());
    EXPECT_TRUE(client.findKnownCollection(UrlName("/VelLoxConfig/MetaTags/")));
}

// Three accounts cover the range: an administrator with every right, a viewer who may only run
// simple queries, and a user who has the ordinary rights but may not share. The password of each
// is the same as the user name.
TEST_F(LoginTaskTest, RightsOfAdministratorLimitedUserAndUserWithoutSharing)
{
    struct Case
    {
        const char* user;
        // The cases fill these by position, so a new right has to go in at the same place in every
        // row.
        bool admin, groupsAndUsers, addFolder, checkOut, simpleQuery, advancedQuery, share;
    };
    const Case cases[] = {
        {"admin", true, true, true, true, true, true, true},
        {"viewer", false, false, false, false, true, false, false},
        {"bob", false, false, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        // Names the user in each failure message, as the checks look the same for every round.
        SCOPED_TRACE(c.user);
        auto login = logIn(s_emulator->baseUrl(), c.user, c.user);
        ASSERT_TRUE(login.completed()) << joined(login.events());
        const auto& client = *login.client;
        EXPECT_EQ(client.isAdminUser(), c.admin);
        EXPECT_EQ(client.canGroupsAndUsers(), c.groupsAndUsers);
        EXPECT_EQ(client.canMakeCollection(), c.addFolder);
        EXPECT_EQ(client.hasCapability(WebDavClient::CheckOut), c.checkOut);
        EXPECT_EQ(client.canSimpleQuery(), c.simpleQuery);
        EXPECT_EQ(client.canAdvancedQuery(), c.advancedQuery);
        EXPECT_EQ(client.userCanShare(), c.share);
        EXPECT_EQ(client.getUser(), c.user);
    }
}

// Without a code the login fails with code 2, the same as for a wrong password. What tells the two
// apart is supportsTOTP(), which is set even though the login failed. The second login has its
// code before the first request and goes through.
TEST_F(LoginTaskTest, OneTimeCodeIsAskedForAndThenAccepted)
{
    auto without = logIn(s_emulator->baseUrl(), "tina", "tina");
    ASSERT_FALSE(without.completed());
    EXPECT_EQ(without.recorder->lastError().m_code, 2) << without.recorder->lastError().what();
    EXPECT_TRUE(without.client->supportsTOTP());

    auto with = logIn(s_emulator->baseUrl(), "tina", "tina", [](WebDavClient& client) {
        // The code is fetched in the hook, right before the login, because such codes are valid
        // only for a short time.
        client.getConnection()->setTotpCode(s_emulator->totpCode("tina"));
    });
    EXPECT_TRUE(with.completed()) << joined(with.events());
    EXPECT_EQ(with.client->getUser(), "tina");
}

TEST_F(LoginTaskTest, FailedLoginsStopAfterConnectingAndStoreNothing)
{
    // A port nobody listens on: the emulator's, after it has gone.
    std::string downUrl;
    {
        std::string why;
        // The emulator ends with this block, which frees its port, while the copied address stays
        // usable for the "server down" case.
        auto gone = Emulator::start({}, why);
        ASSERT_TRUE(gone) << why;
        downUrl = gone->baseUrl();
    }
    std::string httpsUrl = s_emulator->baseUrl();
    httpsUrl.replace(0, 4, "https");

    struct Case
    {
        const char* name;
        std::string url;
        std::string password;
        int code;
    };
    // Code 2 stands for a server that answered and refused, code 9 for a connection that never
    // became usable.
    const Case cases[] = {
        {"bad password", s_emulator->baseUrl(), "wrong", 2},
        {"server down", downUrl, "alice", 9},
        {"TLS refused", httpsUrl, "alice", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto login = logIn(c.url, "alice", c.password);
        const auto events = login.events();
        // Exactly three events: the login stops at 10 and reports no further stage. The check is
        // fatal because the next lines index into the list.
        ASSERT_EQ(events.size(), 3u) << joined(events);
        EXPECT_EQ(events[0], "progress 0/100");
        EXPECT_EQ(events[1], "progress 10/100");
        EXPECT_TRUE(events[2].starts_with("error " + std::to_string(c.code))) << events[2];
        // The user name was given to setConnection(), yet getUser() stays empty: the client takes
        // it over only from a login that succeeds. Rights and saved searches stay unset in the
        // same way.
        EXPECT_TRUE(login.client->getUser().empty());
        EXPECT_FALSE(login.client->hasCapability(WebDavClient::View));
        EXPECT_FALSE(login.client->getSavedSearchList());
    }
}

TEST_F(LoginTaskTest, DisconnectStopsTheQueueLogsOutAndDropsTheCaches)
{
    auto login = logIn(s_emulator->baseUrl(), "alice", "alice");
    ASSERT_TRUE(login.completed()) << joined(login.events());
    auto& client = *login.client;
    // Makes sure that there is something to drop; otherwise the empty list after the disconnect
    // would prove nothing.
    ASSERT_FALSE(client.getRoot()->getCollectionList().empty());
    // Leaves only the requests of the disconnect itself in the record, so the last one can be
    // checked as LOGOUT.
    s_emulator->clearRequests();

    client.disconnect();
    ASSERT_FALSE(s_emulator->requests().empty());
    EXPECT_EQ(s_emulator->requests().back().method, "LOGOUT");
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.getSavedSearchList());
    // The full definition list is dropped while the searchable properties, checked further down,
    // are kept; the two must not be cleared together.
    EXPECT_TRUE(client.getAllPropertyDefList().empty());
    EXPECT_TRUE(client.getRoot()->getCollectionList().empty());
    // What the interface still shows keeps its values.
    EXPECT_EQ(client.getUser(), "alice");
    EXPECT_FALSE(client.getUsers().empty());
    EXPECT_TRUE(client.getSearchableProperties().find("VELLOX:/quick-search"));

    // The stopped queue drops new jobs without running them.
    std::atomic<bool> ran{false};
    auto recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    auto job = LambdaMonitoredTask::create([&ran](LambdaMonitoredTask*) { ran = true; });
    job->addMonitor(recorder);
    // Removes the LOGOUT from the record, so that the final check sees only what the refused job
    // might have sent.
    s_emulator->clearRequests();
    EXPECT_FALSE(client.addTask(job)) << "the caller hears that the job will never run";
    client.waitAll();
    EXPECT_FALSE(ran);
    // The monitor hears nothing about a refused job, not even an error, so the return value of
    // addTask() is the only sign and callers have to look at it.
    EXPECT_TRUE(recorder->events().empty());
    EXPECT_TRUE(s_emulator->requests().empty());
}

// The counterpart of the test before: setConnection() alone opens nothing, so here disconnect()
// has no session to end. It must then send no LOGOUT, keep what the client knows and leave the
// queue running.
TEST_F(LoginTaskTest, DisconnectWithoutAConnectionKeepsTreeListsAndQueue)
{
    auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
    client->setConnection(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
    // Enters the folder into the client's tree without asking the server, as the empty request
    // record at the end confirms.
    client->getCollection("/Contents/");
    client->disconnect();
    EXPECT_TRUE(client->findKnownCollection(UrlName("/Contents/")));
    EXPECT_FALSE(client->getSearchableProperties().empty());

    // Atomic because the job may run on another thread than the test.
    std::atomic<bool> ran{false};
    EXPECT_TRUE(client->addTask(LambdaMonitoredTask::create([&ran](LambdaMonitoredTask*) { ran = true; })));
    client->waitAll();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(s_emulator->requests().empty());
}

TEST_F(LoginTaskTest, ServerFaultsReachTheCallerOrAreRidden)
{
    // A server error with its message: the login fails with that message.
    Emulator::Fault failure;
    // OPTIONS is the login's first request, so the fault strikes before anything has been loaded.
    failure.method = "OPTIONS";
    failure.status = 500;
    failure.message = "Repository offline for maintenance";
    s_emulator->addFault(failure);
    auto refused = logIn(s_emulator->baseUrl(), "alice", "alice");
    ASSERT_FALSE(refused.completed());
    // The same code as for a wrong password, so the server's own message is what tells the user
    // the difference.
    EXPECT_EQ(refused.recorder->lastError().m_code, 2);
    EXPECT_EQ(refused.recorder->lastError().m_serverMessage, "Repository offline for maintenance");

    // A server that stalls: the time limit ends the login.
    Emulator::Fault stall;
    stall.action = "stall";
    stall.method = "OPTIONS";
    // Longer than the client's limit of one second set below, so it is the client that gives up
    // and not the server that answers late.
    stall.seconds = 5;
    // The 500 fault also matches OPTIONS and has to go, or it could answer in place of the stall.
    s_emulator->clearFaults();
    s_emulator->addFault(stall);
    auto stalled = logIn(s_emulator->baseUrl(), "alice", "alice",
                         [](WebDavClient& client) { client.getConnection()->setReceiveTimeoutSeconds(1); });
    ASSERT_FALSE(stalled.completed());
    // A timeout counts as a failed connection and gives the same code as a server that is down.
    EXPECT_EQ(stalled.recorder->lastError().m_code, 9) << stalled.recorder->lastError().what();
}

// Starts an emulator of its own, because the idle timeout is an option given at the start and the
// shared one should not close connections this early.
TEST(LoginTaskIdleServerTest, IdleConnectionsClosedByTheServerAreMadeAnew)
{
    Emulator::Options options;
    // Well above the pauses a loaded machine makes between the client's check of a kept connection and
    // the request reaching the server: a request that is not idempotent is never sent twice, so a close
    // in that gap would fail it.
    options.idleTimeoutSeconds = 0.3;
    std::string why;
    auto emulator = Emulator::start(options, why);
    ASSERT_TRUE(emulator) << why;
    auto login = logIn(emulator->baseUrl(), "admin", "admin");
    ASSERT_TRUE(login.completed()) << joined(login.events());
    EXPECT_TRUE(login.client->getAllPropertyDefList().find("VELLOX:/Customer"));

    // The server has closed the kept connection by now; the next request, one that is not idempotent,
    // must go out on a new one.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    AdminHttpInterface::LogInfo info;
    info.setRecordType("Email");
    info.setData("<mail/>");
    // A recorder separate from the login's, so the last event can only come from this task.
    auto recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    auto task = LogEventTask::create(login.client, info);
    task->addMonitor(recorder);
    login.client->addTask(task);
    login.client->waitAll();
    EXPECT_EQ(recorder->events().back(), "complete") << joined(recorder->events());
}

// Gives the emulator a changed user list with values that occur nowhere else, logs a whole
// administrator login at the most detailed level used here, and searches the file for them. An
// administrator is used for a login that reads the lists of users.
TEST(LoginTaskLogTest, OtherUsersPasswordsAndCodeSecretsAreNeverLogged)
{
    VelLox::Test::TempDir dir;
    auto sample = std::filesystem::path(VelLox::Test::emulatorScript()).parent_path() / "sample" / "users.json";
    auto users = VelLox::Test::readFile(sample);
    // The sample's password equals the login name, which may rightly appear in a log, so searching
    // for it would say nothing. A distinctive one takes its place.
    const std::string bob = R"("login": "bob", "password": "bob")";
    // If the sample no longer holds this text, find() gives npos and replace() throws
    // std::out_of_range, so the test fails instead of passing without the changed password.
    users.replace(users.find(bob), bob.size(), R"("login": "bob", "password": "Zebra-Password-771")");
    const std::string secret = "JBFHX9CSUMMI2IFV";
    users.replace(users.find(secret), secret.size(), "KRUGS4ZANFZSAYLO");
    Emulator::Options options;
    options.users = dir.write("users.json", users);
    std::string why;
    auto emulator = Emulator::start(options, why);
    ASSERT_TRUE(emulator) << why;

    const auto logFile = dir.path() / "client.log";
    // Set before the login, so that its first request is logged too, and at DEBUG, so that
    // detailed messages are searched as well.
    StaticLog::setLogFile(StaticLog::LOGKEY_DEFAULT, logFile.string(), true, ILogger::FIELD_ALL,
                          ILogger::DEBUG);
    auto login = logIn(emulator->baseUrl(), "admin", "admin");
    ASSERT_TRUE(login.completed()) << joined(login.events());
    // Together with the check for a log that is not empty, this keeps the test from passing for
    // the wrong reason: the user data did arrive and something was written.
    ASSERT_EQ(login.client->fullNameForUser("bob"), "Bob Baker") << "the lists were read";
    const std::string log = VelLox::Test::readFile(logFile);
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find("Zebra-Password-771"), std::string::npos);
    EXPECT_EQ(log.find("KRUGS4ZANFZSAYLO"), std::string::npos);
    // The log settings are static and outlast this test, so the threshold goes back up for the
    // tests that follow.
    StaticLog::setThreshold(StaticLog::LOGKEY_DEFAULT, ILogger::INFO);
}

} // namespace
} // namespace VelLox::DavClient
