#include "app/commands/DocumentCommands.h"

#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkin.h"
#include "app/commands/GuiAction_remove.h"
#include "app/commands/GuiAction_rename.h"
#include "app/commands/GuiAction_restore.h"
#include "app/commands/SmallCommands.h"

namespace VelLox::Gui {

namespace {

template <typename Command> std::shared_ptr<GuiAction> made(GuiActionController* controller)
{
    return Command::createWithController(controller);
}

} // namespace

QList<DocumentCommand> documentCommands()
{
    const QString file = QStringLiteral("File");
    const QString edit = QStringLiteral("Edit");
    const QString view = QStringLiteral("View");
    const unsigned everywhere = MenuPlace | ToolbarPlace | DetailPanePlace;
    return {
        {"checkin", file, {}, everywhere, false, made<GuiAction_checkin>},
        {"cancelCheckout", file, {}, everywhere, false, made<GuiAction_cancelCheckout>},
        {"addDocuments", file, {}, MenuPlace | ToolbarPlace, false, made<GuiAction_addDocuments>},
        {"rename", edit, QKeySequence(Qt::Key_F2), MenuPlace | DetailPanePlace, false, made<GuiAction_rename>},
        {"remove", edit, QKeySequence(QKeySequence::Delete), everywhere, true, made<GuiAction_remove>},
        {"restore", edit, {}, MenuPlace, false, made<GuiAction_restore>},
        {"emptyTrash", edit, {}, MenuPlace, false, made<GuiAction_emptyTrash>},
        {"addFavourites", edit, {}, MenuPlace | DetailPanePlace, false, made<GuiAction_addFavourites>},
        {"refresh", view, QKeySequence(QKeySequence::Refresh), MenuPlace | ToolbarPlace, false,
         made<GuiAction_refresh>},
        {"quicklook", view, QKeySequence(Qt::CTRL | Qt::Key_Y), MenuPlace | ToolbarPlace, true,
         made<GuiAction_quicklook>},
        {"explore", view, {}, MenuPlace | DetailPanePlace, false, made<GuiAction_explore>},
        {"openInTab", view, {}, MenuPlace, false,
         [](GuiActionController* controller) -> std::shared_ptr<GuiAction> {
             return std::make_shared<GuiAction_openInTab>(controller);
         }},
    };
}

void registerDocumentCommands(const std::function<void(const DocumentCommand&)>& add)
{
    for (const DocumentCommand& command : documentCommands())
        add(command);
}

} // namespace VelLox::Gui
