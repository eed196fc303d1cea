/*
 * Runs task processors against an emulated server and checks what the user gets to see: the
 * progress sheet, the error alerts and a completion that comes exactly once. Sub-tasks run on the
 * connection's queue, their events pass through a DavTaskMonitor bridge to the processor and from
 * there to the sheet, and the completion block and action note the outcome in a shared Finish
 * record. That record is complete only after the event loop has been served, so tests wait before
 * they read it. The later tests drive the bridge, the real sheet, the count line and the transfer
 * rate directly, mostly with a clock they move by hand.
 */
#include "guilib/tasks/TaskProcessor.h"

#include "davclient/client/DavClientException.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "davclient/tasks/PutTask.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/ConnectionSuite.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/DavTaskMonitor.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "guilib/tasks/TransferRate.h"
#include "platform/AlertBuilder.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace VelLox::Gui {
namespace {

using DavClient::LambdaMonitoredTask;
using DavClient::MonitoredTask;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// The alert shows this text in place of the server's short reason, and the test compares it
// character by character.
const QString kQuotaText = QStringLiteral("You have exceeded the limit set on your account for the number of "
                                          "documents you can download (including QuickLook).\n\nContact the "
                                          "Administrator if you need this limit raising.");

// A progress sheet without widgets: it writes down what it is told, and its error alert, like a real one,
// serves events until the user closes it. The processor tests run under ThreadSanitizer, which cannot see
// the threads Qt paints widgets with; the real sheet has tests of its own.
class ScriptedSheet : public ProgressMonitor
{
public:
    // Keeps the cancel function for pressCancel(). Nothing is shown, so visibility is just a flag
    // that finish() takes back.
    void startWithTitle(const QString& title, CancelFunction cancel) override
    {
        add("start " + title);
        m_cancel = std::move(cancel);
        m_visible = true;
    }
    // Dropping the cancel function also releases whatever it captured, so the sheet cannot keep a
    // finished run alive, and a later pressCancel() does nothing.
    void finish() override
    {
        add("finish");
        m_cancel = nullptr;
        m_visible = false;
    }
    // Whole numbers print without decimals, so 40.0 of 100.0 is noted as "progress 40/100".
    void setProgress(double progress, double range) override
    {
        add(QStringLiteral("progress %1/%2").arg(progress).arg(range));
    }
    void setTaskProgress(double progress, double range) override
    {
        add(QStringLiteral("task progress %1/%2").arg(progress).arg(range));
    }
    void setTaskText(const QString& text) override { add("text " + text); }
    void error(const QString& error, const QString& message) override
    {
        errors.push_back(error + "\n\n" + message);
        // The nested loop lets the run's queued events arrive while the alert is still open. An
        // error() that returned at once would hide a completion that overtakes the alert.
        QEventLoop loop;
        // Even with 0 ms the loop has to turn before it quits. With the loop as its context, the
        // timer cannot fire on a loop that is gone.
        QTimer::singleShot(alertTime, &loop, &QEventLoop::quit);
        loop.exec();
        if (onAlertClosed)
            onAlertClosed();
    }
    bool isVisible() const override { return m_visible; }
    QWidget* window() const override { return nullptr; }
    bool indeterminate() const override { return m_indeterminate; }
    void setIndeterminate(bool indeterminate) override { m_indeterminate = indeterminate; }

    bool hasCancel() const { return static_cast<bool>(m_cancel); }
    void pressCancel()
    {
        // Calls a copy, because cancelling can lead straight to finish(), which clears m_cancel;
        // the function would then be destroyed while it is still running.
        if (const CancelFunction cancel = m_cancel)
            cancel();
    }

    QStringList calls;
    // Error text and message of each alert, joined by a blank line.
    QStringList errors;
    std::chrono::milliseconds alertTime{0};
    // Called after the nested loop has ended but before error() returns, so it sees the state at
    // the moment the alert closes.
    std::function<void()> onAlertClosed;

private:
    void add(const QString& call) { calls.push_back(call); }

    CancelFunction m_cancel;
    bool m_visible = false;
    bool m_indeterminate = false;
};

// What the completion calls saw.
struct Finish
{
    std::vector<std::string> order;
    // Starts as true, the value a test does not want, so that a check for a closed sheet cannot
    // pass when the block never ran.
    bool sheetVisible = true;
    bool isComplete = false;
    bool wasCancelled = false;
    bool hadError = false;
};

// Processors of the logged-in connection that record their completion.
class ProcessorSuite : public VelLox::Test::ConnectionSuite
{
protected:
    // Builds a processor whose block and action both write to finish. An empty title leaves the
    // task list out, for tests that set a clock first or want a run without a list. The callbacks
    // capture the fixture, so the run has to end before the test does.
    std::shared_ptr<TaskProcessor> processor(const QString& title, std::shared_ptr<ProgressMonitor> sheet)
    {
        auto made = std::make_shared<TaskProcessor>(*connection);
        made->setProgressWindow(std::move(sheet), false);
        if (!title.isEmpty())
            made->setupTaskWithTitle(title);
        // The state is copied here because the processor may be gone by the time the test looks;
        // the test often holds no reference to it any more.
        made->setOnCompleteBlock([this](TaskProcessor& done) {
            finish.order.push_back("block");
            finish.sheetVisible = done.progressWindow()->isVisible();
            finish.isComplete = done.isComplete();
            finish.wasCancelled = done.wasCancelled();
            finish.hadError = done.hadError();
        });
        made->setCompleteHandler(&handler, [this](TaskProcessor&) { finish.order.push_back("action"); });
        return made;
    }
    // Until the completion action, then until the queue is idle and every hop served.
    bool finished()
    {
        // Two entries mean block and action. When finish already holds two, this returns at once,
        // so a test with several runs has to reset finish in between.
        const bool done = VelLox::Test::waitUntil([&] { return finish.order.size() >= 2; });
        queueIdle();
        // The extra 100 ms gives a second completion time to show itself: it would add entries to
        // the order, and the exact comparison in the tests would fail.
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        return done;
    }
    // Hits only a GET of plan.txt, so a download of budget.csv in the same run is answered
    // normally. The seconds matter for actions that delay the answer, such as the stall.
    static void fault(const std::string& action, int status, const std::string& message, double seconds = 0)
    {
        VelLox::Test::Emulator::Fault fault;
        fault.action = action;
        fault.method = "GET";
        fault.path = "/Contents/Projects/plan.txt";
        fault.status = status;
        fault.message = message;
        fault.seconds = seconds;
        s_emulator->addFault(fault);
    }

