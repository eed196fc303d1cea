/*
 * Keeps a cached tree of folders, documents and versions in step with a WebDAV server. Requests
 * test whether an object is stale and queue a read; the read tests again, checks that the object
 * is still in the tree, sends a PROPFIND or version request, merges the reply and tells the
 * listeners. Errors from queued reads end in notifyObjectListeners(), which mostly marks the
 * object as read so that it is not asked for again at once. Property locks go from the root down,
 * and a shared request owner lets queued reads be cancelled together.
 */
#include "davclient/client/RefreshManager.h"

#include "common/ASyncJobQueue.h"
#include "common/IStructuredReader.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropFinder.h"
#include "davclient/client/PropResults.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpResponseException.h"
#include "netlib/SocketException.h"
#include "netlib/UrlTokenizer.h"

#include <boost/signals2/signal.hpp>

#include <malloc.h>

#include <cctype>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace VelLox::DavClient {

namespace Names = WebDAV::PropertyNames;
namespace Elements = WebDAV::Elements;

struct RefreshManager::Signal
{
    boost::signals2::signal<void(std::shared_ptr<DavObject>, DavClientException)> signal;
};

namespace {

std::set<std::string> makeSet(std::initializer_list<const std::string*> names)
{
    std::set<std::string> result;
    for (const std::string* name : names)
        result.insert(*name);
    return result;
}

void addNames(PropFinder& request, const std::set<std::string>& names)
{
    for (const std::string& name : names)
        request.addWantedProperty(name);
}

// A reply is read on the connection's I/O thread, so its parse takes the blocks of that thread's malloc
// arena; glibc gives a thread arena back only from its top, and after a large listing the freed pages
// stayed resident: ten thousand documents left some 20 MB, and each reload of them added a few more.
// Once such a reply is gone its free pages are handed back.
constexpr std::size_t s_trimItems = 1000;

// How many children of a folder listed for the first time are shown before the rest of its listing has
// come: more than a window's rows, few enough to be merged and drawn at once.
constexpr std::size_t s_firstChildren = 200;

// Call it once the request and its results are destroyed, as their pages are not free before that;
// the callers keep the request in an inner block for this reason. A reply of 999 items does
// nothing, one of 1000 trims.
void releaseReplyMemory(std::size_t items)
{
#ifdef __GLIBC__
    if (items >= s_trimItems)
        malloc_trim(0);
#endif
}

// An item whose resource type is missing or null counts as a document.
bool isFolderItem(const PropResults::Item& item)
{
    const auto found = item.properties.find(Names::ResourceType);
    return found != item.properties.end() && found->second && found->second->hasTag(Elements::Collection);
}

// Empty when the property is missing or null; mergeChildren() then falls back to the name in the
// URL.
std::string displayName(const PropResults::Item& item)
{
    const auto found = item.properties.find(Names::DisplayName);
    return found != item.properties.end() && found->second ? found->second->getUtf8() : std::string();
}

// The decoded segments of a path, empty ones left out.
std::vector<std::string> pathSegments(const std::string& path)
{
    std::vector<std::string> segments;
    const Net::UrlTokenizer tokens(path);
    for (int i = 0; i < tokens.size(); ++i) {
        std::string segment = tokens[i];
        // An empty token, as a doubled or final slash can leave, would otherwise be taken for a
        // child's name.
        if (!segment.empty())
            segments.push_back(std::move(segment));
    }
    return segments;
}

// The item's path below the folder's URL; a server that names the folder itself without the final slash
// gives the folder itself.
std::string relativeItemPath(const Net::URL& folderUrl, const Net::URL& itemUrl)
{
    const std::string& folderPath = folderUrl.getPath();
    // With the folder at "/dav/a/" and the item at "/dav/a", adding the slash makes the two equal,
    // and the empty result tells mergeChildren() that the item is the folder itself.
    if (!folderPath.empty() && folderPath.back() == '/' && itemUrl.getPath() + "/" == folderPath)
        return {};
    return folderUrl.relativePath(itemUrl);
}

// Runs one update with the base property names of the object's kind: the basic and the full update
// differ only in what they do with them.
class KindUpdater : public DavObject::Dispatcher
{
public:
    using Update = std::function<void(const std::shared_ptr<DavObject>&, const std::set<std::string>&)>;

    explicit KindUpdater(Update update) : m_update(std::move(update)) {}

    void process(const std::shared_ptr<DavCollection>& collection) override
    {
        m_update(collection, BaseProperties::folderProperties());
    }
    void process(const std::shared_ptr<DavDocument>& document) override
    {
        m_update(document, BaseProperties::documentProperties());
    }
    void process(const std::shared_ptr<DavDocumentVersion>& version) override
    {
        m_update(version, BaseProperties::versionProperties());
    }

private:
    Update m_update;
};

} // namespace

// The lock covers the building of the set at the first call. The set does not change afterwards,
// so the returned reference can be read without a lock, here and in the two functions below.
const std::set<std::string>& BaseProperties::documentProperties()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static const std::set<std::string> names = makeSet({
        &Names::CheckedIn,
        &Names::CheckedOut,
        &Names::Comment,
        &Names::CreatorDisplayName,
        &Names::VersionName,
        &Names::LockDiscovery,
        &Names::CurrentUserPrivilegeSet,
        &Names::CheckedOutUser,
        &Names::CheckedOutUserDisplayName,
        &Names::CheckedInUser,
        &Names::CheckedInUserDisplayName,
        &Names::GetContentLength,
        &Names::GetLastModified,
        &Names::FileModified,
        &Names::FileCreated,
        &Extension::Smtp::EmailPropName,
        &Names::DocumentID,
        &Names::CompositeFileType,
        &Names::ForegroundColour,
        &Names::BackgroundColour,
    });
    return names;
}

