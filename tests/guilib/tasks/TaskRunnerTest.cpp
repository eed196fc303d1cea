/*
 * Checks how a task started on a connection reports its end, through a plain runner, a single-task
 * processor, one that raises an alert, or a background run. The queue tests start downloads or
 * lambda tasks, let the job queue and the main thread's events drain, then compare what the
 * handlers or the scripted alerts recorded. Handlers are expected on the main thread, so a test
 * has to keep serving events before it looks at results. The background tests instead wait for a
 * callback, or for the release of the connection itself.
 */
#include "guilib/tasks/TaskRunner.h"

#include "davclient/client/DavClientException.h"
#include "guilib/ConnectionSuite.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/BackgroundTaskProcessor.h"
#include "guilib/tasks/SingleTaskProcessorWithAlert.h"
#include "netlib/HttpResponseException.h"
#include "platform/QtMainThread.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QObject>

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace VelLox::Gui {
namespace {

using DavClient::DavClientException;
using DavClient::LambdaMonitoredTask;
using DavClient::MonitoredTask;
using ::testing::ElementsAre;

// Each end the handler heard: whether it failed and whether it ran on the main thread.
struct Ends
{
    // One entry per end in order of arrival, so comparing the whole vector also catches a missing
    // or repeated report.
    std::vector<bool> failed;
    // Stays true when no end arrives at all, so it means something only together with a check of
    // the recorded ends.
    bool onMainThread = true;
};

class TaskRunnerTest : public VelLox::Test::ConnectionSuite
{
protected:
    // The handler captures the fixture and adds to the shared record, so several runners in one
    // test write into the same list.
    TaskRunner::Handler recorder()
    {
        return [this](TaskRunner&, bool failed) {
            ends.failed.push_back(failed);
            ends.onMainThread = ends.onMainThread && services.mainThread().isMainThread();
        };
    }
    // Until the queue is idle and every hop served.
    void settle()
    {
        queueIdle();
        // The predicate never holds, so this spends its full 100 ms; callbacks posted by the last
        // job arrive after the queue is already idle.
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    }

    Ends ends;
};

TEST_F(TaskRunnerTest, RunnerReportsItsOneEndOnTheMainThreadAndIsReleased)
{
    VelLox::Test::Emulator::Fault refusal;
    refusal.method = "GET";
    refusal.path = "/Contents/Projects/budget.csv";
    // The fault has to be in place before the download of budget.csv is started, or that request
    // could succeed.
    s_emulator->addFault(refusal);
    // Only weak references are kept, so the test does not prolong a runner's life and expired()
    // tells whether anything else still holds it.
    std::weak_ptr<TaskRunner> succeeding =
        TaskRunner::runTask(download("/Contents/Projects/plan.txt"), *connection, recorder());
    std::weak_ptr<TaskRunner> failing =
        TaskRunner::runTask(download("/Contents/Projects/budget.csv"), *connection, recorder());
    std::weak_ptr<TaskRunner> silent =
        TaskRunner::runTask(download("/Contents/Finance/invoice-2024.txt"), *connection, nullptr);
    settle();
    // plan.txt gives false and the refused budget.csv gives true; the third runner has no handler
    // and adds nothing.
    EXPECT_THAT(ends.failed, ElementsAre(false, true));
    EXPECT_TRUE(ends.onMainThread);
    EXPECT_TRUE(succeeding.expired());
    EXPECT_TRUE(failing.expired());
    EXPECT_TRUE(silent.expired());
    // With no handler to report it, the file on disk is the proof that the third download ran.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "invoice-2024.txt"));
}

TEST_F(TaskRunnerTest, TaskThatNeverRunsEndsOnceAsAFailure)
{
    // Cancelled while it waits in the queue.
    auto longJob = std::make_shared<VelLox::Test::BlockingJob>();
    connection->startTask(longJob);
    // The blocking job must already occupy the queue, otherwise the download could start before it
    // is cancelled.
    longJob->waitUntilStarted();
    auto cancelled = download("/Contents/Projects/plan.txt");
    std::weak_ptr<TaskRunner> first = TaskRunner::runTask(cancelled, *connection, recorder());
    // Cancelling comes before the blocking job is opened, so the download is still waiting at that
    // moment.
    cancelled->cancel();
    longJob->open();
    settle();
    EXPECT_THAT(ends.failed, ElementsAre(true));
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(cancelled->isStarted());

    // Dropped by the queue stopped at disconnect; the runner with an alert goes without one.
    auto afterDisconnect = download("/Contents/Projects/budget.csv");
    auto withAlert =
        SingleTaskProcessorWithAlert::createWithTask(download("/Contents/Projects/plan.txt"), *connection);
    connection->disconnect();
    std::weak_ptr<TaskRunner> dropped = TaskRunner::runTask(afterDisconnect, *connection, recorder());
    // Taken before the strong pointer is reset, to observe whether the processor goes away after
    // its run.
    std::weak_ptr<SingleTaskProcessorWithAlert> watched = withAlert;
    withAlert->run();
    withAlert.reset();
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    // The record carries over from the first half: one true for the cancelled task, one for the
    // dropped task.
    EXPECT_THAT(ends.failed, ElementsAre(true, true));
    EXPECT_TRUE(ends.onMainThread);
    EXPECT_TRUE(dropped.expired());
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(services.alerts().requests().empty());
}

TEST_F(TaskRunnerTest, ActionThatWaitsForTheJobQueueCompletes)
{
    QObject target;
    auto processor =
        SingleTaskProcessor::createWithTask(download("/Contents/Projects/plan.txt"), *connection);
    bool waited = false;
    int actions = 0;
    processor->setAction(&target, [&](SingleTaskProcessor& done) {
        ++actions;
        EXPECT_FALSE(done.failed());
        // The worker must not wait for this action, or the queue could never empty.
        connection->ensureChildUpdate(connection->root());
        waited = connection->nonBlockingWaitAllWithWarnAfter(10);
    });
    processor->run();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return actions > 0; }));
    EXPECT_TRUE(waited);
    EXPECT_EQ(actions, 1);

    // A processor its creator lets go of before the end performs nothing.
    auto forgotten =
        SingleTaskProcessor::createWithTask(download("/Contents/Projects/budget.csv"), *connection);
    forgotten->setAction(&target, [&](SingleTaskProcessor&) { ++actions; });
    forgotten->run();
    // Gives up the test's only pointer right after run(), so the later end must not raise the
    // count left at 1 above.
    forgotten.reset();
    settle();
    EXPECT_EQ(actions, 1);
}

