/*
 * Builds the table of document commands and hands it to the registry. Each entry joins an
 * identifier, a title, an optional shortcut and a factory, so an action object comes into being
 * only when its factory is called with a controller, not when the table is built.
 * registerDocumentCommands moves the entries into the registry and then has the share commands
 * added.
 */
#include "app/commands/DocumentCommands.h"

#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkin.h"
#include "app/commands/GuiAction_checkout.h"
#include "app/commands/GuiAction_get.h"
#include "app/commands/GuiAction_remove.h"
#include "app/commands/GuiAction_rename.h"
#include "app/commands/GuiAction_restore.h"
#include "app/commands/SmallCommands.h"
#include "app/movecopy/GuiAction_duplicate.h"
#include "app/share/ShareCommands.h"

namespace VelLox::Gui {

namespace {

// Gives every action class a factory of one signature, so that plain function addresses can fill
// the table. The class needs a static createWithController whose result converts to a shared
// GuiAction pointer.
template <typename Action> std::shared_ptr<GuiAction> made(GuiActionController* controller)
{
    return Action::createWithController(controller);
}

} // namespace

QList<Command> documentCommands()
{
    // Runs at each call of documentCommands, so the titles are looked up then and stay fixed in
    // the list returned.
    const auto title = [](const char* english) { return DavGuiAction::localized(english); };
    // Empty braces in third place mean no shortcut. Standard keys such as Delete and Refresh let
    // Qt choose the platform's own binding, while F2 and Ctrl+Y are fixed.
    return {
        // The menu's and toolbar's Check Out and Download run the commands the list's own menu runs.
        {"onCheckout", title("Check-Out to Edit (Lock)"), {}, made<App::GuiAction_checkout>},
        {"onView", title("Download Files"), {}, made<App::GuiAction_get>},
        {"onCheckin", title("Check-In to Confirm Changes"), {}, made<GuiAction_checkin>},
        {"onCancelCheckout", title("Undo Lock (Discard Changes)"), {}, made<GuiAction_cancelCheckout>},
        {"onAddDocument", title("Add Existing File(s)"), {}, made<GuiAction_addDocuments>},
        {"onRename", title("Rename"), QKeySequence(Qt::Key_F2), made<GuiAction_rename>},
        {"onDelete", title("Move to Trash"), QKeySequence(QKeySequence::Delete), made<GuiAction_remove>},
        {"onRestoreTrash", title("Restore from Trash"), {}, made<GuiAction_restore>},
        {"onDuplicate", title("Duplicate"), {}, made<GuiAction_duplicate>},
        {"onEmptyMyTrash", title("Empty My Trash"), {}, made<GuiAction_emptyTrash>},
        {"onAddFavourite", title("Add to Favourites"), {}, made<GuiAction_addFavourites>},
        {"onRefresh", title("Refresh"), QKeySequence(QKeySequence::Refresh), made<GuiAction_refresh>},
        {"onQuicklook", title("Quick Look"), QKeySequence(Qt::CTRL | Qt::Key_Y), made<GuiAction_quicklook>},
        {"onShowInFinder", title("Show in File Manager"), {}, made<GuiAction_explore>},
        {"onOpenInTab", QStringLiteral("Open in New Tab"), {},
         [](GuiActionController* controller) -> std::shared_ptr<GuiAction> {
             // Constructed directly instead of through made; the lambda's stated return type turns
             // the result into the base pointer that the table expects.
             return std::make_shared<GuiAction_openInTab>(controller);
         }},
    };
}

void registerDocumentCommands(CommandRegistry& registry)
{
    // The loop keeps the returned list alive until it ends, so its entries can be moved out rather
    // than copied.
    for (Command& command : documentCommands())
        registry.add(std::move(command));
    registerShareCommands(registry);
}

} // namespace VelLox::Gui
