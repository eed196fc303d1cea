#pragma once

namespace VelLox::Gui {
class CommandRegistry;
} // namespace VelLox::Gui

namespace VelLox::App {

// Registers Copy, "Copy Documents to Clipboard", Edit > Paste (all versions, no question) and the paste
// that asks at the pointer.
void registerDragDropCommands(Gui::CommandRegistry& registry);

} // namespace VelLox::App
