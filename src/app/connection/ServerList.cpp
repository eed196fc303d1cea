/*
 * Keeps two lists in step: the stored entries in m_clientConfig, which are written to disk, and
 * the live connection objects in m_servers, which the rest of the client uses. The constructor
 * builds the second from the first. Adding and removing change both, write the file and then post
 * a notification, so observers see the finished change. The methods that replace a password or a
 * certificate, or stamp a login, touch the stored entry alone.
 */
#include "app/connection/ServerList.h"

#include "app/connection/ServerListNotification.h"
#include "davclient/client/ClientConfig.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "netlib/URL.h"
#include "platform/ThreadedNotificationCenter.h"

#include <algorithm>

namespace VelLox::App {

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The host text of the login sheet: the host name, followed by the base path when the server does not
// sit at the root (GuiDavClient::makeUrlFromHost reads it back).
QString hostText(const Net::URL& url)
{
    // Server "example.org" with path "/dav" gives "example.org/dav"; with path "/" or none it
    // gives "example.org". The port is not part of the text and is passed separately.
    const std::string& path = url.getPath();
    return fromUtf8(path.empty() || path == "/" ? url.getServer() : url.getServer() + path);
}

} // namespace

ServerList::ServerList(const Platform::Services& services, QObject* parent)
    : QObject(parent), m_services(services)
{
    NorvikLog(3, "ServerList::alloc");
    // Runs before the stored list is read below, so that the list is read in its upgraded form. A
    // failure is only logged, and loading goes on with what is there.
    try {
        DavClient::ClientDataUpgrader::upgrade();
    } catch (const std::exception& e) {
        NorvikLog(9, "Upgrading the client data failed: {}", e.what());
    }
    m_clientConfig = DavClient::ClientConfig::create();
    for (const auto& entry : *m_clientConfig) {
        // Caught per entry, so one that cannot be turned into a connection object does not cost
        // the user the others. It stays in m_clientConfig, so m_servers can be shorter than the
        // stored list and an index into one does not fit the other.
        try {
            m_servers.push_back(std::make_shared<Gui::GuiDavClient>(
                m_services, hostText(entry->getUrl()), fromUtf8(entry->getConnectionName()),
                entry->getUrl().getPort(), static_cast<int>(entry->getAuthType()),
                fromUtf8(entry->getLogin()), fromUtf8(entry->getPassword()), entry->getRememberPassword(),
                entry->isSecure(), entry->allowsInsecure(), fromUtf8(entry->getCertificateFingerprint())));
        } catch (const std::exception& e) {
            NorvikLog(9, "Failed to add connection {}: {}", entry->getConnectionName(), e.what());
        }
    }
}

ServerList::~ServerList()
{
    NorvikLog(3, "ServerList::dealloc");
    m_clientConfig.reset();
}

const QString& ServerList::EVENT_addServer()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QString name = QStringLiteral("serverlist_add");
    return name;
}

const QString& ServerList::EVENT_delServer()
{
    static const QString name = QStringLiteral("serverlist_del");
    return name;
}

std::shared_ptr<Gui::GuiDavClient> ServerList::addHost(const QString& host, const QString& name,
                                                       std::uint16_t port, int authType, const QString& login,
                                                       const QString& password, bool rememberPassword,
                                                       bool secure, bool allowInsecure,
                                                       const QString& certificateFingerprint)
{
    auto entry = DavClient::ServerInfo::create();
    entry->setUrl(Gui::GuiDavClient::makeUrlFromHost(host, port, secure));
    entry->setAuthType(static_cast<DavClient::AuthenticationType>(authType));
    entry->setLogin(login.toStdString());
    entry->setConnectionName(name.toStdString());
    entry->setRememberPassword(rememberPassword);
    // Without the check a password the user chose not to keep would reach the stored entry. The
    // connection object below gets it either way.
    if (rememberPassword)
        entry->setPassword(password.toStdString());
    entry->setSecure(secure);
    entry->setAllowInsecure(allowInsecure);
    entry->setCertificateFingerprint(certificateFingerprint.toStdString());
    m_clientConfig->addServer(entry);
    writeConfig();

    // Compares the exact name, unlike getServerWithName: saving "Office" replaces "Office" but
    // leaves "office" in m_servers.
    const auto replaced = std::find_if(m_servers.begin(), m_servers.end(), [&name](const auto& server) {
        return server->connectionName() == name;
    });
    if (replaced != m_servers.end())
        m_servers.erase(replaced);
    auto server =
        std::make_shared<Gui::GuiDavClient>(m_services, host, name, port, authType, login, password,
                                            rememberPassword, secure, allowInsecure, certificateFingerprint);
    // Appended after the old object is erased, which matches the stored entry's move to the end.
    // Whoever still holds the old object keeps it alive, but the list no longer knows it.
    m_servers.push_back(server);
    post(EVENT_addServer(), server);
    return server;
}