TEST_F(TaskRunnerTest, FailureAlertShowsTheHtmlErrorAsPlainText)
{
    // The answer is scripted before the task runs, so it is ready when the alert is requested.
    services.alerts().answer({});
    auto task = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {
        // The title "403" is left out of the expected message, the heading and paragraph become
        // two lines, and &amp; turns into a plain ampersand.
        throw VelLox::Exception("<html><head><title>403</title></head><body><h1>Forbidden</h1>"
                                "<p>Reports &amp; templates are closed.</p></body></html>");
    });
    task->setDescription("Run report");
    SingleTaskProcessorWithAlert::runWithTask(task, *connection);
    settle();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const Platform::AlertRequest alert = services.alerts().requests()[0];
    EXPECT_EQ(alert.style, Platform::AlertStyle::Critical);
    EXPECT_EQ(alert.title, "Error");
    EXPECT_EQ(alert.message, "There was an error performing the task:\nRun report\n\nDetails:\n"
                             "Forbidden\nReports & templates are closed.");

    // Success shows nothing.
    SingleTaskProcessorWithAlert::runWithTask(download("/Contents/Projects/plan.txt"), *connection);
    settle();
    // Still the one request from the failed report, since the recorded list is not cleared between
    // the two runs.
    EXPECT_EQ(services.alerts().requests().size(), 1u);
}

TEST_F(TaskRunnerTest, BackgroundRunReportsOnTheMainThreadWithTheCoreErrorKinds)
{
    struct Case
    {
        std::function<void()> work;
        int code; // -1: success
        std::string text;
    };
    // Built from the same exception that the case throws, so the expectation follows that class's
    // own wording.
    const std::string notFound =
        Net::HttpResponseException(boost::beast::http::status::not_found, "plan.txt").what();
    // A DavClientException keeps its code and first text, and "ask alice" does not show up in
    // what(). The thrown int is no std::exception, so it yields a general error with empty text.
    const Case cases[] = {
        {[] {}, -1, ""},
        {[] { throw std::runtime_error("plain failure"); }, DavClient::GeneralError, "plain failure"},
        {[] { throw DavClientException(DavClient::PermissionDenied, "not yours", "ask alice"); },
         DavClient::PermissionDenied, "not yours"},
        {[] { throw Net::HttpResponseException(boost::beast::http::status::not_found, "plan.txt"); },
         DavClient::HttpError, notFound},
        {[] { throw 42; }, DavClient::GeneralError, ""},
    };
    for (const Case& c : cases) {
        auto task = LambdaMonitoredTask::create([&c](LambdaMonitoredTask*) { c.work(); });
        int completions = 0;
        std::optional<DavClientException> error;
        bool onMain = false;
        BackgroundTaskProcessor::runWithTask(
            *connection, task,
            [&](const std::shared_ptr<MonitoredTask>& done) {
                ++completions;
                onMain = services.mainThread().isMainThread() && done == task;
            },
            [&](const std::shared_ptr<MonitoredTask>& failed, const DavClientException& e) {
                error = e;
                onMain = services.mainThread().isMainThread() && failed == task;
            });
        // Either callback ends the wait, so a wrong outcome shows up in the checks below instead
        // of as a timeout.
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return completions > 0 || error; })) << c.text;
        EXPECT_TRUE(onMain) << c.text;
        if (c.code < 0) {
            EXPECT_EQ(completions, 1);
            EXPECT_FALSE(error);
        } else {
            ASSERT_TRUE(error) << c.text;
            EXPECT_EQ(error->m_code, c.code) << c.text;
            EXPECT_EQ(std::string(error->what()), c.text);
        }
        // No monitor hears a background run.
        EXPECT_FALSE(task->isStarted());
    }
}

// Background work may use the core client to its end: the connection's release waits for it, serving events
// meanwhile, before it closes the core client down.
TEST_F(TaskRunnerTest, ReleaseOfTheConnectionWaitsForItsBackgroundRun)
{
    // Held separately so the core client can still be queried after the connection is gone.
    const auto core = connection->client();
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> managerKept{false};
    auto task = LambdaMonitoredTask::create([&, core](LambdaMonitoredTask*) {
        started = true;
        // Keeps the work busy while the connection is released; a release that did not wait would
        // find finished still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        managerKept = core->getRefreshManager() != nullptr;
        finished = true;
    });
    BackgroundTaskProcessor::runWithTask(*connection, task, nullptr, nullptr);
    // Without this wait the release could come before the work has begun, and the test would not
    // exercise a run in progress.
    while (!started)
        std::this_thread::yield();
    connection.reset();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(managerKept);
    // The manager was present at the end of the work and is gone now, which places the shutdown
    // after the work.
    EXPECT_FALSE(core->getRefreshManager());
}

} // namespace
} // namespace VelLox::Gui
