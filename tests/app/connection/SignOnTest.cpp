/*
 * Tests sign-on at two levels: the text helpers of SignOnLookup on their own, and the login sheet
 * with a real web view talking to a local emulator. In the full sign-ins a test fills in an entry,
 * clicks connect, and signIn then waits for the provider's form, types the password and submits
 * it; the sheet's return code and the saved server show the outcome. The last two tests skip the
 * button and call the sheet's lookup methods directly. The sheet, the emulator and the recorded
 * alerts come from the fixture, and replies to alerts are set up before the step that raises them.
 */
#include "LoginFixture.h"

#include "app/connection/SignOnLookup.h"
#include "platform/webview/QtWebView.h"
#include "qtsupport/RecordingWorkspace.h"

#include <QtCore/QUrlQuery>
#include <QtCore/QXmlStreamReader>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace VelLox::App {
namespace {

using namespace std::chrono_literals;
using VelLox::Test::waitUntil;

// Builds a lookup reply in which the adfs element is not real XML of the envelope but escaped text
// inside return, so a reader has to parse twice. The attributes are inserted as given, so callers
// must pass well-formed name="value" pairs.
QString lookupAnswer(const QString& adfsAttributes)
{
    QString inner = QStringLiteral("<data><adfs %1/></data>").arg(adfsAttributes);
    // The ampersand has to go first: replaced last, it would turn an already made &lt; into
    // &amp;lt;. Quotes can stay, since they need no escaping in element text.
    inner.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
               "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><getinfoResponse "
               "xmlns=\"http://tempuri.org/\"><return>%1</return></getinfoResponse></soap:Body>"
               "</soap:Envelope>")
        .arg(inner);
}

TEST(SignOnLookupText, LoginNameIsEscapedInTheBodyAndQuotedInThePageScript)
{
    // The name also holds a closing script tag, which must survive both the XML round trip and the
    // quoting for the page.
    const QString name = QStringLiteral("o'brien\"<&>\\ </script>");
    const QByteArray body = SignOnLookup::soapBody(QStringLiteral("getinfo"), name);
    EXPECT_TRUE(body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << body.toStdString();
    QXmlStreamReader reader(body);
    QString read;
    QString call;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"getinfo")
            call = reader.namespaceUri().toString();
        if (reader.isStartElement() && reader.name() == u"username")
            read = reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(read, name);
    EXPECT_EQ(call, "http://tempuri.org/");

    EXPECT_EQ(SignOnLookup::userNameScript(name),
              "document.getElementById('userNameInput').value=\"o'brien\\\"<&>\\\\ </script>\";");
    EXPECT_EQ(SignOnLookup::userNameScript("alice"),
              "document.getElementById('userNameInput').value=\"alice\";");

    // The two flags choose the scheme and the service page: both true gives https and the OKTA
    // page, both false gives http and the ADFS page.
    EXPECT_EQ(SignOnLookup::lookupUrl(true, true, "dms.example").toString(),
              "https://dms.example/velloxWS/OKTA_webservice.php");
    EXPECT_EQ(SignOnLookup::lookupUrl(false, false, "dms.example").toString(),
              "http://dms.example/velloxWS/ADFS_webservice.php");
}

