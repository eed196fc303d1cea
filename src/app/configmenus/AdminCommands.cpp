/*
 * Binds the main window's administration commands to its command registry and carries them out.
 * Predicates and handlers ask the window for the selected server when they are called, so a change
 * of server needs no new registration. The password, outgoing mail and preferences windows are
 * made on first use and reused, while the report and e-mail password windows are replaced by the
 * next run. QPointers hold them, so one deleted elsewhere reads as null. A password change and an
 * update check end in callbacks, which tell the user through alert(). The report window gets this
 * object as its ReportHost.
 */
#include "app/configmenus/AdminCommands.h"

#include "app/admin/ChangePasswordController.h"
#include "app/admin/EmailServerConfigController.h"
#include "app/admin/GuiAuthObject.h"
#include "app/admin/UsersAndGroupsCommand.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/commands/GuiAction_get.h"
#include "app/connection/ServerList.h"
#include "app/importprofiles/ImportController.h"
#include "app/mailimport/EmailImportManager.h"
#include "app/mailimport/EmailImportPasswords.h"
#include "app/prefs/PreferencesWindow.h"
#include "app/reports/ReportController.h"
#include "app/shell/ClientController.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/AdminTasks.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/tasks/SingleTaskProcessor.h"
#include "guilib/widgets/StandardKeys.h"
#include "guilib/bridge/ErrorAlert.h"
#include "platform/Alerts.h"
#include "platform/Processes.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QVersionNumber>

#include <chrono>
#include <thread>

namespace VelLox::App {

using Gui::PreferenceController;

namespace {

// The server's answer to a password change reaches the main thread with its message.
class PasswordChangeRunner : public Gui::SingleTaskProcessor
{
public:
    using SingleTaskProcessor::SingleTaskProcessor;

    // Returns a copy taken under the lock, so the caller may keep it while finishTask() runs on
    // another thread.
    QString error() const
    {
        QMutexLocker lock(&m_mutex);
        return m_error;
    }

protected:
    // The message is stored before the base class ends the run, so an action started from there
    // already finds it in error(). The inner block releases the mutex first: QMutex is not
    // recursive by default, and error() called from the base class on the same thread would
    // otherwise deadlock.
    void finishTask(End end, const QString& error) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_error = error;
        }
        SingleTaskProcessor::finishTask(end, error);
    }

private:
    // Guards m_error; mutable because the const error() has to lock it.
    mutable QMutex m_mutex;
    QString m_error;
};

// A tool gets a moment to put its window up before ours may come forward again.
constexpr std::chrono::milliseconds kToolStartPause{500};

// The version handed to the updater: the build's VELLOX_VERSION when it is defined, otherwise 1.
QVersionNumber clientVersion()
{
#ifdef VELLOX_VERSION
    return QVersionNumber::fromString(QStringLiteral(VELLOX_VERSION));
#else
    return QVersionNumber(1);
#endif
}

} // namespace

// The window is also the QObject parent, so the reference m_window is used by an object the window
// deletes. Nothing is registered here; that takes a separate call of registerCommands().
AdminCommands::AdminCommands(ClientController& window)
    : QObject(&window), m_window(window), m_services(window.services())
{
    m_updater = Platform::Updater::create(m_services.userDefaults, clientVersion(), this);
    // Without an updater no signals are connected, the menu item stays disabled and
    // onCheckForUpdates() reports that checking is unavailable.
    if (m_updater) {
        connect(m_updater.get(), &Platform::Updater::updateFound, this,
                [this](const QString& version, const QUrl& download, const QString&) {
                    alert(QStringLiteral("updateFoundAlert"), Platform::AlertStyle::Informational,
                          tr("A new version is available"),
                          tr("Version %1 can be downloaded from %2").arg(version, download.toString()));
                });
        connect(m_updater.get(), &Platform::Updater::noUpdateFound, this, [this] {
            alert(QStringLiteral("noUpdateAlert"), Platform::AlertStyle::Informational,
                  tr("You are up to date"), tr("This is the newest version of VelLox."));
        });
        connect(m_updater.get(), &Platform::Updater::checkFailed, this, [this](const QString& error) {
            alert(QStringLiteral("updateFailedAlert"), Platform::AlertStyle::Warning, tr("Error"),
                  tr("Unable to check for updates") + QStringLiteral("\n") + error);
        });
    }
}

