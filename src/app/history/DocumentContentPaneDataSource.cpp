/*
 * Turns a document's cached versions into rows, and its folder's view settings into columns.
 * populateChildrenWithSortDescriptors copies the versions, matches them with the rows already
 * there, sorts and then replaces m_davTreeItems. Sorting, indexing and searching work on that list
 * and find nothing before the first population. requestClientUpdate and forceRefresh only pass the
 * wish on to the client; the rows change at the next population. The client is held weakly and may
 * vanish, so methods test it before calling it.
 */
#include "app/history/DocumentContentPaneDataSource.h"

#include "common/Exception.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/TreeViewItemSorter.h"
#include "guilib/browser/VersionTreeViewItem.h"
#include "guilib/model/ContentViewGraphColumn.h"
#include "guilib/model/ContentViewPropertyColumn.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"

#include <QHash>

namespace VelLox::App {

using namespace VelLox::Gui;

DocumentContentPaneDataSource::DocumentContentPaneDataSource(GuiDavClient* client, GuiDavDocumentPtr document,
                                                             ContentPaneDataSourceDelegate* delegate)
    : m_davClient(client), m_davDocument(std::move(document))
{
    setDelegate(delegate);
}

QString DocumentContentPaneDataSource::title() const
{
    return m_davDocument ? m_davDocument->baseName() : QString();
}

QString DocumentContentPaneDataSource::tooltip() const
{
    return m_davDocument ? m_davDocument->decodedPath() : QString();
}

bool DocumentContentPaneDataSource::isDavObject(const GuiDavObjectPtr& object) const
{
    if (!object)
        return false;
    // A version equals this source only when it is the selected one; another version of the same
    // document gives false, even if it has a row here.
    if (object->isDocumentVersion()) {
        const GuiDavObjectPtr selected = selectedObject();
        return selected && selected->isDavObject(object.get());
    }
    return m_davDocument && m_davDocument->isDavObject(object.get());
}

// Empty when the client, its connection or the document is missing. A folder that views display
// name, version name and author gives three columns: graph, version name, author.
QList<std::shared_ptr<ContentViewColumn>> DocumentContentPaneDataSource::columnData() const
{
    QList<std::shared_ptr<ContentViewColumn>> columns;
    if (!m_davClient || !m_davClient->client() || !m_davDocument)
        return columns;
    const auto client = m_davClient->client();
    const auto folder = m_davDocument->davDocument()->getCollection();
    // A document without a collection still gets the two fixed columns.
    const auto definitions = folder ? client->getViewColumns(folder)
                                    : std::vector<std::shared_ptr<Properties::PropertyDef>>();
    // Two more for the graph and version name columns, which come ahead of the folder's own.
    columns.reserve(qsizetype(definitions.size()) + 2);
    StatusImageSource* images = &m_davClient->imageCache();
    const ContentViewPropertyColumn::Settings settings{int(PreferenceController::minColumnWidth()),
                                                       int(PreferenceController::showDates())};
    columns.append(std::make_shared<ContentViewGraphColumn>());
    columns.append(ContentViewPropertyColumn::createWithPropertyName(
        QString::fromStdString(WebDAV::PropertyNames::VersionName), client, images, settings));
    for (const auto& definition : definitions) {
        const std::string name = definition->getTagName();
        // The version name already stands second; the display name is the same on every row.
        if (name == WebDAV::PropertyNames::DisplayName || name == WebDAV::PropertyNames::VersionName)
            continue;
        columns.append(ContentViewPropertyColumn::createWithPropertyName(QString::fromStdString(name), client,
                                                                         images, settings));
    }
    return columns;
}

// Reorders the existing row objects in place, without looking at the cache for new versions.
void DocumentContentPaneDataSource::sortUsingDescriptors(const QList<SortDescriptor>& descriptors)
{
    if (!m_davTreeItems || !m_davClient)
        return;
    TreeViewItemSorter::sort(*m_davTreeItems, descriptors, m_davClient->propertyDefs());
}

void DocumentContentPaneDataSource::forceRefresh()
{
    if (m_davClient && m_davDocument)
        m_davClient->forceVersionsUpdate(m_davDocument);
}

std::shared_ptr<Location> DocumentContentPaneDataSource::asLocation()
{
    throw VelLox::Exception("DocumentContentPaneDataSource::asLocation: Unimplemented");
}

// Null for an index outside the list, negative ones included.
TreeViewItemPtr DocumentContentPaneDataSource::childAtIndex(int index) const
{
    if (!m_davTreeItems || index < 0 || index >= int(m_davTreeItems->size()))
        return nullptr;
    return (*m_davTreeItems)[size_t(index)];
}

void DocumentContentPaneDataSource::requestClientUpdate()
{
    if (m_davClient && m_davDocument)
        m_davClient->requestVersionsUpdate(m_davDocument);
}

// Rebuilds the rows from the document's cached versions. Without a document the current list is
// left as it is.
void DocumentContentPaneDataSource::populateChildrenWithSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    if (!m_davDocument)
        return;
    std::lock_guard listLock(m_mutex);
    // A copy of the versions, taken under the tree's lock and then the document's, so the job-queue worker
    // can refresh the document while the rows are made.
    const auto document = m_davDocument->davDocument();
    // Shared pointers, so the versions stay alive after the locks are released, even if a refresh
    // drops them from the document.
    std::vector<std::shared_ptr<DavClient::DavDocumentVersion>> versions;
    {
        // Tree lock first, then the document's: code that takes both must keep this order, or two
        // threads could block each other. The scope ends before rows are made, which keeps the
        // locks short.
        std::lock_guard rootLock(document->rootMutex());
        std::lock_guard propertyLock(document->propertyMutex());
        for (auto it = document->versionBegin(); it != document->versionEnd(); ++it)
            versions.push_back(it->second);
    }

