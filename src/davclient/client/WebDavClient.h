#pragma once

#include "common/FileName.h"
#include "davclient/client/IClientServices.h"
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/PropertyNameList.h"
#include "davlib/PropertyDef.h"
#include "davlib/adminInterface/UserMessages.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace VelLox {
class ASyncJobQueue;
class IQueueableJob;
} // namespace VelLox

namespace VelLox::Net {
class HttpClientConnection;
class URL;
} // namespace VelLox::Net

namespace VelLox::Properties {
class PropPatchProperties;
} // namespace VelLox::Properties

namespace VelLox::DavClient {

class DavClientException;
class DavCollection;
class DavDocument;
class DavObject;
class QuickSearchConfig;
class RefreshManager;
class SavedSearch;
class SavedSearchList;
class SearchClient;

// The tag definitions a folder asks its documents to carry (its "filemetatags" property); empty without it.
Properties::MetaTagList getFileMetaTags(const std::shared_ptr<const DavCollection>& folder,
                                        const Properties::PropertyDefList& definitions);
// The folder's "folder-meta-tag-order" list; empty without it. The definitions are not consulted.
OrderedPropertyNameList getPropertyOrder(const std::shared_ptr<const DavCollection>& folder,
                                         const Properties::PropertyDefList& definitions);

// The client of one server: its connection, job queue, cached object tree and the user's rights and
// settings from login.
//
// Threads. The interface's main thread and the job-queue worker (tasks, the login among them) both call it:
// - create, setServices, setConnection, disconnect and closedown only on the main thread and never while
//   another thread uses the client: they replace the connection, the cached tree and the refresh manager.
// - Everything else on any thread. The login values, rights, user and group lists, property definitions,
//   saved searches, quick-search configuration and local paths sit behind one lock and are handed out as
//   copies; the cached tree and the refresh manager guard themselves. The login task writes the login
//   values one by one, so a reader during a login may see some of the new values and some of the old.
// - The calls that send requests (the retrieve and init calls, findCollection, davUrlExists,
//   propPatchDirect, the run forms of the refreshes) block the calling thread until the answer: never on
//   the connection's I/O thread.
class WebDavClient : public Properties::IPropertyContext, public std::enable_shared_from_this<WebDavClient>
{
public:
    enum LocalFilesFlag : std::int32_t { NoLocalFiles = 0, KeepLocalFiles = 1 };
    using Listener = std::function<void(const std::shared_ptr<DavObject>&, const DavClientException&)>;

    // The age of the immediate refreshes the client runs for its callers.
    static constexpr std::int64_t s_refreshAgeSeconds = 1800;

    // The user's capabilities from login, by flag number. The flags without a name (0, 1, 17, 18, 21 to
    // 23) hold for every user and nothing reads them.
    enum CapabilityFlag : std::size_t {
        AddDocument = 2,
        AddFolder = 3,
        EditFolder = 4,
        View = 5,
        CheckOut = 6,
        CheckIn = 7,
        CancelCheckOut = 8,
        DeleteDocument = 9,
        DeleteFolder = 10,
        RenameDocument = 11,
        RenameFolder = 12,
        ViewHistory = 13,
        Subscribe = 14,
        UnSubscribe = 15,
        EditPermissions = 16,
        AdvancedQuery = 19,
        SimpleQuery = 20,
        GroupsAndUsers = 24,
        ShowAdminFolders = 25,
    };
    static constexpr std::size_t s_capabilityCount = 26;

    // Install the services (setServices) before the first login or search.
    static std::shared_ptr<WebDavClient> create(LocalFilesFlag flag);
    ~WebDavClient() override;
    WebDavClient(const WebDavClient&) = delete;
    WebDavClient& operator=(const WebDavClient&) = delete;