// Defined here because the header only forward-declares Platform::Updater, and the unique_ptr
// member needs the complete type to delete it.
AdminCommands::~AdminCommands() = default;

// No selected server counts as no administrator, which disables the commands that depend on this.
bool AdminCommands::isAdmin() const
{
    const auto server = m_window.selectedServer();
    return server && server->isAdminUser();
}

// The predicates capture this and look the server up again at each call, so they follow the
// current selection. They must stay cheap and free of side effects, since the registry decides
// when to ask.
void AdminCommands::registerCommands()
{
    Gui::CommandRegistry& registry = m_window.commands();
    // Adapts handlers that need no controller to the registry's signature by dropping the
    // argument. Both functions are captured by value because the registry keeps them after this
    // method has returned; the reference to the registry is used only during registration.
    const auto own = [&registry](const QString& identifier, const QString& title,
                                 const QKeySequence& shortcut, std::function<bool()> can,
                                 std::function<void()> perform) {
        registry.add(
            identifier, title, shortcut, [can](Gui::GuiActionController*) { return can(); },
            [perform](Gui::GuiActionController*) { perform(); });
    };
    own(
        QStringLiteral("onChangePassword"), tr("Change Password..."), {},
        [this] {
            const auto server = m_window.selectedServer();
            return server && server->canChangePassword();
        },
        [this] { onChangePassword(); });
    // Gets functions instead of a server pointer, so the command finds the server selected when it
    // runs, not the one selected at registration. The last function stores a changed password with
    // the server list, as onChangePassword() does for the user's own.
    UsersAndGroupsCommand::registerWith(
        registry, m_services, [this] { return m_window.selectedServer().get(); },
        [this] { return &m_window; },
        [this](Gui::GuiDavClient& connection, const QString& password) {
            m_window.serverList().replaceRememberedPassword(connection, password);
        });
    own(
        QStringLiteral("onEmailServerConfig"), tr("Outgoing Mail..."), {}, [this] { return isAdmin(); },
        [this] { onEmailServerConfig(); });
    own(
        QStringLiteral("onEmailImportManager"), tr("Email Import..."), {},
        [this] { return m_window.isEmailImportSupported(); }, [this] { onEmailImport(false); });
    own(
        QStringLiteral("onEmailImportPasswords"), tr("Email Account Passwords..."), {},
        [this] { return m_window.isEmailPasswordSupported(); }, [this] { onEmailImport(true); });
    own(
        QStringLiteral("onPreferences"), tr("Preferences..."), Gui::standardKey(QKeySequence::Preferences),
        [] { return true; }, [this] { onPreferences(); });
    // Disabled while a check is running, so the menu cannot start a second one.
    own(
        QStringLiteral("onCheckForUpdates"), tr("Check for Updates..."), {},
        [this] { return m_updater && !m_updater->isChecking(); }, [this] { onCheckForUpdates(); });
    own(
        QStringLiteral("onOpenWindow"), tr("New Window"), QKeySequence(QStringLiteral("Ctrl+Shift+W")),
        [this] { return m_window.selectedServer() != nullptr; }, [this] { onOpenWindow(); });
    // isAdmin() comes first, so the settings and the disk are consulted for administrators only.
    // toolPath() is evaluated at each validation: a tool installed or configured later enables the
    // item without a restart.
    own(
        QStringLiteral("onOpenBackup"), tr("Backup..."), {},
        [this] { return isAdmin() && !toolPath(backupToolKey()).isEmpty(); }, [this] { onOpenBackup(); });
    own(
        QStringLiteral("onOpenChecker"), tr("Checker..."), {},
        [this] { return isAdmin() && !toolPath(checkerToolKey()).isEmpty(); }, [this] { onOpenChecker(); });
    own(
        QStringLiteral("onAddToPlaces"), tr("Add to File Manager Places"), {},
        [this] { return m_window.canDisconnectServer(); }, [this] { onAddToPlaces(); });
}

