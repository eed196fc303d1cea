/*
 * Drives the email import window against an emulated WebDAV server and checks what it reads, shows
 * and writes back. A test signs in, builds a manager and runs the menu command's steps, usually
 * through open(), then acts as the table views would by selecting a row and calling the matching
 * handler. Server answers arrive through the event loop, so tests wait on the manager's state
 * before they assert. The evidence is the emulator's request log, its repository and the recorded
 * alerts; several tests clear the log just before the step they measure. Fixtures with an emulator
 * of their own start it before the base SetUp.
 */
#include "app/mailimport/EmailImportManager.h"
#include "app/commands/GuiAction_get.h"
#include "app/mailimport/EmailImportTestSupport.h"
#include "app/mailimport/NSTableViewExController.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/RecordingController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/widgets/NSTableCellViewEx.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

#include <filesystem>
#include <map>

namespace VelLox::App {
namespace {

using Gui::GuiDavClient;

// The sample's users file with changed settings, for an emulator of its own.
std::filesystem::path usersWith(const QTemporaryDir& folder, const QString& change)
{
    QFile sample(QString::fromStdString(VelLox::Test::sourceDir() + "/tests/emulator/sample/users.json"));
    EXPECT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray text = sample.readAll();
    // A plain byte replacement, so it depends on the sample spelling "warnings": [], exactly like
    // this; with any other spacing the copy would keep the old settings without an error. With the
    // change "protocol": 5 the text becomes "warnings": [], "protocol": 5, and stays valid JSON
    // because the comma is added here.
    text.replace("\"warnings\": [],", ("\"warnings\": [], " + change + ",").toUtf8());
    const QString path = folder.filePath("users.json");
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    // The file is flushed and closed when out goes out of scope on return, so the text is complete
    // on disk before the caller hands the path to an emulator.
    out.write(text);
    return path.toStdString();
}

// Common fixture of the emulator tests. It holds the window under test in manager; tests that
// watch the probe itself or need two windows build theirs in local variables instead.
class EmailImportManagerTest : public MailImportTesting::EmailImportEmulatorTest
{
protected:
    void TearDown() override
    {
        // The window goes first, because it was built on the connection and services that the base
        // fixture holds.
        manager.reset();
        EmailImportEmulatorTest::TearDown();
    }

    // Hides the base version to add the connection check. The check is not fatal: a failed login
    // is reported here, and the pointer is still returned to the test.
    GuiDavClient* signIn(const QString& login)
    {
        GuiDavClient* connection = EmailImportEmulatorTest::signIn(login);
        EXPECT_TRUE(connection->isConnected());
        return connection;
    }

    // The menu command's steps: items, download, wait, run without the modal wait.
    bool open(GuiDavClient* connection)
    {
        // The new window is built before the assignment destroys an earlier one, so for a moment
        // both exist. Tests that need the old one gone first reset it themselves.
        manager = makeManager(connection);
        return runMenuCommand(*manager, connection);
    }

    // The rows now in the navigator's data, top to bottom. Entries under a closed heading are
    // absent, so a position in this list is valid as a row number only until the next toggle.
    QStringList rowHeadings() const
    {
        QStringList out;
        for (const auto& row : manager->connectionTVController()->data())
            out << row->heading;
        return out;
    }

    // Gives a clear text secret the encrypted form in which the connection test takes its
    // password.
    static QString stored(const char* plain) { return EmailImportManager::encryptAndBase64String(plain); }