    QObject handler;
    Finish finish;
};

class TaskProcessorTest : public ProcessorSuite
{
protected:
    std::shared_ptr<TaskProcessor> processor(const QString& title)
    {
        // The qualified name is needed: the one-argument processor() hides the base's two-argument
        // one from unqualified lookup.
        return ProcessorSuite::processor(title, sheet);
    }

    std::shared_ptr<ScriptedSheet> sheet = std::make_shared<ScriptedSheet>();
};

TEST_F(TaskProcessorTest, TwoSubTasksRunAndTheRunFinishesOnceBlockBeforeAction)
{
    auto run = processor("Download documents");
    run->addSubTask(download("/Contents/Projects/plan.txt"));
    run->addSubTask(download("/Contents/Projects/budget.csv"));
    // A null sub-task has to be passed over; the run still completes with the two real ones.
    run->addSubTask(nullptr);
    std::weak_ptr<TaskProcessor> watched = run;
    run->startTask();
    // The sheet is up as soon as startTask() returns, before a single event has been served.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->calls.first(), "start Download documents");
    EXPECT_TRUE(sheet->hasCancel());
    // Gives up the test's own reference while the run is still going. From here on the run has to
    // keep itself alive until its completion has been delivered.
    run.reset();

    ASSERT_TRUE(finished());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_FALSE(finish.sheetVisible);
    EXPECT_TRUE(finish.isComplete);
    EXPECT_FALSE(finish.hadError);
    EXPECT_FALSE(finish.wasCancelled);
    EXPECT_EQ(sheet->calls.filter("finish").size(), 1);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "plan.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "budget.csv"));
    EXPECT_TRUE(sheet->errors.isEmpty());
    // The pending hops held it; nothing holds it after the last one.
    EXPECT_TRUE(watched.expired());
}

TEST_F(TaskProcessorTest, EmptyTaskListOpensAndClosesTheSheetAndCompletes)
{
    auto run = processor("Nothing to do");
    run->startTask();
    // The completion does not happen inside startTask(), even with nothing to do: the sheet is
    // still up here and closes only once events are served.
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(finished());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(finish.isComplete);
    EXPECT_FALSE(finish.wasCancelled);
}

TEST_F(TaskProcessorTest, FirstErrorShowsTheErrorTextDescriptionAndServerMessage)
{
    struct Case
    {
        std::string serverMessage;
        QString expectedTail;
    };
    for (const Case& c : {Case{"Wartung läuft", QStringLiteral("\r\rWartung läuft")}, Case{"", QString()}}) {
        sheet->errors.clear();
        // Without this reset the order would still hold the first case's two entries, and
        // finished() would return before the second run had ended.
        finish = {};
        fault("status", 503, c.serverMessage);
        auto run = processor("Download documents");
        auto failing = download("/Contents/Projects/plan.txt");
        run->addSubTask(failing);
        run->addSubTask(download("/Contents/Projects/budget.csv"));
        run->startTask();
        ASSERT_TRUE(finished()) << c.serverMessage;

        ASSERT_EQ(sheet->errors.size(), 1);
        // The scripted sheet joins error and message with a blank line of "\n\n", while the
        // server's reason hangs on the message with "\r\r". The split therefore gives exactly two
        // parts, and a reason repeated with another "\n\n" would show up as a third.
        const QStringList parts = sheet->errors[0].split("\n\n");
        ASSERT_EQ(parts.size(), 2) << sheet->errors[0].toStdString();
        EXPECT_EQ(parts[0], "Service Unavailable")
            << "the server's reason is said once, after the description";
        EXPECT_EQ(parts[1], QString::fromStdString(failing->getFullDescription(true)) + c.expectedTail);
        EXPECT_THAT(finish.order, ElementsAre("block", "action"));
        EXPECT_TRUE(finish.hadError);
        // A run that stops at an error counts as cancelled as well as failed, so wasCancelled()
        // alone does not tell that the user pressed Cancel.
        EXPECT_TRUE(finish.wasCancelled);
        EXPECT_FALSE(finish.isComplete);
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "budget.csv")) << "the run stops at the error";
    }
}

TEST_F(TaskProcessorTest, TwoErrorsOfOneRunGiveOneAlert)
{
    auto run = processor("Two failures");
    // Reports an error and then throws, which gives the processor two failures from one sub-task.
    // The alert has to carry the first, and the second must neither replace it nor open another.
    auto failing = LambdaMonitoredTask::create([](LambdaMonitoredTask* self) {
        self->notifyError(std::string("first failure"));
        throw VelLox::Exception("second failure");
    });
    failing->setDescription("Failing twice");
    run->addSubTask(failing);
    run->startTask();
    ASSERT_TRUE(finished());
    EXPECT_EQ(sheet->errors, QStringList{"first failure\n\nFailing twice"});
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_TRUE(finish.hadError);
}