    // The work of the layers above that the client does in its own name (retrieveUserList,
    // retrieveMetaTags, initSavedSearches, createSearch, createQuickSearch); also sets the default
    // quick-search configuration when none is set. Those calls throw VelLox::Exception without it.
    void setServices(const std::shared_ptr<IClientServices>& services);
    std::shared_ptr<IClientServices> getServices() const { return read(m_services); }

    // Life cycle and connection.
    void init();
    // Must not run while tasks of the client run: it replaces the cached tree. `pinnedCertificate`: the
    // SHA-256 fingerprint of the one server certificate trusted beyond the usual checks
    // (HttpClientConnection::init).
    void setConnection(const Net::URL& url, const std::string& login, const std::string& password,
                       bool insecure, const std::string& pinnedCertificate = {});
    void setUserAgent(const std::string& userAgent);
    void setADFSCode(const std::string& code) { write(m_adfsCode, code); }
    std::string getAdfsCode() const { return read(m_adfsCode); }
    void setPassword(const std::string& password);
    Net::URL getURL() const;
    std::string getLogin() const;
    std::string getPassword() const;
    std::string getNonce() const;
    std::shared_ptr<Net::HttpClientConnection> getConnection() const { return m_connection; }
    bool isConnected() const;
    // Throws NotConnectedException.
    void verifyConnected() const;
    bool supportsTOTP() const;
    bool canChangePassword() const;
    // Stops the job queue, sends LOGOUT (its failure ignored), closes the connection and drops the saved
    // searches, the tag definitions and the cached tree.
    // Blocks until the connection's I/O thread has run every step; never call it on that thread nor from
    // a job of this client's queue. The client serves no further login afterwards.
    void disconnect();
    void closedown();
    void loadLocalInfo() {}
    void saveLocalInfo() {}

    // Tasks.
    // False when the queue has stopped (after disconnect) and dropped the job: it will never run.
    bool addTask(const std::shared_ptr<IQueueableJob>& job);
    void waitAll();
    bool isEmpty() const;
    // Cancels the running request and waits for it; queued jobs are not touched.
    void cancelAllTasks();

    // Cached objects; lookups by path create missing entries as placeholders without a request.
    std::shared_ptr<DavCollection> getRoot() const { return m_root; }
    Net::URL getUrl(const std::shared_ptr<const DavObject>& object) const;
    std::shared_ptr<DavDocument> getDocument(const Net::URL& url);
    std::shared_ptr<DavCollection> getCollection(const Net::URL& url);
    std::shared_ptr<DavDocument> getDocument(const std::string& path);
    std::shared_ptr<DavCollection> getCollection(const std::string& path);
    std::shared_ptr<DavCollection> getCollection(const UrlName& path);
    std::shared_ptr<DavCollection> getCollection(const char* path)
    {
        return getCollection(std::string(path));
    }
    // Cached entries only: no request, nothing created.
    std::shared_ptr<DavCollection> findKnownCollection(const UrlName& path) const;
    std::shared_ptr<DavDocument> findKnownDocument(const UrlName& path) const;
    // Reads stale folders on the way from the server on the caller's thread; empty when a part of the path
    // does not exist.
    std::shared_ptr<DavCollection> findCollection(const UrlName& path);
    // A cached object answers without a request; otherwise HEAD decides (2xx). Network errors are thrown.
    bool davUrlExists(const UrlName& path);
    bool davUrlMissing(const UrlName& path) { return !davUrlExists(path); }
    // The same question for callers that must not take a refusal for an absence: only 404 and 410 answer
    // Missing, any other non-2xx status Unknown. Network errors are thrown.
    enum class UrlPresence { Present, Missing, Unknown };
    UrlPresence davUrlPresence(const UrlName& path);

