/*
 * Carries a server list and one of its connection objects to observers, holding the list weakly
 * and the connection strongly.
 */
#include "app/connection/ServerListNotification.h"

#include "app/connection/ServerList.h"
#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::App {

ServerListNotification* ServerListNotification::createFromList(ServerList* serverList,
                                                               std::shared_ptr<Gui::GuiDavClient> server)
{
    // Made without a QObject parent, so the caller must delete it.
    return new ServerListNotification(serverList, std::move(server));
}

ServerListNotification::ServerListNotification(ServerList* serverList,
                                               std::shared_ptr<Gui::GuiDavClient> server)
    : m_serverList(serverList), m_server(std::move(server))
{
}

} // namespace VelLox::App
