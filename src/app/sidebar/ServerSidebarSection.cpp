/*
 * Supplies the rows of the sidebar section for server folders, and the root node of a folder tree.
 * reload() builds one sorted list of wrapped folders; titles, icons, listings, drops and the
 * context menu then find their folder in it by row index through davFolderForIndex(). Drops and
 * trash commands take their action controller from the delegate, while moves and copies go on to
 * the callback held in SidebarServices. RootItem hands its tree calls to an inner
 * FolderTreeViewItem and gives empty results while it has none.
 */
#include "app/sidebar/ServerSidebarSection.h"

#include "app/browser/ServerSidebarSectionDelegate.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/commands/GuiAction_remove.h"
#include "app/commands/GuiAction_restore.h"
#include "app/dragdrop/DavObjectDragDrop.h"
#include "app/sidebar/SidebarSections.h"
#include "davclient/client/DavCollection.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/commands/ProxyGuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/userstate/FinderOrder.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/WidgetImages.h"

#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace VelLox::App {

using namespace VelLox::Gui;

// The list is filled during construction, so the delegate must already be able to answer
// isObjectDisplayable() when it is passed in.
ServerSidebarSection::ServerSidebarSection(GuiDavClient* server, ServerSidebarSectionDelegate* delegate)
    : m_server(server), m_delegate(delegate)
{
    setExpandedAtStart(true);
    reload();
}

QIcon ServerSidebarSection::image() const
{
    return Gui::WidgetImages::fromFile(QStringLiteral(":/sidebar/vellox"));
}

QString ServerSidebarSection::observedNotification() const
{
    return SidebarNavigationViewController::visibilityChangedNotificationName();
}

// The tests run in order and the first match decides, so a folder that counts both as the home
// header and as part of the home hierarchy gets 3, not 1. Sorted by these ranks, the contents
// header (0) comes first, then the user's home (1) and trash (2), the two headers (3 and 4), the
// configuration (5) and at last ordinary folders (6).
int ServerSidebarSection::rankOfFolder(const GuiDavObject& folder)
{
    if (folder.isContentsHeader())
        return 0;
    if (folder.isHomeHeader())
        return 3;
    if (folder.isInHomeHierarchy())
        return 1;
    if (folder.isTrashHeader())
        return 4;
    if (folder.isInTrashHierarchy())
        return 2;
    if (folder.isVelLoxConfigHeader())
        return 5;
    return 6;
}

// The header tests come before the hierarchy tests, so that a header is named "All Trash" or "All
// Home" even if it also counts as part of its hierarchy. Folders outside these cases keep their
// display name.
QString ServerSidebarSection::titleOfFolder(const GuiDavObject& folder)
{
    if (folder.isTrashHeader())
        return QStringLiteral("All Trash");
    if (folder.isHomeHeader())
        return QStringLiteral("All Home");
    if (folder.isInTrashHierarchy())
        return QStringLiteral("Trash");
    if (folder.isInHomeHierarchy())
        return folder.homeFolderTitle();
    return folder.displayName();
}

// Works on a local list and assigns it at the end. A missing client, or one without a root, is no
// error: the steps that need it are skipped and the section may end up empty.
void ServerSidebarSection::reload()
{
    QList<GuiDavFolderPtr> items;
    const auto root = m_server ? m_server->root() : nullptr;
    // The cast gives null when the root's object is not a collection; the top-level folders are
    // then left out, but home and trash are still added.
    const auto rootFolder =
        root ? std::dynamic_pointer_cast<DavClient::DavCollection>(root->davObject()) : nullptr;
    if (rootFolder) {
        // The job queue's worker replaces the list while refreshing: copy it under the tree's locks.
        DavClient::DavCollection::CollectionList folders;
        {
            // The root lock is taken before the folder lock; code that takes both must keep this
            // order, or two threads can block each other. Both are released at the end of this
            // block, before the delegate is called.
            const std::lock_guard rootLock(rootFolder->rootMutex());
            const std::lock_guard folderLock(rootFolder->propertyMutex());
            folders = rootFolder->getCollectionList();
        }
        for (const auto& folder : folders) {
            GuiDavFolderPtr wrapped = GuiDavFolder::createWithFolder(folder);
            // Without a delegate no top-level folder passes this test. Home and trash below are
            // added without asking it.
            if (wrapped && m_delegate && m_delegate->isObjectDisplayable(wrapped))
                items.append(wrapped);
        }
    }
    if (m_server) {
        if (auto home = m_server->homeFolder())
            items.append(home);
        if (auto trash = m_server->trashFolder())
            items.append(trash);
    }
    // The sort is stable, so folders equal in both rank and name stay in the order in which they
    // were added.
    std::stable_sort(items.begin(), items.end(), [](const GuiDavFolderPtr& a, const GuiDavFolderPtr& b) {
        const int rankA = rankOfFolder(*a);
        const int rankB = rankOfFolder(*b);
        if (rankA != rankB)
            return rankA < rankB;
        // Names decide only within one rank: a folder "Alpha" of rank 6 still comes after a trash
        // folder of rank 2.
        return localizedStandardCompare(a->displayName(), b->displayName()) < 0;
    });
    // Row numbers handed out before this point may now mean another folder, or none.
    m_items = items;
}

