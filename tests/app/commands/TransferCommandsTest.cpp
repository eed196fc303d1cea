/*
 * Runs the download, check-out and open-document commands against an emulated server and checks
 * what the user ends up with: a started application, the completion dialog, a local file or a
 * lock. Commands read their selection from a controller, transfer through a processor that is null
 * again once the run has ended, and then report by dialog or recorded workspace call. The
 * emulator's request log shows whether a document was really fetched, so it has to be cleared
 * before a count is taken. The preferences are process-wide, so the fixture points them at its own
 * store and detaches them afterwards. A last test, without a server, checks which local files
 * count as executable.
 */
#include "app/commands/DownloadCompletedDialog.h"
#include "app/commands/GuiAction_checkout.h"
#include "app/commands/GuiAction_get.h"
#include "app/commands/GuiAction_openDocument.h"

#include "../../guilib/browser/GuiSession.h"
#include "../../guilib/commands/RecordingController.h"
#include "../browser/FakeWindow.h"
#include "../browser/PaneOwner.h"
#include "app/browser/ContentOutlineView.h"
#include "app/browser/ViewPaneController.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "guilib/transfer/ViewObjectProcessor.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/ScriptedAlerts.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;
using Gui::Test::RecordingController;

// Listed first in SetUp, which makes it the default application: the chooser labels it "(default)"
// and documents open with it unless the dialog is needed.
const Platform::DesktopApplication s_editor{"org.example.Editor.desktop", "Editor", "editor %f",
                                            "/usr/share/applications/org.example.Editor.desktop"};
const Platform::DesktopApplication s_viewer{"org.example.Viewer.desktop", "Viewer", "viewer %f",
                                            "/usr/share/applications/org.example.Viewer.desktop"};