TEST_F(TaskProcessorTest, CancelDuringAStalledRequestEndsWithoutAlert)
{
    // The server holds its answer for 5 s, long enough for the Cancel to land in the middle of the
    // request.
    fault("stall", 200, "", 5);
    auto run = processor("Download documents");
    auto stalled = download("/Contents/Projects/plan.txt");
    run->addSubTask(stalled);
    run->startTask();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return stalled->isStarted(); }));
    // Until the GET waits for the stalled answer.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    const auto cancelled = std::chrono::steady_clock::now();
    sheet->pressCancel();
    // Unlike a run that is still queued, this one has a request under way, so Cancel only asks for
    // the end and the sheet closes when the request has stopped.
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays until the core stops";
    ASSERT_TRUE(finished());
    EXPECT_TRUE(sheet->errors.isEmpty());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    // The aborted request is recorded as an error although no alert is shown for it.
    EXPECT_TRUE(finish.hadError);
    EXPECT_TRUE(finish.wasCancelled);
    EXPECT_FALSE(finish.isComplete);
    EXPECT_FALSE(sheet->isVisible());
    // About 4.5 s of the stall are left after the half second of waiting, so an end within 4 s can
    // only come from aborting the request, not from sitting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(4))
        << "the request was aborted";
}

// The Cancel lands while the first sub-task ends: the task list stops before the second and ends normally,
// which is no complete run.
TEST_F(TaskProcessorTest, CancelBetweenTwoSubTasksIsNoCompleteRun)
{
    auto run = processor("Download documents");
    std::weak_ptr<TaskProcessor> cancelled = run;
    // Holds the run weakly: the run owns this sub-task, and a shared pointer in the lambda would
    // close a circle that keeps both alive for good.
    run->addSubTask(DavClient::LambdaMonitoredTask::create([cancelled](DavClient::LambdaMonitoredTask*) {
        if (const auto processor = cancelled.lock())
            processor->cancelTask();
    }));
    auto second = download("/Contents/Projects/plan.txt");
    run->addSubTask(second);
    run->startTask();
    ASSERT_TRUE(finished());
    EXPECT_FALSE(second->isStarted());
    EXPECT_TRUE(finish.wasCancelled);
    EXPECT_FALSE(finish.isComplete);
    EXPECT_FALSE(finish.hadError);
}

TEST_F(TaskProcessorTest, CancelWhileQueuedBehindALongJobFinishesAtOnce)
{
    // Occupies the queue until open() is called, so the run started below stays queued behind it.
    auto longJob = std::make_shared<VelLox::Test::BlockingJob>();
    connection->startTask(longJob);
    longJob->waitUntilStarted();
    auto run = processor("Download documents");
    auto queued = download("/Contents/Projects/plan.txt");
    run->addSubTask(queued);
    run->startTask();
    sheet->pressCancel();
    // finished() would not do here: it also waits for the queue to become idle, which cannot
    // happen while the long job holds it.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finish.order.size() >= 2; }));
    EXPECT_FALSE(connection->isEmpty()) << "the long job still holds the queue";
    EXPECT_FALSE(finish.sheetVisible);
    EXPECT_TRUE(finish.wasCancelled);
    EXPECT_FALSE(finish.isComplete);
    EXPECT_FALSE(finish.hadError);

    longJob->open();
    // The order has its two entries already, so this mainly drains the queue. The cancelled run's
    // turn comes up now, and it must neither start its download nor complete a second time.
    ASSERT_TRUE(finished());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_EQ(sheet->calls.filter("finish").size(), 1);
    EXPECT_FALSE(queued->isStarted());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "plan.txt"));
}

TEST_F(TaskProcessorTest, CancelWhileTheSheetShowsWithoutATaskListFinishesAtOnce)
{
    auto run = processor(QString());
    run->showProgressWindowWithTitle("Looking at the selection", true);
    EXPECT_TRUE(sheet->indeterminate());
    // No task list is under way that could report an end, so the Cancel itself has to bring the
    // run to its completion.
    sheet->pressCancel();
    ASSERT_TRUE(finished());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(finish.wasCancelled);
    EXPECT_FALSE(finish.isComplete);
}

