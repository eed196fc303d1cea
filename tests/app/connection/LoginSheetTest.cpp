/*
 * Runs the log-in sheet and its connect step against a local emulator and checks what the user
 * would see. A typical test fills an entry, queues the answers to the coming alerts, presses
 * Connect, waits until the sheet has ended or takes input again, and then compares the end code (1
 * connected, 0 cancelled), the alerts and the list entry. The plain TEST cases check functions of
 * ConnectOperation from tables, without a sheet. Later fixtures start from saved entries, hold
 * back the main thread's calls so an answer comes before window activation, or feed in sign-in
 * redirects by hand.
 */
#include "app/TabOrder.h"
#include "app/connection/LoginFixture.h"
#include "app/connection/LookupAnswer.h"

#include "app/connection/ConnectOperation.h"
#include "app/connection/ServerListNotification.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientConnection.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/RecordingWorkspace.h"

#include <boost/asio/error.hpp>

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpServer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <netdb.h>

namespace VelLox::App {
namespace {

using Gui::GuiDavClient;
using VelLox::Test::waitUntil;

const QString s_welcome = QStringLiteral("Welcome to the VelLox emulator");

class LoginSheetTest : public Test::LoginFixture
{
protected:
    // findChild gives null for a name that no child bears, and the callers use the result without
    // a check, so the names must match the sheet's object names exactly.
    QLineEdit* line(const char* name) const { return field<QLineEdit>(name); }
    bool connectEnabled() const { return field<QPushButton>("connectButton")->isEnabled(); }
};

TEST_F(LoginSheetTest, FieldRulesDecideConnect)
{
    struct Case
    {
        int kind;
        QString host, login, password, code;
        bool enabled;
    };
    // A host must be a bare name: a blank, a percent sign, a port or a path switches Connect off.
    // A code needs six digits once blanks are left out, so "123 456" passes while five digits,
    // seven digits and "12345a" do not. ADFS needs a login but no password, and Kerberos needs
    // neither.
    const std::vector<Case> cases{
        {ConnectDialogController::None, "dms.example", "", "", "", true},
        {ConnectDialogController::None, "", "", "", "", false},
        {ConnectDialogController::None, "dms example", "", "", "", false},
        {ConnectDialogController::None, "dms%41", "", "", "", false},
        {ConnectDialogController::None, "dms:3984", "", "", "", false},
        {ConnectDialogController::None, "dms/base", "", "", "", false},
        {ConnectDialogController::Kerberos, "dms.example", "", "", "", true},
        {ConnectDialogController::Internal, "dms.example", "alice", "", "", false},
        {ConnectDialogController::Internal, "dms.example", "", "pw", "", false},
        {ConnectDialogController::Internal, "dms.example", "alice", "pw", "", true},
        {ConnectDialogController::ADFS, "dms.example", "alice", "", "", true},
        {ConnectDialogController::ADFS, "dms.example", "", "", "", false},
        {ConnectDialogController::TOTP, "dms.example", "tina", "pw", "", false},
        {ConnectDialogController::TOTP, "dms.example", "tina", "pw", "12345", false},
        {ConnectDialogController::TOTP, "dms.example", "tina", "pw", "12345a", false},
        {ConnectDialogController::TOTP, "dms.example", "tina", "pw", "123456", true},
        {ConnectDialogController::TOTP, "dms.example", "tina", "pw", "123 456", true},
        {ConnectDialogController::TOTP, "dms.example", "tina", "pw", "1234567", false},
    };
    openNew();
    // One sheet serves all the rows, so each round sets the kind and all four fields; otherwise a
    // row would inherit text from the one before it.
    for (const auto& c : cases) {
        m_sheet->setAuthenticationType(c.kind);
        line("hostField")->setText(c.host);
        line("loginField")->setText(c.login);
        line("passwordField")->setText(c.password);
        line("totpField")->setText(c.code);
        EXPECT_EQ(connectEnabled(), c.enabled) << "kind " << c.kind << " host '" << c.host.toStdString()
                                               << "' code '" << c.code.toStdString() << "'";
    }
    // Which fields each kind offers.
    for (int kind = 0; kind <= 4; ++kind) {
        m_sheet->setAuthenticationType(kind);
        EXPECT_EQ(line("loginField")->isEnabled(), kind != ConnectDialogController::Kerberos) << kind;
        // The password field is open for kinds 0, 2 and 4 and closed for 1 and 3.
        EXPECT_EQ(line("passwordField")->isEnabled(), kind == 0 || kind == 2 || kind == 4) << kind;
        // isVisibleTo asks whether the area would show if the sheet did, so the check does not
        // depend on the sheet being on screen.
        EXPECT_EQ(field<QWidget>("totpArea")->isVisibleTo(m_sheet.operator->()),
                  kind == ConnectDialogController::TOTP)
            << kind;
    }
}

// While the default box is ticked, the port field is locked and follows the SSL box: 3984 with
// SSL, 3983 without. Unticking it opens the field for a port of the user's own. Without SSL the
// insecure box is switched off too.
TEST_F(LoginSheetTest, PortFollowsTheSslBoxWhileDefaultIsTicked)
{
    openNew();
    auto* ssl = field<QCheckBox>("sslBox");
    auto* defaultPort = field<QCheckBox>("defaultPortBox");
    EXPECT_TRUE(ssl->isChecked());
    EXPECT_TRUE(defaultPort->isChecked());
    EXPECT_EQ(line("portField")->text(), "3984");
    EXPECT_FALSE(line("portField")->isEnabled());
    ssl->click();
    EXPECT_EQ(line("portField")->text(), "3983");
    EXPECT_FALSE(field<QCheckBox>("insecureBox")->isEnabled());
    defaultPort->click();
    EXPECT_TRUE(line("portField")->isEnabled());
}

// Two separate causes switch the box off, and the tooltip has to name the right one. The
// preference is tried on the fixture's sheet, the keyring on a second sheet with its own store.
TEST_F(LoginSheetTest, RememberBoxFollowsPreferenceAndKeyring)
{
    openNew();
    m_sheet->setAuthenticationType(ConnectDialogController::Internal);
    auto* remember = field<QCheckBox>("rememberBox");
    EXPECT_TRUE(remember->isEnabled());
    EXPECT_TRUE(remember->toolTip().isEmpty());

    m_test.userDefaults().setValue(Gui::VelLoxKey_DisableRememberPassword, true);
    // The preference was changed while the sheet was already open, so updateButtons is called to
    // bring the box in line with it.
    m_sheet->updateButtons();
    EXPECT_FALSE(remember->isEnabled());
    EXPECT_TRUE(remember->toolTip().contains("preferences"));
    // Set back so that the second sheet's box can be off on account of the keyring alone.
    m_test.userDefaults().setValue(Gui::VelLoxKey_DisableRememberPassword, false);

    m_test.keychain().setAvailable(false);
    // This store is created after the keyring has become unavailable. The fixture's own store and
    // sheet were set up earlier and stay as they are.
    auto noKeyring = std::make_shared<KeychainSecretStore>(m_test.keychain());
    ConnectDialogController sheet(m_services, *m_list, noKeyring, &m_window);
    sheet.showWindowWithServer(nullptr, {});
    sheet.setAuthenticationType(ConnectDialogController::Internal);
    auto* box = sheet.findChild<QCheckBox*>("rememberBox");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->toolTip().contains("keyring")) << box->toolTip().toStdString();
    VelLox::Test::grabToPng(&sheet, "login-sheet-no-keyring");
    sheet.onCancel();
}

TEST_F(LoginSheetTest, PasswordLoginEndsTheSheetWithTheSavedEntryConnected)
{
    fillNewEntry("Emulator", ConnectDialogController::Internal, "alice", "alice");
    // The answer is queued before Connect is pressed, because the welcome alert comes up while
    // connectAndWait is still waiting and the sheet ends after it.
    answerWelcome();
    VelLox::Test::grabToPng(m_sheet.operator->(), "login-sheet-password");
    connectAndWait();
    ASSERT_EQ(m_returnCode, 1);
    EXPECT_EQ(alertTitles(), QStringList{"VelLox Server Message"});
    EXPECT_EQ(m_test.alerts().requests().front().message, s_welcome);
    // The welcome is news, shown with the information icon.
    EXPECT_EQ(m_test.alerts().requests().front().style, Platform::AlertStyle::Informational);
    ASSERT_EQ(m_list->count(), 1);
    // The test itself added nothing to the list: the entry at index 0 was created from the sheet's
    // fields by connecting.
    const auto server = m_list->objectAtIndex(0);
    EXPECT_TRUE(server->isConnected());
    EXPECT_EQ(server->userName(), "alice");
    EXPECT_EQ(server->authType(), ConnectDialogController::Internal);
    EXPECT_EQ(m_test.userDefaults().value("CrashManagerHostKey").toString(), "127.0.0.1");
    EXPECT_EQ(m_test.userDefaults().value("CrashManagerUsername").toString(), "alice");
    EXPECT_EQ(Gui::PreferenceController::startupConnection(), "Emulator");
    server->disconnect();
}

// A refused password does not end the sheet: it shows one alert, opens its fields again and leaves
// the end code unset. The result code goes to the operation's handler, not to the sheet's
// callback, so the second half starts an operation directly on the saved entry to read it.
TEST_F(LoginSheetTest, RefusedPasswordGivesResultOneAndItsText)
{
    fillNewEntry("Emulator", ConnectDialogController::Internal, "alice", "wrong");
    answerAlert(0);
    connectAndWait();
    EXPECT_FALSE(ended());
    ASSERT_EQ(alertTitles(), QStringList{"Connect to VelLox Server Failed"});
    EXPECT_EQ(
        m_test.alerts().requests().back().message,
        "Unable to connect to the VelLox server.\n\nThis may be because your login name or password was "
        "incorrect.");
    EXPECT_TRUE(line("hostField")->isEnabled());
    EXPECT_FALSE(field<QWidget>("progressIndicator")->isVisible());
    // The refused password is ready to be typed over.
    EXPECT_EQ(m_sheet->focusWidget(), line("passwordField"));
    EXPECT_EQ(line("passwordField")->selectedText(), "wrong");

    // The sheet hands result 1 to its own handler; a second attempt is a new operation.
    std::vector<int> results;
    auto operation = ConnectOperation::createWithClient(
        m_list->objectAtIndex(0),
        [&](const std::shared_ptr<GuiDavClient>&, int result) { results.push_back(result); });
    answerAlert(0);
    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<int>{ConnectOperation::CredentialsRefused});
    // The worker lets its hold on the operation go after its answer was handled: the connection it holds
    // must not end after this test's services.
    const std::weak_ptr<ConnectOperation> left = operation;
    operation.reset();
    // A weak pointer expires when the last shared owner has gone, so it shows that the worker is
    // done without keeping the operation alive itself.
    EXPECT_TRUE(waitUntil([&] { return left.expired(); }));
}

