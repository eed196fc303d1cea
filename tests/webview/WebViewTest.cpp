#include "platform/WebViewPlugin.h"
#include "platform/webview/QtWebView.h"

#include "qtsupport/QtTestHelpers.h"
#include "support/EmulatorSuite.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

// QtWebEngine's own code frees some objects with a size other than the one they were made with, and the
// browser engine keeps process-long state (its own, fontconfig's, udev's; the GL driver's under Xvfb) that
// the leak check would report at exit. Both checks stay whole for our code in every other test executable.
// The slow unwinder gives the GL driver's allocations whole stacks, so that its suppression can match.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libudev.so\nleak:libGLX_mesa.so\n";
}

namespace VelLox::Platform {
namespace {

// The emulator's identity-provider page in the web view, driven as the login sheet drives it: the sign-in
// button clicked, the name and password filled by script, the redirect with the code caught and stopped.
class WebViewTest : public VelLox::Test::EmulatorSuite
{
protected:
    static void SetUpTestSuite()
    {
        // The test environment's choices, never the product's: Chromium's sandbox cannot run as root, and
        // nothing may reach past the loopback emulator.
        if (::geteuid() == 0)
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS",
               "--disable-background-networking --disable-component-update --disable-sync "
               "--no-first-run --disable-gpu --no-proxy-server",
               1);
        EmulatorSuite::SetUpTestSuite();
    }

    WebViewTest()
    {
        m_view.widget()->resize(800, 600);
        m_view.widget()->show();
        m_view.setNavigationFilter([this](const QUrl& url) {
            m_navigations << url;
            if (isRedirect(url)) {
                m_redirect = url;
                return WebView::Decision::Ignore;
            }
            return WebView::Decision::Allow;
        });
        m_view.setLoadFinished([this](bool ok) {
            m_loads << ok;
            m_loaded = true;
        });
    }

    QString base() const { return QString::fromStdString(s_emulator->baseUrl()).chopped(1); }
    QUrl redirectUri() const { return QUrl(base() + QStringLiteral("/_idp/callback")); }
    // Scheme, host, port and path equal the redirect address: no prefix match.
    bool isRedirect(const QUrl& url) const
    {
        const QUrl wanted = redirectUri();
        return url.scheme() == wanted.scheme() && url.host() == wanted.host() &&
               url.port() == wanted.port() && url.path() == wanted.path();
    }
    QUrl authorize(bool logout) const
    {
        QUrl url(base() + QStringLiteral("/_idp/adfs/oauth2/authorize"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("vellox-client"));
        query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri().toString());
        if (logout)
            query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("logout"));
        url.setQuery(query);
        return url;
    }

    // Loads and waits for the page; the value of `probe` in it.
    QVariant loadAndProbe(const QUrl& url, const QString& probe)
    {
        m_loaded = false;
        m_view.load(url);
        return afterLoad(probe);
    }
    QVariant afterLoad(const QString& probe)
    {
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return m_loaded || m_redirect.isValid(); },
                                            std::chrono::seconds(30)));
        return script(probe);
    }
    QVariant script(const QString& code)
    {
        QVariant value;
        bool done = false;
        m_view.runScript(code, [&](const QVariant& result) {
            value = result;
            done = true;
        });
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return done; }, std::chrono::seconds(30)));
        return value;
    }
    // Lets the page paint before it is grabbed.
    static void settle()
    {
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    // The sheet's steps: the sign-in button once, then the name; the password as a user would type it.
    void signIn(const QString& password)
    {
        m_loaded = false;
        script(QStringLiteral("document.getElementById('idp_SignInButton').click();"));
        const QVariant form = afterLoad(QStringLiteral("document.getElementById('userNameInput') !== null"));
        ASSERT_TRUE(form.toBool());
        script(QStringLiteral("document.getElementById('userNameInput').value='alice';"));
        script(QStringLiteral("document.getElementById('passwordInput').value='%1';").arg(password));
        m_loaded = false;
        script(QStringLiteral("document.getElementById('submitButton').click();"));
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return m_loaded || m_redirect.isValid(); },
                                            std::chrono::seconds(30)));
    }

    QtWebView m_view;
    QList<QUrl> m_navigations;
    QList<bool> m_loads;
    bool m_loaded = false;
    QUrl m_redirect;
};

TEST_F(WebViewTest, SignInPageEndsInTheCaughtRedirectWithACode)
{
    const QString button = QStringLiteral("document.getElementById('idp_SignInButton').outerHTML;");
    EXPECT_FALSE(loadAndProbe(authorize(true), button).toString().isEmpty());
    settle();
    VelLox::Test::grabToPng(m_view.widget(), QStringLiteral("webview-adfs-signin"));

    signIn(QStringLiteral("wrong"));
    EXPECT_FALSE(m_redirect.isValid());
    EXPECT_TRUE(script(QStringLiteral("document.getElementById('errorText').textContent"))
                    .toString()
                    .contains(QStringLiteral("Incorrect")));
    settle();
    VelLox::Test::grabToPng(m_view.widget(), QStringLiteral("webview-adfs-wrong-password"));

    EXPECT_FALSE(loadAndProbe(authorize(true), button).toString().isEmpty());
    signIn(QStringLiteral("alice"));
    ASSERT_TRUE(m_redirect.isValid()) << m_navigations.size();
    const QUrlQuery query(m_redirect);
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("code")).isEmpty());
    // Stopped: the page stays on the provider.
    EXPECT_NE(m_view.url().path(), redirectUri().path());
}

TEST_F(WebViewTest, ClearedCookiesMakeTheProviderAskAgain)
{
    const QString button = QStringLiteral("document.getElementById('idp_SignInButton') !== null");
    ASSERT_TRUE(loadAndProbe(authorize(true), button).toBool());
    signIn(QStringLiteral("alice"));
    ASSERT_TRUE(m_redirect.isValid());

    // The provider's session signs in without asking while its cookie lives.
    m_redirect = QUrl();
    m_view.load(authorize(false));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return m_redirect.isValid(); }, std::chrono::seconds(30)));

    bool cleared = false;
    m_view.clearCookies([&] { cleared = true; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return cleared; }, std::chrono::seconds(30)));
    m_redirect = QUrl();
    EXPECT_TRUE(loadAndProbe(authorize(false), button).toBool());
    EXPECT_FALSE(m_redirect.isValid());
}

// The client's plugin loader where no plugin loads (this executable links the web view and loads none):
// no web view, and the reason names every place tried.
TEST(WebViewPluginTest, NoPluginThatLoadsGivesNoWebViewAndSaysWhy)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString missing = root.filePath(QStringLiteral("missing"));
    const QString broken = root.filePath(QStringLiteral("broken"));
    ASSERT_TRUE(QDir().mkpath(broken));
    QFile notALibrary(QDir(broken).filePath(WebViewPlugin::fileName()));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not a library");
    notALibrary.close();

    QString error;
    EXPECT_EQ(WebViewPlugin::make({missing, broken}, &error), nullptr);
    EXPECT_TRUE(
        error.contains(QDir(missing).filePath(WebViewPlugin::fileName()) + QStringLiteral(": not found")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(notALibrary.fileName() + QStringLiteral(": "))) << error.toStdString();
}

} // namespace
} // namespace VelLox::Platform