// The range check for the index methods: a negative or too large row gives null, which the callers
// test for. With three items, rows 0 to 2 are valid and 3 gives null.
GuiDavFolderPtr ServerSidebarSection::davFolderForIndex(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QString ServerSidebarSection::titleForIndex(int index) const
{
    const auto folder = davFolderForIndex(index);
    return folder ? titleOfFolder(*folder) : QString();
}

// The icon comes from the client's image cache, so a client that has gone away yields an empty
// icon even for a valid row.
QIcon ServerSidebarSection::imageForIndex(int index) const
{
    const auto folder = davFolderForIndex(index);
    return folder && m_server ? m_server->imageCache().imageForDavObject(folder, false) : QIcon();
}

ContentPaneDataSourcePtr ServerSidebarSection::contentPaneDataSourceForIndex(int index, ViewPaneController* pane)
{
    const auto folder = davFolderForIndex(index);
    if (!folder)
        return nullptr;
    return FolderTreeViewItem::create(m_server, folder, pane);
}

// A listing with a selected object does not match, even if it shows the same folder, because it
// was opened for that object and not for the folder row.
bool ServerSidebarSection::isEqualToDataSource(const ContentPaneDataSourcePtr& dataSource, int index) const
{
    const auto item = std::dynamic_pointer_cast<FolderTreeViewItem>(dataSource);
    const auto folder = davFolderForIndex(index);
    return item && folder && !item->selectedObject() && item->isDavObject(folder);
}

// Compares the object with the listed folders themselves; their contents are not searched.
bool ServerSidebarSection::containsDavObject(const GuiDavObjectPtr& object) const
{
    return object && std::any_of(m_items.begin(), m_items.end(), [&object](const GuiDavFolderPtr& folder) {
               return folder->isDavObject(object.get());
           });
}

// Answers whether a drop would be accepted and changes nothing. A trash folder asks the remove
// command; other folders use the general drop rule.
bool ServerSidebarSection::canDropOntoIndex(int index, int afterIndex, const QMimeData* data)
{
    const auto folder = davFolderForIndex(index);
    // Only drops onto a row count; a position between rows, given as an afterIndex of 0 or more,
    // is refused.
    if (afterIndex >= 0 || !folder)
        return false;
    const QList<GuiDavObjectPtr> objects = DavObjectDragDrop::davObjectsFromPasteboard(data, m_server);
    if (objects.isEmpty())
        return false;
    if (folder->isInTrashHierarchy()) {
        const auto controller = m_delegate ? m_delegate->actionController() : nullptr;
        // The proxy presents the dragged objects to the command in place of the controller's own
        // selection. It is a temporary that lives to the end of this expression, long enough for
        // can().
        return controller &&
               GuiAction_remove::createWithController(ProxyGuiActionController::create(controller, objects).get())
                   ->can();
    }
    // The rule of the content pane: never into the folder that already holds an item, nor into itself.
    return DavObjectDragDrop::canDrop(objects, folder);
}

// Reads the folder and the objects again instead of relying on canDropOntoIndex(). True means that
// the drop was taken on, not that the work is finished.
bool ServerSidebarSection::dropOntoIndex(int index, int, const QMimeData* data, Qt::DropAction action)
{
    const auto folder = davFolderForIndex(index);
    const QList<GuiDavObjectPtr> objects = DavObjectDragDrop::davObjectsFromPasteboard(data, m_server);
    if (!folder || objects.isEmpty() || !m_delegate)
        return false;
    GuiActionController* controller = m_delegate->actionController();
    if (folder->isInTrashHierarchy()) {
        // The command receives just a raw pointer to the proxy, so the delayed call below captures
        // both and keeps the proxy alive until invoke() returns. The timer is bound to this
        // section and does not fire if the section is destroyed first.
        const auto proxy = ProxyGuiActionController::create(controller, objects);
        const auto remove = GuiAction_remove::createWithController(proxy.get());
        if (!remove->can())
            return false;
        // Its questions and waits run once the drop has returned: the dragging view is still inside its drag.
        QTimer::singleShot(0, this, [proxy, remove] { remove->invoke(); });
        return true;
    }
    // The callback is empty until installSidebarServices() has set it, and calling an empty
    // std::function would throw.
    const auto& moveCopy = SidebarServices::instance().moveCopy;
    if (!moveCopy) {
        NorvikLog(7, "Drop onto {} refused: no move or copy available", folder->path());
        return false;
    }
    return moveCopy(controller, objects, folder, data, action);
}

// Adds its entry for a single selected row in the trash hierarchy; for other selections the menu
// stays as it was.
void ServerSidebarSection::updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView*,
                                             GuiActionController*)
{
    if (indexes.size() != 1)
        return;
    const auto folder = davFolderForIndex(indexes.first());
    if (!folder || !folder->isInTrashHierarchy())
        return;
    QAction* item = menu->addAction(QStringLiteral("Empty My Trash"));
    item->setToolTip(QStringLiteral("Permanently delete all items in your Trash folder"));
    // The command the Edit menu runs, and greyed as it is there.
    item->setEnabled(m_delegate && GuiAction_emptyTrash::createWithController(m_delegate->actionController())->can());
    // The confirmation is modal: asked after the menu has handled its click.
    MenuItems::connect(item, this, [this] { onEmptyTrash(); });
}

