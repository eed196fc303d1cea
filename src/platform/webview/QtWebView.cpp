/*
 * Shows web pages in a QtWebEngine view on the default profile and passes its events to callbacks
 * set by the owner. A navigation goes through the owner's filter in the page, and the end of a
 * load goes to the load callback. Signals of the profile's cookie store keep a local cookie list,
 * and a request to clear cookies is finished when that list is empty.
 */
#include "platform/webview/QtWebView.h"

#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>

#include <utility>

namespace VelLox::Platform {

// The page asks the owner's filter about every navigation, the server's redirects included.
class QtWebView::Page : public QWebEnginePage
{
public:
    explicit Page(QObject* parent) : QWebEnginePage(QWebEngineProfile::defaultProfile(), parent) {}

    NavigationFilter filter;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (filter && filter(url) == Decision::Ignore)
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

QtWebView::QtWebView(QWidget* parent) : m_view(std::make_unique<QWebEngineView>(parent))
{
    // The view is the page's parent and deletes it, so m_page is a plain pointer that is valid
    // only as long as the view.
    m_page = new Page(m_view.get());
    m_view->setPage(m_page);
    m_view->setObjectName(QStringLiteral("signInWebView"));
    QObject::connect(m_view.get(), &QWebEngineView::loadFinished, m_view.get(), [this](bool ok) {
        if (m_loadFinished)
            m_loadFinished(ok);
    });
    QWebEngineCookieStore* store = QWebEngineProfile::defaultProfile()->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, m_view.get(),
                     [this](const QNetworkCookie& cookie) {
                         // A cookie set again with the same name, domain and path replaces its old
                         // entry, so the list holds one entry per cookie.
                         m_cookies.removeIf([&cookie](const QNetworkCookie& known) {
                             return known.hasSameIdentifier(cookie);
                         });
                         m_cookies << cookie;
                     });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, m_view.get(),
                     [this](const QNetworkCookie& cookie) {
                         m_cookies.removeIf([&cookie](const QNetworkCookie& known) {
                             return known.hasSameIdentifier(cookie);
                         });
                         cookiesChanged();
                     });
    // Comes after both connections, so that cookies already stored arrive through cookieAdded and
    // enter the list.
    store->loadAllCookies();
}

QtWebView::~QtWebView() = default;

QWidget* QtWebView::widget()
{
    return m_view.get();
}

void QtWebView::load(const QUrl& url)
{
    m_view->load(url);
}

QUrl QtWebView::url() const
{
    return m_view->url();
}

void QtWebView::setNavigationFilter(NavigationFilter filter)
{
    m_page->filter = std::move(filter);
}

void QtWebView::setLoadFinished(LoadFinished callback)
{
    m_loadFinished = std::move(callback);
}

void QtWebView::runScript(const QString& script, ScriptResult result)
{
    m_page->runJavaScript(script, [result = std::move(result)](const QVariant& value) {
        if (result)
            result(value);
    });
}

void QtWebView::clearCookies(std::function<void()> done)
{
    m_cleared = std::move(done);
    QWebEngineProfile::defaultProfile()->cookieStore()->deleteAllCookies();
    // With no cookie known there is no removal signal to wait for, so the check is made here too.
    cookiesChanged();
}

// The store deletes asynchronously and says so cookie by cookie.
void QtWebView::cookiesChanged()
{
    // The callback is taken out of m_cleared before it runs, so it runs once per request and may
    // itself ask for another clear.
    if (m_cookies.isEmpty() && m_cleared)
        std::exchange(m_cleared, nullptr)();
}

} // namespace VelLox::Platform
