#pragma once

#include "guilib/browser/ContentPaneDataSource.h"

#include <cstdint>

namespace VelLox::Gui {

class ProgressMonitor;
class QuickLookController;

// What the content pane expects of its owner (the tab controller, the version-history window). Main
// thread.
class ViewPaneDelegate
{
public:
    virtual ~ViewPaneDelegate() = default;

    virtual void onQuicklook(QObject* sender) = 0;
    virtual QuickLookController* quickLookController() const = 0;

    virtual bool isObjectDisplayable(const GuiDavObjectPtr& object) = 0;
    virtual void onSelectContentObjects(const QList<GuiDavObjectPtr>& objects) = 0;
    virtual bool addServerTab() = 0;
    // False when no tab was opened, which stops the opening of further tabs.
    virtual bool addTabWithDataSource(const ContentPaneDataSourcePtr& dataSource) = 0;
    virtual bool addFolderTab(const GuiDavFolderPtr& folder) = 0;
    virtual void updateContextMenu(QMenu* menu, GuiActionController* controller) = 0;
    virtual ProgressMonitor* progressController() const = 0;
    virtual void validateToolbar() = 0;
    virtual void showProgress(const QString& text) = 0;
    virtual void showProgressStatus(const QString& status, const QString& tooltip) = 0;
    virtual void hideProgress() = 0;
    virtual void setQuickSearchText(const QString& text) = 0;
    virtual void viewPaneDataSourceDidChange(QObject* pane, const ContentPaneDataSourcePtr& dataSource) = 0;
    virtual void viewPaneTitleDidChange(QObject* pane, const QString& title) = 0;
    // The shown source now stands for another place; the tab's history keeps it.
    virtual void viewPaneLocationDidChange(QObject*, const ContentPaneDataSourcePtr&) {}
    virtual void onBack() = 0;
    virtual std::int32_t currentAction() const = 0;
    virtual void setCurrentAction(std::int32_t action) = 0;
    virtual bool canCreateTab() const = 0;
    virtual QWidget* mainWindow() const = 0;
};

} // namespace VelLox::Gui
