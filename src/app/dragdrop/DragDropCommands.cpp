/*
 * Turns each copy and paste choice into a registry entry: an identifier, a title and a factory
 * that builds the action for a given controller. The paste entries share one factory maker and
 * differ in the type number it captures. Their identifiers come from pasteCommandForType(), so a
 * caller that asks it for a name gets the one registered here.
 */
#include "app/dragdrop/DragDropCommands.h"

#include "app/dragdrop/GuiAction_copy.h"
#include "app/dragdrop/GuiAction_paste.h"
#include "guilib/commands/CommandRegistry.h"

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// The type is captured by value, so the factory stays valid after this call: pasteOfType(3) gives
// one that creates its actions with type 3.
Command::Factory pasteOfType(unsigned type)
{
    return [type](GuiActionController* controller) {
        return std::static_pointer_cast<GuiAction>(GuiAction_paste::createWithController(controller, type));
    };
}

} // namespace

QString pasteCommandForType(unsigned type)
{
    switch (type) {
    case 1:
        return QStringLiteral("paste");
    case 2:
        return QStringLiteral("pasteLatestVersion");
    case 3:
        return QStringLiteral("pasteMove");
    default:
        return QStringLiteral("onPasteWithType");
    }
}

void registerDragDropCommands(CommandRegistry& registry)
{
    registry.add({GuiAction_copy::Identifier, DavGuiAction::localized("Copy"), {}, [](GuiActionController* c) {
                      return std::static_pointer_cast<GuiAction>(GuiAction_copy::createWithController(c));
                  }});
    registry.add({GuiAction_copyDownload::Identifier, QStringLiteral("Copy Documents to Clipboard"), {},
                  [](GuiActionController* c) {
                      return std::static_pointer_cast<GuiAction>(GuiAction_copyDownload::createWithController(c));
                  }});
    // Edit > Paste copies server objects with all their versions, without asking.
    registry.add({pasteCommandForType(1), DavGuiAction::localized("Paste"), {}, pasteOfType(1)});
    // Type 0 takes the default case above, so this entry is registered as "onPasteWithType".
    registry.add({pasteCommandForType(0), DavGuiAction::localized("Paste"), {}, pasteOfType(0)});
    // The fixed choices of the object menu's Paste submenu and of the toolbar's paste menu.
    registry.add({pasteCommandForType(2), GuiAction_paste::titleForType(2), {}, pasteOfType(2)});
    registry.add({pasteCommandForType(3), GuiAction_paste::titleForType(3), {}, pasteOfType(3)});
}

} // namespace VelLox::App
