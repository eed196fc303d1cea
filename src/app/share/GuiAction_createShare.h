#pragma once

#include "app/share/CreateShareDialogController.h"
#include "guilib/commands/DavGuiAction.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace VelLox::Gui {

class SharesManager;

// "Create Share": the share sheet for the one selected object, or the folder shown when nothing is
// selected: in create mode, or on the user's share of it when there is one. Main thread.
class GuiAction_createShare : public DavGuiAction, public std::enable_shared_from_this<GuiAction_createShare>
{
public:
    static std::shared_ptr<GuiAction_createShare> createWithController(GuiActionController* controller);
    explicit GuiAction_createShare(GuiActionController* controller);

    bool can() override;
    void invoke() override;
    // The open sheet; null once it ended.
    CreateShareDialogController* sheet() const { return m_sheet; }
    GuiDavObjectPtr sharedObject() const { return m_sharedObject; }

private:
    // The user's share of the object, by its id or its path.
    static std::optional<WebDAV::VelloxShare> findShare(const SharesManager& shares, const GuiDavObjectPtr& object);
    // What the sheet did to an existing share, applied to the list the sidebar shows.
    static void applyEdit(SharesManager& shares, const WebDAV::VelloxShare& edited, int code,
                          const WebDAV::VelloxShare& result);

    GuiDavObjectPtr m_sharedObject;
    QPointer<CreateShareDialogController> m_sheet;
};

} // namespace VelLox::Gui
