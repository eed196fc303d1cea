/*
 * Turns one cached server folder into the rows of an outline. requestClientUpdate and forceRefresh
 * ask the connection for a server read, and populateChildrenWithSortDescriptors later builds the
 * rows from the cached child lists, reusing those of the rebuild before. Sorting and findDavObject
 * work on these rows, so they see only what the last rebuild made. The connection is held through
 * a QPointer and can turn null during the item's life, which is why methods test it before use.
 */
#include "guilib/browser/FolderTreeViewItem.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/DocumentTreeViewItem.h"
#include "guilib/browser/TreeViewItemSorter.h"
#include "guilib/model/ContentViewEmailStatusColumn.h"
#include "guilib/model/ContentViewPropertyColumn.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"

#include <QHash>

#include <mutex>

namespace VelLox::Gui {

namespace {

// A function-local static is built on first use, so it does not depend on the order in which other
// statics are initialized. It starts empty, and asLocation tests for that.
FolderTreeViewItem::LocationFactory& locationFactory()
{
    static FolderTreeViewItem::LocationFactory factory;
    return factory;
}

} // namespace

// Replaces the one factory that all items share; an empty function makes asLocation return null
// again.
void FolderTreeViewItem::setLocationFactory(LocationFactory factory)
{
    locationFactory() = std::move(factory);
}

FolderTreeViewItemPtr FolderTreeViewItem::create(GuiDavClient* client, const GuiDavFolderPtr& folder,
                                                 ContentPaneDataSourceDelegate* delegate)
{
    return std::make_shared<FolderTreeViewItem>(client, folder, delegate);
}

// The delegate goes through the inherited setter, which keeps it weakly, so the item does not own
// it.
FolderTreeViewItem::FolderTreeViewItem(GuiDavClient* client, GuiDavFolderPtr folder,
                                       ContentPaneDataSourceDelegate* delegate)
    : m_davClient(client), m_davFolder(std::move(folder))
{
    setDelegate(delegate);
}

GuiDavClient* FolderTreeViewItem::davClient() const
{
    return m_davClient.data();
}

void FolderTreeViewItem::setDavFolder(const GuiDavFolderPtr& folder)
{
    // Rows survive only when the old and the new folder both exist and compare equal; a null on
    // either side drops them. The folder pointer is replaced in each case, so even an equal
    // folder's new wrapper takes over.
    if (!m_davFolder || !folder || !m_davFolder->isEqual(folder.get()))
        m_davTreeItems.reset();
    m_davFolder = folder;
}

// An item without a folder equals nothing, not even itself.
bool FolderTreeViewItem::isEqual(const FolderTreeViewItem& other) const
{
    return m_davClient == other.m_davClient && m_davFolder &&
           m_davFolder->isDavObject(other.m_davFolder.get()) &&
           davObjectsEqual(selectedObject(), other.selectedObject()) && action() == other.action();
}

// Leaves out the selected object and the action that isEqual compares. Items differing only in
// those share a hash, which hashing permits: equal items must have equal hashes, not the reverse.
size_t FolderTreeViewItem::hash() const
{
    return m_davFolder ? qHash(m_davFolder->url()) : 0;
}

QString FolderTreeViewItem::title() const
{
    if (!m_davFolder)
        return QString();
    // The user's home is titled as the sidebar lists it.
    if (m_davClient && m_davFolder->davObject() == m_davClient->homeDavFolder())
        return m_davFolder->homeFolderTitle();
    return m_davFolder->baseName();
}

QString FolderTreeViewItem::tooltip() const
{
    return m_davFolder ? m_davFolder->decodedPath() : QString();
}

// A source with a selected document stands for that document and no longer for its folder. With
// folder F shown and document D selected, D matches and F does not; with nothing selected, F
// matches.
bool FolderTreeViewItem::isDavObject(const GuiDavObjectPtr& object) const
{
    if (!object)
        return false;
    if (object->isDocument())
        return selectedObject() && selectedObject()->isDavObject(object.get());
    return !selectedObject() && m_davFolder && m_davFolder->isDavObject(object.get());
}

QList<std::shared_ptr<ContentViewColumn>> FolderTreeViewItem::columnData() const
{
    QList<std::shared_ptr<ContentViewColumn>> columns;
    if (!m_davClient || !m_davFolder || !m_davClient->client())
        return columns;
    const auto client = m_davClient->client();
    const auto definitions = client->getViewColumns(m_davFolder->davFolder());
    columns.reserve(qsizetype(definitions.size()) + 2);
    StatusImageSource* images = &m_davClient->imageCache();
    // Servers that list notifications show subscriptions in the sidebar instead.
    if (!client->isVerbAllowed("LISTNOTIFICATIONS"))
        columns.append(ContentViewEmailStatusColumn::createWithDavClient(images));
    // Read once per call, so the property columns built below all get the same width and date
    // settings.
    const ContentViewPropertyColumn::Settings settings{int(PreferenceController::minColumnWidth()),
                                                       int(PreferenceController::showDates())};
    for (const auto& definition : definitions)
        columns.append(ContentViewPropertyColumn::createWithPropertyName(
            QString::fromStdString(definition->getTagName()), client, images, settings));
    return columns;
}

void FolderTreeViewItem::sortUsingDescriptors(const QList<SortDescriptor>& descriptors)
{
    // Before the first rebuild there is nothing to reorder; the rebuild receives its descriptors
    // as an argument.
    if (!m_davTreeItems)
        return;
    // The property definitions come from the connection, so without one this level keeps its order
    // while the children are still asked to sort.
    if (m_davClient)
        TreeViewItemSorter::sort(*m_davTreeItems, descriptors, m_davClient->propertyDefs());
    for (const TreeViewItemPtr& child : *m_davTreeItems)
        child->sortUsingDescriptors(descriptors);
}

// Where the folder has no parent, dataSourceForFolder passes the null on, which ends the way up.
ContentPaneDataSourcePtr FolderTreeViewItem::parentDataSource()
{
    return m_davFolder ? dataSourceForFolder(m_davFolder->parent()) : nullptr;
}

ContentPaneDataSourcePtr FolderTreeViewItem::dataSourceForFolder(const GuiDavFolderPtr& folder)
{
    if (!folder)
        return nullptr;
    // The new source shares the connection and the delegate but starts without rows, selection or
    // action.
    return create(m_davClient.data(), folder, delegate());
}

void FolderTreeViewItem::forceRefresh()
{
    if (!m_davFolder)
        return;
    // The whole subtree is marked stale before the connection is asked, so the update finds the
    // mark set. The mark is made even when the connection is gone.
    m_davFolder->davFolder()->setNeedUpdate(DavClient::Recursive);
    if (m_davClient)
        m_davClient->forceFullUpdate(m_davFolder);
}

std::shared_ptr<Location> FolderTreeViewItem::asLocation()
{
    return locationFactory() ? locationFactory()(m_davFolder) : nullptr;
}

void FolderTreeViewItem::requestClientUpdate()
{
    if (!m_davFolder)
        return;
    // Taken before the request goes out, so it tells whether the children were stale when asked.
    // Nothing else in this class writes the flag: it holds this value until the next request.
    m_isRefreshing = m_davFolder->needsChildUpdate();
    if (m_davClient)
        m_davClient->requestChildUpdate(m_davFolder);
}

// Works in four steps: copy the cached lists under lock, index the present rows by object, make or
// reuse a row for each displayable child, then sort and swap the result in. An early return leaves
// the present rows untouched.
void FolderTreeViewItem::populateChildrenWithSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    if (!m_davFolder)
        return;
    const auto folder = m_davFolder->davFolder();
    // A child list never read has nothing to show: the rows wait for the read on its way. One read before
    // and marked stale since is shown as the cache holds it, so that what a running add or copy has made
    // appears as it is made; the re-read rebuilds the rows again when it lands.
    if (!folder->hasReadChildList())
        return;

