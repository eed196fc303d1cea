/*
 * Holds the state that folders, documents and versions share: name, URL, parent link, properties,
 * permissions, local path and the times of the last updates. The accessors lock the object's
 * recursive mutex, so one may call another while holding it. Parents are linked weakly, and walks
 * up the tree lock one object at a time. Code that needs both a folder's and its child's mutex
 * takes the folder's first, which is why a rename only sets a flag in the parent. An update time
 * of zero marks that part as stale.
 */
#include "davclient/client/DavObject.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"

#include "common/Exception.h"
#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "davlib/WebDavNames.h"

#include <charconv>
#include <ctime>
#include <stdexcept>

namespace VelLox::DavClient {

namespace {

std::int64_t now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Zero means never updated or reset by setNeedUpdate. Otherwise the limit itself counts as stale:
// with time 1000 and age 60 the answer turns true at 1060, and an age of 0 is stale at once.
bool isStale(std::int64_t time, std::int64_t age)
{
    return time == 0 || now() >= time + age;
}

// save and load share these names, so changing one makes data saved earlier lose that value on
// loading.
const std::string s_nameAttribute = "name";
const std::string s_urlAttribute = "url";
const std::string s_localFileTag = WebDAV::makeVelLoxName("localFile");

} // namespace

// The whole text must be a number that fits 32 bits: "12" gives 12, while "", "12a" and
// "3000000000" all become version 1. The text is kept as written, so "007" has the number 7 and
// the name "007".
VersionID::VersionID(const std::string& name)
{
    std::int32_t number = 0;
    const char* first = name.data();
    const char* last = first + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (name.empty() || error != std::errc() || end != last) {
        m_name = "1";
        m_number = 1;
        return;
    }
    m_name = name;
    m_number = number;
}

bool Permissions::has(unsigned permission) const
{
    // Checked before the shift, as shifting by the width of the type or more is undefined.
    if (permission > Admin)
        throw std::out_of_range("Permissions::has: no privilege bit " + std::to_string(permission));
    return (m_bits & (1u << permission)) != 0;
}

DavObject::DavObject(const std::shared_ptr<DavCollection>& parent, const std::string& name,
                     const Net::URL& url)
    : m_baseFileName(name), m_url(url), m_parent(parent)
{
    // Copied once, at construction. getPermissions locks the parent, so a caller must not hold the
    // mutex of one of its children here.
    if (parent)
        m_permissions = parent->getPermissions();
}

// Does not touch the parent's mutex, so it can be used while a child of that folder is locked.
DavObject::DavObject(const std::shared_ptr<DavCollection>& parent, const std::string& name,
                     const Net::URL& url, const Permissions& permissions)
    : m_baseFileName(name), m_url(url), m_parent(parent), m_permissions(permissions)
{
}

DavObject::~DavObject() = default;

void DavObject::save(IStructuredWriter* writer) const
{
    std::lock_guard lock(m_mutex);
    writer->addAttributeString(s_nameAttribute, m_baseFileName);
    writer->addAttributeString(s_urlAttribute, m_url.toString());
    // The tag is left out when there is no local path, and load then leaves the path as it was.
    if (m_localPath && !m_localPath->empty()) {
        IStructuredWriter::Tag tag(writer, s_localFileTag);
        structuredSave(writer, *m_localPath);
    }
}

// Values missing from the reader keep what the object already has, and the result is true even
// when nothing was found.
bool DavObject::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    std::lock_guard lock(m_mutex);
    if (reader->hasAttribute(s_nameAttribute))
        setNameField(reader->getAttribute(s_nameAttribute));
    if (reader->hasAttribute(s_urlAttribute))
        m_url.fromCanonicalString(reader->getAttribute(s_urlAttribute));
    if (const auto localFile = reader->openTag(s_localFileTag)) {
        FileName path = m_localPath ? *m_localPath : FileName();
        structuredLoad(localFile, &path);
        setLocalPath(path);
    }
    return true;
}

void DavObject::setUrl(const Net::URL& url)
{
    setUrlField(url);
}