// The account needs a code, but the first attempt is made with name and password alone. The
// server's request turns the sheet to the code kind, where Connect stays off until a code is
// entered, and the second attempt on the same open sheet then succeeds.
TEST_F(LoginSheetTest, CodeRequestTurnsTheSheetToTheCodeKindAndTheCodeLogsIn)
{
    fillNewEntry("Twofactor", ConnectDialogController::Internal, "tina", "tina");
    answerAlert(0);
    connectAndWait();
    EXPECT_FALSE(ended());
    // Asked for as the account's next step, not shown as a failure.
    ASSERT_EQ(alertTitles(), QStringList{"Two Factor Authentication"});
    EXPECT_EQ(m_test.alerts().requests().back().style, Platform::AlertStyle::Informational);
    EXPECT_EQ(
        m_test.alerts().requests().back().message,
        "This account uses Two Factor Authentication\r\rPlease enter a code from your authenticator app");
    EXPECT_EQ(m_sheet->authenticationType(), ConnectDialogController::TOTP);
    EXPECT_TRUE(field<QWidget>("totpArea")->isVisible());
    EXPECT_FALSE(connectEnabled());
    EXPECT_EQ(m_sheet->focusWidget(), line("totpField"));
    VelLox::Test::grabToPng(m_sheet.operator->(), "login-sheet-code");

    // The code is fetched just before it is used, since one-time codes of this sort depend on the
    // time.
    line("totpField")->setText(QString::fromStdString(s_emulator->totpCode("tina")));
    answerWelcome();
    connectAndWait();
    ASSERT_EQ(m_returnCode, 1);
    const auto server = m_list->getServerWithName("Twofactor");
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isConnected());
    EXPECT_EQ(server->authType(), ConnectDialogController::TOTP);
    server->disconnect();
}

