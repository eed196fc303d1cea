/*
 * Holds one user's session with a WebDAV server: the connection, the cached tree of folders and
 * documents, the job queue and the refresh manager that keeps the tree current. create() builds
 * the queue and the connection, setConnection() adds the root and the manager, and closedown()
 * takes them apart again. Refreshes go through the manager, either queued or on the caller's
 * thread, and their results reach the listeners. The permission queries combine capabilities,
 * object permissions and checkout state. Two mutexes guard shared state: m_refreshMutex the
 * manager pointer, m_mutex the definitions, users, capabilities and similar settings.
 */
#include "davclient/client/WebDavClient.h"

#include "common/ASyncJobQueue.h"
#include "common/Exception.h"
#include "common/Logger.h"
#include "common/StringUtil.h"
#include "common/System.h"
#include "davclient/client/ClientConfig.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ColumnView.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/LogoutRequest.h"
#include "davclient/client/RefreshManager.h"
#include "davlib/Extension.h"
#include "davlib/MetaTagParser.h"
#include "davlib/PropPatchProperties.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"
#include "netlib/UrlTokenizer.h"

#include <boost/algorithm/string/predicate.hpp>

#include <future>
#include <vector>

namespace VelLox::DavClient {

namespace {

// Flags that hold for every user, whatever the capability list says.
constexpr std::uint32_t s_alwaysGrantedMask = 0xe60003;

// One code of the server's capability list and the flag it switches on; splitUserCapabilities()
// compares the codes by exact text.
struct CapabilityCode
{
    const char* code;
    WebDavClient::CapabilityFlag flag;
};

// A code without a row here is ignored by splitUserCapabilities(), so a new capability needs a row
// as well as its flag.
constexpr CapabilityCode s_capabilityCodes[] = {
    {"ADDD", WebDavClient::AddDocument},     {"ADDF", WebDavClient::AddFolder},
    {"EDITF", WebDavClient::EditFolder},     {"VIEW", WebDavClient::View},
    {"CHKOUT", WebDavClient::CheckOut},      {"CHKIN", WebDavClient::CheckIn},
    {"CAN", WebDavClient::CancelCheckOut},   {"DELD", WebDavClient::DeleteDocument},
    {"DELF", WebDavClient::DeleteFolder},    {"REND", WebDavClient::RenameDocument},
    {"RENF", WebDavClient::RenameFolder},    {"HIST", WebDavClient::ViewHistory},
    {"SUB", WebDavClient::Subscribe},        {"UNSUB", WebDavClient::UnSubscribe},
    {"PERM", WebDavClient::EditPermissions}, {"AQRY", WebDavClient::AdvancedQuery},
    {"SQRY", WebDavClient::SimpleQuery},
};

// The flags past the mask hold only for "ALL".
constexpr std::size_t s_maskedFlagCount = WebDavClient::GroupsAndUsers;

// Compares without regard to case and is false for an empty pointer.
bool urlPathIs(const std::shared_ptr<const DavObject>& object, const UrlName& folder)
{
    return object && boost::iequals(object->getUrl().getUrlPath(), folder.str());
}

// The object must not be empty. One without a parent, such as the root, gives false.
bool parentDeletable(const std::shared_ptr<const DavObject>& object)
{
    auto parent = object->getParent();
    return parent && parent->hasPermission(Permissions::Delete);
}

// Waits for a connection callback; its error code is not examined.
template <typename Start> void waitForCallback(Start start)
{
    // The callback refers to this local promise, so the function must not return before it has
    // run. It must run exactly once: if it never comes, the wait has no end, and a second
    // set_value() would throw.
    std::promise<void> done;
    auto finished = done.get_future();
    start([&done](const boost::system::error_code&) { done.set_value(); });
    finished.wait();
}

const std::string s_templateEnding = ".template.xml";
const std::string s_savedSearchFile = "searches";

} // namespace

// A folder without the property gives an empty list rather than an error.
Properties::MetaTagList getFileMetaTags(const std::shared_ptr<const DavCollection>& folder,
                                        const Properties::PropertyDefList& definitions)
{
    auto property = folder->getProperty(WebDAV::PropertyNames::FileMetaTags);
    if (!property)
        return {};
    return Properties::MetaTagParser::readMetaTagProperty(property, definitions);
}

OrderedPropertyNameList getPropertyOrder(const std::shared_ptr<const DavCollection>& folder,
                                         const Properties::PropertyDefList&)
{
    // Stays empty when the folder carries no order property; the definitions passed in have no
    // influence.
    OrderedPropertyNameList order;
    if (auto property = folder->getProperty(WebDAV::PropertyNames::FolderMetaTagOrder))
        order.load(property);
    return order;
}

std::shared_ptr<WebDavClient> WebDavClient::create(LocalFilesFlag flag)
{
    // init() runs only once a shared_ptr owns the client, since shared_from_this() does not work
    // inside a constructor.
    std::shared_ptr<WebDavClient> client(new WebDavClient(flag));
    client->init();
    return client;
}

WebDavClient::WebDavClient(LocalFilesFlag flag) : m_localFilesFlag(flag) {}

WebDavClient::~WebDavClient()
{
    // By now no shared_ptr owns the client, so nothing reached from closedown() may call
    // shared_from_this(), and the manager's listener can no longer lock its weak reference.
    closedown();
}

// Creates neither root nor manager: those need a server URL and come with setConnection(). The
// definition lists are filled here already, so that they can be used before there is a connection.
void WebDavClient::init()
{
    m_jobQueue = std::make_shared<ASyncJobQueue>();
    m_connection = std::make_shared<Net::HttpClientConnection>();
    createAllProps();
}

void WebDavClient::setServices(const std::shared_ptr<IClientServices>& services)
{
    // Asked for before the lock is taken, so that the services can call back into the client. An
    // existing configuration is kept: installing services again does not reset it.
    auto defaults = services->createDefaultQuickSearchConfig();
    std::lock_guard lock(m_mutex);
    m_services = services;
    if (!m_quickSearchConfig)
        m_quickSearchConfig = std::move(defaults);
}

std::shared_ptr<IClientServices> WebDavClient::services() const
{
    // The local copy keeps the services alive for the caller even if setServices() replaces them
    // meanwhile.
    auto services = getServices();
    if (!services)
        throw VelLox::Exception("The client has no services installed");
    return services;
}

// The order matters: the connection must know its URL before the local path and the data folder
// can be derived from it, and the manager needs both connection and root. The manager is published
// last, so that another thread never picks up one that still lacks the client's own listener.
void WebDavClient::setConnection(const Net::URL& url, const std::string& login, const std::string& password,
                                 bool insecure, const std::string& pinnedCertificate)
{
    m_connection->init(url, login, password, insecure, pinnedCertificate);
    // A local folder set earlier is kept; the default is used only when there is none.
    if (getLocalPath().empty())
        setDefaultLocalPath();
    System::makeDirectory(getDataPath());
    m_root = DavCollection::createRoot(url);
    auto manager = RefreshManager::create(m_jobQueue, m_connection, m_root);
    // A weak reference: the manager's signal must not keep its client alive.
    std::weak_ptr<WebDavClient> self = weak_from_this();
    m_ownListener =
        manager->addListener([self](const std::shared_ptr<DavObject>& object, const DavClientException&) {
            if (auto client = self.lock())
                client->flushObject(object);
        });
    std::lock_guard lock(m_refreshMutex);
    m_refreshManager = std::move(manager);
}

std::shared_ptr<RefreshManager> WebDavClient::getRefreshManager() const
{
    // Returning a copy under the lock lets the caller go on using the manager after closedown()
    // has taken it out of the member.
    std::lock_guard lock(m_refreshMutex);
    return m_refreshManager;
}

// Throws where getRefreshManager() gives an empty pointer. The request, force and run methods use
// the latter and skip the read without an error.
std::shared_ptr<RefreshManager> WebDavClient::refreshManager() const
{
    auto manager = getRefreshManager();
    if (!manager)
        throw NotConnectedException();
    return manager;
}

void WebDavClient::setUserAgent(const std::string& userAgent)
{
    if (m_connection)
        m_connection->setUserAgent(userAgent);
}

void WebDavClient::setPassword(const std::string& password)
{
    m_connection->setPassword(password);
}

// Unlike isConnected(), this and the login, password and nonce accessors use m_connection without
// testing it, so they need a client that closedown() has not yet taken apart.
Net::URL WebDavClient::getURL() const
{
    return m_connection->getURL();
}

std::string WebDavClient::getLogin() const
{
    return m_connection->getLogin();
}

std::string WebDavClient::getPassword() const
{
    return m_connection->getPassword();
}

std::string WebDavClient::getNonce() const
{
    return m_connection->getNonce();
}

bool WebDavClient::isConnected() const
{
    return m_connection && m_connection->isConnected();
}

void WebDavClient::verifyConnected() const
{
    if (!isConnected())
        throw NotConnectedException();
}

bool WebDavClient::supportsTOTP() const
{
    return m_connection && m_connection->supportsTOTP();
}

bool WebDavClient::canChangePassword() const
{
    return m_connection && !m_connection->getPassword().empty();
}

// Ends the session in a fixed order: give up the refreshes, stop the queue, cancel what still runs
// on the connection, and only then log out, so that the cancellation cannot hit the logout
// request. The cached data is dropped last, when the queue no longer runs jobs that could fill it
// again. Without a live connection only the cancellation is done, and the cached data stays.
void WebDavClient::disconnect()
{
    if (!m_connection)
        return;
    if (!m_connection->isConnected()) {
        cancelAllTasks();
        return;
    }
    // A read waiting on a slow server would hold the queue's stop, and the logout with it.
    if (const auto refresh = getRefreshManager())
        refresh->abandonUpdates();
    m_jobQueue->stop();
    cancelAllTasks();
    // A failed logout is only logged; the connection is closed and the cached data dropped all the
    // same.
    try {
        LogoutRequest logout(getURL());
        m_connection->doRequest(&logout);
    } catch (const std::exception& error) {
        LogServerFmtDebug("Logout failed: {}", error.what());
    }
    waitForCallback([this](auto callback) { m_connection->asyncDisconnect(callback); });
    {
        std::lock_guard lock(m_mutex);
        m_savedSearches.reset();
        m_metaTagDefs.clear();
        m_allPropertyDefs.clear();
    }
    if (m_root)
        m_root->removeAll();
}

// Takes the manager out of the member first, so that other threads get an empty pointer from here
// on. A second call, such as the destructor's after an explicit one, finds the pointers empty and
// has nothing left to do.
void WebDavClient::closedown()
{
    std::shared_ptr<RefreshManager> manager;
    {
        std::lock_guard lock(m_refreshMutex);
        manager = std::move(m_refreshManager);
    }
    if (manager)
        manager->removeListener(m_ownListener);
    if (isConnected())
        disconnect();
    // The queue's worker must be done before the manager can go: a job holding the last reference would
    // end the queue on its own thread. A task on another thread keeps the manager it read until it ends.
    if (m_jobQueue)
        m_jobQueue->stop();
    manager.reset();
    m_jobQueue.reset();
    m_connection.reset();
    m_root.reset();
}

bool WebDavClient::addTask(const std::shared_ptr<IQueueableJob>& job)
{
    return m_jobQueue->add(job, ASyncJobQueue::s_normalPriority);
}

void WebDavClient::waitAll()
{
    m_jobQueue->waitAll();
}

bool WebDavClient::isEmpty() const
{
    return m_jobQueue->isEmpty();
}

// Acts on the connection only and returns when the cancellation has been called back; the job
// queue itself is not touched.
void WebDavClient::cancelAllTasks()
{
    if (m_connection)
        waitForCallback([this](auto callback) { m_connection->cancel(callback); });
}

Net::URL WebDavClient::getUrl(const std::shared_ptr<const DavObject>& object) const
{
    // Works on a copy, so the object keeps its own URL. A URL that holds just /docs/a.txt takes
    // protocol, server and port from the connection and keeps its path.
    Net::URL url = object->getUrl();
    if (url.getServer().empty()) {
        Net::URL server = getURL();
        url.setProtocol(server.getProtocol());
        url.setServer(server.getServer());
        url.setPort(server.getPort());
    }
    return url;
}

std::shared_ptr<DavDocument> WebDavClient::getDocument(const Net::URL& url)
{
    // The overload for strings walks down from the root, so the URL is first made relative to it.
    return getDocument(m_root->getUrl().relativePath(url));
}

std::shared_ptr<DavCollection> WebDavClient::getCollection(const Net::URL& url)
{
    return getCollection(m_root->getUrl().relativePath(url));
}

// Walks down from the root through createCollection() and ends with createDocument(). For
// a/b/c.txt the loop covers a and b, and the last segment, c.txt, becomes the document. Nothing
// here asks whether the document exists on the server. A path without segments gives an empty
// pointer.
std::shared_ptr<DavDocument> WebDavClient::getDocument(const std::string& path)
{
    Net::UrlTokenizer segments(path);
    if (segments.size() == 0)
        return {};
    auto folder = m_root;
    for (int i = 0; i + 1 < segments.size(); ++i) {
        auto name = segments[i];
        // An empty segment, as a doubled slash can give, names no folder and is stepped over.
        if (!name.empty())
            folder = folder->createCollection(name);
    }
    return folder->createDocument(segments[segments.size() - 1]);
}

// Unlike getDocument(), this accepts an empty path, which gives the root itself.
std::shared_ptr<DavCollection> WebDavClient::getCollection(const std::string& path)
{
    Net::UrlTokenizer segments(path);
    auto folder = m_root;
    for (int i = 0; i < segments.size(); ++i) {
        auto name = segments[i];
        if (!name.empty())
            folder = folder->createCollection(name);
    }
    return folder;
}

std::shared_ptr<DavCollection> WebDavClient::getCollection(const UrlName& path)
{
    return getCollection(path.str());
}

// Looks up instead of creating: the walk ends with an empty pointer at the first segment the
// cached tree lacks. Splitting comes before decoding, so a name written as a%2Fb stays one segment
// and is looked up as a/b.
std::shared_ptr<DavCollection> WebDavClient::findKnownCollection(const UrlName& path) const
{
    std::vector<std::string> segments;
    StringUtil::split(path.str(), '/', segments);
    auto folder = m_root;
    for (const auto& segment : segments) {
        if (!folder)
            break;
        folder = folder->findCollectionByName(Net::urlPathComponentDecode(segment));
    }
    return folder;
}

std::shared_ptr<DavDocument> WebDavClient::findKnownDocument(const UrlName& path) const
{
    UrlName name = path;
    // Makes /a/b.txt/ be looked up like /a/b.txt.
    name.stripTrailingSlash();
    auto folder = findKnownCollection(name.getPath());
    if (!folder)
        return {};
    return folder->findDocumentByName(Net::urlPathComponentDecode(name.getBaseName()));
}

// May go to the server, because getFolder() re-reads stale listings on its way down. A missing
// component gives an empty pointer, a missing manager a NotConnectedException.
std::shared_ptr<DavCollection> WebDavClient::findCollection(const UrlName& path)
{
    return refreshManager()->getFolder(path, false);
}

// False also covers Unknown, so a caller that must tell a missing object from an unanswered
// question needs davUrlPresence().
bool WebDavClient::davUrlExists(const UrlName& path)
{
    return davUrlPresence(path) == UrlPresence::Present;
}

// Asks the cached tree first and sends a HEAD request only when the path is not found there. The
// trailing slash decides which kind is looked for, so a cached folder named without its slash is
// not found as a folder and the server is asked.
WebDavClient::UrlPresence WebDavClient::davUrlPresence(const UrlName& path)
{
    bool found =
        path.str().ends_with('/') ? findKnownCollection(path) != nullptr : findKnownDocument(path) != nullptr;
    if (found)
        return UrlPresence::Present;
    Net::URL url = getURL();
    url.setPath(path.str());
    const auto status = ClientHEAD::send(m_connection, url);
    if (status >= 200 && status < 300)
        return UrlPresence::Present;
    // Only 404 and 410 count as proof of absence. A 204 has already been taken as present above,
    // while a 401 or 503 leaves the question open.
    return status == 404 || status == 410 ? UrlPresence::Missing : UrlPresence::Unknown;
}

void WebDavClient::requestBasicUpdate(const std::shared_ptr<DavObject>& object)
{
    if (const auto manager = getRefreshManager())
        manager->requestBasicUpdate(object);
}

void WebDavClient::requestFullUpdate(const std::shared_ptr<DavObject>& object)
{
    if (const auto manager = getRefreshManager())
        manager->requestFullUpdate(object);
}

bool WebDavClient::requestChildUpdate(const std::shared_ptr<DavCollection>& folder)
{
    const auto manager = getRefreshManager();
    return manager && manager->requestChildUpdate(folder);
}

void WebDavClient::requestVersionsUpdate(const std::shared_ptr<DavDocument>& document)
{
    if (const auto manager = getRefreshManager())
        manager->requestVersionsUpdate(document);
}

// The mark must come first, because the queued read is skipped for an object that is still fresh.
// Without a manager no read follows, and the object just stays marked.
void WebDavClient::forceBasicUpdate(const std::shared_ptr<DavObject>& object)
{
    object->setNeedUpdate(NonRecursive);
    requestBasicUpdate(object);
}

void WebDavClient::forceFullUpdate(const std::shared_ptr<DavObject>& object)
{
    object->setNeedUpdate(NonRecursive);
    requestFullUpdate(object);
}

// Marks the folder with Recursive, where the variant below uses NonRecursive. The result of
// requestChildUpdate() is not passed on to the caller.
void WebDavClient::forceChildUpdate(const std::shared_ptr<DavCollection>& folder)
{
    folder->setNeedUpdate(Recursive);
    requestChildUpdate(folder);
}

void WebDavClient::forceChildUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavCollection>& folder)
{
    folder->setNeedUpdate(NonRecursive);
    if (const auto manager = getRefreshManager())
        manager->requestChildUpdateWithIsHierarchyCheckedoutToMe(folder);
}

