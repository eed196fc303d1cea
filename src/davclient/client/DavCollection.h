#pragma once

#include "davclient/client/DavObject.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace VelLox::DavClient {

// A server folder with its sub-folders and documents in the order the server last listed them. Names
// are found and created without regard to letter case.
class DavCollection : public DavObject, public std::enable_shared_from_this<DavCollection>
{
public:
    using CollectionList = std::vector<std::shared_ptr<DavCollection>>;
    using DocumentList = std::vector<std::shared_ptr<DavDocument>>;

    // A parentless folder at `url` joined with "/".
    static std::shared_ptr<DavCollection> createRoot(const Net::URL& url);

    DavCollection(const std::shared_ptr<DavCollection>& parent, const std::string& name, const Net::URL& url);

    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    void setUrl(const Net::URL& url) override;
    void setBaseFilename(const std::string& name) override;
    bool hasDocument() const override { return false; }
    bool isCollection() const override { return true; }
    bool isVersionable() const override { return false; }
    bool isDocumentVersion() const override { return false; }
    std::deque<std::shared_ptr<DavObject>> getChildren() const override;
    std::size_t getChildCount() const override;
    std::shared_ptr<const DavCollection> getCollection() const override;
    std::shared_ptr<DavCollection> getCollection() override;
    void removeChild(const std::shared_ptr<DavObject>& object) override;
    void dispatch(Dispatcher* dispatcher) override;
    void rebuildVersions() override;
    // Takes the object out of its current folder and appends it here; its URL and name stay for the
    // caller to set.
    virtual void moveChild(const std::shared_ptr<DavObject>& object);

    std::shared_ptr<DavCollection> findCollectionByName(const std::string& name) const;
    std::shared_ptr<DavDocument> findDocumentByName(const std::string& name) const;
    bool hasChildWithName(const std::string& name) const;
    std::shared_ptr<DavCollection> createCollection(const std::string& name);
    std::shared_ptr<DavCollection> createCollection(const std::string& name, const Net::URL& url);
    std::shared_ptr<DavDocument> createDocument(const std::string& name);
    std::shared_ptr<DavDocument> createDocument(const std::string& name, const Net::URL& url);
    std::shared_ptr<DavCollection> findSubFolderByName(const FileName& path);

    // The iterators and lists are for a caller that holds propertyMutex().
    CollectionList::const_iterator collectionBegin() const { return getCollectionList().begin(); }
    CollectionList::const_iterator collectionEnd() const { return getCollectionList().end(); }
    DocumentList::const_iterator documentBegin() const { return getDocumentList().begin(); }
    DocumentList::const_iterator documentEnd() const { return getDocumentList().end(); }
    const CollectionList& getCollectionList() const;
    const DocumentList& getDocumentList() const;

    // Empties both lists (the children keep their parent links) and makes the folder stale.
    void removeAll();
    void swapChildren(CollectionList& collections, DocumentList& documents);
    // Appends a folder or document made with this folder as its parent, without looking for a child of
    // the same name: for a caller that has looked already, so filling a large folder stays linear.
    void appendNewChild(const std::shared_ptr<DavObject>& child);

    // A child's name changed: the name index is rebuilt before its next use. Takes no lock, as the child
    // calls it holding its own.
    void childRenamed() { m_childRenamed.store(true, std::memory_order_release); }

private:
    // Takes the very object out of its list; the caller holds this folder's and the object's mutex.
    bool eraseChild(const std::shared_ptr<DavObject>& object);
    void pushChild(const std::shared_ptr<DavObject>& child);

    // Children by case-folded name, first of a name only, so that placing many children one by one (search
    // results, uploads, copies, the trash) costs one look-up each rather than a walk of the folder. Built
    // on the first look-up and kept while children are added and removed; `m_namesakes` counts the children
    // a namesake before them hides, so that removing an indexed one knows whether another must take its
    // place. The caller holds m_mutex.
    struct NameIndex
    {
        std::unordered_map<std::string, DavCollection*> collections;
        std::unordered_map<std::string, DavDocument*> documents;
        std::size_t namesakes = 0;
        bool built = false;
    };
    NameIndex& nameIndex() const;
    void indexChild(DavObject* child) const;
    void dropIndex() const;

    // A removed child leaves an empty slot, found from where the last one was taken, so that emptying a
    // folder one child at a time (moves to the trash, removals) does not shift the list each time. The
    // slots go before anything reads the lists, and once they outnumber the children.
    struct Holes
    {
        std::size_t count = 0;
        std::size_t hint = 0;
    };
    void settle() const;

    mutable CollectionList m_collections;
    mutable DocumentList m_documents;
    mutable Holes m_collectionHoles;
    mutable Holes m_documentHoles;
    mutable NameIndex m_index;
    mutable std::atomic<bool> m_childRenamed{false};
};

// Equal after Unicode case folding (common/CaseFold.h), as every namesake check compares.
bool namesEqualIgnoringCase(const std::string& a, const std::string& b);

} // namespace VelLox::DavClient