// The dialog showing now, if any.
DownloadCompletedDialog* shownDialog()
{
    // Closing a dialog need not delete it at once, so a hidden one may still be among the
    // top-level widgets. The visibility check keeps a closed dialog from an earlier run from being
    // taken for the current one.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<DownloadCompletedDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Starts each test with a.txt ("aaaa") and b.txt ("bb") on the server, downloads permitted and a
// recording controller standing in for the browser pane.
class TransferCommandsTest : public Gui::Test::GuiSession
{
protected:
    void SetUp() override
    {
        // The base fixture comes first: the services, the client and the test folder used below
        // belong to it.
        GuiSession::SetUp();
        PreferenceController::setDefaults(&services.userDefaults(), &services.workspace());
        services.userDefaults().setValue(VelLoxKey_SupportDownload, true);
        // The order matters: the first entry serves as the default application, the second as the
        // alternative in the chooser.
        services.workspace().applications = {s_editor, s_viewer};
        upload(base + "a.txt", "aaaa");
        upload(base + "b.txt", "bb");
        // The uploads went straight to the server, so the client has to read the folder before its
        // objects can be selected.
        gui->requestChildUpdate(folder(base));
        ASSERT_TRUE(settle());
        controller.client = gui.get();
        controller.window = &window;
        controller.searchResults = false;
        // Drops the requests made by this preparation, so that gets() counts from zero in the test
        // body.
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        // A test may end, or fail, with its dialog still open. It is closed here so that the next
        // test's shownDialog() cannot find it.
        if (auto* dialog = shownDialog())
            dialog->onOk();
        // The emulator is shared between tests; a fault not yet used up would otherwise hit the
        // next one.
        s_emulator->clearFaults();
        // The preferences were given pointers to objects of the fixture's services, so they are
        // detached before the base fixture is torn down.
        PreferenceController::setDefaults(nullptr);
        GuiSession::TearDown();
    }

    // Replaces the selection. "a.txt" becomes base + "a.txt" and "Sub" becomes base + "Sub/", so a
    // document used here needs a dot in its name and a folder must not have one.
    void selectNames(const QStringList& names)
    {
        controller.selection.clear();
        // Names without an extension are folders here.
        for (const QString& name : names)
            controller.selection << object(base + name.toStdString() + (name.contains('.') ? "" : "/"));
    }
    // Runs the command on the selection until its download has ended.
    template <typename Command> bool runToEnd(const std::shared_ptr<Command>& command)
    {
        // The transfer goes on after invoke() returns, and the processor is null once it is over.
        // If the wait gives up first, the result is false and settle() is skipped, so callers
        // assert on the result.
        command->invoke();
        return VelLox::Test::waitUntil([&] { return !command->processor(); }) && settle();
    }
    // Counts the GETs for exactly this document since the request log was last cleared. Several
    // runs add up, so an unchanged count after a second run means that nothing was transferred
    // again.
    int gets(const std::string& name) const
    {
        int count = 0;
        for (const auto& request : s_emulator->requests())
            if (request.method == "GET" && request.target == served(name))
                ++count;
        return count;
    }
    // Only works out the path; the file need not exist yet.
    QString workingCopy(const std::string& path) { return gui->localPathOfDavObject(object(path)); }
    // A missing file and an empty one both give an empty string, so the tests compare with text
    // that is not empty.
    static QString readLocal(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Affects GET requests alone, so folder listings and locks still work. The name is appended to
    // the test folder; "*" stands for its documents together. By default the fault has no delay
    // and applies once.
    void fault(const std::string& action, const std::string& name, int status, const std::string& message,
               double seconds = 0, int times = 1)
    {
        VelLox::Test::Emulator::Fault fault;
        fault.action = action;
        fault.method = "GET";
        fault.path = base + name;
        fault.status = status;
        fault.message = message;
        fault.seconds = seconds;
        fault.times = times;
        s_emulator->addFault(fault);
    }

    // Declared before the controller, which holds a pointer to it, and therefore destroyed after
    // it.
    QWidget window;
    RecordingController controller;
};

// Each case downloads one document and expects exactly one of two outcomes: the dialog and no
// application started, or the default application started and no dialog.
TEST_F(TransferCommandsTest, ADownloadedDocumentOpensInItsDefaultApplicationUnlessItNeedsTheDialog)
{
    upload(base + "Archive.ZIP", "PK");
    upload(base + "install.sh", "#!/bin/sh\necho hi\n");
    upload(base + "launch.desktop", "[Desktop Entry]\nExec=sh\n");
    upload(base + "mail.msg", "x");
    gui->requestChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    struct Case
    {
        QString name;
        // The value given to the e-mail preference for this case. The two mail.msg rows differ in
        // nothing else, so they show that the preference alone decides between dialog and
        // application.
        bool quicklookEmail;
        bool dialog;
    };
    const Case cases[] = {
        {"a.txt", false, false},
        // Any case of ".zip", a script or a desktop entry: the user chooses what opens it.
        {"Archive.ZIP", false, true},
        {"install.sh", false, true},
        {"launch.desktop", false, true},
        {"mail.msg", true, true},
        {"mail.msg", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The whole list of calls is compared below, so calls of the previous case must be gone.
        services.workspace().calls.clear();
        services.userDefaults().setValue(VelLoxKey_QuicklookEmail, c.quicklookEmail);
        selectNames({c.name});
        ASSERT_TRUE(runToEnd(GuiAction_get::createWithController(&controller)));
        const QString path = workingCopy(base + c.name.toStdString());
        EXPECT_TRUE(QFileInfo::exists(path));
        if (c.dialog) {
            auto* dialog = shownDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(services.workspace().calls.isEmpty());
            // Closed before the next case, which may expect that no dialog is showing.
            dialog->onOk();
        } else {
            EXPECT_EQ(shownDialog(), nullptr);
            EXPECT_EQ(services.workspace().calls, QStringList{"openFileWith " + s_editor.id + " " + path});
        }
        // The command sets the action to 1 while it runs; 0 means that the controller is no longer
        // marked busy.
        EXPECT_EQ(controller.action, 0);
    }
    EXPECT_EQ(readLocal(workingCopy(base + "a.txt")), "aaaa");

    // A default application that does not start leaves the choice to the user, and the dialog says why it is
    // there rather than the document.
    services.workspace().succeeds = false;
    // b.txt would normally open directly, as a.txt did above, so a dialog here can only come from
    // the failed start.
    selectNames({"b.txt"});
    ASSERT_TRUE(runToEnd(GuiAction_get::createWithController(&controller)));
    auto* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->introText()->text().endsWith(
        "\n\n" + s_editor.name + " did not start: choose another application or open its folder."))
        << dialog->introText()->text().toStdString();
    // The failed start must not take away the choice: another application can still be picked and
    // opened.
    EXPECT_TRUE(dialog->openButton()->isEnabled());
    VelLox::Test::grabToPng(dialog, "download-completed-application-failed");
    dialog->onOk();
}

// Follows one document through a first download, a repeat with a current local copy, and then a
// mixed and a fully current selection of two.
TEST_F(TransferCommandsTest, TheDialogOffersTheApplicationsAndAnUnchangedDocumentIsNotFetchedAgain)
{
    // With this preference off, even a plain text file that would open by itself brings up the
    // dialog.
    services.userDefaults().setValue(VelLoxKey_RunDefaultApplications, false);
    selectNames({"a.txt"});
    ASSERT_TRUE(runToEnd(GuiAction_get::createWithController(&controller)));
    auto* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->introText()->text(),
              "File a.txt was downloaded successfully.  To open it select one of the options below");
    ASSERT_EQ(dialog->appChooserButton()->count(), 2);
    EXPECT_EQ(dialog->appChooserButton()->itemText(0), "Editor (default)");
    EXPECT_EQ(dialog->appChooserButton()->itemText(1), "Viewer");
    EXPECT_TRUE(dialog->openButton()->isEnabled());
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_TRUE(dialog->isModal());
    VelLox::Test::grabToPng(dialog, "download-completed-one");
    dialog->appChooserButton()->setCurrentIndex(1);
    dialog->openButton()->click();
    // A single entry, for the viewer: the choice in the list was used and the default application
    // was not started as well.
    EXPECT_EQ(services.workspace().calls,
              QStringList{"openFileWith " + s_viewer.id + " " + workingCopy(base + "a.txt")});
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(gets("a.txt"), 1);

    // The local copy is current: no second transfer, and the dialog says so.
    ASSERT_TRUE(runToEnd(GuiAction_get::createWithController(&controller)));
    // The log was not cleared between the runs, so a count still at 1 means the second run sent no
    // GET.
    EXPECT_EQ(gets("a.txt"), 1);
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->introText()->text(),
              "a.txt already held locally.  To open it select one of the options below");
    EXPECT_EQ(dialog->windowTitle(), "Already Held Locally") << "nothing was downloaded";
    dialog->close();

    // Two documents, one of them fetched, then both current: only the first run is a download.
    selectNames({"a.txt", "b.txt"});
    // a.txt is current and b.txt is not. One real transfer is enough for the title to speak of a
    // download.
    ASSERT_TRUE(runToEnd(GuiAction_get::createWithController(&controller)));
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Download Completed");
    dialog->close();
    ASSERT_TRUE(runToEnd(GuiAction_get::createWithController(&controller)));
    // Covers both runs with two documents: the first fetched b.txt, the second found it current.
    EXPECT_EQ(gets("b.txt"), 1);
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Already Held Locally");
    EXPECT_EQ(
        dialog->introText()->text(),
        "2 files already held locally.\n\nTo open the folder in the file manager click 'Open Folder' below");
}

