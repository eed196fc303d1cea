#pragma once

#include "app/reports/ReportHost.h"
#include "platform/Alerts.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace VelLox::Platform {
class Updater;
}

namespace VelLox::App {

class ChangePasswordController;
class ClientController;
class EmailImportPasswords;
class EmailServerConfigController;
class ImportController;
class PreferencesWindow;
class ReportController;

// The main window's administration and tool commands: password change, users and groups, reports,
// outgoing mail, preferences, the update check, a second window, the server's backup and checker tools
// and the file manager's places entry. Each is registered in the window's command registry under its
// action name, so menus, shortcuts and validation treat it like every other command. Main thread.
class AdminCommands : public QObject, public ReportHost
{
    Q_OBJECT

public:
    // Settings naming the server's tools; empty (the default) leaves their items disabled.
    static QString backupToolKey() { return QStringLiteral("BackupToolPath"); }
    static QString checkerToolKey() { return QStringLiteral("CheckerToolPath"); }
    // The name of the file manager's places entry.
    static QString placesName() { return QStringLiteral("VELLOX"); }

    explicit AdminCommands(ClientController& window);
    ~AdminCommands() override;

    // Registers every command of this class in the window's registry.
    void registerCommands();

    void onChangePassword();
    void onReports(const QString& report);
    // An item of the import menu: the window made by the last menu refresh runs the type.
    void onImport(ImportController* controller, const QString& type);
    void onEmailServerConfig();
    void onPreferences();
    void onCheckForUpdates();
    void onOpenWindow();
    void onOpenBackup();
    void onOpenChecker();
    void onAddToPlaces();

    // The selected folder's path for a report: a single selected folder, else the shown folder; empty for a
    // single selected document.
    QString pathForReports() const;
    // The single selected document's name, else empty.
    QString docForReports() const;

    // Null until the first Preferences command.
    PreferencesWindow* preferencesWindow() const { return m_preferenceController; }
    ChangePasswordController* changePasswordController() const { return m_changePasswordController; }
    ReportController* reportController() const { return m_reportController; }
    // The tool's executable when the setting names one that exists; empty otherwise.
    QString toolPath(const QString& key) const;

    // ReportHost.
    void gotoUrl(const QString& path) override;
    std::shared_ptr<Gui::GuiDavClient> selectedServer() const override;
    Gui::QuickLookController* quickLookController() const override;
    QWidget* mainWindow() const override;

private:
    bool isAdmin() const;
    // E-mail Import and E-mail Account Passwords: the configuration documents are fetched first.
    void onEmailImport(bool passwords);
    void alert(const QString& objectName, Platform::AlertStyle style, const QString& title,
               const QString& message);
    void startTool(const QString& key);

    ClientController& m_window;
    Platform::Services m_services;
    QPointer<ChangePasswordController> m_changePasswordController;
    QPointer<PreferencesWindow> m_preferenceController;
    QPointer<EmailServerConfigController> m_emailServerConfigController;
    QPointer<EmailImportPasswords> m_emailImportPasswords;
    QPointer<ReportController> m_reportController;
    std::unique_ptr<Platform::Updater> m_updater;
};

} // namespace VelLox::App
