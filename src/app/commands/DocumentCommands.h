#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace VelLox::Gui {

class GuiAction;
class GuiActionController;

// Where the shell offers a command besides the object context menu.
enum CommandPlace : unsigned {
    MenuPlace = 1,
    ToolbarPlace = 2,
    DetailPanePlace = 4,
};

// One document command as the shell's registry takes it: made fresh for the focused controller at every
// validation and invocation.
struct DocumentCommand
{
    QString identifier; // stable: toolbar configurations and tests name commands by it
    QString menu;       // the main menu holding it
    QKeySequence shortcut;
    unsigned places = MenuPlace;
    // The menu item shows the command's title, which follows the selection.
    bool titleFollowsSelection = false;
    std::function<std::shared_ptr<GuiAction>(GuiActionController*)> create;
};

// The check-in, undo, rename, small, trash and restore commands, in menu order.
QList<DocumentCommand> documentCommands();
// Hands every one of them to `add`: the shell's registry registers them.
void registerDocumentCommands(const std::function<void(const DocumentCommand&)>& add);

} // namespace VelLox::Gui
