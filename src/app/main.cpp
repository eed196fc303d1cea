#include "app/commands/PaneCommands.h"
#include "app/connection/KeychainSecretStore.h"
#include "app/crash/CrashManager.h"
#include "app/history/GuiAction_print.h"
#include "app/shell/ClientController.h"
#include "app/shell/GuardedApplication.h"
#include "app/shell/LinkHandler.h"
#include "app/shell/ProcessEntry.h"
#include "app/shell/QuitSignals.h"
#include "app/shell/WindowInspector.h"
#include "app/sidebar/SidebarSections.h"
#include "davclient/client/ClientConfig.h"
#include "guilib/bridge/DisplayForms.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/scripts/ClientScriptController.h"
#include "guilib/userstate/UserStateManagers.h"
#include "guilib/widgets/KeysFollowWindows.h"
#include "guilib/widgets/ReadablePlaceholders.h"
#include "guilib/widgets/VisibleFocusMarks.h"
#include "guilib/widgets/WindowPlacement.h"
#include "platform/CrashReporter.h"
#include "platform/QtServices.h"
#include "platform/SingleInstance.h"
#include "platform/WebViewPlugin.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>

namespace {

// A logout given up at the quit may still run on its thread: the statics it uses must not be destroyed
// under it.
bool s_logoutAbandoned = false;

// The main window and its event loop. Every quit road runs the window's ordered shutdown; main returns
// only once the logout started in the background has ended or its time limit has passed.
int applicationMain(int argc, char** argv)
{
    // Qt::AA_ShareOpenGLContexts, which the sign-on page's web engine needs, is set only when that engine is
    // loaded (WebViewPlugin): set here, it would load OpenGL in every client.
    VelLox::App::GuardedApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelLox Client"));
    QApplication::setDesktopFileName(QStringLiteral("vellox"));
    QApplication::setQuitOnLastWindowClosed(false);
    VelLox::Gui::useTheClientsForms();
    // A client already running takes this process's links and files; this one ends.
    const auto handOver = VelLox::Platform::SingleInstance::parseArguments(QApplication::arguments().mid(1));
    if (!handOver.noAuto && (!handOver.links.isEmpty() || !handOver.documents.isEmpty()) &&
        VelLox::Platform::SingleInstance::forward(handOver))
        return 0;
    VelLox::Platform::QtServices platform;
    const VelLox::Platform::Services services = platform.services();
    application.setAlerts(services.alerts);
    VelLox::Gui::PreferenceController::setDefaults(services.userDefaults, services.workspace);
    VelLox::Gui::updateLogLevel();
    VelLox::App::ClientController::logInitialized();
    auto secrets = std::make_shared<VelLox::App::KeychainSecretStore>(*services.keychain);
    VelLox::DavClient::ClientConfig::setSecretStore(secrets);
    VelLox::Gui::UserStateManagers::install();
    VelLox::Gui::ClientScriptController::install();
    VelLox::App::installPaneCommands();
    VelLox::App::installSidebarSections();
    // Every window and popup opens on the screen, next to what opened it.
    VelLox::Gui::WindowPlacement::install();
    VelLox::Gui::ReadablePlaceholders::install();
    VelLox::Gui::VisibleFocusMarks::install();
    VelLox::Gui::KeysFollowWindows::install();

    VelLox::App::ClientOptions options;
    options.arguments = QApplication::arguments();
    options.secretStore = secrets;
    options.signOn.makeWebView = [] {
        namespace WebViewPlugin = VelLox::Platform::WebViewPlugin;
        QString error;
        auto view = WebViewPlugin::make(WebViewPlugin::defaultFolders(), &error);
        if (!view)
            qWarning("vellox: no web view for single sign-on: %s", qUtf8Printable(error));
        return view;
    };
    int status = 0;
    {
        VelLox::App::ClientController window(services, options);
        // Nobody answers for a signal or the session's end: a running transfer is stopped first.
        VelLox::App::QuitSignals quitSignals([&window] {
            if (window.shutdown(true))
                QCoreApplication::quit();
        });
        QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                         [&window](QSessionManager&) {
                             if (window.shutdown(true))
                                 QCoreApplication::quit();
                         });
        window.show();
        VelLox::App::WindowInspector inspector(qEnvironmentVariable("VELLOX_INSPECT"));
        VelLox::Platform::SingleInstance instance(services.modalGate);
        instance.listen();
        QObject::connect(&instance, &VelLox::Platform::SingleInstance::linksReceived, &window,
                         [&window](const QStringList& links) {
                             window.bringForward();
                             window.openLinks(links);
                         });
        QObject::connect(&instance, &VelLox::Platform::SingleInstance::documentsReceived, &window,
                         [&window](const QStringList& paths) {
                             window.bringForward();
                             window.linkHandler().openDocuments(paths);
                         });
        VelLox::App::CrashManager crashes(
            services, QString::fromStdString(VelLox::Platform::CrashReporter::defaultFolder()));
        // Asked once the login sheet has gone: beside it, the question took the password typed into the
        // sheet.
        crashes.setAskWhen([&window](std::function<void()> ask) { window.afterLoginSheet(std::move(ask)); });
        crashes.startCrashMonitoring();
        window.applicationDidFinishLaunching();
        status = application.exec();
        window.shutdown();
        s_logoutAbandoned = !window.waitForBackgroundDisconnects();
        // A print still waiting for its spooler uses the services that end with this block.
        VelLox::App::GuiAction_print::endAllRuns();
    }
    VelLox::DavClient::ClientConfig::setSecretStore(nullptr);
    VelLox::Gui::PreferenceController::setDefaults(nullptr);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const int status = VelLox::App::processMain(argc, argv, applicationMain);
    if (s_logoutAbandoned) {
        // Settings were written when their services went, and every log line as it was written.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
