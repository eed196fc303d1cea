/*
 * A test controller whose answers come straight from public fields and whose actions append their
 * names, some with an argument, to one call list. Tests set the fields, let a command, proxy or
 * rule use the controller, and then compare the list. The const queries leave no trace in it.
 */
#pragma once

#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"

#include <QStringList>

namespace VelLox::Gui::Test {

// A controller with a settable selection that records every call passed to it.
class RecordingController : public GuiActionController
{
    Q_OBJECT

public:
    void showProgress(const QString& text) override { calls << "showProgress " + text; }
    void hideProgress() override { calls << "hideProgress"; }
    bool addFolderTab(const GuiDavFolderPtr&) override
    {
        calls << "addFolderTab";
        return true;
    }
    void forceRefresh() override { calls << "forceRefresh"; }
    void expandFolder(const GuiDavFolderPtr&) override { calls << "expandFolder"; }
    void selectDavObject(const GuiDavObjectPtr&) override { calls << "selectDavObject"; }
    void showDavObject(const GuiDavObjectPtr&) override { calls << "showDavObject"; }
    bool showingSearchResults() const override { return searchResults; }
    GuiDavClient* davClient() const override { return client; }
    // Null for an empty selection as well as for two or more objects.
    GuiDavObjectPtr singleSelectedObjectOnly() const override
    {
        return selection.size() == 1 ? selection.front() : nullptr;
    }
    // The container steps in only when nothing is selected; with several objects the result is
    // null.
    GuiDavObjectPtr singleObjectOrContainer() const override
    {
        return selection.isEmpty() ? containerObject : singleSelectedObjectOnly();
    }
    GuiDavObjectPtr container() const override { return containerObject; }
    // Looks at the container alone and ignores the selection, even when a folder is selected.
    GuiDavFolderPtr singleCollection() const override
    {
        return containerObject ? containerObject->asCollection() : nullptr;
    }
    GuiDavFolderPtr singleCollectionOrContainer() const override { return singleCollection(); }
    QList<GuiDavObjectPtr> selectedObjects() const override { return selection; }
    QWidget* mainWindow() const override { return window; }
    ProgressMonitor* progressController() const override { return progress; }
    DragTaskRunner* dragTaskRunner() override { return nullptr; }
    std::int32_t currentAction() const override { return action; }
    // Both records and stores the value, so currentAction() reads it back: a call with 1 leaves
    // "setCurrentAction 1" in calls.
    void setCurrentAction(std::int32_t value) override
    {
        calls << QStringLiteral("setCurrentAction %1").arg(value);
        action = value;
    }
    bool canCreateTab() const override { return true; }
    void onQuicklook(QObject*) override { calls << "onQuicklook"; }
    QuickLookController* quickLookController() const override { return quickLook; }

    // Not owned, like the other plain pointers here: whoever sets it keeps the target alive. Null
    // means no connection.
    GuiDavClient* client = nullptr;
    QList<GuiDavObjectPtr> selection;
    GuiDavObjectPtr containerObject;
    QWidget* window = nullptr;
    ProgressMonitor* progress = nullptr;
    QuickLookController* quickLook = nullptr;
    bool searchResults = true;
    std::int32_t action = 0;
    QStringList calls;
};

} // namespace VelLox::Gui::Test
