#include "guilib/tasks/TaskProcessor.h"

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "guilib/ConnectionSuite.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/DavTaskMonitor.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "platform/AlertBuilder.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gmock/gmock.h>

#include <filesystem>

namespace VelLox::Gui {
namespace {

using DavClient::LambdaMonitoredTask;
using DavClient::MonitoredTask;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

const QString kQuotaText = QStringLiteral("You have exceeded the limit set on your account for the number of "
                                          "documents you can download (including QuickLook).\n\nContact the "
                                          "Administrator if you need this limit raising.");

// An alert that, like a real one, serves events until the user closes it.
class NestedLoopAlerts : public Platform::Alerts
{
public:
    Platform::AlertAnswer run(const Platform::AlertRequest& request) override
    {
        requests.push_back(request);
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        if (onClose)
            onClose();
        return {};
    }
    void runSheet(QWidget*, const Platform::AlertRequest& request, Completion completion) override
    {
        completion(run(request));
    }

    std::vector<Platform::AlertRequest> requests;
    std::function<void()> onClose;
};

// What the completion calls saw.
struct Finish
{
    std::vector<std::string> order;
    bool sheetVisible = true;
    bool isComplete = false;
    bool wasCancelled = false;
    bool hadError = false;
};

class TaskProcessorTest : public VelLox::Test::ConnectionSuite
{
protected:
    void SetUp() override
    {
        ConnectionSuite::SetUp();
        window.setWindowTitle("Documents");
        window.resize(640, 420);
        window.show();
        sheet = std::make_shared<ProgressWindowController>(services.services(), &window);
    }

    std::shared_ptr<TaskProcessor> processor(const QString& title,
                                             std::shared_ptr<ProgressWindowController> window = nullptr)
    {
        auto made = std::make_shared<TaskProcessor>(*connection);
        made->setProgressWindow(window ? window : sheet, false);
        if (!title.isEmpty())
            made->setupTaskWithTitle(title);
        made->setOnCompleteBlock([this](TaskProcessor& done) {
            finish.order.push_back("block");
            finish.sheetVisible = sheet->isVisible();
            finish.isComplete = done.isComplete();
            finish.wasCancelled = done.wasCancelled();
            finish.hadError = done.hadError();
        });
        made->setCompleteHandler(&this->window, [this](TaskProcessor&) { finish.order.push_back("action"); });
        return made;
    }
    // Until the completion action, then until the queue is idle and every hop served.
    bool finished()
    {
        const bool done = VelLox::Test::waitUntil([&] { return finish.order.size() >= 2; });
        queueIdle();
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        return done;
    }
    void pressCancel() { sheet->window()->findChild<QPushButton*>("cancelButton")->click(); }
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

    QWidget window;
    std::shared_ptr<ProgressWindowController> sheet;
    Finish finish;
};

TEST_F(TaskProcessorTest, TwoSubTasksRunAndTheRunFinishesOnceBlockBeforeAction)
{
    auto run = processor("Download documents");
    run->addSubTask(download("/Contents/Projects/plan.txt"));
    run->addSubTask(download("/Contents/Projects/budget.csv"));
    run->addSubTask(nullptr);
    std::weak_ptr<TaskProcessor> watched = run;
    run->startTask();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->window()->isModal());
    EXPECT_EQ(sheet->window()->findChild<QLabel*>("titleTextField")->text(), "Download documents");
    EXPECT_TRUE(sheet->window()->findChild<QPushButton*>("cancelButton")->isVisibleTo(sheet->window()));
    run.reset();

