// The window's document side against the emulator: check-outs raced by other clients, Save and its failures,
// the roads of Cancel, new accounts and removed accounts.
#include "app/mailimport/EmailImportEditor.h"
#include "app/mailimport/EmailImportTestSupport.h"
#include "app/commands/GuiAction_get.h"
#include "app/mailimport/NSTableViewExController.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/RecordingController.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/AlertBuilder.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>

namespace VelLox::App {
namespace {

using MailImportTesting::press;
using Gui::GuiDavClient;
using EmailImportXml::attribute;

const std::string s_email = "/VelLoxConfig/Sync/Email/";
const std::string s_sales = s_email + "bob/Sales.emailsync.xml";
const std::string s_work = s_email + "alice/Work.emailsync.xml";
const std::string s_holiday = s_email + "alice/Holiday.emailsync.xml";
const std::string s_defaults = s_email + "emailsync.xml";

class EmailImportSaveTest : public MailImportTesting::EmailImportEmulatorTest
{
protected:
    // The menu command's steps, every heading opened, the window shown.
    EmailImportManager* open(GuiDavClient* connection)
    {
        controller.client = connection;
        EmailImportManager* made = openExpanded(connection);
        if (made)
            made->show();
        return made;
    }

    EmailImportConnectionPtr select(EmailImportManager* manager, const QString& name)
    {
        for (const auto& row : manager->connections())
            if (row->connectionName() == name && row->displayedAsRow() >= 0) {
                manager->connectionTVController()->selectRow(row->displayedAsRow());
                manager->onSelectConnection();
                return row;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }

    // Adds an account through the add panel (its connection test forced past) and waits for its row.
    bool addAccount(EmailImportManager* manager, const QString& user, const QString& account)
    {
        auto* editor = dynamic_cast<EmailImportEditor*>(manager->editorPanels());
        if (!editor)
            return false;
        editor->onAddConnection();
        manager->field("aeaAccountName")->setText(account);
        manager->popup("aeaAssignedUserPopup")->setTitle(user);
        manager->popup("aeaTemplatePopup")->setTitle("Office365");
        editor->onChangeTemplate(manager->popup("aeaTemplatePopup"));
        manager->field("aeaUsername")->setText(user + "@example.com");
        manager->field("aeaPassword")->setText("pw");
        services.alerts().answer(press(1)); // "Test Failed... ": "Force"
        editor->onNextAddConnection();
        return waitFor([&] {
            for (const auto& row : manager->connections())
                if (row->connectionName() == user + u'/' + account)
                    return true;
            return false;
        });
    }

    // Selects the row and starts the edit's check-out; whether the row's document (or the defaults document for
    // an entry without one) is then checked out to the window's user.
    bool checkOut(EmailImportManager* manager, const QString& name, const QString& edit)
    {
        const auto row = select(manager, name);
        if (!row)
            return false;
        controller.client = manager->davConnection();
        manager->setEdit(edit);
        manager->checkout();
        const auto document = row->guiDavObject() ? row->guiDavObject() : manager->defaultsDocument();
        // The edit is carried out by the check-out's completion, which also hides the busy indicator.
        return waitFor([&] {
            return EmailImportConnection::isCheckedOutToMe(document, manager->davConnection()) &&
                   manager->findChild<QWidget*>("busyIndicator")->isHidden();
        });
    }

    static QJsonObject stateOf(const std::string& path)
    {
        QFile file(QString::fromStdString((s_emulator->repository() / "state.json").string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value("objects")
            .toObject()
            .value(QString::fromStdString(path.substr(1)))
            .toObject();
    }
    static QString holder(const std::string& path) { return stateOf(path).value("checked_out").toString(); }
    static qsizetype versions(const std::string& path) { return stateOf(path).value("versions").toArray().size(); }
    static bool onServer(const std::string& path)
    {
        return std::filesystem::exists(s_emulator->repository() / "tree" / path.substr(1));
    }
    static QByteArray textOnServer(const std::string& path)
    {
        QFile file(QString::fromStdString((s_emulator->repository() / "tree" / path.substr(1)).string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString localEmail(GuiDavClient* connection)
    {
        return QDir(connection->localPathOfDavObject(nullptr)).filePath("VelLoxConfig/Sync/Email");
    }

    // The titles of the alerts asked from the first'th on.
    QStringList alertTitles(std::size_t first = 0)
    {
        QStringList out;
        const auto& asked = services.alerts().requests();
        for (std::size_t i = first; i < asked.size(); ++i)
            out << asked[i].title;
        return out;
    }
};

TEST_F(EmailImportSaveTest, ADocumentChangedBeforeItsCheckoutIsReleasedAndRefusedForTheWindowsLife)
{
    EmailImportManager* mine = open(signIn("admin"));
    ASSERT_TRUE(mine);
    // Another administrator returns the account and the defaults document, each as a new version.
    EmailImportManager* other = open(signIn("admin2"));
    ASSERT_TRUE(other);
    // A save returns only what changed: the account is toggled, the defaults' copy changed by hand.
    ASSERT_TRUE(checkOut(other, "bob/Sales", "toggleenabled"));
    ASSERT_TRUE(checkOut(other, "Schedules", ""));
    const QString defaultsCopy = QDir(localEmail(other->davConnection())).filePath("emailsync.xml");
    QFile::setPermissions(defaultsCopy, QFile::ReadOwner | QFile::WriteOwner);
    QFile copy(defaultsCopy);
    ASSERT_TRUE(copy.open(QIODevice::Append));
    copy.write("<!-- changed -->\n");
    copy.close();
    other->onSave();
    ASSERT_EQ(versions(s_sales), 2);
    ASSERT_EQ(versions(s_defaults), 2);

    struct Case
    {
        QString row;
        std::string document;
        // A later change of the refused document, as the user starts it: into the editing state first.
        const char* again;
    };
    // The account's own document, and the defaults document through a system entry.
    for (const Case& entry : {Case{"bob/Sales", s_sales, "eaEditButton"}, Case{"Schedules", s_defaults, "scheduleAdd"}}) {
        SCOPED_TRACE(entry.row.toStdString());
        const auto row = select(mine, entry.row);
        const QString before = row->currentXmlString();
        s_emulator->clearRequests();
        services.alerts().answer({}); // "Version Mismatch"
        controller.client = mine->davConnection();
        mine->setEdit("toggleenabled");
        mine->checkout();
        ASSERT_TRUE(waitFor([&] { return !requests("UNCHECKOUT").empty() && holder(entry.document).isEmpty(); }));
        EXPECT_EQ(lastAlertTitle(), "Version Mismatch");
        EXPECT_EQ(requests("CHECKOUT"), std::vector<std::string>{entry.document});
        EXPECT_EQ(requests("UNCHECKOUT"), std::vector<std::string>{entry.document});
        // The edit was never carried out.
        EXPECT_EQ(row->currentXmlString(), before);
        EXPECT_FALSE(mine->isEditing());

        s_emulator->clearRequests();
        services.alerts().answer({});
        mine->checkout();
        EXPECT_EQ(lastAlertTitle(), "Same Response");
        EXPECT_EQ(lastAlertMessage(), "The file won't unchange");
        EXPECT_TRUE(changingRequests().empty());

        // Refused, the change leaves the window browsing: not stuck with the navigator and Save-all disabled.
        services.alerts().answer({});
        QPushButton* again = mine->button(entry.again);
        ASSERT_TRUE(again->isEnabled());
        const bool couldSave = mine->button("saveAllChangesButton")->isEnabled();
        again->click();
        EXPECT_EQ(lastAlertTitle(), "Same Response");
        EXPECT_FALSE(mine->isEditing());
        EXPECT_TRUE(mine->connectionTVController()->tableView()->isEnabled());
        EXPECT_EQ(mine->button("saveAllChangesButton")->isEnabled(), couldSave);
        EXPECT_TRUE(mine->button("cancelButton")->isEnabled());
        EXPECT_TRUE(changingRequests().empty());
    }
}

TEST_F(EmailImportSaveTest, ADocumentChangedBetweenCheckoutAndSaveIsLeftCheckedOut)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* mine = open(admin);
    ASSERT_TRUE(mine);
    ASSERT_TRUE(checkOut(mine, "bob/Sales", "toggleenabled"));
    // The same administrator in a second process saves the account and checks it out again.
    EmailImportManager* second = open(signIn("admin"));
    ASSERT_TRUE(second);
    ASSERT_TRUE(checkOut(second, "bob/Sales", "toggleenabled"));
    second->onSave();
    ASSERT_EQ(versions(s_sales), 2);
    EmailImportManager* third = open(connections.back().get());
    ASSERT_TRUE(third);
    ASSERT_TRUE(checkOut(third, "bob/Sales", ""));
    ASSERT_EQ(holder(s_sales), "admin");

    ASSERT_TRUE(checkOut(mine, "alice/Work", "toggleenabled"));
    s_emulator->clearRequests();
    services.alerts().answer({}); // the moved document
    controller.client = admin;
    mine->onSave();
    EXPECT_TRUE(alertTitles().contains("Version Mismatch"));
    EXPECT_TRUE(lastAlertMessage().contains("Sales.emailsync.xml")) << lastAlertMessage().toStdString();
    EXPECT_EQ(requests("CHECKIN"), std::vector<std::string>{s_work});
    EXPECT_EQ(versions(s_sales), 2);
    EXPECT_EQ(holder(s_sales), "admin");
}

// Save undoes only the check-outs its own window made: a document the user held before the window opened,
// unchanged there, stays checked out to her.
TEST_F(EmailImportSaveTest, ACheckoutHeldBeforeTheWindowOpenedSurvivesItsSave)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* earlier = open(admin);
    ASSERT_TRUE(earlier);
    ASSERT_TRUE(checkOut(earlier, "alice/Holiday", ""));
    managers.clear();

    EmailImportManager* manager = open(admin);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(checkOut(manager, "alice/Work", ""));
    ASSERT_TRUE(checkOut(manager, "bob/Sales", "toggleenabled"));
    s_emulator->clearRequests();
    controller.client = admin;
    manager->onSave();
    EXPECT_EQ(requests("CHECKIN"), std::vector<std::string>{s_sales});
    EXPECT_EQ(requests("UNCHECKOUT"), std::vector<std::string>{s_work});
    EXPECT_EQ(holder(s_holiday), "admin");
    EXPECT_EQ(holder(s_work), "");
    EXPECT_EQ(versions(s_holiday), 1);
}

TEST_F(EmailImportSaveTest, ADocumentBobHoldsIsNotEdited)
{
    EmailImportManager* mine = open(signIn("admin"));
    ASSERT_TRUE(mine);
    const auto sales = select(mine, "bob/Sales");
    const QString before = sales->currentXmlString();
    // Bob takes the document just before the check-out arrives.
    VelLox::Test::Emulator::Fault fault;
    fault.action = "checkout-to";
    fault.method = "CHECKOUT";
    fault.path = s_sales;
    fault.user = "bob";
    s_emulator->addFault(fault);
    mine->setEdit("toggleenabled");
    services.alerts().answer({});
    mine->checkout();
    ASSERT_TRUE(waitFor([&] {
        return !requests("CHECKOUT").empty() && mine->findChild<QWidget*>("busyIndicator")->isHidden();
    }));
    // Back to browsing, the edit not carried out, and the user told why.
    EXPECT_EQ(lastAlertTitle(), "Checkout");
    EXPECT_EQ(lastAlertMessage(), "The file is checked out to bob!");
    EXPECT_FALSE(mine->isEditing());
    EXPECT_EQ(sales->currentXmlString(), before);
    EXPECT_EQ(holder(s_sales), "bob");
    // Known to be his now: the window says so and asks the server nothing.
    s_emulator->clearRequests();
    services.alerts().answer({});
    mine->checkout();
    EXPECT_EQ(lastAlertTitle(), "Checkout");
    EXPECT_EQ(lastAlertMessage(), "The file is checked out to bob!");
    EXPECT_TRUE(changingRequests().empty());
    EXPECT_EQ(sales->currentXmlString(), before);
}

// Edit on an account whose check-out the server refuses says so, returns to browsing and leaves an earlier
// change still to be saved.
TEST_F(EmailImportSaveTest, ARefusedCheckoutIsShownAndEarlierChangesStaySavable)
{
    EmailImportManager* mine = open(signIn("admin"));
    ASSERT_TRUE(mine);
    ASSERT_TRUE(checkOut(mine, "alice/Holiday", "toggleconnectionstatus"));
    QPushButton* save = mine->button("saveAllChangesButton");
    ASSERT_TRUE(save->isEnabled());
    select(mine, "bob/Sales");
    VelLox::Test::Emulator::Fault fault;
    fault.method = "CHECKOUT";
    fault.path = s_sales;
    fault.status = 403;
    s_emulator->addFault(fault);
    s_emulator->clearRequests();
    const std::size_t asked = services.alerts().requests().size();
    services.alerts().answer({});
    QPushButton* edit = mine->button("eaEditButton");
    ASSERT_TRUE(edit->isEnabled());
    edit->click();
    ASSERT_TRUE(waitFor([&] {
        return !requests("CHECKOUT").empty() && mine->findChild<QWidget*>("busyIndicator")->isHidden();
    }));
    EXPECT_EQ(alertTitles(asked), QStringList{"VelLox"});
    EXPECT_EQ(lastAlertMessage(), "Unable to checkout file");
    EXPECT_FALSE(mine->isEditing());
    EXPECT_FALSE(mine->button("eaConfirmButton")->isEnabled());
    EXPECT_TRUE(save->isEnabled()) << "the change to Holiday can still be saved";
}

TEST_F(EmailImportSaveTest, ASecondAdministratorsSaveLeavesTheDocumentTheFirstHolds)
{
    EmailImportManager* first = open(signIn("admin"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(checkOut(first, "bob/Sales", "toggleenabled"));
    EmailImportManager* second = open(signIn("admin2"));
    ASSERT_TRUE(second);
    ASSERT_TRUE(checkOut(second, "alice/Work", "toggleenabled"));
    s_emulator->clearRequests();
    second->onSave();
    EXPECT_EQ(requests("CHECKIN"), std::vector<std::string>{s_work});
    EXPECT_EQ(holder(s_sales), "admin");
    EXPECT_EQ(versions(s_sales), 1);
}

struct FailedCheckin
{
    const char* name;
    const char* action;
    const char* method;
    int status;
    // A cut upload leaves the server's content; a refused CHECKIN keeps what the PUT gave the check-out.
    bool contentKept;
};

class EmailImportFailedCheckinTest : public EmailImportSaveTest, public ::testing::WithParamInterface<FailedCheckin>
{
};

TEST_P(EmailImportFailedCheckinTest, KeepsTheServersVersionsTheCheckoutTheEditsAndTheMarkedAccount)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* manager = open(admin);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(checkOut(manager, "bob/Sales", "toggleenabled"));
    ASSERT_TRUE(checkOut(manager, "alice/Holiday", "toggleconnectionstatus"));
    const QByteArray before = textOnServer(s_sales);
    VelLox::Test::Emulator::Fault fault;
    fault.action = GetParam().action;
    fault.method = GetParam().method;
    fault.status = GetParam().status;
    fault.message = "Refused by the test";
    fault.path = s_sales;
    fault.times = 0;
    s_emulator->addFault(fault);
    s_emulator->clearRequests();
    // The processor's error with the server's reason, then the window's own account of what was not returned.
    services.alerts().answer({});
    services.alerts().answer({});
    manager->onSave();
    EXPECT_TRUE(alertTitles().contains("Error in save")) << alertTitles().join(", ").toStdString();
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(versions(s_sales), 1);
    if (GetParam().contentKept) {
        EXPECT_EQ(textOnServer(s_sales), before);
    }
    // One account of what was returned and what was not.
    const QString message = services.alerts().requests().back().message;
    EXPECT_EQ(services.alerts().requests().back().title, "Error in save");
    EXPECT_TRUE(message.contains("Not checked in:\nSales.emailsync.xml")) << message.toStdString();
    EXPECT_TRUE(message.contains("Checked in:\nHoliday.emailsync.xml\n")) << message.toStdString();
    EXPECT_EQ(holder(s_sales), "admin");
    // The marked account stays where it is; the edits stay in the window and in the local copy.
    EXPECT_TRUE(requests("MOVE").empty());
    EXPECT_TRUE(requests("DELETE").empty());
    EXPECT_TRUE(onServer(s_holiday));
    EXPECT_EQ(attribute(select(manager, "bob/Sales")->xmlElement(), "hold"), "yes");
    QFile local(QDir(localEmail(admin)).filePath("bob/Sales.emailsync.xml"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_TRUE(local.readAll().contains("hold=\"yes\""));
}

INSTANTIATE_TEST_SUITE_P(Faults, EmailImportFailedCheckinTest,
                         ::testing::Values(FailedCheckin{"CutMidPut", "close-mid-request", "PUT", 0, true},
                                           FailedCheckin{"RefusedCheckin", "status", "CHECKIN", 403, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Save-all's wait can end before its check-in does (the question about a long wait answered "No", or a
// check-in still being planned): nothing is reported as not checked in while it runs, and its end closes the
// window as a quick check-in does.
TEST_F(EmailImportSaveTest, ACheckinOutlastingTheWaitFinishesTheSave)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* manager = open(admin);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(checkOut(manager, "bob/Sales", "toggleenabled"));
    VelLox::Test::Emulator::Fault slow;
    slow.action = "stall";
    slow.method = "CHECKIN";
    slow.path = s_sales;
    slow.seconds = 2;
    s_emulator->addFault(slow);
    const std::size_t asked = services.alerts().requests().size();
    manager->button("saveAllChangesButton")->click();
    EXPECT_EQ(alertTitles(asked), QStringList{});
    ASSERT_TRUE(waitFor([&] { return !manager->isVisible(); }));
    s_emulator->clearFaults();
    EXPECT_EQ(alertTitles(asked), QStringList{});
    EXPECT_TRUE(holder(s_sales).isEmpty());
    EXPECT_EQ(versions(s_sales), 2);
}

TEST_F(EmailImportSaveTest, AnUnwritableLocalFolderStopsTheSaveBeforeAnythingIsSent)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* manager = open(admin);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(checkOut(manager, "alice/Work", "toggleenabled"));
    ASSERT_TRUE(checkOut(manager, "bob/Sales", "toggleenabled"));
    // A file where bob's folder was: nothing can be written there (whatever rights the test runs with).
    const QString folder = QDir(localEmail(admin)).filePath("bob");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    s_emulator->clearRequests();
    services.alerts().answer({});
    manager->onSave();
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(lastAlertTitle(), "Error in save");
    // Nothing is checked in, not even the account written before.
    EXPECT_TRUE(changingRequests().empty());
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(holder(s_sales), "admin");
    EXPECT_EQ(holder(s_work), "admin");
    QFile::remove(folder);
}

struct CancelRoad
{
    const char* name;
    int button;
    bool closes;
    const char* holderAfter;
    bool written;
};

class EmailImportCancelTest : public EmailImportSaveTest, public ::testing::WithParamInterface<CancelRoad>
{
};

TEST_P(EmailImportCancelTest, ChangesPendingOffersThreeRoads)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* manager = open(admin);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(checkOut(manager, "bob/Sales", "toggleenabled"));
    const QString local = QDir(localEmail(admin)).filePath("bob/Sales.emailsync.xml");
    s_emulator->clearRequests();
    services.alerts().answer(press(GetParam().button));
    manager->onCancel();
    EXPECT_EQ(lastAlertTitle(), "Changes pending");
    EXPECT_EQ(lastAlertMessage(), "1 file(s) are checked out?");
    // Escape and the window's close button return to the edit: nothing is undone or written.
    const auto ending = VelLox::Test::endingAnswers(services.alerts().requests().back());
    EXPECT_EQ(ending.escape, 0);
    EXPECT_EQ(ending.close, 0);
    const QString expected = GetParam().holderAfter;
    ASSERT_TRUE(waitFor([&] { return holder(s_sales) == expected; }));
    EXPECT_EQ(manager->isVisible(), !GetParam().closes);
    EXPECT_TRUE(requests("CHECKIN").empty());
    EXPECT_EQ(versions(s_sales), 1);
    QFile file(local);
    const bool written = file.open(QIODevice::ReadOnly) && file.readAll().contains("hold=\"yes\"");
    EXPECT_EQ(written, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Roads, EmailImportCancelTest,
                         ::testing::Values(CancelRoad{"ReturnToEdit", 0, false, "admin", false},
                                           CancelRoad{"UndoChanges", 1, true, "", false},
                                           CancelRoad{"KeepFilesCheckedOut", 2, true, "admin", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmailImportSaveTest, ANewAccountOfAUserWithoutAFolderMakesTheFolderAndUploadsReadOnly)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* manager = open(admin);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(addAccount(manager, "dana", "Home"));
    ASSERT_FALSE(onServer(s_email + "dana"));
    s_emulator->clearRequests();
    controller.client = admin;
    manager->onSave();
    const std::string account = s_email + "dana/Home.emailsync.xml";
    EXPECT_EQ(requests("MKCOL"), std::vector<std::string>{s_email + "dana/"});
    EXPECT_EQ(requests("PUT"), std::vector<std::string>{account});
    EXPECT_TRUE(textOnServer(account).contains("dana@example.com"));
    const auto mode = std::filesystem::status(QDir(localEmail(admin)).filePath("dana/Home.emailsync.xml").toStdString())
                          .permissions();
    EXPECT_EQ(mode, std::filesystem::perms::owner_read);
    EXPECT_FALSE(manager->isVisible());
}

struct NewAccountsRoad
{
    const char* name;
    bool salesCheckedOut;
    std::vector<int> buttons;
    QStringList questions;
    bool closes;
    // The kept check-out's edit written locally.
    bool written;
};

class EmailImportNewAccountsCancelTest : public EmailImportSaveTest,
                                         public ::testing::WithParamInterface<NewAccountsRoad>
{
};

// A new account is only in the window: whichever road Cancel takes, nothing of it reaches the server, not even
// when the check-outs are kept and written.
TEST_P(EmailImportNewAccountsCancelTest, NothingOfTheNewAccountsIsSent)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* manager = open(admin);
    ASSERT_TRUE(manager);
    if (GetParam().salesCheckedOut) {
        ASSERT_TRUE(checkOut(manager, "bob/Sales", "toggleenabled"));
    }
    ASSERT_TRUE(addAccount(manager, "dana", "Home"));
    ASSERT_TRUE(addAccount(manager, "alice", "Spare"));
    const std::size_t asked = services.alerts().requests().size();
    s_emulator->clearRequests();
    for (const int button : GetParam().buttons)
        services.alerts().answer(press(button));
    controller.client = admin;
    manager->onCancel();
    ASSERT_EQ(alertTitles(asked), GetParam().questions);
    EXPECT_EQ(services.alerts().requests()[asked].message, "2 new account(s) pending?");
    EXPECT_EQ(services.alerts().requests()[asked].buttons, QStringList({"Return to Edit", "Continue with Cancel"}));
    // Escape and the window's close button return to the edit and lose nothing.
    const auto ending = VelLox::Test::endingAnswers(services.alerts().requests()[asked]);
    EXPECT_EQ(ending.escape, 0);
    EXPECT_EQ(ending.close, 0);
    const auto question = Platform::AlertBuilder::build(services.alerts().requests()[asked], nullptr);
    EXPECT_FALSE(VelLox::Test::grabToPng(question.get(), "email-import-new-accounts-question").isEmpty());
    EXPECT_EQ(manager->isVisible(), !GetParam().closes);
    EXPECT_TRUE(changingRequests().empty());
    EXPECT_FALSE(onServer(s_email + "dana"));
    EXPECT_FALSE(onServer(s_email + "alice/Spare.emailsync.xml"));
    EXPECT_FALSE(QFile::exists(QDir(localEmail(admin)).filePath("dana/Home.emailsync.xml")));
    EXPECT_FALSE(QFile::exists(QDir(localEmail(admin)).filePath("alice/Spare.emailsync.xml")));
    if (GetParam().salesCheckedOut) {
        EXPECT_EQ(holder(s_sales), "admin");
        QFile sales(QDir(localEmail(admin)).filePath("bob/Sales.emailsync.xml"));
        ASSERT_TRUE(sales.open(QIODevice::ReadOnly));
        EXPECT_EQ(sales.readAll().contains("hold=\"yes\""), GetParam().written);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, EmailImportNewAccountsCancelTest,
    ::testing::Values(NewAccountsRoad{"ReturnToEdit", false, {0}, {"New Accounts have not been saved"}, false, false},
                      NewAccountsRoad{"ContinueWithCancel", false, {1}, {"New Accounts have not been saved"}, true, false},
                      NewAccountsRoad{"ContinueThenReturnToEdit", true, {1, 0},
                                      {"New Accounts have not been saved", "Changes pending"}, false, false},
                      NewAccountsRoad{"ContinueThenKeepFilesCheckedOut", true, {1, 2},
                                      {"New Accounts have not been saved", "Changes pending"}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmailImportSaveTest, AUserFolderThatCannotBeMadeStopsTheSaveAndASecondSaveFinishesIt)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* manager = open(admin);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(checkOut(manager, "bob/Sales", "toggleenabled"));
    // alice has her folder, dana none yet; the account added last is listed, and so written, first.
    ASSERT_TRUE(addAccount(manager, "dana", "Home"));
    ASSERT_TRUE(addAccount(manager, "alice", "Spare"));
    VelLox::Test::Emulator::Fault fault;
    fault.method = "MKCOL";
    fault.path = s_email + "dana";
    fault.status = 403;
    fault.message = "Refused by the test";
    s_emulator->addFault(fault);
    s_emulator->clearRequests();
    const std::size_t asked = services.alerts().requests().size();
    services.alerts().answer({}); // "Unable to create folder"
    controller.client = admin;
    manager->onSave();
    ASSERT_GT(services.alerts().requests().size(), asked);
    EXPECT_EQ(lastAlertTitle(), "Unable to create folder");
    const auto box = Platform::AlertBuilder::build(services.alerts().requests().back(), nullptr);
    EXPECT_FALSE(VelLox::Test::grabToPng(box.get(), "email-import-unable-to-create-folder").isEmpty());
    // One account of what reached the server and what did not.
    EXPECT_TRUE(lastAlertMessage().contains("Saved:\nSpare.emailsync.xml\n")) << lastAlertMessage().toStdString();
    EXPECT_TRUE(lastAlertMessage().contains("Not saved:\nHome.emailsync.xml\nSales.emailsync.xml"))
        << lastAlertMessage().toStdString();
    EXPECT_EQ(requests("PUT"), std::vector<std::string>{s_email + "alice/Spare.emailsync.xml"});
    EXPECT_EQ(requests("MKCOL"), std::vector<std::string>{s_email + "dana/"});
    EXPECT_TRUE(requests("CHECKIN").empty());
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(holder(s_sales), "admin");
    EXPECT_EQ(versions(s_sales), 1);

    // The refusal was once: Save again makes the folder, uploads the rest and checks in.
    s_emulator->clearRequests();
    manager->onSave();
    EXPECT_EQ(requests("MKCOL"), std::vector<std::string>{s_email + "dana/"});
    EXPECT_EQ(requests("PUT"), (std::vector<std::string>{s_email + "dana/Home.emailsync.xml", s_sales}));
    EXPECT_EQ(requests("CHECKIN"), std::vector<std::string>{s_sales});
    EXPECT_TRUE(textOnServer(s_email + "dana/Home.emailsync.xml").contains("dana@example.com"));
    EXPECT_FALSE(manager->isVisible());
}

// Edit, Confirm and Save of an account write back the document as it was read, byte for byte, apart from the
// field the user changed; the sign-in choice shows what it showed before.
TEST_F(EmailImportSaveTest, AConfirmedAccountIsSavedAsReadApartFromItsEdit)
{
    struct Case
    {
        QString row;
        std::string document;
        QString user; // typed into the user name; empty: nothing edited
    };
    const Case cases[] = {{"bob/Sales", s_sales, ""},         {"alice/Holiday", s_holiday, ""},
                          {"alice/Work", s_work, ""},         {"bob/Sales", s_sales, "bob.sales"},
                          {"alice/Holiday", s_holiday, "al"}, {"alice/Work", s_work, "alice@work"}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.row + " " + c.user).toStdString());
        const QByteArray before = textOnServer(c.document);
        GuiDavClient* admin = signIn("admin");
        EmailImportManager* manager = open(admin);
        ASSERT_TRUE(manager);
        auto* editor = dynamic_cast<EmailImportEditor*>(manager->editorPanels());
        ASSERT_TRUE(editor);
        const auto row = select(manager, c.row);
        ASSERT_TRUE(row);
        const QString signInKind = manager->popup("eaOauthPopup")->title();
        const QString oldUser = attribute(row->xmlElement(), "user");
        editor->onEditConnection();
        ASSERT_TRUE(waitFor([&] { return manager->button("eaConfirmButton")->isEnabled(); }));
        if (!c.user.isEmpty())
            manager->field("eaUsername")->setText(c.user);
        editor->onConfirmEditConnection();
        EXPECT_FALSE(manager->isEditing());
        EXPECT_EQ(manager->popup("eaOauthPopup")->title(), signInKind);
        controller.client = admin;
        manager->onSave();
        ASSERT_EQ(holder(c.document), "");
        QByteArray expected = before;
        if (!c.user.isEmpty())
            expected.replace("user=\"" + oldUser.toUtf8() + "\"", "user=\"" + c.user.toUtf8() + "\"");
        EXPECT_EQ(textOnServer(c.document).toStdString(), expected.toStdString());
        managers.clear();
    }
}

TEST_F(EmailImportSaveTest, AMarkedAccountIsTrashedByItsOwnDocumentWhateverTheBrowserHolds)
{
    GuiDavClient* admin = signIn("admin");
    EmailImportManager* manager = open(admin);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(checkOut(manager, "alice/Holiday", "toggleconnectionstatus"));
    ASSERT_TRUE(select(manager, "alice/Holiday")->isDeleting());
    // The browser shows another account's document selected.
    controller.selection = {select(manager, "alice/Work")->guiDavObject()};
    controller.client = admin;
    s_emulator->clearRequests();
    services.alerts().answer(press(0)); // the command's own question: move it to the trash
    manager->onSave();
    ASSERT_TRUE(waitFor([&] { return !onServer(s_holiday); }));
    const QString question = lastAlertTitle() + lastAlertMessage();
    EXPECT_TRUE(question.contains("Holiday.emailsync.xml")) << question.toStdString();
    EXPECT_EQ(requests("CHECKIN"), std::vector<std::string>{s_holiday});
    EXPECT_TRUE(onServer(s_work));
    EXPECT_TRUE(onServer(s_sales));
    EXPECT_FALSE(manager->isVisible());
}

// "No" to "taking a long time to respond" while the window reads its accounts or saves: it stops there, says
// what it did not do, and sends nothing of that work later.
TEST_F(EmailImportSaveTest, NoToWaitingStopsTheWorkThatWaitedAndSaysWhatWasNotDone)
{
    struct Case
    {
        const char* name;
        const char* login;
        // Brings the window to the step whose wait is given up, queueing the answers to its own questions;
        // then the step itself.
        std::function<bool(GuiDavClient*)> prepare;
        std::function<void()> step;
        // The stalled request.
        std::string method;
        std::string stalled;
        QString message;
        // "METHOD target" of the work that must not go out after the No.
        std::vector<std::string> neverSent;
    };
    const QString stopped = "You stopped waiting for the server: ";
    std::unique_ptr<EmailImportManager> made;
    EmailImportManager* manager = nullptr;
    bool opened = false;
    // The window open with the accounts' documents checked out for removal.
    const auto marking = [&](std::vector<QString> accounts) {
        return [&, accounts](GuiDavClient* connection) {
            manager = open(connection);
            if (!manager)
                return false;
            for (const QString& account : accounts)
                if (!checkOut(manager, account, "toggleconnectionstatus") || !select(manager, account)->isDeleting())
                    return false;
            controller.client = connection;
            return true;
        };
    };
    const Case cases[] = {
        {"Opening the window", "alice",
         [&](GuiDavClient* connection) {
             made = makeManager(connection);
             manager = made.get();
             if (!downloadItems(*made, connection) || !made->syncEmailFolder())
                 return false;
             // Her folder read long ago: the window reads it again.
             for (const Gui::GuiDavFolderPtr& folder : made->syncEmailFolder()->folders())
                 if (folder->baseName() == "alice")
                     folder->davObject()->setChildUpdateTime(static_cast<std::int64_t>(std::time(nullptr)) - 7200);
             return true;
         },
         [&] { opened = manager->prepareRun(); },
         "PROPFIND", s_email + "alice",
         stopped + "the e-mail accounts were not read, so the window does not open.",
         {}},
        {"Save whose first removal is slow", "admin",
         [&, mark = marking({"alice/Holiday", "alice/Work"})](GuiDavClient* connection) {
             services.alerts().answer(press(0)); // the trash question of the first account: move it
             return mark(connection);
         },
         [&] { manager->onSave(); },
         "MOVE", s_holiday,
         stopped + "the removal of alice/Holiday was not seen to end, so these accounts were not removed:\n\n"
                   "alice/Work",
         {"MOVE " + s_work, "DELETE " + s_work}},
        // Work is still marked from the row before.
        {"Save whose check-in is slow", "admin", marking({"bob/Sales"}), [&] { manager->onSave(); },
         "CHECKIN", s_sales,
         stopped + "the check-in of the changed files was not seen to end, so these accounts were not removed:\n\n"
                   "alice/Work\nbob/Sales\n\nFiles it does not check in stay checked out to you.",
         {"MOVE " + s_sales, "DELETE " + s_sales}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.reset();
        manager = nullptr;
        opened = false;
        GuiDavClient* connection = signIn(c.login);
        ASSERT_TRUE(c.prepare(connection));
        VelLox::Test::Emulator::Fault stall;
        stall.action = "stall";
        stall.method = c.method;
        stall.path = c.stalled;
        stall.seconds = 3;
        s_emulator->addFault(stall);
        const std::size_t before = services.alerts().requests().size();
        connection->setWaitSlice(std::chrono::milliseconds(1));
        services.alerts().scriptLoadWarnings(true);
        s_emulator->clearRequests();
        // The question answered "No", the word that follows "OK"; the answers of the step's own questions are
        // taken first.
        services.alerts().answer(press(1));
        services.alerts().answer({});
        c.step();
        services.alerts().scriptLoadWarnings(false);
        connection->setWaitSlice(std::chrono::milliseconds(100));
        // The stalled request and whatever its end would still start.
        ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(20));
        QCoreApplication::processEvents();
        ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(20));
        s_emulator->clearFaults();
        const auto& asked = services.alerts().requests();
        const auto question = std::find_if(asked.begin() + std::ptrdiff_t(before), asked.end(),
                                           [](const auto& request) { return request.title == "VelLox warning..."; });
        ASSERT_NE(question, asked.end()) << "the wait was not given up";
        ASSERT_NE(question + 1, asked.end()) << "no word after No";
        EXPECT_EQ((question + 1)->message, c.message);
        EXPECT_EQ(asked.end() - question, 2) << "more was asked or told after the stop";
        const std::vector<std::string> sent = changingRequests();
        for (const std::string& request : c.neverSent)
            EXPECT_EQ(std::count(sent.begin(), sent.end(), request), 0) << request << " went out after No";
        for (const std::string& request : c.neverSent)
            EXPECT_TRUE(onServer(request.substr(request.find(' ') + 1))) << request;
        EXPECT_FALSE(opened) << "the window opened after No";
        EXPECT_FALSE(manager && manager->isVisible()) << "the window stayed open on a save it did not see end";
        EXPECT_TRUE(services.alerts().allAnswered());
    }
}

} // namespace
} // namespace VelLox::App
