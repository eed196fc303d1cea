/*
 * Plays the main window for sidebar tabs and keeps what they report, so that tests can check it
 * afterwards. Progress calls go into one text log, which keeps their order, while data sources and
 * selected objects are kept as objects. The plain fields are read anew on each question, so a test
 * can change an answer midway, but the tab is not told of it.
 */
#pragma once

#include "app/browser/SidebarNavigationDelegate.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace VelLox::App::Test {

// The main window a tab reports to: records what it is told and answers from its fields.
class FakeWindow : public SidebarNavigationDelegate
{
public:
    void onSelectContentObjects(const QList<Gui::GuiDavObjectPtr>& objects) override { selected = objects; }
    void updateContextMenu(QMenu*, Gui::GuiActionController*) override {}
    void validateToolbar() override {}
    void onQuicklook(QObject*) override {}
    Gui::QuickLookController* quickLookController() const override { return nullptr; }
    SidebarNavigationViewController* addServerTab() override { return nullptr; }
    SidebarNavigationViewController* addFolderTab(const Gui::GuiDavFolderPtr&) override { return nullptr; }
    SidebarNavigationViewController*
    addTabWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource) override
    {
        newTabs.append(dataSource);
        // The data source is recorded before the answer is made, so a request shows in newTabs
        // even when no tab results.
        return newTab ? newTab() : nullptr;
    }
    bool canCreateTab() const override { return true; }
    Gui::ProgressMonitor* progressController() const override { return nullptr; }
    void showProgress(const QString& text) override { log << "busy " + text; }
    // Prefixes tell the calls apart within the one log: "busy Loading..." comes from showProgress,
    // "status 3 selected" from here.
    void showProgressStatus(const QString& status, const QString&) override { log << "status " + status; }
    void hideProgress() override { log << "idle"; }
    void sidebarDataSourceChanged(SidebarNavigationViewController*,
                                  const Gui::ContentPaneDataSourcePtr& dataSource) override
    {
        // Appends on each report, even of the same source, so the size counts the changes.
        shown.append(dataSource);
    }
    void setQuickSearchText(const QString&) override {}
    bool adminFoldersHidden() const override { return adminHidden; }
    bool showEveryFolder() const override { return everyFolder; }
    std::int32_t currentAction() const override { return 0; }
    void setCurrentAction(std::int32_t) override {}
    QWidget* mainWindow() const override { return nullptr; }

    QStringList log;
    QList<Gui::GuiDavObjectPtr> selected;
    QList<Gui::ContentPaneDataSourcePtr> shown;
    QList<Gui::ContentPaneDataSourcePtr> newTabs;
    std::function<SidebarNavigationViewController*()> newTab;
    bool adminHidden = true;
    bool everyFolder = false;
};

} // namespace VelLox::App::Test
