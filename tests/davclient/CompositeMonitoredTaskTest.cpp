/*
 * Runs composite tasks built from small lambda sub-tasks and compares the event strings a recorder
 * collects with exact lists. The tests add monitors and sub-tasks first and call execute last, so
 * a recorder sees the run from its first progress report. The plain composite sums its sub-tasks'
 * ranges, while the adjustable one keeps a range of 100 and scales sub-task progress into it. The
 * failure and cancel tests check which sub-tasks still ran, where the current task stands and
 * which event came last.
 */
#include "davclient/tasks/CompositeMonitoredTask.h"

#include "support/client/TaskRecorder.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace VelLox::DavClient {
namespace {

using Test::TaskRecorder;
using Events = std::vector<std::string>;

// Reports half of its range, then the whole.
std::shared_ptr<LambdaMonitoredTask> halfway(std::vector<std::string>* ran = nullptr, std::string name = {})
{
    // The lambda copies `ran` as a raw pointer, so the vector must outlive the run. A null pointer
    // means that the run leaves no trace by name.
    return LambdaMonitoredTask::create([=](LambdaMonitoredTask* self) {
        if (ran)
            ran->push_back(name);
        // Just the half is reported here. The step to the full range comes from the task itself
        // after the lambda returns, which is why the tests expect two progress events per
        // sub-task.
        self->notifyProgress(self->getProgressRange() / 2);
    });
}

std::shared_ptr<LambdaMonitoredTask> failing(const std::string& text)
{
    return LambdaMonitoredTask::create([text](LambdaMonitoredTask*) { throw std::runtime_error(text); });
}

// Adds nothing but a factory, so what the tests see is the behaviour of the base class.
class Adjustable : public AdjustableCompositeMonitoredTask
{
public:
    static std::shared_ptr<Adjustable> create() { return std::shared_ptr<Adjustable>(new Adjustable); }
};

TEST(CompositeMonitoredTaskTest, PlainCompositeCountsSubTaskRangesOneForOne)
{
    auto composite = CompositeMonitoredTask::create();
    auto recorder = std::make_shared<TaskRecorder>();
    composite->addMonitor(recorder);
    composite->addTask(halfway());
    composite->addTask(halfway());
    EXPECT_EQ(composite->getProgressRange(), 200);
    EXPECT_EQ(composite->getCurrentTask(), nullptr);
    composite->execute();
    // The second sub-task's half lands on 150 because the 100 of the finished first one is added
    // to its own 50. The end of the first and the start of the second share one event, 100/200.
    EXPECT_EQ(recorder->events(), (Events{"progress 0/200", "progress 50/200", "progress 100/200",
                                          "progress 150/200", "progress 200/200", "complete"}));
    // After the run the current task stays on the last sub-task; it does not go back to null.
    EXPECT_EQ(composite->getCurrentTask(), composite->getTasks().back().get());
    EXPECT_EQ(composite->toString(), "Miscellaneous CompositeMonitoredTask");
}

TEST(CompositeMonitoredTaskTest, AdjustableCompositeReportsATenthThenSharesTheRest)
{
    auto composite = Adjustable::create();
    auto recorder = std::make_shared<TaskRecorder>();
    composite->addMonitor(recorder);
    composite->addTask(halfway());
    composite->addTask(halfway());
    composite->execute();
    // The first 10 are reported before a sub-task makes progress, and the other 90 are split by
    // range. Two equal ranges get 45 each, so the halves fall on 10 + 22.5 = 32.5 and 55 + 22.5 =
    // 77.5.
    EXPECT_EQ(recorder->events(),
              (Events{"progress 0/100", "progress 10/100", "progress 32.5/100", "progress 55/100",
                      "progress 77.5/100", "progress 100/100", "complete"}));
    EXPECT_EQ(composite->toString(), "Miscellaneous AdjustableCompositeMonitoredTask");
}

TEST(CompositeMonitoredTaskTest, AdjustableSharesFollowSubTaskRanges)
{
    auto composite = Adjustable::create();
    auto recorder = std::make_shared<TaskRecorder>();
    composite->addMonitor(recorder);
    auto small = halfway();
    small->setProgressRange(10);
    auto large = halfway();
    large->setProgressRange(80);
    composite->addTask(small);
    composite->addTask(large);
    composite->execute();
    // 90 after the first tenth: 10 for the small one, 80 for the large one.
    EXPECT_EQ(recorder->events(),
              (Events{"progress 0/100", "progress 10/100", "progress 15/100", "progress 20/100",
                      "progress 60/100", "progress 100/100", "complete"}));
}

TEST(CompositeMonitoredTaskTest, EmptyCompositesComplete)
{
    auto plain = CompositeMonitoredTask::create();
    auto plainRecorder = std::make_shared<TaskRecorder>();
    plain->addMonitor(plainRecorder);
    plain->execute();
    // With no sub-tasks the plain range is a sum of nothing, so 0/0 is reported once and the run
    // still completes. The adjustable one below goes from 0 straight to 100 without the step at
    // 10.
    EXPECT_EQ(plainRecorder->events(), (Events{"progress 0/0", "complete"}));

    auto adjustable = Adjustable::create();
    auto adjustableRecorder = std::make_shared<TaskRecorder>();
    adjustable->addMonitor(adjustableRecorder);
    adjustable->execute();
    EXPECT_EQ(adjustableRecorder->events(), (Events{"progress 0/100", "progress 100/100", "complete"}));
}

// Lets the user go on after a failure, as the interface's monitors do.
class GoOnMonitor : public TaskRecorder
{
public:
    void onError(MonitoredTask* task, const DavClientException& error) override
    {
        TaskRecorder::onError(task, error);
        // The permission is given from inside the callback, on the task that failed, while the
        // outcome of its error is still open.
        task->continueAfterError(true);
    }
};

TEST(CompositeMonitoredTaskTest, PlainCompositeGoesOnAfterErrorWhenMonitorAsks)
{
    std::vector<std::string> ran;
    auto composite = CompositeMonitoredTask::create();
    auto recorder = std::make_shared<TaskRecorder>();
    composite->addMonitor(recorder);
    auto broken = failing("first fails");
    auto user = std::make_shared<GoOnMonitor>();
    // The monitor sits on the sub-task, not on the composite, so it sees that sub-task's own range
    // of 100.
    broken->addMonitor(user);
    composite->addTask(broken);
    composite->addTask(halfway(&ran, "second"));
    composite->execute();
    EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
    EXPECT_EQ(user->events(), (Events{"progress 0/100", "error 1 first fails"}));
    // The failed sub-task still uses up its share: the bar moves to 100/200 although it reported
    // no progress past 0. The composite's own recorder gets no error event.
    EXPECT_EQ(recorder->events(), (Events{"progress 0/200", "progress 100/200", "progress 150/200",
                                          "progress 200/200", "complete"}));
}

TEST(CompositeMonitoredTaskTest, FailedSubTaskEndsTheRunWithOneErrorToCompositeMonitors)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<BaseCompositeMonitoredTask> composite;
    };
    for (const Case& c :
         {Case{"plain", CompositeMonitoredTask::create()}, Case{"adjustable", Adjustable::create()}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ran;
        auto recorder = std::make_shared<TaskRecorder>();
        c.composite->addMonitor(recorder);
        c.composite->addTask(halfway(&ran, "first"));
        c.composite->addTask(failing("second fails"));
        c.composite->addTask(halfway(&ran, "third"));
        // The exception leaves execute with its original type, so a caller can catch what the
        // sub-task threw.
        EXPECT_THROW(c.composite->execute(), std::runtime_error);
        EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
        const Events events = recorder->events();
        // The error could be reported by the sub-task and again by the composite; a count of one
        // shows that monitors hear of it once.
        EXPECT_EQ(std::count(events.begin(), events.end(), "error 1 second fails"), 1);
        EXPECT_EQ(events.back(), "error 1 second fails");
        // The current task stays on the one that failed, index 1, and the third was not run.
        EXPECT_EQ(c.composite->getCurrentTask(), c.composite->getTasks()[1].get());
    }
}

