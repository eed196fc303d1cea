/*
 * Decides whether the Users and Groups window may open for a connection, opens it, and registers
 * both steps as a command. The registry is given functions for the connection and the window, so
 * each check and each run asks for the ones current at that moment. The check is repeated on
 * opening, so a run without a fitting connection opens nothing.
 */
#include "app/admin/UsersAndGroupsCommand.h"

#include "app/admin/GroupUserDialog.h"
#include "app/admin/GroupUserDialogUsers.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/CommandRegistry.h"

#include <QObject>
#include <QPointer>

namespace VelLox::App::UsersAndGroupsCommand {

bool can(const Gui::GuiDavClient* connection)
{
    // The null test comes first, so a missing connection gives false before anything is asked of
    // it.
    return connection && connection->isConnected() && connection->isAdminUser() &&
           connection->canGroupsAndUsers();
}

GroupUserDialog* perform(const Platform::Services& services, Gui::GuiDavClient* connection, QWidget* window,
                         RememberPassword remember)
{
    if (!can(connection))
        return nullptr;
    GroupUserDialog* dialog = GroupUserDialog::createWithConnection(services, connection, window);
    GroupUserDialogUsers* users = GroupUserDialogUsers::attach(dialog);
    // The keeper holds the connection through a QPointer: if it is deleted while the window is
    // open, the password is dropped and no dangling pointer is used.
    if (remember)
        users->setPasswordKeeper([remember = std::move(remember), connection = QPointer<Gui::GuiDavClient>(
                                                                      connection)](const QString& password) {
            if (connection)
                remember(*connection, password);
        });
    return dialog;
}

void registerWith(Gui::CommandRegistry& registry, const Platform::Services& services,
                  std::function<Gui::GuiDavClient*()> connection, std::function<QWidget*()> window,
                  RememberPassword remember)
{
    registry.add(
        Identifier, QObject::tr("Users and Groups\u2026"), {},
        [connection](Gui::GuiActionController*) { return can(connection()); },
        [services, connection, window, remember](Gui::GuiActionController*) {
            perform(services, connection(), window(), remember);
        });
}

} // namespace VelLox::App::UsersAndGroupsCommand