TEST_F(TaskProcessorTest, FinishWaitsUntilTheErrorAlertIsClosed)
{
    sheet->alertTime = 300ms;
    std::vector<std::string> atClose;
    bool sheetVisibleAtClose = false;
    // Takes a snapshot when the alert closes. Looking only at the end could not show whether the
    // completion ran while the alert was still open.
    sheet->onAlertClosed = [&] {
        atClose = finish.order;
        sheetVisibleAtClose = sheet->isVisible();
    };
    fault("status", 500, "");
    auto run = processor("Download documents");
    run->addSubTask(download("/Contents/Projects/plan.txt"));
    run->startTask();
    ASSERT_TRUE(finished());
    EXPECT_EQ(sheet->errors.size(), 1);
    EXPECT_TRUE(atClose.empty()) << "the completion ran beneath the alert";
    EXPECT_TRUE(sheetVisibleAtClose);
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(TaskProcessorTest, ProgressAndMessagesReachTheSheetInOrder)
{
    // The title is left out so that the clock is in place before setupTaskWithTitle() is called.
    auto run = processor(QString());
    // Every event a quarter second after the last: none is held back.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    // Each reading moves the time on: the first gives 250 ms, the second 500 ms, and so on, well
    // over the tenth of a second the bridge asks for between progress reports. The counter is
    // shared with the clock function, so it lives as long as that does, and atomic because events
    // can be reported from the queue's thread.
    run->setMonitorClock([ticks] { return std::chrono::steady_clock::time_point() + ++*ticks * 250ms; });
    run->setupTaskWithTitle("Read documents");
    auto reading = LambdaMonitoredTask::create([](LambdaMonitoredTask* self) {
        self->notifyProgress(40);
        self->notifyMessage("Reading plan.txt");
        self->notifyMessage("");
    });
    reading->setDescription("Reading");
    run->addSubTask(reading);
    run->startTask();
    ASSERT_TRUE(finished());
    // The sub-task's events reach the processor twice: through its own bridge and through the composite's,
    // in no fixed order between the two.
    const QStringList& calls = sheet->calls;
    EXPECT_EQ(calls.first(), "start Read documents");
    EXPECT_EQ(calls.last(), "finish");
    // The calls are compared by kind, since the order across kinds is not fixed. The patterns are
    // anchored because "task progress" contains "progress" too.
    EXPECT_EQ(calls.filter(QRegularExpression("^progress")),
              (QStringList{"progress 0/100", "progress 40/100", "progress 100/100"}));
    EXPECT_EQ(calls.filter(QRegularExpression("^task progress")),
              (QStringList{"task progress 0/100", "task progress 40/100", "task progress 100/100"}));
    // Texts arrive once per bridge and so appear in pairs, the empty one included: an empty
    // message is passed on and clears the line.
    EXPECT_EQ(calls.filter(QRegularExpression("^text")),
              (QStringList{"text Reading", "text Reading", "text Reading plan.txt", "text Reading plan.txt",
                           "text ", "text ", "text Reading"}));
}

// Over several items the bar counts items done of all: files under a kibibyte (range 0) move it as much
// as a large one, and the task list's own byte count, full after the first item, is not shown.
TEST_F(TaskProcessorTest, ProgressOverSeveralItemsCountsItems)
{
    auto run = processor(QString());
    auto ticks = std::make_shared<std::atomic<int>>(0);
    run->setMonitorClock([ticks] { return std::chrono::steady_clock::time_point() + ++*ticks * 250ms; });
    run->setupTaskWithTitle("Adding files");
    auto folder = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {});
    // The ranges 1, 0, 0 and 10 differ on purpose. A bar that added up ranges would be almost
    // still for the first three items and would jump with the last.
    folder->setProgressRange(1);
    run->addSubTask(folder);
    for (int i = 0; i < 2; ++i) {
        auto small = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {});
        small->setProgressRange(0);
        run->addSubTask(small);
    }
    auto large = LambdaMonitoredTask::create([](LambdaMonitoredTask* self) { self->notifyProgress(5); });
    large->setProgressRange(10);
    run->addSubTask(large);
    run->startTask();
    ASSERT_TRUE(finished());
    // Each of the four items is worth 100, which makes the range 400. The large one reports 5 of
    // 10, half its share, so the bar goes from 300 to 350; the two with range 0 still move it by a
    // full 100 each.
    EXPECT_EQ(sheet->calls.filter(QRegularExpression("^progress")),
              (QStringList{"progress 0/400", "progress 100/400", "progress 100/400", "progress 200/400",
                           "progress 300/400", "progress 350/400", "progress 400/400"}));
}

// The processor with the real sheet on a plain window.
class TaskProcessorSheetTest : public ProcessorSuite
{
protected:
    void SetUp() override
    {
        ProcessorSuite::SetUp();
        window.setWindowTitle("Documents");
        window.resize(640, 420);
        window.show();
        sheet = std::make_shared<ProgressWindowController>(services.services(), &window);
    }
    std::shared_ptr<TaskProcessor> processor(const QString& title)
    {
        return ProcessorSuite::processor(title, sheet);
    }
    // Clicks the real button, found by its object name, so the path from the widget to the cancel
    // function is tested as well.
    void pressCancel() { sheet->window()->findChild<QPushButton*>("cancelButton")->click(); }

    QWidget window;
    // Declared after the window, so the fixture lets go of the sheet before the window that is the
    // parent of its dialog.
    std::shared_ptr<ProgressWindowController> sheet;
};

TEST_F(TaskProcessorSheetTest, RunOpensTheWindowModalSheetAndClosesIt)
{
    auto run = processor("Download documents");
    run->addSubTask(download("/Contents/Projects/plan.txt"));
    run->startTask();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->window()->parentWidget(), &window);
    EXPECT_EQ(sheet->window()->findChild<QLabel*>("titleTextField")->text(), "Download documents");
    EXPECT_EQ(sheet->window()->windowTitle(), "Download documents") << "the sheet's frame names the command";
    // Asks whether the button is hidden within the sheet, regardless of whether the sheet itself
    // is on the screen.
    EXPECT_TRUE(sheet->window()->findChild<QPushButton*>("cancelButton")->isVisibleTo(sheet->window()));
    ASSERT_TRUE(finished());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_FALSE(finish.sheetVisible);
    EXPECT_TRUE(finish.isComplete);
}

TEST_F(TaskProcessorSheetTest, CancelButtonEndsAQueuedRun)
{
    auto longJob = std::make_shared<VelLox::Test::BlockingJob>();
    connection->startTask(longJob);
    longJob->waitUntilStarted();
    auto run = processor("Download documents");
    run->addSubTask(download("/Contents/Projects/plan.txt"));
    run->startTask();
    pressCancel();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finish.order.size() >= 2; }));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(finish.wasCancelled);
    longJob->open();
    ASSERT_TRUE(finished());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
}

TEST_F(TaskProcessorSheetTest, QuotaMessageGetsItsOwnAlertAndSetsTheFlag)
{
    // The flag is a stored preference that outlives the test. Clearing it first proves that this
    // run sets it, and clearing it again below keeps it from reaching other tests.
    PreferenceController::setShowQuotaExceeded(false);
    // Queued before the run starts, because the alert opens while finished() is serving events and
    // needs its answer then.
    services.alerts().answer({});
    fault("status", 403, "Download Quota Exceeded");
    auto run = processor("Download documents");
    run->addSubTask(download("/Contents/Projects/plan.txt"));
    run->startTask();
    ASSERT_TRUE(finished());
    // One alert in all: the quota text takes the place of the general error alert and does not
    // come on top of it.
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const Platform::AlertRequest alert = services.alerts().requests()[0];
    EXPECT_EQ(alert.title, "Download Quota Exceeded");
    EXPECT_EQ(alert.message, kQuotaText);
    EXPECT_TRUE(PreferenceController::showQuotaExceeded());
    EXPECT_TRUE(finish.hadError);
    PreferenceController::setShowQuotaExceeded(false);

    auto box = Platform::AlertBuilder::build(alert, &window);
    EXPECT_FALSE(VelLox::Test::grabToPng(box.get(), "quota-alert").isEmpty());
}

