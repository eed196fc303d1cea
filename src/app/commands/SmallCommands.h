#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/transfer/CheckinTagPrompt.h"

#include <QStringList>

#include <memory>

namespace VelLox::Gui {

// Six commands whose work is their controller's or one service's. Main thread.

// "Refresh": the controller re-reads what it shows.
class GuiAction_refresh : public DavGuiAction
{
public:
    static std::shared_ptr<GuiAction_refresh> createWithController(GuiActionController* controller);
    explicit GuiAction_refresh(GuiActionController* controller);
    bool can() override;
    void invoke() override;
};

// "Quick Look": the preview of the selection; its title names one object or counts several.
class GuiAction_quicklook : public DavGuiAction
{
public:
    static std::shared_ptr<GuiAction_quicklook> createWithController(GuiActionController* controller);
    explicit GuiAction_quicklook(GuiActionController* controller);
    bool can() override;
    void invoke() override;
    QString title() override;
};

// "Show in File Manager": the file manager shows the local copy of the one selected object.
class GuiAction_explore : public DavGuiAction
{
public:
    static std::shared_ptr<GuiAction_explore> createWithController(GuiActionController* controller);
    explicit GuiAction_explore(GuiActionController* controller);
    bool can() override;
    void invoke() override;

private:
    QString localPath() const;
};

// "Open in New Tab": each selected folder in a tab of its own, until the window refuses one.
class GuiAction_openInTab : public DavGuiAction
{
public:
    explicit GuiAction_openInTab(GuiActionController* controller);
    bool can() override;
    void invoke() override;
};

// "Add to Favourites".
class GuiAction_addFavourites : public DavGuiAction
{
public:
    static std::shared_ptr<GuiAction_addFavourites> createWithController(GuiActionController* controller);
    explicit GuiAction_addFavourites(GuiActionController* controller);
    bool can() override;
    void invoke() override;
};

// "Add Existing File(s)": files and folders chosen in an open panel are uploaded into the shown folder, the
// selected folder or the selected document's folder.
class GuiAction_addDocuments : public DavGuiAction, public std::enable_shared_from_this<GuiAction_addDocuments>
{
public:
    static std::shared_ptr<GuiAction_addDocuments> createWithController(GuiActionController* controller);
    explicit GuiAction_addDocuments(GuiActionController* controller);
    bool can() override;
    void invoke() override;
    void onChooseOK(const QStringList& paths);
    // The tag question of the upload; the check-in dialog when none is set.
    void setTagPrompt(CheckinTagPrompt prompt) { m_tagPrompt = std::move(prompt); }

private:
    GuiDavFolderPtr effectiveParent() const;

    CheckinTagPrompt m_tagPrompt;
    // The folder of the running invoke: the selection may change while the panel is open.
    GuiDavFolderPtr m_target;
};

} // namespace VelLox::Gui
