#pragma once

namespace VelLox::Gui {
class CommandRegistry;
} // namespace VelLox::Gui

namespace VelLox::App {

// Registers Copy, "Copy Documents to Clipboard", Edit > Paste (all versions, no question), the paste
// that asks at the pointer, and the latest-version paste and the move of the object menu.
void registerDragDropCommands(Gui::CommandRegistry& registry);

} // namespace VelLox::App
