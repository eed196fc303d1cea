// The login sheet's single sign-on with the real web view against the emulator's lookup service and identity
// provider. The web view comes from the plugin the client loads (the browser engine is loaded with it, after
// the application has started, as in the client). An executable of its own: the browser engine stays out of
// the other test processes.
#include "app/connection/LoginFixture.h"
#include "app/connection/LookupAnswer.h"

#include "platform/WebViewPlugin.h"
#include "qtsupport/RecordingWorkspace.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

// QtWebEngine's own code frees some objects with a size other than the one they were made with, and the
// browser engine keeps process-long state that the leak check would report at exit; as in the web view's
// own tests, both checks stay whole in every other test executable.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libudev.so\nleak:libGLX_mesa.so\n";
}

namespace VelLox::App {
namespace {

using namespace std::chrono_literals;
using Test::lookupAnswer;
using VelLox::Test::waitUntil;

// The sheet with the real web view; the lookup service at the emulator's port.
class SignOnTest : public Test::LoginFixture
{
protected:
    static void SetUpTestSuite()
    {
        // The test environment's choices, never the product's: Chromium's sandbox cannot run as root, and
        // nothing may reach past the loopback emulator.
        if (::geteuid() == 0)
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS",
               "--disable-background-networking --disable-component-update --disable-sync --no-first-run "
               "--disable-gpu --no-proxy-server",
               1);
        LoginFixture::SetUpTestSuite();
    }

    SignOnTest()
    {
        m_services.workspace = &m_test.workspace();
        SignOnSettings signOn;
        signOn.makeWebView = [] {
            QString error;
            auto view = Platform::WebViewPlugin::make({QStringLiteral(VELLOX_WEBVIEW_PLUGIN_FOLDER)}, &error);
            EXPECT_TRUE(view) << error.toStdString();
            return view;
        };
        signOn.lookupPort = s_emulator->port();
        m_sheet.emplace(m_services, *m_list, m_store, &m_window, signOn);
        m_window.show();
    }

    QVariant script(const QString& code)
    {
        QVariant value;
        bool done = false;
        m_sheet->webView()->runScript(code, [&](const QVariant& result) {
            value = result;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 30s));
        return value;
    }
    bool onSignInPage() const { return field<QStackedWidget>("tabView")->currentIndex() == 1; }
    // Waits until the sheet's automation has put the name into the provider's form, then types the
    // password and submits, as the user does.
    void signIn(const QString& password)
    {
        ASSERT_TRUE(waitUntil([&] { return onSignInPage() && m_sheet->webView(); }, 30s))
            << alertTitles().join(",").toStdString();
        ASSERT_TRUE(waitUntil(
            [&] {
                return script("document.getElementById('userNameInput') ? "
                              "document.getElementById('userNameInput').value : ''")
                           .toString() == "alice";
            },
            30s))
            << m_sheet->webView()->url().toString().toStdString();
        waitUntil([] { return false; }, 300ms);
        VelLox::Test::grabToPng(m_sheet.operator->(), "login-sheet-sign-in-page");
        script(QStringLiteral("document.getElementById('passwordInput').value='%1';").arg(password));
        script("document.getElementById('submitButton').click();");
    }
    // A new entry of `kind` signed in as alice through the provider's page: the sheet has ended with 1.
    std::shared_ptr<Gui::GuiDavClient> signInNew(const QString& name, int kind)
    {
        fillNewEntry(name, kind, "alice", {});
        answerWelcome();
        field<QPushButton>("connectButton")->click();
        signIn("alice");
        EXPECT_TRUE(waitUntil([&] { return ended(); }, 30s));
        EXPECT_EQ(m_returnCode, 1);
        return m_list->getServerWithName(name);
    }
    // What the sheet posted to itself has run: no sign-in page, no alert after the first `alertsBefore`,
    // no connection attempt.
    void expectNothingFollows(qsizetype alertsBefore = 0)
    {
        bool drained = false;
        QMetaObject::invokeMethod(
            m_sheet.operator->(), [&] { drained = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return drained; }, 30s));
        EXPECT_FALSE(onSignInPage());
        EXPECT_FALSE(m_sheet->isEnlarged());
        EXPECT_TRUE(alertTitles().mid(alertsBefore).isEmpty()) << alertTitles().join(",").toStdString();
        for (const auto& request : s_emulator->requests())
            EXPECT_NE(request.method, "OPTIONS") << request.target;
    }
    // The next sign-on lookup waits until released.
    static VelLox::Test::Emulator::Fault hold()
    {
        VelLox::Test::Emulator::Fault fault;
        fault.action = "hold";
        fault.method = "POST";
        fault.path = "/velloxWS/*";
        return fault;
    }
    void openSaved(const QString& name)
    {
        m_returnCode.reset();
        m_test.userDefaults().setValue(Gui::VelLoxKey_ActionOnSelectServer, 1);
        m_sheet->showWindowWithServer(m_list->getServerWithName(name),
                                      [this](ConnectDialogController&, int code) { m_returnCode = code; });
    }
};