void WebDavClient::forceVersionsUpdate(const std::shared_ptr<DavDocument>& document)
{
    document->setNeedUpdate(Recursive);
    requestVersionsUpdate(document);
}

// Works on the caller's thread and reports failures to the listeners instead of throwing. The
// client's own age limit is handed over, so the manager's default of 1800 does not apply.
void WebDavClient::runBasicUpdate(const std::shared_ptr<DavObject>& object)
{
    if (const auto manager = getRefreshManager())
        manager->runBasicUpdate(object, s_refreshAgeSeconds);
}

void WebDavClient::runFullUpdate(const std::shared_ptr<DavObject>& object)
{
    if (const auto manager = getRefreshManager())
        manager->runFullUpdate(object, s_refreshAgeSeconds);
}

void WebDavClient::runChildUpdate(const std::shared_ptr<DavCollection>& folder)
{
    if (const auto manager = getRefreshManager())
        manager->runChildUpdate(folder, s_refreshAgeSeconds);
}

// Tells the listeners about the folder without reading anything from the server.
void WebDavClient::notifyChildAdded(const std::shared_ptr<DavCollection>& folder)
{
    if (const auto manager = getRefreshManager())
        manager->notifyObjectListeners(folder);
}

// Listeners belong to the current manager: this throws before setConnection() has made one, and a
// listener added earlier is not carried over when another setConnection() makes a new manager.
boost::signals2::connection WebDavClient::addListener(const Listener& listener)
{
    return refreshManager()->addListener(listener);
}

