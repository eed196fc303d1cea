/*
 * Drives a dialog that shows server folders as a tree, against an emulated server that logs
 * requests and can be made to stall. Folders are read one level at a time, when they are opened,
 * and the tests compare the tree with the logged listings. queueIdle() lets outstanding work
 * finish before the log is cleared or read, so that late requests aren't counted against the wrong
 * step. The folder, file and rename views are set up before begin(). The slow cases check that
 * input stays out while posted main-thread work still runs.
 */
#include "guilib/tags/BrowserObject.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"

#include "common/IQueueableJob.h"
#include "guilib/ConnectionSuite.h"
#include "platform/ModalGate.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QtCore/QTimer>
#include <QtGui/QStandardItemModel>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace VelLox::Gui {
namespace {

class PickerBrowserTest : public VelLox::Test::ConnectionSuite
{
protected:
    void SetUp() override
    {
        ConnectionSuite::SetUp();
        window.resize(700, 520);
        window.show();
        // Created after the base SetUp(), because it needs the services and the connection handed
        // to it on the next line.
        picker = TemplateMaintenancePopupController::create(services.services());
        picker->setConnection(connection.get());
    }
    void TearDown() override
    {
        // Goes before the base class tears down, while the connection it was given is still in
        // place, and before window, its parent, is destroyed. The QPointer is null if the picker
        // has already gone.
        delete picker;
        ConnectionSuite::TearDown();
    }

