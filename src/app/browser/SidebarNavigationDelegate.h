#pragma once

#include "guilib/browser/ContentPaneDataSource.h"

#include <cstdint>

class QMenu;
class QWidget;

namespace VelLox::Gui {
class GuiActionController;
class ProgressMonitor;
class QuickLookController;
} // namespace VelLox::Gui

namespace VelLox::App {

class SidebarNavigationViewController;

// What a tab asks of the window that holds it (the main window controller; tests use a fake). Every call
// comes on the main thread.
class SidebarNavigationDelegate
{
public:
    virtual ~SidebarNavigationDelegate() = default;

    // The content pane's selection changed.
    virtual void onSelectContentObjects(const QList<Gui::GuiDavObjectPtr>& objects) = 0;
    // Fills a content-pane context menu with the common object commands for that controller.
    virtual void updateContextMenu(QMenu* menu, Gui::GuiActionController* controller) = 0;
    virtual void validateToolbar() = 0;
    virtual void onQuicklook(QObject* sender) = 0;
    virtual Gui::QuickLookController* quickLookController() const = 0;

    // New tabs, selected once made; null when no tab may be opened (the owner has then told the user).
    virtual SidebarNavigationViewController* addServerTab() = 0;
    virtual SidebarNavigationViewController* addFolderTab(const Gui::GuiDavFolderPtr& folder) = 0;
    virtual SidebarNavigationViewController*
    addTabWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource) = 0;
    virtual bool canCreateTab() const = 0;

    virtual Gui::ProgressMonitor* progressController() const = 0;
    // The busy indicator with its text; the status line is hidden meanwhile.
    virtual void showProgress(const QString& text) = 0;
    virtual void showProgressStatus(const QString& status, const QString& tooltip) = 0;
    virtual void hideProgress() = 0;
    // The tab shows this data source now; null: the tab has nothing left to show.
    virtual void sidebarDataSourceChanged(SidebarNavigationViewController* tab,
                                          const Gui::ContentPaneDataSourcePtr& dataSource) = 0;
    virtual void setQuickSearchText(const QString& text) = 0;

    virtual bool adminFoldersHidden() const = 0;
    virtual bool showEveryFolder() const = 0;
    virtual std::int32_t currentAction() const = 0;
    // Setting 0 lets the owner open queued links.
    virtual void setCurrentAction(std::int32_t action) = 0;
    virtual QWidget* mainWindow() const = 0;
};

} // namespace VelLox::App
