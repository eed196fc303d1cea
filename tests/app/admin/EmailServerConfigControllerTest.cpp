/*
 * Runs the outgoing-mail settings dialog against the emulator and checks both what it shows and
 * what it sends. A typical test opens the dialog, which reads the settings with SMTPADMIN-GET,
 * fills the fields from one set of entries, then applies or tests them, which sends SMTPADMIN-SET
 * or SMTPADMIN-TEST. Answers arrive asynchronously, so the tests poll the status text or the
 * window's visibility before they check an outcome. The emulator and the settings it stores
 * outlast a single test, so faults, the request log and changed settings have to be put back.
 */
#include "app/admin/EmailServerConfigController.h"

#include "app/admin/OCEmailConfig.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/EmailConfigTasks.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace VelLox::App {
namespace {

using Dialog = EmailServerConfigController;

// Settings that pass every check; each case changes a few of them.
struct Entries
{
    // The tests name these fields in designated initializers, which C++ accepts only in
    // declaration order, so moving a field here can stop them compiling.
    bool enabled = true;
    QString server = "smtp.mail.test";
    QString port = "587";
    bool auth = false;
    QString login = "";
    QString password = "";
    QString from = "dms@example.com";
    QString fromName = "Document Server";
    // Empty is valid for applying but leaves the Test button disabled.
    QString test = "";
};

// The administrator's connection to the suite's emulator and the outgoing-mail dialog kept by the shell
// window, opened as the shell's command does.
class EmailServerConfigControllerTest : public VelLox::Test::EmulatorSuite
{
protected:
    // The notification center goes into the services before these are handed to the connection and
    // the dialog. A failed login ends the set-up with a fatal failure, so the test body does not
    // run with a null dialog.
    void SetUp() override
    {
        services.threadedNotificationCenter = &center;
        connection = std::make_unique<Gui::GuiDavClient>(services.services());
        connection->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, "admin", "admin", false, false,
                            false);
        connection->client()->setServices(DavClient::ClientServices::create());
        connection->startTask(DavClient::LoginTask::create(connection->client()));
        ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
        shell.resize(640, 480);
        dialog = new Dialog(services.services(), &shell);
        // Drops requests logged so far, since sent() is compared with exact lists and an SMTPADMIN
        // request from an earlier test would break them.
        s_emulator->clearRequests();
    }
    // A fault still pending would otherwise hit a request of the next test.
    void TearDown() override { s_emulator->clearFaults(); }

    // The shell's command: the same dialog every time, run on the main window.
    void open()
    {
        // Returning only once the settings have arrived keeps the entries a test makes afterwards
        // from being overwritten by the server's values.
        dialog->runWithConnection(connection.get(), &shell);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return dialog->serverConfig().has_value(); }));
    }
    void enter(const Entries& e)
    {
        // Writes all the fields of the entries, so nothing is left over from the previous case.
        // The encryption choice is not among them and stays as it was; a test that needs another
        // one sets it itself.
        dialog->emailsEnabledButton()->setChecked(e.enabled);
        dialog->serverEdit()->setText(e.server);
        // Sets the text of the editable box instead of picking an item, so out-of-range values
        // such as 0 or 65536 can be entered too.
        dialog->portEdit()->setEditText(e.port);
        dialog->userAuthenticationButton()->setChecked(e.auth);
        dialog->usernameEdit()->setText(e.login);
        dialog->passwordEdit()->setText(e.password);
        dialog->fromEmailEdit()->setText(e.from);
        dialog->fromNameEdit()->setText(e.fromName);
        dialog->toTestEmailEdit()->setText(e.test);
    }
    // Lists the mail commands in the order the emulator received them; other requests, such as
    // those of the login, are left out.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> methods;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        for (const auto& request : s_emulator->requests())
            if (request.method.rfind("SMTPADMIN", 0) == 0)
                methods.push_back(request.method);
        return methods;
    }
    // Asks the server with a task of its own instead of trusting the dialog's fields. The read is
    // logged as one more SMTPADMIN-GET, which callers of sent() must count.
    EmailAdmin::EmailConfig stored()
    {
        auto task = DavClient::GetEmailConfigTask::create(connection->client());
        connection->startTask(task);
        EXPECT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
        return task->getResult();
    }
    QString status() const { return dialog->testErrorBox()->text(); }
    // Tells an error by the colour in the label's style sheet, so a change of that colour in the
    // dialog has to be repeated here.
    bool statusIsRed() const { return dialog->testErrorBox()->styleSheet().contains("#c0392b"); }

    VelLox::Test::TestServices services;
    // Built from the services, so it must be declared after them.
    Platform::ThreadedNotificationCenter center{services.mainThread(), services.modalGate()};
    std::unique_ptr<Gui::GuiDavClient> connection;
    // Declared after the connection and so destroyed before it: the dialog the window keeps goes
    // while its connection still exists.
    QWidget shell;
    QPointer<Dialog> dialog;
};