// A mistyped code is refused as a code, with the server's reason, never as a code still to be given.
TEST_F(LoginSheetTest, AWrongCodeIsRefusedAsACode)
{
    const QString right = QString::fromStdString(s_emulator->totpCode("tina"));
    fillNewEntry("Twofactor", ConnectDialogController::TOTP, "tina", "tina");
    // Sends 000000 unless that happens to be the right code at the moment, in which case it sends
    // 111111, so the code typed differs from the one just read.
    line("totpField")->setText(right == "000000" ? QStringLiteral("111111") : QStringLiteral("000000"));
    answerAlert(0);
    connectAndWait();
    EXPECT_FALSE(ended());
    ASSERT_EQ(alertTitles(), QStringList{"Authentication Failure"});
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "The one-time code was not accepted: This one-time code is not valid\r\r"
              "Please enter a new code from your authenticator app");
}

// Logs in once with a code, then offers the same code through a second entry. The server's reason
// has to reach the alert, and the sheet must stay on the code kind with an empty, focused field
// and Connect off.
TEST_F(LoginSheetTest, UsedCodeIsRefusedAsACodeAndTheFieldIsReadyForANewOne)
{
    // Read once and kept, because the second attempt has to repeat this very code rather than ask
    // for a current one.
    const QString code = QString::fromStdString(s_emulator->totpCode("tina"));
    fillNewEntry("Twofactor", ConnectDialogController::TOTP, "tina", "tina");
    line("totpField")->setText(code);
    answerWelcome();
    connectAndWait();
    ASSERT_EQ(m_returnCode, 1);
    const auto first = m_list->getServerWithName("Twofactor");
    ASSERT_TRUE(first);
    first->disconnect();

    // The alert script keeps its requests for the whole test. The count taken here lets mid(asked)
    // leave out those of the first login: with one welcome shown, asked is 1 and the comparison
    // starts at the second title.
    const qsizetype asked = alertTitles().size();
    fillNewEntry("Twofactor again", ConnectDialogController::TOTP, "tina", "tina");
    line("totpField")->setText(code);
    answerAlert(0);
    connectAndWait();
    EXPECT_FALSE(ended());
    ASSERT_EQ(alertTitles().mid(asked), QStringList{"Authentication Failure"});
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "The one-time code was not accepted: This one-time code has already been used\r\r"
              "Please enter a new code from your authenticator app");
    EXPECT_EQ(m_sheet->authenticationType(), ConnectDialogController::TOTP);
    EXPECT_TRUE(line("totpField")->text().isEmpty());
    EXPECT_EQ(m_sheet->focusWidget(), line("totpField"));
    EXPECT_FALSE(connectEnabled());
}

TEST_F(LoginSheetTest, ClosedPortAndStalledServerGiveTheirTexts)
{
    std::uint16_t closedPort = 0;
    {
        // Listening without a port number makes the system pick a free one. The probe closes at
        // the end of this block, so nothing listens on that port any more and a connection to it
        // is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    fillNewEntry("Closed", ConnectDialogController::Internal, "alice", "alice", closedPort);
    answerAlert(0);
    connectAndWait();
    ASSERT_EQ(alertTitles(), QStringList{"Connect to VelLox Server Failed"});
    EXPECT_EQ(m_test.alerts().requests().back().message,
              QStringLiteral("Unable to connect to the VelLox server.\n\nA VelLox Server cannot be found on port %1")
                  .arg(closedPort));

    // A server that accepts the connection and never answers: the request's time limit runs out.
    s_emulator->addFault(stall(20, 0));
    // The saved entry's connection gets a short time limit before its login request is sent.
    QObject observer;
    m_center.addObserver(
        &observer,
        [](const Platform::Notification& notification) {
            // The notification carries its object as a plain QObject, and the cast gets back the
            // type that knows the added entry. Connect adds the entry before it sends the login
            // request, which is what gives this observer its chance.
            auto* posted = qobject_cast<ServerListNotification*>(notification.object.data());
            posted->server()->client()->getConnection()->setReceiveTimeoutSeconds(1);
        },
        ServerList::EVENT_addServer(), nullptr);
    fillNewEntry("Stalled", ConnectDialogController::Internal, "alice", "alice");
    answerAlert(0);
    field<QPushButton>("connectButton")->click();
    ASSERT_TRUE(waitUntil([&] { return line("hostField")->isEnabled(); }, std::chrono::seconds(30)));
    // Two in all: the first came from the closed port, the second from the stall.
    ASSERT_EQ(m_test.alerts().requests().size(), 2u);
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "Unable to connect to the VelLox server.\n\nThe host did not respond.");
    // The centre was given the address of a local object, so it is taken off the list before that
    // object goes out of scope.
    m_center.removeObserver(&observer);
}