// Holds ResourceType, which the document and version sets lack. A listing must ask for this set
// too, whatever it expects to find, or isFolderItem() would take each child for a document.
const std::set<std::string>& BaseProperties::folderProperties()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static const std::set<std::string> names = makeSet({
        &Names::CheckedIn,
        &Names::CheckedOut,
        &Names::CreatorDisplayName,
        &Names::CurrentUserPrivilegeSet,
        &Names::CheckedOutUser,
        &Names::CheckedOutUserDisplayName,
        &Names::CheckedInUser,
        &Names::CheckedInUserDisplayName,
        &Names::GetContentLength,
        &Names::GetLastModified,
        &Names::FileModified,
        &Names::FileCreated,
        &Extension::Smtp::EmailPropName,
        &Names::ForegroundColour,
        &Names::BackgroundColour,
        &Names::ResourceType,
        &Names::DisplayName,
        &Names::CreationDate,
        &Names::InitialCreatorUserDisplayName,
        &Names::AdminFolder,
        &Names::FileMetaTags,
        &Names::FolderViewColumns,
        &Names::ImportHere,
        &Names::FolderID,
    });
    return names;
}

const std::set<std::string>& BaseProperties::versionProperties()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static const std::set<std::string> names = makeSet({
        &Names::Comment,
        &Names::CreatorDisplayName,
        &Names::VersionName,
        &Names::LockDiscovery,
        &Names::CurrentUserPrivilegeSet,
        &Names::GetContentLength,
        &Names::GetLastModified,
        &Names::FileModified,
        &Names::FileCreated,
        &Names::CompositeFileType,
        &Names::DisplayName,
    });
    return names;
}

RefreshManager::RefreshManager(std::shared_ptr<ASyncJobQueue> jobQueue,
                               std::shared_ptr<Net::HttpClientConnection> connection,
                               std::shared_ptr<DavCollection> root)
    : m_jobQueue(std::move(jobQueue)), m_connection(std::move(connection)), m_root(std::move(root)),
      m_listeners(std::make_unique<Signal>()), m_requestOwner(std::make_shared<Net::RequestOwner>())
{
}

std::shared_ptr<RefreshManager> RefreshManager::create(std::shared_ptr<ASyncJobQueue> jobQueue,
                                                       std::shared_ptr<Net::HttpClientConnection> connection,
                                                       std::shared_ptr<DavCollection> root)
{
    // Managers have to be owned by a shared pointer, because queue() calls shared_from_this().
    return std::make_shared<RefreshManager>(std::move(jobQueue), std::move(connection), std::move(root));
}

RefreshManager::~RefreshManager() = default;

boost::signals2::connection RefreshManager::addListener(const Listener& listener)
{
    // Listeners run on the thread that emits the signal, which for a queued read is the thread of
    // the job.
    return m_listeners->signal.connect(listener);
}

void RefreshManager::removeListener(const boost::signals2::connection& connection)
{
    connection.disconnect();
}

void RefreshManager::addBasicProperty(const std::string& name)
{
    std::lock_guard lock(m_basicPropertiesMutex);
    m_basicProperties.insert(name);
}

void RefreshManager::removeBasicProperty(const std::string& name)
{
    std::lock_guard lock(m_basicPropertiesMutex);
    m_basicProperties.erase(name);
}

std::set<std::string> RefreshManager::getBasicProperties() const
{
    // Returns a copy, so a request can be filled without holding the mutex.
    std::lock_guard lock(m_basicPropertiesMutex);
    return m_basicProperties;
}

// Tells whether the object still hangs in this manager's tree. A read may start long after it was
// queued, and a merge may have detached its object in between.
bool RefreshManager::isValidDavObject(const std::shared_ptr<const DavObject>& object) const
{
    if (!object)
        return false;
    if (object == m_root)
        return true;
    if (!object->hasParent(m_root, true))
        return false;
    // A version keeps its folder as parent after its document left the tree.
    if (object->isDocumentVersion()) {
        const auto owner = object->getOwner();
        // A version is as valid as its document: the call recurses once with the document, which
        // then takes the ordinary path.
        return owner && owner->getParent() && isValidDavObject(owner);
    }
    return true;
}

// Staleness is tested here to keep needless jobs out of the queue and again in tryBasicUpdate(),
// since an earlier job may have read the object by then. The job shares ownership of the object,
// which therefore lives until the job is done.
void RefreshManager::requestBasicUpdate(const std::shared_ptr<DavObject>& object)
{
    if (!object || !object->needsBasicUpdate(m_age))
        return;
    queue([object](RefreshManager& self) { self.runBasicUpdate(object); }, ASyncJobQueue::s_normalPriority);
}

void RefreshManager::requestFullUpdate(const std::shared_ptr<DavObject>& object)
{
    if (!object || !object->needsFullUpdate(m_age))
        return;
    queue([object](RefreshManager& self) { self.runFullUpdate(object); }, ASyncJobQueue::s_lowPriority);
}

