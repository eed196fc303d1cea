#pragma once

#include <QString>

namespace VelLox::Gui {

class GuiActionController;

// A user command on server objects, made fresh for every validation, invocation and menu. Main thread.
class GuiAction
{
public:
    virtual ~GuiAction() = default;

    // Whether the command applies to the controller's selection; cheap and without side effects, since
    // menus ask at every validation.
    virtual bool can() = 0;
    // Starts the work and returns; long work continues in a task processor.
    virtual void invoke() = 0;
    virtual QString title() = 0;
    // Only a command that opens a window of its own closes it again.
    virtual bool hasCloseWindow() const { return false; }
    virtual void closeWindow() {}
    // The controller the command acts on; null once it has gone away.
    virtual GuiActionController* controller() const { return nullptr; }
};

} // namespace VelLox::Gui