// The main window's commands run without a sheet: the run's first error still reaches the user, with the
// server's reason.
TEST_F(TaskProcessorSheetTest, RunWithoutASheetStillShowsItsError)
{
    services.alerts().answer({});
    fault("status", 503, "Wartung läuft");
    auto run = std::make_shared<TaskProcessor>(*connection);
    run->setupTaskWithTitle("Download documents");
    run->addSubTask(download("/Contents/Projects/plan.txt"));
    bool done = false;
    // This run has a block but no action, and does not write to finish, so the test waits for its
    // own flag and not for finished().
    run->setOnCompleteBlock([&done](TaskProcessor&) { done = true; });
    run->startTask();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return done; }));
    queueIdle();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const Platform::AlertRequest& alert = services.alerts().requests()[0];
    EXPECT_EQ(alert.title, "Error");
    EXPECT_TRUE(alert.message.contains("Service Unavailable")) << alert.message.toStdString();
    // The count matters: the reason must be there, but must not be said both in the error text and
    // after the description.
    EXPECT_EQ(alert.message.count("Wartung läuft"), 1) << alert.message.toStdString();
    EXPECT_TRUE(run->hadError());
}

// An upload the server refuses before its body marks the connection unconnected; the end of the run renews
// it, so that the next task (a refresh, the retry) goes out instead of failing before it sends anything.
TEST_F(TaskProcessorSheetTest, RefusedUploadLeavesTheConnectionUsable)
{
    services.alerts().answer({});
    // Filled in by hand, since the fixture's fault() covers only a GET of plan.txt.
    VelLox::Test::Emulator::Fault refused;
    refused.action = "status";
    refused.method = "PUT";
    refused.path = "/Home/alice/refused.txt";
    refused.status = 500;
    s_emulator->addFault(refused);
    auto run = std::make_shared<TaskProcessor>(*connection);
    run->setupTaskWithTitle("Upload");
    run->addSubTask(DavClient::PutTask::create(
        connection->client(), connection->client()->getCollection("/Home/alice/"), FileName("refused.txt"),
        FileName(folder.write("refused.txt", "content").string()), Properties::PropPatchProperties(), false));
    bool done = false;
    run->setOnCompleteBlock([&done](TaskProcessor&) { done = true; });
    run->startTask();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return done; }));
    EXPECT_TRUE(run->hadError());
    EXPECT_TRUE(connection->isConnected());
    finish = {};
    // A second real run, because isConnected() alone would not show that a request gets through
    // again.
    auto next = processor("Download documents");
    next->addSubTask(download("/Contents/Projects/plan.txt"));
    next->startTask();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(finish.isComplete);
    EXPECT_FALSE(finish.hadError);
}

// An upload whose bytes are all out while the server still stores them reads as waiting for the server,
// not as a transfer frozen short of its end ("991 MB of 1 GB" for as long as the server took).
TEST_F(TaskProcessorSheetTest, AnUploadTheServerStillStoresSaysItWaits)
{
    using namespace std::chrono_literals;
    // Stands still until the test moves it, so the seconds in the text are exact however long the
    // emulator takes.
    auto now = VelLox::Gui::TransferRate::Clock::now();
    sheet->setClock([&now] { return now; });
    VelLox::Test::Emulator::Fault held;
    held.action = "hold-reply";
    held.method = "PUT";
    held.path = "/Home/alice/StoredSlowly/stored-slowly.bin";
    held.seconds = 60;
    s_emulator->addFault(held);
    // Creates the target folder in a job of its own. The queue has to be idle before the lookup
    // below, which finds the folder only once it exists.
    connection->startTask(DavClient::MakeCollectionTask::create(
        connection->client(), connection->client()->getCollection("/Home/alice/"), "StoredSlowly"));
    ASSERT_TRUE(queueIdle());
    const auto target = connection->davObjectFromUrlIfExists("/Home/alice/StoredSlowly/");
    ASSERT_TRUE(target && target->asCollection());
    auto run = std::make_shared<TaskProcessor>(*connection);
    run->setProgressWindow(sheet);
    run->setupTaskWithTitle("Upload");
    // The content is 3 << 20 bytes, exactly 3 MB. It has to reach a megabyte, as the count line
    // leaves out the bytes of smaller transfers.
    run->addSubTask(DavClient::PutTask::create(
        connection->client(), target->asCollection()->davFolder(), FileName(),
        FileName(folder.write("stored-slowly.bin", std::string(3 << 20, 'x')).string()),
        Properties::PropPatchProperties(), false));
    bool done = false;
    run->setOnCompleteBlock([&done](TaskProcessor&) { done = true; });
    run->startTask();
    // A failed check still lets the held upload end before the sheet and its clock go.
    // The bytes can be out before the server has stored them: its answer is let go once it has.
    const auto release = [&] {
        // Waits for the emulator to have noted the PUT. Calling release() twice does no harm to
        // the test: the second time the request is found at once.
        VelLox::Test::waitUntil([&] {
            for (const auto& request : s_emulator->requests())
                if (request.method == "PUT" && request.target == held.path)
                    return true;
            return false;
        });
        s_emulator->releaseHeld();
    };
    // Runs at every way out, a failed ASSERT included. Being declared last, it runs before done,
    // run, held and now are destroyed, all of which the upload or its callbacks may still use.
    const auto ended = qScopeGuard([&] {
        release();
        VelLox::Test::waitUntil([&] { return done; });
    });
    const auto* count = sheet->window()->findChild<QLabel*>("countTextField");
    // All bytes are out and the answer is held back. No waiting time is shown yet, since the clock
    // has not moved.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return count->text() == "3 MB of 3 MB"; }))
        << count->text().toStdString();
    now += 15s;
    // Reads the line again directly, without waiting for the sheet's timer. The last byte went out
    // at the frozen time, so moving the clock by 15 s gives exactly 15 s of waiting.
    sheet->refreshRateText();
    EXPECT_EQ(count->text(), "3 MB of 3 MB, all sent, waiting for the server for 15 s");
    release();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return done; }));
    EXPECT_FALSE(run->hadError());
}