    // Null until open() or the test itself sets it; tests that leave it null are fine with the
    // reset in TearDown.
    std::unique_ptr<EmailImportManager> manager;
};

// The two kinds of support are separate answers: the administrator gets both, alice only the
// password kind. The download follows from that: the whole Email folder for the administrator, the
// defaults document and her own folder for alice.
TEST_F(EmailImportManagerTest, ProbeAnswersForAdministratorAndForAUserWithTheLiteMarker)
{
    GuiDavClient* admin = signIn("admin");
    // Built directly rather than through makeManager, so that the state before the answer can be
    // seen. The constructor itself sends the probe; nothing else in this test asks for it.
    auto forAdmin = std::make_unique<EmailImportManager>(services.services(), admin, &window, &controller);
    // Before the settings answer nothing is supported.
    EXPECT_FALSE(forAdmin->isSupported());
    EXPECT_FALSE(forAdmin->isPasswordSupported());
    ASSERT_TRUE(waitFor([&] { return forAdmin->isSupported(); }));
    EXPECT_TRUE(forAdmin->isPasswordSupported());
    const auto adminItems = forAdmin->itemsToDownLoad();
    ASSERT_TRUE(adminItems);
    ASSERT_EQ(adminItems->size(), 1);
    EXPECT_EQ(adminItems->front()->baseName(), "Email");
    // The probe has no request type of its own: it is a RUNREPORT like the connection test,
    // recognised by the settings path in its body.
    bool sawProbe = false;
    for (const auto& request : s_emulator->requests())
        sawProbe = sawProbe || (request.method == "RUNREPORT" &&
                                request.body.find("_System/mmSettings") != std::string::npos);
    EXPECT_TRUE(sawProbe);

    GuiDavClient* alice = signIn("alice");
    auto forAlice = std::make_unique<EmailImportManager>(services.services(), alice, &window, &controller);
    ASSERT_TRUE(waitFor([&] { return forAlice->isPasswordSupported(); }));
    // Checked after password support has come on, so a false here is the server's answer and not
    // just an answer still on its way.
    EXPECT_FALSE(forAlice->isSupported());
    const auto aliceItems = forAlice->itemsToDownLoad();
    ASSERT_TRUE(aliceItems);
    ASSERT_EQ(aliceItems->size(), 2);
    EXPECT_EQ(aliceItems->at(0)->baseName(), "emailsync.xml");
    EXPECT_EQ(aliceItems->at(1)->baseName(), "alice");
    // The local folder that receives the secrets is the user's alone.
    const QString local = QDir(alice->localPathOfDavObject(nullptr)).filePath("VelLoxConfig/Sync/Email");
    // The permissions are compared as a whole: owner_all is 0700, so one extra bit for group or
    // others fails the test.
    EXPECT_EQ(std::filesystem::status(local.toStdString()).permissions(), std::filesystem::perms::owner_all);
}

// One settings answer and the support it must lead to.
struct ProbeCase
{
    // Becomes the end of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // JSON members without a trailing comma, which usersWith adds.
    const char* settings;
    bool supported;
};

// Runs a test against an emulator whose users file carries the settings of the current case. The
// parameter interface makes GetParam() available already in SetUp, where the file is written.
class EmailImportProbeTest : public EmailImportManagerTest, public ::testing::WithParamInterface<ProbeCase>
{
protected:
    void SetUp() override
    {
        // The order matters: the flag and the emulator come before the base SetUp, so that the
        // rest of the fixture is set up against this server.
        customEmulator = true;
        VelLox::Test::Emulator::Options options;
        options.users = usersWith(folder, GetParam().settings);
        startEmulator(options);
        EmailImportManagerTest::SetUp();
    }
    // Holds the edited users file. It is removed with the fixture object, which is after TearDown
    // has run.
    QTemporaryDir folder;
};

// A server whose defaults document is spelt "EmailSync.xml".
class EmailImportCapitalDefaultsTest : public EmailImportManagerTest
{
protected:
    void SetUp() override
    {
        customEmulator = true;
        namespace fs = std::filesystem;
        // The sample is copied because the rename below must not touch the source tree, which the
        // other tests read as well.
        const fs::path repository = fs::path(folder.path().toStdString()) / "repository";
        fs::copy(fs::path(VelLox::Test::sourceDir()) / "tests/emulator/sample/repository", repository,
                 fs::copy_options::recursive);
        const fs::path email = repository / "tree/VelLoxConfig/Sync/Email";
        fs::rename(email / "emailsync.xml", email / "EmailSync.xml");
        // The state file names documents by their path, so the entry has to change together with
        // the file; otherwise the emulator's records would speak of a document that is not in its
        // tree.
        QFile state(QString::fromStdString((repository / "state.json").string()));
        // A failed ASSERT leaves SetUp, and the test body is then not run, so no test goes on with
        // a half prepared repository.
        ASSERT_TRUE(state.open(QIODevice::ReadOnly));
        QByteArray text = state.readAll();
        // A QFile that is still open refuses a second open(), so the reading has to end before the
        // same object is opened for writing.
        state.close();
        text.replace("VelLoxConfig/Sync/Email/emailsync.xml", "VelLoxConfig/Sync/Email/EmailSync.xml");
        ASSERT_TRUE(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write(text);
        // Closed here and not at the end of the scope, because the emulator is started a few lines
        // below and must find the whole text on disk.
        state.close();
        VelLox::Test::Emulator::Options options;
        options.repository = repository;
        startEmulator(options);
        EmailImportManagerTest::SetUp();
    }
    QTemporaryDir folder;
};

TEST_F(EmailImportCapitalDefaultsTest, TheDefaultsAreReadUnderTheServersSpelling)
{
    ASSERT_TRUE(open(signIn("admin")));
    ASSERT_TRUE(manager->defaults());
    EXPECT_EQ(manager->defaultsFileName(), "EmailSync.xml");
    // A schedule proves that the document's content was read, and not merely that an empty
    // defaults object was made.
    EXPECT_FALSE(manager->defaults()->schedules().empty());
}

// The login is the administrator in each case, so both kinds of support are expected to follow the
// one flag of the case.
TEST_P(EmailImportProbeTest, SettingsAnswerDecidesSupport)
{
    GuiDavClient* admin = signIn("admin");
    auto made = std::make_unique<EmailImportManager>(services.services(), admin, &window, &controller);
    // The probe's answer (or its fault) has been taken.
    ASSERT_TRUE(waitFor([&] { return made->onDataReturnedAction().isEmpty(); }));
    // A little longer, for an answer that would wrongly turn support on.
    QElapsedTimer timer;
    timer.start();
    // Events must keep running during the wait: a plain sleep would hold back the very answer this
    // loop is looking for.
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(made->isSupported(), GetParam().supported);
    EXPECT_EQ(made->isPasswordSupported(), GetParam().supported);
}

// "Plain" adds a member that has no bearing on support, which shows that it is the content of the
// other two and not the edited file that turns support off. The last argument names the tests, as
// in Settings/EmailImportProbeTest.SettingsAnswerDecidesSupport/Protocol5.
INSTANTIATE_TEST_SUITE_P(Settings, EmailImportProbeTest,
                         ::testing::Values(ProbeCase{"Plain", R"("x": 1)", true},
                                           ProbeCase{"ErrorMarker", R"("mmSettingsError": true)", false},
                                           ProbeCase{"Protocol5", R"("protocol": 5)", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmailImportManagerTest, AReportFaultHidesTheBusyIndicatorAndKeepsSupportOff)
{
    VelLox::Test::Emulator::Fault fault;
    fault.method = "RUNREPORT";
    fault.status = 500;
    fault.message = "Report engine down";
    // Registered before the manager exists, because the probe leaves with the constructor and
    // would otherwise be answered normally.
    s_emulator->addFault(fault);
    GuiDavClient* admin = signIn("admin");
    auto made = std::make_unique<EmailImportManager>(services.services(), admin, &window, &controller);
    // The name of the answer being waited for. It is set by the constructor and emptied once an
    // answer or a fault has been taken, which is what the tests use as the sign that the probe is
    // over.
    EXPECT_EQ(made->onDataReturnedAction(), "checkSupport");
    // The fault reached the manager: the probe no longer waits.
    ASSERT_TRUE(waitFor([&] { return made->onDataReturnedAction().isEmpty(); }));
    EXPECT_FALSE(made->isSupported());
    // isHidden() tells whether the indicator itself was hidden. isVisible() would prove nothing,
    // since the window is not shown in this test and its children are invisible anyway.
    EXPECT_TRUE(made->findChild<QWidget*>("busyIndicator")->isHidden());
}

// Two windows probe over the same connection. The answer meant for the destroyed one must not
// reach freed memory, nor may its end take the answer away from the other.
TEST_F(EmailImportManagerTest, AManagerReplacedWhileItsReportRunsGetsNothing)
{
    GuiDavClient* admin = signIn("admin");
    auto first = std::make_unique<EmailImportManager>(services.services(), admin, &window, &controller);
    auto second = std::make_unique<EmailImportManager>(services.services(), admin, &window, &controller);
    first.reset();
    ASSERT_TRUE(waitFor([&] { return second->isSupported(); }));
}

// The probe's monitor stays in its process-wide slot after the window: it must not keep the connection's core
// alive with it, or the core is torn down among the exit handlers, after the application and its services.
TEST_F(EmailImportManagerTest, TheProbeLeavesNothingHoldingTheConnectionAfterItsWindow)
{
    GuiDavClient* admin = signIn("admin");
    // A weak pointer watches the core without adding to its references, so it can tell at the end
    // whether anything else still holds it.
    const std::weak_ptr<DavClient::WebDavClient> core = admin->client();
    auto made = makeManager(admin);
    ASSERT_TRUE(made->isSupported());
    // The monitor must still be there, or the test would pass without having covered the case it
    // is about.
    ASSERT_TRUE(EmailImportManager::emReportMonitor());
    made.reset();
    // Work still queued may hold the client for a while, so it is finished before the references
    // are judged.
    admin->nonBlockingWaitAllWithWarnAfter(20);
    // The raw pointer admin must not be used after this; the core is looked at through the weak
    // pointer alone.
    connections.clear();
    EXPECT_TRUE(core.expired()) << "the core client outlives its connection by " << core.use_count()
                                << " references";
}

TEST(EmailImportManagerHelpersTest, WindowSizeFollowsTheParent)
{
    EXPECT_EQ(EmailImportManager::windowSizeFor({1000, 700}), QSize(897, 587));
    // The height does not go on shrinking with the parent: 700 gives 587, but 500 gives 550, which
    // is more than the parent has.
    EXPECT_EQ(EmailImportManager::windowSizeFor({1000, 500}).height(), 550);
}

TEST_F(EmailImportManagerTest, AdministratorSeesEveryEntryAndPanel)
{
    ASSERT_TRUE(open(signIn("admin")));
    // For the administrator the window opens with its headings closed, so four rows are there and
    // no entries.
    EXPECT_EQ(rowHeadings(),
              (QStringList{"Email Accounts", "Connection Templates", "Standard Rulesets", "System"}));
    // Opening every heading lists accounts of all users, templates, rule sets and the system entries.
    for (const QString& heading :
         QStringList{"Email Accounts", "Connection Templates", "Standard Rulesets", "System"})
        manager->onNotifedByConnectionTableView("TOGGLE:" + heading);
    // The administrator's account rows carry the user's folder in front, as accounts of several
    // users stand in one list. Alice's own window shows the same accounts as plain "Holiday" and
    // "Work".
    EXPECT_EQ(
        rowHeadings(),
        (QStringList{"Email Accounts", "alice/Holiday", "alice/Work", "bob/Sales", "Connection Templates",
                     "Office365", "Plain IMAP", "Standard Rulesets", "Invoices", "Routing", "System",
                     "Mailbox Patterns", "File-By Definitions", "Schedules", "Defaults"}));
    manager->show();
    // Selecting takes two steps in these tests: selectRow sets the row in the table, and
    // onSelectConnection then brings in the panel that belongs to it.
    manager->connectionTVController()->selectRow(0);
    manager->onSelectConnection();
    VelLox::Test::grabToPng(manager.get(), "EmailImportNavigatorAdmin");
    // The numbers are positions in the fully opened list above. Counting from 0, "System" is row
    // 10, so "Mailbox Patterns" is 11; "Connection Templates" is 4, so "Office365" is 5. An entry
    // added to the sample shifts the rows after it.
    const std::vector<std::pair<int, const char*>> panels = {{11, "mbpatterns"}, {12, "fbdefinitions"},
                                                             {13, "schedules"},  {14, "sysdefs"},
                                                             {5, "template"},    {8, "rules"}};
    for (const auto& [row, tab] : panels) {
        manager->connectionTVController()->selectRow(row);
        manager->onSelectConnection();
        EXPECT_EQ(manager->currentTab(), tab);
        VelLox::Test::grabToPng(manager.get(), QStringLiteral("EmailImportPanel_%1").arg(tab));
    }
    // The Microsoft template: the certificate stays masked, the field shows only the stored key's marker.
    manager->connectionTVController()->selectRow(5);
    manager->onSelectConnection();
    EXPECT_EQ(manager->field("ctCert")->text(), EmailImportManager::storedKeyMarker());
    EXPECT_EQ(manager->field("ctClientID")->text(), "client-1");
}

// Each row of the navigator is painted by one cell: a row drawn anew (selected, reloaded, opened) leaves no
// cell of its old drawing behind it ("Email Accounts" was painted twice, one cell over the other).
TEST_F(EmailImportManagerTest, EveryNavigatorRowIsPaintedOnce)
{
    ASSERT_TRUE(open(signIn("admin")));
    manager->show();
    // Counts the cells on screen with this heading. The expected count of 1 relies on the headings
    // in the table being different from each other.
    const auto cells = [&](NSTableViewExController* table, const QString& heading) {
        int count = 0;
        // The search goes over the viewport's child widgets and not over the table's own rows: a
        // cell left from an old drawing is still a child there, though the table no longer knows
        // it.
        for (const auto* cell : table->tableView()->viewport()->findChildren<Gui::NSTableCellViewEx*>())
            if (cell->isVisibleTo(manager.get()) && cell->textField()->text() == heading)
                ++count;
        return count;
    };
    NSTableViewExController* navigator = manager->connectionTVController();
    ASSERT_EQ(navigator->selectedRow(), 0);
    EXPECT_EQ(cells(navigator, "Email Accounts"), 1) << "at the opening";
    // "Email Accounts" comes last on purpose of coverage: it was selected at the opening, so by
    // the end its row has been drawn selected, unselected and selected again.
    for (const QString& section :
         QStringList{"Connection Templates", "Standard Rulesets", "System", "Email Accounts"}) {
        navigator->selectRow(int(rowHeadings().indexOf(section)));
        manager->onSelectConnection();
        for (const QString& row : rowHeadings())
            EXPECT_EQ(cells(navigator, row), 1)
                << row.toStdString() << " after selecting " << section.toStdString();
    }
    manager->onNotifedByConnectionTableView("TOGGLE:Email Accounts");
    // Looked up after the toggle, since the account rows are in the list only while their heading
    // is open; before it indexOf would give -1.
    navigator->selectRow(int(rowHeadings().indexOf("alice/Holiday")));
    manager->onSelectConnection();
    for (const QString& row : rowHeadings())
        EXPECT_EQ(cells(navigator, row), 1) << row.toStdString() << " after opening the accounts";
    manager->mailboxTVController()->selectRow(0);
    manager->onSelectMailbox();
    EXPECT_EQ(cells(manager->mailboxTVController(), "Mailbox Folders"), 1);
    VelLox::Test::grabToPng(manager.get(), "EmailImportNavigatorOpened");
}

// Help opens the page of what the window shows: the mailbox patterns and the file-by definitions have pages
// of their own, every other panel the window's page.
// The configuration folders are looked up with their children read again when those were read an hour ago:
// user folders and documents made on the server since then are found.
// The navigator is as wide as its rows ask: every heading is whole, also with the buttons the pointer brings
// up beside it ("Connection Templates" was cut to "Connection Templat").
TEST_F(EmailImportManagerTest, NavigatorHeadingsAreWholeAlsoUnderThePointer)
{
    ASSERT_TRUE(open(signIn("admin")));
    for (const QString& heading :
         QStringList{"Email Accounts", "Connection Templates", "Standard Rulesets", "System"})
        manager->onNotifedByConnectionTableView("TOGGLE:" + heading);
    manager->show();
    // Label widths are final only after the window has been laid out on screen, so the measuring
    // waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.get()));
    NSTableViewExController* table = manager->connectionTVController();
    // A heading is whole when its label is at least as wide as its text in the label's own font.
    // Visibility is asked too, because a hidden label keeps a width that says nothing about what
    // the user sees.
    const auto whole = [](const Gui::NSTableCellViewEx* cell) {
        const QLabel* label = cell->textField();
        return label->isVisible() && label->width() >= label->fontMetrics().horizontalAdvance(label->text());
    };
    const int rows = int(table->data().size());
    // Closed, the navigator has four rows, so more than four shows that the headings were opened.
    // It also makes sure that row 4, pictured below, exists.
    ASSERT_GT(rows, 4);
    for (int row = 0; row < rows; ++row) {
        Gui::NSTableCellViewEx* cell = table->cellAt(row);
        ASSERT_TRUE(cell);
        const std::string text = cell->textField()->text().toStdString();
        // Polled for up to two seconds, as a new layout takes effect through the event loop and
        // not at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return whole(cell); }, 2000))
            << text << " in " << cell->textField()->width();
        // The event goes straight to the cell, so the test does not depend on where the real
        // pointer is. The same width test then runs with the buttons up.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), cell->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(cell, &enter);
        EXPECT_TRUE(QTest::qWaitFor([&] { return whole(cell); }, 2000))
            << text << " under the pointer in " << cell->textField()->width();
        // With the headings opened, row 4 is "Connection Templates", the heading that was once
        // cut.
        if (row == 4)
            VelLox::Test::grabToPng(manager.get(), "EmailImportNavigatorUnderThePointer");
        // Takes the buttons down again, so that the next row is measured with just its own.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(cell, &leave);
    }
}

TEST_F(EmailImportManagerTest, ConfigurationFoldersReadAnHourAgoAreReadAgain)
{
    GuiDavClient* admin = signIn("admin");
    ASSERT_TRUE(open(admin));
    // Kept beyond the manager's end, because the time set on this folder must be seen by the next
    // manager, and the time that one leaves behind is checked here at the end.
    const Gui::GuiDavFolderPtr email = manager->syncEmailFolder();
    ASSERT_TRUE(email);
    // Two hours are 7200 seconds, well past the 3600 asked about below, so the children count as
    // out of date without the test having to wait.
    email->davObject()->setChildUpdateTime(static_cast<std::int64_t>(std::time(nullptr)) - 2 * 3600);
    manager.reset();
    // Cleared between the two managers, so that a listing made by the first cannot stand in for
    // the one expected of the second.
    s_emulator->clearRequests();
    manager = makeManager(admin);
    const auto read = requests("PROPFIND");
    EXPECT_NE(std::find_if(
                  read.begin(), read.end(),
                  [](const std::string& target) { return target.find("/Sync/Email") != std::string::npos; }),
              read.end())
        << "the Email folder's children";
    // The second manager's read must have set the time anew; with the old value the folder would
    // still ask for an update.
    EXPECT_FALSE(email->davObject()->needsChildUpdate(3600));
}

TEST_F(EmailImportManagerTest, HelpOpensThePageOfTheShownPanel)
{
    ASSERT_TRUE(open(signIn("admin")));
    // Three of the four cases are entries under "System" and have no row until it is opened.
    manager->onNotifedByConnectionTableView("TOGGLE:System");
    manager->show();
    auto* help = manager->findChild<QPushButton*>(QStringLiteral("helpButton"));
    ASSERT_TRUE(help);
    const std::vector<std::pair<QString, QString>> cases = {
        {"Mailbox Patterns", "pgs/topicEmailMailboxPattern.html"},
        {"File-By Definitions", "pgs/topicEmailFileBy.html"},
        {"Schedules", "pgs/topicEmailImportApplication.html"},
        {"Email Accounts", "pgs/topicEmailImportApplication.html"},
    };
    for (const auto& [row, page] : cases) {
        SCOPED_TRACE(row.toStdString());
        const int at = int(rowHeadings().indexOf(row));
        // indexOf gives -1 for a missing heading; stopping here keeps that from being used as a
        // row number.
        ASSERT_GE(at, 0);
        manager->connectionTVController()->selectRow(at);
        manager->onSelectConnection();
        // Emptied before the click, so that the comparison proves one call with this page and no
        // second one.
        services.help().calls.clear();
        help->click();
        EXPECT_EQ(services.help().calls, QStringList{page});
        // The name alone could be right in the code and still lead nowhere; this checks that the
        // help book has such a page.
        EXPECT_TRUE(VelLox::Test::inHelpBook(page));
    }
}

// What the window reads is the local copy: an account whose copy does not parse is left out, the others are
// shown; without a readable defaults document the window does not open at all.
TEST_F(EmailImportManagerTest, UnreadableLocalCopiesLeaveOutTheAccountOrTheWindow)
{
    GuiDavClient* admin = signIn("admin");
    // The steps of open() are taken one by one, because the local copies have to be damaged after
    // the download and before prepareRun reads them.
    manager = makeManager(admin);
    ASSERT_TRUE(downloadItems(*manager, admin));
    const QDir local(QDir(admin->localPathOfDavObject(nullptr)).filePath("VelLoxConfig/Sync/Email"));
    // Truncation drops the downloaded text, and the file is closed on return, before anything
    // reads it. An ASSERT in a lambda leaves just the lambda, so the test itself goes on after a
    // failed write.
    const auto overwrite = [&local](const char* name, const QByteArray& text) {
        QFile file(local.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // A tag cut off in the middle is not well-formed XML, so this account cannot be parsed while
    // the two of alice stay intact.
    overwrite("bob/Sales.emailsync.xml", "<server user=");
    ASSERT_TRUE(manager->prepareRun());
    manager->onNotifedByConnectionTableView("TOGGLE:Email Accounts");
    EXPECT_EQ(rowHeadings().mid(0, 4),
              (QStringList{"Email Accounts", "alice/Holiday", "alice/Work", "Connection Templates"}));
    // The account is left out silently: the user is not asked anything about it.
    EXPECT_TRUE(services.alerts().requests().empty());
    manager.reset();

    manager = makeManager(admin);
    // The items are worked out but not downloaded this time, so the damaged copy written below is
    // what prepareRun finds.
    ASSERT_TRUE(manager->itemsToDownLoad());
    ASSERT_TRUE(local.exists("emailsync.xml"));
    overwrite("emailsync.xml", "");
    // Queued beforehand, because the alert is put up and answered inside the call to prepareRun.
    services.alerts().answer({});
    EXPECT_FALSE(manager->prepareRun());
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(lastAlertTitle(), "Email Connections");
    EXPECT_EQ(lastAlertMessage(), "Unable to read the defaults file!");
    EXPECT_FALSE(manager->isVisible());
    EXPECT_FALSE(manager->isRunning());
}

TEST_F(EmailImportManagerTest, AliceSeesOnlyHerAccountsWithSecretsMasked)
{
    ASSERT_TRUE(open(signIn("alice")));
    // With a single user in the list the rows need no folder in front, and the headings for
    // templates, rule sets and system entries are missing.
    EXPECT_EQ(rowHeadings(), (QStringList{"Email Accounts", "Holiday", "Work"}));
    // Her heading is open from the start and the first account is selected, so its panel is filled
    // without a click; the administrator's window starts on row 0.
    EXPECT_EQ(manager->connectionTVController()->selectedRow(), 1);
    EXPECT_EQ(manager->currentTab(), "connection");
    EXPECT_EQ(manager->findChild<QLabel*>("splitHeading")->text(), "Account: Holiday");
    // The stored password is shown as dots, never in clear.
    EXPECT_EQ(manager->field("eaPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(manager->field("eaPassword")->text(), "hEP1FRF7YTJF/+YanVUlAF==");
    EXPECT_EQ(manager->popup("eaTemplatePopup")->title(), "(None)");
    EXPECT_EQ(manager->findChild<QLabel*>("eaStatus")->text(), "Disabled");
    manager->show();
    VelLox::Test::grabToPng(manager.get(), "EmailImportNavigatorAlice");
    manager->connectionTVController()->selectRow(2);
    manager->onSelectConnection();
    EXPECT_EQ(manager->popup("eaTemplatePopup")->title(), "Plain IMAP");
    // The server stands in the placeholder and not in the field's text, so it is shown as a hint
    // and not as a value typed into this account.
    EXPECT_EQ(manager->field("eaServer")->placeholderText(), "imap.example.com");
    VelLox::Test::grabToPng(manager.get(), "EmailImportAccountPanel");
}

// A login and the traffic that opening the window may cause for it.
struct FolderListings
{
    // Also used as the name of the generated test.
    const char* login;
    // How often each user folder is listed (PROPFIND of depth 1) from the menu command to the window.
    std::map<std::string, int> listings;
};

class EmailImportOpenReadsTest : public EmailImportManagerTest,
                                 public ::testing::WithParamInterface<FolderListings>
{
};

// The download lists every user folder it copies; reading the accounts takes that listing and the copies it
// made rather than reading each folder again.
TEST_P(EmailImportOpenReadsTest, EachUserFolderIsListedOnceOnOpen)
{
    // The manager is built before the log is cleared, so what it asks while being built does not
    // count; the measuring covers the menu command alone.
    GuiDavClient* connection = signIn(GetParam().login);
    manager = makeManager(connection);
    s_emulator->clearRequests();
    ASSERT_TRUE(runMenuCommand(*manager, connection));
    // Without this the counts could look right simply because no accounts had been read.
    ASSERT_GT(manager->connections().size(), 1u);
    std::map<std::string, int> listings;
    std::map<std::string, int> reads;
    // Folders start at 0 so that one that is not asked for still appears in the result and can
    // match an expected 0. The keys also serve as the filter in the loop below.
    for (const auto& [folder, count] : GetParam().listings)
        listings[folder] = reads[folder] = 0;
    for (const auto& request : s_emulator->requests()) {
        if (request.method != "PROPFIND" || !listings.count(request.target))
            continue;
        ++reads[request.target];
        // Depth 1 lists a folder with its children. Other depths count just as reads of the folder
        // itself.
        if (request.header("Depth") == "1")
            ++listings[request.target];
    }
    // For alice the folder of bob must stay at 0. The bound below is twice the listing count, so
    // it allows two requests for a folder listed once and none at all for bob's.
    EXPECT_EQ(listings, GetParam().listings);
    // Besides its listing, at most the folder's own properties.
    for (const auto& [folder, count] : reads)
        EXPECT_LE(count, 2 * GetParam().listings.at(folder)) << folder;
}

INSTANTIATE_TEST_SUITE_P(Logins, EmailImportOpenReadsTest,
                         ::testing::Values(FolderListings{"admin",
                                                          {{"/VelLoxConfig/Sync/Email/alice/", 1},
                                                           {"/VelLoxConfig/Sync/Email/bob/", 1}}},
                                           FolderListings{"alice",
                                                          {{"/VelLoxConfig/Sync/Email/alice/", 1},
                                                           {"/VelLoxConfig/Sync/Email/bob/", 0}}}),
                         [](const auto& info) { return std::string(info.param.login); });

TEST_F(EmailImportManagerTest, ConnectionTestAsksTheServerOnceForTheSameValues)
{
    ASSERT_TRUE(open(signIn("admin")));
    const auto test = [this](const QString& user, const QString& port) {
        // Set anew for each call, because the action is emptied when an answer has been taken.
        manager->setOnDataReturnedAction("Info");
        return manager->onTestConnectionToServer("imap.example.com", "IMAP", "SSL", port, user,
                                                 stored("bob-mail"), "", "", "", "", "", "");
    };
    s_emulator->clearRequests();
    services.alerts().answer({}); // "Test Succeeded"
    ASSERT_TRUE(test("bob", "993"));
    // The recorded alerts add up over the whole test, so the waits look for 1 here and 3 further
    // down.
    ASSERT_TRUE(waitFor([&] { return services.alerts().requests().size() == 1; }));
    EXPECT_EQ(services.alerts().requests().back().title, "Test Succeeded");
    EXPECT_EQ(services.alerts().requests().back().message, "Connected to imap.example.com");
    EXPECT_EQ(services.alerts().requests().back().style, Platform::AlertStyle::Informational)
        << "a success is no warning";
    const auto& sent = s_emulator->requests();
    ASSERT_FALSE(sent.empty());
    // Copied, because sent refers to the emulator's live log, which grows with the next request.
    const std::string body = sent.back().body;
    for (const char* parameter :
         {"@{server}", "@{type}", "@{security}", "@{port}", "@{username}", "@{oauthtype}", "@{password}"})
        EXPECT_NE(body.find(parameter), std::string::npos) << parameter;
    EXPECT_EQ(requests("RUNREPORT").size(), 1u);
    // The same values: the same answer, no request.
    services.alerts().answer({});
    // No wait follows: the remembered answer is shown within the call itself, so its alert is
    // already recorded.
    ASSERT_TRUE(test("bob", "993"));
    EXPECT_EQ(requests("RUNREPORT").size(), 1u);
    EXPECT_EQ(services.alerts().requests().back().title, "Test Succeeded");
    // Values that join to the same text are other values: asked again, and refused.
    services.alerts().answer({}); // "Test Failed"
    // User and port run together as "bob993" both times, from "bob" and "993" and from "bob9" and
    // "93". A memory keyed on the joined text would show the first answer again and send nothing.
    ASSERT_TRUE(test("bob9", "93"));
    ASSERT_TRUE(waitFor([&] { return services.alerts().requests().size() == 3; }));
    EXPECT_EQ(requests("RUNREPORT").size(), 2u);
    EXPECT_EQ(services.alerts().requests().back().title, "Test Failed");
    // Escape and the window's close button answer OK, not Details.
    const auto ending = VelLox::Test::endingAnswers(services.alerts().requests().back());
    EXPECT_EQ(ending.escape, 0);
    EXPECT_EQ(ending.close, 0);
}

// A byte that is not UTF-8 in an answer fails the test: never a success shown with a stand-in character.
TEST_F(EmailImportManagerTest, AnAnswerThatIsNotUtf8IsAnErrorAndNothingIsShownOrKept)
{
    ASSERT_TRUE(open(signIn("admin")));
    VelLox::Test::Emulator::Fault fault;
    fault.action = "bad-byte";
    fault.method = "RUNREPORT";
    fault.message = "imap.example";
    // Added after the window is open, since the settings probe is a RUNREPORT too and would have
    // met the fault instead.
    s_emulator->addFault(fault);
    manager->setOnDataReturnedAction("Info");
    ASSERT_TRUE(manager->onTestConnectionToServer("imap.example.com", "IMAP", "SSL", "993", "bob",
                                                  stored("bob-mail"), "", "", "", "", "", ""));
    // The emptied action marks the end of the test. Waiting for an alert would not do, as success
    // is precisely what must not be reported.
    ASSERT_TRUE(waitFor([&] { return manager->onDataReturnedAction().isEmpty(); }));
    for (const auto& request : services.alerts().requests())
        EXPECT_NE(request.title, "Test Succeeded") << request.message.toStdString();
    // The failed answer has to undo what starting the test did: the button works again and the
    // busy indicator is gone, so the user can try once more.
    EXPECT_TRUE(manager->findChild<QWidget*>("eaTestButton")->isEnabled());
    EXPECT_TRUE(manager->findChild<QWidget*>("busyIndicator")->isHidden());
}

TEST_F(EmailImportManagerTest, MissingDataIsListedAtOnce)
{
    ASSERT_TRUE(open(signIn("admin")));
    services.alerts().answer({});
    // The last argument selects the Microsoft sign-in, which asks for client ID, certificate,
    // tenant and thumbprint. The password is empty here too but is not listed, since this sign-in
    // does without it.
    EXPECT_FALSE(manager->onTestConnectionToServer("", "", "", "", "", "", "", "", "", "", "", "Microsoft"));
    EXPECT_EQ(
        services.alerts().requests().back().message,
        "Missing Server\nMissing Type\nMissing Security\nMissing Port\nMissing username\nMissing Client ID\n"
        "Missing Cert\nMissing Tennent ID\nMissing Cert thumbprint\n");
    services.alerts().answer({});
    // The popup's prompt counts as nothing chosen, so just the type is listed although its text is
    // not empty.
    EXPECT_FALSE(manager->onTestConnectionToServer("s", "Please select...", "SSL", "993", "u", "p", "", "",
                                                   "", "", "", ""));
    EXPECT_EQ(services.alerts().requests().back().message, "Missing Type\n");
    // A completeness check only: nothing is sent.
    s_emulator->clearRequests();
    // It is the "!" in the password's place that asks for the check alone: the call returns true
    // when nothing is missing, and stops before a request is made.
    EXPECT_TRUE(
        manager->onTestConnectionToServer("s", "IMAP", "SSL", "993", "u", "!", "", "", "", "", "", ""));
    EXPECT_TRUE(requests("RUNREPORT").empty());
}

TEST(EmailImportManagerHelpersTest, TestAnswersAreReadByTheirFolderItems)
{
    // Of the folder items, those starting with OK carry the result and the last one wins, so
    // "Connected" replaces "first". The others become mailboxes with the leading mark and outer
    // blanks removed: ">  Sent" with its line break gives "Sent". The empty item and the element
    // with another name are passed over.
    const auto parsed = EmailImportManager::parseTestAnswer(
        "<r><folder>&gt; INBOX</folder><folder>&gt; ~Trash</folder><folder>&gt; OK first</folder>"
        "<other>&gt; OK no</other><folder/><folder>&gt; OK Connected</folder><folder>&gt;  Sent "
        "\n</folder></r>");
    EXPECT_EQ(parsed.success, "Connected");
    EXPECT_EQ(parsed.mailboxes, (QStringList{"INBOX", "~Trash", "Sent"}));
    EXPECT_TRUE(EmailImportManager::parseTestAnswer("not xml").success.isEmpty());
    // Joined without a border both lists read "ab1", so the signature has to keep the places where
    // one value ends and the next begins.
    EXPECT_NE(EmailImportManager::testSignature({"ab", "1"}), EmailImportManager::testSignature({"a", "b1"}));
}

TEST_F(EmailImportManagerTest, PaneSlidesInStepsOfAFiftieth)
{
    ASSERT_TRUE(open(signIn("admin")));
    manager->resize(900, 600);
    manager->show();
    manager->splitView()->resize(900, 500);
    // Starts from the closed position, so the first step's distance can be read off directly as
    // the new position.
    manager->setSplitPos(0);
    ASSERT_TRUE(manager->bringInRHviewStep());
    EXPECT_EQ(manager->splitPos(), manager->splitView()->width() / 50);
    EXPECT_EQ(EmailImportManager::paneStep(900), 18);
    // A step returns false once there is nothing left to move, which ends the loop. At a width of
    // 900 a step is 18, so sixteen steps reach 288 and the seventeenth reaches 306, the first
    // position past a third.
    while (manager->bringInRHviewStep()) {
    }
    EXPECT_GE(manager->splitPos(), manager->splitView()->width() / 3);
    while (manager->hideRHviewStep()) {
    }
    // The way back must end at exactly 0, even where the distance is not a whole number of steps.
    EXPECT_EQ(manager->splitPos(), 0);
}

// Dragged by the user, every divider of the window stops 200 points short of either end.
TEST_F(EmailImportManagerTest, EveryDividerKeepsTwoHundredPointsFromTheEnds)
{
    ASSERT_TRUE(open(signIn("admin")));
    manager->resize(1200, 700);
    manager->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.get()));
    manager->selectTab("splitview");
    for (const char* name : {"splitView", "innerSplitView"}) {
        auto* split = manager->findChild<QSplitter*>(name);
        ASSERT_NE(split, nullptr) << name;
        // Both sides start with half the width, so there is room to drag in either direction.
        split->setSizes({split->width() / 2, split->width() / 2});
        QSplitterHandle* handle = split->handle(1);
        const QPoint grip = handle->rect().center();
        // First towards the left end, then towards the right; the second drag starts where the
        // first one stopped.
        for (int towards : {-1, 1}) {
            QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
            // Built by hand so that the event states the left button as held, which the handle
            // needs to treat it as a drag. The distance is the splitter's whole width, so without
            // a limit the divider would end up at the edge.
            QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(towards * split->width(), 0)),
                             handle->mapToGlobal(QPointF(grip + QPoint(towards * split->width(), 0))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
            QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->rect().center());
            const QList<int> sizes = split->sizes();
            // value() gives 0 for a missing index, so a splitter with fewer panes fails the check
            // and does not crash the test.
            EXPECT_GE(sizes.value(0), 200) << name << " " << towards;
            EXPECT_GE(sizes.value(1), 200) << name << " " << towards;
        }
    }
}

TEST_F(EmailImportManagerTest, ToggleEnabledChecksOutAndSaveChecksInWithTheComment)
{
    GuiDavClient* alice = signIn("alice");
    ASSERT_TRUE(open(alice));
    manager->connectionTVController()->selectRow(2); // Work
    manager->onSelectConnection();
    s_emulator->clearRequests();
    // The edit is named first and carried out after the checkout has succeeded, which is why the
    // test waits for the checkout and then separately for the changed attribute.
    manager->setEdit("toggleenabled");
    manager->checkout();
    ASSERT_TRUE(waitFor([&] { return manager->selectedEIC()->isCheckedOutToMe(alice); }));
    // The result of this wait is not used: after a timeout the next line fails and shows the value
    // that was found.
    waitFor([&] { return EmailImportXml::attribute(manager->selectedEIC()->xmlElement(), "hold") == "yes"; });
    EXPECT_EQ(EmailImportXml::attribute(manager->selectedEIC()->xmlElement(), "hold"), "yes");
    EXPECT_EQ(requests("CHECKOUT"),
              (std::vector<std::string>{"/VelLoxConfig/Sync/Email/alice/Work.emailsync.xml"}));
    EXPECT_TRUE(manager->button("saveAllChangesButton")->isEnabled());
    s_emulator->clearRequests();
    // The check-in has been sent by the time onSave returns, so the log is read without waiting.
    manager->onSave();
    EXPECT_EQ(requests("CHECKIN"),
              (std::vector<std::string>{"/VelLoxConfig/Sync/Email/alice/Work.emailsync.xml"}));
    bool comment = false;
    for (const auto& request : s_emulator->requests())
        comment = comment || request.body.find("Updated in Email Import") != std::string::npos;
    EXPECT_TRUE(comment);
    // Read from the emulator's own tree, so this shows what the server stored and not what the
    // window believes it sent.
    QFile saved(QString::fromStdString(
        (s_emulator->repository() / "tree/VelLoxConfig/Sync/Email/alice/Work.emailsync.xml").string()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains("hold=\"yes\""));
    // The comment in the document must survive, which means that the account's XML is changed in
    // place and not written anew from the fields.
    EXPECT_TRUE(text.contains("<!-- alice's office mailbox -->"));
}

// An edit taken back leaves the account as it was read: Save writes nothing, makes no version and gives the
// document back.
TEST_F(EmailImportManagerTest, AnEditTakenBackIsNotCheckedIn)
{
    GuiDavClient* alice = signIn("alice");
    ASSERT_TRUE(open(alice));
    const std::string work = "/VelLoxConfig/Sync/Email/alice/Work.emailsync.xml";
    const auto onServer = [&] {
        return VelLox::Test::readFile((s_emulator->repository() / ("tree" + work)).string());
    };
    // Taken before the first checkout, as the text to which the document must be equal at the end.
    const std::string before = onServer();
    manager->connectionTVController()->selectRow(2); // Work
    manager->onSelectConnection();
    // The same toggle twice: the first pass marks the account for deletion, the second takes the
    // mark back.
    for (const bool deleting : {true, false}) {
        manager->setEdit("toggleconnectionstatus");
        manager->checkout();
        // Being checked out is already true in the second pass, so the deletion state is waited
        // for as well; without it the test could save before the edit was undone.
        ASSERT_TRUE(waitFor([&] {
            return manager->selectedEIC()->isCheckedOutToMe(alice) &&
                   manager->selectedEIC()->isDeleting() == deleting;
        }));
    }
    s_emulator->clearRequests();
    manager->onSave();
    // Waiting for the document's return first gives the next line its meaning: Save has by then
    // decided, so a missing check-in is not just one that is late.
    ASSERT_TRUE(waitFor([&] { return !requests("UNCHECKOUT").empty(); }));
    EXPECT_TRUE(requests("CHECKIN").empty());
    EXPECT_EQ(requests("UNCHECKOUT"), std::vector<std::string>{work});
    EXPECT_EQ(onServer(), before);
}

// The settings report's answer comes from the worker while the window downloads and reads its documents on
// the main thread (run under ThreadSanitizer too).
TEST_F(EmailImportManagerTest, ReportAnswersWhileTheWindowReads)
{
    GuiDavClient* admin = signIn("admin");
    // Built directly, so the probe is still under way while the download below runs; the order in
    // which the two finish is left open.
    manager = std::make_unique<EmailImportManager>(services.services(), admin, &window, &controller);
    const auto items = manager->itemsToDownLoad();
    ASSERT_TRUE(items);
    auto get = GuiAction_get::createWithController(&controller);
    get->setObjects(*items);
    get->invoke();
    // The window reads the local copies, so the download has to be complete before prepareRun.
    admin->nonBlockingWaitAllWithWarnAfter(20);
    ASSERT_TRUE(manager->prepareRun());
    // Waited for after the window has been filled: support may come on before or after that, and
    // the rows must be the same either way.
    ASSERT_TRUE(waitFor([&] { return manager->isSupported(); }));
    EXPECT_EQ(rowHeadings(),
              (QStringList{"Email Accounts", "Connection Templates", "Standard Rulesets", "System"}));
    manager->onNotifedByConnectionTableView("TOGGLE:Email Accounts");
    EXPECT_EQ(rowHeadings().mid(1, 3), (QStringList{"alice/Holiday", "alice/Work", "bob/Sales"}));
}

} // namespace
} // namespace VelLox::App
