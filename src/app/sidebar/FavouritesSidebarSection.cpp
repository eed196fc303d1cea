/*
 * Supplies the sidebar's favourites and recent documents from the managers of the connection, and
 * turns a chosen entry into a listing for a pane. Lookups by index go through itemForIndex(),
 * which reads the manager's current list, so the sections keep no copy and answer with empty
 * values when the client or entry is gone. Both open entries through SideBarIDHelper, which
 * returns a listing from the cached object at once; a worker then asks the server for the object's
 * place and posts any correction to the main thread. Renaming, removing and dropping are passed on
 * to the favourites manager.
 */
#include "app/sidebar/FavouritesSidebarSection.h"

#include "app/browser/ViewPaneController.h"
#include "app/dragdrop/DavObjectDragDrop.h"
#include "app/sidebar/IndicatingTableCellView.h"
#include "app/sidebar/SidebarSections.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/IDtoURLTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/userstate/FavouritesManager.h"
#include "guilib/userstate/RecentsManager.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/NumberIndicatorRoundedRect.h"
#include "guilib/widgets/WidgetImages.h"
#include "netlib/HttpClientConnection.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"

#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <exception>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// The sections pass a guarded pointer, which is null once the client has been destroyed; the icon
// is then empty.
QIcon statusImage(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return client && object ? client->imageCache().imageForDavObject(object, false) : QIcon();
}

// Reduces a URL to its path, so the same path under another host or port compares equal. Full
// encoding gives both sides one form: /a/b%20c keeps its %20.
QString pathOf(const QString& url)
{
    return QUrl(url).path(QUrl::FullyEncoded);
}

} // namespace

// ---- SideBarIDHelper --------------------------------------------------------------------------------------

ContentPaneDataSourcePtr SideBarIDHelper::dataSourceWithDavObject(const GuiDavObjectPtr& object,
                                                                  GuiDavClient* client, ViewPaneController* pane,
                                                                  const Platform::Services& services)
{
    // Null when the listing is of another kind or there is none, and null is then what the caller
    // gets.
    const auto item = std::dynamic_pointer_cast<FolderTreeViewItem>(folderListingOf(client, object, pane));
    if (!item || !client)
        return item;

    // Everything the check needs of the tree is read here; the worker only asks the server.
    const QString id = object->velloxID();
    const auto core = client->client();
    // Without an ID there is nothing to ask the server for, and without a main thread no way to
    // deliver the answer. The entry still opens from the cache.
    if (id.isEmpty() || !core || !services.mainThread)
        return item;
    const std::string cachedPath = pathOf(client->urlOfDavObject(object)).toStdString();
    const QString name = object->displayName();
    // Weak, so that a pending check does not keep a closed listing alive.
    const std::weak_ptr<FolderTreeViewItem> weakItem = item;
    const QPointer<ViewPaneController> weakPane(pane);
    const QPointer<GuiDavClient> weakClient(client);
    // These two are plain pointers used after this function has returned, so the services behind
    // them must outlive the check.
    Platform::MainThread* mainThread = services.mainThread;
    Platform::Alerts* alerts = services.alerts;
    // The capture by value matters: `object` is a reference parameter, and the copy is still
    // needed when the answer arrives. `services` itself is not captured, only the pointers taken
    // from it above.
    client->runInBackground([=] {
        std::string url;
        try {
            DavClient::ClientIDTOURL request(id.toStdString());
            core->getConnection()->doRequest(&request);
            url = request.getUrl();
        } catch (const std::exception& error) {
            // Copied here because the exception is gone by the time the posted code runs.
            const QString text = QString::fromUtf8(error.what());
            // The alert has to be shown on the main thread, and the pane is tested there too, as
            // it could close between a test in the worker and the alert.
            mainThread->post([=] {
                // A tab closed meanwhile hears nothing.
                if (!weakPane || !alerts)
                    return;
                Platform::AlertRequest request;
                request.title = QStringLiteral("Error accessing favourite");
                request.message = QStringLiteral("Favourite: %1\nError: %2").arg(name, text);
                request.buttons = {QStringLiteral("OK")};
                request.objectName = QStringLiteral("FavouriteErrorAlert");
                alerts->run(request);
            });
            // After a failed request the listing stays at its cached place.
            return;
        }
        // The usual end: the object is where the cache has it, and nothing is posted.
        if (pathOf(QString::fromStdString(url)).toStdString() == cachedPath)
            return;
        mainThread->post([=] {
            // Holds the listing for the length of this update; if it or the client has gone
            // meanwhile, there is nothing to correct.
            const auto shown = weakItem.lock();
            if (!weakClient || !shown)
                return;
            const GuiDavObjectPtr moved = weakClient->davObjectFromUrl(QString::fromStdString(url));
            // A new place that cannot be resolved to a folder leaves the listing as it was.
            if (!moved || !moved->asCollection())
                return;
            NorvikLog(3, "{} has moved to {}", name, moved->path());
            // Both ends of the move are refreshed, the folder the object left and the one that now
            // holds it.
            if (const auto oldParent = object->parent())
                weakClient->forceChildUpdate(oldParent);
            if (const auto newParent = moved->parent())
                weakClient->forceChildUpdate(newParent);
            // For an object that is not a collection itself, asCollection() supplies the folder to
            // list and the object is selected in it. The refresh comes after both are set, so it
            // works on the new place.
            shown->setDavFolder(moved->asCollection());
            if (!moved->isCollection())
                shown->setSelectedObject(moved);
            shown->forceRefresh();
            // The pane showing the item now: a favourite opened in a new tab belongs to that tab's pane.
            if (ContentPaneDataSourceDelegate* showing = shown->delegate())
                showing->onDataSourceChanged(shown.get());
        });
    });
    // Returned before the check has answered; a correction changes this same item later.
    return item;
}