    ASSERT_TRUE(finished());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_FALSE(finish.sheetVisible);
    EXPECT_TRUE(finish.isComplete);
    EXPECT_FALSE(finish.hadError);
    EXPECT_FALSE(finish.wasCancelled);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "plan.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "budget.csv"));
    EXPECT_TRUE(services.alerts().requests().empty());
    // The pending hops held it; nothing holds it after the last one.
    EXPECT_TRUE(watched.expired());
}

TEST_F(TaskProcessorTest, EmptyTaskListOpensAndClosesTheSheetAndCompletes)
{
    auto run = processor("Nothing to do");
    run->startTask();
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
        const std::size_t asked = services.alerts().requests().size();
        services.alerts().answer({});
        finish = {};
        fault("status", 503, c.serverMessage);
        auto run = processor("Download documents");
        auto failing = download("/Contents/Projects/plan.txt");
        run->addSubTask(failing);
        run->addSubTask(download("/Contents/Projects/budget.csv"));
        run->startTask();
        ASSERT_TRUE(finished()) << c.serverMessage;

        ASSERT_EQ(services.alerts().requests().size(), asked + 1);
        const Platform::AlertRequest alert = services.alerts().requests().back();
        EXPECT_EQ(alert.title, "Error");
        const QStringList parts = alert.message.split("\n\n");
        ASSERT_EQ(parts.size(), 2) << alert.message.toStdString();
        EXPECT_FALSE(parts[0].isEmpty());
        EXPECT_EQ(parts[1], QString::fromStdString(failing->getFullDescription(true)) + c.expectedTail);
        EXPECT_THAT(finish.order, ElementsAre("block", "action"));
        EXPECT_TRUE(finish.hadError);
        EXPECT_TRUE(finish.wasCancelled);
        EXPECT_FALSE(finish.isComplete);
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "budget.csv")) << "the run stops at the error";
    }
}

TEST_F(TaskProcessorTest, TwoErrorsOfOneRunGiveOneAlert)
{
    services.alerts().answer({});
    auto run = processor("Two failures");
    auto failing = LambdaMonitoredTask::create([](LambdaMonitoredTask* self) {
        self->notifyError(std::string("first failure"));
        throw VelLox::Exception("second failure");
    });
    failing->setDescription("Failing twice");
    run->addSubTask(failing);
    run->startTask();
    ASSERT_TRUE(finished());
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].message, "first failure\n\nFailing twice");
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_TRUE(finish.hadError);
}

TEST_F(TaskProcessorTest, CancelDuringAStalledRequestEndsWithoutAlert)
{
    fault("stall", 200, "", 5);
    auto run = processor("Download documents");
    auto stalled = download("/Contents/Projects/plan.txt");
    run->addSubTask(stalled);
    run->startTask();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return stalled->isStarted(); }));
    // Until the GET waits for the stalled answer.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    const auto cancelled = std::chrono::steady_clock::now();
    pressCancel();
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays until the core stops";
    ASSERT_TRUE(finished());
    EXPECT_TRUE(services.alerts().requests().empty());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_TRUE(finish.hadError);
    EXPECT_TRUE(finish.wasCancelled);
    EXPECT_FALSE(finish.isComplete);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(4))
        << "the request was aborted";
}

TEST_F(TaskProcessorTest, CancelWhileQueuedBehindALongJobFinishesAtOnce)
{
    auto longJob = std::make_shared<VelLox::Test::BlockingJob>();
    connection->startTask(longJob);
    longJob->waitUntilStarted();
    auto run = processor("Download documents");
    auto queued = download("/Contents/Projects/plan.txt");
    run->addSubTask(queued);
    run->startTask();
    pressCancel();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finish.order.size() >= 2; }));
    EXPECT_FALSE(connection->isEmpty()) << "the long job still holds the queue";
    EXPECT_FALSE(finish.sheetVisible);
    EXPECT_TRUE(finish.wasCancelled);
    EXPECT_FALSE(finish.isComplete);
    EXPECT_FALSE(finish.hadError);

    longJob->open();
    ASSERT_TRUE(finished());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_FALSE(queued->isStarted());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "plan.txt"));
}

TEST_F(TaskProcessorTest, CancelWhileTheSheetShowsWithoutATaskListFinishesAtOnce)
{
    auto run = processor(QString());
    run->showProgressWindowWithTitle("Looking at the selection", true);
    EXPECT_TRUE(sheet->indeterminate());
    pressCancel();
    ASSERT_TRUE(finished());
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(finish.wasCancelled);
    EXPECT_FALSE(finish.isComplete);
}

