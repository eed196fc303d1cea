/*
 * Lends the controller's progress window out as a shared_ptr and adds objects to the connection's
 * recent items; either does nothing when the controller, window or manager is absent.
 */
#include "app/commands/TransferCommandSupport.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/userstate/RecentsManager.h"

namespace VelLox::App {

using namespace VelLox::Gui;

std::shared_ptr<ProgressMonitor> borrowedProgressWindow(GuiActionController* controller)
{
    ProgressMonitor* window = controller ? controller->progressController() : nullptr;
    if (!window)
        return nullptr;
    // The empty deleter keeps ownership with the window's owner: dropping the last reference
    // destroys nothing.
    return std::shared_ptr<ProgressMonitor>(window, [](ProgressMonitor*) {});
}

void recordRecentItems(GuiDavClient& client, const QList<GuiDavObjectPtr>& objects)
{
    auto* recents = qobject_cast<RecentsManager*>(client.manager(GuiDavClient::Manager::Recents));
    if (!recents)
        return;
    for (const auto& object : objects)
        recents->addDavObject(object);
}

} // namespace VelLox::App
