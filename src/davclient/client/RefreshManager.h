#pragma once

#include "common/FileName.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/PropResults.h"
#include "netlib/URL.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace VelLox {
class ASyncJobQueue;
}

namespace VelLox::Net {
class RequestOwner;
class HttpClientConnection;
class HttpResponseException;
class SocketException;
} // namespace VelLox::Net

namespace VelLox::DavClient {

class DavObject;
class DavCollection;
class DavDocument;
class PropFinder;
class ClientPROPFIND;

// The names every basic and child read asks for, by kind of object; built once, read-only afterwards.
class BaseProperties
{
public:
    static const std::set<std::string>& documentProperties();
    static const std::set<std::string>& folderProperties();
    static const std::set<std::string>& versionProperties();
};

// Keeps the cached tree of one server current: re-reads stale objects, folder listings, subtrees and
// version lists, merges the answers into the existing objects and tells the listeners. The "request"
// operations queue a job on the client's job queue; the "run" operations work on the caller's thread and
// report every failure to the listeners instead of throwing.
class RefreshManager : public std::enable_shared_from_this<RefreshManager>
{
public:
    // An empty object pointer means the refresh failed and the exception describes why.
    using Listener = std::function<void(const std::shared_ptr<DavObject>&, const DavClientException&)>;

    static constexpr std::int64_t s_defaultAge = 1800;

    RefreshManager(std::shared_ptr<ASyncJobQueue> jobQueue,
                   std::shared_ptr<Net::HttpClientConnection> connection,
                   std::shared_ptr<DavCollection> root);
    static std::shared_ptr<RefreshManager> create(std::shared_ptr<ASyncJobQueue> jobQueue,
                                                  std::shared_ptr<Net::HttpClientConnection> connection,
                                                  std::shared_ptr<DavCollection> root);
    ~RefreshManager();

    RefreshManager(const RefreshManager&) = delete;
    RefreshManager& operator=(const RefreshManager&) = delete;

    boost::signals2::connection addListener(const Listener& listener);
    void removeListener(const boost::signals2::connection& connection);

    void addBasicProperty(const std::string& name);
    void removeBasicProperty(const std::string& name);
    std::set<std::string> getBasicProperties() const;

    const std::shared_ptr<DavCollection>& getRoot() const { return m_root; }
    const std::shared_ptr<Net::HttpClientConnection>& getConnection() const { return m_connection; }
    std::int64_t getAge() const { return m_age; }

    // False for an empty pointer; true for the root and for objects that have it among their ancestors.
    bool isValidDavObject(const std::shared_ptr<const DavObject>& object) const;

    // Queued refreshes, each only when the object is stale at the manager's age.
    void requestBasicUpdate(const std::shared_ptr<DavObject>& object);
    void requestFullUpdate(const std::shared_ptr<DavObject>& object);
    bool requestChildUpdate(const std::shared_ptr<DavCollection>& folder);
    bool requestChildUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavCollection>& folder);
    void requestVersionsUpdate(const std::shared_ptr<DavDocument>& document);
    // Gives up every queued read for good, at a logout: the one in flight is broken off, those still
    // queued end without a request, later requests are dropped, and none of them reports a failure. Any
    // thread but the job queue's; returns once the read in flight has been aborted.
    void abandonUpdates();
    // Breaks off the reads queued or in flight now, as the user's Cancel of a listing that does not come:
    // the one in flight ends, those still queued end without a request, none reports a failure and their
    // objects stay stale, so that the next look at them reads them again. Reads asked for later go out as
    // usual. Any thread but the job queue's; returns at once.
    void cancelUpdates();

