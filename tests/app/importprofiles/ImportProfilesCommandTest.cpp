// The Import Profiles command against the emulator: what is checked out, asked, written and sent around
// the profile editor.
#include "../templates/TemplateSession.h"

#include "app/importprofiles/ImportProfileMaintenanceController.h"
#include "app/importprofiles/ImportProfilesCommand.h"
#include "davclient/client/ClientDELETE.h"
#include "netlib/HttpClientConnection.h"

#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>

#include <gtest/gtest.h>

namespace VelLox::App::Test {
namespace {

// The requests that change something on the server. Filtering the log by these leaves out the
// reads, whose number and order the tests do not fix.
const std::set<std::string> kServerChanges = {"CHECKOUT", "UNCHECKOUT", "CHECKIN", "PUT", "DELETE"};
// The closing slash lets a file name be added directly; a test that needs the folder itself has to
// cut it off.
constexpr const char* kProfiles = "/VelLoxConfig/ImportProfiles/";

// The description is known text, so a test can tell that the editor read this copy and later that
// the edit replaced it.
const char* const kInvoices = R"(<?xml version="1.0" encoding="UTF-8"?>
<importprofile><profiletype>Scans/Invoices</profiletype><description>Supplier invoices</description>
<localfolder>~/Scans</localfolder><rules><destination value="/Contents"/></rules></importprofile>
)";
const char* const kReceipts = R"(<?xml version="1.0" encoding="UTF-8"?>
<importprofile><profiletype>Scans/Receipts</profiletype><localfolder>~/Receipts</localfolder>
<rules><destination value="/Contents"/></rules></importprofile>
)";

// The profiles folder holds Invoices and Receipts, checked in, at the start of every test; the command runs
// as the main window runs it, for the administrator's connection.
class ImportProfilesCommandTest : public TemplateSession
{
protected:
    // Brings the server and the local folder to the same state whatever the test before left
    // behind, then builds the command.
    void SetUp() override
    {
        TemplateSession::SetUp();
        asAdmin([this] {
            // Orders is cleared as well, because the saving test uploads it and the server's files
            // outlast a test.
            for (const char* name : {"Invoices", "Receipts", "Orders"}) {
                const std::string path = std::string(kProfiles) + name + ".importprofile.xml";
                // A check-out left over is undone before the deletion, so that it does not stand
                // in the deletion's way. Each step may fail on its own without stopping the other.
                try {
                    DavClient::ClientUNCHECKOUT::send(connection, url(path));
                } catch (const std::exception&) {
                    // Not checked out.
                }
                try {
                    DavClient::ClientDELETE::send(connection, url(path));
                } catch (const std::exception&) {
                    // Not there.
                }
            }
            upload(std::string(kProfiles) + "Invoices.importprofile.xml", kInvoices);
            upload(std::string(kProfiles) + "Receipts.importprofile.xml", kReceipts);
        });
        // Working copies of an earlier test would make the check-out ask about replacing them.
        QDir(gui->localPath().toLocalFile() + QStringLiteral("VelLoxConfig/ImportProfiles")).removeRecursively();
        // The deleter does nothing: the fixture's gui keeps the client, and the command gets only
        // a shared pointer to it.
        const std::shared_ptr<Gui::GuiDavClient> server(gui.get(), [](Gui::GuiDavClient*) {});
        command = std::make_unique<ImportProfilesCommand>(
            services.services(), &window, [server] { return server; }, [this] { return &controller; },
            [this] {
                ++menuRefreshes;
                // Looks at the server's folder at the very moment the menu is refreshed, which is
                // the only way to show later that the upload came first.
                ordersOnServerAtRefresh = !onServer("Orders.importprofile.xml").empty();
            });
        // The last step, so that the traffic of the set-up is not counted as the command's.
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        // The command holds references to the fixture's window, services and controller, so it
        // goes before the base class takes those down.
        command.reset();
        TemplateSession::TearDown();
    }