// ---- Favourites -------------------------------------------------------------------------------------------

FavouritesSidebarSection::FavouritesSidebarSection(GuiDavClient* client, const Platform::Services& services)
    : m_davClient(client), m_services(services)
{
}

// Asked for anew at each use and null when the client is gone or has no such manager, so callers
// have to test it.
FavouritesManager* FavouritesSidebarSection::manager() const
{
    return m_davClient ? qobject_cast<FavouritesManager*>(m_davClient->manager(GuiDavClient::Manager::Favourites))
                       : nullptr;
}

QString FavouritesSidebarSection::observedNotification() const
{
    return FavouritesManager::notificationName();
}

QIcon FavouritesSidebarSection::image() const
{
    return Gui::WidgetImages::fromFile(QStringLiteral(":/sidebar/favourites"));
}

// Read from the preferences at each call, so a changed setting counts from the next click.
bool FavouritesSidebarSection::opensInTab() const
{
    return PreferenceController::favouritesInTab();
}

FavouritedItemPtr FavouritesSidebarSection::itemForIndex(int index) const
{
    const auto* favourites = manager();
    if (!favourites)
        return nullptr;
    // One local list serves both the range check and the access, so the two cannot disagree.
    const QList<FavouritedItemPtr> items = favourites->items();
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

int FavouritesSidebarSection::itemCount() const
{
    const auto* favourites = manager();
    return favourites ? int(favourites->items().size()) : 0;
}

QString FavouritesSidebarSection::titleForIndex(int index) const
{
    const auto item = itemForIndex(index);
    return item ? item->displayName() : QString();
}

QIcon FavouritesSidebarSection::imageForIndex(int index) const
{
    const auto item = itemForIndex(index);
    return item ? statusImage(m_davClient, item->davObject()) : QIcon();
}

// The index is resolved when the entry is opened; one that no longer exists gives null.
ContentPaneDataSourcePtr FavouritesSidebarSection::contentPaneDataSourceForIndex(int index,
                                                                                 ViewPaneController* pane)
{
    const auto item = itemForIndex(index);
    return item ? SideBarIDHelper::dataSourceWithDavObject(item->davObject(), m_davClient, pane, m_services)
                : nullptr;
}

bool FavouritesSidebarSection::isEqualToDataSource(const ContentPaneDataSourcePtr& dataSource, int index) const
{
    const auto item = itemForIndex(index);
    return item && listsDavObject(dataSource, item->davObject());
}

bool FavouritesSidebarSection::containsDavObject(const GuiDavObjectPtr& object) const
{
    const auto* favourites = manager();
    return favourites && favourites->containsDavObject(object);
}

// Concerns drops into the folder behind the entry. Adding a favourite by dropping is decided by
// canDropOntoIndex().
bool FavouritesSidebarSection::canDragIntoIndex(int index) const
{
    const auto item = itemForIndex(index);
    return item && item->isFolder();
}

void FavouritesSidebarSection::renameItemAtIndex(int index, const QString& title)
{
    if (auto* favourites = manager())
        if (const auto item = itemForIndex(index))
            favourites->renameItem(item, title);
}

// An index that has gone out of range by now removes nothing.
void FavouritesSidebarSection::deleteItemAtIndex(int index)
{
    if (auto* favourites = manager())
        if (const auto item = itemForIndex(index))
            favourites->removeItem(item);
}

// Gives the dragged objects that are not favourites yet. canDropOntoIndex() and dropOntoIndex()
// both use it, so what is offered as a drop is also what gets added.
QList<GuiDavObjectPtr> FavouritesSidebarSection::newFavourites(const QMimeData* data) const
{
    QList<GuiDavObjectPtr> fresh;
    const auto* favourites = manager();
    // The format is tested first, so other drags are turned away without being decoded.
    if (!favourites || !data || !data->hasFormat(Platform::Pasteboard::davObjectMimeType()))
        return fresh;
    for (const auto& object : DavObjectDragDrop::davObjectsFromPasteboard(data, m_davClient))
        if (!favourites->containsDavObject(object))
            fresh.append(object);
    return fresh;
}

// A negative afterIndex with a valid index means the entry itself: (2, -1) is refused, while (2,
// 1) is accepted if the drag brings something new.
bool FavouritesSidebarSection::canDropOntoIndex(int index, int afterIndex, const QMimeData* data)
{
    // Onto an entry itself: no; between entries or onto the title: when something is not a favourite yet.
    if (index >= 0 && afterIndex < 0)
        return false;
    return !newFavourites(data).isEmpty();
}

// The position is ignored, so the manager decides where a new favourite goes. True means that
// additions are scheduled, not that they are done.
bool FavouritesSidebarSection::dropOntoIndex(int, int, const QMimeData* data, Qt::DropAction)
{
    const QList<GuiDavObjectPtr> fresh = newFavourites(data);
    const QPointer<FavouritesSidebarSection> self(this);
    // Each timer holds its own copy of the object pointer for the 100 ms. With `this` as context,
    // a timer is dropped if the section is destroyed first.
    for (const auto& object : fresh)
        // The drag ends before the list changes.
        QTimer::singleShot(100, this, [self, object] {
            if (self)
                if (auto* favourites = self->manager())
                    favourites->addDavObject(object);
        });
    return !fresh.isEmpty();
}

void FavouritesSidebarSection::updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView* outline,
                                                 GuiActionController*)
{
    // Both actions concern one entry, so a selection of none or several adds nothing to the menu.
    if (indexes.size() != 1)
        return;
    const int index = indexes.first();
    QAction* rename = menu->addAction(QStringLiteral("Rename Favourite"));
    rename->setToolTip(
        QStringLiteral("Rename the title of the favourite.\r\rThe actual document or folder in VelLox is not renamed."));
    rename->setData(index);
    const QPointer<QTreeView> view(outline);
    // Taken while the menu is being built, as the pointer will be over the menu when the action is
    // triggered. The persistent index follows its row if others are inserted or removed meanwhile.
    const QPersistentModelIndex row(outline ? outline->indexAt(outline->viewport()->mapFromGlobal(QCursor::pos()))
                                            : QModelIndex());
    connect(rename, &QAction::triggered, this, [view, row, index] {
        // Edit the entry's caption once the menu has gone.
        QTimer::singleShot(0, view, [view, row, index] {
            if (!view)
                return;
            QModelIndex target = row;
            // The remembered row counts only if it is still the one the menu was made for. If row
            // 3 has become row 4, or the pointer was not over a row, the selected row is edited
            // instead, provided exactly one is selected.
            if (!target.isValid() || target.row() != index) {
                const QModelIndexList selected = view->selectionModel()->selectedRows();
                target = selected.size() == 1 ? selected.first() : QModelIndex();
            }
            if (target.isValid())
                view->edit(target);
        });
    });
    QAction* remove = menu->addAction(QStringLiteral("Remove from Favourites"));
    remove->setToolTip(QStringLiteral(
        "Remove the item from your favourites.\r\rThe actual document or folder in VelLox is not deleted."));
    remove->setData(index);
    // Captures the index from when the menu was built; deleteItemAtIndex() looks the entry up
    // again at the click.
    MenuItems::connect(remove, this, [this, index] { deleteItemAtIndex(index); });
}