TEST_F(SignOnTest, AdfsSignInThroughTheProviderPageLogsInAndAskesAgainNextTime)
{
    const auto server = signInNew("Adfs", ConnectDialogController::ADFS);
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isConnected());
    EXPECT_EQ(server->userName(), "alice");
    EXPECT_TRUE(server->password().isEmpty());
    server->disconnect();

    // The provider's session is forgotten: the second sign-in shows the form again. The last page stays in
    // the view until the next one loads; its name is cleared so that only the new form's counts.
    script("document.getElementById('userNameInput').value='';");
    openSaved("Adfs");
    answerWelcome();
    field<QPushButton>("connectButton")->click();
    signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return ended(); }, 30s));
    EXPECT_EQ(m_returnCode, 1);
    m_list->getServerWithName("Adfs")->disconnect();
}

TEST_F(SignOnTest, OktaSignInCarriesTheStateBack)
{
    // The name field is off for this kind; what it holds still goes into the provider's form.
    const auto server = signInNew("Okta", ConnectDialogController::Kerberos);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->userName(), "alice");
    bool sawOktaCode = false;
    for (const auto& request : s_emulator->requests())
        sawOktaCode |= request.header("Authorization").find("code=\"OKTA&") != std::string::npos;
    EXPECT_TRUE(sawOktaCode);
    server->disconnect();
}

TEST_F(SignOnTest, CancelOnTheSignInPageGoesBackToTheForm)
{
    fillNewEntry("Adfs", ConnectDialogController::ADFS, "alice", {});
    field<QPushButton>("connectButton")->click();
    ASSERT_TRUE(waitUntil([&] { return onSignInPage() && m_sheet->isEnlarged(); }, 30s));
    const QSize enlarged = m_sheet->size();
    field<QPushButton>("cancelButton")->click();
    EXPECT_FALSE(ended());
    EXPECT_FALSE(onSignInPage());
    EXPECT_FALSE(m_sheet->isEnlarged());
    EXPECT_LT(m_sheet->width(), enlarged.width());
    EXPECT_TRUE(field<QLineEdit>("hostField")->isEnabled());
    field<QPushButton>("cancelButton")->click();
    EXPECT_EQ(m_returnCode, 0);
}

// Cancel on the sign-in page, and the provider's page still answers with a code (a sign-in approved on
// another device): nobody is signed in, nothing is connected, the form stays.
TEST_F(SignOnTest, ARedirectAfterCancelOnTheSignInPageSignsNobodyIn)
{
    fillNewEntry("Adfs", ConnectDialogController::ADFS, "alice", {});
    field<QPushButton>("connectButton")->click();
    ASSERT_TRUE(waitUntil(
        [&] { return onSignInPage() && m_sheet->isEnlarged() && !m_sheet->webView()->url().isEmpty(); },
        30s));
    const QUrl page = m_sheet->webView()->url();
    field<QPushButton>("cancelButton")->click();
    ASSERT_FALSE(ended());
    s_emulator->clearRequests();
    const QUrl late(page.scheme() + "://" + page.authority() + "/_idp/callback?code=late");
    EXPECT_FALSE(m_sheet->decideNavigation(late));
    expectNothingFollows();

    // Connect again: the new lookup has not answered, and the page left from before Cancel still hands in
    // its code. Only the new page may start the connection.
    s_emulator->addFault(hold());
    field<QPushButton>("connectButton")->click();
    ASSERT_TRUE(m_sheet->lookupOutstanding());
    EXPECT_FALSE(m_sheet->decideNavigation(late));
    expectNothingFollows();
    EXPECT_NE(field<QLabel>("progressText")->text().toStdString(), "Connecting via Active Directory...");
    s_emulator->clearFaults();
    s_emulator->releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return onSignInPage(); }, 30s));
    field<QPushButton>("cancelButton")->click();
    field<QPushButton>("cancelButton")->click();
    EXPECT_EQ(m_returnCode, 0);
}