// Takes each error through both steps: getError sorts the error code and HTTP status into a kind,
// and failureFor turns the kind, host and port into the text and result. No server is involved.
TEST(ConnectFailureTexts, ByErrorKindAndPort)
{
    namespace error = boost::asio::error;
    struct Case
    {
        boost::system::error_code code;
        int httpStatus;
        int port;
        QString appended;
        int result;
    };
    const QString text = QStringLiteral("Unable to connect to the VelLox server.\n");
    // Each row gives what follows the common first sentence. An empty error code leaves the
    // decision to the HTTP status: 401 gives result 1, while 500 falls back to the error text with
    // -1. A refused connection names the port for 3984 but not for 3983 or 4983.
    const std::vector<Case> cases{
        {{}, 401, 3984, "\nThis may be because your login name or password was incorrect.", 1},
        // What the resolver answers for a name it cannot find.
        {error::host_not_found, 0, 3984, "\ndms.example cannot be found", -1},
        {error::host_not_found_try_again, 0, 3984, "\ndms.example cannot be found", -1},
        {{EAI_NONAME, error::get_addrinfo_category()}, 0, 3984, "\ndms.example cannot be found", -1},
        {error::timed_out, 0, 3984, "\nThe host did not respond.", -1},
        {error::connection_refused, 0, 3983, "\nA VelLox Server cannot be found", -1},
        {error::connection_refused, 0, 4983, "\nA VelLox Server cannot be found", -1},
        {error::connection_refused, 0, 3984, "\nA VelLox Server cannot be found on port 3984", -1},
        {error::connection_reset, 0, 3984, "\n\n(the error text)", -1},
        {{}, 500, 3984, "\n\n(the error text)", -1},
    };
    for (const auto& c : cases) {
        const auto failure = ConnectOperation::failureFor(GuiDavClient::getError(c.code, c.httpStatus),
                                                          "the error text", "dms.example", c.port);
        EXPECT_EQ(failure.text, text + c.appended) << c.code.message();
        EXPECT_EQ(failure.result, c.result) << c.code.message();
    }
    // With no error text to add, the message is the common sentence alone, without trailing blank
    // lines.
    EXPECT_EQ(ConnectOperation::failureFor(GuiDavClient::OtherError, "", "dms.example", 3984).text, text);
}

// Checks when a 401 answer counts as a request for a one-time code, going by a single response
// header and trying every value under three spellings of its name.
TEST(ConnectOneTimeCode, HeaderCases)
{
    struct Case
    {
        const char* header; // null: none
        bool asks;
    };
    // The bare word totp asks for a code, as does totp=true with or without quotes, and it may
    // follow another item after a comma. The value is compared with its letter case, so TRUE does
    // not count, nor does yes. A quote left open makes the item void.
    const std::vector<Case> cases{
        {"totp", true},        {"TOTP=true", true}, {"totp=\"true\"", true}, {"realm=x, totp", true},
        {"totp=false", false}, {"totp=yes", false}, {"totp=TRUE", false},    {"other=true", false},
        {"", false},           {nullptr, false},    {"totp=\"open", false},
    };
    // The header's name in any letter case, as a server or a proxy may write it.
    for (const char* name : {"x-vellox-authenticate", "X-VelLox-Authenticate", "X-VELLOX-AUTHENTICATE"}) {
        for (const auto& c : cases) {
            DavClient::DavClientException error(DavClient::HttpError, "401 Unauthorized", "");
            // A null row adds no header at all, which is a different case from the empty string,
            // where the header is present without a value.
            if (c.header)
                error.m_headers.emplace(name, c.header);
            EXPECT_EQ(ConnectOperation::needsTOTP(error), c.asks)
                << name << ": " << (c.header ? c.header : "(none)");
        }
    }
}

// convertWarningMessage rewrites the message and the title in place. A notice about failed logins
// gets a new text and title, and other messages keep their title.
TEST(ConnectServerMessages, FailedLoginsNoticeAndLineBreaks)
{
    struct Case
    {
        QString message, title, expectedMessage, expectedTitle;
    };
    // "3 Error(s)..." yields the count 3 for the longer text. Two blanks in a row become a line
    // break, so "Hello  World" takes two lines. "13Error(s)..." lacks the blank after the number,
    // is not taken for the notice and stays as it was, title included.
    const std::vector<Case> cases{
        {"3 Error(s) since last successful login", "VelLox Server Message",
         "There have been 3 unsuccessful attempts to log into your account since your last successful "
         "login.\r\rIf this was not you somebody may be attempting to login to your account.",
         "Security Information"},
        {"Hello  World", "VelLox Server Message", "Hello\nWorld", "VelLox Server Message"},
        {"13Error(s) since last successful login", "T", "13Error(s) since last successful login", "T"},
    };
    for (const auto& c : cases) {
        // The row is const and the call changes its arguments, so it works on copies.
        QString message = c.message;
        QString title = c.title;
        ConnectOperation::convertWarningMessage(message, title);
        EXPECT_EQ(message, c.expectedMessage);
        EXPECT_EQ(title, c.expectedTitle);
    }
}