    // Swaps in an administrator's connection for the length of the work, because the upload helper
    // and the requests in the callbacks use the connection member.
    void asAdmin(const std::function<void()>& work)
    {
        const auto kept = connection;
        connection = std::make_shared<Net::HttpClientConnection>();
        connection->init(url(""), "admin", "admin", true);
        work();
        connection = kept;
    }
    // The edit most tests make: Invoices's description typed over with "Bills".
    void describeInvoicesAsBills(ImportProfileMaintenanceController& editor)
    {
        // The field edits whichever profile is selected, so the selection has to come first.
        selectProfile(editor, QStringLiteral("Invoices"));
        editor.descriptionField()->selectAll();
        QTest::keyClicks(editor.descriptionField(), "Bills");
    }
    // Close, answering Yes to saving and the first button of the error the save meets: that error.
    Platform::AlertRequest closeIntoTheSaveError(ImportProfileMaintenanceController& editor)
    {
        // Cleared here so that the caller can check that the failed save sent nothing.
        s_emulator->clearRequests();
        // Replies are used in the order they are queued: this one for the question about saving,
        // the next for the error.
        answer(0);
        answer(0);
        editor.onClose();
        settle();
        EXPECT_EQ(titlesAsked(), (std::vector<std::string>{"Changes pending...", "Error!"}));
        const auto& asked = services.alerts().requests();
        // An empty request is returned if no alert came, so the test fails on the expectation
        // above instead of reading the end of an empty list.
        return asked.empty() ? Platform::AlertRequest{} : asked.back();
    }
    // The Close button: the closing dialogue, then the main window's steps once the sheet has ended.
    void close(ImportProfileMaintenanceController* editor)
    {
        editor->onClose();
        // Part of the closing work runs after onClose has returned, so the log and the server are
        // looked at only once that has settled.
        settle();
    }
    // Gives null for an unknown profile, so tests that need one assert on it before using it.
    ImportProfileDataPtr profile(ImportProfileMaintenanceController& editor, const QString& name)
    {
        const auto found = editor.profileFiles().find(name + QStringLiteral(".importprofile.xml"));
        return found == editor.profileFiles().end() ? nullptr : found->second;
    }
    // Looks only at the rows right below the root, which are the profiles, and makes the first
    // match current.
    void selectProfile(ImportProfileMaintenanceController& editor, const QString& name)
    {
        QAbstractItemModel* model = editor.tv()->model();
        const QModelIndex root = model->index(0, 0);
        for (int row = 0; row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == name) {
                editor.tv()->selectionModel()->setCurrentIndex(model->index(row, 0, root),
                                                               QItemSelectionModel::ClearAndSelect);
                return;
            }
        // Marks the test as failed but does not stop it; the selection stays where it was.
        ADD_FAILURE() << "no profile " << name.toStdString();
    }
    // Reads the emulator's files directly, so it adds nothing to the request log. A missing file
    // gives an empty string, the same as an empty one.
    static std::string onServer(const std::string& name)
    {
        QFile file(QString::fromStdString(
            (s_emulator->repository() / "tree" / "VelLoxConfig" / "ImportProfiles" / name).string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // A request that was not sent gives the size of the list. So a result below the size means it
    // was sent, and one equal to the size means it was not.
    static long position(const std::vector<std::string>& sent, const std::string& request)
    {
        return std::find(sent.begin(), sent.end(), request) - sent.begin();
    }

    std::unique_ptr<ImportProfilesCommand> command;
    int menuRefreshes = 0;
    bool ordersOnServerAtRefresh = false;
};

// The check covers the whole folder: one profile held by someone else is enough to keep the editor
// closed.
TEST_F(ImportProfilesCommandTest, AnotherAdministratorHoldingAProfileKeepsTheEditorClosed)
{
    checkOutOnServer(std::string(kProfiles) + "Receipts.importprofile.xml", "admin2");
    // The other administrator's own check-out is in the log by now and would spoil the check that
    // the command sent none.
    s_emulator->clearRequests();
    answer(0);
    command->onImportProfiles();
    EXPECT_EQ(command->editor(), nullptr);
    ASSERT_EQ(titlesAsked(), std::vector<std::string>{"Warning..."});
    EXPECT_EQ(services.alerts().requests()[0].message,
              "Another administrator is editing import profiles.\n\nadmin2 has checked out "
              "Receipts.importprofile.xml.\n\nThey will need to check the file(s) back into VelLox before you can "
              "make any changes.");
    // Invoices was free, yet it must not be checked out either, since no editor will be there to
    // give it back.
    EXPECT_TRUE(sentOf({"CHECKOUT"}).empty());
    EXPECT_EQ(menuRefreshes, 0);
    EXPECT_TRUE(command->canEditImportProfiles()) << "the next try may open it";
    // The check-out belongs to admin2, so it has to be undone over that user's connection; the
    // set-up of the next test works as another user.
    auto admin2 = signIn("admin2");
    DavClient::ClientUNCHECKOUT::send(admin2->getConnection(), url(std::string(kProfiles) + "Receipts.importprofile.xml"));
    EXPECT_EQ(checkedOutOnServer(std::string(kProfiles) + "Receipts.importprofile.xml"), "");
}

// "No" to waiting for the profiles folder opens no editor on what the cache held, and checks nothing out.
TEST_F(ImportProfilesCommandTest, NoToWaitingForTheProfilesOpensNothing)
{
    // The request to be stalled names the folder without its closing slash, so the last character
    // is cut off.
    const std::string folder(kProfiles);
    s_emulator->addFault(fault("stall", "", folder.substr(0, folder.size() - 1), 0, 3));
    // A very short wait slice brings the question about waiting up at once instead of after the
    // usual time.
    gui->setWaitSlice(std::chrono::milliseconds(1));
    services.alerts().scriptLoadWarnings(true);
    // The first reply, 1, is the No to waiting; the second closes the message that follows.
    answer(1);
    answer(0);
    s_emulator->clearRequests();
    command->onImportProfiles();
    // Both settings are put back before settling, so the rest of the stalled request is waited out
    // without further questions.
    services.alerts().scriptLoadWarnings(false);
    gui->setWaitSlice(std::chrono::milliseconds(100));
    ASSERT_TRUE(settle());
    EXPECT_EQ(command->editor(), nullptr);
    ASSERT_EQ(titlesAsked(), (std::vector<std::string>{"VelLox warning...", "Import Profiles"}));
    EXPECT_EQ(services.alerts().requests()[1].message,
              "You stopped waiting for the server: the import profiles were not read, so the editor does not open.");
    EXPECT_TRUE(sentOf({"CHECKOUT"}).empty());
    EXPECT_TRUE(command->canEditImportProfiles()) << "the next try may open it";
}

// Follows a run with no edits from the check-out to the give-back: both profiles are taken, and
// both are returned without a check-in.
TEST_F(ImportProfilesCommandTest, AnUnchangedRunGivesEveryCheckOutBackAndAsksNothing)
{
    command->onImportProfiles();
    ImportProfileMaintenanceController* editor = command->editor();
    ASSERT_TRUE(editor);
    // The command refuses a second run while its editor is up; the same check is true again at the
    // end.
    EXPECT_FALSE(command->canEditImportProfiles()) << "one editor at a time";
    EXPECT_EQ(sentOf({"CHECKOUT"}),
              (std::vector<std::string>{"CHECKOUT Invoices.importprofile.xml", "CHECKOUT Receipts.importprofile.xml"}));
    // The editor reads the working copies the check-out brought, and may write them.
    const auto invoices = profile(*editor, QStringLiteral("Invoices"));
    ASSERT_TRUE(invoices);
    EXPECT_EQ(invoices->description, QStringLiteral("Supplier invoices"));
    // The copy is writable because the check-out succeeded.
    EXPECT_TRUE(invoices->canWrite);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget(), &window);

    s_emulator->clearRequests();
    close(editor);
    EXPECT_TRUE(services.alerts().requests().empty());
    auto sent = sentOf(kServerChanges);
    // The order of the give-backs is not part of the rule, so both are sorted before comparing.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"UNCHECKOUT Invoices.importprofile.xml",
                                              "UNCHECKOUT Receipts.importprofile.xml"}));
    EXPECT_EQ(checkedOutOnServer(std::string(kProfiles) + "Invoices.importprofile.xml"), "");
    // The menu is refreshed once at the end even though nothing was changed.
    EXPECT_EQ(menuRefreshes, 1);
    EXPECT_EQ(command->editor(), nullptr);
    EXPECT_TRUE(command->canEditImportProfiles());
}

