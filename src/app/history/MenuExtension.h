#pragma once

class QMenu;

namespace VelLox::Gui {
class GuiActionController;
}

namespace VelLox::App {

// Who adds items of its own to the object context menu as it is built (the main window, for the client
// extensions). Main thread.
class MenuExtension
{
public:
    virtual ~MenuExtension() = default;
    virtual void addExtraItems(QMenu* menu, Gui::GuiActionController* controller) = 0;
};

} // namespace VelLox::App
