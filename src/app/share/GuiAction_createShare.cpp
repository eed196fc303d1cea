#include "app/share/GuiAction_createShare.h"

#include "app/share/CreateShareDialogController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"

namespace VelLox::Gui {

std::shared_ptr<GuiAction_createShare>
GuiAction_createShare::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_createShare>(controller);
}

GuiAction_createShare::GuiAction_createShare(GuiActionController* controller)
    : DavGuiAction(localized("Create Share"), controller)
{
}

bool GuiAction_createShare::can()
{
    GuiActionController* owner = controller();
    GuiDavClient* client = owner ? owner->davClient() : nullptr;
    if (!client)
        return false;
    const GuiDavObjectPtr object = owner->singleObjectOrContainer();
    return object && !object->isInTrashHierarchy() && client->canCreateShareOnDavObject(object);
}

void GuiAction_createShare::invoke()
{
    NorvikLog(3, "createShare:invoke");
    GuiActionController* owner = controller();
    if (!owner || !owner->davClient())
        return;
    m_sharedObject = owner->singleObjectOrContainer();
    if (!m_sharedObject)
        return;
    m_sheet = CreateShareDialogController::createWithController(owner, m_sharedObject);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The command lives as long as its sheet.
    auto self = shared_from_this();
    QObject::connect(m_sheet.data(), &QDialog::finished, m_sheet.data(), [self](int code) {
        NorvikLog(3, "sheet completed: {}", code);
        self->m_sheet.clear();
    });
    m_sheet->begin();
}

} // namespace VelLox::Gui
