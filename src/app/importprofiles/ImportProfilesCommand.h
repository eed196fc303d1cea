#pragma once

#include "platform/Services.h"

#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace VelLox::Gui {
class BasicPutInvoker;
class CommandRegistry;
class GuiActionController;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class ImportProfileMaintenanceController;

// The main window's "onImportProfiles" command: checks the profile documents out, runs a new profile
// editor over the main window and, once it has closed, undoes the check-out of unchanged documents, checks
// the changed ones in, uploads the new ones and has the Import menu read the profiles again. Main thread.
class ImportProfilesCommand
{
public:
    static inline const QString Identifier = QStringLiteral("onImportProfiles");
    static inline const QString CheckinComment = QStringLiteral("Modified in Import Profile Manager");
    static inline const QString AddComment = QStringLiteral("Created in Import Profile Manager");

    using ServerSource = std::function<std::shared_ptr<Gui::GuiDavClient>()>;
    using ControllerSource = std::function<Gui::GuiActionController*()>;

    ImportProfilesCommand(const Platform::Services& services, QWidget* mainWindow, ServerSource server,
                          ControllerSource controllerWithFocus, std::function<void()> refreshImportMenu);
    ~ImportProfilesCommand();

    // Registers the command with the registry, which keeps it.
    static std::shared_ptr<ImportProfilesCommand>
    registerWith(Gui::CommandRegistry& registry, const Platform::Services& services, QWidget* mainWindow,
                 ServerSource server, ControllerSource controllerWithFocus,
                 std::function<void()> refreshImportMenu);

    // A server is selected and its user is an administrator, and no editor is open.
    bool canEditImportProfiles() const;
    void onImportProfiles();
    // The editor of the run under way, until its closing steps are done; null otherwise.
    ImportProfileMaintenanceController* editor() const;

private:
    void afterClose(const std::shared_ptr<Gui::GuiDavClient>& server);

    Platform::Services m_services;
    QPointer<QWidget> m_mainWindow;
    ServerSource m_server;
    ControllerSource m_controllerWithFocus;
    std::function<void()> m_refreshImportMenu;
    QPointer<ImportProfileMaintenanceController> m_editor;
    // The last upload of new profiles, kept while it runs.
    std::shared_ptr<Gui::BasicPutInvoker> m_upload;
    // Gone with the command: an upload finishing later refreshes no menu.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace VelLox::App
