// The existence check against the emulator: only 404 and 410 say an object is gone; other statuses and a
// broken connection leave the answer unknown.
#include "support/client/ServerSession.h"

#include "davclient/tasks/CheckExistsTask.h"

#include <gtest/gtest.h>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

class CheckExistsTaskTest : public VelLox::Test::ServerSession
{
protected:
    CheckExistsTaskTest() : ServerSession(namespaceTasks()) {}
};

TEST_F(CheckExistsTaskTest, AnswersByStatus)
{
    upload(base + "here.txt");
    struct Case
    {
        const char* what;
        std::string path;
        // With 0 no fault is added, and the emulator's own answer decides: the missing document
        // needs no fault to be reported as absent.
        int faultStatus; // 0: none
        CheckExistsTask::Answer answer;
        // False in every row: a status that leaves the answer unknown still lets the task
        // complete.
        bool failed;
    } cases[] = {
        {"document", base + "here.txt", 0, CheckExistsTask::Answer::Exists, false},
        {"folder", base, 0, CheckExistsTask::Answer::Exists, false},
        {"never existed", base + "none.txt", 0, CheckExistsTask::Answer::Absent, false},
        {"gone", base + "here.txt", 410, CheckExistsTask::Answer::Absent, false},
        {"server error", base + "here.txt", 500, CheckExistsTask::Answer::Unknown, false},
        {"refused", base + "here.txt", 403, CheckExistsTask::Answer::Unknown, false},
    };
    for (const auto& c : cases) {
        // A new recorder for each row keeps failed() from seeing the events of the row before.
        recorder = std::make_shared<DavClient::Test::TaskRecorder>();
        if (c.faultStatus)
            addFault("status", "HEAD", target(c.path), c.faultStatus);
        const auto task = run(CheckExistsTask::create(client, c.path));
        EXPECT_EQ(task->answer(), c.answer) << c.what;
        EXPECT_EQ(task->exists(), c.answer == CheckExistsTask::Answer::Exists) << c.what;
        EXPECT_EQ(failed(), c.failed) << c.what;
        // The whole list is compared, so a second HEAD, for instance after the 500, would fail the
        // row.
        EXPECT_EQ(sentOf({"HEAD"}), std::vector<std::string>{"HEAD " + target(c.path)}) << c.what;
    }
}

TEST_F(CheckExistsTaskTest, BrokenConnectionFailsWithTheAnswerUnknown)
{
    upload(base + "here.txt");
    // A closed connection yields no status at all. Unlike the 500 and 403 rows above, which also
    // end as Unknown, the task must report a failure here.
    addFault("close", "HEAD", target(base + "here.txt"), 0, 0);
    const auto task = run(CheckExistsTask::create(client, base + "here.txt"));
    EXPECT_TRUE(failed());
    EXPECT_EQ(task->answer(), CheckExistsTask::Answer::Unknown);
    EXPECT_EQ(task->toString(), "checkExists");
}

TEST_F(CheckExistsTaskTest, NeedsAConnection)
{
    const auto offline = notSignedIn();
    recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    // The offline client is passed to run as well as to the task, because the fixture's own client
    // is signed in.
    const auto task = run(CheckExistsTask::create(offline, "/Contents/"), offline);
    EXPECT_TRUE(failed());
    EXPECT_EQ(task->answer(), CheckExistsTask::Answer::Unknown);
}

} // namespace