// Shows a message with a single OK button. The object name tells one alert from another
// independently of the translated text. Without an alert service the message is dropped silently,
// so callers must not rely on it having been seen.
void AdminCommands::alert(const QString& objectName, Platform::AlertStyle style, const QString& title,
                          const QString& message)
{
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = style;
    request.title = title;
    request.message = message;
    request.buttons = {tr("OK")};
    request.objectName = objectName;
    m_services.alerts->run(request);
}

// ---- Password ---------------------------------------------------------------------------------------------

void AdminCommands::onChangePassword()
{
    NorvikLog(3, "onChangePassword");
    const auto server = m_window.selectedServer();
    if (!server || !m_window.isConnected())
        return;
    if (!m_changePasswordController) {
        m_changePasswordController = new ChangePasswordController(&m_window);
        m_changePasswordController->setObjectName(QStringLiteral("changePasswordSheet"));
    }
    ChangePasswordController& sheet = *m_changePasswordController;
    // Set before each run because the dialog is reused, while the selected server and its password
    // rule may have changed since the last time.
    sheet.setPasswordRegex(server->passwordRegex(), server->passwordRegexWarning());
    if (!sheet.runModal(&m_window, m_services.modalGate))
        return;
    // The typed current password is compared with the one this connection holds, so a mistake is
    // caught before any request for the change is made.
    if (sheet.currentPassword() != server->password()) {
        alert(QStringLiteral("incorrectPasswordAlert"), Platform::AlertStyle::Warning,
              tr("Incorrect Password"),
              tr("Unable to change the password: the value you entered for \"current password\" was "
                 "incorrect"));
        return;
    }
    const QString newPassword = sheet.password();
    GuiUserPtr user;
    // The change is made on a full user record, so the user's own is searched for in the server's
    // list. The names must match exactly, including case.
    for (const auto& record : server->client()->getUsers()) {
        auto candidate = GuiUser::initWithUser(record);
        if (candidate->username() == server->userName()) {
            user = candidate;
            break;
        }
    }
    if (!user) {
        // Saying nothing here would leave the user believing the change was made.
        alert(QStringLiteral("passwordNotChangedAlert"), Platform::AlertStyle::Warning,
              tr("Password Not Changed"),
              tr("Your password cannot be changed: the server did not list the user \"%1\".")
                  .arg(server->userName()));
        return;
    }
    // The new password is set on the record just read, and toUserInfo() turns that record into
    // what the task receives.
    user->setPassword(newPassword);
    auto task = DavClient::ModifyUserTask::create(server->client(), user->username().toStdString(),
                                                  user->toUserInfo());
    auto runner = std::make_shared<PasswordChangeRunner>(task, *server);
    // A weak pointer, since the connection may be gone by the time the server answers.
    QPointer<Gui::GuiDavClient> connection(server.get());
    // The lambda holds the runner, so failed() and error() can still be read after this method has
    // returned.
    runner->setAction(this, [this, runner, connection, newPassword](Gui::SingleTaskProcessor&) {
        if (runner->failed()) {
            const QString reason = runner->error();
            alert(QStringLiteral("passwordRefusedAlert"), Platform::AlertStyle::Warning,
                  tr("Password Not Changed"),
                  reason.isEmpty() ? tr("The server did not change your password.") : reason);
            return;
        }
        // The remembered password is replaced only after the server accepted the change; replacing
        // it earlier would leave a wrong one behind after a refusal. If the connection is gone
        // this step is skipped, but the user is still told of the success.
        if (connection)
            m_window.serverList().replaceRememberedPassword(*connection, newPassword);
        alert(QStringLiteral("passwordChangedAlert"), Platform::AlertStyle::Informational,
              tr("Password Changed"),
              tr("Your password has been changed. Use the new password the next time you log in."));
    });
    // Started last, so the action is in place however quickly the task ends.
    runner->run();
}

