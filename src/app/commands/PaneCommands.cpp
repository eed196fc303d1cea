/*
 * Hands the content pane its commands as callbacks: two that make a check-out or download action
 * for a controller, and one that opens documents at once.
 */
#include "app/commands/PaneCommands.h"

#include "app/browser/ViewPaneController.h"
#include "app/commands/GuiAction_checkout.h"
#include "app/commands/GuiAction_get.h"
#include "app/commands/GuiAction_openDocument.h"
#include "app/commands/TransferCommandSupport.h"

namespace VelLox::App {

using namespace VelLox::Gui;

void installPaneCommands()
{
    // The callbacks fill Commands by position, so their order must follow its members. They
    // capture nothing.
    ViewPaneController::setCommands(ViewPaneController::Commands{
        [](GuiActionController* controller) { return GuiAction_checkout::createWithController(controller); },
        [](GuiActionController* controller) { return GuiAction_get::createWithController(controller); },
        [](GuiActionController* controller, const QList<GuiDavObjectPtr>& objects) {
            // Needs a controller that is not null: it supplies the client and main window.
            GuiAction_openDocument::runWithClient(controller->davClient(), objects,
                                                  borrowedProgressWindow(controller),
                                                  controller->mainWindow(), controller);
        },
    });
}

} // namespace VelLox::App