TEST_F(TaskProcessorTest, QuotaMessageGetsItsOwnAlertAndSetsTheFlag)
{
    PreferenceController::setShowQuotaExceeded(false);
    services.alerts().answer({});
    fault("status", 403, "Download Quota Exceeded");
    auto run = processor("Download documents");
    run->addSubTask(download("/Contents/Projects/plan.txt"));
    run->startTask();
    ASSERT_TRUE(finished());
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const Platform::AlertRequest alert = services.alerts().requests()[0];
    EXPECT_EQ(alert.title, "Download Quota Exceeded");
    EXPECT_EQ(alert.message, kQuotaText);
    EXPECT_TRUE(PreferenceController::showQuotaExceeded());
    PreferenceController::setShowQuotaExceeded(false);

    auto box = Platform::AlertBuilder::build(alert, &window);
    EXPECT_FALSE(VelLox::Test::grabToPng(box.get(), "quota-alert").isEmpty());
}

TEST_F(TaskProcessorTest, FinishWaitsUntilTheErrorAlertIsClosed)
{
    NestedLoopAlerts alerts;
    Platform::Services withAlerts = services.services();
    withAlerts.alerts = &alerts;
    auto ownSheet = std::make_shared<ProgressWindowController>(withAlerts, &window);
    std::vector<std::string> atClose;
    bool sheetVisibleAtClose = false;
    alerts.onClose = [&] {
        atClose = finish.order;
        sheetVisibleAtClose = ownSheet->isVisible();
    };
    fault("status", 500, "");
    auto run = processor("Download documents", ownSheet);
    run->addSubTask(download("/Contents/Projects/plan.txt"));
    run->startTask();
    ASSERT_TRUE(finished());
    EXPECT_EQ(alerts.requests.size(), 1u);
    EXPECT_TRUE(atClose.empty()) << "the completion ran beneath the alert";
    EXPECT_TRUE(sheetVisibleAtClose);
    EXPECT_THAT(finish.order, ElementsAre("block", "action"));
    EXPECT_FALSE(ownSheet->isVisible());
}

// A sheet that writes down what it is told.
class RecordingSheet : public ProgressMonitor
{
public:
    void startWithTitle(const QString& title, CancelFunction) override { add("start " + title); }
    void finish() override { add("finish"); }
    void setProgress(double progress, double range) override
    {
        add(QStringLiteral("progress %1/%2").arg(progress).arg(range));
    }
    void setTaskProgress(double progress, double range) override
    {
        add(QStringLiteral("task progress %1/%2").arg(progress).arg(range));
    }
    void setTaskText(const QString& text) override { add("text " + text); }
    void error(const QString& error, const QString&) override { add("error " + error); }
    bool isVisible() const override { return false; }
    QWidget* window() const override { return nullptr; }
    bool indeterminate() const override { return false; }
    void setIndeterminate(bool) override {}

    QStringList calls;

private:
    void add(const QString& call) { calls.push_back(call); }
};

TEST_F(TaskProcessorTest, ProgressAndMessagesReachTheSheetInOrder)
{
    auto recording = std::make_shared<RecordingSheet>();
    auto run = std::make_shared<TaskProcessor>(*connection);
    run->setProgressWindow(recording);
    // Every event a quarter second after the last: none is held back.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    run->setMonitorClock([ticks] { return std::chrono::steady_clock::time_point() + ++*ticks * 250ms; });
    run->setupTaskWithTitle("Read documents");
    auto reading = LambdaMonitoredTask::create([](LambdaMonitoredTask* self) {
        self->notifyProgress(40);
        self->notifyMessage("Reading plan.txt");
        self->notifyMessage("");
    });
    reading->setDescription("Reading");
    run->addSubTask(reading);
    bool done = false;
    run->setOnCompleteBlock([&done](TaskProcessor&) { done = true; });
    run->startTask();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return done; }));
    // The sub-task's events reach the processor twice: through its own bridge and through the composite's,
    // in no fixed order between the two.
    const QStringList& calls = recording->calls;
    EXPECT_EQ(calls.first(), "start Read documents");
    EXPECT_EQ(calls.last(), "finish");
    EXPECT_EQ(calls.filter(QRegularExpression("^progress")),
              (QStringList{"progress 0/100", "progress 40/100", "progress 100/100"}));
    EXPECT_EQ(calls.filter(QRegularExpression("^task progress")),
              (QStringList{"task progress 0/100", "task progress 40/100", "task progress 100/100"}));
    EXPECT_EQ(calls.filter(QRegularExpression("^text")),
              (QStringList{"text Reading", "text Reading", "text Reading plan.txt", "text Reading plan.txt",
                           "text ", "text ", "text Reading"}));
}

