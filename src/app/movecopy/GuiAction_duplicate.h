#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <memory>

namespace VelLox::Gui {

class DuplicateProcessor;

// "Duplicate": copies each selected object with its history into its own folder under a " copy" name.
// Asks nothing; kinds, rights and the trash are the server's to refuse. Main thread.
class GuiAction_duplicate : public DavGuiAction, public std::enable_shared_from_this<GuiAction_duplicate>
{
public:
    static std::shared_ptr<GuiAction_duplicate> createWithController(GuiActionController* controller);
    explicit GuiAction_duplicate(GuiActionController* controller);

    bool can() override;
    void invoke() override;

private:
    std::shared_ptr<DuplicateProcessor> m_processor;
};

} // namespace VelLox::Gui