TEST(SignOnLookupText, RedirectsCountOnlyAtTheExactAddress)
{
    const QString redirect = QStringLiteral("http://127.0.0.1:4000/_idp/callback");
    struct Case
    {
        const char* url;
        bool matches;
    };
    // Apart from the two matching rows, each row changes one part of the address: the end of the
    // path, the port, the scheme, the host or the case of a path letter.
    const std::vector<Case> cases{
        {"http://127.0.0.1:4000/_idp/callback?code=x", true},
        {"HTTP://127.0.0.1:4000/_idp/callback", true},
        {"http://127.0.0.1:4000/_idp/callbackextra?code=x", false},
        {"http://127.0.0.1:4000/_idp/callback/more", false},
        {"http://127.0.0.1:4001/_idp/callback?code=x", false},
        {"https://127.0.0.1:4000/_idp/callback?code=x", false},
        {"http://127.0.0.2:4000/_idp/callback?code=x", false},
        {"http://127.0.0.1:4000/_idp/Callback?code=x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignOnLookup::isRedirect(QUrl(c.url), redirect), c.matches) << c.url;
    EXPECT_TRUE(SignOnLookup::isRedirect(QUrl("https://sso.example/cb"), "https://sso.example:443/cb"));
    // An empty redirect address matches nothing here, so an answer without one cannot end the
    // sign-on.
    EXPECT_FALSE(SignOnLookup::isRedirect(QUrl("https://sso.example/cb"), ""));
}

TEST(SignOnLookupText, CodeOfTheRedirect)
{
    struct Case
    {
        const char* url;
        bool okta;
        const char* code;
    };
    // An empty expected code means the redirect is refused. That covers an error reply of either
    // kind and, for okta, a state that is missing or differs from s-1; without okta the state is
    // not needed.
    const std::vector<Case> cases{
        {"http://h/cb?code=abc&client-request-id=7", false, "abc"},
        {"http://h/cb?code=abc", false, "abc"},
        {"http://h/cb?code=abc&state=s-1", true, "OKTA&abc&state=s-1"},
        {"http://h/cb?state=s-1&code=abc", true, "OKTA&abc"},
        {"http://h/cb?code=abc&state=other", true, ""},
        {"http://h/cb?code=abc", true, ""},
        {"http://h/cb?error=access_denied&state=s-1", true, ""},
        {"http://h/cb?error=access_denied", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignOnLookup::codeFromRedirect(QUrl(c.url), c.okta, "s-1"), c.code) << c.url;
}

TEST(SignOnLookupText, AnswersAndUnusableAnswers)
{
    const auto good = SignOnLookup::readAnswer(
        lookupAnswer("authority=\"http://idp/adfs\" clientid=\"c\" redirectURI=\"http://h/cb\" width=\"800\"")
            .toUtf8());
    // An ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(good);
    EXPECT_EQ(good->value("authority"), "http://idp/adfs");
    EXPECT_EQ(good->value("width"), "800");
    // Four ways to be unusable: broken XML, sound XML without the expected elements, an inner
    // element of another name, and bytes that cannot occur in UTF-8.
    EXPECT_FALSE(SignOnLookup::readAnswer("<unclosed"));
    EXPECT_FALSE(SignOnLookup::readAnswer("<?xml version=\"1.0\"?><x/>"));
    EXPECT_FALSE(SignOnLookup::readAnswer(lookupAnswer("").replace("adfs", "okta").toUtf8()));
    EXPECT_FALSE(SignOnLookup::readAnswer(QByteArray("\xff\xfe<return/>")));
    EXPECT_EQ(SignOnLookup::answerText(QByteArray(2000, '\xff')).size(), 1000);

    // The ADFS address adds its own path, oauth2/authorize, to the authority, whereas the Okta one
    // below puts the query straight onto the authority.
    EXPECT_EQ(SignOnLookup::adfsAddress("http://idp/adfs", "c", "urn:vellox res", "http://h/cb")
                  .toString(QUrl::FullyEncoded)
                  .toStdString(),
              "http://idp/adfs/oauth2/authorize?response_type=code&client_id=c&resource=urn%3Avellox%20res"
              "&redirect_uri=http%3A//h/cb&prompt=logout");
    EXPECT_EQ(SignOnLookup::oktaAddress("http://idp/okta", "c", "a@b", "http://h/cb", "s")
                  .toString(QUrl::FullyEncoded)
                  .toStdString(),
              "http://idp/"
              "okta?client_id=c&login_hint=a@b&response_type=code&scope=openid&redirect_uri=http%3A//h/cb"
              "&state=s");
}

// The sheet with the real web view; the lookup service at the emulator's port.
class SignOnTest : public Test::LoginFixture
{
protected:
    // The variables are set before the base setup runs, so whatever it starts already sees them.
    // The final 1 in setenv replaces a value inherited from the shell.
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

    // The services and settings are completed before the sheet is built, since they are handed to
    // its constructor. The web view is passed as a factory, so it need not exist yet; signIn
    // therefore checks webView() for null.
    SignOnTest()
    {
        m_services.workspace = &m_test.workspace();
        SignOnSettings signOn;
        signOn.makeWebView = [] { return std::make_unique<Platform::QtWebView>(); };
        signOn.lookupPort = s_emulator->port();
        m_sheet.emplace(m_services, *m_list, m_store, &m_window, signOn);
        m_window.show();
    }

    // Makes the asynchronous runScript look synchronous: the callback stores the result and raises
    // done, while waitUntil lets events run. After 30 seconds without a result the test is marked
    // failed but goes on, with an invalid QVariant whose toString() is empty.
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
        // A failed ASSERT leaves signIn alone, not the calling test, which goes on to its own
        // wait. The alert titles are printed because an unexpected alert is a likely reason for
        // never reaching the page.
        ASSERT_TRUE(waitUntil([&] { return onSignInPage() && m_sheet->webView(); }, 30s))
            << alertTitles().join(",").toStdString();
        ASSERT_TRUE(waitUntil(
            [&] {
                // Until the form has loaded the element is missing, so the script yields an empty
                // string and the polling continues. The name is fixed, so tests that use signIn
                // must log in as alice.
                return script("document.getElementById('userNameInput') ? "
                              "document.getElementById('userNameInput').value : ''")
                           .toString() == "alice";
            },
            30s))
            << m_sheet->webView()->url().toString().toStdString();
        // The condition never holds, so this is a plain pause of 300 ms before the picture is
        // taken.
        waitUntil([] { return false; }, 300ms);
        VelLox::Test::grabToPng(m_sheet.operator->(), "login-sheet-sign-in-page");
        // The password is pasted into a single-quoted script literal without escaping, so it must
        // not contain an apostrophe or a backslash.
        script(QStringLiteral("document.getElementById('passwordInput').value='%1';").arg(password));
        script("document.getElementById('submitButton').click();");
    }
    void openSaved(const QString& name)
    {
        // Cleared first, so that the code left by an earlier session cannot pass for the result of
        // this one.
        m_returnCode.reset();
        m_test.userDefaults().setValue(Gui::VelLoxKey_ActionOnSelectServer, 1);
        m_sheet->showWindowWithServer(m_list->getServerWithName(name),
                                      [this](ConnectDialogController&, int code) { m_returnCode = code; });
    }
};

TEST_F(SignOnTest, AdfsSignInThroughTheProviderPageLogsInAndAskesAgainNextTime)
{
    fillNewEntry("Adfs", ConnectDialogController::ADFS, "alice", {});
    answerWelcome();
    field<QPushButton>("connectButton")->click();
    signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return ended(); }, 30s));
    EXPECT_EQ(m_returnCode, 1);
    const auto server = m_list->getServerWithName("Adfs");
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isConnected());
    EXPECT_EQ(server->userName(), "alice");
    // The password was typed into the provider's page, so the saved entry must not have gained
    // one.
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

