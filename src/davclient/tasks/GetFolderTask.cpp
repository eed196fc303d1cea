/*
 * Looks up one folder by path through the refresh manager and passes the outcome to a callback.
 * The callback is called inside run(), so the task lasts until it returns; an exception from the
 * connection check or the lookup means it is not called at all.
 */
#include "davclient/tasks/GetFolderTask.h"

#include "common/Exception.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

std::shared_ptr<MonitoredTask> GetFolderTask::create(const std::shared_ptr<WebDavClient>& client,
                                                     const UrlName& folderPath, Callback callback)
{
    return std::make_shared<GetFolderTask>(client, folderPath, std::move(callback));
}

GetFolderTask::GetFolderTask(const std::shared_ptr<WebDavClient>& client, const UrlName& folderPath,
                             Callback callback)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_callback(std::move(callback)),
      m_folderPath(folderPath)
{
}

void GetFolderTask::run()
{
    m_client->verifyConnected();
    const auto refresh = m_client->getRefreshManager();
    // Released once the connection has closed, which a background run may outlive.
    if (!refresh)
        throw VelLox::Exception("The connection has closed");
    // Unlike GetDavObjectTask, which passes true to have the child lists read again, this lookup
    // does not ask for that.
    auto folder = refresh->getFolder(m_folderPath, false);
    // Calling an empty std::function would throw, so the callback may be left out.
    if (m_callback)
        m_callback(folder);
}

std::string GetFolderTask::toString() const
{
    return "Get Folder";
}

} // namespace VelLox::DavClient