    // Can be called again to reopen a picker that has ended; each call hands over a new handler.
    void begin()
    {
        picker->beginSheetModalForWindow(&window, [this](int response) { responses.push_back(response); });
    }
    // Finds only rows that have been loaded, so a folder's children turn up here once it has been
    // opened. Returns null if nothing matches, and the first match if a name occurs twice.
    QStandardItem* row(const QString& text) const
    {
        const auto found = picker->fileviewModel()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Direct children in model order, so comparing the list checks the sorting as well.
    static QStringList children(const QStandardItem* item)
    {
        QStringList names;
        for (int i = 0; i < item->rowCount(); ++i)
            names.append(item->child(i)->text());
        return names;
    }
    // Replaces the earlier selection through the selection model, without any mouse event.
    void select(QStandardItem* item)
    {
        picker->fileviewOutlineView()->selectionModel()->select(item->index(),
                                                                QItemSelectionModel::ClearAndSelect);
    }
    // The folder listings read since the last clear, by path.
    std::vector<std::string> listings() const
    {
        std::vector<std::string> paths;
        for (const auto& request : s_emulator->requests()) {
            if (request.method == "PROPFIND" || request.method == "BPROPFIND") {
                // Checked here so that each test which looks at the listings also guards against
                // reading a whole subtree in one request.
                EXPECT_NE(request.header("Depth"), "infinity") << request.target;
                paths.push_back(request.target);
            }
        }
        return paths;
    }

    QWidget window;
    QPointer<TemplateMaintenancePopupController> picker;
    std::vector<int> responses;
};

TEST_F(PickerBrowserTest, FolderViewReadsOneLevelPerOpenedFolderAndAKeptSheetNothing)
{
    picker->showChooseFolderView();
    begin();
    // Checks the model's consistency at each change and aborts at the first violation, which
    // covers rows added as folders are opened.
    QAbstractItemModelTester tester(picker->fileviewModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(picker->fileNameBox()->isVisibleTo(picker));
    QStandardItem* contents = picker->fileviewModel()->item(0);
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(picker->fileviewModel()->rowCount(), 1);
    EXPECT_TRUE(picker->fileviewOutlineView()->isExpanded(contents->index()));
    EXPECT_EQ(children(contents), (QStringList{"Finance", "Projects"}));
    // Nothing chosen and no validator: OK, with an empty path.
    EXPECT_TRUE(picker->okButton()->isEnabled());
    picker->setStringValues();
    EXPECT_EQ(picker->stringValue(), "");

    // Lets the reading started by begin() finish, so the log holds nothing but what the next
    // expansion causes.
    ASSERT_TRUE(queueIdle());
    s_emulator->clearRequests();
    QStandardItem* projects = row("Projects");
    // Each row carries its own state; UnreadFolder means the children are still to be fetched when
    // the row is expanded.
    EXPECT_EQ(projects->data(TemplateMaintenancePopupController::BrowserObjectRole)
                  .value<BrowserObject>()
                  .objectType(),
              BrowserObject::UnreadFolder);
    picker->fileviewOutlineView()->expand(projects->index());
    ASSERT_TRUE(queueIdle());
    EXPECT_EQ(children(projects), QStringList{"Meetings"});
    // rfind() with position 0 can match only at the start, so this is a prefix test: nothing
    // outside Projects may be listed.
    for (const std::string& path : listings())
        EXPECT_EQ(path.rfind("/Contents/Projects/", 0), 0u) << path;
    // Needed because the loop above would also pass on an empty list.
    EXPECT_FALSE(listings().empty());
    // An opened folder is not read again.
    s_emulator->clearRequests();
    picker->fileviewOutlineView()->collapse(projects->index());
    picker->fileviewOutlineView()->expand(projects->index());
    ASSERT_TRUE(queueIdle());
    EXPECT_TRUE(listings().empty());

    select(row("Meetings"));
    VelLox::Test::grabToPng(picker, "PickerView7Folder");
    picker->onOk();
    EXPECT_EQ(picker->stringValue(), "/Contents/Projects/Meetings");

    s_emulator->clearRequests();
    // Reopening keeps the tree that was read but clears the selection, so an old choice can't be
    // taken over by mistake.
    begin();
    ASSERT_TRUE(queueIdle());
    EXPECT_TRUE(listings().empty());
    EXPECT_TRUE(picker->fileviewOutlineView()->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(children(row("Projects")), QStringList{"Meetings"});
    select(picker->fileviewModel()->item(0));
    picker->onOk();
    EXPECT_EQ(picker->stringValue(), "/Contents");
}

// While a slow folder listing is read the picker takes no clicks or keys: a second reading or a Cancel would
// clear or delete the tree the first reading still fills. The modal gate is closed exactly while input is
// kept out.
TEST_F(PickerBrowserTest, ASlowListingKeepsUserInputOutUntilItIsRead)
{
    picker->showChooseFolderView();
    begin();
    ASSERT_TRUE(queueIdle());
    // Set only after the queue is idle, so the first reading isn't delayed and only the expansion
    // below meets the stall.
    s_emulator->addFault(fault("stall", "", "/Contents/Projects*", 0, 1.0));
    std::vector<bool> gateOpen;
    // Can fire during expand() only if the wait for the listing runs an event loop, so each sample
    // is taken in the middle of the reading.
    QTimer ticks;
    ticks.setInterval(20);
    QObject::connect(&ticks, &QTimer::timeout, [&] { gateOpen.push_back(services.modalGate().isOpen()); });
    ticks.start();
    picker->fileviewOutlineView()->expand(row("Projects")->index());
    ticks.stop();
    // Without any sample the count of open states would be zero for no reason.
    EXPECT_FALSE(gateOpen.empty());
    EXPECT_EQ(std::count(gateOpen.begin(), gateOpen.end(), true), 0);
    EXPECT_TRUE(services.modalGate().isOpen());
    EXPECT_EQ(children(row("Projects")), QStringList{"Meetings"});
}

// A listing that stalls brings up the question whether to go on waiting: "No" gives the picker back at once
// with the folder left unread, and opening it again reads it.
TEST_F(PickerBrowserTest, AStalledListingAsksAndNoGivesThePickerBack)
{
    picker->showChooseFolderView();
    begin();
    ASSERT_TRUE(queueIdle());
    services.alerts().scriptLoadWarnings(true);
    // A short slice makes the wait notice the stall early; it is set back to 100 ms before the
    // second attempt.
    connection->setWaitSlice(std::chrono::milliseconds(1));
    s_emulator->addFault(fault("stall", "", "/Contents/Projects*", 0, 2.0));
    // Has to be scripted beforehand, because the question comes up inside expand(). Index 1 picks
    // "No" from the buttons "Yes" and "No".
    services.alerts().answer({1, false, {}});
    const auto asked = services.alerts().requests().size();
    picker->fileviewOutlineView()->expand(row("Projects")->index());
    ASSERT_EQ(services.alerts().requests().size(), asked + 1);
    EXPECT_EQ(services.alerts().requests().back().message,
              "VelLox is taking a long time to respond\n\nContinue Waiting?");
    EXPECT_EQ(services.alerts().requests().back().buttons, (QStringList{"Yes", "No"}));
    EXPECT_TRUE(services.modalGate().isOpen());
    // The row must be collapsed again: expanding a row that is already open does nothing, and the
    // folder could not be read by a second try.
    EXPECT_FALSE(picker->fileviewOutlineView()->isExpanded(row("Projects")->index()));
    EXPECT_EQ(row("Projects")
                  ->data(TemplateMaintenancePopupController::BrowserObjectRole)
                  .value<BrowserObject>()
                  .objectType(),
              BrowserObject::UnreadFolder);

    s_emulator->clearFaults();
    services.alerts().scriptLoadWarnings(false);
    connection->setWaitSlice(std::chrono::milliseconds(100));
    ASSERT_TRUE(queueIdle());
    picker->fileviewOutlineView()->expand(row("Projects")->index());
    EXPECT_EQ(children(row("Projects")), QStringList{"Meetings"});
}

TEST_F(PickerBrowserTest, FileViewFillsTheNameFromTheChosenDocument)
{
    // Accepts any name, so a disabled OK button in this test comes from the missing document and
    // not from the validator.
    picker->setValidator([](const QString&) { return true; });
    picker->setStringValue("");
    picker->showChooseFileView();
    begin();
    EXPECT_EQ(picker->fileviewModel()->rowCount(), 2);
    EXPECT_EQ(picker->fileviewModel()->item(1)->text(), "VelLoxConfig");
    // Of the configuration folder only the master documents are offered.
    EXPECT_EQ(children(picker->fileviewModel()->item(1)), QStringList{"MasterDocuments"});
    QStandardItem* projects = row("Projects");
    picker->fileviewOutlineView()->expand(projects->index());
    ASSERT_TRUE(queueIdle());
    EXPECT_EQ(children(projects), (QStringList{"budget.csv", "Meetings", "plan.txt"}));
    EXPECT_FALSE(picker->okButton()->isEnabled());

    select(row("plan.txt"));
    EXPECT_EQ(picker->filenameField()->text(), "plan.txt");
    EXPECT_TRUE(picker->okButton()->isEnabled());
    select(row("budget.csv"));
    EXPECT_EQ(picker->filenameField()->text(), "budget.csv");
    // Until now the name followed the selection. Once it differs from what the picker filled in,
    // later selections leave it alone, though the chosen document still changes.
    picker->filenameField()->setText("costs.csv");
    select(row("plan.txt"));
    EXPECT_EQ(picker->filenameField()->text(), "costs.csv");
    picker->fileviewOutlineView()->expand(picker->fileviewModel()->item(0)->index());
    VelLox::Test::grabToPng(picker, "PickerView5File");
    // A folder is not a document: the second value becomes empty and OK goes off, although a name
    // is still present.
    select(row("Meetings"));
    EXPECT_EQ(picker->stringValue2(), "");
    EXPECT_FALSE(picker->okButton()->isEnabled());
    select(row("plan.txt"));
    picker->onOk();
    // The two values are independent: the first is the name as edited, the second the path of the
    // selected document.
    EXPECT_EQ(picker->stringValue(), "costs.csv");
    EXPECT_EQ(picker->stringValue2(), "/Contents/Projects/plan.txt");
}

TEST_F(PickerBrowserTest, RenameViewShowsTheNameWithTheOutlineOff)
{
    picker->setValidator([](const QString&) { return true; });
    picker->setStringValue("minutes.txt");
    picker->showRenameFileView();
    // Cleared before begin(), so that any listing made while the sheet opens would be noticed;
    // this view must make none.
    s_emulator->clearRequests();
    begin();
    EXPECT_EQ(picker->filenameField()->text(), "minutes.txt");
    EXPECT_FALSE(picker->fileviewOutlineView()->isEnabled());
    EXPECT_TRUE(listings().empty());
    VelLox::Test::grabToPng(picker, "PickerView6Rename");
    picker->filenameField()->clear();
    // The validator accepts everything, so it is the view itself that refuses an empty name.
    EXPECT_FALSE(picker->okButton()->isEnabled());
    // The name views have their help, the folder view (no name) none.
    auto* help = picker->findChild<QWidget*>("fileHelpButton");
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisibleTo(picker));
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(services.help().calls, QStringList{"pgs/topicTemplateFolderNames.html"});
    // Ends the sheet before the view is switched and the picker is opened again.
    picker->onCancel();
    picker->showChooseFolderView();
    begin();
    EXPECT_FALSE(help->isVisibleTo(picker));
}

TEST_F(PickerBrowserTest, AVanishedFolderShowsEmpty)
{
    picker->showChooseFolderView();
    begin();
    // Added by hand to stand for a folder that was listed once but no longer exists on the server.
    auto* gone = new QStandardItem("Gone");
    picker->fileviewModel()->item(0)->appendRow(gone);
    // The failed listing must leave the row without children and the picker in working order;
    // asked directly, getChildrenOf() reports such a folder as null.
    picker->appendChildrenToNode(gone, "/Contents/Gone", 1);
    EXPECT_EQ(gone->rowCount(), 0);
    EXPECT_EQ(picker->getChildrenOf("/Contents/Gone/Deeper"), nullptr);
    select(gone);
    EXPECT_TRUE(picker->okButton()->isEnabled());
}

// Posts to the main thread from the job-queue worker and waits for the answer, as a task that asks the user.
class MainThreadQuestionJob : public IQueueableJob
{
public:
    explicit MainThreadQuestionJob(Platform::MainThread& mainThread) : m_mainThread(mainThread) {}
    void execute() override
    {
        std::unique_lock lock(m_mutex);
        // The lambda uses the job's own members. That holds because execute() can't return before
        // the lambda has set m_answered.
        m_mainThread.post([this] {
            std::lock_guard answered(m_mutex);
            m_answered = true;
            m_changed.notify_all();
        });
        // Waiting releases the mutex, which is what lets the posted lambda take it; the condition
        // guards against spurious wake-ups.
        m_changed.wait(lock, [this] { return m_answered; });
        done = true;
    }
    void cancel() override {}
    std::string toString() const override { return "question"; }

    // Atomic, since the worker sets it and the test reads it from the main thread without taking
    // the mutex.
    std::atomic<bool> done = false;

private:
    Platform::MainThread& m_mainThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex on both threads.
    bool m_answered = false;
};

// The job holds the queue worker until the main thread answers, while begin() on the main thread
// waits for its listing. Both can finish only if that wait goes on running posted calls; a plain
// blocking wait would hang here.
TEST_F(PickerBrowserTest, AJobWaitingForTheMainThreadCompletesMeanwhile)
{
    picker->showChooseFolderView();
    // Shared with the queue, so that done can still be read after the queue has dropped the job.
    auto job = std::make_shared<MainThreadQuestionJob>(services.mainThread());
    connection->startTask(job);
    begin();
    EXPECT_TRUE(job->done);
    EXPECT_EQ(children(picker->fileviewModel()->item(0)), (QStringList{"Finance", "Projects"}));
}

} // namespace
} // namespace VelLox::Gui