// A profile whose copy does not parse is shown read-only, cannot be changed through the tree, and is given
// back at the end like an unchanged one.
TEST_F(ImportProfilesCommandTest, AProfileThatDoesNotParseIsGivenBack)
{
    // Replaces the good profile from the set-up with one whose elements are not closed. It is
    // deleted first, so the upload creates it anew.
    asAdmin([this] {
        const std::string path = std::string(kProfiles) + "Receipts.importprofile.xml";
        DavClient::ClientDELETE::send(connection, url(path));
        upload(path, "<importprofile><rules>");
    });
    command->onImportProfiles();
    ImportProfileMaintenanceController* editor = command->editor();
    ASSERT_TRUE(editor);
    const auto receipts = profile(*editor, QStringLiteral("Receipts"));
    ASSERT_TRUE(receipts);
    // The check-out itself went through; it is the failed parse that makes the profile read-only.
    EXPECT_FALSE(receipts->canWrite);
    selectProfile(*editor, QStringLiteral("Receipts"));
    EXPECT_FALSE(editor->findChild<QWidget*>("treeControl")->isEnabled());
    selectProfile(*editor, QStringLiteral("Invoices"));
    // The control follows the selected profile, so it must come back when a writable one is
    // picked.
    EXPECT_TRUE(editor->findChild<QWidget*>("treeControl")->isEnabled());

    s_emulator->clearRequests();
    close(editor);
    auto sent = sentOf(kServerChanges);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"UNCHECKOUT Invoices.importprofile.xml",
                                              "UNCHECKOUT Receipts.importprofile.xml"}));
    EXPECT_EQ(checkedOutOnServer(std::string(kProfiles) + "Receipts.importprofile.xml"), "");
}

