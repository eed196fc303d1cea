#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>

class QWidget;

namespace VelLox::Gui {

class DragTaskRunner;
class GuiDavClient;
class ProgressMonitor;
class QuickLookController;

// What every selection-owning view offers the commands that run against it. Commands hold it through a
// QPointer; a controller made only for one menu or command (ProxyGuiActionController) is owned by shared
// pointers instead, which weak_from_this() then finds. Main thread.
class GuiActionController : public QObject, public std::enable_shared_from_this<GuiActionController>
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void showProgress(const QString& text) = 0;
    virtual void hideProgress() = 0;
    // True when a tab was opened.
    virtual bool addFolderTab(const GuiDavFolderPtr& folder) = 0;
    virtual void forceRefresh() = 0;
    virtual void expandFolder(const GuiDavFolderPtr& folder) = 0;
    // An object not yet listed is remembered and selected once it is.
    virtual void selectDavObject(const GuiDavObjectPtr& object) = 0;
    // Gives the keyboard to the list that shows the selection, so that Return acts on what a command made.
    virtual void focusSelection() {}
    virtual void showDavObject(const GuiDavObjectPtr& object) = 0;
    virtual bool showingSearchResults() const = 0;

    // Null when there is no connection.
    virtual GuiDavClient* davClient() const = 0;
    virtual GuiDavObjectPtr singleSelectedObjectOnly() const = 0;
    virtual GuiDavObjectPtr singleObjectOrContainer() const = 0;
    virtual GuiDavObjectPtr container() const = 0;
    virtual GuiDavFolderPtr singleCollection() const = 0;
    virtual GuiDavFolderPtr singleCollectionOrContainer() const = 0;
    // In display order.
    virtual QList<GuiDavObjectPtr> selectedObjects() const = 0;

    // The window sheets and alerts attach to.
    virtual QWidget* mainWindow() const = 0;
    virtual ProgressMonitor* progressController() const = 0;
    // Made on first use with the progress window and the connection.
    virtual DragTaskRunner* dragTaskRunner() = 0;
    // 1 while a download started by a command runs, else 0.
    virtual std::int32_t currentAction() const = 0;
    virtual void setCurrentAction(std::int32_t action) = 0;
    virtual bool canCreateTab() const = 0;
    virtual void onQuicklook(QObject* sender) = 0;
    virtual QuickLookController* quickLookController() const = 0;
};

} // namespace VelLox::Gui
