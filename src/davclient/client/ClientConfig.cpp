/*
 * Keeps the user's list of saved servers in a compressed XML file and their passwords in a
 * separate secret store. A config takes over the store given to setSecretStore when it is created,
 * so the store has to be set before that; it then reads the file and fills in the passwords.
 * Changes to the list set m_changed, and flush, which the destructor also runs, writes the file
 * first and the store after it. The upgrader walks the same list to bring data from the
 * host-and-port folders into the per-host ones.
 */
#include "davclient/client/ClientConfig.h"

#include "davclient/client/ISecretStore.h"

#include "common/FileInfo.h"
#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "common/Logger.h"
#include "common/System.h"
#include "common/XML_Base.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"

#include <ctime>
#include <mutex>

namespace VelLox::DavClient {

const std::map<std::string, AuthenticationType> authNames = {
    {"none", AuthNone}, {"kerberos", AuthKerberos}, {"internal", AuthInternal},
    {"ADFS", AuthADFS}, {"TOTP", AuthTOTP},
};

// The reverse map is built once from authNames, so both directions share one set of names.
// AuthTOTP gives "TOTP"; a value that is not in the map gives "none".
std::string authNameFromType(AuthenticationType type)
{
    static const std::map<AuthenticationType, std::string> reverse = [] {
        std::map<AuthenticationType, std::string> names;
        for (const auto& [name, value] : authNames)
            names.emplace(value, name);
        return names;
    }();
    const auto found = reverse.find(type);
    return found == reverse.end() ? reverse.at(AuthNone) : found->second;
}

const std::string& getAppName()
{
    static const std::string name = "VelLox";
    return name;
}

// The connection name belongs to the key: two entries for one server and login keep secrets of their own.
std::string ServerInfo::secretKey() const
{
    // Login "user" and connection name "Work" give "user@<url>#Work"; a change to any of the three
    // parts gives another key.
    return m_login + "@" + m_url.toString() + "#" + m_connectionName;
}

const std::string ClientConfig::s_configDir = "settings";
const std::string ClientConfig::s_configFileName = "client.cfg";
const std::string ClientConfig::s_unreadableSuffix = ".unreadable";
const std::string ClientConfig::s_clientConfigTag = "clientConfig";
const std::string ClientConfig::s_serverTag = "server";
const std::string ClientConfig::s_serverUrlTag = "url";
const std::string ClientConfig::s_serverConnectionNameTag = "connectionName";
const std::string ClientConfig::s_serverAuthType = "authType";
const std::string ClientConfig::s_serverUserNameTag = "userName";
const std::string ClientConfig::s_serverPasswordTag = "password";
const std::string ClientConfig::s_serverSecureTag = "secure";
const std::string ClientConfig::s_serverInsecure = "insecure";
const std::string ClientConfig::s_serverCertificateTag = "certificateSHA256";
const std::string ClientConfig::s_serverLastLoginTag = "lastLogin";

namespace {

// Guards s_secretStore, which setSecretStore may replace while create copies it.
std::mutex s_storeMutex;
std::shared_ptr<ISecretStore> s_secretStore;

FileName appFolder()
{
    return System::getAppDataDirectory().addPath(getAppName());
}

} // namespace

void ClientConfig::setSecretStore(std::shared_ptr<ISecretStore> store)
{
    std::lock_guard lock(s_storeMutex);
    s_secretStore = std::move(store);
}

std::shared_ptr<ClientConfig> ClientConfig::create()
{
    std::shared_ptr<ClientConfig> config(new ClientConfig());
    {
        // The lock covers just the pointer copy, not the file reading. The config then holds its
        // own share of the store, so a later setSecretStore does not affect it.
        std::lock_guard lock(s_storeMutex);
        config->m_secrets = s_secretStore;
    }
    config->read();
    return config;
}

ClientConfig::~ClientConfig()
{
    // An exception leaving a destructor would end the program, so a failed write is logged here
    // instead.
    try {
        flush(false);
    } catch (const std::exception& e) {
        LogServerFmtError("Could not write client config file: {}", e.what());
    }
}

void ClientConfig::read()
{
    m_servers.clear();
    const FileName file = getFileName();
    try {
        XML_Reader document;
        document.fromCompressedFile(file);
        // A bad entry does not stop the rest: it is skipped, and the flag records that the file
        // holds more than the list.
        for (auto list = document.getReader()->getTagList(s_serverTag); list->hasItems(); list->next())
            if (!readServer(list->get()))
                m_readIncomplete = true;
    } catch (const XML_Base::Exception& e) {
        LogServerFmtError("XML Error reading client config file {}: {}", file.str(), e.what());
        // With no file there, as on a first run, there is nothing that flush would have to keep
        // aside.
        m_readIncomplete = System::exists(file);
    } catch (const std::exception& e) {
        LogServerFmtError("Could not read client config file {}: {}", file.str(), e.what());
        m_readIncomplete = System::exists(file);
    }
    m_changed = false;
    // A password still in the file is moved into the secret store (or dropped) at once.
    for (const auto& server : m_servers)
        if (!server->m_password.empty())
            m_changed = true;
    // Runs after the check above, so passwords fetched from the store do not mark the list as
    // changed. A password found in the file wins over the stored one.
    if (m_secrets && m_secrets->isAvailable())
        for (const auto& server : m_servers)
            if (server->m_password.empty() && !server->m_login.empty())
                if (const auto password = m_secrets->readPassword(server->secretKey()))
                    server->m_password = *password;
}

// The server joins the list as the last step, so an exception on the way drops the half-filled
// entry and returns false.
bool ClientConfig::readServer(const std::shared_ptr<const IStructuredReader>& element)
{
    try {
        const auto server = ServerInfo::create();
        element->load(s_serverUrlTag, &server->m_url);
        std::string authName;
        element->load(s_serverConnectionNameTag, &server->m_connectionName);
        element->load(s_serverUserNameTag, &server->m_login);
        element->load(s_serverPasswordTag, &server->m_password);
        element->load(s_serverAuthType, &authName);
        server->m_secure = element->hasTag(s_serverSecureTag);
        server->m_allowInsecure = element->hasTag(s_serverInsecure);
        // Files of older versions have no pinned certificate: it stays empty.
        element->load(s_serverCertificateTag, &server->m_certificateFingerprint);
        element->get(s_serverLastLoginTag, server->m_lastLogin);

        // Without a stored kind, login and password decide: no login means Kerberos, "*" internal,
        // "!" ADFS, another password internal, and a login without password none. A stored name
        // that is not in authNames also becomes none.
        if (!authName.empty()) {
            const auto found = authNames.find(authName);
            server->m_authType = found == authNames.end() ? AuthNone : found->second;
        } else if (server->m_login.empty())
            server->m_authType = AuthKerberos;
        else if (server->m_password == "*") {
            server->m_authType = AuthInternal;
            // The mark is not a password; left in place, read would take it for one and have it
            // moved to the secret store.
            server->m_password.clear();
        } else if (server->m_password == "!") {
            server->m_authType = AuthADFS;
            server->m_password.clear();
        } else
            server->m_authType = server->m_password.empty() ? AuthNone : AuthInternal;

        if (server->m_connectionName.empty())
            server->m_connectionName = server->m_url.getServer();
        m_servers.push_back(server);
        return true;
    } catch (...) {
        return false;
    }
}

void ClientConfig::flush(bool force)
{
    if (!force && !m_changed)
        return;
    XML_Writer writer(XML::UTF8);
    {
        IStructuredWriter::Tag root(writer, s_clientConfigTag);
        for (const auto& server : m_servers) {
            IStructuredWriter::Tag entry(writer, s_serverTag);
            writer.save(s_serverUrlTag, server->m_url.toString());
            if (!server->m_connectionName.empty())
                writer.save(s_serverConnectionNameTag, server->m_connectionName);
            writer.save(s_serverAuthType, authNameFromType(server->m_authType));
            if (!server->m_login.empty())
                writer.save(s_serverUserNameTag, server->m_login);
            // A flag is stored as a tag without content: its presence means true, which readServer
            // tests with hasTag.
            if (server->m_secure)
                IStructuredWriter::Tag secure(writer, s_serverSecureTag);
            if (server->m_allowInsecure)
                IStructuredWriter::Tag insecure(writer, s_serverInsecure);
            if (!server->m_certificateFingerprint.empty())
                writer.save(s_serverCertificateTag, server->m_certificateFingerprint);
            writer.save(s_serverLastLoginTag, std::to_string(server->m_lastLogin));
        }
    }
    m_changed = false;
    const FileName file = getFileName();
    // Has to come before the rename below, which would overwrite the entries that could not be
    // read. If the file cannot be moved aside, the exception stops the write and the flag stays
    // set.
    if (m_readIncomplete) {
        keepUnreadableFile(file);
        m_readIncomplete = false;
    }
    // Written beside the file and renamed over it, so a failed write leaves the old list whole.
    const FileName temporary(file.str() + ".tmp");
    writer.toCompressedFile(temporary);
    // Access is limited to the owner before the rename, so the new file does not appear under its
    // final name with wider rights. If that fails, the rename is not tried.
    if (!System::setAttributes(temporary, 0600) || !System::moveFile(temporary, file)) {
        System::deleteFile(temporary);
        throw VelLox::Exception("Could not replace client config file " + file.str());
    }
    // Reached only once the new file is in place, so a failed write changes nothing in the store.
    storeSecrets();
}

void ClientConfig::storeSecrets()
{
    // The forgotten keys are kept in this case, so a later flush can still delete them.
    if (!m_secrets || !m_secrets->isAvailable())
        return;
    // Deleting comes before storing: when addServer replaces an entry by one with the same key,
    // that key is in both lists, and the other order would delete the new password.
    for (const std::string& key : m_forgottenSecrets)
        m_secrets->deletePassword(key);
    m_forgottenSecrets.clear();
    for (const auto& server : m_servers) {
        if (server->m_password.empty())
            m_secrets->deletePassword(server->secretKey());
        else if (!m_secrets->storePassword(server->secretKey(), server->m_password))
            LogServerFmtWarning("Could not remember the password of {}", server->m_connectionName);
    }
}

void ClientConfig::keepUnreadableFile(const FileName& file)
{
    if (!System::exists(file))
        return;
    // "client.cfg" is kept as "client.cfg.unreadable", or under the name chosen in its place, so
    // that an earlier kept copy is not lost.
    const FileName aside = System::getNoOverwriteFilename(FileName(file.str() + s_unreadableSuffix));
    if (System::moveFile(file, aside))
        LogServerFmtWarning("Kept the unreadable client config file as {}", aside.str());
    else
        throw VelLox::Exception("Could not keep the unreadable client config file " + file.str());
}

// Replaces an entry of the same connection name, since removeServer matches by name; the server
// goes to the end of the list.
void ClientConfig::addServer(const std::shared_ptr<ServerInfo>& server)
{
    removeServer(server);
    m_servers.push_back(server);
    m_changed = true;
}

// Matches by connection name, not by object. The key is taken from the listed entry before it is
// erased, and the loop ends there because erase invalidates the iterator. An unknown name changes
// nothing.
void ClientConfig::removeServer(const std::shared_ptr<ServerInfo>& server)
{
    for (auto it = m_servers.begin(); it != m_servers.end(); ++it)
        if ((*it)->m_connectionName == server->m_connectionName) {
            m_forgottenSecrets.insert((*it)->secretKey());
            m_servers.erase(it);
            m_changed = true;
            return;
        }
}

// Stamps the first entry that matches both URL and login with the current time; it reaches the
// file with the next flush.
void ClientConfig::setLastLogin(const Net::URL& url, const std::string& login)
{
    for (const auto& server : m_servers)
        if (server->m_url == url && server->m_login == login) {
            server->m_lastLogin = static_cast<std::int64_t>(std::time(nullptr));
            m_changed = true;
            return;
        }
}

FileName ClientConfig::getFileName()
{
    FileName folder = appFolder().addPath(s_configDir);
    // The second isDir check accepts a folder that another process made between the first check
    // and makeDirectory.
    if (!System::isDir(folder) && !System::makeDirectory(folder) && !System::isDir(folder))
        throw VelLox::Exception("Unable to create settings folder: " + folder.str());
    return folder.addPath(s_configFileName);
}

// The one place that picks the current folder layout; getCachePath follows it.
FileName ClientConfig::getDataPath(const Net::URL& url)
{
    return getDataPath_V2(url);
}

FileName ClientConfig::getCachePath(const Net::URL& url)
{
    return getDataPath(url).addPath("cache");
}

// The old layout: host and port in one folder name, such as "host-443".
FileName ClientConfig::getDataPath_V1(const Net::URL& url)
{
    return appFolder().addPath(url.getServer() + "-" + std::to_string(url.getPort()));
}

// The current layout: "connections/host", without the port.
FileName ClientConfig::getDataPath_V2(const Net::URL& url)
{
    return appFolder().addPath("connections").addPath(url.getServer());
}

void ClientDataUpgrader::upgrade()
{
    const auto config = ClientConfig::create();
    for (const auto& server : *config)
        upgradeServer(server);
}

// Does nothing without an old folder, so a server that was already upgraded is passed over on
// later runs.
void ClientDataUpgrader::upgradeServer(const std::shared_ptr<ServerInfo>& server)
{
    const FileName oldFolder = ClientConfig::getDataPath_V1(server->getUrl());
    if (!System::isDir(oldFolder))
        return;
    LogServerFmtInfo("Upgrading Client Configuration: {}", server->getConnectionName());
    const FileName newFolder = ClientConfig::getDataPath_V2(server->getUrl());
    System::makeDirectory(newFolder);

    // A target at least as large as the source is kept: 500 old bytes replace 200 new ones, but
    // not 500 or 800.
    const auto isSmallerOrMissing = [](const FileName& target, const FileName& source) {
        return !System::isFile(target) || FileInfo(target).getSize() < FileInfo(source).getSize();
    };
    bool copied = true;
    const FileName oldFavourites = FileName(oldFolder).addPath("favourites");
    const FileName newFavourites = FileName(newFolder).addPath("favourites");
    if (System::isFile(oldFavourites) && isSmallerOrMissing(newFavourites, oldFavourites)) {
        LogServerFmtInfo("Copied favourites: {}", server->getConnectionName());
        // The copy stands left of the && so that it runs whatever the earlier result; one failure
        // keeps copied false.
        copied = System::copyFile(oldFavourites, newFavourites) && copied;
    }
    // The old file "searches/searches.xml" becomes a plain file named "searches" in the new
    // folder.
    const FileName oldSearches = FileName(oldFolder).addPath("searches").addPath("searches.xml");
    const FileName newSearches = FileName(newFolder).addPath("searches");
    if (System::isFile(oldSearches) && isSmallerOrMissing(newSearches, oldSearches)) {
        LogServerFmtInfo("Copied searches: {}", server->getConnectionName());
        copied = System::copyFile(oldSearches, newSearches) && copied;
    }
    // The old folder is the only copy until the new one is complete.
    if (!copied) {
        LogServerFmtError("Upgrading Client Configuration: could not copy the data of {}; {} is kept",
                          server->getConnectionName(), oldFolder.str());
        return;
    }
    System::deleteDirectory(oldFolder, true);
}

} // namespace VelLox::DavClient