// ---- Reports ----------------------------------------------------------------------------------------------

QString AdminCommands::pathForReports() const
{
    Gui::GuiActionController* focus = m_window.controllerWithFocus();
    if (!focus)
        return {};
    const auto selected = focus->selectedObjects();
    if (selected.size() == 1) {
        // A document's asCollection is the folder holding it: a single document names no folder.
        const auto& only = selected.first();
        return only && only->isCollection() ? only->decodedPath() : QString();
    }
    // Reached with nothing selected or with several objects: three selected folders, for example,
    // give the path of the folder that shows them.
    const auto container = focus->container();
    return container ? container->decodedPath() : QString();
}

QString AdminCommands::docForReports() const
{
    Gui::GuiActionController* focus = m_window.controllerWithFocus();
    if (!focus)
        return {};
    const auto selected = focus->selectedObjects();
    // Complements pathForReports(): one selected document gives a name and an empty path, one
    // selected folder a path and no name, and any other selection the shown folder's path and no
    // name.
    const auto document = selected.size() == 1 && selected.first() ? selected.first()->asDocument() : nullptr;
    return document ? document->displayName() : QString();
}

void AdminCommands::onImport(ImportController* controller, const QString& type)
{
    // A missing controller is reported to the user, whereas a missing connection just ends the
    // command without a message.
    if (!controller) {
        alert(QStringLiteral("importingNotAvailableAlert"), Platform::AlertStyle::Critical, tr("Logic Error"),
              tr("Importing Not Available"));
        return;
    }
    if (m_window.isConnected())
        controller->run(type);
}

void AdminCommands::onReports(const QString& report)
{
    const auto server = m_window.selectedServer();
    // deleteLater() puts the deletion off until control returns to the event loop, so an old
    // window that is still inside a call is not destroyed under it. The pointer is reassigned at
    // once and never refers to the old window again.
    if (m_reportController)
        m_reportController->deleteLater();
    m_reportController = server ? new ReportController(m_services, server.get(), this, &m_window) : nullptr;
    if (!m_reportController) {
        alert(QStringLiteral("reportingNotAvailableAlert"), Platform::AlertStyle::Critical, tr("Logic Error"),
              tr("Reporting Not Available"));
        return;
    }
    // Closing the window deletes it, and the QPointer turns null with it. The next run then has
    // nothing left to delete.
    m_reportController->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_window.isConnected())
        return;
    const QString folder = pathForReports();
    const QString document = docForReports();
    m_reportController->setFolderPath(folder, document);
    // setServer() throws when the report cannot be found; the alert then takes the place of the
    // window, because showWindow() is not reached.
    try {
        m_reportController->setServer(server->serverName(), report,
                                      QString::fromStdString(server->client()->getNonce()));
    } catch (const ReportNotFoundException& error) {
        alert(QStringLiteral("reportNotFoundAlert"), Platform::AlertStyle::Warning,
              QString::fromLatin1(ReportNotFoundException::name()), QString::fromUtf8(error.what()));
        return;
    }
    m_reportController->showWindow();
}

void AdminCommands::gotoUrl(const QString& path)
{
    // A report's row opens a tab of its own on the object's folder: the tab the report was run from keeps
    // what it shows, and a window without tabs gets one.
    const auto server = m_window.selectedServer();
    const Gui::GuiDavObjectPtr object = server ? server->davObjectFromUrl(path) : nullptr;
    if (!object)
        return;
    // A folder is opened itself, with null as the second argument. A document is passed along as
    // the second argument while its folder is opened.
    m_window.addFolderTab(object->asCollection(), object->isCollection() ? nullptr : object);
}