// True means that the folder was stale, not that a read will follow: queue() drops the job once
// updates are abandoned.
bool RefreshManager::requestChildUpdate(const std::shared_ptr<DavCollection>& folder)
{
    if (!folder || !folder->needsChildUpdate(m_age))
        return false;
    queue([folder](RefreshManager& self) { self.runChildUpdate(folder); }, ASyncJobQueue::s_normalPriority);
    return true;
}

bool RefreshManager::requestChildUpdateWithIsHierarchyCheckedoutToMe(
    const std::shared_ptr<DavCollection>& folder)
{
    if (!folder || !folder->needsChildUpdate(m_age))
        return false;
    queue([folder](RefreshManager& self) { self.runChildUpdateWithIsHierarchyCheckedoutToMe(folder); },
          ASyncJobQueue::s_normalPriority);
    return true;
}

void RefreshManager::requestVersionsUpdate(const std::shared_ptr<DavDocument>& document)
{
    if (!document || !document->needsChildUpdate(m_age))
        return;
    // The age is fixed at the time of the request, whereas the other jobs take m_age when they
    // run.
    queue([document, age = m_age](RefreshManager& self) { self.runVersionsUpdate(document, age); },
          ASyncJobQueue::s_normalPriority);
}

namespace {

// The owner of the queued read running on this thread, if any.
thread_local const Net::RequestOwner* t_readOwner = nullptr;

// Puts the former owner back on leaving, so scopes can nest on one thread.
struct ReadOwnerScope
{
    explicit ReadOwnerScope(const Net::RequestOwner* owner) : outer(std::exchange(t_readOwner, owner)) {}
    ~ReadOwnerScope() { t_readOwner = outer; }
    ReadOwnerScope(const ReadOwnerScope&) = delete;
    ReadOwnerScope& operator=(const ReadOwnerScope&) = delete;
    const Net::RequestOwner* outer;
};

} // namespace

// Hands out a shared pointer under the lock, because cancelUpdates() may replace the member at the
// same time; the caller's owner stays alive after such a swap.
std::shared_ptr<Net::RequestOwner> RefreshManager::requestOwner() const
{
    std::lock_guard lock(m_requestOwnerMutex);
    return m_requestOwner;
}

// A read called directly, such as through getFolder() outside a job, has no owner on its thread;
// for it nothing but abandonUpdates() counts as giving up.
bool RefreshManager::givenUp() const
{
    return m_abandoned || (t_readOwner && t_readOwner->isCancelled());
}

// Wraps a read as a job. The owner is fetched when the job is queued, not when it runs, so
// cancelUpdates() reaches the jobs already waiting while those queued later get the new owner. The
// captured shared pointer keeps the manager alive until the job is gone.
template <typename F> void RefreshManager::queue(F&& read, int priority)
{
    if (m_abandoned)
        return;
    m_jobQueue->addFunction(
        [self = shared_from_this(), owner = requestOwner(), read = std::forward<F>(read)]() mutable {
            // Looked at again at the start, as the job may have waited while updates were
            // cancelled or abandoned.
            if (self->m_abandoned || owner->isCancelled())
                return;
            const Net::RequestOwnerScope scope(owner);
            // Lets givenUp() find the owner while the read runs on this thread, so errors caused
            // by the cancellation are kept from the listeners.
            const ReadOwnerScope reading(owner.get());
            read(*self);
        },
        priority);
}

// Stops reads for good and blocks until the connection has called the cancel handler, which refers
// to a promise in this frame. It must therefore not run on a thread that the handler needs. A
// second call returns at once, without waiting for the first.
void RefreshManager::abandonUpdates()
{
    // The exchange stands first so that the flag is set even when there is no connection.
    if (m_abandoned.exchange(true) || !m_connection)
        return;
    std::promise<void> aborted;
    auto done = aborted.get_future();
    m_connection->cancel(requestOwner(),
                         [&aborted](const boost::system::error_code&) { aborted.set_value(); });
    done.wait();
}

// Gives up the reads queued so far but leaves the manager usable, and does not wait for the
// cancellation to finish.
void RefreshManager::cancelUpdates()
{
    if (m_abandoned || !m_connection)
        return;
    std::shared_ptr<Net::RequestOwner> cancelled;
    {
        std::lock_guard lock(m_requestOwnerMutex);
        // The new owner is in place before the old one is cancelled. In the other order, a job
        // queued in between would pick up the cancelled owner and be skipped.
        cancelled = std::exchange(m_requestOwner, std::make_shared<Net::RequestOwner>());
    }
    m_connection->cancel(cancelled, [](const boost::system::error_code&) {});
}

// Runs `body` and turns whatever it throws into a message to the listeners. The caller sees no
// sign of the failure; one that has to know sets a flag as the last step of its body, as
// runFullUpdate() does.
template <typename F>
void RefreshManager::reportErrors(const std::shared_ptr<DavObject>& object, const char* where, F&& body)
{
    try {
        body();
    } catch (...) {
        // A read given up failed on purpose: nobody is told.
        if (givenUp())
            return;
        reportError(object, where);
    }
}