// One profile of each kind goes through the same close: Receipts unchanged, Invoices changed and
// Orders new.
TEST_F(ImportProfilesCommandTest, SavedChangesAreReleasedCheckedInAndUploadedInThatOrder)
{
    command->onImportProfiles();
    ImportProfileMaintenanceController* editor = command->editor();
    ASSERT_TRUE(editor);
    describeInvoicesAsBills(*editor);
    ASSERT_TRUE(profile(*editor, QStringLiteral("Invoices"))->changedThisRun);
    // "L:" makes the new profile start with a destination folder, so it is complete and closing
    // asks only about saving.
    editor->addNewProfile(QStringLiteral("Orders"), QStringLiteral("~/Orders"), QStringLiteral("L:/Contents"));

    s_emulator->clearRequests();
    // The first button saves.
    answer(0);
    close(editor);
    ASSERT_EQ(titlesAsked(), std::vector<std::string>{"Changes pending..."});
    EXPECT_EQ(services.alerts().requests()[0].message, "Save changes now?");
    // The upload comes last and may start after the close has settled, so its request is waited
    // for before the log is read.
    ASSERT_TRUE(QTest::qWaitFor([] { return !sentOf({"PUT"}).empty(); }, 20000));
    settle();
    const auto sent = sentOf(kServerChanges);
    const long count = static_cast<long>(sent.size());
    for (const char* request : {"UNCHECKOUT Receipts.importprofile.xml", "CHECKIN Invoices.importprofile.xml",
                                "PUT Orders.importprofile.xml"})
        EXPECT_LT(position(sent, request), count) << request;
    // Equal to the count means not found, so the changed profile was not released as well as
    // checked in.
    EXPECT_EQ(position(sent, "UNCHECKOUT Invoices.importprofile.xml"), count) << "a changed profile is checked in";
    EXPECT_LT(position(sent, "UNCHECKOUT Receipts.importprofile.xml"),
              position(sent, "CHECKIN Invoices.importprofile.xml"));
    EXPECT_LT(position(sent, "CHECKIN Invoices.importprofile.xml"), position(sent, "PUT Orders.importprofile.xml"));
    EXPECT_NE(onServer("Invoices.importprofile.xml").find("<description>Bills</description>"), std::string::npos)
        << onServer("Invoices.importprofile.xml");
    EXPECT_NE(onServer("Orders.importprofile.xml").find("<profiletype>Orders</profiletype>"), std::string::npos);
    bool checkinComment = false;
    bool putComment = false;
    // The two remarks travel in the request bodies, so the whole log is searched for them without
    // fixing which request carries which.
    for (const auto& request : s_emulator->requests()) {
        checkinComment |= request.body.find("Modified in Import Profile Manager") != std::string::npos;
        putComment |= request.body.find("Created in Import Profile Manager") != std::string::npos;
    }
    EXPECT_TRUE(checkinComment);
    EXPECT_TRUE(putComment);
    // (This reads the server with a sign-in of its own, which clears the request log.)
    EXPECT_EQ(checkedOutOnServer(std::string(kProfiles) + "Invoices.importprofile.xml"), "");
    EXPECT_EQ(menuRefreshes, 1);
    // The flag was taken during the refresh itself; looking at the server now could not show the
    // order.
    EXPECT_TRUE(ordersOnServerAtRefresh)
        << "the Import menu read the folder before the new profile was there";
}

