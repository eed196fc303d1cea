/*
 * Runs the tasks that read, store and try out the mail settings against the emulator, and checks
 * both what goes over the wire and what each task hands back. Tasks go through the fixture's
 * run(), and its recorder then answers completed(), failed() and lastError(), so those checks
 * belong right after the run they are about. The later tests cover a refused test message,
 * statuses that a request does or does not accept, and a client without a connection.
 */
#include "support/MailSettings.h"
#include "support/client/ServerSession.h"

#include "davclient/tasks/EmailConfigTasks.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::EmailAdmin::EmailConfig;
using VelLox::Test::mailSettings;

namespace {

class EmailConfigTasksTest : public VelLox::Test::ServerSession
{
protected:
    // The requests are cleared last, because signing in the administrator sends some of its own
    // and the tests take requests().front() as the first one they caused.
    void SetUp() override
    {
        ServerSession::SetUp();
        admin = signIn("admin");
        s_emulator->clearRequests();
    }

    // Writes and reads with two separate tasks, so the returned settings come from the server and
    // not from the object passed in. The checks are EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    EmailConfig stored(const EmailConfig& config)
    {
        run(ModifyEmailConfigTask::create(admin, config), admin);
        EXPECT_TRUE(completed()) << recorder->lastError().what();
        auto read = run(GetEmailConfigTask::create(admin), admin);
        EXPECT_TRUE(completed()) << recorder->lastError().what();
        return read->getResult();
    }

    std::shared_ptr<WebDavClient> admin;
};

TEST_F(EmailConfigTasksTest, StoredSettingsReadBackUnchanged)
{
    const EmailConfig config = mailSettings();
    const EmailConfig read = stored(config);
    EXPECT_EQ(read.toString(), config.toString());
    // Compared by itself, so the check holds whether or not toString() shows the password.
    EXPECT_EQ(read.authPassword, "s3cret");

    EXPECT_EQ(sent(), (std::vector<std::string>{"SMTPADMIN-SET /", "SMTPADMIN-GET /"}));
    const auto requests = s_emulator->requests();
    // A reference into the local copy of the list, so that copy must stay alive while the loop
    // below reads the body.
    const std::string& body = requests.front().body;
    // The elements are looked up one at a time, so their order in the body is left open.
    for (const std::string element :
         {"<SMTP-Config>", "<enabled/>", "<show-recipients/>", "<server>smtp.example.com</server>",
          "<port>587</port>", "<encryption>starttls</encryption>", "<name>mailer</name>",
          "<password>s3cret</password>", "<test>it@example.com</test>"})
        EXPECT_NE(body.find(element), std::string::npos) << element << "\n" << body;
    EXPECT_TRUE(requests.back().body.empty());
}

TEST_F(EmailConfigTasksTest, WithoutAuthenticationNoAccountIsSentAndMissingElementsReadAsDefaults)
{
    // The account fields are filled while authentication is not turned on. Their absence from the
    // body therefore shows that the flag decides, not whether the fields are empty.
    EmailConfig config;
    config.server = "relay.example.com";
    config.authName = "left-over";
    config.authPassword = "left-over";
    const EmailConfig read = stored(config);

    const std::string body = s_emulator->requests().front().body;
    EXPECT_EQ(body.find("<name>"), std::string::npos) << body;
    EXPECT_EQ(body.find("<password>"), std::string::npos) << body;
    EXPECT_FALSE(read.hasAuthentication);
    EXPECT_TRUE(read.authName.empty());
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.server, "relay.example.com");
    EXPECT_EQ(read.port, EmailConfig::s_defaultPort);
    // The server leaves out empty texts; the sender's name then is the default one.
    EXPECT_EQ(read.fromName, EmailConfig::s_defaultFromName);
    EXPECT_TRUE(read.from.empty());
}