TEST_F(LoginSheetTest, AStalledLoginSaysTheServerHasNotAnsweredAndCancelReturnsAtOnce)
{
    s_emulator->addFault(stall(30, 1));
    // The notice normally has its own delay; 300 milliseconds makes it appear early in the
    // 30-second stall, while the request is still in flight.
    m_sheet->setStallNotice(std::chrono::milliseconds(300));
    fillNewEntry("Stalled", ConnectDialogController::Internal, "alice", "alice");
    // Pressed directly rather than through connectAndWait, which would sit out the attempt; this
    // test has to act in the middle of it.
    field<QPushButton>("connectButton")->click();
    // While the server stalls, the sheet says it has not answered: a frozen bar alone looks like a hung
    // window.
    auto* progress = m_sheet->findChild<QLabel*>(QStringLiteral("progressText"));
    ASSERT_TRUE(progress);
    ASSERT_TRUE(waitUntil([&] { return progress->text().contains("the server has not answered yet"); }))
        << progress->text().toStdString();
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator instead of
    // a share of work done.
    EXPECT_EQ(m_sheet->findChild<QProgressBar*>(QStringLiteral("progressIndicator"))->maximum(), 0)
        << "the bar stands still";
    VelLox::Test::grabToPng(m_sheet.operator->(), "login-sheet-connecting");
    QElapsedTimer clock;
    clock.start();
    // click() runs the connected slots before it returns, so the clock measures the whole cancel.
    // The limit of 10 seconds lies well below the 30-second stall, so a cancel that waited for the
    // request would go over it.
    field<QPushButton>("cancelButton")->click();
    // The request in flight is abandoned, not waited for.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(m_returnCode, 0);
    EXPECT_TRUE(m_test.alerts().requests().empty());
}

TEST_F(LoginSheetTest, CancelWhileTheServerMessageIsOpen)
{
    fillNewEntry("Emulator", ConnectDialogController::Internal, "alice", "alice");
    bool cancelled = false;
    // HookedAlerts runs this inside its run(), before the script answers, so the cancel happens
    // while the operation is still waiting for the alert to return. The welcome answer queued
    // below is then used as usual, and the operation has to notice that it was cancelled.
    m_alerts.whileOpen(QStringLiteral("serverMessage"), [&] {
        m_sheet->onCancel();
        cancelled = true;
    });
    answerWelcome();
    field<QPushButton>("connectButton")->click();
    ASSERT_TRUE(waitUntil([&] { return cancelled; }, std::chrono::seconds(30)));
    EXPECT_EQ(m_returnCode, 0);
    // Only the message that was open; no failure alert and no completion follow.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(alertTitles(), QStringList{"VelLox Server Message"});
    EXPECT_EQ(m_returnCode, 0);
    // The entry was added when connecting began and stays in the list after the cancel, but the
    // login that had already succeeded must not leave it connected.
    EXPECT_FALSE(m_list->objectAtIndex(0)->isConnected());
}

TEST_F(LoginSheetTest, PicturesOfEveryKind)
{
    openNew();
    line("nameField")->setText("Office");
    line("hostField")->setText("dms.example");
    // The position in this array is the kind's number, so the order must match the loop from 0 to
    // 4.
    const char* names[] = {"none", "okta", "password", "adfs", "code"};
    for (int kind = 0; kind <= 4; ++kind) {
        m_sheet->setAuthenticationType(kind);
        // Kind 1 has its login field closed, so the picture shows it empty.
        line("loginField")->setText(kind == 1 ? "" : "alice");
        VelLox::Test::grabToPng(m_sheet.operator->(), QStringLiteral("login-sheet-kind-%1").arg(names[kind]));
    }
    field<QCheckBox>("advancedBox")->click();
    VelLox::Test::grabToPng(m_sheet.operator->(), "login-sheet-advanced");
    m_sheet->onCancel();
}

// Tab goes through the sheet's fields in reading order for every kind of authentication, with the advanced
// fields open too, and a real Tab press follows that chain.
TEST_F(LoginSheetTest, TabGoesThroughTheFieldsInReadingOrder)
{
    openNew();
    QWidget* sheet = m_sheet.operator->();
    VelLox::Test::grabToPng(sheet, "login-sheet-tab-order");
    for (bool advanced : {false, true}) {
        // The box is clicked once, at the start of the second round, and stays ticked for all five
        // kinds; clicking it inside the inner loop would open and close the fields by turns.
        if (advanced)
            field<QCheckBox>("advancedBox")->click();
        for (int kind = 0; kind <= 4; ++kind) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << (advanced ? ", advanced" : ""));
            m_sheet->setAuthenticationType(kind);
            // Events still queued from the change of kind are handled first, so that the chain is
            // read from the sheet as it ends up.
            QCoreApplication::processEvents();
            const QList<QWidget*> chain = VelLox::App::Test::tabChain(sheet);
            EXPECT_EQ(VelLox::App::Test::tabOrderFaults(sheet, chain), QStringList())
                << VelLox::App::Test::namesOf(chain).join(", ").toStdString();
            EXPECT_TRUE(chain.contains(line("nameField")));
            EXPECT_TRUE(chain.contains(line("hostField")));
        }
    }

    m_sheet->setAuthenticationType(ConnectDialogController::Internal);
    QCoreApplication::processEvents();
    const QList<QWidget*> chain = VelLox::App::Test::tabChain(sheet);
    ASSERT_GE(chain.size(), 4);
    sheet->activateWindow();
    // Keyboard focus belongs to the active window. Without this wait, QApplication::focusWidget()
    // could be null and the key presses would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet->window()));
    chain.front()->setFocus(Qt::TabFocusReason);
    // Starts at 1 because the first widget was given the focus above. Each press goes to whichever
    // widget holds the focus now and must land on the next one in the chain, so a chain of five
    // takes four presses.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), chain[i]) << VelLox::App::Test::nameOf(chain[i]).toStdString();
    }
    m_sheet->onCancel();
}

} // namespace
} // namespace VelLox::App

