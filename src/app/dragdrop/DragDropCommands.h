#pragma once

#include <QString>

namespace VelLox::Gui {
class CommandRegistry;
} // namespace VelLox::Gui

namespace VelLox::App {

// Registers Copy, "Copy Documents to Clipboard", Edit > Paste (all versions, no question), the paste
// that asks at the pointer, and the latest-version paste and the move of the object menu.
void registerDragDropCommands(Gui::CommandRegistry& registry);

// The registered paste command of a move-or-copy choice: 1 all versions ("paste", Edit > Paste), 2 the
// latest version, 3 move; any other choice is the paste that asks first ("onPasteWithType").
QString pasteCommandForType(unsigned type);

} // namespace VelLox::App
