#pragma once

#include "common/FileName.h"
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
// settings from login. It has no lock of its own: tasks call it on the job-queue worker, the interface on
// the main thread; the login values are written during login and read afterwards.
class WebDavClient : public Properties::IPropertyContext, public std::enable_shared_from_this<WebDavClient>
{
public:
    enum LocalFilesFlag : std::int32_t { NoLocalFiles = 0, KeepLocalFiles = 1 };
    using Listener = std::function<void(const std::shared_ptr<DavObject>&, const DavClientException&)>;

    // The age of the immediate refreshes the client runs for its callers.
    static constexpr std::int64_t s_refreshAgeSeconds = 1800;

    static constexpr std::size_t s_capabilityCount = 26;

    static std::shared_ptr<WebDavClient> create(LocalFilesFlag flag);
    ~WebDavClient() override;
    WebDavClient(const WebDavClient&) = delete;
    WebDavClient& operator=(const WebDavClient&) = delete;

    // Life cycle and connection.
    void init();
    // Must not run while tasks of the client run: it replaces the cached tree.
    void setConnection(const Net::URL& url, const std::string& login, const std::string& password,
                       bool insecure);
    void setUserAgent(const std::string& userAgent);
    void setADFSCode(const std::string& code) { m_adfsCode = code; }
    const std::string& getAdfsCode() const { return m_adfsCode; }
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
    void addTask(const std::shared_ptr<IQueueableJob>& job);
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

    // Refreshes, forwarded to the refresh manager: the request forms queue a job when the object is stale,
    // the force forms first mark it stale, the run forms refresh now on the caller's thread and never throw.
    void requestBasicUpdate(const std::shared_ptr<DavObject>& object);
    void requestFullUpdate(const std::shared_ptr<DavObject>& object);
    bool requestChildUpdate(const std::shared_ptr<DavCollection>& folder);
    void requestVersionsUpdate(const std::shared_ptr<DavDocument>& document);
    void forceBasicUpdate(const std::shared_ptr<DavObject>& object);
    void forceFullUpdate(const std::shared_ptr<DavObject>& object);
    void forceChildUpdate(const std::shared_ptr<DavCollection>& folder);
    void forceChildUpdateWithIsHierarchyCheckedoutToMe(const std::shared_ptr<DavCollection>& folder);
    void forceVersionsUpdate(const std::shared_ptr<DavDocument>& document);
    void runBasicUpdate(const std::shared_ptr<DavObject>& object);
    void runFullUpdate(const std::shared_ptr<DavObject>& object);
    void runChildUpdate(const std::shared_ptr<DavCollection>& folder);
    // Valid until the next setConnection or closedown; empty before the first setConnection.
    RefreshManager* getRefreshManager() const { return m_refreshManager.get(); }
    // Needs the refresh manager: call after setConnection. Listeners run on the thread of the refresh.
    boost::signals2::connection addListener(const Listener& listener);
    void removeListener(const boost::signals2::connection& connection);
    void flushObject(const std::shared_ptr<DavObject>& object);
    // Sends PROPPATCH now on the caller's thread; errors propagate and the object is then left as it was.
    bool propPatchDirect(const std::shared_ptr<DavObject>& object,
                         const Properties::PropPatchProperties& properties);

    // Local paths.
    const FileName& getLocalPath() const { return m_localRoot; }
    void setDefaultLocalPath();
    FileName getLocalPath(const std::shared_ptr<const DavObject>& object) const;
    void setLocalPath(const std::shared_ptr<DavObject>& object, const FileName& path);
    FileName getDataPath() const;
    void deleteLocalInfo();
    // The preview-cache file of a document or version; throws when a version name is missing.
    FileName getCachePath(const std::shared_ptr<const DavObject>& object) const;

    // Server lists, filled by the login task on the job-queue worker and read afterwards.
    void createAllProps();
    void setMetaTagDefList(const Properties::PropertyDefList& definitions);
    // Runs now on the caller's thread; errors propagate and the definitions stay.
    void retrieveMetaTags();
    const Properties::PropertyDefList& getMetaTagDefList() const { return m_metaTagDefs; }
    const Properties::PropertyDefList& getAllPropertyDefList() const { return m_allPropertyDefs; }
    const Properties::PropertyDefList& getSearchableProperties() const { return m_searchableProperties; }
    Properties::MetaTagList getFileMetaTags(const std::shared_ptr<const DavCollection>& folder) const;
    std::vector<std::shared_ptr<Properties::PropertyDef>>
    getViewColumns(const std::shared_ptr<DavCollection>& folder) const;
    OrderedPropertyNameList getPropertyOrder(const std::shared_ptr<const DavCollection>& folder) const;
    // Runs now on the caller's thread; errors propagate and the lists stay.
    void retrieveUserList();
    const std::vector<AdminHttpInterface::UserInfo>& getUsers() const { return m_users; }
    const std::vector<AdminHttpInterface::GroupInfo>& getGroups() const { return m_groups; }
    Properties::PropertyChoiceList getTemplateChoices() const override;
    Properties::PropertyChoiceList getUserChoices() const override;
    std::string fullNameForUser(const std::string& login) const override;
    void initSavedSearches();
    FileName getSavedSearchPath() const;
    std::shared_ptr<SavedSearchList> getSavedSearchList() const { return m_savedSearches; }
    // Throws NotConnectedException.
    std::shared_ptr<SearchClient> createSearch(const std::shared_ptr<SavedSearch>& search,
                                               const std::shared_ptr<DavCollection>& scope);
    std::shared_ptr<SavedSearch> createQuickSearch(const std::string& text) const;
    std::shared_ptr<QuickSearchConfig> getQuickSearchConfig() const;
    void setQuickSearchConfig(const std::shared_ptr<QuickSearchConfig>& config);

