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
    std::deque<std::shared_ptr<DavObject>> children(m_collections.begin(), m_collections.end());
    children.insert(children.end(), m_documents.begin(), m_documents.end());
    return children;
}

std::size_t DavCollection::getChildCount() const
{
    std::lock_guard lock(m_mutex);
    return m_collections.size() + m_documents.size();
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
        if (oldParent && oldParent.get() != this) {
            old = std::unique_lock<std::recursive_mutex>(oldParent->m_mutex, std::defer_lock);
            std::lock(own, old);
        } else
            own.lock();
        std::lock_guard childLock(object->m_mutex);
        if (object->m_parent.lock() != oldParent)
            continue;
        if (oldParent)
            oldParent->eraseChild(object);
        if (object->isCollection())
            m_collections.push_back(std::static_pointer_cast<DavCollection>(object));
        else
            m_documents.push_back(object->toDocument());
        object->m_parent = shared_from_this();
        break;
    }
    object->rebuildVersions();
}

bool DavCollection::eraseChild(const std::shared_ptr<DavObject>& object)
{
    if (object->isCollection()) {
        const auto found = std::find_if(m_collections.begin(), m_collections.end(),
                                        [&](const auto& entry) { return entry.get() == object.get(); });
        if (found == m_collections.end())
            return false;
        m_collections.erase(found);
        return true;
    }
    const auto found = std::find_if(m_documents.begin(), m_documents.end(),
                                    [&](const auto& entry) { return entry.get() == object.get(); });
    if (found == m_documents.end())
        return false;
    m_documents.erase(found);
    return true;
}

void DavCollection::dispatch(Dispatcher* dispatcher)
{
    dispatcher->process(shared_from_this());
}

void DavCollection::rebuildVersions()
{
    std::lock_guard lock(m_mutex);
    // Everything below follows a moved or renamed folder, sub-folders as documents.
    for (const auto& collection : m_collections)
        collection->setUrl(m_url + lastSegment(collection->getUrl().getPath()));
    for (const auto& document : m_documents)
        document->setUrl(m_url + lastSegment(document->getUrl().getPath()));
}

std::shared_ptr<DavCollection> DavCollection::findCollectionByName(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& collection : m_collections)
        if (namesEqualIgnoringCase(collection->getBaseFilename(), name))
            return collection;
    return {};
}

std::shared_ptr<DavDocument> DavCollection::findDocumentByName(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& document : m_documents)
        if (namesEqualIgnoringCase(document->getBaseFilename(), name))
            return document;
    return {};
}

bool DavCollection::hasChildWithName(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return findCollectionByName(name) || findDocumentByName(name);
}

std::shared_ptr<DavCollection> DavCollection::createCollection(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (auto existing = findCollectionByName(name))
        return existing;
    return createCollection(name, m_url + Net::urlPathComponentEncode(name) + "/");
}

std::shared_ptr<DavCollection> DavCollection::createCollection(const std::string& name, const Net::URL& url)
{
    std::lock_guard lock(m_mutex);
    if (auto existing = findCollectionByName(name)) {
        existing->setUrl(url);
        return existing;
    }
    Net::URL withSlash = url;
    withSlash.addSlash();
    auto collection = std::make_shared<DavCollection>(shared_from_this(), name, withSlash);
    m_collections.push_back(collection);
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
    m_documents.push_back(document);
    return document;
}

std::shared_ptr<DavCollection> DavCollection::findSubFolderByName(const FileName& path)
{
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
    m_basicUpdateTime = m_fullUpdateTime = m_childUpdateTime = 0;
    m_childListRead = false;
}

void DavCollection::appendNewChild(const std::shared_ptr<DavObject>& child)
{
    std::lock_guard lock(m_mutex);
    if (child->isCollection())
        m_collections.push_back(std::static_pointer_cast<DavCollection>(child));
    else if (auto document = child->toDocument())
        m_documents.push_back(document);
}

void DavCollection::swapChildren(CollectionList& collections, DocumentList& documents)
{
    std::lock_guard lock(m_mutex);
    m_collections.swap(collections);
    m_documents.swap(documents);
}

} // namespace VelLox::DavClient
