/*
 * Declares a stand-alone controller whose answers come from three members: the connection, the
 * object list and the number of the current action. The accessors that would describe a pane, its
 * container or its search results give fixed null or false values inline, so commands take their
 * paths for "nothing there".
 */
#pragma once

#include "guilib/commands/GuiActionController.h"

#include <QPointer>

namespace VelLox::App {

// A command controller over a connection and a fixed list of objects, for commands that must act on a
// sidebar entry whatever the content pane shows. What it cannot do (progress, tabs, navigation) is
// logged and ignored. Main thread.
class SimpleGuiActionController : public Gui::GuiActionController
{
    Q_OBJECT

public:
    static std::shared_ptr<SimpleGuiActionController> create(Gui::GuiDavClient* client,
                                                             const QList<Gui::GuiDavObjectPtr>& objects);
    SimpleGuiActionController(Gui::GuiDavClient* client, QList<Gui::GuiDavObjectPtr> objects);

    void showProgress(const QString& text) override;
    void hideProgress() override;
    bool addFolderTab(const Gui::GuiDavFolderPtr& folder) override;
    void forceRefresh() override;
    void expandFolder(const Gui::GuiDavFolderPtr& folder) override;
    void selectDavObject(const Gui::GuiDavObjectPtr& object) override;
    void showDavObject(const Gui::GuiDavObjectPtr& object) override;
    // No pane stands behind this controller, so there are no search results to show.
    bool showingSearchResults() const override { return false; }
    Gui::GuiDavClient* davClient() const override { return m_davClient; }
    Gui::GuiDavObjectPtr singleSelectedObjectOnly() const override;
    Gui::GuiDavObjectPtr singleObjectOrContainer() const override;
    Gui::GuiDavObjectPtr container() const override { return nullptr; }
    // Null even when the one selected object is a folder; a command has to take that folder from
    // the selection instead.
    Gui::GuiDavFolderPtr singleCollection() const override { return nullptr; }
    Gui::GuiDavFolderPtr singleCollectionOrContainer() const override { return nullptr; }
    QList<Gui::GuiDavObjectPtr> selectedObjects() const override { return m_selectedObjects; }
    QWidget* mainWindow() const override;
    Gui::ProgressMonitor* progressController() const override { return nullptr; }
    Gui::DragTaskRunner* dragTaskRunner() override;
    std::int32_t currentAction() const override { return m_currentAction; }
    void setCurrentAction(std::int32_t action) override { m_currentAction = action; }
    // Agrees with addFolderTab, which refuses every folder.
    bool canCreateTab() const override { return false; }
    void onQuicklook(QObject* sender) override;
    Gui::QuickLookController* quickLookController() const override { return nullptr; }

private:
    // Watched, not owned: once the connection object is destroyed, davClient() gives null instead
    // of a dangling pointer.
    QPointer<Gui::GuiDavClient> m_davClient;
    // No method changes the list after construction, so a command finishing late still sees the
    // objects it started with.
    QList<Gui::GuiDavObjectPtr> m_selectedObjects;
    // Kept for the commands that set and ask it; nothing in this class acts on the value.
    std::int32_t m_currentAction = 0;
};

} // namespace VelLox::App
