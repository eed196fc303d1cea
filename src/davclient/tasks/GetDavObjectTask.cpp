/*
 * Looks up a folder or document on the server and keeps it in m_result. run() first turns the ID
 * into a path through urlFromVelLoxID(), then asks the refresh manager for the object at that
 * path.
 */
#include "davclient/tasks/GetDavObjectTask.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/tasks/IDtoURLTask.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

std::shared_ptr<GetDavObjectTask> GetDavObjectTask::create(const std::shared_ptr<WebDavClient>& client,
                                                           const std::string& id, const UrlName& path)
{
    return std::make_shared<GetDavObjectTask>(client, id, path);
}

GetDavObjectTask::GetDavObjectTask(const std::shared_ptr<WebDavClient>& client, const std::string& id,
                                   const UrlName& path)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_path(path), m_id(id)
{
}

void GetDavObjectTask::run()
{
    m_client->verifyConnected();
    // The server's answer for the ID replaces the path given at creation. An ID the server does
    // not know gives an empty text, and the given path stays in use.
    if (!m_id.empty()) {
        const std::string text = urlFromVelLoxID(m_client, m_id);
        if (!text.empty())
            m_path = UrlName(Net::URL(text).getPath());
    }
    const auto refresh = m_client->getRefreshManager();
    // The trailing slash alone decides the kind of lookup: "/a/b/" is sought as a folder, "/a/b"
    // as a document.
    if (m_path.hasTrailingSlash())
        m_result = refresh->getFolder(m_path, true);
    else
        m_result = refresh->getDocument(m_path, true);
}

std::string GetDavObjectTask::toString() const
{
    return "Get DavObject";
}

} // namespace VelLox::DavClient