void WebDavClient::removeListener(const boost::signals2::connection& connection)
{
    if (const auto manager = getRefreshManager())
        manager->removeListener(connection);
}

void WebDavClient::flushObject(const std::shared_ptr<DavObject>&) {}

// The object is marked stale only after send() has returned, and is then queued for reading so
// that the cache takes over the values the server now holds. If send() throws, neither happens.
// True is the only value returned.
bool WebDavClient::propPatchDirect(const std::shared_ptr<DavObject>& object,
                                   const Properties::PropPatchProperties& properties)
{
    ClientPROPPATCH request(m_connection, getUrl(object));
    request.setProperties(properties);
    request.send();
    object->setNeedUpdate(NonRecursive);
    requestBasicUpdate(object);
    return true;
}

void WebDavClient::setDefaultLocalPath()
{
    if (m_localFilesFlag == NoLocalFiles)
        return;
    // The server's name becomes a folder of its own, which keeps the files of different servers
    // apart.
    FileName root = System::getHomeDirectory();
    root.addPath("VelLox");
    root.addPath(getURL().getServer());
    std::lock_guard lock(m_mutex);
    m_localRoot = root;
}

FileName WebDavClient::getLocalPath(const std::shared_ptr<const DavObject>& object) const
{
    std::vector<std::string> names;
    for (auto current = object; current;) {
        FileName explicitPath = current->getLocalPath();
        // Tested before the object's own name is added, because an explicit path already includes
        // it.
        if (!explicitPath.empty())
            return FileUtils::safeLocalPath(explicitPath, {names.rbegin(), names.rend()});
        auto parent = current->getParent();
        // The topmost object adds no name, since the local root stands for it.
        if (!parent)
            break;
        names.push_back(current->getBaseFilename());
        current = parent;
    }
    // Comes after the climb, so an explicit path counts even for a client without local files.
    if (m_localFilesFlag == NoLocalFiles)
        return {};
    return FileUtils::safeLocalPath(getLocalPath(), {names.rbegin(), names.rend()});
}

