#pragma once

#include "guilib/commands/CommandRegistry.h"

#include <QList>

namespace VelLox::Gui {

// The share-link, copy-link and subscription commands of the main window: "onCreateShare",
// "onCopyLinkToClipboard" (copies at once, or through the choices of the item's submenu), "onSubscribe" and
// "onUnSubscribe".
QList<Command> shareCommands();
void registerShareCommands(CommandRegistry& registry);

} // namespace VelLox::Gui
