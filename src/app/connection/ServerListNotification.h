#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class ServerList;

// The object of the server list's add and remove notifications. Deleted once the notification has been
// delivered (before the post returns): an observer that keeps it holds a QPointer.
class ServerListNotification : public QObject
{
    Q_OBJECT

public:
    static ServerListNotification* createFromList(ServerList* serverList,
                                                  std::shared_ptr<Gui::GuiDavClient> server);
    ServerListNotification(ServerList* serverList, std::shared_ptr<Gui::GuiDavClient> server);

    ServerList* serverList() const { return m_serverList; }
    // The connection object added or removed; kept alive by the notification.
    const std::shared_ptr<Gui::GuiDavClient>& server() const { return m_server; }

private:
    QPointer<ServerList> m_serverList;
    std::shared_ptr<Gui::GuiDavClient> m_server;
};

} // namespace VelLox::App