void WebDavClient::setLocalPath(const std::shared_ptr<DavObject>& object, const FileName& path)
{
    // An empty path must stay empty, because getLocalPath() takes it to mean that the object has
    // no path of its own.
    object->setLocalPath(path.empty() ? path : path.absolute());
}

FileName WebDavClient::getDataPath() const
{
    return ClientConfig::getDataPath(getURL());
}

// getSavedSearchPath() points into the same data folder, so the saved search file is affected as
// well.
void WebDavClient::deleteLocalInfo()
{
    if (m_localFilesFlag == NoLocalFiles)
        return;
    System::deleteDirectory(getDataPath(), true);
}

// Gives each version of a document a folder of its own: doc.txt at version 3 in /a%20b yields the
// names "a b", "doc.txt", "3" and "doc.txt" below the cache path. Repeating the name at the end
// lets the cached file keep its real file name. For a folder only the path segments are used.
FileName WebDavClient::getCachePath(const std::shared_ptr<const DavObject>& object) const
{
    // Server names become single path components, so that none leads out of the cache folder.
    std::vector<std::string> names;
    if (auto folder = object->getCollection()) {
        std::vector<std::string> segments;
        StringUtil::split(folder->getUrl().getPath(), '/', segments);
        for (const auto& segment : segments)
            if (!segment.empty())
                names.push_back(Net::urlPathComponentDecode(segment));
    }
    if (!object->isCollection()) {
        auto name = object->getBaseFilename();
        names.push_back(name);
        names.push_back(object->getPropertyString(WebDAV::PropertyNames::VersionName));
        names.push_back(name);
    }
    return FileUtils::safeLocalPath(ClientConfig::getCachePath(getURL()), names);
}

