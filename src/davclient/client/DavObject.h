#pragma once

#include "common/FileName.h"
#include "common/IStructuredSerializable.h"
#include "davclient/client/PropertyList.h"
#include "netlib/URL.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace VelLox {
class IStructuredReader;
}

namespace VelLox::DavClient {

class DavCollection;
class DavDocument;
class DavDocumentVersion;

// A version name and its number; ordered and compared by the number alone.
class VersionID
{
public:
    VersionID() = default;
    // A text that is not a whole decimal integer gives number 1 and name "1".
    explicit VersionID(const std::string& name);

    const std::string& getName() const { return m_name; }
    std::int32_t getNumber() const { return m_number; }

    bool operator<(const VersionID& other) const { return m_number < other.m_number; }
    bool operator==(const VersionID& other) const { return m_number == other.m_number; }

private:
    std::string m_name = "0";
    std::int32_t m_number = 0;
};

// The current user's privileges on one object.
class Permissions
{
public:
    enum Permission : unsigned { Read = 0, Write = 1, Delete = 2, Admin = 3 };

    // Raises std::out_of_range for a bit above 3.
    bool has(unsigned permission) const;
    void set(Permission permission) { m_bits |= 1u << permission; }
    void clear() { m_bits = 0; }
    bool operator==(const Permissions& other) const { return m_bits == other.m_bits; }

private:
    unsigned m_bits = 0;
};

enum RecurseMode { NonRecursive = 0, Recursive = 1 };

// One cached server object: folder, document or version. Every field the worker and the interface share
// is read and written under the object's recursive mutex. Where two objects are locked, the folder is
// locked before its child, and the root's mutex before any other.
class DavObject : public virtual IStructuredDeserializable
{
public:
    using PropertyMap = PropertyList;

    class Dispatcher
    {
    public:
        virtual ~Dispatcher() = default;
        virtual void process(const std::shared_ptr<DavCollection>& collection) = 0;
        virtual void process(const std::shared_ptr<DavDocument>& document) = 0;
        virtual void process(const std::shared_ptr<DavDocumentVersion>& version) = 0;
    };

    ~DavObject() override;

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    virtual void setUrl(const Net::URL& url);
    virtual void setBaseFilename(const std::string& name);
    virtual bool hasDocument() const = 0;
    virtual bool isCollection() const = 0;
    virtual bool isVersionable() const = 0;
    virtual bool isDocumentVersion() const = 0;
    virtual std::shared_ptr<DavObject> getOwner();
    virtual std::shared_ptr<const DavObject> getOwner() const;
    virtual std::deque<std::shared_ptr<DavObject>> getChildren() const = 0;
    virtual std::size_t getChildCount() const = 0;
    virtual std::shared_ptr<const DavCollection> getCollection() const = 0;
    virtual std::shared_ptr<DavCollection> getCollection() = 0;
    virtual std::shared_ptr<DavDocument> toDocument();
    virtual std::shared_ptr<DavDocumentVersion> toDocumentVersion();
    virtual void removeChild(const std::shared_ptr<DavObject>& object) = 0;
    virtual void dispatch(Dispatcher* dispatcher) = 0;
    // Brings the URLs of the versions below in line with their documents' URLs.
    virtual void rebuildVersions() {}

    // True when never done or done at least `age` seconds ago.
    bool needsBasicUpdate(std::int64_t age) const;
    bool needsFullUpdate(std::int64_t age) const;
    bool needsChildUpdate(std::int64_t age) const;
    // True once the child list has been read, also while it is marked stale since: the list then holds
    // what was read, with what this client has added or removed since.
    bool hasReadChildList() const;
    void setBasicUpdateDone();
    void setFullUpdateDone();
    void setChildUpdateDone();
    // When the child list was last read, in seconds since the epoch (std::time's clock; 0: never), for a
    // test of the refresh age that does not wait.
    void setChildUpdateTime(std::int64_t time);
    void setNeedUpdate();
    void setNeedUpdate(RecurseMode mode);

    Net::URL getUrl() const;
    std::string getBaseFilename() const;

    std::shared_ptr<DavCollection> getParent() const;
    void resetParent();
    bool hasParent(const std::shared_ptr<const DavObject>& object, bool recursive) const;
    bool hasOwner(const std::shared_ptr<const DavObject>& object, bool recursive) const;

    std::recursive_mutex& propertyMutex() const { return m_mutex; }
    std::recursive_mutex& rootMutex() const;

    void setProperty(const std::string& name, const std::shared_ptr<const IStructuredReader>& value);
    void setProperty(const PropertyName& name, const PropertyValue& value);
    void removeProperty(const std::string& name);
    void removeProperty(const std::string& name, bool recursive);
    bool hasProperty(const std::string& name) const;
    std::shared_ptr<const IStructuredReader> getProperty(const std::string& name) const;
    // Raises VelLox::Exception "Property not found:<name>".
    std::string getPropertyString(const std::string& name) const;
    // The caller holds propertyMutex() while it uses the list.
    PropertyMap& getProperties() { return m_properties; }
    PropertyMap* getPropertiesPtr() { return &m_properties; }

    bool isCheckedOut() const;
    bool isCheckedIn() const;

    void setPermissions(const Permissions& permissions);
    Permissions getPermissions() const;
    bool hasPermission(Permissions::Permission permission) const;

    void setLocalPath(const FileName& path);
    FileName getLocalPath() const;
    void setDownloaded(bool downloaded);
    bool getDownloaded() const;

protected:
    DavObject(const std::shared_ptr<DavCollection>& parent, const std::string& name, const Net::URL& url);
    DavObject(const std::shared_ptr<DavCollection>& parent, const std::string& name, const Net::URL& url,
              const Permissions& permissions);

    // The parent link is written by the folder that lists the object, under both mutexes.
    void setParent(const std::shared_ptr<DavCollection>& parent);
    void setUrlField(const Net::URL& url);
    void setNameField(const std::string& name);

    std::int64_t m_basicUpdateTime = 0;
    std::int64_t m_fullUpdateTime = 0;
    std::int64_t m_childUpdateTime = 0;
    bool m_childListRead = false;
    std::string m_baseFileName;
    Net::URL m_url;
    std::weak_ptr<DavCollection> m_parent;
    PropertyMap m_properties;
    Permissions m_permissions;
    bool m_downloaded = false;
    // Set for the few objects that have a local copy; null stands for the empty path.
    std::unique_ptr<FileName> m_localPath;
    mutable std::recursive_mutex m_mutex;

    friend class DavCollection;
    friend class DavDocument;
};

} // namespace VelLox::DavClient