// A monitor that counts what a bridge passes on.
struct RecordingMonitor : GuiTaskMonitor
{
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

TEST(DavTaskMonitor, ForwardsProgressAtMostEveryTenthOfASecondTruncated)
{
    using namespace std::chrono_literals;
    auto target = std::make_shared<RecordingMonitor>();
    auto now = std::chrono::steady_clock::time_point() + 1h;
    DavTaskMonitor bridge(target, [&now] { return now; });
    auto task = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {});
    bridge.onProgress(task.get(), 1, 10); // as old as the bridge
    now += 100ms;
    bridge.onProgress(task.get(), 2, 10); // not more than 0.1 s
    now += 1ms;
    bridge.onProgress(task.get(), 2.9, 100.7);
    now += 50ms;
    bridge.onProgress(task.get(), 99, 100.7); // the last one too
    now += 200ms;
    bridge.onProgress(task.get(), -3.5, 1e12);
    bridge.onMessage(task.get(), "");
    bridge.onComplete(task.get());
    bridge.onError(task.get(), DavClient::DavClientException(DavClient::GeneralError, "broken", ""));
    EXPECT_THAT(target->events, ElementsAre("progress 2/100", "progress -3/2147483647", "message ",
                                            "complete", "error broken"));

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
    sheet.startWithTitle("Download documents", [&cancels] { ++cancels; });
    sheet.setProgress(40, 100);
    sheet.setTaskText("Downloading \"Quarterly report & budget.xlsx\"");
    auto* bar = sheet.window()->findChild<QProgressBar*>("progressBar");
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_FALSE(VelLox::Test::grabToPng(sheet.window(), "progress-determinate").isEmpty());

    // A second start while it shows only resets it.
    sheet.startWithTitle("Check out documents", nullptr);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.window()->findChild<QLabel*>("taskTextField")->text().isEmpty());
    EXPECT_EQ(bar->value(), bar->minimum());
    EXPECT_FALSE(sheet.window()->findChild<QPushButton*>("cancelButton")->isVisibleTo(sheet.window()));
    sheet.setIndeterminate(true);
    sheet.setProgress(10, 20);
    EXPECT_EQ(bar->maximum(), 0);
    sheet.setTaskText("Looking at the selection");
    EXPECT_FALSE(VelLox::Test::grabToPng(sheet.window(), "progress-indeterminate").isEmpty());
    sheet.setIndeterminate(false);
    EXPECT_EQ(bar->maximum(), 100);

    sheet.finish();
    EXPECT_FALSE(sheet.isVisible());
    sheet.onCancelPressed();
    EXPECT_EQ(cancels, 0);
}

TEST(ProgressWindowController, ErrorAlertJoinsErrorAndMessage)
{
    VelLox::Test::TestServices services;
    QWidget window;
    ProgressWindowController sheet(services.services(), &window);
    services.alerts().answer({});
    services.alerts().answer({});
    sheet.error("Service Unavailable", "Download \"plan.txt\"\r\rWartung läuft");
    sheet.error("Service Unavailable", "");
    const auto& requests = services.alerts().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, "Error");
    EXPECT_EQ(requests[0].message, "Service Unavailable\n\nDownload \"plan.txt\"\r\rWartung läuft");
    EXPECT_EQ(requests[0].style, Platform::AlertStyle::Warning);
    EXPECT_EQ(requests[0].buttons, QStringList{"OK"});
    EXPECT_EQ(requests[1].message, "Service Unavailable");
    auto box = Platform::AlertBuilder::build(requests[0], &window);
    EXPECT_FALSE(VelLox::Test::grabToPng(box.get(), "error-alert").isEmpty());
}

} // namespace
} // namespace VelLox::Gui
