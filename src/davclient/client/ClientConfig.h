#pragma once

#include "common/FileName.h"
#include "netlib/URL.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VelLox {
class IStructuredReader;
}

namespace VelLox::DavClient {

class ISecretStore;

enum AuthenticationType : std::int32_t {
    AuthNone = 0,
    AuthKerberos = 1,
    AuthInternal = 2,
    AuthADFS = 3,
    AuthTOTP = 4,
};

// Stored names of the sign-in kinds.
extern const std::map<std::string, AuthenticationType> authNames;
// "none" for a value without a name.
std::string authNameFromType(AuthenticationType type);
// The name of the product's folders.
const std::string& getAppName();

// One saved server. A password is held only when it is to be remembered.
class ServerInfo
{
public:
    static std::shared_ptr<ServerInfo> create() { return std::shared_ptr<ServerInfo>(new ServerInfo()); }
    virtual ~ServerInfo() = default;

    const Net::URL& getUrl() const { return m_url; }
    void setUrl(const Net::URL& url) { m_url = url; }
    const std::string& getConnectionName() const { return m_connectionName; }
    void setConnectionName(const std::string& name) { m_connectionName = name; }
    AuthenticationType getAuthType() const { return m_authType; }
    void setAuthType(AuthenticationType type) { m_authType = type; }
    const std::string& getLogin() const { return m_login; }
    void setLogin(const std::string& login) { m_login = login; }
    const std::string& getPassword() const { return m_password; }
    void setPassword(const std::string& password) { m_password = password; }
    bool isSecure() const { return m_secure; }
    void setSecure(bool secure) { m_secure = secure; }
    bool allowsInsecure() const { return m_allowInsecure; }
    void setAllowInsecure(bool allow) { m_allowInsecure = allow; }
    // The SHA-256 fingerprint of the server certificate the user trusted; empty when none was.
    const std::string& getCertificateFingerprint() const { return m_certificateFingerprint; }
    void setCertificateFingerprint(const std::string& fingerprint) { m_certificateFingerprint = fingerprint; }
    std::int64_t getLastLogin() const { return m_lastLogin; }
    bool getRememberPassword() const { return !m_password.empty(); }
    // Empties the password whatever the choice; the caller then sets it when it is to be remembered.
    void setRememberPassword(bool) { m_password.clear(); }

    // The key of the entry's password in the secret store.
    std::string secretKey() const;

private:
    ServerInfo() = default;

    Net::URL m_url;
    std::string m_connectionName;
    AuthenticationType m_authType = AuthNone;
    std::string m_login;
    std::string m_password;
    bool m_secure = false;
    bool m_allowInsecure = false;
    std::string m_certificateFingerprint;
    std::int64_t m_lastLogin = 0;

    friend class ClientConfig;
};

// The saved servers of this user, read from "client.cfg" at creation and written back by flush. The file
// holds no password: remembered passwords go to the secret store given with setSecretStore.
class ClientConfig
{
public:
    using ServerList = std::vector<std::shared_ptr<ServerInfo>>;

    static const std::string s_configDir;
    static const std::string s_configFileName;
    // The suffix of a file that could not be read whole, kept aside before the first write.
    static const std::string s_unreadableSuffix;
    static const std::string s_clientConfigTag;
    static const std::string s_serverTag;
    static const std::string s_serverUrlTag;
    static const std::string s_serverConnectionNameTag;
    static const std::string s_serverAuthType;
    static const std::string s_serverUserNameTag;
    static const std::string s_serverPasswordTag;
    static const std::string s_serverSecureTag;
    static const std::string s_serverInsecure;
    static const std::string s_serverCertificateTag;
    static const std::string s_serverLastLoginTag;

    // Never fails on an unreadable file: the error is logged and the list holds what could be read.
    static std::shared_ptr<ClientConfig> create();
    // The store every configuration made afterwards uses; null: passwords are not remembered.
    static void setSecretStore(std::shared_ptr<ISecretStore> store);

    ~ClientConfig();
    ClientConfig(const ClientConfig&) = delete;
    ClientConfig& operator=(const ClientConfig&) = delete;

    // Writes when forced or changed; raises what the writing raises.
    void flush(bool force);
    void addServer(const std::shared_ptr<ServerInfo>& server);
    void removeServer(const std::shared_ptr<ServerInfo>& server);
    void setLastLogin(const Net::URL& url, const std::string& login);
    ServerList::const_iterator begin() const { return m_servers.begin(); }
    ServerList::const_iterator end() const { return m_servers.end(); }
    bool isChanged() const { return m_changed; }

    // Makes the settings folder when it is missing.
    static FileName getFileName();
    static FileName getDataPath(const Net::URL& url);
    static FileName getCachePath(const Net::URL& url);
    static FileName getDataPath_V1(const Net::URL& url);
    static FileName getDataPath_V2(const Net::URL& url);

private:
    ClientConfig() = default;
    void read();
    bool readServer(const std::shared_ptr<const IStructuredReader>& element);
    void keepUnreadableFile(const FileName& file);
    void storeSecrets();

    ServerList m_servers;
    bool m_changed = false;
    // The file was there but not read whole: it is kept aside before it is overwritten.
    bool m_readIncomplete = false;
    std::shared_ptr<ISecretStore> m_secrets;
    std::set<std::string> m_forgottenSecrets;
};

// Moves what older versions kept in "<host>-<port>" into the current per-server folders.
class ClientDataUpgrader
{
public:
    static void upgrade();
    static void upgradeServer(const std::shared_ptr<ServerInfo>& server);
};

} // namespace VelLox::DavClient