// Rebuilds both definition lists from the built-in properties and the current meta tags. It has to
// run again after each change of the meta tags, as setMetaTagDefList() does, and must be called
// without holding m_mutex.
void WebDavClient::createAllProps()
{
    auto all = Properties::BuiltinPropertyDefList::getEmptyList();
    auto tags = getMetaTagDefList();
    all.insert(all.end(), tags.begin(), tags.end());
    // Built without the lock: the choices of a definition may ask this client for its users.
    if (const auto manager = getRefreshManager()) {
        // Makes each property with an icon among its choices part of every basic read. The call
        // from init() comes before there is a manager and registers nothing; definitions set after
        // setConnection() do. Several icons in one definition add the same name repeatedly, which
        // the manager's set absorbs.
        std::shared_ptr<const Properties::IPropertyContext> context = shared_from_this();
        for (const auto& definition : all)
            for (const auto& choice : definition->getChoices(context))
                if (!choice.getIcon().empty())
                    manager->addBasicProperty(definition->getTagName());
    }
    // Quick Search goes into this copy only, so m_allPropertyDefs does not gain it. A definition
    // that is already there is not added a second time.
    auto searchable = all;
    if (!searchable.find(WebDAV::PropertyNames::QuickSearch))
        searchable.add(WebDAV::PropertyNames::QuickSearch, "Quick Search",
                       Properties::QuickSearchPropertyType::create(), false, false, false, false, false, "",
                       "", "", 0, 0, 0);
    // Both lists are replaced under one lock, so that they change together.
    std::lock_guard lock(m_mutex);
    m_allPropertyDefs = std::move(all);
    m_searchableProperties = std::move(searchable);
}

