#pragma once

#include "common/FileName.h"
#include "davclient/OptionsRequest.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace VelLox {
class ASyncJobQueue;
class IQueueableJob;
} // namespace VelLox

namespace VelLox::Net {
class HttpClientConnection;
class URL;
} // namespace VelLox::Net

namespace VelLox::DavClient {

class DavCollection;
class DavDocument;
class DavObject;

// The client of one server: its connection, job queue, cached object tree and the user's rights and
// settings from login. It has no lock of its own: tasks call it on the job-queue worker, the interface on
// the main thread; the login values are written during login and read afterwards.
class WebDavClient : public std::enable_shared_from_this<WebDavClient>
{
public:
    enum LocalFilesFlag : std::int32_t { NoLocalFiles = 0, KeepLocalFiles = 1 };

    static constexpr std::size_t s_capabilityCount = 26;

    static std::shared_ptr<WebDavClient> create(LocalFilesFlag flag);
    virtual ~WebDavClient();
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
    // Blocks until the connection's I/O thread has run every step; never call it on that thread nor from
    // a job of this client's queue. The client serves no further login afterwards.
    void disconnect();
    void closedown();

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

    // Local paths.
    const FileName& getLocalPath() const { return m_localRoot; }
    void setDefaultLocalPath();
    FileName getLocalPath(const std::shared_ptr<const DavObject>& object) const;
    void setLocalPath(const std::shared_ptr<DavObject>& object, const FileName& path);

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
    LocalFilesFlag m_localFilesFlag;
    FileName m_localRoot;
    std::shared_ptr<ASyncJobQueue> m_jobQueue;
    std::string m_adfsCode;
};

} // namespace VelLox::DavClient
