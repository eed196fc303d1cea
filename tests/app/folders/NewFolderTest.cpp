/*
 * Runs the new-folder command against a signed-in session and an emulated server, from invoking it
 * to the sheet's OK or Cancel. The sheet first waits for the parent folder's properties, so a test
 * either waits for isWaiting to end or delays that read on purpose with an emulator fault. Results
 * are read in three places: the requests the server saw, the scripted alerts, and the calls
 * recorded by the controller, where selectDavObject marks a folder that was made. Alert answers
 * are queued before the step that raises the alert.
 */
#include "app/TabOrder.h"
#include "app/folders/GuiAction_makeFolder.h"
#include "app/folders/MakeFolderDialogController.h"

#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/RefreshManager.h"
#include "FolderCommandSession.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

namespace VelLox::App {
namespace {

using namespace Gui;

class NewFolderTest : public Test::FolderCommandSession
{
protected:
    // Updates the listing of the folder above and then the folder itself, so the returned parent
    // starts out read. Tests that need a stale parent call setNeedUpdate on it afterwards; doing
    // so earlier would be undone here.
    GuiDavFolderPtr parentFolder()
    {
        auto parent = folder(base);
        gui->ensureChildUpdate(parent->parent());
        gui->ensureBasicUpdate(parent);
        return parent;
    }
    // The open sheet is looked up as a child of the window; the result is null when the command
    // opened none.
    MakeFolderDialogController* dialog() const { return window.findChild<MakeFolderDialogController*>(); }
    std::shared_ptr<GuiAction_makeFolder> command()
    {
        // The container has to be set before the command is created and invoked, as it is the
        // folder the new one goes into.
        controller.containerObject = parentFolder();
        return GuiAction_makeFolder::createWithController(&controller);
    }

};

TEST_F(NewFolderTest, MakesTheFolderWithItsOwnSettingsAndSelectsIt)
{
    auto newFolder = command();
    ASSERT_TRUE(newFolder->can());
    newFolder->invoke();
    MakeFolderDialogController* sheet = dialog();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isWaiting(); }, 10000));
    EXPECT_EQ(sheet->tabView()->count(), 4);
    // The name is still empty, so OK is disabled and its tool tip carries the reason.
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    EXPECT_TRUE(sheet->okButton()->toolTip().startsWith("Name invalid"));
    sheet->setStringValue(" Leading");
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    sheet->setStringValue("Made by the sheet");
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    EXPECT_TRUE(sheet->okButton()->toolTip().isEmpty());
    VelLox::Test::grabToPng(sheet, "new-folder-tags");
    sheet->tabView()->setCurrentIndex(3);
    VelLox::Test::grabToPng(sheet, "new-folder-template");
    // On every page Tab goes from the name through the page to the buttons in reading order.
    for (int page = 0; page < sheet->tabView()->count(); ++page) {
        sheet->tabView()->setCurrentIndex(page);
        // Lets the page change take effect before the tab chain is read from the widgets.
        QCoreApplication::processEvents();
        const QList<QWidget*> chain = VelLox::App::Test::tabChain(sheet);
        const std::string names = VelLox::App::Test::namesOf(chain).join(", ").toStdString();
        EXPECT_EQ(VelLox::App::Test::tabOrderFaults(sheet, chain), QStringList()) << "page " << page << ": " << names;
        EXPECT_TRUE(chain.contains(sheet->okButton())) << names;
    }
    auto* help = sheet->findChild<QPushButton*>("helpButton");
    ASSERT_TRUE(help);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(services.help().calls, QStringList{"pgs/taskAddFolder.html"});
    sheet->tabView()->setCurrentIndex(3);
    // Empties the request log, so the requests checked below come from pressing OK and not from
    // opening the sheet.
    s_emulator->clearRequests();
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    // Selecting the new folder comes after the server work, so once this call is recorded both
    // requests can be checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.calls.contains("selectDavObject"); }, 10000));
    const auto made = sentOf({"MKCOL", "PROPPATCH"});
    ASSERT_EQ(made.size(), 2u);
    // The target is percent-encoded and ends in a slash: "Made by the sheet" travels as
    // "Made%20by%20the%20sheet/".
    EXPECT_EQ(made[0], "MKCOL " + target(base + "Made%20by%20the%20sheet/"));
    // The folder the user set up gets its document-tag list, even an empty one.
    EXPECT_NE(last("PROPPATCH").body.find("filemetatags"), std::string::npos);
    EXPECT_TRUE(services.alerts().requests().empty());
}

TEST_F(NewFolderTest, RefusedFolderIsReported)
{
    auto newFolder = command();
    newFolder->invoke();
    MakeFolderDialogController* sheet = dialog();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isWaiting(); }, 10000));
    sheet->setStringValue("Refused");
    // The fault names the folder without the trailing slash that the MKCOL target carries.
    s_emulator->addFault(fault("status", "MKCOL", base + "Refused", 403));
    // onOk raises the alert before it returns, so the answer has to be queued first; the checks
    // below need no wait for the same reason.
    services.alerts().answer({});
    sheet->onOk();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "Error in creating folder");
    EXPECT_EQ(services.alerts().requests()[0].message,
              "There has been a problem creating this folder.  It may be that a folder with this name exists "
              "but you do not have permission to see it.");
    EXPECT_FALSE(controller.calls.contains("selectDavObject"));
}