TEST(CompositeMonitoredTaskTest, AdjustableStopsAfterSubTaskThatOnlyReportsAnError)
{
    std::vector<std::string> ran;
    auto composite = Adjustable::create();
    // The lambda returns normally after reporting its error, so execute does not throw. The
    // reported error alone keeps the second sub-task from starting, and the composite still counts
    // as completed.
    composite->addTask(LambdaMonitoredTask::create(
        [](LambdaMonitoredTask* self) { self->notifyError(std::string("reported, not thrown")); }));
    composite->addTask(halfway(&ran, "second"));
    composite->execute();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(composite->isCompleted());
}

TEST(CompositeMonitoredTaskTest, SubTaskMessagesReachMonitorsAsTheComposites)
{
    auto composite = CompositeMonitoredTask::create();
    auto recorder = std::make_shared<TaskRecorder>();
    composite->addMonitor(recorder);
    composite->addTask(
        LambdaMonitoredTask::create([](LambdaMonitoredTask* self) { self->notifyMessage("hello"); }));
    composite->execute();
    const Events events = recorder->events();
    ASSERT_NE(std::find(events.begin(), events.end(), "message hello"), events.end());
    for (MonitoredTask* task : recorder->tasks())
        EXPECT_EQ(task, composite.get());
}

// Works until the test has cancelled the composite from its own thread, then returns normally.
std::shared_ptr<LambdaMonitoredTask> blocking(std::promise<void>& started, std::shared_future<void> cancelled)
{
    // `started` is held by reference and must outlive the task. It can be set once, so each
    // promise serves a single run.
    return LambdaMonitoredTask::create([&started, cancelled](LambdaMonitoredTask*) {
        started.set_value();
        cancelled.wait();
    });
}

TEST(CompositeMonitoredTaskTest, CancelFromAnotherThreadStopsBeforeTheNextSubTask)
{
    for (bool adjustable : {false, true}) {
        SCOPED_TRACE(adjustable ? "adjustable" : "plain");
        std::shared_ptr<BaseCompositeMonitoredTask> composite =
            adjustable ? std::shared_ptr<BaseCompositeMonitoredTask>(Adjustable::create())
                       : CompositeMonitoredTask::create();
        std::vector<std::string> ran;
        std::promise<void> started;
        std::promise<void> cancelled;
        auto recorder = std::make_shared<TaskRecorder>();
        composite->addMonitor(recorder);
        composite->addTask(halfway(&ran, "first"));
        composite->addTask(blocking(started, cancelled.get_future().share()));
        composite->addTask(halfway(&ran, "third"));
        // The async policy forces a thread of its own. A deferred run would not begin before
        // run.get(), and the wait on `started` below would hang.
        auto run = std::async(std::launch::async, [&] { composite->execute(); });
        started.get_future().wait();
        // Cancelling comes before the release: the second sub-task is still inside its body, so
        // the third cannot start before the cancel is in place.
        composite->cancel();
        cancelled.set_value();
        // get() rethrows what execute threw, so this line also requires a cancelled run to end
        // without an exception.
        run.get();
        EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
        EXPECT_FALSE(composite->getTasks()[2]->isStarted());
        EXPECT_EQ(recorder->events().back(), "complete");
    }
}

} // namespace
} // namespace VelLox::DavClient