// Call it from within a catch block: the bare throw raises the current exception again, and
// without one the program would terminate. The handlers then choose the notifyObjectListeners()
// overload by type, with the specific types ahead of std::exception. `where` serves as text just
// for exceptions of other types.
void RefreshManager::reportError(const std::shared_ptr<DavObject>& object, const char* where)
{
    try {
        throw;
    } catch (const Net::HttpResponseException& error) {
        notifyObjectListeners(error, object);
    } catch (const Net::SocketException& error) {
        notifyObjectListeners(error, object);
    } catch (const std::exception& error) {
        notifyObjectListeners(error, object);
    } catch (...) {
        notifyObjectListeners(std::runtime_error(where), object);
    }
}

void RefreshManager::runBasicUpdate(const std::shared_ptr<DavObject>& object)
{
    runBasicUpdate(object, m_age);
}

void RefreshManager::runBasicUpdate(const std::shared_ptr<DavObject>& object, std::int64_t age)
{
    reportErrors(object, "Unknown exception in RefreshManager::runBasicUpdate", [&] {
        // Listeners hear of a read that took place; an object found fresh or outside the tree
        // causes no message.
        if (tryBasicUpdate(object, age))
            notifyObjectListeners(object);
    });
}

bool RefreshManager::tryBasicUpdate(const std::shared_ptr<DavObject>& object, std::int64_t age)
{
    return tryBasicUpdate(object, age, {});
}

// Reads one object with its base properties, the registered basic ones and `extraNames`, and
// returns whether it did. Errors of the object's own request pass to the caller.
bool RefreshManager::tryBasicUpdate(const std::shared_ptr<DavObject>& object, std::int64_t age,
                                    const std::set<std::string>& extraNames)
{
    if (!object || !object->needsBasicUpdate(age) || !isValidDavObject(object))
        return false;
    // Ancestors first, since the view columns that the next request asks for come from folder
    // properties. For stale root/a/b the reads run root, a, b. The parent's read reports its own
    // errors, so its failure does not stop this one; it uses m_age, whatever age was passed in.
    runBasicUpdate(object->getParent(), m_age);
    dispatchBasicUpdater(object, extraNames);
    // Reached only when the request and its processing threw nothing.
    object->setBasicUpdateDone();
    return true;
}

void RefreshManager::dispatchBasicUpdater(const std::shared_ptr<DavObject>& object,
                                          const std::set<std::string>& extraNames)
{
    std::set<std::string> extra = getBasicProperties();
    extra.insert(extraNames.begin(), extraNames.end());
    // Captures this frame's variables by reference, so the updater must not outlive the call to
    // dispatch() below.
    KindUpdater updater([&](const std::shared_ptr<DavObject>& target, const std::set<std::string>& names) {
        ClientPROPFIND request(m_connection, getDavUrl(m_connection, target), WebDAV::DEPTH_0);
        // The columns come from the parent and the folders above it, because the object is shown
        // as a row of its parent's view.
        addViewColumns(request, target->getParent());
        addNames(request, names);
        addNames(request, extra);
        request.send();
        processProperties(target, request.getResults());
    });
    object->dispatch(&updater);
}

void RefreshManager::runFullUpdate(const std::shared_ptr<DavObject>& object)
{
    runFullUpdate(object, m_age);
}

// Works in two guarded steps, a basic and a full read. One message at the end covers both when the
// full read takes place; if just the basic read was due, the message is sent for that.
void RefreshManager::runFullUpdate(const std::shared_ptr<DavObject>& object, std::int64_t age)
{
    if (!isValidDavObject(object))
        return;
    const char* where = "Unknown exception in RefreshManager::runFullUpdate";
    bool changed = false;
    // Starts as true and is cleared by the last statement of the body, because reportErrors()
    // swallows the exception. A failed basic read then ends the update, and listeners do not get a
    // second error for the same object.
    bool failed = true;
    reportErrors(object, where, [&] {
        changed = tryBasicUpdate(object, age);
        failed = false;
    });
    if (failed)
        return;
    reportErrors(object, where, [&] {
        if (object->needsFullUpdate(age)) {
            KindUpdater updater(
                [&](const std::shared_ptr<DavObject>& target, const std::set<std::string>& keep) {
                    // No wanted names: the request asks for "allprop".
                    ClientPROPFIND request(m_connection, getDavUrl(m_connection, target), WebDAV::DEPTH_0);
                    request.send();
                    // Both locks come after send(), so other threads do not wait for the network,
                    // and they span both calls below, so a thread that takes the object's lock
                    // finds no half-updated property list. Root comes before object; when the
                    // target is the root, the recursive mutex is simply taken twice.
                    std::lock_guard rootLock(m_root->propertyMutex());
                    std::lock_guard objectLock(target->propertyMutex());
                    processProperties(target, request.getResults());
                    // `keep` carries the base names of the object's kind: a server may leave live
                    // properties out of an "allprop" reply, so their absence there does not show
                    // that they are gone.
                    removeMissingProperties(target, request.getResults(), keep);
                });
            object->dispatch(&updater);
            object->setFullUpdateDone();
            notifyObjectListeners(object);
        } else if (changed)
            notifyObjectListeners(object);
    });
}

void RefreshManager::runChildUpdate(const std::shared_ptr<DavCollection>& folder)
{
    runChildUpdate(folder, m_age);
}

void RefreshManager::runChildUpdate(const std::shared_ptr<DavCollection>& folder, std::int64_t age)
{
    reportErrors(folder, "Unknown exception in REfreshManager::runChildUpdate", [&] {
        if (tryChildUpdate(folder, age))
            notifyObjectListeners(folder);
    });
}

