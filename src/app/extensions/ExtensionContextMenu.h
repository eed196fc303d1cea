#pragma once

#include "app/history/MenuExtension.h"

#include <functional>

namespace VelLox::Gui {
class ClientExtensionFactory;
}

namespace VelLox::App {

// The client extensions' part of the object context menu: the extensions visible for the menu's controller
// stand on top, above a separator, each in the submenu its slash-separated title names, in case-insensitive
// order before the first separator of that menu. An item invokes its extension on the menu's controller.
// Main thread.
class ExtensionContextMenu : public MenuExtension
{
public:
    // The factory of the open connection, asked at each opening (none: no items).
    using Source = std::function<Gui::ClientExtensionFactory*()>;
    explicit ExtensionContextMenu(Source source) : m_source(std::move(source)) {}

    void addExtraItems(QMenu* menu, Gui::GuiActionController* controller) override;

private:
    Source m_source;
};

} // namespace VelLox::App