// A check-out from before the run belongs to the user's own work, so the editor may change the
// local copy but leaves the server's side of it alone.
TEST_F(ImportProfilesCommandTest, AProfileCheckedOutBeforeIsChangedLocallyOnly)
{
    const std::string name = "Invoices.importprofile.xml";
    // The same administrator holds it, so this is not the case of another user that keeps the
    // editor closed.
    checkOutOnServer(std::string(kProfiles) + name, "admin");
    const QString local = gui->localPath().toLocalFile() + QStringLiteral("VelLoxConfig/ImportProfiles/");
    // The set-up removed this folder, so it has to be made again before the copy is written.
    QDir().mkpath(local);
    {
        // The block closes the file, so its content is complete before the command reads it.
        QFile copy(local + QString::fromStdString(name));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(kInvoices);
    }
    s_emulator->clearRequests();
    command->onImportProfiles();
    ImportProfileMaintenanceController* editor = command->editor();
    ASSERT_TRUE(editor);
    // Only the free profile is checked out; taking the other again is not needed.
    EXPECT_EQ(sentOf({"CHECKOUT"}), std::vector<std::string>{"CHECKOUT Receipts.importprofile.xml"});
    EXPECT_TRUE(profile(*editor, QStringLiteral("Invoices"))->checkedoutPriorToThis);
    describeInvoicesAsBills(*editor);

    s_emulator->clearRequests();
    answer(0);
    close(editor);
    ASSERT_EQ(titlesAsked(), std::vector<std::string>{"Changes pending..."});
    EXPECT_EQ(services.alerts().requests()[0].message,
              "Save changes now?\n\n(Profiles previously checked out will only be changed locally)");
    QFile written(local + QString::fromStdString(name));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<description>Bills</description>"));
    // Neither a check-in, an upload nor a give-back for Invoices: the edit stays in the local
    // copy, and only the check-out made by this run is returned.
    EXPECT_EQ(sentOf(kServerChanges), std::vector<std::string>{"UNCHECKOUT Receipts.importprofile.xml"});
    EXPECT_EQ(checkedOutOnServer(std::string(kProfiles) + name), "admin");
}