bool RefreshManager::tryChildUpdate(const std::shared_ptr<DavCollection>& folder, std::int64_t age)
{
    if (!folder || !folder->needsChildUpdate(age) || !isValidDavObject(folder))
        return false;
    // The folder's own properties come first because its view columns decide what the listing asks
    // for. The result is ignored: a fresh folder is no reason to skip the children.
    tryBasicUpdate(folder, age);
    updateChildren(folder);
    // Also replaces the time 1 that sendShowingFirstChildren() may have left, which ends the
    // folder's stale state.
    folder->setChildUpdateDone();
    return true;
}

// Lists a folder with one request of depth 1 and merges the reply into the tree. The inner block
// ends the request and its results before releaseReplyMemory() runs, so the item count has to be
// saved inside it.
void RefreshManager::updateChildren(const std::shared_ptr<DavCollection>& folder)
{
    const Net::URL url = getDavUrl(m_connection, folder);
    std::size_t items = 0;
    {
        ClientPROPFIND request(m_connection, url, WebDAV::DEPTH_1);
        // The kind of a child is known only from the reply, so the names of the three kinds are
        // asked for together.
        addNames(request, BaseProperties::documentProperties());
        addNames(request, BaseProperties::folderProperties());
        addNames(request, BaseProperties::versionProperties());
        addViewColumns(request, folder);
        addNames(request, getBasicProperties());
        // A folder opened for the first time shows its first rows before a long listing has all come.
        if (folder->hasReadChildList())
            request.send();
        else
            sendShowingFirstChildren(request, folder, url);
        // Merges the whole reply, even when its first items were merged earlier; those children
        // are found again by name and reused.
        mergeChildren(folder, url, request.getResults());
        items = request.getResults().size();
    }
    releaseReplyMemory(items);
}

// Sends the request and waits here while its handlers fill the locals under `mutex`. A long
// listing wakes this thread twice: once for the first items, which are merged and announced, and
// once at the end. The handlers refer to this frame, so after sendAsync() no path may leave before
// `done` is set.
void RefreshManager::sendShowingFirstChildren(ClientPROPFIND& request,
                                              const std::shared_ptr<DavCollection>& folder,
                                              const Net::URL& url)
{
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<std::vector<PropResults::Item>> first;
    bool done = false;
    std::exception_ptr failure;
    request.setFirstItemsHandler(s_firstChildren, [&](std::vector<PropResults::Item> items) {
        std::lock_guard lock(mutex);
        first = std::move(items);
        wake.notify_all();
    });
    request.sendAsync([&](std::exception_ptr error) {
        std::lock_guard lock(mutex);
        failure = std::move(error);
        done = true;
        // Under the lock: this frame may end as soon as the lock is free.
        wake.notify_all();
    });
    std::unique_lock lock(mutex);
    // `done` alone means that the request ended without the handler having delivered first items;
    // the merge of the full reply is then left to the caller.
    wake.wait(lock, [&] { return done || first; });
    // Told also when the rest came meanwhile, so that a long listing always shows its first rows first.
    if (first && !failure) {
        // The items are moved out and the lock is freed, so the completion handler can record the
        // end of the request while the merge and the listeners run.
        const std::vector<PropResults::Item> items = std::move(*first);
        lock.unlock();
        // Only a foretaste: whatever goes wrong here, the whole listing is merged once it is read.
        try {
            // With `complete` false the merge takes no child away: one absent from these items may
            // still follow in the rest.
            mergeChildren(folder, url, items, false);
            // Read, as far as the rows go, but long ago: the folder stays stale until the whole listing.
            folder->setChildUpdateTime(1);
            notifyObjectListeners(folder);
        } catch (...) {
        }
        // Reached after a failed early merge as well, because the exception was swallowed above.
        lock.lock();
        wake.wait(lock, [&] { return done; });
    }
    // Rethrown on the waiting thread, so a failure reaches the caller as it would from send().
    if (failure)
        std::rethrow_exception(failure);
}

void RefreshManager::mergeChildren(const std::shared_ptr<DavCollection>& folder, const Net::URL& url,
                                   const std::vector<PropResults::Item>& items)
{
    mergeChildren(folder, url, items, true);
}