    // Old rows by the address of the version they show. Reuse depends on identity() giving the
    // same address as version.get() below.
    QHash<const void*, TreeViewItemPtr> previous;
    if (m_davTreeItems)
        for (const TreeViewItemPtr& item : *m_davTreeItems)
            if (const auto object = item->rootDavObject())
                previous.insert(object->identity(), item);
    std::vector<TreeViewItemPtr> items;
    items.reserve(versions.size());
    for (const auto& version : versions) {
        // take returns null for an unknown version, which then gets a new row. With rows for
        // versions 1 and 2 and a cache holding 2 and 3, row 2 is kept, row 3 is made, and row 1
        // stays behind in the hash and is dropped.
        TreeViewItemPtr item = previous.take(version.get());
        if (!item)
            item = std::make_shared<VersionTreeViewItem>(m_davClient.data(), GuiDavVersion::createWithVersion(version));
        items.push_back(std::move(item));
    }
    // Without a client there are no property definitions to sort by, and the rows keep the
    // document's own order.
    if (m_davClient)
        TreeViewItemSorter::sort(items, descriptors, m_davClient->propertyDefs());
    // Replaced only once the new list is complete and sorted; until then the old rows stay in
    // place.
    m_davTreeItems = std::move(items);
}

// The document itself is answered with this object, the root row. Something outside the document,
// or a search before the first population, gives null; otherwise the first row that recognises the
// object wins.
TreeViewItemPtr DocumentContentPaneDataSource::findDavObject(const GuiDavObjectPtr& object)
{
    if (!m_davDocument || !object)
        return nullptr;
    if (object->isDavObject(m_davDocument.get()))
        return shared_from_this();
    if (!object->isDescendantOf(m_davDocument.get()) || !m_davTreeItems)
        return nullptr;
    for (const TreeViewItemPtr& item : *m_davTreeItems)
        if (auto found = item->findDavObject(object))
            return found;
    return nullptr;
}

std::optional<ComparableProperty> DocumentContentPaneDataSource::valueForKey(const QString& key) const
{
    return comparableValue(m_davClient.data(), key, m_davDocument);
}

} // namespace VelLox::App