// A monitor that counts what a bridge passes on.
struct RecordingMonitor : GuiTaskMonitor
{
    // Each event becomes a short string in one list, so a test can compare content and order
    // together.
    void monitorError(MonitoredTask*, const DavClient::DavClientException& error) override
    {
        events.push_back(std::string("error ") + error.what());
    }
    void monitorProgress(MonitoredTask*, int progress, int range) override
    {
        events.push_back("progress " + std::to_string(progress) + "/" + std::to_string(range));
    }
    void monitorCompletedTask(MonitoredTask*) override { events.push_back("complete"); }
    void monitorMessage(MonitoredTask*, const QString& message) override
    {
        events.push_back("message " + message.toStdString());
    }
    std::vector<std::string> events;
};

// A refused login is written to the log as a warning, every other failure as an error.
TEST(DavTaskMonitor, ARefusedLoginIsAWarningInTheLogOtherFailuresErrors)
{
    // The refusal comes in two forms, once as the status code and once only as text in the
    // message. Both have to be recognised as a refused login.
    const struct
    {
        const char* what;
        DavClient::DavClientException error;
        int level;
    } cases[] = {
        {"401 status", DavClient::DavClientException(boost::beast::http::status::unauthorized, ""),
         ILogger::NOTICE},
        {"401 reason", DavClient::DavClientException(DavClient::HttpError, "401 Unauthorized", ""), ILogger::NOTICE},
        {"500", DavClient::DavClientException(boost::beast::http::status::internal_server_error, ""),
         ILogger::FATAL_ERROR},
        {"broken", DavClient::DavClientException(DavClient::GeneralError, "broken", ""), ILogger::FATAL_ERROR},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the single line expected below cannot come from the case
        // before.
        VelLox::Test::LogCapture capture;
        DavTaskMonitor bridge(std::make_shared<RecordingMonitor>());
        auto task = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {});
        // The bridge is called directly; the task never runs and only serves as the sender.
        bridge.onError(task.get(), c.error);
        const auto lines = capture.core();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0].level, c.level) << c.what << ": " << lines[0].text;
    }
}

// A task's first report passes at once; later ones at most every tenth of a second, truncated.
TEST(DavTaskMonitor, ForwardsProgressAtMostEveryTenthOfASecondTruncated)
{
    using namespace std::chrono_literals;
    auto target = std::make_shared<RecordingMonitor>();
    auto now = std::chrono::steady_clock::time_point() + 1h;
    // The clock reads the local variable by reference, so each step added to now moves the
    // bridge's time too.
    DavTaskMonitor bridge(target, [&now] { return now; });
    auto task = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {});
    auto next = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {});
    bridge.onProgress(task.get(), 1, 10); // the task's first, as old as the bridge
    now += 100ms;
    bridge.onProgress(task.get(), 2, 10); // not more than 0.1 s
    now += 1ms;
    bridge.onProgress(task.get(), 2.9, 100.7);
    now += 50ms;
    bridge.onProgress(task.get(), 99, 100.7); // the last one too
    now += 1ms;
    bridge.onProgress(task.get(), 100.7, 100.7); // but not the one that reaches the end
    now += 1ms;
    bridge.onProgress(next.get(), 0, 7); // the next task's first
    now += 1ms;
    bridge.onProgress(next.get(), 3, 7);
    now += 200ms;
    // Too soon no longer, as 205 ms have passed since this task's last report that went through.
    // Truncation goes towards zero, so -3.5 becomes -3 and not -4, and a range beyond int is held
    // at 2147483647.
    bridge.onProgress(next.get(), -3.5, 1e12);
    bridge.onMessage(task.get(), "");
    bridge.onComplete(task.get());
    bridge.onError(task.get(), DavClient::DavClientException(DavClient::GeneralError, "broken", ""));
    // Counted from the first report: at 100 ms it is still too early, as the gap has to be more
    // than a tenth of a second; at 101 ms 2.9 of 100.7 passes as 2/100; at 151 ms 99 is held back;
    // at 152 ms the full 100.7 passes because it reaches the end. Messages, completions and errors
    // are not held back at all.
    EXPECT_THAT(target->events,
                ElementsAre("progress 1/10", "progress 2/100", "progress 100/100", "progress 0/7", "progress -3/2147483647",
                            "message ", "complete", "error broken"));

    // The test gives up its reference and reports again. Nothing can be compared any more; the
    // calls just have to return.
    target.reset();
    now += 1s;
    bridge.onProgress(task.get(), 5, 10);
    bridge.onComplete(task.get());
}