// Matches reply items with the folder's present children by name. Matched children are taken out
// of the maps and reused, unknown names get new objects, and what stays in the maps is no longer
// on the server. With children a and b and a reply of a and c, a is updated, c is created and b
// loses its parent.
void RefreshManager::mergeChildren(const std::shared_ptr<DavCollection>& folder, const Net::URL& url,
                                   const std::vector<PropResults::Item>& items, bool complete)
{
    // Children are matched by their exact name; a hash map keeps the merge linear in the listing.
    std::unordered_map<std::string, std::shared_ptr<DavCollection>> folders;
    std::unordered_map<std::string, std::shared_ptr<DavDocument>> documents;
    std::vector<std::shared_ptr<DavObject>> dropped;
    {
        // Held just while the present children are indexed. Folders and documents get separate
        // maps, so a folder and a document of the same name do not displace each other.
        std::lock_guard lock(folder->propertyMutex());
        folders.reserve(folder->getCollectionList().size());
        documents.reserve(folder->getDocumentList().size());
        for (const auto& child : folder->getCollectionList()) {
            auto& slot = folders[child->getBaseFilename()];
            // A second child of one name leaves the first outside the lists: it must leave the tree too.
            if (slot)
                dropped.push_back(slot);
            // The later namesake takes the slot and is the one that can be matched below.
            slot = child;
        }
        for (const auto& child : folder->getDocumentList()) {
            auto& slot = documents[child->getBaseFilename()];
            if (slot)
                dropped.push_back(slot);
            slot = child;
        }
    }

    DavCollection::CollectionList newFolders;
    DavCollection::DocumentList newDocuments;
    SharedValues shared;
    for (const PropResults::Item& item : items) {
        const std::vector<std::string> segments = pathSegments(relativeItemPath(url, item.url));
        // A listing of depth 1 also contains the folder itself. Its properties are taken over, but
        // it must not become its own child.
        if (segments.empty()) {
            processProperties(folder, item, &shared);
            continue;
        }
        std::string name = displayName(item);
        // The first segment below the folder is the direct child's name in the URL.
        if (name.empty())
            name = segments.front();
        std::shared_ptr<DavObject> object;
        if (isFolderItem(item)) {
            std::shared_ptr<DavCollection> child;
            if (const auto found = folders.find(name); found != folders.end()) {
                child = found->second;
                // Taken out so that the leftovers can be told apart afterwards. A second item of
                // the same name finds nothing here and gets a new object.
                folders.erase(found);
                // The match was by display name, so the URL may have changed although the name did
                // not.
                child->setUrl(item.url);
            } else
                child = std::make_shared<DavCollection>(folder, name, item.url);
            newFolders.push_back(child);
            object = child;
        } else {
            std::shared_ptr<DavDocument> child;
            if (const auto found = documents.find(name); found != documents.end()) {
                child = found->second;
                documents.erase(found);
                child->setUrl(item.url);
            } else
                child = std::make_shared<DavDocument>(folder, name, item.url);
            newDocuments.push_back(child);
            object = child;
        }
        processProperties(object, item, &shared);
        // The listing asked for the base names, the view columns and the registered basic names,
        // so it counts as the child's basic update and saves a request per child.
        object->setBasicUpdateDone();
    }

    // With children a, b and c and first items holding just a, the folder keeps the updated a and
    // carries b and c over unchanged.
    if (!complete) {
        // The children still to come, and any namesakes, stay in the folder until the whole listing.
        for (const auto& [name, child] : folders)
            newFolders.push_back(child);
        for (const auto& [name, child] : documents)
            newDocuments.push_back(child);
        for (const auto& child : dropped) {
            if (child->isCollection())
                newFolders.push_back(std::static_pointer_cast<DavCollection>(child));
            else if (auto document = child->toDocument())
                newDocuments.push_back(document);
        }
        folder->swapChildren(newFolders, newDocuments);
        return;
    }
    // The new lists go in before the leftovers lose their parent, so the folder does not list a
    // detached child. Once detached, such a child fails isValidDavObject(), and reads still queued
    // for it do nothing.
    folder->swapChildren(newFolders, newDocuments);
    for (const auto& [name, child] : folders)
        child->resetParent();
    for (const auto& [name, child] : documents)
        child->resetParent();
    for (const auto& child : dropped)
        child->resetParent();
}

// Like runBasicUpdate(), but asks for one more property on the object and, if it is stale, on its
// direct parent. Folders above the parent are read without it.
void RefreshManager::runBasicUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavObject>& object)
{
    if (!object || !object->needsBasicUpdate(m_age) || !isValidDavObject(object))
        return;
    // The name travels with this refresh only, so concurrent refreshes and the shared set are untouched.
    const std::set<std::string> extra{Names::IsHierarchyCheckedoutToMe};
    const auto parent = object->getParent();
    try {
        // Unlike in tryBasicUpdate(), an exception from the parent's own request is not caught
        // separately: it skips the object's read and is reported for the object.
        tryBasicUpdate(parent, m_age, extra);
        dispatchBasicUpdater(object, extra);
        object->setBasicUpdateDone();
        notifyObjectListeners(object);
    } catch (const Net::HttpResponseException& error) {
        if (parent)
            parent->setBasicUpdateDone();
        notifyObjectListeners(error, object);
    } catch (const Net::SocketException& error) {
        notifyObjectListeners(error, object);
    } catch (const std::exception& error) {
        notifyObjectListeners(error, object);
    } catch (...) {
        notifyObjectListeners(
            std::runtime_error("Unknown exception in RefreshManager::runBasicUpdateHierarchy"), object);
    }
}

void RefreshManager::runChildUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavCollection>& folder)
{
    if (!folder || !folder->needsChildUpdate(m_age) || !isValidDavObject(folder))
        return;
    // Reports its errors itself, so the listing below is tried even when this read failed.
    runBasicUpdateWithIsHierarchyCheckedoutToMe(folder);
    reportErrors(folder, "Unknown exception in REfreshManager::runChildUpdateHierarchy", [&] {
        updateChildren(folder);
        folder->setChildUpdateDone();
        notifyObjectListeners(folder);
    });
}

