/*
 * Runs the client's administration tasks against the emulated server and judges each by its result
 * object, by what the recorder saw and by the XML body that went out. Two sessions are at hand:
 * the inherited client, which plays the user without administrator rights, and admin, on whose
 * queue asAdmin() runs a task before handing it back for inspection. The recorder and the server's
 * request log are shared by the helpers and the tests, so what they say about a task has to be
 * checked before another one is run; currentLogins() counts as one, since it sends a request of
 * its own.
 */
#include "support/client/ServerSession.h"

#include "davclient/client/ClientHEAD.h"
#include "davclient/client/DavCollection.h"
#include "davclient/tasks/AdminTasks.h"
#include "netlib/HttpClientConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace VelLox;
using namespace VelLox::DavClient;
using namespace VelLox::AdminHttpInterface;

namespace {

// The full name is derived from the login, so "carol" becomes "User carol". An empty password is
// passed on as it is: the tests use it for a change that leaves the password alone.
UserInfo userInfo(const std::string& login, const std::string& password, const std::string& email = {})
{
    UserInfo user;
    user.setUsername(login);
    user.setPassword(password);
    user.setFullName("User " + login);
    user.setEmailAddress(email);
    user.setLevel(1);
    user.setAuthentication(2);
    return user;
}

// Each entry of the answer wraps the account together with its groups, hence the two steps to the
// login. The order is the server's, so callers search the list instead of comparing positions.
std::vector<std::string> userLogins(const GetGroupsAndUsersResponse& response)
{
    std::vector<std::string> logins;
    for (const auto& user : response.getUser())
        logins.push_back(user->getUser().getUsername());
    return logins;
}

// An exact match, letter case included: "Alice" is not found in a list holding "alice". An empty
// list gives false.
bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

class AdminTasksTest : public VelLox::Test::ServerSession
{
protected:
    void SetUp() override
    {
        ServerSession::SetUp();
        admin = signIn("admin");
        // Signing in leaves requests of its own in the log. Without this, the test that compares
        // the whole list of sent requests would see them too.
        s_emulator->clearRequests();
    }

    // Queues the task on admin's queue, whichever client it was created for, and returns the same
    // pointer so that a test can create, run and read the result in one expression.
    template <typename Task> std::shared_ptr<Task> asAdmin(const std::shared_ptr<Task>& task)
    {
        return run(task, admin);
    }

    // Asks the server anew, so the tests can confirm a change independently of the answer to the
    // change itself.
    std::vector<std::string> currentLogins()
    {
        auto task = asAdmin(GetGroupsAndUsersTask::create(admin));
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and would not
        // compile in a function that returns one. After a failure the list may be empty, which
        // would satisfy a check that a login is gone; the failure recorded here still fails the
        // test.
        EXPECT_TRUE(completed()) << recorder->lastError().what();
        return task->getResult() ? userLogins(*task->getResult()) : std::vector<std::string>{};
    }

    std::string lastAdminBody() const
    {
        // A copy, so that both reverse iterators belong to one container even if requests are
        // still arriving.
        const auto requests = s_emulator->requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method == "VELLOXADMIN-2.0")
                return it->body;
        // The empty string alone could go unnoticed, as a check that some text is absent from the
        // body would pass on it. The recorded failure prevents that.
        ADD_FAILURE() << "no administration request";
        return {};
    }

    // Polls every 10 ms for at most 10 seconds, testing the condition before the first sleep, so a
    // state already reached costs no wait. Running out of time is not reported: the caller has to
    // check the state afterwards.
    static void waitFor(const std::function<bool()>& condition)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::shared_ptr<WebDavClient> admin;
};

TEST_F(AdminTasksTest, GroupsAndUsersAreReadInOneExchange)
{
    auto task = asAdmin(GetGroupsAndUsersTask::create(admin));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(task->toString(), "Get Groups");
    ASSERT_TRUE(task->getResult());
    EXPECT_TRUE(task->getResult()->getDidSuccess());
    const auto logins = userLogins(*task->getResult());
    EXPECT_TRUE(contains(logins, "alice") && contains(logins, "bob")) << logins.size();
    std::vector<std::string> groups;
    for (const auto& group : task->getResult()->getGroup())
        groups.push_back(group->getGroup().getName());
    EXPECT_TRUE(contains(groups, "Administrators") && contains(groups, "Finance"));

    // The whole list is compared, so a second request, such as a separate one for the groups,
    // would fail here.
    ASSERT_EQ(sent(), std::vector<std::string>{"VELLOXADMIN-2.0 /"});
    const std::string body = lastAdminBody();
    // The root element bears the name of the HTTP method and the command follows directly as its
    // first child.
    EXPECT_NE(body.find("<VELLOXADMIN-2.0><getGroupsAndUsers"), std::string::npos) << body;
}