// The view is created without a parent, so the caller has to take it over. The number of
// favourites goes in as the changed count, which is set to show even at zero, while the total is
// hidden as long as it is zero. The count is read once here and does not follow later changes by
// itself.
QWidget* FavouritesSidebarSection::viewForTitle()
{
    auto* view = new IndicatingTableCellView;
    view->setStyle(IndicatingTableCellView::Folder);
    view->setStringValue(title());
    view->setImage(image());
    view->changedCountIndicator()->setHideIfZero(false);
    view->totalCountIndicator()->setHideIfZero(true);
    view->setChangedCount(itemCount());
    return view;
}

// ---- Recent documents -------------------------------------------------------------------------------------

RecentsSidebarSection::RecentsSidebarSection(GuiDavClient* client, const Platform::Services& services)
    : m_davClient(client), m_services(services)
{
    // Names and states of the entries are brought up to date behind other work.
    if (const auto* recents = manager())
        for (const auto& item : recents->items())
            if (item && item->davObject())
                client->requestFullUpdate(item->davObject());
}

// Null without a client, as for the favourites; the functions below then report an empty section.
RecentsManager* RecentsSidebarSection::manager() const
{
    return m_davClient ? qobject_cast<RecentsManager*>(m_davClient->manager(GuiDavClient::Manager::Recents))
                       : nullptr;
}