TEST_F(TransferCommandsTest, RealWindowDialogOverTheMainWindow)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    services.userDefaults().setValue(VelLoxKey_RunDefaultApplications, false);
    window.setWindowTitle("VelLox");
    window.resize(900, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    selectNames({"a.txt"});
    ASSERT_TRUE(runToEnd(GuiAction_get::createWithController(&controller)));
    // A guarded pointer, because closing may delete the dialog. The wait after the key press
    // accepts either a deleted dialog or a hidden one.
    QPointer<DownloadCompletedDialog> dialog = shownDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The transient parent tells the window manager which window the dialog belongs to, which
    // keeps it above the main window.
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window.windowHandle());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return QApplication::activeWindow() == dialog; }));
    // Window 0 is the whole screen, so the picture also shows how the two windows are stacked.
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(VelLox::Test::screenshotDir()) +
                                                         "/RealWindowDownloadCompletedDialog.png");
    // Return is the OK button's.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    // The OK button only dismisses the dialog; no application or folder is opened.
    EXPECT_TRUE(services.workspace().calls.isEmpty());
}

TEST_F(TransferCommandsTest, TwoDocumentsGiveTheSeveralFilesTextAndOpenTheirFolder)
{
    selectNames({"a.txt", "b.txt"});
    auto command = GuiAction_get::createWithController(&controller);
    EXPECT_EQ(command->title(), "Download Files");
    ASSERT_TRUE(runToEnd(command));
    auto* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->introText()->text(),
              "2 files were downloaded.\n\nTo open the folder in the file manager click 'Open Folder' below");
    // Several documents have no single application to open them, so only the folder button remains
    // of use.
    EXPECT_FALSE(dialog->openButton()->isEnabled());
    EXPECT_FALSE(dialog->appChooserButton()->isEnabled());
    VelLox::Test::grabToPng(dialog, "download-completed-several");
    dialog->folderButton()->click();
    // Both documents lie in the same server folder, so the local folder of either one is the
    // folder to open.
    const QString folderPath = gui->localFolderOfDavObject(object(base + "a.txt"));
    EXPECT_EQ(services.workspace().calls,
              QStringList{"openUrl " + QUrl::fromLocalFile(folderPath).toString()});
    EXPECT_EQ(readLocal(workingCopy(base + "b.txt")), "bb");
}

