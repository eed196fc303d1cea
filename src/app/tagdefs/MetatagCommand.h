#pragma once

#include "platform/Services.h"

#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace VelLox::Gui {
class CommandRegistry;
class GuiActionController;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class MetatagMaintenanceController;

// The main window's "onMetatags" command: checks the tag-definition files out, opens the editor on them
// and, once it closes, releases the unchanged files, checks the changed ones in and has the connection
// read the definitions again. Holds the window's one editor, made on first use and kept. Main thread.
class MetatagCommand
{
public:
    static inline const QString Identifier = QStringLiteral("onMetatags");

    using ServerSource = std::function<std::shared_ptr<Gui::GuiDavClient>()>;
    using ControllerSource = std::function<Gui::GuiActionController*()>;

    MetatagCommand(const Platform::Services& services, QWidget* mainWindow, ServerSource server,
                   ControllerSource controllerWithFocus);
    ~MetatagCommand();

    // Registers the command with the registry, which keeps it.
    static std::shared_ptr<MetatagCommand> registerWith(Gui::CommandRegistry& registry,
                                                        const Platform::Services& services,
                                                        QWidget* mainWindow, ServerSource server,
                                                        ControllerSource controllerWithFocus);

    // A server is selected and its user is an administrator, and no run is under way.
    bool canUpdateMetaTags() const;
    void onMetatags();
    // Null before the first run.
    MetatagMaintenanceController* metatagDialog() const;
    bool isRunning() const { return m_running; }

private:
    void afterClose(const std::shared_ptr<Gui::GuiDavClient>& server, Gui::GuiActionController* controller);
    void warn(const QString& title, const QString& message, const QString& name) const;
    void rereadDefinitions(const std::shared_ptr<Gui::GuiDavClient>& server) const;

    Platform::Services m_services;
    QPointer<QWidget> m_mainWindow;
    ServerSource m_server;
    ControllerSource m_controllerWithFocus;
    QPointer<MetatagMaintenanceController> m_metatagDialog;
    bool m_running = false;
};

} // namespace VelLox::App
