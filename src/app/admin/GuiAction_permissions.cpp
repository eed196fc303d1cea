/*
 * Offers the permissions dialog when the one selected object may be administered. can asks the
 * controller for that object, bars the configuration hierarchy to users who are not
 * administrators, and leaves the rest to MultiObjectCanEditPermissions, whose canProcessAction
 * judges the counted answers. invoke runs the dialog with the client marked busy, and registerWith
 * gives the registry a factory for the action.
 */
#include "app/admin/GuiAction_permissions.h"

#include "app/admin/PermissionsDialog.h"
#include "davclient/client/DavObject.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/CommandRegistry.h"

namespace VelLox::App {

Gui::tribool MultiObjectCanEditPermissions::canProcessObject(Gui::GuiDavClient*, const Gui::GuiDavObjectPtr& object)
{
    return object && object->hasPermission(DavClient::Permissions::Admin);
}

Gui::tribool MultiObjectCanEditPermissions::canProcessFile(Gui::GuiDavClient*, const Gui::GuiDavObjectPtr&)
{
    // Neither yes nor no: being a file settles nothing, as the privilege tested in
    // canProcessObject is what counts.
    return boost::logic::indeterminate;
}

Gui::tribool MultiObjectCanEditPermissions::canProcessFolder(Gui::GuiDavClient*, const Gui::GuiDavObjectPtr&)
{
    return boost::logic::indeterminate;
}

Gui::tribool MultiObjectCanEditPermissions::canProcessVersion(Gui::GuiDavClient*, const Gui::GuiDavObjectPtr&)
{
    return false;
}

bool MultiObjectCanEditPermissions::canProcessAction(const Gui::MultiObjectCanCounters& counters)
{
    // One administrable object gives yes 1 and no 0 and passes; two give yes 2 and fail, as does
    // one with and one without the privilege.
    return counters.no == 0 && counters.yes == 1;
}

GuiAction_permissions::GuiAction_permissions(const Platform::Services& services, Gui::GuiActionController* controller)
    : DavGuiAction(localized("Permissions"), controller), m_services(services)
{
}

std::shared_ptr<GuiAction_permissions> GuiAction_permissions::createWithController(const Platform::Services& services,
                                                                                   Gui::GuiActionController* controller)
{
    return std::make_shared<GuiAction_permissions>(services, controller);
}

bool GuiAction_permissions::can()
{
    Gui::GuiActionController* ctl = controller();
    if (!ctl)
        return false;
    const Gui::GuiDavObjectPtr object = ctl->singleSelectedObjectOnly();
    if (!object)
        return false;
    Gui::GuiDavClient* client = ctl->davClient();
    if (!client || (!client->isAdminUser() && object->isInVelLoxConfigHierarchy()))
        return false;
    MultiObjectCanEditPermissions rule;
    return Gui::MultiObjectCanProcessor::process(rule, ctl);
}

void GuiAction_permissions::invoke()
{
    NorvikLog(3, "permissions:invoke");
    Gui::GuiActionController* ctl = controller();
    if (!ctl || !ctl->davClient())
        return;
    // The connection may go while the sheet runs.
    QPointer<Gui::GuiDavClient> client = ctl->davClient();
    client->setIsBusy(true);
    auto* dialog = new PermissionsDialog(m_services, ctl->mainWindow());
    dialog->runModalWithWindow(ctl->mainWindow(), client, ctl->singleObjectOrContainer());
    delete dialog;
    // Null if the client was destroyed while the dialog ran; a surviving one must have its busy
    // mark cleared.
    if (client)
        client->setIsBusy(false);
}

void GuiAction_permissions::registerWith(Gui::CommandRegistry& registry, const Platform::Services& services)
{
    // The lambda holds its own copy of services, so it stays usable after this function has
    // returned; each call makes a new action.
    registry.add({Identifier, localized("Permissions"), {}, [services](Gui::GuiActionController* controller) {
                      return std::static_pointer_cast<Gui::GuiAction>(createWithController(services, controller));
                  }});
}

} // namespace VelLox::App
