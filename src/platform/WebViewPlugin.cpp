#include "platform/WebViewPlugin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPluginLoader>
#include <QtGui/QOpenGLContext>

#include <utility>

// Qt's global share context, which a web engine loaded after the application has started needs set before it
// is loaded. Exported by QtGui without a public header.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace VelLox::Platform::WebViewPlugin {

namespace {

// The factory of the plugin loaded first; the loader is never told to unload.
WebViewFactory* s_factory = nullptr;

// What the web engine asks of an application before it is loaded: contexts shared with a global share
// context. Made here rather than at start (Qt::AA_ShareOpenGLContexts before the application), since that
// context loads the OpenGL driver, tens of megabytes with a software one, in every client, and most never show
// a sign-in page. A context that cannot be made is installed all the same, as Qt does at start: the engine
// then renders in software.
void shareOpenGLContexts()
{
    if (qt_gl_global_share_context())
        return;
    // Qt warns that the attribute belongs before the application; all it would have done then is the share
    // context, made here instead.
    const QtMessageHandler handler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                                               const QString&) {});
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(handler);
    static QOpenGLContext* s_context = nullptr;
    s_context = new QOpenGLContext;
    if (!s_context->create())
        qWarning("vellox: no OpenGL context to share with the web view; it renders in software");
    qt_gl_set_global_share_context(s_context);
    // After the engine's own clean-up, while the platform the context belongs to is still there.
    qAddPostRoutine([] {
        if (qt_gl_global_share_context() == s_context)
            qt_gl_set_global_share_context(nullptr);
        delete std::exchange(s_context, nullptr);
    });
}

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
        // The engine checks for the context as it is loaded.
        shareOpenGLContexts();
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
