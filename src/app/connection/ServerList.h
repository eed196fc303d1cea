#pragma once

#include "platform/Services.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace VelLox::DavClient {
class ClientConfig;
}

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

// The servers the user can connect to: one connection object per entry of the stored server list, in
// stored order. Owns the connection objects until an entry is removed or saved anew. Main thread only; the
// add and remove notifications reach their observers before the call that posts them returns.
class ServerList : public QObject
{
    Q_OBJECT

public:
    // Needs the threaded notification centre of the services, and whatever GuiDavClient needs. Give
    // DavClient::ClientConfig its secret store before: the stored list is read here.
    explicit ServerList(const Platform::Services& services, QObject* parent = nullptr);
    ~ServerList() override;

    static const QString& EVENT_addServer();
    static const QString& EVENT_delServer();

    // Saves the entry (replacing the stored one of the same connection name, which moves to the end) and
    // returns its new connection object, which replaces the old one and carries the password whether it
    // is remembered or not. `certificateFingerprint`: the server certificate the user trusted.
    std::shared_ptr<Gui::GuiDavClient> addHost(const QString& host, const QString& name, std::uint16_t port,
                                               int authType, const QString& login, const QString& password,
                                               bool rememberPassword, bool secure, bool allowInsecure,
                                               const QString& certificateFingerprint = {});
    // Forgets the entry and deletes the server's local data.
    void removeServer(const std::shared_ptr<Gui::GuiDavClient>& server);
    // The first whose connection name equals `name` without regard to case; null when none.
    std::shared_ptr<Gui::GuiDavClient> getServerWithName(const QString& name) const;
    int count() const { return static_cast<int>(m_servers.size()); }
    std::shared_ptr<Gui::GuiDavClient> objectAtIndex(int index) const { return m_servers.at(index); }
    // The signed-in user changed their password: a remembered password of the entry is replaced in the
    // keyring (and in the list), so the next login offers the new one. False when none was remembered or it
    // could not be written.
    bool replaceRememberedPassword(const Gui::GuiDavClient& server, const QString& password);
    // The user trusted another certificate of the server while signed in: the stored entry pins that one.
    void replaceCertificateFingerprint(const Gui::GuiDavClient& server, const QString& fingerprint);
    // Stamps now as the last login of the stored entry with the server's URL and login, and writes the file.
    void updateLoggedInTime(const std::shared_ptr<Gui::GuiDavClient>& server);

private:
    void post(const QString& name, const std::shared_ptr<Gui::GuiDavClient>& server);
    void writeConfig();

    Platform::Services m_services;
    std::vector<std::shared_ptr<Gui::GuiDavClient>> m_servers;
    std::shared_ptr<DavClient::ClientConfig> m_clientConfig;
};

} // namespace VelLox::App