    // Refreshes, forwarded to the refresh manager: the request forms queue a job when the object is stale,
    // the force forms first mark it stale, the run forms refresh now on the caller's thread and never throw.
    // Before setConnection and after closedown they do nothing.
    void requestBasicUpdate(const std::shared_ptr<DavObject>& object);
    void requestFullUpdate(const std::shared_ptr<DavObject>& object);
    bool requestChildUpdate(const std::shared_ptr<DavCollection>& folder);
    void requestVersionsUpdate(const std::shared_ptr<DavDocument>& document);
    void forceBasicUpdate(const std::shared_ptr<DavObject>& object);
    void forceFullUpdate(const std::shared_ptr<DavObject>& object);
    void forceChildUpdate(const std::shared_ptr<DavCollection>& folder);
    // Tells the listeners now that an object made here is in the folder's cached children, without waiting
    // for the folder's re-read on the job queue (which a running task list holds back until its end).
    void notifyChildAdded(const std::shared_ptr<DavCollection>& folder);
    void forceChildUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavCollection>& folder);
    void forceVersionsUpdate(const std::shared_ptr<DavDocument>& document);
    void runBasicUpdate(const std::shared_ptr<DavObject>& object);
    void runFullUpdate(const std::shared_ptr<DavObject>& object);
    void runChildUpdate(const std::shared_ptr<DavCollection>& folder);
    // Empty before the first setConnection and after closedown; a holder may go on using the one it got.
    std::shared_ptr<RefreshManager> getRefreshManager() const;
    // Needs the refresh manager: call after setConnection. Listeners run on the thread of the refresh.
    boost::signals2::connection addListener(const Listener& listener);
    void removeListener(const boost::signals2::connection& connection);
    void flushObject(const std::shared_ptr<DavObject>& object);
    // Sends PROPPATCH now on the caller's thread; errors propagate and the object is then left as it was.
    bool propPatchDirect(const std::shared_ptr<DavObject>& object,
                         const Properties::PropPatchProperties& properties);

    // Local paths.
    FileName getLocalPath() const { return read(m_localRoot); }
    void setDefaultLocalPath();
    FileName getLocalPath(const std::shared_ptr<const DavObject>& object) const;
    void setLocalPath(const std::shared_ptr<DavObject>& object, const FileName& path);
    FileName getDataPath() const;
    void deleteLocalInfo();
    // The preview-cache file of a document or version; throws when a version name is missing.
    FileName getCachePath(const std::shared_ptr<const DavObject>& object) const;

    // Server lists, filled by the login task on the job-queue worker and read anywhere.
    void createAllProps();
    void setMetaTagDefList(const Properties::PropertyDefList& definitions);
    // Runs now on the caller's thread; errors propagate and the definitions stay.
    void retrieveMetaTags();
    Properties::PropertyDefList getMetaTagDefList() const { return read(m_metaTagDefs); }
    Properties::PropertyDefList getAllPropertyDefList() const { return read(m_allPropertyDefs); }
    Properties::PropertyDefList getSearchableProperties() const { return read(m_searchableProperties); }
    Properties::MetaTagList getFileMetaTags(const std::shared_ptr<const DavCollection>& folder) const;
    std::vector<std::shared_ptr<Properties::PropertyDef>>
    getViewColumns(const std::shared_ptr<DavCollection>& folder) const;
    OrderedPropertyNameList getPropertyOrder(const std::shared_ptr<const DavCollection>& folder) const;
    // Runs now on the caller's thread; errors propagate and the lists stay.
    void retrieveUserList();
    std::vector<AdminHttpInterface::UserInfo> getUsers() const { return read(m_users); }
    std::vector<AdminHttpInterface::GroupInfo> getGroups() const { return read(m_groups); }
    Properties::PropertyChoiceList getTemplateChoices() const override;
    Properties::PropertyChoiceList getUserChoices() const override;
    std::string fullNameForUser(const std::string& login) const override;
    void initSavedSearches();
    FileName getSavedSearchPath() const;
    std::shared_ptr<SavedSearchList> getSavedSearchList() const { return read(m_savedSearches); }
    // Throws NotConnectedException.
    std::shared_ptr<SearchClient> createSearch(const std::shared_ptr<SavedSearch>& search,
                                               const std::shared_ptr<DavCollection>& scope);
    std::shared_ptr<SavedSearch> createQuickSearch(const std::string& text) const;
    std::shared_ptr<QuickSearchConfig> getQuickSearchConfig() const { return read(m_quickSearchConfig); }
    void setQuickSearchConfig(const std::shared_ptr<QuickSearchConfig>& config)
    {
        write(m_quickSearchConfig, config);
    }

