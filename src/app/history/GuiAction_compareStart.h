#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <memory>

namespace VelLox::App {

// "Start New Compare": remembers the selected document's server URL as the start of the next compare
// (held in the process, emptied at login and on Refresh). Main thread.
class GuiAction_compareStart : public Gui::DavGuiAction
{
public:
    static std::shared_ptr<GuiAction_compareStart> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_compareStart(Gui::GuiActionController* controller);

    bool can() override;
    void invoke() override;
};

} // namespace VelLox::App