TEST(ProgressWindowController, SheetShowsProgressTextAndABusyBar)
{
    VelLox::Test::TestServices services;
    QWidget window;
    window.setWindowTitle("Documents");
    window.resize(640, 420);
    window.show();
    ProgressWindowController sheet(services.services(), &window);
    int cancels = 0;
    // Counts the presses, so that each later step can show whether it reached the run.
    sheet.startWithTitle("Download documents", [&cancels] { ++cancels; });
    sheet.setProgress(40, 100);
    sheet.setTaskText("Downloading \"Quarterly report & budget.xlsx\"");
    sheet.setCountText("3 of 12 done, 1.5 MB of 4.0 MB");
    EXPECT_EQ(sheet.window()->findChild<QLabel*>("countTextField")->text(), "3 of 12 done, 1.5 MB of 4.0 MB");
    auto* bar = sheet.window()->findChild<QProgressBar*>("progressBar");
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_FALSE(VelLox::Test::grabToPng(sheet.window(), "progress-determinate").isEmpty());

    // Escape presses Cancel and leaves the sheet up.
    qobject_cast<QDialog*>(sheet.window())->reject();
    // Rejecting the dialog would normally hide it. Here it only asks for the cancel, and the sheet
    // waits for finish().
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(cancels, 1);

    // A second start while it shows only resets it.
    sheet.startWithTitle("Check out documents", nullptr);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.window()->windowTitle(), "Check out documents");
    EXPECT_TRUE(sheet.window()->findChild<QLabel*>("taskTextField")->text().isEmpty());
    EXPECT_TRUE(sheet.window()->findChild<QLabel*>("countTextField")->text().isEmpty());
    EXPECT_EQ(bar->value(), bar->minimum());
    // The second start passed no cancel function, so there is nothing to press and the button is
    // hidden.
    EXPECT_FALSE(sheet.window()->findChild<QPushButton*>("cancelButton")->isVisibleTo(sheet.window()));
    sheet.setIndeterminate(true);
    // A maximum of 0 is how a Qt progress bar shows that it is busy. A progress report in this
    // state must not give the bar a range again, and afterwards the maximum is back at 100, not at
    // the reported 20.
    sheet.setProgress(10, 20);
    EXPECT_EQ(bar->maximum(), 0);
    sheet.setTaskText("Looking at the selection");
    EXPECT_FALSE(VelLox::Test::grabToPng(sheet.window(), "progress-indeterminate").isEmpty());
    sheet.setIndeterminate(false);
    EXPECT_EQ(bar->maximum(), 100);

    sheet.finish();
    EXPECT_FALSE(sheet.isVisible());
    // The second start replaced the counting function with none, so pressing Cancel has nothing to
    // call and must cope with that.
    sheet.onCancelPressed();
    EXPECT_EQ(cancels, 1);

    // The sheet of a finished run, given Escape (the keys it kept after it went) or closed, stays gone: it
    // came back with a Cancel that stopped nothing, again at every Escape, and refused the quit's close.
    QTest::keyClick(sheet.window(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet.isVisible()) << "Escape brought the finished run's sheet back";
    // close() returns false when a dialog ignores the request, and one window that does so is
    // enough to stop an application from quitting.
    EXPECT_TRUE(sheet.window()->close()) << "the finished run's sheet refused to close";
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(cancels, 1);
}

// The count line: sub-tasks done of all when there are several, the bytes of a transfer of a megabyte or
// more.
struct CountLine : TaskProcessor
{
    using TaskProcessor::countText;
};

TEST(TaskProcessor, CountTextNamesItemsAndBytes)
{
    struct Case
    {
        int done, total;
        // Sixty-four bits, because sizes such as 2 << 30 no longer fit into a 32-bit int.
        std::int64_t bytes, totalBytes;
        const char* shown;
    };
    // A single item gets no item count, so 0 of 1 without bytes gives an empty line. Values past
    // the end are held at the total: 5 of 3 reads "3 of 3", and 3 MB of 2 MB reads "2 MB of 2 MB".
    // With 100 of 900 bytes the transfer is too small to be named.
    for (const Case& c :
         {Case{0, 1, 0, 0, ""}, Case{2, 301, 0, 0, "2 of 301 done"}, Case{5, 3, 0, 0, "3 of 3 done"},
          Case{2, 3, 100, 900, "2 of 3 done"}, Case{0, 1, 512 << 20, std::int64_t(2) << 30, "512 MB of 2 GB"},
          Case{1, 4, 3 << 20, 2 << 20, "1 of 4 done, 2 MB of 2 MB"}}) {
        EXPECT_EQ(CountLine::countText(c.done, c.total, c.bytes, c.totalBytes), QString(c.shown))
            << c.done << "/" << c.total << " " << c.bytes << "/" << c.totalBytes;
    }
}