// The steps build on one another. bob starts in Staff and users, joins Auditors and Finance,
// leaves Finance, and loses Auditors when that group is deleted, which brings him back to where he
// began. ASSERT stops the chain at the first step that did not complete.
TEST_F(AdminTasksTest, GroupIsMadeJoinedLeftAndDeleted)
{
    auto made = asAdmin(CreateGroupTask::create(admin, "Auditors", "Staff"));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(made->toString(), "CreateGroup: Auditors");
    ASSERT_TRUE(made->getResult() && made->getResult()->getGroup());
    EXPECT_EQ(made->getResult()->getGroup()->getGroup().getName(), "Auditors");
    // The parent handed to create() comes back as the single entry in the new group's own list of
    // groups.
    EXPECT_EQ(made->getResult()->getGroup()->getGroups(), std::list<std::string>{"Staff"});

    // The third argument lists the groups to leave and the fourth those to join. Swapping them
    // would compile just as well, as both are lists of names.
    auto joined = asAdmin(ModifyUserGroupsTask::create(admin, "bob", {}, {"Auditors", "Finance"}));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(joined->toString(), "ModifyUserGroups: bob");
    ASSERT_TRUE(joined->getResult() && joined->getResult()->getUser());
    EXPECT_EQ(joined->getResult()->getUser()->getGroups(),
              (std::list<std::string>{"Staff", "users", "Auditors", "Finance"}));

    // Groups are compared as ordered lists: the joined ones were appended after Staff and users,
    // and taking out Finance leaves the order of the others as it was.
    auto left = asAdmin(ModifyUserGroupsTask::create(admin, "bob", {"Finance"}, {}));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(left->getResult()->getUser()->getGroups(), (std::list<std::string>{"Staff", "users", "Auditors"}));

    auto removed = asAdmin(DeleteGroupTask::create(admin, "Auditors"));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(removed->toString(), "DeleteGroup: Auditors");
    ASSERT_TRUE(removed->getResult());
    // Exactly one user is expected because bob is the one this test put into Auditors. He has to
    // be a member still when the group is deleted, or the answer would have nobody to name.
    ASSERT_EQ(removed->getResult()->getChangedUsers().size(), 1u);
    EXPECT_EQ(removed->getResult()->getChangedUsers().front()->getName(), "bob");
    EXPECT_EQ(removed->getResult()->getChangedUsers().front()->getNewGroup(), "Staff");
}

TEST_F(AdminTasksTest, GroupChangeWithEmptyListsStillNamesTheUser)
{
    auto task = asAdmin(ModifyUserGroupsTask::create(admin, "alice", {}, {}));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    const std::string body = lastAdminBody();
    EXPECT_NE(body.find("<modifyUserGroups"), std::string::npos) << body;
    EXPECT_NE(body.find(R"(user="alice")"), std::string::npos) << body;
    // The command's opening tag carries attributes, so "modifyUserGroups" is not directly followed
    // by ">" there. The text would turn up in a closing tag or in a list element whose name ends
    // in Groups, so the check asks for an empty element with neither list written.
    EXPECT_EQ(body.find("Groups>"), std::string::npos) << body;
}

