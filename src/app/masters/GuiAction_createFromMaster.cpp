/*
 * Offers the Create Document from Master command and leaves the work to one
 * CreateDocumentFromMaster. registerWith() stores a factory that builds an action for the
 * controller it is given; the action's can() and invoke() then forward to the window object.
 */
#include "app/masters/GuiAction_createFromMaster.h"

#include "app/masters/CreateDocumentFromMaster.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/CommandRegistry.h"

namespace VelLox::App {

std::shared_ptr<GuiAction_createFromMaster>
GuiAction_createFromMaster::createWithController(Gui::GuiActionController* controller,
                                                 CreateDocumentFromMaster& window)
{
    return std::make_shared<GuiAction_createFromMaster>(controller, window);
}

void GuiAction_createFromMaster::registerWith(Gui::CommandRegistry& registry, CreateDocumentFromMaster& window)
{
    // The factory captures the window by reference and each action keeps that reference, so the
    // window must outlive both.
    registry.add({Identifier, localized("Create Document from Master"), {},
                  [&window](Gui::GuiActionController* controller) {
                      return std::static_pointer_cast<Gui::GuiAction>(createWithController(controller, window));
                  }});
}

GuiAction_createFromMaster::GuiAction_createFromMaster(Gui::GuiActionController* controller,
                                                       CreateDocumentFromMaster& window)
    : DavGuiAction(localized("Create Document from Master"), controller), m_window(window)
{
}

bool GuiAction_createFromMaster::can()
{
    return m_window.canCreateDocument(controller());
}

void GuiAction_createFromMaster::invoke()
{
    NorvikLog(3, "invoke {}", title());
    m_window.onCreateDocument();
}

} // namespace VelLox::App