TEST_F(TransferCommandsTest, TheCompletionOffersWhatTheRunStartedWithNotTheLaterSelection)
{
    services.userDefaults().setValue(VelLoxKey_RunDefaultApplications, false);
    // The delay keeps the transfer running long enough for the selection to change before it ends.
    fault("stall", "a.txt", 200, "", 1);
    selectNames({"a.txt"});
    auto command = GuiAction_get::createWithController(&controller);
    command->invoke();
    EXPECT_EQ(controller.action, 1);
    selectNames({"b.txt"});
    // runToEnd() does not fit here: it would invoke the command again, and the selection has to
    // change between start and end.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !command->processor(); }));
    auto* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->introText()->text().startsWith("File a.txt was downloaded"));
    EXPECT_EQ(gets("b.txt"), 0);
}

// First the titles for different selections, then the case where a document already checked out by
// the user is edited locally.
TEST_F(TransferCommandsTest, TitlesAndTheEditCaseOfTheUsersOwnWorkingCopy)
{
    mkcol(base + "Sub/");
    gui->requestChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    struct Case
    {
        QStringList selection;
        QString title;
    };
    // An empty selection gets the singular title; a single folder gets the plural one, since it
    // can hold several documents.
    const Case cases[] = {
        {{}, "Download File"},
        {{"a.txt"}, "Download File"},
        {{"Sub"}, "Download Files"},
        {{"a.txt", "b.txt"}, "Download Files"},
    };
    // One command serves all cases, because title() looks at the controller's selection at the
    // time of the call.
    auto command = GuiAction_get::createWithController(&controller);
    for (const Case& c : cases) {
        selectNames(c.selection);
        EXPECT_EQ(command->title(), c.title) << c.selection.join(',').toStdString();
    }

    // The user's own check-out with its working copy: "Edit" opens the copy without a transfer.
    checkOutOnServer(base + "b.txt", "alice");
    // The check-out was made on the server behind the client's back; until the folder is read
    // again the client does not know of the lock.
    gui->forceChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    const QString copy = workingCopy(base + "b.txt");
    // Nothing has been downloaded in this test, so the local folder may be absent, and opening a
    // file for writing does not create it.
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("local edits");
    // Closing writes the buffered text out before the command looks at the file.
    file.close();
    selectNames({"b.txt"});
    EXPECT_TRUE(command->can());
    EXPECT_EQ(command->title(), "Edit \"b.txt\"");
    s_emulator->clearRequests();
    command->invoke();
    EXPECT_EQ(services.workspace().calls, QStringList{"openFileWith " + s_editor.id + " " + copy});
    EXPECT_EQ(gets("b.txt"), 0);
    // The server still holds "bb", so a transfer would have replaced this text and lost the user's
    // edits.
    EXPECT_EQ(readLocal(copy), "local edits");
}

