/*
 * Ties the "onEditDocumentProperties" command to a factory that builds a GuiAction_propset for the
 * controller it is given.
 */
#include "app/tags/TagCommands.h"

#include "app/tags/GuiAction_propset.h"
#include "guilib/commands/CommandRegistry.h"

namespace VelLox::App {

void registerTagCommands(Gui::CommandRegistry& registry)
{
    registry.add(Gui::Command{QStringLiteral("onEditDocumentProperties"),
                              Gui::DavGuiAction::localized("Update Document Tags"),
                              {},
                              [](Gui::GuiActionController* controller) -> std::shared_ptr<Gui::GuiAction> {
                                  // Runs when the factory is called, not at registration, so
                                  // registering creates no action object.
                                  return GuiAction_propset::createWithController(controller);
                              }});
}

} // namespace VelLox::App
