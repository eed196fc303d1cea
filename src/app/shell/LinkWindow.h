#pragma once

#include <QString>

#include <cstdint>

class QWidget;

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class SidebarNavigationViewController;

// What opening x-vellox links asks of the main window. Main thread.
class LinkWindow
{
public:
    virtual ~LinkWindow() = default;

    // The connection name of the server whose login sheet is open; empty when none is.
    virtual QString connectingTo() const = 0;
    // The selected server's connection; null when none is selected.
    virtual Gui::GuiDavClient* selectedServer() const = 0;
    // The connection name of the saved server a link names (by connection name first, then by server
    // name, ignoring case); empty when none is saved.
    virtual QString savedServerNamed(const QString& name) const = 0;
    // Selects the saved server: the current connection ends and the new server's login sheet opens.
    virtual void selectServer(const QString& connectionName) = 0;
    // Non-zero while a command runs.
    virtual std::int32_t currentAction() const = 0;
    // The tab links open in; null when there is none.
    virtual SidebarNavigationViewController* selectedTab() const = 0;
    virtual QWidget* window() const = 0;
};

} // namespace VelLox::App
