// The plugin the client loads when a sign-in page is first shown: the only code of the executable's that
// links the browser engine.
#include "platform/WebViewPlugin.h"
#include "platform/webview/QtWebView.h"

namespace VelLox::Platform {

class QtWebViewPlugin : public QObject, public WebViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VelLoxWebViewFactory_iid)
    Q_INTERFACES(VelLox::Platform::WebViewFactory)

public:
    std::unique_ptr<WebView> makeWebView() override { return std::make_unique<QtWebView>(); }
};

} // namespace VelLox::Platform

#include "QtWebViewPlugin.moc"