std::shared_ptr<Gui::GuiDavClient> AdminCommands::selectedServer() const
{
    return m_window.selectedServer();
}

Gui::QuickLookController* AdminCommands::quickLookController() const
{
    return m_window.quickLookController();
}

QWidget* AdminCommands::mainWindow() const
{
    return &m_window;
}

// ---- Windows and tools ------------------------------------------------------------------------------------

void AdminCommands::onEmailServerConfig()
{
    NorvikLog(3, "onEmailServerConfig");
    const auto server = m_window.selectedServer();
    if (!server || !m_window.isConnected())
        return;
    // The window is made once, but the server is passed at each run because the selection may have
    // changed in between.
    if (!m_emailServerConfigController) {
        m_emailServerConfigController = new EmailServerConfigController(m_services, &m_window);
        m_emailServerConfigController->setObjectName(QStringLiteral("emailServerConfig"));
    }
    m_emailServerConfigController->runWithConnection(server.get(), &m_window);
}

void AdminCommands::onEmailImport(bool passwords)
{
    NorvikLog(3, "{}", passwords ? "onEmailImportPasswords" : "onEmailImportManager");
    const auto server = m_window.selectedServer();
    if (!server || !m_window.isConnected())
        return;
    Gui::GuiActionController* controller = m_window.controllerWithFocus();
    // The settings are read (and the editor's downloaded) while the window is made: given up, the window
    // would open on what the cache held.
    const int stops = server->stoppedWaits();
    // Compares against the count taken above, so waits given up before this command do not matter.
    // A true answer also tells the user, which is why the callers return straight after it: asking
    // again would repeat the message.
    const auto stopped = [&server, stops] {
        if (!server->stoppedWaitingSince(stops))
            return false;
        server->tellStoppedWaiting(tr("Email Import"),
                                   tr("the e-mail import settings were not read, so the window does not open."));
        return true;
    };
    // Either window is made afresh for this run, on the server and controller that are current
    // now.
    if (passwords) {
        if (m_emailImportPasswords)
            m_emailImportPasswords->deleteLater();
        m_emailImportPasswords = new EmailImportPasswords(m_services);
        m_emailImportPasswords->initWithConnection(server.get(), &m_window, controller);
    } else {
        m_window.setEmailImportManager(
            new EmailImportManager(m_services, server.get(), &m_window, controller));
    }
    EmailImportManager* manager = m_window.emailImportManager();
    const auto items = manager ? manager->itemsToDownLoad() : std::nullopt;
    // stopped() is asked first, so the user hears about a given-up wait even when there is no list
    // of items. Without a manager or a list the command ends here; an empty list still goes on.
    if (stopped() || !items)
        return;
    if (Gui::ProgressMonitor* progress = controller ? controller->progressController() : nullptr)
        progress->startWithTitle(tr("Reading..."), {});
    auto get = GuiAction_get::createWithController(controller);
    get->setObjects(*items);
    get->invoke();
    // The editor needs its documents local; the passwords window reads the server folders itself.
    if (!passwords)
        server->nonBlockingWaitAllWithWarnAfter(0);
    // The connection may be lost, or the wait given up, while the documents are fetched, so both
    // are tested again before a window opens.
    if (!m_window.isConnected() || stopped())
        return;
    if (passwords) {
        // Tested again because the window may have been deleted since it was made above.
        if (m_emailImportPasswords)
            m_emailImportPasswords->run();
    } else if (EmailImportManager* current = m_window.emailImportManager()) {
        // The window is asked again instead of using the earlier pointer, since its manager may
        // have been replaced or removed in the meantime.
        current->run();
    }
}