    // Values of the login reply.
    void setUser(const std::string& user) { write(m_user, user); }
    std::string getUser() const { return read(m_user); }
    void setAllowedVerbs(const std::set<std::string>& verbs) { write(m_allowedVerbs, verbs); }
    bool isVerbAllowed(const std::string& verb) const;
    void addAllowedVerb(const std::string& verb);
    void setUserIsAdmin(bool admin) { write(m_userIsAdmin, admin); }
    bool isAdminUser() const { return read(m_userIsAdmin); }
    void setCleanOnUpload(WebDAV::CleanOnUploadSetting setting) { write(m_cleanOnUpload, setting); }
    WebDAV::CleanOnUploadSetting getCleanOnUploadSetting() const { return read(m_cleanOnUpload); }
    void setSuppressPackages(bool suppress) { write(m_suppressPackages, suppress); }
    bool getSuppressPackages() const { return read(m_suppressPackages); }
    void setSuppressResourceFork(bool suppress) { write(m_suppressResourceFork, suppress); }
    bool getSuppressResourceFork() const { return read(m_suppressResourceFork); }
    void setLevelsOfUsers(const std::string& levels) { write(m_levelsOfUsers, levels); }
    std::string getLevelsOfUsers() const { return read(m_levelsOfUsers); }
    void setPasswordRegex(const std::string& rule, const std::string& warning);
    std::string getPasswordRegex() const { return read(m_passwordRegex); }
    std::string getPasswordRegexWarning() const { return read(m_passwordRegexWarning); }
    void setRestrictions(const std::string& restrictions) { write(m_restrictions, restrictions); }
    std::string getRestrictions() const { return read(m_restrictions); }
    void setUserCapabilities(const std::string& capabilities) { splitUserCapabilities(capabilities); }
    void splitUserCapabilities(const std::string& capabilities);
    void setServerProtocol(std::uint32_t protocol) { write(m_serverProtocol, protocol); }
    std::uint32_t getServerProtocol() const { return read(m_serverProtocol); }
    // A copy: the options are replaced whole, with setShareOptions.
    ShareOptions shareOptions() const { return read(m_shareOptions); }
    void setShareOptions(const ShareOptions& options) { write(m_shareOptions, options); }
    bool serverCanShare() const;
    bool userCanShare() const;
    bool hasCapability(CapabilityFlag flag) const;

