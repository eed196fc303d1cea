/*
 * Sets the first half of a compare: can decides whether the selected document may serve as the
 * start, and invoke stores its server URL in the preferences. GuiAction_compare reads that URL
 * later and looks the document up again in the cached tree.
 */
#include "app/history/GuiAction_compareStart.h"

#include "app/history/CompareScripter.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/prefs/PreferenceController.h"

#include <QUrl>

namespace VelLox::App {

using namespace VelLox::Gui;

std::shared_ptr<GuiAction_compareStart> GuiAction_compareStart::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_compareStart>(controller);
}

GuiAction_compareStart::GuiAction_compareStart(GuiActionController* controller)
    : DavGuiAction(localized("Start New Compare"), controller)
{
}

bool GuiAction_compareStart::can()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    const GuiDavObjectPtr object = acting ? acting->singleSelectedObjectOnly() : nullptr;
    if (!client || !object || !object->isDocument())
        return false;
    // The check answers with text, and empty text means the document can be a compare target.
    return CompareScripter::canBeCompareTarget(QUrl(client->urlOfDavObject(object)).path()).isEmpty();
}

void GuiAction_compareStart::invoke()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    const GuiDavObjectPtr object = acting ? acting->singleSelectedObjectOnly() : nullptr;
    if (!client || !object)
        return;
    NorvikLog(3, "invoke {}", title().toStdString());
    // Keeps the URL and not the object, so the start does not depend on the selection. A new start
    // replaces the earlier one.
    PreferenceController::setCompareStart(client->urlOfDavObject(object));
}

} // namespace VelLox::App
