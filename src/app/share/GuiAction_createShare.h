#pragma once

#include "app/share/CreateShareDialogController.h"
#include "guilib/commands/DavGuiAction.h"

#include <QPointer>

#include <memory>

namespace VelLox::Gui {

// "Create Share": the share sheet in create mode for the one selected object, or the folder shown when
// nothing is selected. Main thread.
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
    GuiDavObjectPtr m_sharedObject;
    QPointer<CreateShareDialogController> m_sheet;
};

} // namespace VelLox::Gui