// The rate line: a rate and the time left while bytes move, a stall said as a stall (a frozen count looked
// like a running transfer), and the wait after an upload's last byte said as such.
TEST(TransferRate, SaysTheRateTheTimeLeftAndAStall)
{
    using namespace std::chrono_literals;
    // Typed as 64-bit so that products such as 10240 * MiB are calculated in 64 bits too.
    constexpr std::int64_t MiB = 1 << 20;
    struct Case
    {
        const char* what;
        std::int64_t total;
        std::vector<std::pair<int, std::int64_t>> samples; // ms, bytes done
        // May lie after the last sample, which is how a stall or a wait for the server comes
        // about: time goes on while no bytes are reported.
        int readAtMs;
        const char* shown;
    };
    // The time left is rounded up. With 4 MB in 2 s and 1020 MB to go, 510 s are 8.5 minutes and
    // read as 9; 10239 s are 2 h 50 min 39 s and read as 2 h 51 min. After the short pause the
    // rate is 475 MB over 2 s, 237.5 and shown as 238, which leaves 2.3 s, shown as 3.
    const std::vector<Case> cases{
        {"nothing measured yet", 100 * MiB, {{0, 0}}, 200, ""},
        {"under a second of measure", 100 * MiB, {{0, 0}, {500, 10 * MiB}}, 500, ""},
        {"steady 10 MB/s", 100 * MiB, {{0, 0}, {1000, 10 * MiB}, {2000, 20 * MiB}}, 2000,
         "10 MB/s, about 8 s left"},
        {"minutes left", 1024 * MiB, {{0, 0}, {2000, 4 * MiB}}, 2000, "2 MB/s, about 9 min left"},
        {"hours left", 10240 * MiB, {{0, 0}, {1000, 1 * MiB}}, 1000, "1 MB/s, about 2 h 51 min left"},
        {"only the last seconds count", 100 * MiB,
         {{0, 0}, {1000, 50 * MiB}, {7000, 56 * MiB}, {8000, 57 * MiB}, {9000, 58 * MiB}}, 9000,
         "1 MB/s, about 42 s left"},
        {"a stall is said", 1024 * MiB, {{0, 0}, {1000, 475 * MiB}, {9000, 475 * MiB}}, 13000,
         "no data for 12 s, waiting for the server"},
        {"a short pause is no stall", 1024 * MiB, {{0, 0}, {1000, 475 * MiB}}, 2000,
         "238 MB/s, about 3 s left"},
        {"all sent, the server still stores it", 1024 * MiB, {{0, 0}, {1000, 1024 * MiB}}, 16000,
         "all sent, waiting for the server for 15 s"},
        {"all sent a moment ago", 1024 * MiB, {{0, 0}, {1000, 1024 * MiB}}, 1500, ""},
        {"a next file starts its own measure", 100 * MiB,
         {{0, 0}, {1000, 90 * MiB}, {1100, 0}, {2100, 5 * MiB}}, 2100, "5 MB/s, about 19 s left"},
    };
    // A repeated byte count is no progress: the stall case has a sample at 9 s with the same 475
    // MB, yet reads 12 s at 13 s, counted from the last new byte at 1 s. A falling count starts
    // the measure afresh, so 5 MB in the second after the drop gives 5 MB/s, with 95 MB and thus
    // 19 s left.
    for (const Case& c : cases) {
        VelLox::Gui::TransferRate rate;
        const auto start = VelLox::Gui::TransferRate::Clock::time_point{} + 1h;
        for (const auto& [ms, bytes] : c.samples)
            rate.sample(bytes, c.total, start + std::chrono::milliseconds(ms));
        EXPECT_EQ(rate.text(start + std::chrono::milliseconds(c.readAtMs)), QString(c.shown)) << c.what;
    }
}

// On the sheet the line is read again on its own, so a stall shows while no report comes, and a run
// without a transfer worth timing has no line.
TEST(ProgressWindowController, RateLineFollowsTheClockWithoutReports)
{
    using namespace std::chrono_literals;
    VelLox::Test::TestServices services;
    QWidget window;
    window.show();
    ProgressWindowController sheet(services.services(), &window);
    auto now = VelLox::Gui::TransferRate::Clock::time_point{} + 1h;
    sheet.setClock([&now] { return now; });
    auto* line = sheet.window()->findChild<QLabel*>("countTextField");
    ASSERT_NE(line, nullptr);
    sheet.startWithTitle("Checking in plan.iso", [] {});
    constexpr std::int64_t MiB = 1 << 20;
    // The first report only sets the starting point; a rate needs a second one at least a second
    // later.
    sheet.setTransferBytes(0, 1024 * MiB);
    now += 1s;
    sheet.setTransferBytes(100 * MiB, 1024 * MiB);
    // 924 MB are left at 100 MB/s, which is 9.24 s and rounds up to 10.
    EXPECT_EQ(line->text(), "100 MB/s, about 10 s left");
    // On the count line, after the count.
    sheet.setCountText("100 MB of 1 GB");
    EXPECT_EQ(line->text(), "100 MB of 1 GB, 100 MB/s, about 10 s left");
    now += 20s;
    sheet.refreshRateText();
    EXPECT_EQ(line->text(), "100 MB of 1 GB, no data for 20 s, waiting for the server");
    // The timer does it too.
    now += 1s;
    // The real wait serves events so that the sheet's own timer can fire. The test's clock stands
    // still meanwhile, so the text stays at 21 s however long that takes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->text() == "100 MB of 1 GB, no data for 21 s, waiting for the server"; }, 10000))
        << line->text().toStdString();
    sheet.finish();
    sheet.startWithTitle("Checking in notes.txt", [] {});
    // A new start clears both the count and the rate, or the next run would open with the stall
    // text of the last one.
    EXPECT_TRUE(line->text().isEmpty());
    sheet.finish();
}

TEST(ProgressWindowController, ErrorAlertJoinsErrorAndMessage)
{
    VelLox::Test::TestServices services;
    QWidget window;
    ProgressWindowController sheet(services.services(), &window);
    // One answer for each of the two alerts below.
    services.alerts().answer({});
    services.alerts().answer({});
    sheet.error("Service Unavailable", "Download \"plan.txt\"\r\rWartung läuft");
    sheet.error("Service Unavailable", "");
    const auto& requests = services.alerts().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, "Error");
    // The blank line goes between error and message only. The "\r\r" inside the message stays as
    // it is, and an empty message, as in the second alert, leaves no blank line behind.
    EXPECT_EQ(requests[0].message, "Service Unavailable\n\nDownload \"plan.txt\"\r\rWartung läuft");
    EXPECT_EQ(requests[0].style, Platform::AlertStyle::Warning);
    EXPECT_EQ(requests[0].buttons, QStringList{"OK"});
    EXPECT_EQ(requests[1].message, "Service Unavailable");
    auto box = Platform::AlertBuilder::build(requests[0], &window);
    EXPECT_FALSE(VelLox::Test::grabToPng(box.get(), "error-alert").isEmpty());
}

} // namespace
} // namespace VelLox::Gui