void ServerList::removeServer(const std::shared_ptr<Gui::GuiDavClient>& server)
{
    // Looks for this very object, not its name. One that addHost has already replaced is not found
    // here, yet the stored entry of its name is still removed below.
    const auto found = std::find(m_servers.begin(), m_servers.end(), server);
    if (found != m_servers.end())
        m_servers.erase(found);
    // The stored entry is looked up through a fresh one that carries nothing but the connection
    // name.
    auto entry = DavClient::ServerInfo::create();
    entry->setConnectionName(server->connectionName().toStdString());
    m_clientConfig->removeServer(entry);
    writeConfig();
    // The object is out of m_servers by now; the caller's pointer keeps it alive for this call and
    // for the notification.
    server->client()->deleteLocalInfo();
    post(EVENT_delServer(), server);
}

std::shared_ptr<Gui::GuiDavClient> ServerList::getServerWithName(const QString& name) const
{
    // "office" finds "Office"; if several names differ only in case, the earliest in the list
    // wins.
    const auto found = std::find_if(m_servers.begin(), m_servers.end(), [&name](const auto& server) {
        return server->connectionName().compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == m_servers.end() ? nullptr : *found;
}

bool ServerList::replaceRememberedPassword(const Gui::GuiDavClient& server, const QString& password)
{
    // Both the connection object and the stored entry must have the password marked as remembered;
    // otherwise nothing is changed or written.
    if (!server.rememberPassword())
        return false;
    const std::string name = server.connectionName().toStdString();
    for (const auto& listed : *m_clientConfig) {
        if (listed->getConnectionName() != name || !listed->getRememberPassword())
            continue;
        // A copy: the entry is replaced in the list it is read from.
        const auto entry = listed;
        entry->setPassword(password.toStdString());
        m_clientConfig->addServer(entry);
        // The method leaves the loop straight after this, because addServer has changed the list
        // being walked and its iterators can no longer be relied on.
        writeConfig();
        return true;
    }
    return false;
}

void ServerList::replaceCertificateFingerprint(const Gui::GuiDavClient& server, const QString& fingerprint)
{
    const std::string name = server.connectionName().toStdString();
    for (const auto& listed : *m_clientConfig) {
        // Applies whether or not a password is remembered. When no entry has this exact name,
        // nothing is changed or written.
        if (listed->getConnectionName() != name)
            continue;
        // A copy: the entry is replaced in the list it is read from.
        const auto entry = listed;
        entry->setCertificateFingerprint(fingerprint.toStdString());
        m_clientConfig->addServer(entry);
        writeConfig();
        return;
    }
}

void ServerList::updateLoggedInTime(const std::shared_ptr<Gui::GuiDavClient>& server)
{
    // The entry is found by URL and login here, not by connection name as in the methods above.
    m_clientConfig->setLastLogin(server->client()->getURL(), server->login().toStdString());
    writeConfig();
}

// A file that cannot be written leaves the list in memory as the user made it; the next write tries again.
void ServerList::writeConfig()
{
    try {
        m_clientConfig->flush(false);
    } catch (const std::exception& e) {
        // Not passed on, so callers finish their work: addHost and removeServer still post their
        // notification after a failed write.
        NorvikLog(9, "Could not save the server list: {}", e.what());
    }
}

void ServerList::post(const QString& name, const std::shared_ptr<Gui::GuiDavClient>& server)
{
    // Delivered before the post returns (main thread): the notification goes with this call, so that it
    // never keeps a connection object alive past the list's own services.
    const std::unique_ptr<ServerListNotification> notification(
        ServerListNotification::createFromList(this, server));
    // The centre gets a bare pointer; ownership stays with the local unique_ptr, which deletes the
    // notification on return, even if an exception passes through.
    m_services.threadedNotificationCenter->postNotificationName(name, notification.get());
}

} // namespace VelLox::App