    // Rights. An empty object answers false unless said otherwise.
    bool canMakeCollection() const { return hasCapability(AddFolder); }
    bool canViewHistory(const std::shared_ptr<const DavObject>&) const { return hasCapability(ViewHistory); }
    bool canSubscribe() const { return hasCapability(Subscribe); }
    bool canUnSubscribe() const { return hasCapability(UnSubscribe); }
    bool canAdvancedQuery() const { return hasCapability(AdvancedQuery); }
    bool canSimpleQuery() const { return hasCapability(SimpleQuery); }
    bool canGroupsAndUsers() const { return hasCapability(GroupsAndUsers); }
    bool canShowAdminFolders() const { return hasCapability(ShowAdminFolders); }
    bool isClientObject(const std::shared_ptr<const DavObject>& object) const;
    bool isConfigObject(const std::shared_ptr<const DavObject>& object) const;
    bool isObjectCheckedOut(const std::shared_ptr<const DavObject>& object) const;
    // Never throws: a missing checked-out-user property answers false.
    bool isObjectCheckedOutToUs(const std::shared_ptr<const DavObject>& object) const;
    bool canGetDocument(const std::shared_ptr<const DavObject>& object) const;
    // An empty object answers the bare capability.
    bool canPutDocument(const std::shared_ptr<const DavObject>& object) const;
    // The folder also must not hold a cached document or folder named like the file.
    bool canPutDocument(const std::shared_ptr<const DavObject>& folder, const FileName& file) const;
    bool canMakeCollection(const std::shared_ptr<const DavObject>& object) const;
    bool canEditCollection(const std::shared_ptr<const DavObject>& object) const;
    bool canCreateShare(const std::shared_ptr<const DavObject>& object) const;
    bool canRenameObject(const std::shared_ptr<const DavObject>& object) const;
    bool canMoveObject(const std::shared_ptr<const DavObject>& object) const;
    bool canRemoveObject(const std::shared_ptr<const DavObject>& object) const;
    bool canCheckoutObject(const std::shared_ptr<const DavObject>& object) const;
    bool canUncheckoutObject(const std::shared_ptr<const DavObject>& object) const;
    bool objectOKforUncheckout(const std::shared_ptr<const DavObject>& object) const;
    bool canCheckinObject(const std::shared_ptr<const DavObject>& object) const;
    bool documentOKforCheckin(const std::shared_ptr<const DavObject>& object) const;

protected:
    explicit WebDavClient(LocalFilesFlag flag);

private:
    bool isHomeFolder(const std::shared_ptr<const DavObject>& object) const;
    // Throws VelLox::Exception when none are installed.
    std::shared_ptr<IClientServices> services() const;
    // Throws NotConnectedException before setConnection and after closedown.
    std::shared_ptr<RefreshManager> refreshManager() const;

    // One guarded member, read or replaced under the lock.
    template <typename T> T read(const T& member) const
    {
        std::lock_guard lock(m_mutex);
        return member;
    }
    template <typename T, typename V> void write(T& member, const V& value)
    {
        std::lock_guard lock(m_mutex);
        member = value;
    }

    // Guards every member from here to the next comment: the main thread reads them while the login task
    // writes them on the worker.
    mutable std::mutex m_mutex;
    std::set<std::string> m_allowedVerbs;
    bool m_userIsAdmin = false;
    WebDAV::CleanOnUploadSetting m_cleanOnUpload = WebDAV::CleanOnUpload_User;
    ShareOptions m_shareOptions;
    std::array<bool, s_capabilityCount> m_capabilities{};
    std::string m_levelsOfUsers;
    std::string m_passwordRegex;
    std::string m_passwordRegexWarning;
    std::string m_restrictions;
    bool m_suppressResourceFork = false;
    bool m_suppressPackages = false;
    std::uint32_t m_serverProtocol = 0;
    std::string m_user;
    Properties::PropertyDefList m_metaTagDefs;
    Properties::PropertyDefList m_allPropertyDefs;
    Properties::PropertyDefList m_searchableProperties;
    std::shared_ptr<SavedSearchList> m_savedSearches;
    std::shared_ptr<QuickSearchConfig> m_quickSearchConfig;
    FileName m_localRoot;
    std::vector<AdminHttpInterface::UserInfo> m_users;
    std::vector<AdminHttpInterface::GroupInfo> m_groups;
    std::string m_adfsCode;
    std::shared_ptr<IClientServices> m_services;

    // Set by init, setConnection and closedown on the main thread while no other thread uses the client.
    std::shared_ptr<Net::HttpClientConnection> m_connection;
    std::shared_ptr<DavCollection> m_root;
    const LocalFilesFlag m_localFilesFlag;
    std::shared_ptr<ASyncJobQueue> m_jobQueue;
    // Read by tasks on any thread, which may still run while closedown releases it.
    mutable std::mutex m_refreshMutex;
    std::shared_ptr<RefreshManager> m_refreshManager;
    boost::signals2::connection m_ownListener;
};

} // namespace VelLox::DavClient
