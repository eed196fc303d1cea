#pragma once

#include "platform/WebView.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtPlugin>

#include <memory>

namespace VelLox::Platform {

// What the web view's plugin offers. The browser engine behind it maps and relocates well over a hundred
// megabytes of libraries and starts work of its own, for a page only single sign-on shows: the client loads
// the plugin when a sign-in page is first needed, and most sessions never do.
class WebViewFactory
{
public:
    virtual ~WebViewFactory() = default;
    virtual std::unique_ptr<WebView> makeWebView() = 0;
};

namespace WebViewPlugin {

// The plugin's file name.
QString fileName();
// Where this executable's plugin is: beside it, where the build puts it, then where it is installed.
QStringList defaultFolders();
// A web view from the first of the folders holding a plugin that loads; null when none does (why in
// `error`). The plugin stays loaded for the rest of the process, as the web views it makes need it.
// Main thread.
std::unique_ptr<WebView> make(const QStringList& folders = defaultFolders(), QString* error = nullptr);

} // namespace WebViewPlugin
} // namespace VelLox::Platform

#define VelLoxWebViewFactory_iid "org.vellox.Platform.WebViewFactory/1"
Q_DECLARE_INTERFACE(VelLox::Platform::WebViewFactory, VelLoxWebViewFactory_iid)
