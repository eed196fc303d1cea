#pragma once

#include "guilib/commands/GuiAction.h"

#include <memory>

namespace VelLox::Gui {

// Keeps a command and its controller alive for as long as a menu item holds the wrapper: a controller
// made for one menu (a ProxyGuiActionController) has no other owner.
class RetainedGuiAction : public GuiAction
{
public:
    static std::shared_ptr<RetainedGuiAction> create(std::shared_ptr<GuiAction> action);

    bool can() override { return m_action->can(); }
    void invoke() override { m_action->invoke(); }
    QString title() override { return m_action->title(); }
    GuiActionController* controller() const override { return m_action->controller(); }

    const std::shared_ptr<GuiAction>& action() const { return m_action; }
    // Null when the command's controller is not owned by shared pointers (a view keeps it alive).
    const std::shared_ptr<GuiActionController>& retainedController() const { return m_retainedController; }

private:
    RetainedGuiAction(std::shared_ptr<GuiAction> action, std::shared_ptr<GuiActionController> controller)
        : m_action(std::move(action)), m_retainedController(std::move(controller))
    {
    }

    std::shared_ptr<GuiAction> m_action;
    std::shared_ptr<GuiActionController> m_retainedController;
};

} // namespace VelLox::Gui
