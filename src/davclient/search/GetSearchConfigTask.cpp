/*
 * Brings the quick-search configuration from the server to a callback, by way of a local copy of
 * the file. run() looks the document up in its folder, downloads it when the local copy needs it,
 * parses the local file and passes the result on, one step after the other.
 */
#include "davclient/search/GetSearchConfigTask.h"

#include "common/Exception.h"
#include "common/Logger.h"
#include "common/XML_Reader.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/QuickSearchConfig.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "davclient/tasks/NeedsDownload.h"
#include "davlib/Extension.h"

namespace VelLox::DavClient {

std::shared_ptr<MonitoredTask> GetSearchConfigTask::create(const std::shared_ptr<WebDavClient>& client,
                                                           Callback callback)
{
    // Checked before construction, because the constructor's base initializer already dereferences
    // the client.
    ValidateNotNull(client);
    return std::shared_ptr<GetSearchConfigTask>(new GetSearchConfigTask(client, std::move(callback)));
}

GetSearchConfigTask::GetSearchConfigTask(const std::shared_ptr<WebDavClient>& client, Callback callback)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_callback(std::move(callback))
{
}

void GetSearchConfigTask::run()
{
    m_client->verifyConnected();
    const UrlName& path = Extension::QuickSearchConfigFileUrl();
    const auto refresh = m_client->getRefreshManager();
    // Released once the connection has closed, which a background run may outlive.
    if (!refresh)
        throw VelLox::Exception("The connection has closed");
    const auto folder = refresh->getFolder(path.getPath(), false);
    if (!folder)
        return;
    const auto document = folder->findDocumentByName(path.getBaseName());
    if (!document)
        return;
    // Declared outside the try so that the handler can log the path; it has no value yet if
    // getLocalPath threw.
    FileName local;
    try {
        local = m_client->getLocalPath(document);
        if (needsDownload(m_client, document, local))
            GetDocumentTask::create(m_client, document, local)->run();
        XML_Reader reader;
        reader.fromFile(local);
        // The callback runs inside the try, so a VelLox::Exception it throws is logged as a read
        // error too.
        m_callback(QuickSearchConfig::create(reader.getReader()));
    } catch (const VelLox::Exception& e) {
        LogServerFmtError("Error reading Search Config {}, {}", local.str(), e.what());
    }
}

std::string GetSearchConfigTask::toString() const
{
    return "Get Search Config";
}

} // namespace VelLox::DavClient
