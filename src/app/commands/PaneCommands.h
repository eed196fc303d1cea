#pragma once

namespace VelLox::App {

// Gives the content pane its check-out, download and open-working-copy commands.
void installPaneCommands();

} // namespace VelLox::App