TEST_F(EmailServerConfigControllerTest, PlaceholderSettingsOpenWithDefaultsAfterTheWait)
{
    ASSERT_EQ(OCEmailConfig::placeholderServerName().size(), 16);
    VelLox::Test::Emulator::Fault slow;
    slow.action = "stall";
    slow.method = "SMTPADMIN-GET";
    // Holds the answer back for half a second, long enough to check the waiting state below.
    slow.seconds = 0.5;
    s_emulator->addFault(slow);
    // Not open(), which would return only when the waiting state is already over.
    dialog->runWithConnection(connection.get(), &shell);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(status(), "Please wait... Getting configuration from the VelLox server");
    // The list's type is spelled out because the controls are of different widget classes, from
    // which no common element type would be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{
             dialog->testButton(), dialog->setButton(), dialog->emailsEnabledButton(), dialog->serverEdit(),
             dialog->portEdit(), dialog->encryptionPopup(), dialog->userAuthenticationButton(),
             dialog->usernameEdit(), dialog->passwordEdit(), dialog->fromEmailEdit(), dialog->fromNameEdit(),
             dialog->showEmailsButton(), dialog->toTestEmailEdit()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "outgoing-mail-waiting").isEmpty());

    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return dialog->serverConfig().has_value(); }));
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(dialog->emailsEnabledButton()->isChecked());
    EXPECT_EQ(dialog->serverEdit()->text(), "");
    EXPECT_EQ(dialog->portEdit()->currentText(), "25");
    EXPECT_EQ(dialog->encryptionPopup()->currentIndex(), 0);
    EXPECT_FALSE(dialog->userAuthenticationButton()->isChecked());
    EXPECT_EQ(dialog->fromNameEdit()->text(), "VelLox Notifier");
    // E-mail off: valid, so Apply is offered; nothing else but the tick box and Cancel.
    EXPECT_TRUE(dialog->setButton()->isEnabled());
    EXPECT_TRUE(dialog->emailsEnabledButton()->isEnabled());
    EXPECT_FALSE(dialog->serverEdit()->isEnabled());
    EXPECT_FALSE(dialog->testButton()->isEnabled());
    EXPECT_EQ(sent(), std::vector<std::string>{"SMTPADMIN-GET"});
    EXPECT_EQ(dialog->passwordEdit()->echoMode(), QLineEdit::Password);

    dialog->cancelButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    // The list is unchanged, so cancelling wrote nothing to the server.
    EXPECT_EQ(sent(), std::vector<std::string>{"SMTPADMIN-GET"});
}

