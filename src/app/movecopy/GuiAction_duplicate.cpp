/*
 * Runs the duplicate command: the controller's selection goes into a new DuplicateProcessor, which
 * works on the controller's client and reports to its progress sheet; an empty selection starts
 * nothing.
 */
#include "app/movecopy/GuiAction_duplicate.h"

#include "app/commands/CommandSupport.h"
#include "app/movecopy/CopyTaskProcessors.h"
#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::Gui {

std::shared_ptr<GuiAction_duplicate>
GuiAction_duplicate::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_duplicate>(controller);
}

GuiAction_duplicate::GuiAction_duplicate(GuiActionController* controller)
    : DavGuiAction(localized("Duplicate"), controller)
{
}

bool GuiAction_duplicate::can()
{
    return controller() && !controller()->selectedObjects().isEmpty();
}

void GuiAction_duplicate::invoke()
{
    GuiActionController* owner = controller();
    GuiDavClient* client = owner ? owner->davClient() : nullptr;
    // can() is asked again because the selection may have emptied since the menu was drawn.
    // Without a controller the client is null, so owner is not dereferenced below.
    if (!client || !can())
        return;
    m_processor = std::make_shared<DuplicateProcessor>(*client);
    m_processor->setProgressWindow(CommandSupport::progressSheet(owner), false);
    // The command lives until its run ends.
    m_processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor&) {});
    m_processor->startWithObjects(owner->selectedObjects());
}

} // namespace VelLox::Gui
