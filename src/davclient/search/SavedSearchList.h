#pragma once

#include "common/FileName.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VelLox::DavClient {

class DavCollection;
class DavDocument;
class SavedSearch;
class WebDavClient;

// The saved views of one connection: the user's own (in the user's views folder) and the shared ones (in
// the configuration tree), mirrored in the local cache file "searches". Made during login on the job-queue
// worker; afterwards only the interface's main thread uses it, so it has no lock.
//
// It never loses or overwrites a view: a view whose download failed keeps its old sync time (so the next
// login tries again) and is never uploaded over the server's copy; an unreadable cache file is kept aside
// and the list rebuilt from the server; a failure on a views folder is logged, kept in getServerErrors
// and the login goes on.
class SavedSearchList
{
public:
    enum NotifyReason : std::int32_t { Added = 0, Removed = 1, Updated = 2 };
    using Listener = std::function<void(NotifyReason, const std::shared_ptr<SavedSearch>&)>;
    using List = std::vector<std::shared_ptr<SavedSearch>>;
    using const_iterator = List::const_iterator;

    static const std::string s_unreadableSuffix;

    // Loads the cache file (an empty name: no cache), then updates from the server.
    static std::shared_ptr<SavedSearchList> create(const std::shared_ptr<WebDavClient>& client,
                                                   const FileName& cacheFile);

    // Listeners run on the caller's thread of add, remove and update, before the server is asked.
    boost::signals2::connection addListener(const Listener& listener);

    bool empty() const { return m_searches.empty(); }
    const_iterator begin() const { return m_searches.begin(); }
    const_iterator end() const { return m_searches.end(); }

    // The user's changes: notified, sent to the server at once (errors of the requests propagate after
    // the notification), then the cache is written.
    void add(const std::shared_ptr<SavedSearch>& search);
    void remove(const std::shared_ptr<SavedSearch>& search);
    void update(const std::shared_ptr<SavedSearch>& search);

    // Writes the cache file (privately, through a temporary file renamed over it).
    void save();

    // The steps of synchronisation.
    void loadFromCache();
    void updateFromServer();
    void downloadFromServer(bool global);
    // Raises what the request or the document raises.
    void downloadFromServer(const std::shared_ptr<SavedSearch>& search);
    void saveToServer(const std::shared_ptr<SavedSearch>& search);
    void putSearch(const std::shared_ptr<SavedSearch>& search, const std::string& url);
    void deleteFromServer(const std::shared_ptr<SavedSearch>& search);
    std::shared_ptr<DavCollection> ensureFolderExists(bool global);
    static std::int64_t documentModifiedTime(const std::shared_ptr<DavDocument>& document);
    static bool isSearchDeleted(const std::shared_ptr<SavedSearch>& search, const std::set<std::string>& ids,
                                bool global);
    static std::string idFromFilename(const std::string& filename);
    std::shared_ptr<SavedSearch> searchWithID(const std::string& id) const;
    static bool searchHasID(const std::shared_ptr<SavedSearch>& search, const std::string& id);

    // What went wrong with the views folders during the last update from the server, one message each.
    const std::vector<std::string>& getServerErrors() const { return m_serverErrors; }

private:
    SavedSearchList(const std::shared_ptr<WebDavClient>& client, const FileName& cacheFile);

    void notify(NotifyReason reason, const std::shared_ptr<SavedSearch>& search);
    void deleteFromFolder(const std::shared_ptr<SavedSearch>& search, bool global);
    void uploadNew(const std::shared_ptr<SavedSearch>& search, const std::shared_ptr<DavCollection>& folder);
    void keepUnreadableCache(const std::string& why);

    boost::signals2::signal<void(NotifyReason, const std::shared_ptr<SavedSearch>&)> m_signal;
    List m_searches;
    FileName m_cacheFile;
    // The list belongs to the client, which may be gone while a caller still holds the list.
    std::weak_ptr<WebDavClient> m_client;
    // IDs whose server copy could not be read this session: never uploaded over that copy.
    std::set<std::string> m_failedDownloads;
    std::vector<std::string> m_serverErrors;
};

} // namespace VelLox::DavClient
