#pragma once

#include "guilib/commands/CommandRegistry.h"

#include <QList>

namespace VelLox::Gui {

// The check-in, undo, rename, small, trash and restore commands under the main window's action names
// ("onCheckin", "onDelete", ...), with their titles and shortcuts.
QList<Command> documentCommands();
// Registers every one of them with the shell's registry; done once at start-up.
void registerDocumentCommands(CommandRegistry& registry);

} // namespace VelLox::Gui