void DavObject::setBaseFilename(const std::string& name)
{
    setNameField(name);
}

// Not passed on to versions, so that an overriding setUrl can store the field first and then
// update what depends on it.
void DavObject::setUrlField(const Net::URL& url)
{
    std::lock_guard lock(m_mutex);
    m_url = url;
}

void DavObject::setNameField(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // An unchanged name must not flag the parent, or it would rebuild its name index for nothing.
    if (m_baseFileName == name)
        return;
    m_baseFileName = name;
    // Called with this object's mutex held, which is allowed only because childRenamed takes no
    // lock.
    if (const auto parent = m_parent.lock())
        parent->childRenamed();
}

// The owner is the folder by default; a version overrides this with its document, so hasOwner and
// hasParent can differ.
std::shared_ptr<DavObject> DavObject::getOwner()
{
    return getParent();
}

std::shared_ptr<const DavObject> DavObject::getOwner() const
{
    return getParent();
}

// Null stands for "not a document"; DavDocument overrides it, so callers test the result instead
// of casting.
std::shared_ptr<DavDocument> DavObject::toDocument()
{
    return {};
}

std::shared_ptr<DavDocumentVersion> DavObject::toDocumentVersion()
{
    return {};
}

bool DavObject::needsBasicUpdate(std::int64_t age) const
{
    std::lock_guard lock(m_mutex);
    return isStale(m_basicUpdateTime, age);
}

bool DavObject::needsFullUpdate(std::int64_t age) const
{
    std::lock_guard lock(m_mutex);
    return isStale(m_fullUpdateTime, age);
}

bool DavObject::needsChildUpdate(std::int64_t age) const
{
    std::lock_guard lock(m_mutex);
    return isStale(m_childUpdateTime, age);
}

bool DavObject::hasReadChildList() const
{
    std::lock_guard lock(m_mutex);
    return m_childListRead;
}

void DavObject::setBasicUpdateDone()
{
    std::lock_guard lock(m_mutex);
    m_basicUpdateTime = now();
}

void DavObject::setFullUpdateDone()
{
    std::lock_guard lock(m_mutex);
    // A full update covers the basic one, so both times move together.
    m_basicUpdateTime = m_fullUpdateTime = now();
}

void DavObject::setChildUpdateDone()
{
    std::lock_guard lock(m_mutex);
    m_childUpdateTime = now();
    m_childListRead = true;
}

void DavObject::setChildUpdateTime(std::int64_t time)
{
    std::lock_guard lock(m_mutex);
    m_childUpdateTime = time;
    // Zero also forgets that the list was read, unlike setNeedUpdate.
    m_childListRead = time != 0;
}

void DavObject::setNeedUpdate()
{
    std::lock_guard lock(m_mutex);
    // m_childListRead stays as it is: the child list becomes stale, but hasReadChildList still
    // tells that it was read once.
    m_basicUpdateTime = m_fullUpdateTime = m_childUpdateTime = 0;
}

void DavObject::setNeedUpdate(RecurseMode mode)
{
    // A copy of the child list costs allocations even when empty: ten thousand documents without versions
    // held the main thread for a second on a refresh.
    if (mode == Recursive && getChildCount() > 0)
        for (const auto& child : getChildren())
            child->setNeedUpdate(Recursive);
    setNeedUpdate();
}

Net::URL DavObject::getUrl() const
{
    std::lock_guard lock(m_mutex);
    return m_url;
}

std::string DavObject::getBaseFilename() const
{
    std::lock_guard lock(m_mutex);
    return m_baseFileName;
}

// Null for a root, and also once the parent has been destroyed, since the link is weak.
std::shared_ptr<DavCollection> DavObject::getParent() const
{
    std::lock_guard lock(m_mutex);
    return m_parent.lock();
}

// Changes the link only; the folders' child lists are not touched here.
void DavObject::setParent(const std::shared_ptr<DavCollection>& parent)
{
    std::lock_guard lock(m_mutex);
    m_parent = parent;
}

void DavObject::resetParent()
{
    setParent({});
}

