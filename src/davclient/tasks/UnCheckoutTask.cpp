/*
 * Cancels a check-out on the server and only then adjusts the working copy and the cached object.
 * run() checks the connection, sends the request and leaves if that throws, so the local file and
 * path change only after the server accepted. The last step re-reads the object's properties.
 */
#include "davclient/tasks/UnCheckoutTask.h"

#include "common/System.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

std::shared_ptr<MonitoredTask> UnCheckoutTask::create(const std::shared_ptr<WebDavClient>& client,
                                                      const std::shared_ptr<DavObject>& ob,
                                                      const FileName& localFile, bool clean)
{
    ValidateNotNull(client);
    ValidateNotNull(ob);
    return std::make_shared<UnCheckoutTask>(client, ob, localFile, clean);
}

UnCheckoutTask::UnCheckoutTask(const std::shared_ptr<WebDavClient>& client,
                               const std::shared_ptr<DavObject>& object, const FileName& localFile,
                               bool clean)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_object(object),
      m_localFile(localFile), m_clean(clean)
{
}

void UnCheckoutTask::run()
{
    m_client->verifyConnected();
    const Net::URL url = m_client->getUrl(m_object);
    try {
        ClientUNCHECKOUT::send(getConnection(), url);
    } catch (const Net::HttpResponseException&) {
        // A refusal hints that the cached listing is outdated, so the parent's children are read
        // again where a parent is cached. The same exception then goes on to the caller.
        if (auto parent = m_object->getParent())
            m_client->forceChildUpdate(parent);
        throw;
    }
    // A configuration object takes this branch even with clean set: its file becomes read-only
    // instead of being deleted, and its local path stays recorded.
    if (!m_clean || m_client->isConfigObject(m_object)) {
        if (!m_localFile.empty())
            FileUtils::makeReadonly(m_localFile);
    } else {
        // A directory at that path is not deleted, yet the recorded local path is cleared either
        // way.
        if (!m_localFile.empty() && !System::isDir(m_localFile))
            System::deleteFile(m_localFile);
        m_client->setLocalPath(m_object, FileName());
    }
    m_object->removeProperty(WebDAV::PropertyNames::CheckedOut);
    m_client->getRefreshManager()->runBasicUpdate(m_object, 0);
}

std::string UnCheckoutTask::toString() const
{
    return "Uncheckout \"" + m_client->getUrl(m_object).toString() + "\"";
}

} // namespace VelLox::DavClient
