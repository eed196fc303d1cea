/*
 * Checks the warning log of a task run: when the log file comes into being, how its lines read,
 * and what the summary alert at the end says and does. Each test builds a log with a fixed start
 * time, feeds it entries, calls finishTask() and serves events before it looks at the alerts. The
 * files land in a temporary state folder set through XDG_STATE_HOME, so a log has to be made after
 * SetUp(). Scripted alerts and a recording workspace stand in for the user and the desktop.
 */
#include "guilib/tasks/TaskProcessorLog.h"

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"
#include "platform/AlertBuilder.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using DavClient::LambdaMonitoredTask;

// A warning log whose folder is the test's own.
class TaskProcessorLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable belongs to the whole process, so its old value is kept for TearDown();
        // otherwise later tests would write into a folder that is already deleted.
        m_previous = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.path().string()));
        upload->setDescription("Upload");
        upload->setFullDescription("Upload \"plan.txt\" to /Contents/Projects");
        taskList->setDescription("Upload 3 files");
    }
    void TearDown() override { qputenv("XDG_STATE_HOME", m_previous); }

    QStringList logFiles() const
    {
        return QDir(TaskProcessorLog::logFolder()).entryList({"*.log"}, QDir::Files, QDir::Name);
    }
    static QString read(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    // The condition never holds, so the wait runs its full 50 ms and serves the events that
    // finishTask() leaves behind. A test for an alert that must not come needs this fixed time, as
    // there is nothing to wait for.
    void served()
    {
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    VelLox::Test::TempDir state;
    VelLox::Test::TestServices services;
    std::shared_ptr<LambdaMonitoredTask> upload = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {});
    std::shared_ptr<LambdaMonitoredTask> taskList = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {});
    // 9:05:07 turns into the 090507 at the end of the file name, with the zeros filled in.
    const QDateTime created{QDate(2026, 12, 14), QTime(9, 5, 7)};

private:
    QByteArray m_previous;
};

TEST_F(TaskProcessorLogTest, EntriesAreLinesOfTypeMessageAndTask)
{
    TaskProcessorLog log(services.services(), "Upload", created);
    EXPECT_EQ(log.logFilePath(),
              QDir(TaskProcessorLog::logFolder()).filePath("VelLox-Upload-2026-12-14-090507.log"));
    EXPECT_TRUE(logFiles().isEmpty()) << "no file before the first entry";

    log.logWarningForTask(upload.get(), "Name already exists, kept both");
    EXPECT_EQ(read(log.logFilePath()), " Warning: Name already exists, kept both, Upload \"plan.txt\" to "
                                       "/Contents/Projects\n")
        << "written at once";
    // Has no full description, so its line has to fall back to the short one.
    auto bare = LambdaMonitoredTask::create([](LambdaMonitoredTask*) {});
    bare->setDescription("Make folder");
    // The %1 and the bare percent sign must come through unchanged. A line put together by chained
    // arg() calls could put the task's text in place of the %1.
    log.logErrorForTask(
        bare.get(), DavClient::DavClientException(DavClient::AlreadyExists, "Already exists: %1, 100%", ""));
    log.finishTask(taskList.get());
    // The type is set flush right in eight columns: Warning gets one leading space, Error three.
    EXPECT_EQ(read(log.logFilePath()), " Warning: Name already exists, kept both, Upload \"plan.txt\" to "
                                       "/Contents/Projects\n"
                                       "   Error: Already exists: %1, 100%, Make folder\n");
    ASSERT_EQ(log.logMessages().size(), 2u);
    EXPECT_EQ(log.logMessages()[1].messageType(), "Error");
    EXPECT_EQ(log.logMessages()[1].task(), "Make folder");

    // Buttons count from zero in the list Close, View Log, so this answer opens the log.
    Platform::AlertAnswer viewLog;
    viewLog.button = 1;
    services.alerts().answer(viewLog);
    served();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const Platform::AlertRequest summary = services.alerts().requests()[0];
    EXPECT_EQ(summary.style, Platform::AlertStyle::Informational);
    EXPECT_EQ(summary.title, "Finished Upload 3 files");
    EXPECT_EQ(summary.message, "There were 2 warnings or errors");
    EXPECT_EQ(summary.buttons, (QStringList{"Close", "View Log"}));
    // Escape and the window's close button close the summary without opening the log.
    const auto ending = VelLox::Test::endingAnswers(summary);
    EXPECT_EQ(ending.escape, 0);
    EXPECT_EQ(ending.close, 0);
    EXPECT_EQ(services.workspace().calls, QStringList{"openFile " + log.logFilePath()});
    auto box = Platform::AlertBuilder::build(summary, nullptr);
    EXPECT_FALSE(VelLox::Test::grabToPng(box.get(), "warning-log-summary").isEmpty());
}