// Takes one account through its whole life. carol is created here and deleted at the end, so the
// users the other tests look for are not touched.
TEST_F(AdminTasksTest, UserIsMadeChangedResetMailedAndDeleted)
{
    auto made =
        asAdmin(CreateUserTask::create(admin, "Staff", userInfo("carol", "carol1", "carol@example.com")));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(made->toString(), "CreateUser: carol");
    ASSERT_TRUE(made->getResult() && made->getResult()->getUser());
    EXPECT_EQ(made->getResult()->getUser()->getUser().getUsername(), "carol");
    EXPECT_TRUE(contains(currentLogins(), "carol"));

    UserInfo changed = userInfo("carol", "", "carol@example.org");
    auto modified = asAdmin(ModifyUserTask::create(admin, "carol", changed));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(modified->toString(), "ModifyUser: carol");
    ASSERT_TRUE(modified->getResult());
    EXPECT_EQ(modified->getResult()->getUser().getEmailAddress(), "carol@example.org");

    auto reset = asAdmin(ResetUserTask::create(admin, "carol"));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(reset->toString(), "ResetUser: carol");
    EXPECT_EQ(reset->getUserName(), "carol");

    auto mailed = asAdmin(SendTOTPemailTask::create(admin, "carol"));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(mailed->toString(), "SendTOTPemail: carol");
    // Read before currentLogins() is called again, since that sends another administration request
    // and would become the last body.
    EXPECT_NE(lastAdminBody().find(R"(<sendTOTPemail msgid="0" userName="carol")"), std::string::npos)
        << lastAdminBody();

    auto deleted = asAdmin(DeleteUserTask::create(admin, "carol"));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(deleted->toString(), "DeleteUser: carol");
    EXPECT_FALSE(contains(currentLogins(), "carol"));
}

