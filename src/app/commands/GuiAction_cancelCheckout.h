#pragma once

#include "guilib/commands/DavGuiAction.h"

#include <QList>

#include <memory>
#include <optional>

namespace VelLox::Gui {

class CancelCheckoutProcessor;
class TaskProcessor;

// "Undo Lock (Discard Changes)": gives up the check-outs of the selected documents and of everything checked
// out inside selected folders, through CancelCheckoutProcessor. Main thread.
class GuiAction_cancelCheckout : public DavGuiAction, public std::enable_shared_from_this<GuiAction_cancelCheckout>
{
public:
    static std::shared_ptr<GuiAction_cancelCheckout> createWithController(GuiActionController* controller);
    explicit GuiAction_cancelCheckout(GuiActionController* controller);

    // Fixed objects (a configuration document whose editing was abandoned); they are not asked about as a
    // folder selection is, and take no part in can.
    void setObjects(const std::optional<QList<GuiDavObjectPtr>>& objects) { m_objects = objects; }
    bool can() override;
    void invoke() override;
    void onTaskComplete(TaskProcessor& processor);

private:
    std::shared_ptr<CancelCheckoutProcessor> m_processor;
    std::optional<QList<GuiDavObjectPtr>> m_objects;
};

} // namespace VelLox::Gui