TEST_F(TaskProcessorLogTest, RunWithoutEntriesLeavesNoFileAndNoAlert)
{
    TaskProcessorLog log(services.services(), "Upload", created);
    log.finishTask(taskList.get());
    served();
    EXPECT_TRUE(logFiles().isEmpty());
    EXPECT_TRUE(services.alerts().requests().empty());
    EXPECT_TRUE(log.logMessages().empty());
}

TEST_F(TaskProcessorLogTest, RunsOfOneNameInOneSecondKeepTheirOwnFiles)
{
    // All three are made before one of them has written, so a look for an existing file at
    // construction alone could not tell them apart.
    TaskProcessorLog first(services.services(), "Merge", created);
    TaskProcessorLog second(services.services(), "Merge", created);
    TaskProcessorLog third(services.services(), "Merge", created);
    first.logWarningForTask(upload.get(), "first run");
    second.logWarningForTask(upload.get(), "second run");
    third.logWarningForTask(upload.get(), "third run");
    // The name is settled once: a second entry goes to the run's own file, not to a fresh one with
    // the next number.
    first.logWarningForTask(upload.get(), "first run again");
    // The plain name sorts last because '-' comes before '.' in the character order.
    EXPECT_EQ(logFiles(),
              (QStringList{"VelLox-Merge-2026-12-14-090507-2.log", "VelLox-Merge-2026-12-14-090507-3.log",
                           "VelLox-Merge-2026-12-14-090507.log"}));
    EXPECT_TRUE(read(first.logFilePath()).contains("first run again"));
    EXPECT_TRUE(read(second.logFilePath()).startsWith(" Warning: second run"));
    EXPECT_TRUE(second.logFilePath().endsWith("-2.log"));
    EXPECT_TRUE(third.logFilePath().endsWith("-3.log"));
}

// Where the desktop has no viewer for the log (a terminal editor without a terminal), View Log shows it in
// a window of the client's own, which Escape closes.
TEST_F(TaskProcessorLogTest, ViewLogWithoutADesktopViewerShowsTheLogInAWindow)
{
    // The request is still recorded, but the desktop reports failure, which is the case that leads
    // to the client's own window.
    services.workspace().succeeds = false;
    TaskProcessorLog log(services.services(), "Copy", created);
    log.logWarningForTask(upload.get(), "plan.txt is open in another program");
    log.finishTask(taskList.get());
    Platform::AlertAnswer viewLog;
    viewLog.button = 1;
    services.alerts().answer(viewLog);
    const auto shown = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "warningLogWindow" && widget->isVisible())
                return widget;
        // The cast gives both returns the type QWidget*, which the lambda's deduced return type
        // needs.
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return shown() != nullptr; }, std::chrono::seconds(20)));
    QPointer<QWidget> window = shown();
    EXPECT_EQ(services.workspace().calls, QStringList{"openFile " + log.logFilePath()});
    EXPECT_EQ(window->windowTitle(), "VelLox-Copy-2026-12-14-090507.log");
    auto* text = window->findChild<QPlainTextEdit*>("warningLogText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(),
              " Warning: plan.txt is open in another program, Upload \"plan.txt\" to /Contents/Projects\n");
    VelLox::Test::grabToPng(window, "warning-log-window");
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(window && window->isVisible());
    // A deferred deletion waits for the event loop; this carries out the pending ones at once, so
    // that the pointer below can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "the closed window stays in memory";
}

TEST_F(TaskProcessorLogTest, LogThatCannotBeWrittenStillCountsTheEntries)
{
    // A plain file where the folder belongs.
    state.write("VelLox", "not a folder");
    // The log folder lies below that name, so neither the folder nor the file can be created.
    TaskProcessorLog log(services.services(), "Upload", created);
    log.logWarningForTask(upload.get(), "kept in memory");
    log.finishTask(taskList.get());
    services.alerts().answer({});
    served();
    EXPECT_FALSE(QFile::exists(log.logFilePath()));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].message, "There was 1 warning or error");
}

} // namespace
} // namespace VelLox::Gui