QString RecentsSidebarSection::observedNotification() const
{
    return RecentsManager::notificationName();
}

QIcon RecentsSidebarSection::image() const
{
    return Gui::WidgetImages::fromFile(QStringLiteral(":/sidebar/glyphicons-55-clock"));
}

// Null for a negative index, one past the end or a missing manager.
RecentItemPtr RecentsSidebarSection::itemForIndex(int index) const
{
    const auto* recents = manager();
    return recents && index >= 0 && index < recents->items().size() ? recents->items().at(index) : nullptr;
}

int RecentsSidebarSection::itemCount() const
{
    const auto* recents = manager();
    return recents ? int(recents->items().size()) : 0;
}

QString RecentsSidebarSection::titleForIndex(int index) const
{
    const auto item = itemForIndex(index);
    return item ? item->title() : QString();
}

QIcon RecentsSidebarSection::imageForIndex(int index) const
{
    const auto item = itemForIndex(index);
    return item ? statusImage(m_davClient, item->davObject()) : QIcon();
}

ContentPaneDataSourcePtr RecentsSidebarSection::contentPaneDataSourceForIndex(int index, ViewPaneController* pane)
{
    const auto item = itemForIndex(index);
    return item ? SideBarIDHelper::dataSourceWithDavObject(item->davObject(), m_davClient, pane, m_services)
                : nullptr;
}

bool RecentsSidebarSection::isEqualToDataSource(const ContentPaneDataSourcePtr& dataSource, int index) const
{
    const auto item = itemForIndex(index);
    return item && listsDavObject(dataSource, item->davObject());
}

// True for a recent document itself and also for the folder directly holding one. Folders further
// up do not count, as only the entry's immediate parent is compared.
bool RecentsSidebarSection::containsDavObject(const GuiDavObjectPtr& object) const
{
    const auto* recents = manager();
    if (!recents || !object)
        return false;
    const QString id = object->velloxID();
    for (const auto& item : recents->items()) {
        const auto entry = item ? item->davObject() : nullptr;
        // Entries without an object behind them are passed over and do not end the search.
        if (!entry)
            continue;
        // The empty ID is excluded, or two objects without an ID would be taken for the same one.
        if (!id.isEmpty() && entry->velloxID() == id)
            return true;
        if (const auto parent = entry->parent(); parent && object->isDavObject(parent.get()))
            return true;
    }
    return false;
}

// Only an entry that is a collection takes a drag into it; an ordinary document does not.
bool RecentsSidebarSection::canDragIntoIndex(int index) const
{
    const auto item = itemForIndex(index);
    return item && item->davObject() && item->davObject()->isCollection();
}

} // namespace VelLox::App