// A folder met by an outage is not blamed on a hidden namesake: the alert says the server was not reached,
// or that the connection broke under the request (which may have made the folder).
TEST_F(NewFolderTest, AnOutageIsReportedAsTheNetworksFailure)
{
    struct Case
    {
        const char* name;
        // True stops the server from accepting connections, so the request never arrives. False
        // resets the connection during MKCOL, when the folder may already exist; the two messages
        // differ for that reason.
        bool refused;
        const char* message;
    };
    const Case cases[] = {
        {"Broken", false,
         "The connection to the server broke while the folder \"Broken\" was being made: it may not have "
         "been made."},
        {"Outage", true, "The server could not be reached, so the folder \"Outage\" was not made."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The alerts of earlier rounds stay in the list, so each round counts from here and reads
        // its own alert at this index.
        const std::size_t before = services.alerts().requests().size();
        auto newFolder = command();
        newFolder->invoke();
        MakeFolderDialogController* sheet = dialog();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isWaiting(); }, 10000));
        sheet->setStringValue(c.name);
        if (c.refused) {
            // This case is the last in the table, so no later round has to read its parent from a
            // server that is not listening.
            s_emulator->pauseListening(1);
        } else {
            auto cut = fault("reset", "MKCOL", base + c.name, 0);
            cut.times = 0;
            s_emulator->addFault(cut);
        }
        services.alerts().answer({});
        sheet->onOk();
        ASSERT_EQ(services.alerts().requests().size(), before + 1);
        EXPECT_EQ(services.alerts().requests()[before].title, "Error in creating folder");
        EXPECT_EQ(services.alerts().requests()[before].message, c.message);
        EXPECT_FALSE(controller.calls.contains("selectDavObject"));
    }
    // The paused server listens again before the fixture ends.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            // clearFaults throws while the emulator cannot be reached. The exception is turned
            // into "not yet", and the wait tries again for up to ten seconds.
            try {
                s_emulator->clearFaults();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        10000));
}

// "No" to going on waiting: the folder's job, still queued behind a slow read, is cancelled and never
// makes the folder; the user is told it was not made (not that making it failed).
TEST_F(NewFolderTest, NoToWaitingLeavesNoFolderMadeLater)
{
    auto newFolder = command();
    newFolder->invoke();
    MakeFolderDialogController* sheet = dialog();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isWaiting(); }, 10000));
    sheet->setStringValue("Never made");
    // A slow read ahead of it holds the folder's job in the queue while the user is asked.
    const auto parent = parentFolder();
    // Cutting the last character drops the trailing slash of base, the form in which the parent's
    // PROPFIND is matched.
    s_emulator->addFault(fault("stall", "PROPFIND", base.substr(0, base.size() - 1), 0, 2));
    // The parent is marked stale so that the requested update really goes to the server and runs
    // into the stall.
    parent->davObject()->setNeedUpdate(DavClient::NonRecursive);
    gui->requestChildUpdate(parent);
    // With a slice of one millisecond the question about going on waiting comes up almost at once,
    // well before the stall ends.
    gui->setWaitSlice(std::chrono::milliseconds(1));
    services.alerts().scriptLoadWarnings(true);
    // Answers are used in the order they are queued: button 1 is the "No" to waiting, and the next
    // one closes the "Folder not made" alert.
    services.alerts().answer({.button = 1});
    services.alerts().answer({});
    s_emulator->clearRequests();
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests()[0].title, "VelLox warning...");
    EXPECT_EQ(services.alerts().requests()[1].title, "Folder not made");
    EXPECT_EQ(services.alerts().requests()[1].message,
              "The folder \"Never made\" was not made: you stopped waiting for the server.");
    // The longer slice is put back before settle, which itself waits for the stalled read.
    gui->setWaitSlice(std::chrono::milliseconds(100));
    // Only after the queue has drained does a missing MKCOL prove anything: by now the cancelled
    // job would have had its turn.
    EXPECT_TRUE(settle());
    EXPECT_TRUE(sentOf({"MKCOL"}).empty());
    // The leading slash of base is cut because joining a std::filesystem path with an absolute one
    // discards the left side, and the check would then look outside the repository.
    EXPECT_FALSE(std::filesystem::exists(s_emulator->repository() / "tree" / base.substr(1) / "Never made"));
    EXPECT_FALSE(controller.calls.contains("selectDavObject"));
}

