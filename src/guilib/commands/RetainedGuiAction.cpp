/*
 * Pairs a command with a shared reference to its controller, if there is one.
 */
#include "guilib/commands/RetainedGuiAction.h"

#include "guilib/commands/GuiActionController.h"

namespace VelLox::Gui {

std::shared_ptr<RetainedGuiAction> RetainedGuiAction::create(std::shared_ptr<GuiAction> action)
{
    // Read before the move below empties `action`, which must not be null.
    GuiActionController* controller = action->controller();
    auto retained = controller ? controller->weak_from_this().lock() : nullptr;
    return std::shared_ptr<RetainedGuiAction>(new RetainedGuiAction(std::move(action), std::move(retained)));
}

} // namespace VelLox::Gui