// A lookup outstanding at Cancel answers once the sheet is open again and Connect has not been pressed;
// the provider kept its session from an earlier sign-in, so its page would sign in at once. Nobody is
// signed in and no page is shown.
TEST_F(SignOnTest, ALookupAnsweredAfterCancelSignsNobodyInThoughTheProviderKeptItsSession)
{
    const auto server = signInNew("Okta", ConnectDialogController::Kerberos);
    ASSERT_TRUE(server);
    server->disconnect();

    openSaved("Okta");
    s_emulator->addFault(hold());
    field<QPushButton>("connectButton")->click();
    ASSERT_TRUE(m_sheet->lookupOutstanding());
    field<QPushButton>("cancelButton")->click();
    ASSERT_EQ(m_returnCode, 0);
    s_emulator->clearFaults();

    openSaved("Okta");
    s_emulator->clearRequests();
    const auto alerts = alertTitles().size();
    s_emulator->releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !m_sheet->lookupOutstanding(); }, 30s));
    expectNothingFollows(alerts);
    EXPECT_FALSE(ended());
    EXPECT_FALSE(server->isConnected());
    EXPECT_FALSE(m_list->getServerWithName("Okta")->isConnected());
    field<QPushButton>("cancelButton")->click();
    EXPECT_EQ(m_returnCode, 0);
}

// No web view to be had (the plugin missing or broken): the user is told, and the form is back.
TEST_F(SignOnTest, WithoutAWebViewTheSheetSaysSignOnIsNotAvailable)
{
    SignOnSettings signOn;
    signOn.makeWebView = [] { return std::unique_ptr<Platform::WebView>(); };
    signOn.lookupPort = s_emulator->port();
    m_sheet.emplace(m_services, *m_list, m_store, &m_window, signOn);
    fillNewEntry("Adfs", ConnectDialogController::ADFS, "alice", {});
    answerAlert(0);
    field<QPushButton>("connectButton")->click();
    ASSERT_TRUE(waitUntil([&] { return alertTitles().contains("There has been a problem"); }, 30s))
        << alertTitles().join(",").toStdString();
    EXPECT_FALSE(onSignInPage());
    EXPECT_TRUE(waitUntil([&] { return field<QLineEdit>("hostField")->isEnabled(); }, 10s));
    EXPECT_FALSE(ended());
}

TEST_F(SignOnTest, LookupAnswersDecideWhatFollows)
{
    fillNewEntry("Adfs", ConnectDialogController::ADFS, "alice", {});
    m_sheet->runningMode();
    const auto running = [&] { return !field<QLineEdit>("hostField")->isEnabled(); };
    struct Case
    {
        const char* what;
        QString answer;
        int button;
        QString alertTitle; // empty: none
        bool stillRunning;
        bool browser;
    };
    const QString base = QStringLiteral("authority=\"http://127.0.0.1:1/idp\" clientid=\"c\" "
                                        "redirectURI=\"http://127.0.0.1:1/cb\" ");
    const std::vector<Case> cases{
        {"error", lookupAnswer(base + "errormessage=\"No sign-on here\""), 0, "Error:", true, false},
        {"warning, cancel", lookupAnswer(base + "warningmessage=\"Careful\""), 0, "Warning:", true, false},
        {"modal no", lookupAnswer(base + "modal=\"no\""), 0, "", true, true},
        {"warning, continue, modal false", lookupAnswer(base + "warningmessage=\"Careful\" modal=\"False\""),
         1, "Warning:", true, true},
        {"malformed", "<unclosed", 0, "There has been a problem", false, false},
    };
    for (const auto& c : cases) {
        m_test.workspace().calls.clear();
        const auto before = m_test.alerts().requests().size();
        if (!c.alertTitle.isEmpty())
            answerAlert(c.button);
        m_sheet->runningMode();
        m_sheet->lookupFinished(c.answer.toUtf8());
        const auto& asked = m_test.alerts().requests();
        if (c.alertTitle.isEmpty()) {
            EXPECT_EQ(asked.size(), before) << c.what;
        } else {
            ASSERT_EQ(asked.size(), before + 1) << c.what;
            EXPECT_EQ(asked.back().title, c.alertTitle) << c.what;
        }
        EXPECT_EQ(running(), c.stillRunning) << c.what;
        EXPECT_EQ(m_test.workspace().calls,
                  c.browser ? QStringList{"openUrl http://127.0.0.1:1/idp"} : QStringList{})
            << c.what;
    }
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "\nIt is likely that this server does not support ADFS and you have tried to connect without "
              "specifying a password!\n\nIf you are having a problem with ADFS please notify support");
}

TEST_F(SignOnTest, AnOutstandingLookupRefusesASecond)
{
    fillNewEntry("Adfs", ConnectDialogController::ADFS, "alice", {});
    VelLox::Test::Emulator::Fault slow;
    slow.action = "stall";
    slow.method = "POST";
    slow.seconds = 2;
    s_emulator->addFault(slow);
    m_sheet->callWebService("getinfo", "alice");
    answerAlert(0);
    m_sheet->callWebService("getinfo", "alice");
    ASSERT_EQ(alertTitles(), QStringList{"Call in Progress"});
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "The webservice has not responded to the previous call... please try again!");
    s_emulator->clearFaults();
    m_sheet->onCancel();
}

} // namespace
} // namespace VelLox::App