// The inner block releases m_mutex before createAllProps(), which locks it again.
void WebDavClient::setMetaTagDefList(const Properties::PropertyDefList& definitions)
{
    {
        std::lock_guard lock(m_mutex);
        m_metaTagDefs = definitions;
    }
    createAllProps();
}

void WebDavClient::retrieveMetaTags()
{
    services()->retrieveMetaTags(shared_from_this());
}

Properties::MetaTagList
WebDavClient::getFileMetaTags(const std::shared_ptr<const DavCollection>& folder) const
{
    // The qualified name selects the free function above; unqualified, the call would find the
    // member functions.
    return DavClient::getFileMetaTags(folder, getMetaTagDefList());
}

std::vector<std::shared_ptr<Properties::PropertyDef>>
WebDavClient::getViewColumns(const std::shared_ptr<DavCollection>& folder) const
{
    return ColumnView::getViewColumns(folder, getAllPropertyDefList());
}

OrderedPropertyNameList
WebDavClient::getPropertyOrder(const std::shared_ptr<const DavCollection>& folder) const
{
    return DavClient::getPropertyOrder(folder, getAllPropertyDefList());
}

// The lists are read before the lock is taken, since the services receive this client and may call
// its locking methods. If the reading throws, the previous users and groups remain.
void WebDavClient::retrieveUserList()
{
    auto lists = services()->readUsersAndGroups(shared_from_this());
    std::lock_guard lock(m_mutex);
    m_users = std::move(lists.users);
    m_groups = std::move(lists.groups);
}

// Offers the documents of the template folder whose names carry the template ending, as far as the
// cached folder holds them; no refresh is requested here.
Properties::PropertyChoiceList WebDavClient::getTemplateChoices() const
{
    Properties::PropertyChoiceList choices;
    // getCollection() is not const, as its walk may add folders to the cached tree.
    auto folder =
        const_cast<WebDavClient*>(this)->getCollection(Extension::Template::getDefinitionFolderUrl());
    std::lock_guard lock(folder->propertyMutex());
    for (const auto& document : folder->getDocumentList()) {
        auto name = document->getBaseFilename();
        // The size must be greater, not equal, so that a file named just ".template.xml" does not
        // give an empty choice. From "invoice.template.xml" the last 13 of 20 characters are cut,
        // leaving "invoice".
        if (name.size() > s_templateEnding.size() && name.ends_with(s_templateEnding)) {
            auto choice = name.substr(0, name.size() - s_templateEnding.size());
            choices.emplace_back(choice, choice, "", true);
        }
    }
    return choices;
}

Properties::PropertyChoiceList WebDavClient::getUserChoices() const
{
    Properties::PropertyChoiceList choices;
    std::lock_guard lock(m_mutex);
    for (const auto& user : m_users)
        choices.emplace_back(user.getUsername(), user.getFullName(), "", true);
    return choices;
}

// The login must match exactly, including case. An unknown one is returned unchanged, so the
// caller has something to show even before retrieveUserList() has run.
std::string WebDavClient::fullNameForUser(const std::string& login) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& user : m_users)
        if (user.getUsername() == login)
            return user.getFullName();
    return login;
}

// The list is made outside the lock because the services receive this client. disconnect() drops
// it, so it has to be made again for the next session.
void WebDavClient::initSavedSearches()
{
    auto list = services()->createSavedSearchList(shared_from_this(), getSavedSearchPath());
    std::lock_guard lock(m_mutex);
    m_savedSearches = std::move(list);
}

// Empty for a client without local files, which leaves the saved searches without a file.
FileName WebDavClient::getSavedSearchPath() const
{
    if (m_localFilesFlag == NoLocalFiles)
        return {};
    FileName path = getDataPath();
    path.addPath(s_savedSearchFile);
    return path;
}

// Throws without a live connection or without installed services. The service gets a plain pointer
// to the client, which does not keep the client alive.
std::shared_ptr<SearchClient> WebDavClient::createSearch(const std::shared_ptr<SavedSearch>& search,
                                                         const std::shared_ptr<DavCollection>& scope)
{
    verifyConnected();
    return services()->createSearch(this, scope, search);
}

// Needs installed services but, unlike createSearch(), does not check for a connection.
std::shared_ptr<SavedSearch> WebDavClient::createQuickSearch(const std::string& text) const
{
    return services()->createQuickSearch(getQuickSearchConfig(), text);
}

bool WebDavClient::isVerbAllowed(const std::string& verb) const
{
    std::lock_guard lock(m_mutex);
    return m_allowedVerbs.count(verb) != 0;
}

void WebDavClient::addAllowedVerb(const std::string& verb)
{
    std::lock_guard lock(m_mutex);
    m_allowedVerbs.insert(verb);
}

void WebDavClient::setPasswordRegex(const std::string& rule, const std::string& warning)
{
    std::lock_guard lock(m_mutex);
    m_passwordRegex = rule;
    m_passwordRegexWarning = warning;
}