    // Copies of the two lists, so the job-queue worker is not held while the rows are made.
    DavClient::DavCollection::CollectionList folders;
    DavClient::DavCollection::DocumentList documents;
    {
        // The root mutex is taken before the property mutex; other code that holds both has to
        // keep this order or the two threads can deadlock.
        std::lock_guard rootLock(folder->rootMutex());
        std::lock_guard propertyLock(folder->propertyMutex());
        folders = folder->getCollectionList();
        documents = folder->getDocumentList();
    }

    // The rows of the last rebuild by the address of the object each shows: a row found again is reused,
    // with its own children, expansion and selection.
    QHash<const void*, TreeViewItemPtr> previous;
    if (m_davTreeItems) {
        previous.reserve(qsizetype(m_davTreeItems->size()));
        for (const TreeViewItemPtr& item : *m_davTreeItems)
            if (const auto object = item->rootDavObject())
                previous.insert(object->identity(), item);
    }
    ContentPaneDataSourceDelegate* displaying = delegate();
    std::vector<TreeViewItemPtr> items;
    items.reserve(folders.size() + documents.size());
    // Adds the row for one child, or nothing. Without a delegate nobody can say what is
    // displayable, so the rebuild ends with an empty list.
    const auto place = [&](const void* identity, const auto& wrap, const auto& make) {
        if (!displaying)
            return;
        // take removes the entry, so a row can be reused only once; for an unknown address it
        // returns null.
        TreeViewItemPtr reused = previous.take(identity);
        const GuiDavObjectPtr object = reused ? reused->rootDavObject() : wrap();
        // Reused rows are tested as well, so one that has become hidden since the last rebuild
        // drops out.
        if (!displaying->isObjectDisplayable(object))
            return;
        items.push_back(reused ? std::move(reused) : make(object));
    };
    // Folders go in ahead of documents; this order stays if there is no connection to sort with.
    for (const auto& child : folders)
        place(
            child.get(), [&] { return GuiDavFolder::createWithFolder(child); },
            [&](const GuiDavObjectPtr& object) -> TreeViewItemPtr {
                // make runs only when no row was reused, so the object comes from the wrap
                // function beside it and the cast matches its type.
                return create(m_davClient.data(), std::static_pointer_cast<GuiDavFolder>(object), displaying);
            });
    for (const auto& child : documents)
        place(
            child.get(), [&] { return GuiDavDocument::createWithDocument(child); },
            [&](const GuiDavObjectPtr& object) -> TreeViewItemPtr {
                return std::make_shared<DocumentTreeViewItem>(
                    m_davClient.data(), std::static_pointer_cast<GuiDavDocument>(object));
            });
    if (m_davClient)
        TreeViewItemSorter::sort(items, descriptors, m_davClient->propertyDefs());
    // Set even when no child qualified: an empty list means the children were read, while an
    // absent one means they never were.
    m_davTreeItems = std::move(items);
}

// Goes down only into branches that can hold the object. A search from /a for /a/b/c passes to the
// row of /a/b, and gives null if that row has not been populated, even when the cache knows the
// object.
TreeViewItemPtr FolderTreeViewItem::findDavObject(const GuiDavObjectPtr& object)
{
    if (!m_davFolder || !object)
        return nullptr;
    if (object->isDavObject(m_davFolder.get()))
        return shared_from_this();
    if (!object->isDescendantOf(m_davFolder.get()) || !m_davTreeItems)
        return nullptr;
    for (const TreeViewItemPtr& child : *m_davTreeItems)
        if (auto found = child->findDavObject(object))
            return found;
    return nullptr;
}

std::optional<ComparableProperty> FolderTreeViewItem::valueForKey(const QString& key) const
{
    return comparableValue(m_davClient.data(), key, m_davFolder);
}

} // namespace VelLox::Gui