namespace VelLox::App {
namespace {

class SavedEntrySheetTest : public Test::LoginFixture
{
protected:
    // The password is the same in every case; an empty login makes an entry that is not complete
    // enough to connect by itself.
    std::shared_ptr<GuiDavClient> saveAlice(const QString& login)
    {
        return m_list->addHost("127.0.0.1", "Saved", s_emulator->port(), ConnectDialogController::Internal,
                               login, "alice", true, false, false);
    }
    void open(const std::shared_ptr<GuiDavClient>& server)
    {
        // A test may open the sheet more than once, and an end code left from the first time would
        // make ended() true at once.
        m_returnCode.reset();
        m_sheet->showWindowWithServer(server,
                                      [this](ConnectDialogController&, int code) { m_returnCode = code; });
    }
};

TEST_F(SavedEntrySheetTest, CompleteSavedEntryConnectsAtOnceUnlessTheLoginIsEmpty)
{
    // Queued before the sheet opens, because a complete entry starts connecting without a press of
    // the button.
    answerWelcome();
    open(saveAlice("alice"));
    EXPECT_FALSE(m_sheet->findChild<QLineEdit*>("hostField")->isEnabled()) << "opens connecting";
    ASSERT_TRUE(waitUntil([&] { return ended(); }, std::chrono::seconds(30)));
    EXPECT_EQ(m_returnCode, 1);
    m_list->getServerWithName("Saved")->disconnect();

    // The same password with no login: the sheet must wait for input with the stored password
    // filled in and Connect off, instead of starting an attempt.
    open(saveAlice({}));
    EXPECT_TRUE(m_sheet->findChild<QLineEdit*>("hostField")->isEnabled());
    EXPECT_FALSE(m_sheet->findChild<QPushButton*>("connectButton")->isEnabled());
    EXPECT_EQ(m_sheet->findChild<QLineEdit*>("passwordField")->text(), "alice");
    EXPECT_TRUE(m_sheet->findChild<QCheckBox*>("rememberBox")->isChecked());
    EXPECT_FALSE(ended());
    m_sheet->onCancel();
    EXPECT_EQ(m_returnCode, 0);
}

// The entry last used by a two-factor account: another user typing a name of their own signs in with name
// and password, Return connects, and the entry keeps that kind.
TEST_F(SavedEntrySheetTest, AnotherLoginNameOnATwoFactorEntrySignsInWithNameAndPassword)
{
    m_test.userDefaults().setValue(Gui::VelLoxKey_ActionOnSelectServer, 1);
    const auto server = m_list->addHost("127.0.0.1", "Shared", s_emulator->port(), ConnectDialogController::TOTP,
                                        "tina", {}, false, false, false);
    open(server);
    EXPECT_EQ(m_sheet->authenticationType(), ConnectDialogController::TOTP);
    auto* login = m_sheet->findChild<QLineEdit*>("loginField");
    auto* password = m_sheet->findChild<QLineEdit*>("passwordField");
    // Key events are sent rather than setText, since QLineEdit reports textEdited for a user's
    // typing but not for text set by code. Selecting "tina" first makes the new name replace it
    // instead of being added to it.
    login->setFocus();
    login->selectAll();
    QTest::keyClicks(login, "alice");
    password->setFocus();
    QTest::keyClicks(password, "alice");
    // Changing the login name alone must have moved the sheet from the code kind to name and
    // password; the test did not set the kind.
    EXPECT_EQ(m_sheet->authenticationType(), ConnectDialogController::Internal);
    EXPECT_FALSE(m_sheet->findChild<QWidget*>("totpArea")->isVisible());
    ASSERT_TRUE(m_sheet->findChild<QPushButton*>("connectButton")->isEnabled());
    answerWelcome();
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return ended(); }, std::chrono::seconds(30)));
    EXPECT_EQ(m_returnCode, 1);
    const auto saved = m_list->getServerWithName("Shared");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->authType(), ConnectDialogController::Internal);
    saved->disconnect();
}

TEST_F(SavedEntrySheetTest, RemoveForgetsTheEntryAndHelpOpensTheConnectionPage)
{
    // This entry is complete, and as the first test of this fixture shows, such an entry connects
    // as soon as it is opened unless a preference says otherwise.
    m_test.userDefaults().setValue(Gui::VelLoxKey_ActionOnSelectServer, 1);
    open(saveAlice("alice"));
    auto* remove = m_sheet->findChild<QPushButton*>("removeButton");
    EXPECT_TRUE(remove->isVisible());
    m_sheet->findChild<QPushButton*>("helpButton")->click();
    EXPECT_EQ(m_test.help().calls, QStringList{"pgs/topicServerConnection.html"});
    remove->click();
    // Removing ends the sheet with the code of a cancel, and the sheet lets go of its entry as
    // well as the list.
    EXPECT_EQ(m_returnCode, 0);
    EXPECT_EQ(m_list->count(), 0);
    EXPECT_FALSE(m_sheet->server());
}

} // namespace
} // namespace VelLox::App

