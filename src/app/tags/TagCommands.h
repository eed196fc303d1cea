#pragma once

namespace VelLox::Gui {
class CommandRegistry;
}

namespace VelLox::App {

// Registers the tag commands: "onEditDocumentProperties" ("Update Document Tags"), which the main window's
// menu and the object context menu offer. Called once at start-up.
void registerTagCommands(Gui::CommandRegistry& registry);

} // namespace VelLox::App