bool WebDavClient::serverCanShare() const
{
    std::lock_guard lock(m_mutex);
    return m_shareOptions.m_sharingAllowed;
}

bool WebDavClient::userCanShare() const
{
    std::lock_guard lock(m_mutex);
    return m_shareOptions.m_userCanShare;
}

// The range test comes first because the flag is used directly as an index.
bool WebDavClient::hasCapability(CapabilityFlag flag) const
{
    std::lock_guard lock(m_mutex);
    return flag < s_capabilityCount && m_capabilities[flag];
}

// Replaces the whole set of flags from a comma-separated list, so a capability missing from the
// new list is lost. "ADDD,VIEW" gives AddDocument and View on top of the flags granted to
// everyone. "ALL" works only as the entire text: in "ALL,VIEW" it matches no code and is ignored,
// like any unknown code.
void WebDavClient::splitUserCapabilities(const std::string& capabilities)
{
    std::vector<std::string> pieces;
    StringUtil::split(capabilities, ',', pieces);
    bool all = capabilities == "ALL";
    std::lock_guard lock(m_mutex);
    // Bit n of the mask belongs to flag n: 0xe60003 >> 1 is 0x730001, whose lowest bit is set,
    // while >> 2 gives 0x398000, whose lowest bit is not. Flags from s_maskedFlagCount on are
    // never looked up in the mask.
    for (std::size_t flag = 0; flag < s_capabilityCount; ++flag)
        m_capabilities[flag] = all || (flag < s_maskedFlagCount && (s_alwaysGrantedMask >> flag) & 1u);
    if (all)
        return;
    for (const auto& piece : pieces)
        for (const auto& code : s_capabilityCodes)
            if (piece == code.code)
                m_capabilities[code.flag] = true;
}

bool WebDavClient::isHomeFolder(const std::shared_ptr<const DavObject>& object) const
{
    return urlPathIs(object, Extension::getHomeFolderUrl());
}

// True for the root and for objects below it. It rejects an empty pointer, and after closedown(),
// when there is no root, every object.
bool WebDavClient::isClientObject(const std::shared_ptr<const DavObject>& object) const
{
    if (!object || !m_root)
        return false;
    return object == m_root || object->hasParent(m_root, true);
}

bool WebDavClient::isConfigObject(const std::shared_ptr<const DavObject>& object) const
{
    // A prefix test, so objects below the config folder count too.
    return object && object->getUrl().getPath().starts_with(Extension::getConfigFolderUrl().str());
}

bool WebDavClient::isObjectCheckedOut(const std::shared_ptr<const DavObject>& object) const
{
    return object && object->isCheckedOut();
}

bool WebDavClient::isObjectCheckedOutToUs(const std::shared_ptr<const DavObject>& object) const
{
    if (!isObjectCheckedOut(object))
        return false;
    // An owner that cannot be read counts as somebody else, so an error here never grants rights.
    // Otherwise the names are compared without regard to case.
    try {
        auto owner = object->getPropertyString(WebDAV::PropertyNames::CheckedOutUser);
        return boost::iequals(owner, getUser());
    } catch (const VelLox::Exception&) {
        return false;
    }
}

// isClientObject() has to come first: it rejects the empty pointer that the later tests would
// dereference. Several of the queries below rely on the same order.
bool WebDavClient::canGetDocument(const std::shared_ptr<const DavObject>& object) const
{
    return isClientObject(object) && object->hasDocument() && object->hasPermission(Permissions::Read) &&
           hasCapability(View);
}

bool WebDavClient::canPutDocument(const std::shared_ptr<const DavObject>& object) const
{
    // Without a target the question is only whether the user may add documents at all.
    if (!object)
        return hasCapability(AddDocument);
    // The home folder itself takes new documents only from administrators.
    if (!isAdminUser() && isHomeFolder(object))
        return false;
    if (!object->isCollection() || !object->hasPermission(Permissions::Write))
        return false;
    return hasCapability(AddDocument);
}

bool WebDavClient::canPutDocument(const std::shared_ptr<const DavObject>& folder, const FileName& file) const
{
    // The folder is tested separately because canPutDocument() can be true for an empty one. A
    // name already taken in the folder is refused as well.
    if (!canPutDocument(folder) || !folder)
        return false;
    auto collection = std::dynamic_pointer_cast<const DavCollection>(folder);
    return collection && !collection->hasChildWithName(file.getBaseName());
}

bool WebDavClient::canMakeCollection(const std::shared_ptr<const DavObject>& object) const
{
    if (!object || !object->isCollection())
        return false;
    if (!isAdminUser() && isHomeFolder(object))
        return false;
    return isClientObject(object) && object->hasPermission(Permissions::Write) && hasCapability(AddFolder);
}

// Editing asks for Admin permission on the folder, where renaming or adding to it asks only for
// Write.
bool WebDavClient::canEditCollection(const std::shared_ptr<const DavObject>& object) const
{
    return object && object->isCollection() && isClientObject(object) &&
           object->hasPermission(Permissions::Admin) && hasCapability(EditFolder);
}