TEST_F(EmailServerConfigControllerTest, ValidationMarksTheFirstBadEntryAndSetsTheButtons)
{
    open();
    // Starts from fresh valid entries each time, so a case differs from the valid form only in
    // what its change sets.
    const auto with = [](std::function<void(Entries&)> change) {
        Entries e;
        change(e);
        return e;
    };
    // One row for each form state: the control expected to be marked, null for none, and whether
    // Apply and Test are enabled. The port rows pin both ends of the range: 1 and 65535 pass, 0
    // and 65536 do not.
    const struct
    {
        const char* name;
        Entries entries;
        std::function<QWidget*()> marked;
        bool apply, test;
    } cases[] = {
        {"valid, no test address", Entries{}, [] { return nullptr; }, true, false},
        {"valid with test address", with([](Entries& e) { e.test = "ops@example.com"; }),
         [] { return nullptr; }, true, true},
        {"e-mail off ignores the rest", with([](Entries& e) {
             // Both values would be marked with e-mail on; with it off they are ignored and Apply
             // stays enabled, while Test does not.
             e.enabled = false;
             e.server = "";
             e.port = "0";
         }),
         [] { return nullptr; }, true, false},
        {"port 0", with([](Entries& e) { e.port = "0"; }), [&] { return dialog->portEdit(); }, false, false},
        {"port 1", with([](Entries& e) { e.port = "1"; }), [] { return nullptr; }, true, false},
        {"port 65535", with([](Entries& e) { e.port = "65535"; }), [] { return nullptr; }, true, false},
        {"port 65536", with([](Entries& e) { e.port = "65536"; }), [&] { return dialog->portEdit(); }, false,
         false},
        {"server of blanks", with([](Entries& e) { e.server = "   "; }), [&] { return dialog->serverEdit(); },
         false, false},
        {"sender name of blanks", with([](Entries& e) { e.fromName = "  "; }),
         [&] { return dialog->fromNameEdit(); }, false, false},
        {"login of blanks", with([](Entries& e) {
             // Login and password count only with authentication on, which is why the default
             // entries pass with both empty. A login of one blank counts as missing.
             e.auth = true;
             e.login = " ";
             e.password = "pw";
         }),
         [&] { return dialog->usernameEdit(); }, false, false},
        {"no password", with([](Entries& e) {
             e.auth = true;
             e.login = "mailer";
         }),
         [&] { return dialog->passwordEdit(); }, false, false},
        {"sender with a space", with([](Entries& e) { e.from = "d ms@example.com"; }),
         [&] { return dialog->fromEmailEdit(); }, false, false},
        {"sender without a dot after @", with([](Entries& e) { e.from = "dms@example"; }),
         [&] { return dialog->fromEmailEdit(); }, false, false},
        {"bad test address", with([](Entries& e) { e.test = "ops@"; }),
         [&] { return dialog->toTestEmailEdit(); }, true, false},
        {"server checked before sender", with([](Entries& e) {
             // Two bad entries at once: only the server is marked, which fixes the order of the
             // checks.
             e.server = "";
             e.from = "x";
         }),
         [&] { return dialog->serverEdit(); }, false, false},
    };
    // All rows run on the same open dialog, so a mark or a disabled button from one row must also
    // clear again in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enter(c.entries);
        EXPECT_EQ(dialog->markedControl(), c.marked());
        EXPECT_EQ(dialog->setButton()->isEnabled(), c.apply);
        EXPECT_EQ(dialog->testButton()->isEnabled(), c.test);
        EXPECT_EQ(dialog->serverEdit()->isEnabled(), c.entries.enabled);
        // Needs both tick boxes; authentication alone does not enable the login while e-mail is
        // off.
        EXPECT_EQ(dialog->usernameEdit()->isEnabled(), c.entries.enabled && c.entries.auth);
        EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    }
    enter(with([](Entries& e) {
        e.fromName = "";
        e.test = "ops@example.com";
    }));
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "outgoing-mail-invalid").isEmpty());
    enter(with([](Entries& e) {
        e.auth = true;
        e.login = "mailer";
        e.password = "secret";
        e.test = "ops@example.com";
    }));
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "outgoing-mail-valid").isEmpty());
}

TEST_F(EmailServerConfigControllerTest, AddressTestAndEncryptionItems)
{
    // The last part of the domain needs at least two letters, so "example.de" passes and
    // "example.c" does not. The digit in "c0m" is refused, yet the encoded ending "xn--p1ai" is
    // accepted. A trailing blank is not trimmed here but makes the address invalid.
    const struct
    {
        const char* address;
        bool valid;
    } addresses[] = {
        {"ops@example.com", true},
        {"o.p+s%1@mail.example.de", true},
        {"ops@example.info", true},
        {"ops@company.email", true},
        {"ops@example.company", true},
        {"ops@xn--bcher-kva.xn--p1ai", true},
        {"ops@example.c", false},
        {"ops@example", false},
        {"o ps@example.com", false},
        {"ops@example.com ", false},
        {"@example.com", false},
        {"ops@example.c0m", false},
        {"", false},
    };
    for (const auto& a : addresses)
        EXPECT_EQ(Dialog::isValidEmailAddress(a.address), a.valid) << a.address;

    // Stored code, popup tag, and the code that tag gives back. The numbers differ between the two
    // sides: code 1 is tag 2. Unknown codes are not kept: 7 shows as tag 1 and would be stored as
    // 3.
    const struct
    {
        int code, tag, back;
    } codes[] = {{0, 0, 0}, {3, 1, 3}, {1, 2, 1}, {2, 3, 2}, {7, 1, 3}, {-1, 1, 3}};
    for (const auto& c : codes) {
        EXPECT_EQ(Dialog::encryptionToPopupID(c.code), c.tag) << c.code;
        EXPECT_EQ(Dialog::encryptionFromPopupID(c.tag), c.back) << c.tag;
    }
    EXPECT_EQ(Dialog::encryptionFromPopupID(9), 3);

    // Code 3 shows the second item; storing with it writes 3.
    EmailAdmin::EmailConfig record;
    // No open() is needed: setControls fills the fields from a record without asking the server.
    record.server = "smtp.mail.test";
    record.encryption = EmailAdmin::EmailConfig::ENCRYPTION_DEFAULT;
    dialog->setControls(OCEmailConfig(record));
    EXPECT_EQ(dialog->encryptionPopup()->currentIndex(), 1);
    EXPECT_EQ(dialog->getEmailConfig().encryption, 3);
    EXPECT_EQ(dialog->portEdit()->count(), 3);
    EXPECT_EQ(dialog->portEdit()->itemText(2), "587");
}