    // Immediate refreshes; they never throw.
    void runBasicUpdate(const std::shared_ptr<DavObject>& object);
    void runBasicUpdate(const std::shared_ptr<DavObject>& object, std::int64_t age);
    void runFullUpdate(const std::shared_ptr<DavObject>& object);
    void runFullUpdate(const std::shared_ptr<DavObject>& object, std::int64_t age);
    void runChildUpdate(const std::shared_ptr<DavCollection>& folder);
    void runChildUpdate(const std::shared_ptr<DavCollection>& folder, std::int64_t age);
    void runChildUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavCollection>& folder);
    void runBasicUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavObject>& object);
    void runVersionsUpdate(const std::shared_ptr<DavDocument>& document, std::int64_t age);

    // These throw what the request throws and call no listener for the object itself.
    bool tryBasicUpdate(const std::shared_ptr<DavObject>& object, std::int64_t age);
    bool tryChildUpdate(const std::shared_ptr<DavCollection>& folder, std::int64_t age);
    // The version list of the document, when stale at that age: true when it was read now.
    bool tryVersionsUpdate(const std::shared_ptr<DavDocument>& document, std::int64_t age);
    // One depth-1 read merged into the folder, stale or not.
    void updateChildren(const std::shared_ptr<DavCollection>& folder);
    // The merge step of updateChildren: the listing `items` of the folder at `folderUrl` becomes its
    // children, in listing order, keeping the objects of children that are listed again.
    void mergeChildren(const std::shared_ptr<DavCollection>& folder, const Net::URL& folderUrl,
                       const std::vector<PropResults::Item>& items);
    // One depth-infinity read when the folder or a folder below it is stale; nothing is removed.
    void runRecursiveChildUpdate(const std::shared_ptr<DavCollection>& folder, std::int64_t age);
    void updateVersionTree(const std::shared_ptr<DavDocument>& document);

    // Walk from the root by decoded components, re-reading each folder's children when stale (always
    // when forced). Empty when a component is missing; read errors go to the listeners.
    std::shared_ptr<DavCollection> getFolder(const UrlName& path, bool force);
    std::shared_ptr<DavDocument> getDocument(const UrlName& path, bool force);

    void notifyObjectListeners(const std::shared_ptr<DavObject>& object);
    void notifyObjectListeners(const std::exception& error, const std::shared_ptr<DavObject>& object);
    void notifyObjectListeners(const Net::SocketException& error, const std::shared_ptr<DavObject>& object);
    void notifyObjectListeners(const Net::HttpResponseException& error,
                               const std::shared_ptr<DavObject>& object);

private:
    struct Signal;

    void notify(const std::shared_ptr<DavObject>& object, const DavClientException& error);
    void markFailed(const std::shared_ptr<DavObject>& object);
    // The depth-1 read of a folder never listed: its first children are merged and told to the listeners
    // while the rest of the reply is still being read.
    void sendShowingFirstChildren(ClientPROPFIND& request, const std::shared_ptr<DavCollection>& folder,
                                  const Net::URL& url);
    // `complete` false: the items are the first part of a listing, so the children not (yet) among them stay.
    void mergeChildren(const std::shared_ptr<DavCollection>& folder, const Net::URL& folderUrl,
                       const std::vector<PropResults::Item>& items, bool complete);
    bool tryBasicUpdate(const std::shared_ptr<DavObject>& object, std::int64_t age,
                        const std::set<std::string>& extraNames);
    void dispatchBasicUpdater(const std::shared_ptr<DavObject>& object,
                              const std::set<std::string>& extraNames);
    template <typename F>
    void reportErrors(const std::shared_ptr<DavObject>& object, const char* where, F&& body);
    // Tells the listeners of the exception being handled.
    void reportError(const std::shared_ptr<DavObject>& object, const char* where);
    // Queues the read under the manager's request owner of the moment, so that abandonUpdates and
    // cancelUpdates can break it off.
    template <typename F> void queue(F&& read, int priority);
    std::shared_ptr<Net::RequestOwner> requestOwner() const;
    // The read running on this thread was given up: its failure is no failure.
    bool givenUp() const;

    std::shared_ptr<ASyncJobQueue> m_jobQueue;
    std::shared_ptr<Net::HttpClientConnection> m_connection;
    std::shared_ptr<DavCollection> m_root;
    std::unique_ptr<Signal> m_listeners;
    std::set<std::string> m_basicProperties;
    mutable std::mutex m_basicPropertiesMutex;
    std::int64_t m_age = s_defaultAge;
    std::shared_ptr<Net::RequestOwner> m_requestOwner;
    mutable std::mutex m_requestOwnerMutex;
    std::atomic<bool> m_abandoned{false};
};

// The object's URL, completed with the connection's scheme, server and port when it has no server.
Net::URL getDavUrl(const std::shared_ptr<Net::HttpClientConnection>& connection,
                   const std::shared_ptr<const DavObject>& object);

// Adds the column names of the nearest folder (from `folder` up) that carries view columns.
void addViewColumns(PropFinder& request, const std::shared_ptr<DavCollection>& folder);

// Whether the folder or any folder below it needs a child update at that age.
bool needsRecursiveUpdate(const std::shared_ptr<DavCollection>& folder, std::int64_t age);

// Finds or creates the object of the URL's path below `start`, making missing folders on the way.
std::shared_ptr<DavObject> getDavObject(const std::shared_ptr<DavCollection>& start, const Net::URL& url,
                                        bool isFolder);

} // namespace VelLox::DavClient
