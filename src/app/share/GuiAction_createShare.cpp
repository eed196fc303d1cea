/*
 * Opens the share sheet for an object and carries the outcome back to the user's list of shares.
 * invoke() looks for an existing share first: if it finds one, the sheet starts in edit mode on
 * it, and the sheet's result code later decides in applyEdit whether the entry is deleted, updated
 * or left alone. For a new share, this code does nothing with the result beyond logging the code
 * and dropping the sheet pointer.
 */
#include "app/share/GuiAction_createShare.h"

#include "app/share/CreateShareDialogController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/userstate/SharesManager.h"

#include <algorithm>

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
    // An object shared already opens its share, as its row in the sidebar does: an empty sheet made a
    // second link beside the one the user was looking for.
    auto* shares = qobject_cast<SharesManager*>(owner->davClient()->manager(GuiDavClient::Manager::Shares));
    // The share is held as a copy, because the list can change while the sheet is open.
    const auto existing = shares ? findShare(*shares, m_sharedObject) : std::nullopt;
    if (existing) {
        m_sheet->setEditMode(true);
        m_sheet->setShare(*existing);
    }
    // The command lives as long as its sheet.
    auto self = shared_from_this();
    QPointer<SharesManager> manager(shares);
    // The captured self keeps the command alive until the sheet, and this connection with it, is
    // destroyed. The command holds the sheet only through a QPointer, so the two do not keep each
    // other alive. The manager is guarded too, as it may be gone before the user closes the sheet.
    QObject::connect(m_sheet.data(), &QDialog::finished, m_sheet.data(), [self, manager, existing](int code) {
        NorvikLog(3, "sheet completed: {}", code);
        if (existing && manager && self->m_sheet)
            applyEdit(*manager, *existing, code, self->m_sheet->share());
        self->m_sheet.clear();
    });
    m_sheet->begin();
}

std::optional<WebDAV::VelloxShare> GuiAction_createShare::findShare(const SharesManager& shares,
                                                                    const GuiDavObjectPtr& object)
{
    if (!object)
        return std::nullopt;
    const std::string id = object->velloxID().toStdString();
    const std::string path = object->path().toStdString();
    // The first entry that matches by id or by path wins. An empty id is left out of the
    // comparison, otherwise an object without one would match a share that has none either.
    for (const auto& share : *shares.items())
        if ((!id.empty() && share.id == id) || share.path == path)
            return share;
    return std::nullopt;
}

void GuiAction_createShare::applyEdit(SharesManager& shares, const WebDAV::VelloxShare& edited, int code,
                                      const WebDAV::VelloxShare& result)
{
    // The list may have changed while the sheet was open: the entry is found again by its link.
    const auto& list = *shares.items();
    const auto entry = std::find_if(list.cbegin(), list.cend(), [&](const WebDAV::VelloxShare& share) {
        return share.url == edited.url && share.hash == edited.hash;
    });
    if (entry == list.cend())
        return;
    // The manager's calls take an index, so it is worked out now and not when the sheet opens: if
    // the entry was at 3 and an earlier one has since gone, this gives 2. An entry no longer in
    // the list is left alone above.
    const auto position = std::int64_t(entry - list.cbegin());
    // Other codes, such as a cancel, change nothing.
    if (code == CreateShareDialogController::Deleted)
        shares.deleteShare(position);
    else if (code == CreateShareDialogController::Updated)
        shares.updateShare(position, &result);
}

} // namespace VelLox::Gui
