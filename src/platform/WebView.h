#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>

class QWidget;

namespace VelLox::Platform {

// An embedded web page for single sign-on: loads an address, lets the owner stop navigations (the
// redirect that carries the authorisation code), runs script in the loaded page and clears the cookies of
// the shared store. Main thread; every call-back comes on the main thread.
class WebView
{
public:
    enum class Decision { Allow, Ignore };
    // Asked for every navigation of the page, redirects included, before it happens.
    using NavigationFilter = std::function<Decision(const QUrl& url)>;
    using LoadFinished = std::function<void(bool ok)>;
    using ScriptResult = std::function<void(const QVariant& result)>;

    virtual ~WebView() = default;

    // The widget to place in a window; owned by the web view.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual QUrl url() const = 0;
    virtual void setNavigationFilter(NavigationFilter filter) = 0;
    // Called when a page load has ended, with whether it succeeded.
    virtual void setLoadFinished(LoadFinished callback) = 0;
    // Runs JavaScript in the page; `result` gets the value of its last expression (invalid for none).
    virtual void runScript(const QString& script, ScriptResult result) = 0;
    // Deletes every cookie of the store the sign-in pages share; `done` runs once they are gone, so that
    // a page loaded from then on sends none.
    virtual void clearCookies(std::function<void()> done) = 0;
};

} // namespace VelLox::Platform