// The save is done before any request goes out, so a failure leaves the server untouched and the
// editor open.
TEST_F(ImportProfilesCommandTest, AProfileThatCannotBeWrittenStopsTheCloseAndIsNotCheckedIn)
{
    command->onImportProfiles();
    ImportProfileMaintenanceController* editor = command->editor();
    ASSERT_TRUE(editor);
    describeInvoicesAsBills(*editor);
    // Something that is no file stands where the working copy goes.
    const QString copy = editor->workingFolder() + QStringLiteral("/Invoices.importprofile.xml");
    // The file has to go first, because a folder cannot be made under a name in use. A folder
    // cannot be opened for writing whoever runs the test, which permissions alone would not
    // ensure.
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_TRUE(QDir().mkdir(copy));

    const Platform::AlertRequest error = closeIntoTheSaveError(*editor);
    EXPECT_TRUE(error.message.contains(QStringLiteral("Invoices"))) << error.message.toStdString();
    // There is only one way on, back to the edit; going ahead would check in a copy without the
    // changes.
    EXPECT_EQ(error.buttons, QStringList{"Return to Edit"});
    EXPECT_EQ(command->editor(), editor) << "back to editing";
    // Not even the unchanged Receipts is given back, as editing goes on and may still change it.
    EXPECT_TRUE(sentOf(kServerChanges).empty());
    EXPECT_EQ(menuRefreshes, 0);

    // Once it can be written, the close checks it in.
    ASSERT_TRUE(QDir().rmdir(copy));
    // One reply is enough this time, since the save meets no error.
    answer(0);
    close(editor);
    auto sent = sentOf(kServerChanges);
    std::sort(sent.begin(), sent.end());
    // The check-in sends the working copy first.
    EXPECT_EQ(sent, (std::vector<std::string>{"CHECKIN Invoices.importprofile.xml", "PUT Invoices.importprofile.xml",
                                              "UNCHECKOUT Receipts.importprofile.xml"}));
    EXPECT_NE(onServer("Invoices.importprofile.xml").find("<description>Bills</description>"), std::string::npos);
}

// Unlike a single file that cannot be written, a missing folder leaves the user the choice to try
// the save all the same.
TEST_F(ImportProfilesCommandTest, AWorkingFolderThatCannotBeMadeAsksWhetherToTryAnyway)
{
    command->onImportProfiles();
    ImportProfileMaintenanceController* editor = command->editor();
    ASSERT_TRUE(editor);
    describeInvoicesAsBills(*editor);
    // A file stands where the working folder goes.
    const QString folder = editor->workingFolder();
    const QString aside = folder + QStringLiteral(".aside");
    // The folder is moved and not deleted, so the working copies are still there when it is put
    // back.
    ASSERT_TRUE(QDir().rename(folder, aside));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Opening it has created the empty file; it is closed at once and only its presence matters.
    blocker.close();

    const Platform::AlertRequest error = closeIntoTheSaveError(*editor);
    EXPECT_EQ(error.buttons, (QStringList{"Return to Edit", "Try anyway!"}));
    EXPECT_EQ(command->editor(), editor) << "back to editing";
    EXPECT_TRUE(sentOf(kServerChanges).empty());
    // Escape and the window's close button return to the edit rather than try the save.
    const auto ending = VelLox::Test::endingAnswers(error);
    // Index 0 is "Return to Edit", so leaving the alert without a choice never starts the save.
    EXPECT_EQ(ending.escape, 0);
    EXPECT_EQ(ending.close, 0);

    // The blocking file must be gone before the folder can take its name again.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(aside, folder));
    answer(0);
    close(editor);
    EXPECT_NE(onServer("Invoices.importprofile.xml").find("<description>Bills</description>"),
              std::string::npos);
}

