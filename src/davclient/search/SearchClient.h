#pragma once

#include "common/IQueueableJob.h"
#include "netlib/URL.h"

#include <boost/system/error_code.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace VelLox::Net {
class HttpClientConnection;
class RequestOwner;
}

namespace VelLox::DavClient {

class DavCollection;
class DavObject;
class SavedSearch;
class WebDavClient;

// How a search ended; copied freely.
class SearchClientStatus
{
public:
    enum Status : std::int32_t { Finished = 0, Cancelled = 1, Failed = 2 };

    SearchClientStatus() = default;
    // A finished search: "Found <count> files and folders", or "No files or folders found".
    SearchClientStatus(std::int64_t count, bool hasMore);
    // A search that ended by an error (status 1 or 2): no results, no more.
    static SearchClientStatus failure(std::int32_t status, std::string reason,
                                      boost::system::error_code error = {});

    std::int32_t getStatus() const { return m_status; }
    std::string getReason() const { return m_reason; }
    std::int64_t getResultCount() const { return m_resultCount; }
    bool hasMore() const { return m_hasMore; }
    const boost::system::error_code& getErrorCode() const { return m_osErrorCode; }

    std::int32_t m_status = Failed;
    std::string m_reason;
    std::int64_t m_resultCount = 0;
    bool m_hasMore = false;
    boost::system::error_code m_osErrorCode;
};

// One search of a saved search below one folder, run as a job of the client's queue: one SEARCH request,
// each reply item turned into a cached object and handed to the listeners as it is made, at most the
// result limit of them, then one onFinish. Runs once; a new search makes a new search client.
class SearchClient : public virtual IQueueableJob, public std::enable_shared_from_this<SearchClient>
{
public:
    // Called on the job-queue worker. Listeners are held weakly: whoever watches keeps its listener.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onFinish(const SearchClientStatus& status) = 0;
        virtual void onResult(const std::shared_ptr<DavObject>& object) = 0;
    };

    // The client outlives its searches. Callers go through WebDavClient::createSearch, which checks the
    // connection first.
    static std::shared_ptr<SearchClient> create(WebDavClient* client,
                                                const std::shared_ptr<DavCollection>& scope,
                                                std::shared_ptr<SavedSearch> search);

    // 0 keeps the connection's own limit.
    void setTimeoutSeconds(std::int32_t seconds) { m_timeoutSeconds = seconds; }
    // Any thread, also while the search runs.
    void addListener(const std::shared_ptr<Listener>& listener);
    void removeListener(const std::shared_ptr<Listener>& listener);

    // Queues the search on the client's job queue.
    void start();
    // Any thread. Before the job runs: it sends nothing and finishes empty. While the request is in
    // flight: the request is aborted and the search finishes with status 1.
    void stop();

    void execute() override;
    // A search dropped by a stopping queue tells its listeners nothing.
    void cancel() override {}
    std::string toString() const override;

private:
    SearchClient(WebDavClient* client, const std::shared_ptr<DavCollection>& scope,
                 std::shared_ptr<SavedSearch> search);

    template <typename Call> void notify(Call&& call);

    WebDavClient* m_client;
    std::shared_ptr<Net::HttpClientConnection> m_connection;
    // Stop breaks off this search's request only.
    std::shared_ptr<Net::RequestOwner> m_owner;
    Net::URL m_scope;
    std::set<std::weak_ptr<Listener>, std::owner_less<std::weak_ptr<Listener>>> m_listeners;
    std::shared_ptr<SavedSearch> m_search;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_running{false};
    std::int32_t m_timeoutSeconds = 0;
    // The interface may drop a listener while the worker walks the set.
    std::mutex m_listenerMutex;
};

} // namespace VelLox::DavClient
