/*
 * Keeps a document's numbered versions in step with the document and gives access to them by
 * number or by position. A change of name or URL is passed on to the stored versions under the
 * document's recursive mutex, so the calls can nest. The version map exists only once addVersion
 * has run, and readers go through versions(), which covers its absence. Locks are taken from the
 * folder down to the document and then to the version. A version holds its document weakly and
 * reaches its owner and folder through it.
 */
#include "davclient/client/DavDocument.h"

#include "davclient/client/DavCollection.h"

#include "davlib/WebDavNames.h"

#include "common/IStructuredReader.h"

namespace VelLox::DavClient {

DavDocument::DavDocument(const std::shared_ptr<DavCollection>& parent, const std::string& name,
                         const Net::URL& url)
    : DavObject(parent, name, url)
{
}

void DavDocument::setUrl(const Net::URL& url)
{
    // Held over both steps, so that no other thread finds the new URL on the document and the old
    // path on its versions; setUrlField locks the same mutex again.
    std::lock_guard lock(m_mutex);
    setUrlField(url);
    rebuildVersions();
}

void DavDocument::setBaseFilename(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    setNameField(name);
    rebuildVersions();
}

std::deque<std::shared_ptr<DavObject>> DavDocument::getChildren() const
{
    // The result is a copy, so the caller can walk it without the mutex while versions are added
    // or removed.
    std::lock_guard lock(m_mutex);
    std::deque<std::shared_ptr<DavObject>> children;
    for (const auto& [id, version] : versions())
        children.push_back(version);
    return children;
}

std::size_t DavDocument::getChildCount() const
{
    std::lock_guard lock(m_mutex);
    return versions().size();
}

// The caller holds m_mutex. Before the first version this gives one shared empty map, so that
// readers need no null check and allocate nothing.
const DavDocument::VersionMap& DavDocument::versions() const
{
    static const VersionMap s_none;
    return m_versions ? *m_versions : s_none;
}

std::shared_ptr<const DavCollection> DavDocument::getCollection() const
{
    return getParent();
}

std::shared_ptr<DavCollection> DavDocument::getCollection()
{
    return getParent();
}

std::shared_ptr<DavDocument> DavDocument::toDocument()
{
    return shared_from_this();
}

void DavDocument::removeChild(const std::shared_ptr<DavObject>& object)
{
    const auto version = object ? object->toDocumentVersion() : nullptr;
    if (!version)
        return;
    std::lock_guard lock(m_mutex);
    // Locked after the document's mutex, parent before child, since the version's parent link is
    // changed below.
    std::lock_guard childLock(version->m_mutex);
    if (!m_versions)
        return;
    for (auto entry = m_versions->begin(); entry != m_versions->end(); ++entry) {
        // Compared by object and not by number, so another object with the same version number
        // does not remove the stored one.
        if (entry->second == version) {
            m_versions->erase(entry);
            // Only the folder link is cut; m_document stays, so getOwner still finds the document
            // while that lives.
            version->m_parent.reset();
            return;
        }
    }
}

void DavDocument::dispatch(Dispatcher* dispatcher)
{
    dispatcher->process(shared_from_this());
}

void DavDocument::rebuildVersions()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [id, version] : versions()) {
        version->setBaseFilename(m_baseFileName);
        Net::URL url = version->getUrl();
        // Only the path is taken from the document; the rest of the version's own URL, such as a
        // query, is kept.
        url.setPath(m_url.getPath());
        version->setUrl(url);
    }
}

std::shared_ptr<DavDocumentVersion> DavDocument::addVersion(const VersionID& id, const Net::URL& url)
{
    // Read before this document is locked: the folder's mutex comes before its child's.
    const auto folder = getParent();
    const Permissions inherited = folder ? folder->getPermissions() : Permissions();
    std::lock_guard lock(m_mutex);
    if (!m_versions)
        m_versions = std::make_unique<VersionMap>();
    // A number not seen before gets an empty slot here, which the next test fills; a known number
    // keeps its object.
    auto& slot = (*m_versions)[id];
    // The permissions are passed in because the shorter constructor would lock the folder while
    // this document is locked, against the lock order.
    if (!slot)
        slot = std::make_shared<DavDocumentVersion>(shared_from_this(), url, inherited);
    return slot;
}

std::shared_ptr<DavDocumentVersion> DavDocument::getVersion(const VersionID& id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = versions().find(id);
    return found == versions().end() ? nullptr : found->second;
}

std::shared_ptr<DavDocumentVersion> DavDocument::getVersion(std::int32_t position) const
{
    std::lock_guard lock(m_mutex);
    if (position < 0)
        position = 0;
    if (static_cast<std::size_t>(position) >= versions().size())
        return {};
    // Walks the map from its start, so the cost grows with the position. With three versions, -1
    // and 0 give the first, 2 the last and 3 nothing.
    return std::next(versions().begin(), position)->second;
}

DavDocumentVersion::DavDocumentVersion(const std::shared_ptr<DavDocument>& document, const Net::URL& url)
    : DavObject(document->getParent(), document->getBaseFilename(), url), m_document(document)
{
}

DavDocumentVersion::DavDocumentVersion(const std::shared_ptr<DavDocument>& document, const Net::URL& url,
                                       const Permissions& permissions)
    : DavObject(document->getParent(), document->getBaseFilename(), url, permissions), m_document(document)
{
}

std::shared_ptr<DavObject> DavDocumentVersion::getOwner()
{
    return m_document.lock();
}

std::shared_ptr<const DavObject> DavDocumentVersion::getOwner() const
{
    return m_document.lock();
}

std::shared_ptr<const DavCollection> DavDocumentVersion::getCollection() const
{
    // Asks the document rather than the version's own parent link, so the answer follows the
    // document's present folder; null once the document is gone.
    const auto document = m_document.lock();
    return document ? document->getParent() : nullptr;
}

std::shared_ptr<DavCollection> DavDocumentVersion::getCollection()
{
    const auto document = m_document.lock();
    return document ? document->getParent() : nullptr;
}

std::shared_ptr<DavDocumentVersion> DavDocumentVersion::toDocumentVersion()
{
    return shared_from_this();
}

void DavDocumentVersion::dispatch(Dispatcher* dispatcher)
{
    dispatcher->process(shared_from_this());
}

VersionID DavDocumentVersion::getVersionID() const
{
    const auto name = getProperty(WebDAV::PropertyNames::VersionName);
    const std::string text = name ? name->getUtf8() : std::string();
    // An empty text must become "0" here, because VersionID turns text that is no number, the
    // empty one included, into 1.
    return VersionID(text.empty() ? std::string("0") : text);
}

} // namespace VelLox::DavClient
