#include "davclient/tasks/GetFolderTask.h"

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
    auto folder = m_client->getRefreshManager()->getFolder(m_folderPath, false);
    if (m_callback)
        m_callback(folder);
}

std::string GetFolderTask::toString() const
{
    return "Get Folder";
}

} // namespace VelLox::DavClient
