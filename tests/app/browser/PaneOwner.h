/*
 * Plays the tab that owns a content pane, so a pane can be tested without a sidebar or main
 * window. Calls from the pane end up in counters, lists and last values, and its questions are
 * answered from fields the test sets beforehand. The raw pointers for the window and the progress
 * monitor are only handed out, not owned, so the test must keep their targets alive.
 */
#pragma once

#include "guilib/browser/ViewPaneDelegate.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace VelLox::App::Test {

// The tab a content pane reports to: records what it is told and answers from its fields.
class PaneOwner : public QObject, public Gui::ViewPaneDelegate
{
    Q_OBJECT

public:
    void onQuicklook(QObject*) override { ++quicklooks; }
    Gui::QuickLookController* quickLookController() const override { return nullptr; }
    bool isObjectDisplayable(const Gui::GuiDavObjectPtr& object) override
    {
        // A null object is not displayable. Names in the hidden list match the whole base name, so
        // "a" does not hide "a.txt".
        return object && !hidden.contains(object->baseName());
    }
    void onSelectContentObjects(const QList<Gui::GuiDavObjectPtr>& objects) override { selected = objects; }
    bool addServerTab() override { return false; }
    bool addTabWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource) override
    {
        tabs.append(dataSource);
        // Counted after appending: with acceptedTabs at 1 the first request is accepted and the
        // second refused, yet both are recorded.
        return tabs.size() <= acceptedTabs;
    }
    bool addFolderTab(const Gui::GuiDavFolderPtr&) override { return false; }
    void updateContextMenu(QMenu* menu, Gui::GuiActionController*) override
    {
        if (menuEntry)
            menuEntry(menu);
    }
    Gui::ProgressMonitor* progressController() const override { return progressMonitor; }
    void validateToolbar() override {}
    void showProgress(const QString& text) override
    {
        progress.append(text);
        // The texts stay in the list after hideProgress(), so this flag alone tells whether the
        // pane is busy now.
        showing = true;
    }
    // Keeps the latest text only, unlike the texts of showProgress(), which pile up.
    void showProgressStatus(const QString& text, const QString&) override { status = text; }
    void hideProgress() override { showing = false; }
    void setQuickSearchText(const QString&) override {}
    void viewPaneDataSourceDidChange(QObject*, const Gui::ContentPaneDataSourcePtr&) override
    {
        ++dataSourceChanges;
    }
    void viewPaneTitleDidChange(QObject*, const QString&) override {}
    void onBack() override {}
    std::int32_t currentAction() const override { return action; }
    void setCurrentAction(std::int32_t value) override { action = value; }
    bool canCreateTab() const override { return true; }
    QWidget* mainWindow() const override { return window; }

    QStringList progress;
    bool showing = false;
    QString status;
    int quicklooks = 0;
    // Adds the window's entries to a content menu being built.
    std::function<void(QMenu*)> menuEntry;
    int dataSourceChanges = 0;
    std::int32_t action = 0;
    QWidget* window = nullptr;
    Gui::ProgressMonitor* progressMonitor = nullptr;
    QList<Gui::GuiDavObjectPtr> selected;
    QList<Gui::ContentPaneDataSourcePtr> tabs;
    int acceptedTabs = 100;
    QStringList hidden;
};

} // namespace VelLox::App::Test
