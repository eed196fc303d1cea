#include "platform/WebViewPlugin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPluginLoader>

namespace VelLox::Platform::WebViewPlugin {

namespace {

// The factory of the plugin loaded first; the loader is never told to unload.
WebViewFactory* s_factory = nullptr;

WebViewFactory* load(const QStringList& folders, QString* error)
{
    if (s_factory)
        return s_factory;
    QStringList reasons;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName());
        if (!QFileInfo::exists(path)) {
            reasons << QStringLiteral("%1: not found").arg(path);
            continue;
        }
        QPluginLoader loader(path);
        QObject* instance = loader.instance();
        auto* factory = qobject_cast<WebViewFactory*>(instance);
        if (factory) {
            s_factory = factory;
            return factory;
        }
        reasons << QStringLiteral("%1: %2").arg(path, instance ? QStringLiteral("not a web view plugin")
                                                               : loader.errorString());
    }
    if (error)
        *error = reasons.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace

QString fileName()
{
    return QStringLiteral("libvellox_webview.so");
}

QStringList defaultFolders()
{
    const QString executableFolder = QCoreApplication::applicationDirPath();
    return {executableFolder,
            QDir::cleanPath(executableFolder + QStringLiteral("/" VELLOX_PLUGIN_FOLDER_FROM_BINARIES))};
}

std::unique_ptr<WebView> make(const QStringList& folders, QString* error)
{
    WebViewFactory* factory = load(folders, error);
    return factory ? factory->makeWebView() : nullptr;
}

} // namespace VelLox::Platform::WebViewPlugin