TEST_F(EmailServerConfigControllerTest, TestSendsAMessageAndShowsTheOutcome)
{
    open();
    enter(Entries{.test = "ops@example.com"});
    ASSERT_TRUE(dialog->testButton()->isEnabled());
    dialog->testButton()->click();
    // The text is there as soon as the click returns, before the answer can be handled, so the
    // wait below can take a change of text as the sign of an outcome.
    EXPECT_EQ(status(), "Testing Email Settings...");
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return status() != "Testing Email Settings..."; }));
    EXPECT_EQ(status(), "A test message was sent to ops@example.com");
    EXPECT_FALSE(statusIsRed());
    EXPECT_NE(s_emulator->outbox().find("\"to\": \"ops@example.com\""), std::string::npos)
        << s_emulator->outbox();
    // Read before another request goes out, so that the last entry is the test command.
    const auto requests = s_emulator->requests();
    EXPECT_NE(requests.back().body.find("<test>ops@example.com</test>"), std::string::npos);

    // The server's negative answer, in red.
    enter(Entries{});
    // Calls the slot directly because an empty test address leaves the button disabled, and a
    // click on it would do nothing.
    dialog->onTestConnection();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return status() != "Testing Email Settings..."; }));
    EXPECT_EQ(status(), "No test address is given");
    EXPECT_TRUE(statusIsRed());
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "outgoing-mail-test-failed").isEmpty());

    // A failed exchange: the error's text.
    enter(Entries{.test = "ops@example.com"});
    addRefusal("SMTPADMIN-TEST", 500, "relay down");
    dialog->onTestConnection();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return status() != "Testing Email Settings..."; }));
    EXPECT_TRUE(statusIsRed());
    EXPECT_NE(status().indexOf("Error in TESTEmailConfig command"), -1) << status().toStdString();

    // Without a text from the server: the fixed texts.
    dialog->onTestSuccess({});
    EXPECT_EQ(status(), "An email was sent. Please check that it was received in your inbox");
    // The label was red from the failed exchange before, so this also shows that a success takes
    // the colour away.
    EXPECT_FALSE(statusIsRed());
    dialog->onTestFail({});
    EXPECT_EQ(status(), "Sending the test email failed. Please check your settings and try again");
    EXPECT_TRUE(statusIsRed());
}

TEST_F(EmailServerConfigControllerTest, ASecondTestReplacesTheFirstOnesAnswer)
{
    open();
    VelLox::Test::Emulator::Fault slow;
    slow.action = "stall";
    slow.method = "SMTPADMIN-TEST";
    slow.seconds = 1.0;
    // Covers both tests, so the second is clicked while the first is still unanswered.
    slow.times = 2;
    s_emulator->addFault(slow);
    const auto mails = [&] { return s_emulator->outbox(); };
    const std::string before = mails();
    enter(Entries{.test = "first@example.com"});
    dialog->testButton()->click();
    enter(Entries{.test = "second@example.com"});
    dialog->testButton()->click();
    // The first test's message went out; its answer never reaches the dialog.
    ASSERT_TRUE(
        VelLox::Test::waitUntil([&] { return mails().find("first@example.com") != std::string::npos; }));
    // The condition is never true, so this just keeps the event loop running for 300 ms. That
    // gives a late first answer the chance to show up, and is shorter than the one-second stall of
    // the second.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(status(), "Testing Email Settings...");
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return status() != "Testing Email Settings..."; }));
    EXPECT_EQ(status(), "A test message was sent to second@example.com");
    // Both commands reached the server: a newer test discards the older one's answer, not its
    // request.
    EXPECT_EQ(sent(), (std::vector<std::string>{"SMTPADMIN-GET", "SMTPADMIN-TEST", "SMTPADMIN-TEST"}));
}