// A refusal that arrives inside a normal answer has to reach the monitor as GeneralError, with the
// server's own words both as what() and as m_serverMessage. The next test covers the other kind,
// where the HTTP status is already wrong and the code is HttpError.
TEST_F(AdminTasksTest, AnswerWithoutOkFailsTheTaskWithTheServerMessage)
{
    struct Case
    {
        std::string name;
        // Takes the client as a parameter so that the task is created for the same client whose
        // queue runs it.
        std::function<std::shared_ptr<MonitoredTask>(const std::shared_ptr<WebDavClient>&)> make;
        bool asAlice;
        std::string message;
    };
    // The first four cases run as alice and are refused for lack of rights. The others run as
    // admin, so their refusal comes from the state of the user or group, such as one that is
    // unknown, protected or already there.
    const std::vector<Case> cases{
        {"create group without administrator rights",
         [](const auto& c) { return CreateGroupTask::create(c, "Rogues", ""); }, true,
         "Administrator rights are required for this operation"},
        {"delete user without administrator rights",
         [](const auto& c) { return DeleteUserTask::create(c, "bob"); }, true,
         "Administrator rights are required for this operation"},
        {"modify another user without administrator rights",
         [](const auto& c) { return ModifyUserTask::create(c, "bob", userInfo("bob", "x")); }, true,
         "Administrator rights are required for this operation"},
        {"permissions without the administer right",
         [](const auto& c) { return GetPermissionsTask::create(c, c->getCollection("/Contents/Projects/")); },
         true, "You do not have admin permission on this object"},
        {"delete unknown user", [](const auto& c) { return DeleteUserTask::create(c, "nobody"); }, false,
         "No user nobody"},
        {"reset unknown user", [](const auto& c) { return ResetUserTask::create(c, "nobody"); }, false,
         "No user nobody"},
        {"one-time code mail to a user without address",
         [](const auto& c) { return SendTOTPemailTask::create(c, "viewer"); }, false,
         "The user viewer has no e-mail address"},
        {"delete protected group", [](const auto& c) { return DeleteGroupTask::create(c, "Administrators"); },
         false, "The group Administrators is protected"},
        {"create existing group", [](const auto& c) { return CreateGroupTask::create(c, "Staff", ""); },
         false, "The group Staff already exists"},
        {"join unknown group",
         [](const auto& c) { return ModifyUserGroupsTask::create(c, "bob", {}, {"Nowhere"}); }, false,
         "No group Nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto on = c.asAlice ? client : admin;
        run(c.make(on), on);
        // ASSERT, because the code and messages compared next mean nothing if no error was
        // reported.
        ASSERT_TRUE(failed());
        EXPECT_EQ(recorder->lastError().m_code, GeneralError);
        EXPECT_EQ(std::string(recorder->lastError().what()), c.message);
        EXPECT_EQ(recorder->lastError().m_serverMessage, c.message);
    }
    // bob was the target of a refused deletion, so the listing confirms that the refusal left him
    // in place.
    EXPECT_TRUE(contains(currentLogins(), "bob"));
}

TEST_F(AdminTasksTest, ExchangeOtherThan200FailsEveryTask)
{
    // Factories instead of finished tasks: each of the four statuses needs a new task from each of
    // the five, which makes 20 runs.
    const std::vector<std::function<std::shared_ptr<MonitoredTask>()>> tasks{
        [&] { return GetGroupsAndUsersTask::create(admin); },
        [&] { return DeleteUserTask::create(admin, "nobody"); },
        [&] { return ResetUserTask::create(admin, "nobody"); },
        [&] { return SendTOTPemailTask::create(admin, "nobody"); },
        [&] { return LogEventTask::create(admin, LogInfo()); },
    };
    // 201 and 204 are successes in HTTP terms, yet the exchange counts as failed: an
    // administration command is answered with 200 or not at all.
    for (int status : {201, 204, 403, 500}) {
        for (const auto& make : tasks) {
            auto task = make();
            SCOPED_TRACE(task->toString() + " " + std::to_string(status));
            // Added anew for each run, because one fault is used up by one request; the password
            // test below relies on the same when its later changes succeed.
            addFault("status", "VELLOXADMIN-2.0", "", status);
            run(task, admin);
            ASSERT_TRUE(failed());
            EXPECT_EQ(recorder->lastError().m_code, HttpError);
            // Searching backwards from position 0 can match only at the very start, so this is a
            // test for the prefix, whatever detail follows it.
            EXPECT_EQ(std::string(recorder->lastError().what()).rfind("Error in admin command: ", 0), 0u)
                << recorder->lastError().what();
        }
    }
}

TEST_F(AdminTasksTest, PermissionsAreReadAndStoredForTheObjectsFullUrl)
{
    auto folder = admin->getCollection("/Contents/Finance/");
    auto read = asAdmin(GetPermissionsTask::create(admin, folder));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(read->toString(), "Get Permissions");
    // The cached folder's URL has no server part: the request carries the completed one.
    EXPECT_NE(lastAdminBody().find("url=\"" + s_emulator->baseUrl() + "Contents/Finance/\""),
              std::string::npos)
        << lastAdminBody();

    // Gives a null pointer when the group has no entry, so callers assert the result before using
    // it. The empty pointer is spelled out with its type because both return statements of the
    // lambda must deduce the same one.
    auto permissionsOf = [](const GroupPermissionList& list, const std::string& group) {
        for (const auto& entry : list)
            if (entry->getGroup().getName() == group)
                return entry;
        return std::shared_ptr<GroupPermissionInfo>();
    };
    auto finance = permissionsOf(read->getResult(), "Finance");
    ASSERT_TRUE(finance);
    EXPECT_TRUE(finance->getPermissions().getRead());
    EXPECT_TRUE(finance->getPermissions().getWrite());
    EXPECT_FALSE(finance->getPermissions().getAdmin());

    auto staff = std::make_shared<GroupPermissionInfo>();
    staff->getGroupPtr()->setName("Staff");
    // Read is the one right that is set. The check after storing therefore expects write to be
    // absent for Staff.
    staff->getPermissionsPtr()->setRead(true);
    auto stored = asAdmin(SetPermissionsTask::create(admin, folder, {staff}));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_NE(lastAdminBody().find("<setPermissions"), std::string::npos);

    // Read back by a separate task, so the values come from the server and not from the entry that
    // was sent. Inherited is expected to be false because the entry was set on this very folder.
    auto again = asAdmin(GetPermissionsTask::create(admin, folder));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    auto staffNow = permissionsOf(again->getResult(), "Staff");
    ASSERT_TRUE(staffNow);
    EXPECT_TRUE(staffNow->getPermissions().getRead());
    EXPECT_FALSE(staffNow->getPermissions().getWrite());
    EXPECT_FALSE(staffNow->getPermissions().getInherited());
}

TEST_F(AdminTasksTest, EventIsLogged)
{
    LogInfo info;
    info.setRecordType("Email");
    info.setData("<mail to=\"x@example.com\"/>");
    // Created for client but run on admin's queue: the queue and the client a task was made for
    // need not be the same.
    auto task = asAdmin(LogEventTask::create(client, info));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(task->toString(), "Log Event");
    const std::string body = lastAdminBody();
    EXPECT_NE(body.find(R"(recordtype="Email")"), std::string::npos) << body;
    // The data is itself XML placed in an attribute, so its angle bracket and quotes must be
    // escaped. The expected text ends before the closing ">", which a writer may escape or leave
    // as it is.
    EXPECT_NE(body.find("xmldata=\"&lt;mail to=&quot;x@example.com&quot;/"), std::string::npos) << body;
}

// Changing a password closes the connection when three things hold: the server accepted the
// change, a new password was given, and the changed user is the one signed in, compared without
// regard to letter case. Each case below breaks one of them or meets them all.
TEST_F(AdminTasksTest, OwnPasswordChangeClosesTheConnectionWhateverTheLetterCase)
{
    // A user of its own, so the shared users keep their passwords.
    asAdmin(CreateUserTask::create(admin, "Staff", userInfo("dave", "dave1")));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    auto dave = signIn("dave", "dave1");

    // A change the server did not make keeps the connection and its password.
    addFault("status", "VELLOXADMIN-2.0", "", 500);
    run(ModifyUserTask::create(dave, "dave", userInfo("dave", "dave9")), dave);
    EXPECT_TRUE(failed());
    EXPECT_TRUE(dave->isConnected());

    struct Case
    {
        std::string name;
        std::shared_ptr<WebDavClient> on;
        std::string originalName;
        UserInfo user;
        bool closes;
    };
    // The order matters. The first case has admin set dave's password to the one he already has,
    // so his session stays valid for the second; the third really changes it to "dave3", which the
    // sign-in at the end uses.
    const std::vector<Case> cases{
        {"someone else's password", admin, "dave", userInfo("dave", "dave1"), false},
        {"no new password", dave, "dave", userInfo("dave", ""), false},
        {"the own login in other letters", dave, "DAVE", userInfo("dave", "dave3"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the log afresh, so the last request looked at below belongs to this case.
        s_emulator->clearRequests();
        run(ModifyUserTask::create(c.on, c.originalName, c.user), c.on);
        ASSERT_TRUE(completed()) << recorder->lastError().what();
        if (!c.closes) {
            EXPECT_TRUE(c.on->isConnected());
            // Being marked as connected is not enough: a real request has to succeed with the
            // credentials the connection kept.
            EXPECT_EQ(ClientHEAD::send(c.on->getConnection(), Net::URL(s_emulator->baseUrl())), 200);
            continue;
        }
        // Closed, then signed in again on the same connection with the new password.
        waitFor([&] { return c.on->isConnected() && c.on->getPassword() == c.user.getPassword(); });
        // The wait above asks for the new password as well, since isConnected() alone could still
        // be true from before the closing. It ends silently after its time limit, so the checks
        // from here on decide.
        const auto requests = s_emulator->requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().method, "OPTIONS");
        EXPECT_EQ(requests.back().status, 200);
        EXPECT_EQ(ClientHEAD::send(c.on->getConnection(), Net::URL(s_emulator->baseUrl())), 200);
    }
    // The server took the last password.
    EXPECT_TRUE(signIn("dave", "dave3")->isConnected());
}

// The client knows the server's address and a login but never signed in. The names passed to the
// tasks need not exist on the server, since no task should get as far as sending them.
TEST_F(AdminTasksTest, EveryTaskNeedsAnOpenConnectionAndSendsNothingWithout)
{
    auto offline = notSignedIn();
    auto folder = offline->getCollection("/Contents/");
    // The list is kept by hand, so a new administration task is covered only once it is added
    // here.
    const std::vector<std::shared_ptr<MonitoredTask>> tasks{
        GetPermissionsTask::create(offline, folder),
        SetPermissionsTask::create(offline, folder, {}),
        GetGroupsAndUsersTask::create(offline),
        CreateGroupTask::create(offline, "G", ""),
        DeleteGroupTask::create(offline, "G"),
        CreateUserTask::create(offline, "", userInfo("u", "p")),
        DeleteUserTask::create(offline, "u"),
        ResetUserTask::create(offline, "u"),
        SendTOTPemailTask::create(offline, "u"),
        ModifyUserGroupsTask::create(offline, "u", {}, {}),
        ModifyUserTask::create(offline, "alice", userInfo("alice", "p")),
        LogEventTask::create(offline, LogInfo()),
    };
    expectEachNeedsAConnection(tasks, offline);
}

} // namespace