bool WebDavClient::canCreateShare(const std::shared_ptr<const DavObject>& object) const
{
    return isClientObject(object) && !object->isDocumentVersion() && userCanShare();
}

// The root, document versions and checked-out objects cannot be renamed. Folders directly inside
// the home folder are refused too, for administrators as well.
bool WebDavClient::canRenameObject(const std::shared_ptr<const DavObject>& object) const
{
    if (!isClientObject(object))
        return false;
    if (object->isCollection()) {
        auto parent = object->getParent();
        if (!hasCapability(RenameFolder) || !parent || isHomeFolder(parent))
            return false;
    } else if (!hasCapability(RenameDocument)) {
        return false;
    }
    if (object == m_root || object->isDocumentVersion() || object->isCheckedOut())
        return false;
    return object->hasPermission(Permissions::Write);
}

// A move uses the rename capability but also takes the object out of its folder, hence the Delete
// permission asked of the parent.
bool WebDavClient::canMoveObject(const std::shared_ptr<const DavObject>& object) const
{
    if (!isClientObject(object))
        return false;
    if (!hasCapability(object->isCollection() ? RenameFolder : RenameDocument))
        return false;
    if (object == m_root)
        return false;
    if (object->isDocumentVersion() || object->isCheckedOut() || !object->hasPermission(Permissions::Write))
        return false;
    return parentDeletable(object);
}

// Folders and documents follow different rules. A document needs Delete permission on itself and
// on its parent, a folder only on itself. The root and the config folder are refused even to
// administrators.
bool WebDavClient::canRemoveObject(const std::shared_ptr<const DavObject>& object) const
{
    if (!isClientObject(object) || object == m_root)
        return false;
    if (object->isCollection()) {
        if (object->isCheckedOut() || !hasCapability(DeleteFolder))
            return false;
        if (urlPathIs(object, Extension::getConfigFolderUrl()))
            return false;
        // Answers before the parent is looked at, so that administrators can remove folders
        // directly inside the home folder and other users cannot.
        if (isAdminUser())
            return object->hasPermission(Permissions::Delete);
        auto parent = object->getParent();
        return parent && !isHomeFolder(parent) && object->hasPermission(Permissions::Delete);
    }
    return hasCapability(DeleteDocument) && object->getParent() && !object->isCheckedOut() &&
           object->hasPermission(Permissions::Delete) && parentDeletable(object);
}

bool WebDavClient::canCheckoutObject(const std::shared_ptr<const DavObject>& object) const
{
    if (!hasCapability(CheckOut) || !isClientObject(object) || !object->hasPermission(Permissions::Write))
        return false;
    // A folder passes here without regard to its own checkout state; a document must not be
    // checked out yet.
    if (object->isCollection())
        return true;
    if (object->isDocumentVersion())
        return false;
    return !object->isCheckedOut();
}

bool WebDavClient::canUncheckoutObject(const std::shared_ptr<const DavObject>& object) const
{
    return hasCapability(CancelCheckOut) && objectOKforUncheckout(object);
}

// A checkout may be cancelled by its owner, by a holder of Admin permission on the object or by an
// administrator. A document must also be versionable and writable. A folder that is not checked
// out itself needs only Write permission.
bool WebDavClient::objectOKforUncheckout(const std::shared_ptr<const DavObject>& object) const
{
    if (!isClientObject(object))
        return false;
    // Evaluated at once, after the test above has ruled out an empty object.
    bool mayCancel = [&] {
        return isObjectCheckedOutToUs(object) || object->hasPermission(Permissions::Admin) || isAdminUser();
    }();
    if (object->isCollection()) {
        if (object->isCheckedOut())
            return mayCancel;
        return object->hasPermission(Permissions::Write);
    }
    return object->isCheckedOut() && mayCancel && object->isVersionable() &&
           object->hasPermission(Permissions::Write);
}

// Folders are settled here by Write permission alone, so the stricter folder rule in
// documentOKforCheckin() applies only to direct calls of that method.
bool WebDavClient::canCheckinObject(const std::shared_ptr<const DavObject>& object) const
{
    if (!hasCapability(CheckIn) || !object)
        return false;
    if (object->isCollection())
        return object->hasPermission(Permissions::Write);
    return documentOKforCheckin(object);
}

// Being an administrator does not help here, unlike in objectOKforUncheckout(): a document can be
// checked in only by the user who has it checked out. A folder passes when it is writable and not
// checked out to someone else.
bool WebDavClient::documentOKforCheckin(const std::shared_ptr<const DavObject>& object) const
{
    if (!isClientObject(object))
        return false;
    if (object->isCollection()) {
        if (!object->hasPermission(Permissions::Write))
            return false;
        return !object->isCheckedOut() || isObjectCheckedOutToUs(object);
    }
    return isObjectCheckedOutToUs(object) && object->isVersionable() &&
           object->hasPermission(Permissions::Write);
}

} // namespace VelLox::DavClient