// Refreshes a whole subtree with one request of infinite depth if some folder in it is stale.
// There is no reportErrors() here: exceptions go to the caller, and listeners are not told of
// success. Objects are created or updated, but this path takes none out of the tree.
void RefreshManager::runRecursiveChildUpdate(const std::shared_ptr<DavCollection>& folder, std::int64_t age)
{
    if (!folder || !isValidDavObject(folder) || !needsRecursiveUpdate(folder, age))
        return;
    std::size_t items = 0;
    {
        ClientPROPFIND request(m_connection, getDavUrl(m_connection, folder), WebDAV::DEPTH_INFINITY);
        addNames(request, BaseProperties::documentProperties());
        addNames(request, BaseProperties::folderProperties());
        addNames(request, BaseProperties::versionProperties());
        addNames(request, getBasicProperties());
        addViewColumns(request, folder);
        request.send();
        SharedValues shared;
        for (const PropResults::Item& item : request.getResults()) {
            const bool isFolder = isFolderItem(item);
            // Searched from the root, not from `folder`, because getDavObject() walks the item's
            // path below its start and creates the folders on the way.
            const std::shared_ptr<DavObject> object = getDavObject(m_root, item.url, isFolder);
            processProperties(object, item, &shared);
            object->setBasicUpdateDone();
            // The children of a folder at any depth are part of the same reply, so its listing
            // counts as read too.
            if (isFolder)
                object->setChildUpdateDone();
        }
        items = request.getResults().size();
    }
    releaseReplyMemory(items);
}

void RefreshManager::runVersionsUpdate(const std::shared_ptr<DavDocument>& document, std::int64_t age)
{
    reportErrors(document, "Unknown exception in RefreshManager::runVersionsUpdate", [&] {
        if (tryVersionsUpdate(document, age))
            notifyObjectListeners(document);
    });
}

bool RefreshManager::tryVersionsUpdate(const std::shared_ptr<DavDocument>& document, std::int64_t age)
{
    // For a document the child update stands for its version list.
    if (!document || !document->needsChildUpdate(age) || !isValidDavObject(document))
        return false;
    updateVersionTree(document);
    document->setChildUpdateDone();
    return true;
}

void RefreshManager::updateVersionTree(const std::shared_ptr<DavDocument>& document)
{
    ClientVersionTree request(m_connection, getDavUrl(m_connection, document));
    addNames(request, BaseProperties::versionProperties());
    addViewColumns(request, document->getParent());
    // Sent before the locks are taken, so nobody waits on them for the server.
    request.send();

    // Folder before document, as every other path takes them: a new version reads its folder's
    // permissions while the document is locked.
    const auto folder = document->getParent();
    std::lock_guard rootLock(m_root->propertyMutex());
    // Stays without a mutex when the document has no folder; otherwise it holds the folder's lock
    // until the function ends.
    std::unique_lock<std::recursive_mutex> folderLock;
    if (folder)
        folderLock = std::unique_lock(folder->propertyMutex());
    std::lock_guard documentLock(document->propertyMutex());
    std::set<std::shared_ptr<DavDocumentVersion>> previous;
    for (auto entry = document->versionBegin(); entry != document->versionEnd(); ++entry)
        previous.insert(entry->second);
    SharedValues shared;
    for (const PropResults::Item& item : request.getResults()) {
        const auto found = item.properties.find(Names::VersionName);
        // Versions without a name share the identifier "unknown".
        const std::string name = found != item.properties.end() && found->second ? found->second->getUtf8()
                                                                                 : std::string("unknown");
        const auto version = document->addVersion(VersionID(name), item.url);
        processProperties(version, item, &shared);
        version->setBasicUpdateDone();
        // A version survives only if addVersion() returned the very object collected above.
        previous.erase(version);
    }
    for (const auto& version : previous)
        document->removeChild(version);
}

// Walks down from the root on the calling thread and lists each level before searching it. For a/b
// it lists the root, finds a, lists a, finds b and lists b. A failed listing goes to the listeners
// and is not thrown; the search then continues with the children already cached.
std::shared_ptr<DavCollection> RefreshManager::getFolder(const UrlName& path, bool force)
{
    const std::int64_t age = force ? 0 : m_age;
    runChildUpdate(m_root, age);
    std::shared_ptr<DavCollection> folder = m_root;
    for (const std::string& part : path.getPathParts()) {
        folder = folder->findCollectionByName(Net::urlPathComponentDecode(part));
        if (!folder)
            return {};
        runChildUpdate(folder, age);
    }
    return folder;
}

// Needs no request for the document itself: getFolder() lists the folder that holds it, and the
// name is looked up among those children. Null when folder or document is not found.
std::shared_ptr<DavDocument> RefreshManager::getDocument(const UrlName& path, bool force)
{
    const std::string name = Net::urlPathComponentDecode(path.getBaseName());
    const auto folder = getFolder(path.getPath(), force);
    return folder ? folder->findDocumentByName(name) : nullptr;
}

void RefreshManager::notify(const std::shared_ptr<DavObject>& object, const DavClientException& error)
{
    m_listeners->signal(object, error);
}

// Marks the three kinds of update as done though none succeeded. Otherwise the object would stay
// stale and each further look at it would repeat the failing request.
void RefreshManager::markFailed(const std::shared_ptr<DavObject>& object)
{
    if (!object)
        return;
    object->setBasicUpdateDone();
    object->setFullUpdateDone();
    object->setChildUpdateDone();
}

void RefreshManager::notifyObjectListeners(const std::shared_ptr<DavObject>& object)
{
    // A default-constructed exception stands for success. The error overloads send a null object
    // instead, so listeners can tell the two cases apart.
    notify(object, DavClientException());
}

void RefreshManager::notifyObjectListeners(const std::exception& error,
                                           const std::shared_ptr<DavObject>& object)
{
    // A read given up keeps its object stale, to be read at the next look.
    if (givenUp())
        return;
    markFailed(object);
    notify(nullptr, DavClientException(NoError, error.what(), std::string()));
}

