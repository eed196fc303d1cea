#pragma once

#include "davclient/client/DavObject.h"

#include <map>

namespace VelLox::DavClient {

class DavDocument : public DavObject, public std::enable_shared_from_this<DavDocument>
{
public:
    using VersionMap = std::map<VersionID, std::shared_ptr<DavDocumentVersion>>;

    DavDocument(const std::shared_ptr<DavCollection>& parent, const std::string& name, const Net::URL& url);

    void setUrl(const Net::URL& url) override;
    void setBaseFilename(const std::string& name) override;
    bool hasDocument() const override { return true; }
    bool isCollection() const override { return false; }
    bool isVersionable() const override { return true; }
    bool isDocumentVersion() const override { return false; }
    std::deque<std::shared_ptr<DavObject>> getChildren() const override;
    std::size_t getChildCount() const override;
    std::shared_ptr<const DavCollection> getCollection() const override;
    std::shared_ptr<DavCollection> getCollection() override;
    std::shared_ptr<DavDocument> toDocument() override;
    void removeChild(const std::shared_ptr<DavObject>& object) override;
    void dispatch(Dispatcher* dispatcher) override;
    void rebuildVersions() override;

    // The version with that number when there is one (its URL unchanged), else a new one at `url`.
    std::shared_ptr<DavDocumentVersion> addVersion(const VersionID& id, const Net::URL& url);
    std::shared_ptr<DavDocumentVersion> getVersion(const VersionID& id) const;
    // In ascending order; 0 and below give the first, empty at or beyond the count.
    std::shared_ptr<DavDocumentVersion> getVersion(std::int32_t position) const;
    // For a caller that holds propertyMutex().
    VersionMap::const_iterator versionBegin() const { return versions().begin(); }
    VersionMap::const_iterator versionEnd() const { return versions().end(); }

private:
    const VersionMap& versions() const;

    // Made with the first version: most cached documents never have their versions read, and an empty
    // map is six words in every one of them.
    std::unique_ptr<VersionMap> m_versions;
};

// One stored version of a document; its name is the document's and its parent the document's folder.
class DavDocumentVersion : public DavObject, public std::enable_shared_from_this<DavDocumentVersion>
{
public:
    DavDocumentVersion(const std::shared_ptr<DavDocument>& document, const Net::URL& url);
    // With the folder's permissions read beforehand, for a caller that holds the document's mutex.
    DavDocumentVersion(const std::shared_ptr<DavDocument>& document, const Net::URL& url,
                       const Permissions& permissions);

    bool hasDocument() const override { return true; }
    bool isCollection() const override { return false; }
    bool isVersionable() const override { return false; }
    bool isDocumentVersion() const override { return true; }
    std::shared_ptr<DavObject> getOwner() override;
    std::shared_ptr<const DavObject> getOwner() const override;
    std::deque<std::shared_ptr<DavObject>> getChildren() const override { return {}; }
    std::size_t getChildCount() const override { return 0; }
    std::shared_ptr<const DavCollection> getCollection() const override;
    std::shared_ptr<DavCollection> getCollection() override;
    std::shared_ptr<DavDocumentVersion> toDocumentVersion() override;
    void removeChild(const std::shared_ptr<DavObject>&) override {}
    void dispatch(Dispatcher* dispatcher) override;

    // From the version-name property; number 0 without one.
    VersionID getVersionID() const;

private:
    std::weak_ptr<DavDocument> m_document;
};

} // namespace VelLox::DavClient