// Starts at the parent, so an object is not its own parent, and a null object gives false. Without
// `recursive` only the direct parent is compared.
bool DavObject::hasParent(const std::shared_ptr<const DavObject>& object, bool recursive) const
{
    for (auto parent = getParent(); parent; parent = parent->getParent()) {
        if (parent == object)
            return true;
        if (!recursive)
            break;
    }
    return false;
}

// Follows getOwner instead of getParent: for a version of document D in folder F, hasOwner finds D
// directly and F when recursive, while hasParent does not find D.
bool DavObject::hasOwner(const std::shared_ptr<const DavObject>& object, bool recursive) const
{
    for (auto owner = getOwner(); owner; owner = owner->getOwner()) {
        if (owner == object)
            return true;
        if (!recursive)
            break;
    }
    return false;
}

std::recursive_mutex& DavObject::rootMutex() const
{
    const DavObject* top = this;
    // Keeps the folder that `top` points to alive while its own parent is read; an object without
    // a parent gives its own mutex.
    std::shared_ptr<DavCollection> keep;
    while (auto parent = top->getParent()) {
        keep = parent;
        top = keep.get();
    }
    // The root lives as long as the client; the caller locks its mutex right away.
    return top->m_mutex;
}

void DavObject::setProperty(const std::string& name, const std::shared_ptr<const IStructuredReader>& value)
{
    setProperty(PropertyName(name), PropertyValue(value));
}

void DavObject::setProperty(const PropertyName& name, const PropertyValue& value)
{
    std::lock_guard lock(m_mutex);
    m_properties.emplace(name, value);
}

void DavObject::removeProperty(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_properties.erase(name);
}

void DavObject::removeProperty(const std::string& name, bool recursive)
{
    // The children come first, from a copied list; the overload below then removes it from this
    // object.
    if (recursive)
        for (const auto& child : getChildren())
            child->removeProperty(name, true);
    removeProperty(name);
}

bool DavObject::hasProperty(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return m_properties.count(name) != 0;
}

// Null when the property is absent, where getPropertyString throws.
std::shared_ptr<const IStructuredReader> DavObject::getProperty(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_properties.find(name);
    return found == m_properties.end() ? nullptr : found->second.reader(found->first);
}

std::string DavObject::getPropertyString(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_properties.find(name);
    // A property that is present but whose value tests false is treated like a missing one.
    if (found == m_properties.end() || !found->second)
        throw VelLox::Exception("Property not found:" + name);
    return found->second.getUtf8();
}

// Only the presence of the property counts; its value is not read.
bool DavObject::isCheckedOut() const
{
    return hasProperty(WebDAV::PropertyNames::CheckedOut);
}

bool DavObject::isCheckedIn() const
{
    return hasProperty(WebDAV::PropertyNames::CheckedIn);
}

void DavObject::setPermissions(const Permissions& permissions)
{
    std::lock_guard lock(m_mutex);
    m_permissions = permissions;
}

Permissions DavObject::getPermissions() const
{
    std::lock_guard lock(m_mutex);
    return m_permissions;
}

bool DavObject::hasPermission(Permissions::Permission permission) const
{
    std::lock_guard lock(m_mutex);
    return m_permissions.has(permission);
}

void DavObject::setLocalPath(const FileName& path)
{
    std::lock_guard lock(m_mutex);
    // An empty path is stored as null, so an object without one carries just a pointer;
    // getLocalPath turns null back into an empty path.
    m_localPath = path.empty() ? nullptr : std::make_unique<FileName>(path);
}

FileName DavObject::getLocalPath() const
{
    std::lock_guard lock(m_mutex);
    return m_localPath ? *m_localPath : FileName();
}

// Independent of the local path: setting either one leaves the other alone.
void DavObject::setDownloaded(bool downloaded)
{
    std::lock_guard lock(m_mutex);
    m_downloaded = downloaded;
}

bool DavObject::getDownloaded() const
{
    std::lock_guard lock(m_mutex);
    return m_downloaded;
}

} // namespace VelLox::DavClient