TEST_F(TransferCommandsTest, AnExhaustedQuotaAlertsOnceAndShowsNoDialog)
{
    ProgressWindowController progress(services.services(), &window);
    controller.progress = &progress;
    // This flag outlives a test. It is cleared first so that finding it set below proves this run
    // did it, and cleared again at the end for later tests.
    PreferenceController::setShowQuotaExceeded(false);
    fault("status", "*", 403, "Download Quota Exceeded", 0, 0);
    // One answer for the one alert expected, although two documents run into the quota.
    services.alerts().answer({});
    selectNames({"a.txt", "b.txt"});
    ASSERT_TRUE(runToEnd(GuiAction_get::createWithController(&controller)));
    int quota = 0;
    for (const auto& request : services.alerts().requests())
        quota += request.title == "Download Quota Exceeded";
    EXPECT_EQ(quota, 1);
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(controller.action, 0);
    EXPECT_TRUE(PreferenceController::showQuotaExceeded());
    PreferenceController::setShowQuotaExceeded(false);
}

TEST_F(TransferCommandsTest, APaneClosedDuringAStalledDownloadIsLeftAlone)
{
    // The main window behind the pane: the run's end reaches it although the pane is gone, or the window
    // stays marked busy and links stop opening.
    struct MainWindow : QWidget, App::Test::FakeWindow
    {
        // Keeps every value in order, so the test can tell one report from several. This local
        // window hides the fixture's member of the same name.
        void setCurrentAction(std::int32_t value) override { told.append(value); }
        QList<std::int32_t> told;
    } window;
    App::Test::PaneOwner owner;
    owner.window = &window;
    auto pane = std::make_unique<ViewPaneController>();
    pane->setDelegate(&owner);
    pane->setDavClient(gui.get());
    pane->setDataSource(FolderTreeViewItem::create(gui.get(), folder(base), pane.get()));
    // The pane loads its rows in the background; a.txt and b.txt must both be there before a row
    // can be selected.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 2; }));
    pane->contentPane()->selectionModel()->select(
        pane->rows().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fault("stall", "a.txt", 200, "", 1);
    auto command = GuiAction_get::createWithController(pane.get());
    command->invoke();
    EXPECT_EQ(owner.action, 1);
    // Destroys the pane in mid-transfer. The command survives because the test holds it, and from
    // here on it must do without its controller.
    pane.reset();
    EXPECT_EQ(command->controller(), nullptr);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !command->processor(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_TRUE(services.workspace().calls.isEmpty());
    // Losing the pane does not cancel the transfer: the document still arrives, only without a
    // dialog or a started application.
    EXPECT_TRUE(QFileInfo::exists(workingCopy(base + "a.txt")));
    // The start went to the pane's owner, as checked above, so the window hears just the final 0,
    // and hears it once.
    EXPECT_EQ(window.told, QList<std::int32_t>{0});
}

// The documents are passed in directly; the controller's selection stays empty and is not needed.
TEST_F(TransferCommandsTest, OpenDocumentFetchesAndOpensTheGivenDocuments)
{
    auto command = GuiAction_openDocument::runWithClient(gui.get(), {object(base + "a.txt")}, nullptr,
                                                         &window, &controller);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(controller.action, 1);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !services.workspace().calls.isEmpty(); }));
    EXPECT_EQ(services.workspace().calls,
              QStringList{"openFileWith " + s_editor.id + " " + workingCopy(base + "a.txt")});
    // Checked with no further wait: once the application has been started, the run must already be
    // marked as ended.
    EXPECT_EQ(controller.action, 0);
    EXPECT_EQ(command->processor(), nullptr);
}

TEST_F(TransferCommandsTest, CheckOutRefusesTheWholeSelectionForOneObjectItMayNotTake)
{
    upload(base + "c.txt", "c");
    // A lock held by another user, in contrast to the "alice" of this session.
    checkOutOnServer(base + "b.txt", "bob");
    gui->forceChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    struct Case
    {
        QStringList selection;
        // Copied to the controller before asking can(). Among search results one document may be
        // checked out, but the same pair that is accepted in a folder is refused.
        bool searchResults;
        bool can;
    };
    const Case cases[] = {
        {{"a.txt"}, false, true},
        {{"a.txt", "c.txt"}, false, true},
        // Locked by someone else: refused even beside documents that could be checked out.
        {{"a.txt", "b.txt"}, false, false},
        {{"a.txt"}, true, true},
        {{"a.txt", "c.txt"}, true, false},
        {{}, false, false},
    };
    auto command = GuiAction_checkout::createWithController(&controller);
    EXPECT_EQ(command->title(), "Check-Out to Edit (Lock)");
    for (const Case& c : cases) {
        selectNames(c.selection);
        controller.searchResults = c.searchResults;
        EXPECT_EQ(command->can(), c.can) << c.selection.join(',').toStdString() << " " << c.searchResults;
    }
    // Back to an ordinary folder view, so that the refusal below is due to the selected contents
    // folder itself and not to the search flag.
    controller.searchResults = false;
    controller.selection = {gui->contentsFolder()};
    EXPECT_FALSE(command->can());
    // The lock holder's login in another case is still the user.
    markCheckedOut(object(base + "c.txt")->davObject(), "ALICE");
    selectNames({"a.txt", "c.txt"});
    EXPECT_TRUE(command->can());
}