void AdminCommands::onPreferences()
{
    NorvikLog(3, "onPreferences");
    // The provider is installed together with the window, once. Its lambdas copy the QPointer:
    // after the window is deleted they return an empty text and do nothing. Deletion also makes
    // the next command build a new window and install a new provider.
    if (!m_preferenceController) {
        m_preferenceController = new PreferencesWindow(m_services, &m_window);
        // Brought forward as it stands: showing it afresh would read the controls back from the settings.
        m_window.setPendingChangesProvider(
            [window = m_preferenceController] { return window ? window->warningOnDisconnect() : QString(); },
            [window = m_preferenceController] {
                if (!window)
                    return;
                window->show();
                window->raise();
                window->activateWindow();
            });
    }
    // Set before the window is shown and on each command, because the selected server may have
    // changed since the last time.
    PreferencesWindow::setAdminUser(isAdmin());
    m_preferenceController->showWindow();
}

void AdminCommands::onCheckForUpdates()
{
    if (m_updater) {
        // Returns without a result; the answer comes through one of the signals connected in the
        // constructor.
        m_updater->checkForUpdates();
        return;
    }
    alert(QStringLiteral("updateUnavailableAlert"), Platform::AlertStyle::Critical, tr("Error"),
          tr("Unable to check for updates"));
}

void AdminCommands::onOpenWindow()
{
    // The new window belongs to a second process of the same executable, started detached, so it
    // shares no memory with this one and outlives it.
    NorvikLog(3, "onOpenWindow");
    if (!m_services.processes)
        return;
    Platform::ProcessRequest request;
    request.program = QCoreApplication::applicationFilePath();
    request.arguments = {QStringLiteral("noauto")};
    m_services.processes->startDetached(request);
}

QString AdminCommands::toolPath(const QString& key) const
{
    // Surrounding blanks are dropped and a relative path is made absolute: a setting of "
    // /opt/tools/backup " gives "/opt/tools/backup" if that is an executable file. isFile() is
    // needed besides isExecutable(), because directories commonly carry the execute permission
    // too.
    const QString path =
        m_services.userDefaults ? m_services.userDefaults->stringValue(key).trimmed() : QString();
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

void AdminCommands::startTool(const QString& key)
{
    NorvikLog(3, "onOpenWindow");
    const QString program = toolPath(key);
    // Checked again although the menu item was validated with the same test: the file may have
    // been removed since then.
    if (program.isEmpty() || !m_services.processes)
        return;
    Platform::ProcessRequest request;
    request.program = program;
    m_services.processes->startDetached(request);
    // Holds the calling thread, here the main thread, for the 500 ms.
    std::this_thread::sleep_for(kToolStartPause);
}

void AdminCommands::onOpenBackup()
{
    startTool(backupToolKey());
}

void AdminCommands::onOpenChecker()
{
    startTool(checkerToolKey());
}

void AdminCommands::onAddToPlaces()
{
    const auto server = m_window.selectedServer();
    if (!server || !m_window.isConnected())
        return;
    // For a server named "docs" this is VelLox/docs in the home folder. mkpath() creates missing
    // parents and accepts a folder that already exists, so the command can be repeated.
    const QString folder = QDir::home().filePath(QStringLiteral("VelLox/") + server->serverName());
    QDir().mkpath(folder);
    // The file manager shows the place only when it next reads its list: the user is told either way.
    if (!Gui::OCUtils::addToPlaces(folder, placesName())) {
        NorvikLog(5, "Could not add {} to the file manager's places", folder);
        Gui::ErrorAlert::runErrorAlertWithTitle(
            m_services, tr("The folder could not be added to the file manager's places"),
            tr("The list of places could not be written. The local folder is %1.").arg(folder), QString());
        return;
    }
    Gui::ErrorAlert::okMessageWithTitle(
        m_services, tr("The folder is in the file manager's places"),
        tr("%1 is listed as \"%2\" among the file manager's places.").arg(folder, placesName()));
}

} // namespace VelLox::App