// Here the check-out fails only once it is sent, after the command has found nobody holding a
// profile, so the editor opens with the others writable.
TEST_F(ImportProfilesCommandTest, AProfileTheCheckOutLeftWithAnotherUserIsReadOnly)
{
    // The server refuses the check-out as it does for a profile someone took just before.
    VelLox::Test::Emulator::Fault fault;
    // The fault applies to the check-out of this one path; 423 is the HTTP status for a locked
    // resource.
    fault.method = "CHECKOUT";
    fault.path = std::string(kProfiles) + "Receipts.importprofile.xml";
    fault.status = 423;
    fault.message = "Receipts.importprofile.xml is checked out by admin2";
    s_emulator->addFault(fault);
    // More replies are queued than may be needed, because the number of alerts on the way is not
    // what this test fixes.
    for (int i = 0; i < 4; ++i)
        answer(0);
    command->onImportProfiles();
    ImportProfileMaintenanceController* editor = command->editor();
    ASSERT_TRUE(editor);
    const auto receipts = profile(*editor, QStringLiteral("Receipts"));
    ASSERT_TRUE(receipts);
    EXPECT_FALSE(receipts->canWrite);
    EXPECT_TRUE(profile(*editor, QStringLiteral("Invoices"))->canWrite);
    selectProfile(*editor, QStringLiteral("Receipts"));
    // The fields are off as for any other read-only profile.
    EXPECT_FALSE(editor->descriptionField()->isEnabled());

    s_emulator->clearRequests();
    close(editor);
    // Receipts was never checked out by this run, so there is nothing to give back for it.
    EXPECT_EQ(sentOf(kServerChanges), std::vector<std::string>{"UNCHECKOUT Invoices.importprofile.xml"});
}

// With a real server behind the editor, the picker has tags to offer and property names can be
// turned into display names.
TEST_F(ImportProfilesCommandTest, TheTagPickerOffersTheServersTagsAndTheTableShowsTheirNames)
{
    command->onImportProfiles();
    ImportProfileMaintenanceController* editor = command->editor();
    ASSERT_TRUE(editor);
    selectProfile(*editor, QStringLiteral("Invoices"));
    editor->onAddOrDeleteStartTag(0);
    ASSERT_TRUE(editor->tagPicker());
    EXPECT_TRUE(editor->tagPicker()->isVisible());
    VelLox::Test::grabToPng(editor->tagPicker(), "ImportProfileEditorTagPicker");
    // OK on the picker's first tag and value.
    QPushButton* ok = nullptr;
    // The button is found by its text, and hidden ones are passed over so that the click lands on
    // the one the user would see.
    for (QPushButton* button : editor->tagPicker()->findChildren<QPushButton*>())
        if (button->text() == "OK" && button->isVisible())
            ok = button;
    ASSERT_TRUE(ok);
    ok->click();
    QTableWidget* table = editor->detailsDestinationTagsTableView();
    // The picked tag may reach the table after the click has returned, so the row is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 1; }, 10000));
    EXPECT_EQ(table->item(0, 0)->text(), "Account") << "the tag's display name";
    EXPECT_EQ(table->item(0, 1)->text(), "Acme Ltd");
    const auto& tags = profile(*editor, QStringLiteral("Invoices"))->importProfileDestination->tags;
    ASSERT_EQ(tags.size(), 1u);
    // The table shows "Account", but the profile keeps the full property name with its prefix,
    // which is what gets written to the file.
    EXPECT_TRUE(tags[0]->tagName->contains(u':')) << "the property name is stored";
    VelLox::Test::grabToPng(editor, "ImportProfileEditorStartTagsServer");
    // The tag was added only to look at it, so the first reply is not the 0 that would save the
    // change.
    answer(1);
    answer(0);
    close(editor);
}

} // namespace
} // namespace VelLox::App::Test