TEST_F(TransferCommandsTest, ACheckedOutFolderLandsEachDocumentAtItsOwnPath)
{
    mkcol(base + "F/");
    mkcol(base + "F/G/");
    upload(base + "F/a.txt", "inner");
    // The three documents named a.txt hold different texts ("aaaa", "inner", "innermost"), so the
    // content of a local file tells which one landed there.
    upload(base + "F/G/a.txt", "innermost");
    gui->requestChildUpdate(folder(base + "F/"));
    ASSERT_TRUE(settle());
    // A sub-folder first, then a document of the folder above: each goes to its own working folder, not
    // into the first one's (where a.txt would land on F/a.txt).
    controller.selection = {object(base + "F/G/"), object(base + "a.txt")};
    auto command = GuiAction_checkout::createWithController(&controller);
    ASSERT_TRUE(command->can());
    ASSERT_TRUE(runToEnd(command));
    EXPECT_EQ(readLocal(workingCopy(base + "a.txt")), "aaaa");
    EXPECT_EQ(readLocal(workingCopy(base + "F/G/a.txt")), "innermost");
    // F/a.txt was not part of the selection, so a file at this path could only be another document
    // put in the wrong folder.
    EXPECT_FALSE(QFileInfo::exists(workingCopy(base + "F/a.txt")));
    EXPECT_EQ(checkedOutOnServer(base + "a.txt"), "alice");
    auto* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->introText()->text().startsWith("2 files were checked out."))
        << dialog->introText()->text().toStdString();
}

TEST_F(TransferCommandsTest, ANonInteractiveCheckOutReturnsWithTheDocumentsCheckedOut)
{
    auto command = GuiAction_checkout::createWithController(&controller);
    // Giving the command its objects directly makes it non-interactive; the controller's selection
    // is not set at all.
    command->setObjects({object(base + "a.txt")});
    EXPECT_FALSE(command->isInteractive());
    EXPECT_TRUE(command->can());
    command->invoke();
    // No wait comes before these two checks: a non-interactive invoke() returns only when the lock
    // and the local copy are in place.
    EXPECT_EQ(checkedOutOnServer(base + "a.txt"), "alice");
    EXPECT_EQ(readLocal(workingCopy(base + "a.txt")), "aaaa");
    // The processor may outlast invoke(), so its end is awaited before checking that neither
    // dialog nor application appeared.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !command->processor(); }));
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_TRUE(services.workspace().calls.isEmpty());
}

TEST(DownloadCompletedDialogTest, ProgramsAndScriptsAreExecutable)
{
    VelLox::Test::TempDir folder;
    struct Case
    {
        const char* name;
        const char* content;
        bool executeBit;
        bool executable;
    };
    // Either the name or the execute bit is enough. notes.txt and notes2.txt have the same content
    // and differ by the bit alone, while run.sh counts as executable without it.
    const Case cases[] = {
        {"notes.txt", "plain words\n", false, false},
        {"report.pdf", "%PDF-1.4\n", false, false},
        {"notes2.txt", "plain words\n", true, true},
        {"run.sh", "#!/bin/sh\n", false, true},
        {"tool.py", "print(1)\n", false, true},
        {"setup.exe", "MZ", false, true},
        {"app.desktop", "[Desktop Entry]\n", false, true},
        {"app.jar", "PK", false, true},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromStdString((folder.path() / c.name).string());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        // Adds the owner's execute bit to the permissions the new file already has, leaving the
        // others as they are.
        if (c.executeBit)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        EXPECT_EQ(DownloadCompletedDialog::isExecutable(path), c.executable) << c.name;
    }
}

} // namespace
} // namespace VelLox::App
