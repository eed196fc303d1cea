#pragma once

#include "platform/WebView.h"

#include <QtCore/QList>
#include <QtNetwork/QNetworkCookie>

#include <functional>
#include <memory>

class QWebEngineView;

namespace VelLox::Platform {

// The web view on QtWebEngine, in the default profile (the cookie store the sign-in pages share).
// QtWebEngine needs OpenGL contexts shared with a global share context: Qt::AA_ShareOpenGLContexts set before
// the QApplication is made, or, when the engine is loaded later, that context made first (WebViewPlugin).
class QtWebView : public WebView
{
public:
    explicit QtWebView(QWidget* parent = nullptr);
    ~QtWebView() override;

    QWidget* widget() override;
    void load(const QUrl& url) override;
    QUrl url() const override;
    void setNavigationFilter(NavigationFilter filter) override;
    void setLoadFinished(LoadFinished callback) override;
    void runScript(const QString& script, ScriptResult result) override;
    void clearCookies(std::function<void()> done) override;

private:
    class Page;
    void cookiesChanged();

    std::unique_ptr<QWebEngineView> m_view;
    Page* m_page;
    LoadFinished m_loadFinished;
    // The store's cookies as its signals tell them: clearing is done when none is left.
    QList<QNetworkCookie> m_cookies;
    std::function<void()> m_cleared;
};

} // namespace VelLox::Platform