    // Values of the login reply.
    void setUser(const std::string& user) { m_user = user; }
    const std::string& getUser() const { return m_user; }
    void setAllowedVerbs(const std::set<std::string>& verbs) { m_allowedVerbs = verbs; }
    bool isVerbAllowed(const std::string& verb) const { return m_allowedVerbs.count(verb) != 0; }
    void addAllowedVerb(const std::string& verb) { m_allowedVerbs.insert(verb); }
    void setUserIsAdmin(bool admin) { m_userIsAdmin = admin; }
    bool isAdminUser() const { return m_userIsAdmin; }
    void setCleanOnUpload(WebDAV::CleanOnUploadSetting setting) { m_cleanOnUpload = setting; }
    WebDAV::CleanOnUploadSetting getCleanOnUploadSetting() const { return m_cleanOnUpload; }
    void setSuppressPackages(bool suppress) { m_suppressPackages = suppress; }
    bool getSuppressPackages() const { return m_suppressPackages; }
    void setSuppressResourceFork(bool suppress) { m_suppressResourceFork = suppress; }
    bool getSuppressResourceFork() const { return m_suppressResourceFork; }
    void setLevelsOfUsers(const std::string& levels) { m_levelsOfUsers = levels; }
    std::string getLevelsOfUsers() const { return m_levelsOfUsers; }
    void setPasswordRegex(const std::string& rule, const std::string& warning);
    const std::string& getPasswordRegex() const { return m_passwordRegex; }
    const std::string& getPasswordRegexWarning() const { return m_passwordRegexWarning; }
    void setRestrictions(const std::string& restrictions) { m_restrictions = restrictions; }
    std::string getRestrictions() const { return m_restrictions; }
    void setUserCapabilities(const std::string& capabilities) { splitUserCapabilities(capabilities); }
    void splitUserCapabilities(const std::string& capabilities);
    void setServerProtocol(std::uint32_t protocol) { m_serverProtocol = protocol; }
    std::uint32_t getServerProtocol() const { return m_serverProtocol; }
    ShareOptions& shareOptions() { return m_shareOptions; }
    const ShareOptions& shareOptions() const { return m_shareOptions; }
    bool serverCanShare() const { return m_shareOptions.m_sharingAllowed; }
    bool userCanShare() const { return m_shareOptions.m_userCanShare; }
    bool hasCapability(std::size_t flag) const { return flag < s_capabilityCount && m_capabilities[flag]; }

    // Rights. An empty object answers false unless said otherwise.
    bool canMakeCollection() const { return m_capabilities[3]; }
    bool canViewHistory(const std::shared_ptr<const DavObject>&) const { return m_capabilities[13]; }
    bool canSubscribe() const { return m_capabilities[14]; }
    bool canUnSubscribe() const { return m_capabilities[15]; }
    bool canAdvancedQuery() const { return m_capabilities[19]; }
    bool canSimpleQuery() const { return m_capabilities[20]; }
    bool canGroupsAndUsers() const { return m_capabilities[24]; }
    bool canShowAdminFolders() const { return m_capabilities[25]; }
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
    std::shared_ptr<Net::HttpClientConnection> m_connection;
    std::string m_user;
    std::shared_ptr<DavCollection> m_root;
    Properties::PropertyDefList m_metaTagDefs;
    Properties::PropertyDefList m_allPropertyDefs;
    Properties::PropertyDefList m_searchableProperties;
    std::shared_ptr<SavedSearchList> m_savedSearches;
    // The interface may start a quick search while the login replaces the configuration.
    mutable std::mutex m_quickSearchMutex;
    std::shared_ptr<QuickSearchConfig> m_quickSearchConfig;
    LocalFilesFlag m_localFilesFlag;
    FileName m_localRoot;
    std::vector<AdminHttpInterface::UserInfo> m_users;
    std::vector<AdminHttpInterface::GroupInfo> m_groups;
    std::shared_ptr<ASyncJobQueue> m_jobQueue;
    std::shared_ptr<RefreshManager> m_refreshManager;
    boost::signals2::connection m_ownListener;
    std::string m_adfsCode;
};

} // namespace VelLox::DavClient
