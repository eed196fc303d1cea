#pragma once

namespace VelLox::Gui {
class CommandRegistry;
}

namespace VelLox::App {

// Registers the compare, print and mail commands of the main menu and toolbar: "onCompareStart",
// "onCompare", "onPrint", "onPrintSpecial", "onEmailAsAttachment".
void registerHistoryCommands(Gui::CommandRegistry& registry);

} // namespace VelLox::App