// Creates the command anew at the click instead of keeping the one that was asked for can() when
// the menu opened.
void ServerSidebarSection::onEmptyTrash()
{
    if (m_delegate)
        GuiAction_emptyTrash::createWithController(m_delegate->actionController())->invoke();
}

// ---- RootItem ---------------------------------------------------------------------------------------------

RootItem::RootItem(ContentPaneDataSourceDelegate* delegate) : m_delegate(delegate) {}

// Drops the old tree first, so that a null client, or one without a root, leaves an empty node and
// not the folders of the previous connection.
void RootItem::setDavClient(GuiDavClient* client)
{
    m_rootObject.reset();
    m_davClient = client;
    if (client)
        if (auto root = client->root())
            m_rootObject = FolderTreeViewItem::create(client, root, m_delegate);
}

QString RootItem::title() const
{
    return QObject::tr("Contents");
}

// Null until setDavClient() has found a root; isDavObject() then answers false.
GuiDavFolderPtr RootItem::davFolder() const
{
    return m_rootObject ? m_rootObject->davFolder() : nullptr;
}

GuiDavObjectPtr RootItem::rootDavObject() const
{
    return davFolder();
}

bool RootItem::isDavObject(const GuiDavObjectPtr& object) const
{
    const auto folder = davFolder();
    return object && folder && object->isDavObject(folder.get());
}

int RootItem::childCount() const
{
    return m_rootObject ? m_rootObject->childCount() : 0;
}

// The children belong to the inner item and are handed out directly, so this node stands in for
// the top level alone.
TreeViewItemPtr RootItem::childAtIndex(int index) const
{
    return m_rootObject ? m_rootObject->childAtIndex(index) : nullptr;
}

void RootItem::requestClientUpdate()
{
    if (m_rootObject)
        m_rootObject->requestClientUpdate();
}

void RootItem::populateChildrenWithSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    if (m_rootObject)
        m_rootObject->populateChildrenWithSortDescriptors(descriptors);
}

void RootItem::sortUsingDescriptors(const QList<SortDescriptor>& descriptors)
{
    if (m_rootObject)
        m_rootObject->sortUsingDescriptors(descriptors);
}

// Tests the root before searching below it, so that a search for the root folder returns this node
// and not the hidden inner item. shared_from_this() requires that the node is already owned by a
// shared_ptr.
TreeViewItemPtr RootItem::findDavObject(const GuiDavObjectPtr& object)
{
    if (isDavObject(object))
        return shared_from_this();
    return m_rootObject ? m_rootObject->findDavObject(object) : nullptr;
}

} // namespace VelLox::App
