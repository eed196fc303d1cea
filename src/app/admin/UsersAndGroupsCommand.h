#pragma once

#include "platform/Services.h"

#include <QString>

#include <functional>

class QWidget;

namespace VelLox::Gui {
class CommandRegistry;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class GroupUserDialog;

// The Users-and-Groups command of the main window, as the command registry will hold it.
namespace UsersAndGroupsCommand {

// Replaces the remembered password of `connection`'s saved server after its signed-in user changed their
// own password in the window.
using RememberPassword = std::function<void(Gui::GuiDavClient& connection, const QString& password)>;

// Offered to a connected administrator with the right to maintain groups and users.
bool can(const Gui::GuiDavClient* connection);
// Opens the window as a sheet on `window` when `can` holds; the window deletes itself when closed.
GroupUserDialog* perform(const Platform::Services& services, Gui::GuiDavClient* connection, QWidget* window,
                         RememberPassword remember = {});

inline const QString Identifier = QStringLiteral("onGroupUser");
// Registers the command for the main window: `connection` gives the selected server's connection (or
// null), `window` the main window the sheet opens on.
void registerWith(Gui::CommandRegistry& registry, const Platform::Services& services,
                  std::function<Gui::GuiDavClient*()> connection, std::function<QWidget*()> window,
                  RememberPassword remember = {});

} // namespace UsersAndGroupsCommand

} // namespace VelLox::App
