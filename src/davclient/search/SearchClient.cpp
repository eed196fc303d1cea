/*
 * Runs one saved search on the server and streams its hits to listeners. start puts the object on
 * the client's job queue; execute then sends the request, turns reply items into the client's
 * collection, document or version objects, and closes with onFinish. stop may come from another
 * thread and meets execute through m_stopped and m_running, where the order of access matters on
 * both sides. The listener set is shared too and is touched only under m_listenerMutex.
 */
#include "davclient/search/SearchClient.h"

#include "common/Exception.h"
#include "common/Logger.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropResults.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchRequest.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/SocketException.h"

#include <fmt/format.h>

#include <vector>

namespace VelLox::DavClient {

namespace {

// A reported resource type decides alone, and one without a value means a file. Only when the
// property is absent does the URL count: "/docs/" is a folder, "/docs/a.txt" is not.
bool isFolderItem(const PropResults::Item& item)
{
    const auto type = item.properties.find(WebDAV::PropertyNames::ResourceType);
    if (type != item.properties.end())
        return type->second && type->second->hasTag(WebDAV::Elements::Collection);
    const std::string path = item.url.getPath();
    return path.empty() || path.back() == '/';
}

std::shared_ptr<DavObject> objectFor(WebDavClient& client, const PropResults::Item& item, std::int32_t depth)
{
    if (isFolderItem(item))
        return client.getCollection(item.url);
    auto document = client.getDocument(item.url);
    if (depth == 0)
        return document;
    const auto versionName = item.properties.find(WebDAV::PropertyNames::VersionName);
    if (versionName == item.properties.end() || !versionName->second)
        return document;
    // The current document carries its version name too; it is the document, not a version at its URL.
    if (item.url.getPathAndParameters() == client.getUrl(document).getPathAndParameters())
        return document;
    // The item has a version name but another path than its document, so it stands for a version.
    // One the document already knows is reused rather than added again.
    const VersionID id(versionName->second->getUtf8());
    if (auto version = document->getVersion(id))
        return version;
    return document->addVersion(id, item.url);
}

} // namespace

SearchClientStatus::SearchClientStatus(std::int64_t count, bool hasMore)
    : m_status(Finished),
      m_reason(count == 0   ? std::string("No files or folders found")
               : count == 1 ? std::string("Found 1 file or folder")
                            : fmt::format("Found {} files and folders", count)),
      m_resultCount(count), m_hasMore(hasMore)
{
}

SearchClientStatus SearchClientStatus::failure(std::int32_t status, std::string reason,
                                               boost::system::error_code error)
{
    SearchClientStatus result;
    result.m_status = status;
    result.m_reason = std::move(reason);
    result.m_osErrorCode = error;
    return result;
}

// The constructor is private, so make_shared cannot reach it; a shared_ptr must own the object
// because start calls shared_from_this.
std::shared_ptr<SearchClient> SearchClient::create(WebDavClient* client,
                                                   const std::shared_ptr<DavCollection>& scope,
                                                   std::shared_ptr<SavedSearch> search)
{
    return std::shared_ptr<SearchClient>(new SearchClient(client, scope, std::move(search)));
}

SearchClient::SearchClient(WebDavClient* client, const std::shared_ptr<DavCollection>& scope,
                           std::shared_ptr<SavedSearch> search)
    : m_client(client), m_connection(client->getConnection()), m_owner(std::make_shared<Net::RequestOwner>()),
      m_scope(client->getUrl(scope)), m_search(std::move(search))
{
}

void SearchClient::addListener(const std::shared_ptr<Listener>& listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.insert(listener);
}

void SearchClient::removeListener(const std::shared_ptr<Listener>& listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(listener);
}

template <typename Call> void SearchClient::notify(Call&& call)
{
    // Live listeners are collected as strong pointers under the lock and called after its release.
    // A callback can thus add or remove listeners without deadlocking on the non-recursive mutex;
    // one removed meanwhile may still get this call.
    std::vector<std::shared_ptr<Listener>> live;
    {
        std::lock_guard lock(m_listenerMutex);
        for (const auto& weak : m_listeners)
            if (auto listener = weak.lock())
                live.push_back(std::move(listener));
    }
    for (const auto& listener : live)
        call(*listener);
}

void SearchClient::start()
{
    m_client->addTask(shared_from_this());
}

void SearchClient::stop()
{
    // m_stopped is written before m_running is read, the reverse of execute. Whichever thread
    // comes second sees the other's flag, so a stop cannot slip past both tests.
    m_stopped = true;
    if (m_running)
        m_connection->cancel(m_owner, [](const boost::system::error_code&) {});
}

void SearchClient::execute()
{
    // Running is set before the stop test, so a stop between the two still reaches the request.
    m_running = true;
    if (m_stopped) {
        m_running = false;
        // This ends as Finished with count 0, not as Cancelled.
        const SearchClientStatus status(0, false);
        notify([&](Listener& listener) { listener.onFinish(status); });
        return;
    }
    struct ClearRunning
    {
        // Clears the flag on every way out, including an exception that no handler below catches,
        // and only after onFinish was delivered.
        std::atomic<bool>& running;
        ~ClearRunning() { running = false; }
    } clearRunning{m_running};
    // An aborted request surfaces as an exception, so the handlers check for a requested stop
    // before reporting a failure.
    const auto cancelledOr = [this](std::int32_t failed) {
        return m_stopped ? std::int32_t{SearchClientStatus::Cancelled} : failed;
    };
    try {
        auto request = std::make_unique<SearchRequest>(m_scope, m_search);
        {
            Net::RequestOwnerScope owned(m_owner);
            m_connection->doRequest(request.get(), m_timeoutSeconds);
        }
        const std::int64_t limit = m_search->getResultLimit();
        const auto& items = request->getResults();
        std::int64_t count = 0;
        auto it = items.begin();
        // With limit 2 and three items, two are reported and the iterator stops short of the end,
        // so hasMore is true; with exactly two items it is false.
        for (; it != items.end() && count < limit; ++it) {
            auto object = objectFor(*m_client, *it, m_search->getDepth());
            processProperties(object, *it);
            object->setBasicUpdateDone();
            notify([&](Listener& listener) { listener.onResult(object); });
            ++count;
        }
        const SearchClientStatus status(count, it != items.end());
        notify([&](Listener& listener) { listener.onFinish(status); });
    } catch (const Net::SocketException& e) {
        const auto status =
            SearchClientStatus::failure(cancelledOr(SearchClientStatus::Failed), e.what(), e.getErrorCode());
        notify([&](Listener& listener) { listener.onFinish(status); });
    } catch (const VelLox::Exception& e) {
        // The detail goes to the log only; listeners get a fixed text and no system error code.
        LogServerFmtError("Search request threw exception: {}", e.what());
        const auto status =
            SearchClientStatus::failure(cancelledOr(SearchClientStatus::Failed), "Search Failed");
        notify([&](Listener& listener) { listener.onFinish(status); });
    }
}

std::string SearchClient::toString() const
{
    return "Search";
}

} // namespace VelLox::DavClient
