#include "app/admin/UsersAndGroupsCommand.h"

#include "app/admin/GroupUserDialog.h"
#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::App::UsersAndGroupsCommand {

bool can(const Gui::GuiDavClient* connection)
{
    return connection && connection->isConnected() && connection->isAdminUser() &&
           connection->canGroupsAndUsers();
}

GroupUserDialog* perform(const Platform::Services& services, Gui::GuiDavClient* connection, QWidget* window)
{
    if (!can(connection))
        return nullptr;
    return GroupUserDialog::createWithConnection(services, connection, window);
}

} // namespace VelLox::App::UsersAndGroupsCommand