namespace VelLox::App {
namespace {

// The main thread's calls, held for the test to run by hand while no other event is delivered: the
// connect's answer is then handled before the window system's events, as on a loaded machine, where the
// answer can come before the sheet's first activation.
class HeldMainThread : public Platform::MainThread
{
public:
    explicit HeldMainThread(Platform::MainThread& real) : m_real(real) {}

    void post(Call call) override
    {
        // The flag and the queue are looked at under one lock, so a call posted from a worker
        // thread either goes straight on or is queued, and cannot fall between the two while
        // hold() or release() runs.
        std::lock_guard lock(m_mutex);
        if (!m_holding) {
            m_real.post(std::move(call));
            return;
        }
        m_calls.push_back(std::move(call));
        m_posted.notify_one();
    }
    void postAfter(std::chrono::milliseconds delay, Call call) override
    {
        // Only the start of the delay is held back. The time is counted from when the held call
        // runs, and the delayed call itself then goes to the real event loop.
        post([this, delay, call = std::move(call)] { m_real.postAfter(delay, call); });
    }
    bool isMainThread() const override { return m_real.isMainThread(); }

    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    // Runs the held calls as they are posted, and nothing else, until `done`; false when none came in time.
    bool runUntil(const std::function<bool()>& done)
    {
        // One deadline for the whole run, not a fresh 30 seconds for each call.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested before every call, so the loop stops right after the call that
        // fulfils it, and the calls behind it stay queued for release().
        while (!done()) {
            Call call;
            {
                std::unique_lock lock(m_mutex);
                if (!m_posted.wait_until(lock, deadline, [this] { return !m_calls.empty(); }))
                    return false;
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
            // Run after the lock is given up: a call may well post another one, and std::mutex
            // cannot be locked twice by the same thread.
            call();
        }
        return true;
    }
    // The calls still held, and every later one, go to the event loop.
    void release()
    {
        std::lock_guard lock(m_mutex);
        // Clearing the flag and passing the queue on happen under the same lock, so a call posted
        // meanwhile cannot overtake the ones held earlier.
        m_holding = false;
        for (auto& call : m_calls)
            m_real.post(std::move(call));
        m_calls.clear();
    }

private:
    Platform::MainThread& m_real;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Call> m_calls;
    bool m_holding = false;
};

class LateActivationTest : public Test::LoginFixture
{
protected:
    LateActivationTest()
    {
        // The sheet works on the list, so it goes before the list is replaced by one whose
        // services post through m_held. Each case builds its own sheet later.
        m_sheet.reset();
        Platform::Services listed = m_services;
        listed.mainThread = &m_held;
        m_list.emplace(listed);
        // The sheet lets the entry it started from go without serving events, as when that release is over
        // before its wait begins: nothing but the held calls runs until the answer is handled.
        m_sheetServices.mainThread = nullptr;
    }
    ~LateActivationTest() override
    {
        // Held calls are passed on first, then the sheet and the list go. This cannot be left to
        // the base destructor, because m_held is a member of this class and is gone by the time
        // that one runs, while the list still refers to it.
        m_held.release();
        m_sheet.reset();
        m_list.reset();
    }

