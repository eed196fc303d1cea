/*
 * Keeps the children of a folder in two lists, sub-folders and documents, with name lookup, XML
 * storage and moves between folders. Removing a child only empties its slot; settle() closes the
 * empty slots before a list is walked, and eraseChild does so once they outnumber the rest. Names
 * are found through an index built on the first lookup and dropped when it may no longer fit.
 * Lists and index are guarded by the recursive m_mutex, so public methods can call one another;
 * helpers such as eraseChild and pushChild expect the caller to hold it. Locks go from parent to
 * child.
 */
#include "davclient/client/DavCollection.h"

#include "davclient/client/DavDocument.h"

#include "common/CaseFold.h"
#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "davlib/WebDavNames.h"

#include <algorithm>
#include <cctype>

namespace VelLox::DavClient {

namespace {

const std::string s_collectionTag = WebDAV::makeVelLoxName("collection");
const std::string s_documentTag = WebDAV::makeVelLoxName("document");

// "/a/b/" gives "b"; a path of slashes only gives an empty string.
std::string lastSegment(const std::string& path)
{
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

bool namesEqualIgnoringCase(const std::string& a, const std::string& b)
{
    return equalIgnoringCase(a, b);
}

std::shared_ptr<DavCollection> DavCollection::createRoot(const Net::URL& url)
{
    return std::make_shared<DavCollection>(nullptr, std::string(), url + "/");
}

DavCollection::DavCollection(const std::shared_ptr<DavCollection>& parent, const std::string& name,
                             const Net::URL& url)
    : DavObject(parent, name, url)
{
}

void DavCollection::save(IStructuredWriter* writer) const
{
    std::lock_guard lock(m_mutex);
    // Emptied slots are closed first, because the loops below dereference each entry.
    settle();
    DavObject::save(writer);
    for (const auto& collection : m_collections) {
        IStructuredWriter::Tag tag(writer, s_collectionTag);
        collection->save(writer);
    }
    for (const auto& document : m_documents) {
        IStructuredWriter::Tag tag(writer, s_documentTag);
        document->save(writer);
    }
}

// createCollection and createDocument return an existing child of the same name, so loading into a
// filled folder updates its children and removes none.
bool DavCollection::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    std::lock_guard lock(m_mutex);
    DavObject::load(reader);
    for (auto list = reader->getTagList(s_collectionTag); list->hasItems(); list->next()) {
        const auto element = list->get();
        createCollection(element->getAttribute("name"))->load(element);
    }
    for (auto list = reader->getTagList(s_documentTag); list->hasItems(); list->next()) {
        const auto element = list->get();
        createDocument(element->getAttribute("name"))->load(element);
    }
    return true;
}

void DavCollection::setUrl(const Net::URL& url)
{
    std::lock_guard lock(m_mutex);
    Net::URL withSlash = url;
    // Child URLs are made by appending to this one, so it has to end in a slash.
    withSlash.addSlash();
    setUrlField(withSlash);
    rebuildVersions();
}

void DavCollection::setBaseFilename(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    setNameField(name);
    rebuildVersions();
}

std::deque<std::shared_ptr<DavObject>> DavCollection::getChildren() const
{
    std::lock_guard lock(m_mutex);
    settle();
    std::deque<std::shared_ptr<DavObject>> children(m_collections.begin(), m_collections.end());
    children.insert(children.end(), m_documents.begin(), m_documents.end());
    return children;
}

std::size_t DavCollection::getChildCount() const
{
    std::lock_guard lock(m_mutex);
    // Subtracts the empty slots instead of closing them: 5 folder slots with 2 empty and 3
    // documents give 6.
    return m_collections.size() - m_collectionHoles.count + m_documents.size() - m_documentHoles.count;
}

std::shared_ptr<const DavCollection> DavCollection::getCollection() const
{
    return shared_from_this();
}

std::shared_ptr<DavCollection> DavCollection::getCollection()
{
    return shared_from_this();
}

void DavCollection::removeChild(const std::shared_ptr<DavObject>& object)
{
    if (!object)
        return;
    std::lock_guard lock(m_mutex);
    std::lock_guard childLock(object->m_mutex);
    const bool removed = eraseChild(object);
    // The parent link is cleared only when the child was really in this folder; a child of another
    // folder keeps its parent.
    if (removed)
        object->m_parent.reset();
}

void DavCollection::moveChild(const std::shared_ptr<DavObject>& object)
{
    if (!object->isCollection() && !object->toDocument())
        return;
    for (;;) {
        const std::shared_ptr<DavCollection> oldParent = object->getParent();
        // Both folders are taken together (std::lock never waits while holding one), then the child, so
        // two moves in opposite directions cannot deadlock and the child is never in two lists.
        std::unique_lock<std::recursive_mutex> own(m_mutex, std::defer_lock);
        std::unique_lock<std::recursive_mutex> old;
        // When the child already belongs here, one lock is enough, and the move takes it to the
        // end of its list.
        if (oldParent && oldParent.get() != this) {
            old = std::unique_lock<std::recursive_mutex>(oldParent->m_mutex, std::defer_lock);
            std::lock(own, old);
        } else
            own.lock();
        std::lock_guard childLock(object->m_mutex);
        // The parent was read before the locks were held; if another thread moved the child
        // meanwhile, all locks are released and the attempt starts again.
        if (object->m_parent.lock() != oldParent)
            continue;
        if (oldParent)
            oldParent->eraseChild(object);
        pushChild(object);
        object->m_parent = shared_from_this();
        break;
    }
    // Runs after the locks are released; for a folder it puts the URLs of the children below its
    // current one.
    object->rebuildVersions();
}

namespace {

// Empties the slot of `object` in `list`, looking outwards from where the last one was emptied: a folder
// emptied in order, or in reverse, finds each child next to the last. False when it is not there.
template <class List, class Holes>
bool emptySlot(List& list, Holes& holes, const DavObject* object)
{
    const auto take = [&](std::size_t at) {
        if (list[at].get() != object)
            return false;
        list[at].reset();
        ++holes.count;
        holes.hint = at;
        return true;
    };
    const std::size_t size = list.size();
    // With hint 3 and 6 slots the order is 3, 2, 4, 1, 5, 0. The hint is capped because the list
    // may have become shorter since it was set.
    for (std::size_t up = std::min(holes.hint, size), down = up; up < size || down > 0;) {
        if ((up < size && take(up++)) || (down > 0 && take(--down)))
            return true;
    }
    return false;
}

// Closes the empty slots, keeping the order.
template <class List, class Holes>
void closeSlots(List& list, Holes& holes)
{
    if (holes.count == 0)
        return;
    const auto isEmpty = [](const auto& entry) { return !entry; };
    const auto hintAt = list.begin() + std::ptrdiff_t(std::min(holes.hint, list.size()));
    // The hint moves to the same place in the shortened list and must be computed before the
    // erase: for A, empty, empty, D with hint 2, one filled slot lies before it, so it becomes 1,
    // the place of D.
    holes.hint = std::size_t(std::count_if(list.begin(), hintAt, [](const auto& entry) { return bool(entry); }));
    list.erase(std::remove_if(list.begin(), list.end(), isEmpty), list.end());
    holes.count = 0;
}

// Takes `object` out of the name index where it is the entry of its name.
template <class Map>
bool eraseIndexed(Map& map, const DavObject* object)
{
    const auto found = map.find(foldCase(object->getBaseFilename()));
    // The entry may belong to another child of the same name, so the pointer is compared as well.
    if (found == map.end() || found->second != object)
        return false;
    map.erase(found);
    return true;
}

} // namespace

bool DavCollection::eraseChild(const std::shared_ptr<DavObject>& object)
{
    const bool isCollection = object->isCollection();
    if (!(isCollection ? emptySlot(m_collections, m_collectionHoles, object.get())
                       : emptySlot(m_documents, m_documentHoles, object.get())))
        return false;
    // Closing only when more than half is empty keeps removal cheap on average: of 4 slots, 2 may
    // stay empty, and the third removal closes them.
    if (m_collectionHoles.count * 2 > m_collections.size())
        closeSlots(m_collections, m_collectionHoles);
    if (m_documentHoles.count * 2 > m_documents.size())
        closeSlots(m_documents, m_documentHoles);
    if (m_index.built) {
        // With "a.txt" indexed and "A.TXT" counted as its namesake, removing the second lowers the
        // count and keeps the index; removing the first drops the index, so that the next lookup
        // finds the second.
        const bool wasIndexed = isCollection ? eraseIndexed(m_index.collections, object.get())
                                             : eraseIndexed(m_index.documents, object.get());
        // A hidden namesake takes the place of an indexed child; a child that was neither was renamed.
        if (m_index.namesakes == 0 ? !wasIndexed : wasIndexed)
            dropIndex();
        else if (!wasIndexed)
            --m_index.namesakes;
    }
    return true;
}

// Appends without looking for a child of the same name and without setting the child's parent;
// both are left to the caller. An object that is neither folder nor document is ignored.
void DavCollection::pushChild(const std::shared_ptr<DavObject>& child)
{
    if (child->isCollection())
        m_collections.push_back(std::static_pointer_cast<DavCollection>(child));
    else if (auto document = child->toDocument())
        m_documents.push_back(std::move(document));
    else
        return;
    if (m_index.built)
        indexChild(child.get());
}

DavCollection::NameIndex& DavCollection::nameIndex() const
{
    // The flag is cleared before the index is built, so a rename flagged during the build is seen
    // by the next lookup.
    if (m_childRenamed.exchange(false, std::memory_order_acq_rel))
        dropIndex();
    if (!m_index.built) {
        settle();
        m_index.built = true;
        m_index.collections.reserve(m_collections.size());
        m_index.documents.reserve(m_documents.size());
        for (const auto& collection : m_collections)
            indexChild(collection.get());
        for (const auto& document : m_documents)
            indexChild(document.get());
    }
    return m_index;
}

// The first child in list order keeps the entry, and later ones of the same folded name are only
// counted. The index holds plain pointers while the lists own the children, so each removal has to
// update or drop the index under the same lock.
void DavCollection::indexChild(DavObject* child) const
{
    std::string key = foldCase(child->getBaseFilename());
    const bool added =
        child->isCollection()
            ? m_index.collections.try_emplace(std::move(key), static_cast<DavCollection*>(child)).second
            : m_index.documents.try_emplace(std::move(key), static_cast<DavDocument*>(child)).second;
    if (!added)
        ++m_index.namesakes;
}

void DavCollection::dropIndex() const
{
    m_index = NameIndex();
}

void DavCollection::settle() const
{
    closeSlots(m_collections, m_collectionHoles);
    closeSlots(m_documents, m_documentHoles);
}

// Returns the list itself, not a copy as getChildren does: it has no empty slots now, but a later
// removal can empty one in it.
const DavCollection::CollectionList& DavCollection::getCollectionList() const
{
    std::lock_guard lock(m_mutex);
    settle();
    return m_collections;
}

const DavCollection::DocumentList& DavCollection::getDocumentList() const
{
    std::lock_guard lock(m_mutex);
    settle();
    return m_documents;
}

void DavCollection::dispatch(Dispatcher* dispatcher)
{
    dispatcher->process(shared_from_this());
}

// Each child keeps the last segment of its old URL, not its name, and gets it appended to m_url:
// after a move from /a/x/ to /b/x/, the child /a/x/y/ becomes /b/x/y/. A sub-folder's setUrl calls
// this method again, so the whole tree below follows.
void DavCollection::rebuildVersions()
{
    std::lock_guard lock(m_mutex);
    settle();
    // Everything below follows a moved or renamed folder, sub-folders as documents.
    for (const auto& collection : m_collections)
        collection->setUrl(m_url + lastSegment(collection->getUrl().getPath()));
    for (const auto& document : m_documents)
        document->setUrl(m_url + lastSegment(document->getUrl().getPath()));
}

std::shared_ptr<DavCollection> DavCollection::findCollectionByName(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto& index = nameIndex().collections;
    const auto found = index.find(foldCase(name));
    // The index's plain pointer becomes an owning one while the lock still keeps the child in the
    // list.
    return found == index.end() ? nullptr : found->second->shared_from_this();
}

std::shared_ptr<DavDocument> DavCollection::findDocumentByName(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto& index = nameIndex().documents;
    const auto found = index.find(foldCase(name));
    return found == index.end() ? nullptr : found->second->shared_from_this();
}

bool DavCollection::hasChildWithName(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return findCollectionByName(name) || findDocumentByName(name);
}

std::shared_ptr<DavCollection> DavCollection::createCollection(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // Names match without regard to case, so asking for "DOCS" returns an existing "Docs".
    if (auto existing = findCollectionByName(name))
        return existing;
    return createCollection(name, m_url + Net::urlPathComponentEncode(name) + "/");
}

std::shared_ptr<DavCollection> DavCollection::createCollection(const std::string& name, const Net::URL& url)
{
    std::lock_guard lock(m_mutex);
    if (auto existing = findCollectionByName(name)) {
        // The known child takes the new URL, and its whole subtree follows.
        existing->setUrl(url);
        return existing;
    }
    Net::URL withSlash = url;
    withSlash.addSlash();
    auto collection = std::make_shared<DavCollection>(shared_from_this(), name, withSlash);
    pushChild(collection);
    return collection;
}

std::shared_ptr<DavDocument> DavCollection::createDocument(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (auto existing = findDocumentByName(name))
        return existing;
    return createDocument(name, m_url + Net::urlPathComponentEncode(name));
}

std::shared_ptr<DavDocument> DavCollection::createDocument(const std::string& name, const Net::URL& url)
{
    std::lock_guard lock(m_mutex);
    if (auto existing = findDocumentByName(name)) {
        existing->setUrl(url);
        return existing;
    }
    auto document = std::make_shared<DavDocument>(shared_from_this(), name, url);
    pushChild(document);
    return document;
}

std::shared_ptr<DavCollection> DavCollection::findSubFolderByName(const FileName& path)
{
    // Empty parts are skipped, so an empty path returns this folder; the first part without a
    // match ends the search with null, and nothing is created.
    std::shared_ptr<DavCollection> folder = shared_from_this();
    for (const std::string& part : path.getPathParts()) {
        if (part.empty())
            continue;
        folder = folder->findCollectionByName(part);
        if (!folder)
            return {};
    }
    return folder;
}

void DavCollection::removeAll()
{
    std::lock_guard lock(m_mutex);
    m_collections.clear();
    m_documents.clear();
    m_collectionHoles = m_documentHoles = Holes();
    dropIndex();
    m_basicUpdateTime = m_fullUpdateTime = m_childUpdateTime = 0;
    m_childListRead = false;
}

void DavCollection::appendNewChild(const std::shared_ptr<DavObject>& child)
{
    std::lock_guard lock(m_mutex);
    pushChild(child);
}

void DavCollection::swapChildren(CollectionList& collections, DocumentList& documents)
{
    std::lock_guard lock(m_mutex);
    // The hole counts stay with this folder while the lists change hands, so they have to be zero
    // before the swap, and the lists passed in must have no empty entries. The caller gets the old
    // children back through the same arguments.
    settle();
    m_collections.swap(collections);
    m_documents.swap(documents);
    dropIndex();
}

} // namespace VelLox::DavClient
