/*
 * Keeps what a refresh needs at hand: the shared job queue, connection and root collection given
 * at construction, a Boost.Signals2 registry of listeners and a set of basic property names. A
 * caller registers through addListener and keeps the connection it gets back, since removeListener
 * works from that handle alone. The property names are shared state, so each access to them takes
 * m_basicPropertiesMutex, while the signal does its own locking. The two sides are independent:
 * changing the names notifies no listener.
 */
#include "davclient/RefreshManager.h"

#include "common/ASyncJobQueue.h"
#include "davclient/DavCollection.h"
#include "davclient/DavDocument.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpResponseException.h"
#include "netlib/SocketException.h"

#include <boost/signals2/signal.hpp>

namespace VelLox::DavClient {

// The nested type is completed only here, so the Boost signal stays an implementation detail of
// this source file. Code that creates or destroys it has to sit below this definition.
struct RefreshManager::Signal
{
    // Slots take both arguments by value: a slot holds its own reference to the object while it
    // runs, but a class derived from DavClientException is sliced to that base.
    boost::signals2::signal<void(std::shared_ptr<DavObject>, DavClientException)> signal;
};

// The function-local static is built once, on the first call, even when several threads arrive
// together. Callers may keep the reference, as every call returns the same set.
const std::set<std::string>& BaseProperties::documentProperties() { static const std::set<std::string> s; return s; }
const std::set<std::string>& BaseProperties::folderProperties() { static const std::set<std::string> s; return s; }
const std::set<std::string>& BaseProperties::versionProperties() { static const std::set<std::string> s; return s; }

// The pointers are taken by value and moved, so a caller that hands over its own pointer costs no
// extra reference count. The signal is created here too, so addListener can use m_listeners
// without a check.
RefreshManager::RefreshManager(std::shared_ptr<ASyncJobQueue> jobQueue,
                               std::shared_ptr<Net::HttpClientConnection> connection,
                               std::shared_ptr<DavCollection> root)
    : m_jobQueue(std::move(jobQueue)), m_connection(std::move(connection)), m_root(std::move(root)),
      m_listeners(std::make_unique<Signal>())
{
}

std::shared_ptr<RefreshManager> RefreshManager::create(std::shared_ptr<ASyncJobQueue> jobQueue,
                                                       std::shared_ptr<Net::HttpClientConnection> connection,
                                                       std::shared_ptr<DavCollection> root)
{
    return std::make_shared<RefreshManager>(std::move(jobQueue), std::move(connection), std::move(root));
}

// Defaulted here and not in the class, because deleting the Signal needs its complete type.
// Destroying the signal disconnects its slots; a connection still held by a caller then merely
// reports that it is disconnected.
RefreshManager::~RefreshManager() = default;

boost::signals2::connection RefreshManager::addListener(const Listener& listener)
{
    // Dropping the returned connection does not unregister the listener. Connecting the same
    // listener twice makes two slots with separate connections, and each must be disconnected.
    return m_listeners->signal.connect(listener);
}
// Disconnecting twice, or with a default-constructed connection, does nothing. A slot already
// running on another thread may still finish after this returns.
void RefreshManager::removeListener(const boost::signals2::connection& connection) { connection.disconnect(); }
void RefreshManager::addBasicProperty(const std::string& name)
{
    std::lock_guard lock(m_basicPropertiesMutex);
    // Names are not counted: after adding one twice, a single removeBasicProperty takes it out.
    m_basicProperties.insert(name);
}
void RefreshManager::removeBasicProperty(const std::string& name)
{
    std::lock_guard lock(m_basicPropertiesMutex);
    m_basicProperties.erase(name);
}
std::set<std::string> RefreshManager::getBasicProperties() const
{
    std::lock_guard lock(m_basicPropertiesMutex);
    // The copy is made while the lock is still held, so the caller can iterate over it without
    // locking and does not see later changes.
    return m_basicProperties;
}
bool RefreshManager::isValidDavObject(const std::shared_ptr<const DavObject>&) const { return false; }
void RefreshManager::requestBasicUpdate(const std::shared_ptr<DavObject>&) {}
void RefreshManager::requestFullUpdate(const std::shared_ptr<DavObject>&) {}
bool RefreshManager::requestChildUpdate(const std::shared_ptr<DavCollection>&) { return false; }
bool RefreshManager::requestChildUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavCollection>&) { return false; }
void RefreshManager::requestVersionsUpdate(const std::shared_ptr<DavDocument>&) {}
void RefreshManager::runBasicUpdate(const std::shared_ptr<DavObject>&) {}
void RefreshManager::runBasicUpdate(const std::shared_ptr<DavObject>&, std::int64_t) {}
void RefreshManager::runFullUpdate(const std::shared_ptr<DavObject>&) {}
void RefreshManager::runFullUpdate(const std::shared_ptr<DavObject>&, std::int64_t) {}
void RefreshManager::runChildUpdate(const std::shared_ptr<DavCollection>&) {}
void RefreshManager::runChildUpdate(const std::shared_ptr<DavCollection>&, std::int64_t) {}
void RefreshManager::runChildUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavCollection>&) {}
void RefreshManager::runBasicUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavObject>&) {}
void RefreshManager::runVersionsUpdate(const std::shared_ptr<DavDocument>&, std::int64_t) {}
bool RefreshManager::tryBasicUpdate(const std::shared_ptr<DavObject>&, std::int64_t) { return false; }
bool RefreshManager::tryChildUpdate(const std::shared_ptr<DavCollection>&, std::int64_t) { return false; }
void RefreshManager::updateChildren(const std::shared_ptr<DavCollection>&) {}
void RefreshManager::runRecursiveChildUpdate(const std::shared_ptr<DavCollection>&, std::int64_t) {}
void RefreshManager::updateVersionTree(const std::shared_ptr<DavDocument>&) {}
std::shared_ptr<DavCollection> RefreshManager::getFolder(const UrlName&, bool) { return {}; }
std::shared_ptr<DavDocument> RefreshManager::getDocument(const UrlName&, bool) { return {}; }
void RefreshManager::notifyObjectListeners(const std::shared_ptr<DavObject>&) {}
void RefreshManager::notifyObjectListeners(const std::exception&, const std::shared_ptr<DavObject>&) {}
void RefreshManager::notifyObjectListeners(const Net::SocketException&, const std::shared_ptr<DavObject>&) {}
void RefreshManager::notifyObjectListeners(const Net::HttpResponseException&, const std::shared_ptr<DavObject>&) {}

Net::URL getDavUrl(const std::shared_ptr<Net::HttpClientConnection>&, const std::shared_ptr<const DavObject>&) { return {}; }
void addViewColumns(PropFinder&, const std::shared_ptr<DavCollection>&) {}
bool needsRecursiveUpdate(const std::shared_ptr<DavCollection>&, std::int64_t) { return false; }
std::shared_ptr<DavObject> getDavObject(const std::shared_ptr<DavCollection>&, const Net::URL&, bool) { return {}; }

} // namespace VelLox::DavClient
