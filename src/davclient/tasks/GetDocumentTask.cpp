/*
 * Downloads one document and sets the local file's write permission by where it landed. run()
 * checks the connection and the right to read, notes the size, and leaves the transfer to
 * downloadDocument() of the base class.
 */
#include "davclient/tasks/GetDocumentTask.h"

#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

std::shared_ptr<MonitoredTask> GetDocumentTask::create(const std::shared_ptr<WebDavClient>& client,
                                                       const std::shared_ptr<DavObject>& ob,
                                                       const FileName& target)
{
    ValidateNotNull(client);
    ValidateNotNull(ob);
    return std::make_shared<GetDocumentTask>(client, ob, target);
}

GetDocumentTask::GetDocumentTask(const std::shared_ptr<WebDavClient>& client,
                                 const std::shared_ptr<DavObject>& object, const FileName& target)
    : BaseGetTask(client, object, target)
{
}

void GetDocumentTask::run()
{
    m_client->verifyConnected();
    // A refused document ends the task without an exception, so completion alone does not prove
    // that a file was written.
    if (!m_client->canGetDocument(m_object))
        return;
    // Set ahead of the transfer, so that getTotalBytes() has the size while data is arriving.
    m_totalBytes = getTotalFileSize(m_object);
    try {
        downloadDocument();
        if (m_target == m_client->getLocalPath(m_object))
            FileUtils::makeReadonly(m_target);
        else
            FileUtils::makeWriteable(m_target);
    } catch (const Net::HttpResponseException& e) {
        // handleHttpResponse() sees the status first; the rethrow then lets the error leave run()
        // as well.
        handleHttpResponse(static_cast<int>(e.getResponseCode()));
        throw;
    }
}

std::string GetDocumentTask::toString() const
{
    return "Get \"" + m_client->getUrl(m_object).toString() + "\"";
}

} // namespace VelLox::DavClient