    HeldMainThread m_held{m_test.mainThread()};
    Platform::Services m_sheetServices = m_services;
};

// The server's answer is handled before the window system activates the newly opened sheet: the field the
// answer chose keeps the keys, and what the user types at once lands there. A saved entry connects as the
// sheet opens.
TEST_F(LateActivationTest, TheAnswersFieldKeepsTheKeysWhenTheSheetIsActivatedAfterIt)
{
    const QString code = QString::fromStdString(s_emulator->totpCode("tina"));
    QString wrongCode = code;
    // Raises the last digit by one and wraps at ten, so a code ending in 3 ends in 4 and one
    // ending in 9 ends in 0. The result has the right form but differs from the code just read.
    wrongCode.back() = QChar(u'0' + (wrongCode.back().digitValue() + 1) % 10);
    struct Case
    {
        const char* answer;
        bool saved;
        int kind;
        QString login, password, code;
        const char* focused;
        QString typed;
    };
    const std::vector<Case> cases{
        {"code asked", false, ConnectDialogController::Internal, "tina", "tina", {}, "totpField", code},
        {"code asked of a saved entry",
         true,
         ConnectDialogController::Internal,
         "tina",
         "tina",
         {},
         "totpField",
         code},
        {"code refused", false, ConnectDialogController::TOTP, "tina", "tina", wrongCode, "totpField", code},
        // Typing replaces the refused password.
        {"password refused",
         false,
         ConnectDialogController::Internal,
         "alice",
         "wrong",
         {},
         "passwordField",
         "alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const QString name = QStringLiteral("Late ") + c.answer;
        // A new window each time: its activation is queued when it is shown and not delivered yet.
        m_sheet.emplace(m_sheetServices, *m_list, m_store, &m_window);
        answerAlert(0);
        // Kept here, the entry the sheet replaces on Connect is not released inside the press.
        std::shared_ptr<GuiDavClient> saved;
        if (c.saved) {
            saved = m_list->addHost("127.0.0.1", name, s_emulator->port(), c.kind, c.login, c.password, true,
                                    false, false);
            // Holding starts before the sheet opens, because a saved entry connects at that
            // moment. For a new entry it starts after the fields are filled and just before the
            // press.
            m_held.hold();
            m_sheet->showWindowWithServer(saved, {});
        } else {
            fillNewEntry(name, c.kind, c.login, c.password);
            field<QLineEdit>("totpField")->setText(c.code);
            m_held.hold();
            field<QPushButton>("connectButton")->click();
        }
        // The host field opens again once the answer has been handled. Up to then only held calls
        // have run, so the window's activation is still waiting in the event queue.
        ASSERT_TRUE(m_held.runUntil([&] { return field<QLineEdit>("hostField")->isEnabled(); }));
        m_held.release();
        ASSERT_FALSE(m_sheet->isActiveWindow()) << "activated before the answer";
        // Now the event loop runs and the activation arrives, which is the moment when the focus
        // could move away from the field the answer chose.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet.operator->()));

        auto* expected = field<QLineEdit>(c.focused);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, expected) << (focused ? focused->objectName().toStdString() : "none");
        // Typed into whichever widget has the focus, as a user would. The expected field holds
        // exactly this text only if it had the focus and its old content was cleared or selected;
        // otherwise "alice" would be added to "wrong".
        if (focused)
            QTest::keyClicks(focused, c.typed);
        EXPECT_EQ(expected->text().toStdString(), c.typed.toStdString());
        m_sheet->onCancel();
    }
}

} // namespace
} // namespace VelLox::App

namespace VelLox::App {
namespace {

// The redirect of the sign-in page, fed as the web view would ask about it after a lookup whose answer
// sends the user to the browser (so no page is needed).
class RedirectTest : public Test::LoginFixture
{
protected:
    // Brings the sheet to the point after a lookup without making one: the recording workspace
    // stands in for the browser, runningMode puts the sheet in its connecting state, and the
    // answer is handed straight to lookupFinished. The sheet is built anew so that it gets the
    // changed services.
    void lookedUp(int kind, const QString& extra)
    {
        m_services.workspace = &m_test.workspace();
        m_sheet.emplace(m_services, *m_list, m_store, &m_window);
        fillNewEntry("Sso", kind, "alice", {});
        m_sheet->runningMode();
        m_sheet->lookupFinished(
            App::Test::lookupAnswer("authority=\"http://127.0.0.1:1/idp\" clientid=\"c\" "
                                    "redirectURI=\"http://127.0.0.1:1/cb\" modal=\"no\" " +
                                    extra)
                .toUtf8());
    }
};

TEST_F(RedirectTest, NavigationsOutsideTheRedirectAddressGoOn)
{
    lookedUp(ConnectDialogController::ADFS, {});
    // "/cbx" begins like the redirect path "/cb" but is another address, so a mere comparison of
    // beginnings would stop this page by mistake.
    EXPECT_TRUE(m_sheet->decideNavigation(QUrl("http://127.0.0.1:1/cbx?code=abc")));
    EXPECT_TRUE(m_sheet->decideNavigation(QUrl("http://127.0.0.1:1/idp/login")));
    // False tells the web view not to load the address: it is the redirect itself, which the sheet
    // handles. It carries an error and no code, so the sign-in ends with an alert.
    EXPECT_FALSE(m_sheet->decideNavigation(QUrl("http://127.0.0.1:1/cb?error=access_denied")));
    answerAlert(0);
    ASSERT_TRUE(waitUntil([&] { return ended(); }));
    ASSERT_EQ(alertTitles(), QStringList{"There has been a problem"});
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "ADFS has not returned a code... unable to continue");
    // Escape and the window's close button answer OK, not Details.
    const auto ending = VelLox::Test::endingAnswers(m_test.alerts().requests().back());
    EXPECT_EQ(ending.escape, 0);
    EXPECT_EQ(ending.close, 0);
}

TEST_F(RedirectTest, NoCodeMessageOfTheServerAndAnotherOktaState)
{
    lookedUp(ConnectDialogController::Kerberos, "nocodemessage=\"Not enabled.|Ask your administrator.\"");
    // The state is one this sheet never sent: as good as no code.
    EXPECT_FALSE(m_sheet->decideNavigation(QUrl("http://127.0.0.1:1/cb?code=abc&state=forged")));
    // Answer 1 presses Details, which opens a second alert with the address that came back; answer
    // 0 closes that one.
    answerAlert(1);
    answerAlert(0);
    ASSERT_TRUE(waitUntil([&] { return ended(); }));
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces.
    ASSERT_EQ(alertTitles(), (QStringList{"There has been a problem", "Details"}));
    // The bar in the server's text marks a line break.
    EXPECT_EQ(m_test.alerts().requests().front().message, "Not enabled.\nAsk your administrator.");
    EXPECT_EQ(m_test.alerts().requests().back().message, "http://127.0.0.1:1/cb?code=abc&state=forged");
    EXPECT_EQ(m_returnCode, 0);
}

TEST_F(RedirectTest, UnreachableLookupServiceSaysSo)
{
    std::uint16_t closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    SignOnSettings signOn;
    // Only the lookup goes to the closed port. The entry itself still points at the emulator, so
    // the failure shown must come from the lookup.
    signOn.lookupPort = closedPort;
    m_sheet.emplace(m_services, *m_list, m_store, &m_window, signOn);
    fillNewEntry("Sso", ConnectDialogController::ADFS, "alice", {});
    answerAlert(0);
    field<QPushButton>("connectButton")->click();
    ASSERT_TRUE(waitUntil([&] { return !m_test.alerts().requests().empty(); }));
    EXPECT_TRUE(
        m_test.alerts().requests().back().title.startsWith("There has been a problem.\n\nPlease check"));
    EXPECT_TRUE(field<QLineEdit>("hostField")->isEnabled());
}

} // namespace
} // namespace VelLox::App
