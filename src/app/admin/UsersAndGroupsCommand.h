#pragma once

#include "platform/Services.h"

class QWidget;

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class GroupUserDialog;

// The Users-and-Groups command of the main window, as the command registry will hold it.
namespace UsersAndGroupsCommand {

// Offered to a connected administrator with the right to maintain groups and users.
bool can(const Gui::GuiDavClient* connection);
// Opens the window as a sheet on `window` when `can` holds; the window deletes itself when closed.
GroupUserDialog* perform(const Platform::Services& services, Gui::GuiDavClient* connection, QWidget* window);

} // namespace UsersAndGroupsCommand

} // namespace VelLox::App