TEST_F(NewFolderTest, OkWaitsForTheParentAndItsMandatoryTemplates)
{
    // The parent asks for a template that does not exist; its properties arrive only after a slow refresh.
    DavClient::ClientPROPPATCH patch(connection, url(base));
    // The property is written straight to the server, so the client learns of it only by reading
    // the parent.
    patch.setString("VELLOX:/mandatory-template", "Offer");
    patch.send();
    auto parent = parentFolder();
    // Marked stale after parentFolder has read it; the sheet then needs a new read, which the
    // stall holds for 1.5 seconds.
    parent->davObject()->setNeedUpdate(DavClient::NonRecursive);
    s_emulator->addFault(fault("stall", "PROPFIND", base.substr(0, base.size() - 1), 0, 1.5));
    controller.containerObject = parent;
    auto newFolder = GuiAction_makeFolder::createWithController(&controller);
    newFolder->invoke();
    MakeFolderDialogController* sheet = dialog();
    ASSERT_TRUE(sheet);
    sheet->setStringValue("Waiting");
    EXPECT_TRUE(sheet->isWaiting());
    // A report of the parent before its full read (a listing of the folder above) ends no wait: it lacks the
    // parent's template properties.
    gui->client()->getRefreshManager()->notifyObjectListeners(parent->davObject());
    bool reported = false;
    // A marker posted to the main thread behind the report. Once it has run, work posted there
    // earlier has had its turn, so a sheet that still waits has not merely missed the report.
    services.mainThread().post([&] { reported = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported; }, 5000));
    EXPECT_TRUE(sheet->isWaiting());
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    EXPECT_EQ(sheet->okButton()->toolTip(), "Receiving tags from server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isWaiting(); }, 10000));
    // The end of the wait, the arrival of the mandatory templates and the enabling of OK are
    // awaited one after the other, since they need not happen in the same turn of the event loop.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !sheet->templateChooser().mandatoryTemplates().isEmpty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->okButton()->isEnabled(); }, 10000))
        << sheet->okButton()->toolTip().toStdString();
    auto* warning = sheet->findChild<QLabel*>("templateWarning");
    // A missing mandatory template is a warning and not a bar: OK is enabled above, and no
    // template is selected.
    EXPECT_EQ(warning->toolTip(), "Not all mandatory templates exist!\n");
    EXPECT_FALSE(sheet->selectedTemplate());
    sheet->tabView()->setCurrentWidget(sheet->findChild<QWidget*>("templateTab"));
    VelLox::Test::grabToPng(sheet, "new-folder-template-warning");
}

// A read of a stale parent that fails (a server error, a refusal, a dropped connection) reports no object:
// the sheet stops waiting all the same, fills its tables from what is cached and lets OK make the folder.
TEST_F(NewFolderTest, AFailedReadOfTheParentStopsTheWaitAndUsesTheCache)
{
    const struct
    {
        const char* action;
        // The status goes with the "status" action; "close" drops the connection without an answer
        // and has 0 here.
        int status;
    } cases[] = {{"status", 500}, {"status", 403}, {"close", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.status));
        auto parent = parentFolder();
        parent->davObject()->setNeedUpdate(DavClient::NonRecursive);
        auto refused = fault(c.action, "PROPFIND", base.substr(0, base.size() - 1), c.status);
        refused.times = 0;
        s_emulator->addFault(refused);
        controller.containerObject = parent;
        GuiAction_makeFolder::createWithController(&controller)->invoke();
        MakeFolderDialogController* sheet = dialog();
        ASSERT_TRUE(sheet);
        // The valid name is entered while the sheet may still be waiting, so afterwards nothing
        // but the wait itself could keep OK disabled.
        sheet->setStringValue("Made after a failed read");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isWaiting(); }, 10000)) << "waits for good";
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->okButton()->isEnabled(); }, 5000))
            << sheet->okButton()->toolTip().toStdString();
        EXPECT_NE(sheet->okButton()->toolTip(), "Receiving tags from server");
        // The fault must be gone before the next round, whose parentFolder reads the same folder.
        s_emulator->clearFaults();
        sheet->onCancel();
        // Deleted at once, so that the next round's findChild cannot return this sheet.
        delete sheet;
        EXPECT_TRUE(settle());
    }
}

TEST_F(NewFolderTest, ClosedDuringAStalledRefresh)
{
    auto parent = parentFolder();
    parent->davObject()->setNeedUpdate(DavClient::NonRecursive);
    s_emulator->addFault(fault("stall", "PROPFIND", base.substr(0, base.size() - 1), 0, 1));
    controller.containerObject = parent;
    GuiAction_makeFolder::createWithController(&controller)->invoke();
    MakeFolderDialogController* sheet = dialog();
    ASSERT_TRUE(sheet);
    // Confirms that the read is still outstanding; otherwise the close below would not test a late
    // reply.
    EXPECT_TRUE(sheet->isWaiting());
    sheet->onCancel();
    // From here the stalled read finishes without its sheet, and its completion must not reach the
    // deleted object.
    delete sheet;
    EXPECT_TRUE(settle());
    // Runs the event loop a little longer, so a callback still queued for the main thread is
    // delivered inside the test.
    QTest::qWait(50);
    EXPECT_FALSE(controller.calls.contains("selectDavObject"));
}

} // namespace
} // namespace VelLox::App