// The Kerberos entry kind is the one that leads to the Okta sign-on. The test proves it by the
// code the server receives, not just by a successful login.
TEST_F(SignOnTest, OktaSignInCarriesTheStateBack)
{
    // The name field is off for this kind; what it holds still goes into the provider's form.
    fillNewEntry("Okta", ConnectDialogController::Kerberos, "alice", {});
    answerWelcome();
    field<QPushButton>("connectButton")->click();
    signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return ended(); }, 30s));
    EXPECT_EQ(m_returnCode, 1);
    const auto server = m_list->getServerWithName("Okta");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->userName(), "alice");
    bool sawOktaCode = false;
    // The login is one of several recorded requests, so all are searched and one hit is enough.
    // OKTA& is the prefix codeFromRedirect puts before the code when its okta flag is set.
    for (const auto& request : s_emulator->requests())
        sawOktaCode |= request.header("Authorization").find("code=\"OKTA&") != std::string::npos;
    EXPECT_TRUE(sawOktaCode);
    server->disconnect();
}

// Hands ready-made answers straight to lookupFinished, so no request is sent, and checks three
// effects: the alert, whether the sheet is still running, and whether a browser was opened.
TEST_F(SignOnTest, LookupAnswersDecideWhatFollows)
{
    fillNewEntry("Adfs", ConnectDialogController::ADFS, "alice", {});
    m_sheet->runningMode();
    // Running mode is read from the host field, which is disabled while the sheet is busy.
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
    // The trailing space lets each case append further attributes directly.
    const QString base = QStringLiteral("authority=\"http://127.0.0.1:1/idp\" clientid=\"c\" "
                                        "redirectURI=\"http://127.0.0.1:1/cb\" ");
    // A warning answered with button 0 stops before the browser, while button 1 goes on. A modal
    // value of "no" or "False" sends the sign-on to the external browser. Malformed XML is the one
    // case that ends running mode.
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
        // Alerts pile up over the cases, unlike the workspace calls cleared above, so the test
        // compares against the count from before.
        const auto before = m_test.alerts().requests().size();
        if (!c.alertTitle.isEmpty())
            answerAlert(c.button);
        // Entered again for each case, so that none depends on the mode its predecessor left.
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
        // The browser gets the bare authority, without the query that the embedded sign-on adds.
        EXPECT_EQ(m_test.workspace().calls,
                  c.browser ? QStringList{"openUrl http://127.0.0.1:1/idp"} : QStringList{})
            << c.what;
    }
    // This reads the latest alert, so the malformed case has to stay the last one that raises any.
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "\nIt is likely that this server does not support ADFS and you have tried to connect without "
              "specifying a password!\n\nIf you are having a problem with ADFS please notify support");
}

TEST_F(SignOnTest, AnOutstandingLookupRefusesASecond)
{
    fillNewEntry("Adfs", ConnectDialogController::ADFS, "alice", {});
    // The emulator holds back POST replies for two seconds, which keeps the first lookup
    // outstanding while the second is tried.
    VelLox::Test::Emulator::Fault slow;
    slow.action = "stall";
    slow.method = "POST";
    slow.seconds = 2;
    s_emulator->addFault(slow);
    m_sheet->callWebService("getinfo", "alice");
    answerAlert(0);
    m_sheet->callWebService("getinfo", "alice");
    // Exactly one title also shows that the first call raised no alert, and the ASSERT guards the
    // back() below against an empty list.
    ASSERT_EQ(alertTitles(), QStringList{"Call in Progress"});
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "The webservice has not responded to the previous call... please try again!");
    // The fault is removed so that it does not slow later requests, and the sheet is cancelled
    // because the first lookup may still be waiting.
    s_emulator->clearFaults();
    m_sheet->onCancel();
}

} // namespace
} // namespace VelLox::App
