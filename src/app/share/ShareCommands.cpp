/*
 * Declares the share-related commands as table entries and adds them to a registry. An entry pairs
 * an identifier and a title with a factory that builds a fresh action for the controller it is
 * given, so nothing about a window or a selection is held here.
 */
#include "app/share/ShareCommands.h"

#include "app/share/ClipboardMenuGenerator.h"
#include "app/share/GuiAction_copyUrl.h"
#include "app/share/GuiAction_createShare.h"
#include "app/share/SubscribeCommands.h"
#include "guilib/prefs/PreferenceController.h"

namespace VelLox::Gui {

QList<Command> shareCommands()
{
    const auto title = [](const char* english) { return DavGuiAction::localized(english); };
    return {
        {"onCreateShare",
         title("Create Share"),
         {},
         [](GuiActionController* controller) -> std::shared_ptr<GuiAction> {
             return GuiAction_createShare::createWithController(controller);
         }},
        {"onCopyLinkToClipboard",
         ClipboardMenuGenerator::menuTitle(),
         {},
         [](GuiActionController* controller) -> std::shared_ptr<GuiAction> {
             // The preferences are read when the factory runs, not when the command is registered,
             // so an action gets the options in force at that time.
             return GuiAction_copyUrl::createWithController(controller,
                                                            PreferenceController::clipboardOptions());
         }},
        {"onSubscribe",
         title("Subscribe"),
         {},
         [](GuiActionController* controller) -> std::shared_ptr<GuiAction> {
             return GuiAction_cfgEmail::createWithController(controller);
         }},
        {"onUnSubscribe",
         title("Unsubscribe"),
         {},
         [](GuiActionController* controller) -> std::shared_ptr<GuiAction> {
             return GuiAction_clearEmail::createWithController(controller);
         }},
    };
}

void registerShareCommands(CommandRegistry& registry)
{
    // The list is a temporary that lives for the whole loop, so its entries can be moved out.
    for (Command& command : shareCommands())
        registry.add(std::move(command));
}

} // namespace VelLox::Gui