TEST_F(EmailConfigTasksTest, FailedTestSendCompletesWithTheServersReason)
{
    struct Case
    {
        std::string test;
        bool success;
        std::string reason;
    };
    // With an address the server reports success. Without one it refuses, yet the task still
    // completes: the refusal is a result, told by didSucceed() and description(), and not an error
    // of the task.
    for (const Case& c : {Case{"it@example.com", true, "A test message was sent to it@example.com"},
                          Case{"", false, "No test address is given"}}) {
        SCOPED_TRACE(c.reason);
        EmailConfig config = mailSettings();
        config.test = c.test;
        auto task = run(TestEmailConfigTask::create(admin, config), admin);
        ASSERT_TRUE(completed()) << recorder->lastError().what();
        EXPECT_EQ(task->didSucceed(), c.success);
        EXPECT_EQ(task->description(), c.reason);
        EXPECT_EQ(task->toString(), "Test Email Configuration");
        const auto request = s_emulator->requests().back();
        EXPECT_EQ(request.method + " " + request.target, "SMTPADMIN-TEST /");
        EXPECT_NE(request.body.find("<server>smtp.example.com</server>"), std::string::npos);
    }
}

TEST_F(EmailConfigTasksTest, StatusesOutsideWhatEachRequestAcceptsFailWithItsMessage)
{
    struct Case
    {
        std::string method;
        int status; // 0: no fault, the request goes as alice, who is no administrator
        bool fails;
        std::string message;
    };
    // The accepted statuses differ by request: 201 and 204 are fine for SET, which needs no
    // content back, but fail GET even though they are success codes.
    const std::vector<Case> cases{
        {"SMTPADMIN-GET", 204, true, "Error in GetEmailConfig command"},
        {"SMTPADMIN-GET", 201, true, "Error in GetEmailConfig command"},
        {"SMTPADMIN-GET", 500, true, "Error in GetEmailConfig command"},
        {"SMTPADMIN-GET", 0, true, "Error in GetEmailConfig command"},
        {"SMTPADMIN-SET", 204, false, ""},
        {"SMTPADMIN-SET", 201, false, ""},
        {"SMTPADMIN-SET", 500, true, "Error in MODIFYEmailConfig command"},
        {"SMTPADMIN-SET", 0, true, "Error in MODIFYEmailConfig command"},
        {"SMTPADMIN-TEST", 500, true, "Error in TESTEmailConfig command"},
        {"SMTPADMIN-TEST", 0, true, "Error in TESTEmailConfig command"},
        // A test answer needs its body.
        {"SMTPADMIN-TEST", 200, true, "Missing XML Body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.status));
        // Status 0 picks the ordinary user's client and adds no fault, so the refusal comes from
        // the server's own check of rights.
        auto on = c.status == 0 ? client : admin;
        if (c.status != 0)
            addFault("status", c.method, "", c.status);
        std::shared_ptr<MonitoredTask> task;
        if (c.method == "SMTPADMIN-GET")
            task = GetEmailConfigTask::create(on);
        else if (c.method == "SMTPADMIN-SET")
            task = ModifyEmailConfigTask::create(on, mailSettings());
        else
            task = TestEmailConfigTask::create(on, mailSettings());
        run(task, on);
        EXPECT_EQ(failed(), c.fails);
        if (!c.fails)
            continue;
        // A 200 without a body is reported under the same code as a refused status; only the
        // message tells them apart.
        EXPECT_EQ(recorder->lastError().m_code, HttpError);
        // Searching backwards from position 0 can match only there, so this tests for a prefix and
        // leaves the text after the colon open.
        EXPECT_EQ(std::string(recorder->lastError().what()).rfind(c.message + ": ", 0), 0u)
            << recorder->lastError().what();
    }
}

TEST_F(EmailConfigTasksTest, RefusedReadLeavesDefaultSettings)
{
    addFault("status", "SMTPADMIN-GET", "", 503);
    auto task = run(GetEmailConfigTask::create(admin), admin);
    ASSERT_TRUE(failed());
    EXPECT_EQ(task->toString(), "Get EmailConfig");
    // After a failure the result equals a default-constructed configuration, so a caller must ask
    // whether the task failed to tell it from real settings.
    EXPECT_EQ(task->getResult().toString(), EmailConfig().toString());
}

TEST_F(EmailConfigTasksTest, EveryTaskNeedsAnOpenConnectionAndSendsNothingWithout)
{
    auto offline = notSignedIn();
    // All three are created before the check starts, so creating a task must work without a
    // connection.
    const std::vector<std::shared_ptr<MonitoredTask>> tasks{
        GetEmailConfigTask::create(offline), ModifyEmailConfigTask::create(offline, mailSettings()),
        TestEmailConfigTask::create(offline, mailSettings())};
    expectEachNeedsAConnection(tasks, offline);
}

} // namespace
