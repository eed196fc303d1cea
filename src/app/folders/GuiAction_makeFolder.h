#pragma once

#include "app/folders/GuiAction_BaseEditFolder.h"
#include "guilib/model/GuiDavFolder.h"

#include <memory>

namespace VelLox::Gui {
class CommandRegistry;
}

namespace VelLox::App {

// New Folder: the sheet on the main window, then the folder made by a job on the connection's queue (the
// window keeps serving events meanwhile), its parent re-read and the new folder selected.
class GuiAction_makeFolder : public GuiAction_BaseEditFolder,
                             public std::enable_shared_from_this<GuiAction_makeFolder>
{
public:
    static inline const QString Identifier = QStringLiteral("onNewFolder");

    static std::shared_ptr<GuiAction_makeFolder> createWithController(Gui::GuiActionController* controller);
    static void registerWith(Gui::CommandRegistry& registry);

    Gui::GuiDavFolderPtr effectiveParent() const;
    bool can() override;
    void invoke() override;

private:
    explicit GuiAction_makeFolder(Gui::GuiActionController* controller);
};

} // namespace VelLox::App