void RefreshManager::notifyObjectListeners(const Net::SocketException& error,
                                           const std::shared_ptr<DavObject>& object)
{
    if (givenUp())
        return;
    markFailed(object);
    DavClientException report(NetworkError, error.what(), std::string());
    // Passes the socket's own error code on beside the general NetworkError.
    report.m_networkError = error.getErrorCode();
    notify(nullptr, report);
}

// Treats two statuses specially. An unauthorized reply concerns the login and leaves the object
// stale, while "not found" means that the object is gone, so it is removed and its folder listed
// again. Other statuses mark the object as read and are reported.
void RefreshManager::notifyObjectListeners(const Net::HttpResponseException& error,
                                           const std::shared_ptr<DavObject>& object)
{
    if (givenUp())
        return;
    namespace http = boost::beast::http;
    if (error.getResponseCode() == http::status::unauthorized) {
        // The login was refused, not the object: it stays to be read once the login is renewed, where
        // marked read it would show empty from then on. A refusal that reaches here after a new login
        // leaves that login alone.
        m_connection->asyncDisconnectAfterRefusal([](const boost::system::error_code&) {});
        notify(nullptr, DavClientException(error.getResponseCode(), error.getServerMessage()));
        return;
    }
    markFailed(object);
    notify(nullptr, DavClientException(error.getResponseCode(), error.getServerMessage()));
    // Even for a missing object the error itself has been reported by now. The root has no parent,
    // so nothing is removed for it.
    if (error.getResponseCode() != http::status::not_found || !object)
        return;
    const auto parent = object->getParent();
    if (!parent)
        return;
    parent->removeChild(object);
    // Must precede requestChildUpdate(), which does nothing for a folder that is still fresh.
    parent->setNeedUpdate(NonRecursive);
    requestChildUpdate(parent);
    // Shows the removal at once, without waiting for the queued listing.
    notifyObjectListeners(parent);
}

// Fills in protocol, server and port from the connection when the object's URL names no server.
// Path and other parts stay, and a URL with a server is returned as it is.
Net::URL getDavUrl(const std::shared_ptr<Net::HttpClientConnection>& connection,
                   const std::shared_ptr<const DavObject>& object)
{
    Net::URL url = object->getUrl();
    if (url.getServer().empty()) {
        const Net::URL server = connection->getURL();
        url.setProtocol(server.getProtocol());
        url.setServer(server.getServer());
        url.setPort(server.getPort());
    }
    return url;
}

// Adds the columns of the nearest folder, going upwards from `folder`, that has the view property.
// Lists are not combined: the first folder with the property ends the search, even if its value
// holds no column list.
void addViewColumns(PropFinder& request, const std::shared_ptr<DavCollection>& folder)
{
    if (!folder)
        return;
    // The root's lock is held for the whole climb and one folder's lock at a time below it, which
    // keeps the order of root before folder.
    std::lock_guard rootLock(folder->rootMutex());
    for (std::shared_ptr<DavCollection> current = folder; current; current = current->getParent()) {
        std::lock_guard lock(current->propertyMutex());
        if (!current->hasProperty(Names::FolderViewColumns))
            continue;
        const auto value = current->getProperty(Names::FolderViewColumns);
        const auto list = value ? value->openTag(Elements::ColumnList) : nullptr;
        if (!list)
            return;
        for (auto columns = list->getTagList(Elements::FolderColumn); columns && columns->hasItems();
             columns->next()) {
            const std::string name = columns->get()->getAttribute(Elements::AttrColumnName);
            if (!name.empty())
                request.addWantedProperty(name);
        }
        return;
    }
}

// Searches the cached subtree depth first and stops at the first stale folder. Documents are not
// looked at.
bool needsRecursiveUpdate(const std::shared_ptr<DavCollection>& folder, std::int64_t age)
{
    if (!folder)
        return false;
    if (folder->needsChildUpdate(age))
        return true;
    DavCollection::CollectionList children;
    {
        // The list is copied under the lock and walked without it, so the recursion does not pile
        // up locks level by level.
        std::lock_guard lock(folder->propertyMutex());
        children = folder->getCollectionList();
    }
    for (const auto& child : children)
        if (needsRecursiveUpdate(child, age))
            return true;
    return false;
}

// Finds the place of a URL below `start` by creating a folder for each leading segment. With
// `start` at "/dav/" and a document at "/dav/a/b.txt" it calls createCollection("a") and then
// createDocument("b.txt"). A URL equal to the start has no segments and gives `start` itself.
std::shared_ptr<DavObject> getDavObject(const std::shared_ptr<DavCollection>& start, const Net::URL& url,
                                        bool isFolder)
{
    // Paths are taken below the start folder's own path, so a server root that is not "/" adds no folder.
    const Net::URL& base = start->getUrl();
    // A URL outside the start folder is taken by its full path.
    const std::string path = base.isSubUrl(url) ? base.relativePath(url) : url.getPath();
    const std::vector<std::string> segments = pathSegments(path);
    std::shared_ptr<DavCollection> folder = start;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Just the last segment can be the document; those before it are folders.
        if (!isFolder && i + 1 == segments.size())
            return folder->createDocument(segments[i]);
        folder = folder->createCollection(segments[i]);
    }
    return folder;
}

} // namespace VelLox::DavClient