TEST_F(EmailServerConfigControllerTest, ApplyStoresTrimmedSettingsOrStaysOpenOnAFault)
{
    open();
    // Blanks around the values show what gets trimmed on the way to the server: server, login,
    // sender and sender name lose them, while the password keeps them.
    enter(Entries{.server = " smtp.mail.test ",
                  .port = "465",
                  .auth = true,
                  .login = " mailer ",
                  .password = " pw ",
                  .from = " dms@example.com",
                  .fromName = "Docs ",
                  .test = "ops@example.com"});
    // enter() leaves the popup alone. This item is expected back as ENCRYPTION_SSL.
    dialog->encryptionPopup()->setCurrentIndex(2);

    // Refuses one request only, so the second click below goes through with the same entries.
    addRefusal("SMTPADMIN-SET", 500, "disk full");
    dialog->setButton()->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return statusIsRed(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(status().indexOf("MODIFYEmailConfig"), -1) << status().toStdString();
    // Trimming applies to the record sent, not to the field, which still holds what was typed.
    EXPECT_EQ(dialog->serverEdit()->text(), " smtp.mail.test ");

    dialog->setButton()->click();
    EXPECT_EQ(status(), "Sending Email Settings to server");
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(status(), "Email settings set successfully");
    const EmailAdmin::EmailConfig held = stored();
    EXPECT_TRUE(held.enabled);
    EXPECT_EQ(held.server, "smtp.mail.test");
    EXPECT_EQ(held.port, 465);
    EXPECT_EQ(held.encryption, EmailAdmin::EmailConfig::ENCRYPTION_SSL);
    EXPECT_EQ(held.authName, "mailer");
    EXPECT_EQ(held.authPassword, " pw ");
    EXPECT_EQ(held.from, "dms@example.com");
    EXPECT_EQ(held.fromName, "Docs");
    EXPECT_EQ(held.test, "ops@example.com");
    // The opening read, the refused write, the accepted one, and the read made by stored().
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"SMTPADMIN-GET", "SMTPADMIN-SET", "SMTPADMIN-SET", "SMTPADMIN-GET"}));

    // Opened again, the dialog starts afresh with what the server holds.
    open();
    EXPECT_EQ(dialog->serverEdit()->text(), "smtp.mail.test");
    EXPECT_TRUE(dialog->emailsEnabledButton()->isChecked());
    dialog->onCancel();

    // Back to settings never configured, for the suite's other tests.
    auto reset = DavClient::ModifyEmailConfigTask::create(connection->client(), EmailAdmin::EmailConfig{});
    // Sent as a task of its own, past the dialog; the test of the default settings relies on this
    // state.
    connection->startTask(reset);
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
}

TEST_F(EmailServerConfigControllerTest, FailedReadShowsTheAlertThenCloses)
{
    addRefusal("SMTPADMIN-GET", 500, "database offline");
    // The answer is queued beforehand because the alert comes up during the wait below.
    services.alerts().answer({});
    // Not open(), which waits for settings that never arrive here.
    dialog->runWithConnection(connection.get(), &shell);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !dialog->isVisible(); }));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto& alert = services.alerts().requests().front();
    EXPECT_EQ(alert.title, "VelLox Server Error");
    EXPECT_FALSE(alert.message.isEmpty());
    EXPECT_EQ(alert.buttons, QStringList{"Cancel"});
    // Differs from the 1 left by a successful apply, so a caller can tell the two ways of closing
    // apart.
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_FALSE(dialog->serverConfig().has_value());
}

TEST_F(EmailServerConfigControllerTest, HelpOpensTheSettingsPage)
{
    // Works without opening the dialog; the help service of the tests records the page asked for.
    dialog->onHelp();
    EXPECT_EQ(services.help().calls, QStringList{"pgs/panelEmailConfig.html"});
}

} // namespace
} // namespace VelLox::App
