/*
 * Gives up the user's check-outs by handing documents and folders to a CancelCheckoutProcessor.
 * can decides whether the command is offered for the selection; invoke takes the fixed objects or
 * else the selection, asks first when a selected folder is involved, and starts the processor. The
 * processor is held in m_processor until onTaskComplete drops it.
 */
#include "app/commands/GuiAction_cancelCheckout.h"

#include "app/commands/CancelCheckoutProcessor.h"
#include "app/commands/CommandSupport.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/MultiObjectCanRules.h"

#include <algorithm>

namespace VelLox::Gui {

std::shared_ptr<GuiAction_cancelCheckout>
GuiAction_cancelCheckout::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_cancelCheckout>(controller);
}

GuiAction_cancelCheckout::GuiAction_cancelCheckout(GuiActionController* controller)
    : DavGuiAction(localized("Undo Lock (Discard Changes)"), controller)
{
}

bool GuiAction_cancelCheckout::can()
{
    if (!controller() || !controller()->davClient())
        return false;
    // A folder in the trash is only restored or deleted: nothing below it is worked on.
    for (const auto& object : controller()->selectedObjects())
        if (object->isCollection() && object->isInTrashHierarchy())
            return false;
    return MultiObjectCanCancelCheckout::processWithController(controller());
}

void GuiAction_cancelCheckout::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (!client)
        return;
    QList<GuiDavObjectPtr> objects = m_objects.value_or(QList<GuiDavObjectPtr>());
    // An empty fixed list counts as none, so the selection is used.
    if (objects.isEmpty()) {
        objects = controller()->selectedObjects();
        const bool hasFolder = std::any_of(objects.begin(), objects.end(),
                                           [](const GuiDavObjectPtr& object) { return object->isCollection(); });
        if (hasFolder) {
            const auto answer = CommandSupport::ask(
                client->services(), QStringLiteral("Undo Lock includes directory"),
                localized("Warning... Undoing locks  can be slow if there are lots of folders under the selected "
                          "folder. \n\nContinue?"),
                {localized("Yes"), localized("No")}, QStringLiteral("undoLockFolderQuestion"));
            // Button 0 is "Yes"; any other answer leaves the locks alone.
            if (answer.button != 0)
                return;
        }
    }
    m_processor = std::make_shared<CancelCheckoutProcessor>(*client);
    // The block holds the action, so it outlives the command that started it. Action and processor
    // then hold each other until m_processor is reset.
    m_processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    m_processor->setProgressWindow(CommandSupport::progressSheet(controller()), false);
    // A run that did not start is dropped here, which also ends that mutual hold.
    if (!m_processor->startWithObjects(objects))
        m_processor.reset();
}

void GuiAction_cancelCheckout::onTaskComplete(TaskProcessor&)
{
    m_processor.reset();
}

} // namespace VelLox::Gui
