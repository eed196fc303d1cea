#include "davclient/tasks/CheckoutDocumentTask.h"

#include "common/FileInfo.h"
#include "common/System.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/PropertyValues.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

namespace Names = WebDAV::PropertyNames;

std::shared_ptr<MonitoredTask> CheckoutDocumentTask::create(const std::shared_ptr<WebDavClient>& client,
                                                            const std::shared_ptr<DavObject>& ob,
                                                            const FileName& target)
{
    ValidateNotNull(client);
    ValidateNotNull(ob);
    return std::make_shared<CheckoutDocumentTask>(client, ob, target);
}

CheckoutDocumentTask::CheckoutDocumentTask(const std::shared_ptr<WebDavClient>& client,
                                           const std::shared_ptr<DavObject>& object, const FileName& target)
    : BaseGetTask(client, object, target)
{
}

void CheckoutDocumentTask::run()
{
    m_totalBytes = getTotalFileSize(m_object);
    m_client->verifyConnected();
    if (!m_client->canCheckoutObject(m_object))
        return;
    const Net::URL url = m_client->getUrl(m_object);
    bool downloaded = false;
    // A copy this run brings is taken away again when the server refuses the check-out; one the user had
    // before stays, read-only.
    const bool copyExisted = !m_target.empty() && FileInfo(m_target).exists();
    try {
        if (m_object->isVersionable()) {
            downloadDocument();
            downloaded = true;
            FileUtils::makeWriteable(m_target);
            m_client->setLocalPath(m_object, m_target);
            if (!m_object->isCheckedIn())
                ClientVERSIONCONTROL::send(getConnection(), url);
        }
        ClientCHECKOUT::send(getConnection(), url);

        // Shown at once; the queued re-read replaces these with the server's values.
        m_object->removeProperty(Names::CheckedOut);
        m_object->setProperty(Names::CheckedOut, EmptyPropertyValue::create());
        m_object->removeProperty(Names::CheckedOutUser);
        m_object->setProperty(Names::CheckedOutUser, StringPropertyValue::create(m_client->getUser()));
        m_object->removeProperty(Names::CheckedIn, false);
        m_client->forceBasicUpdate(m_object);
    } catch (const Net::HttpResponseException& e) {
        // Not checked out to us: no copy is left that looks like a working copy or invites edits that could
        // never be checked in.
        if (downloaded && !copyExisted && !System::isDir(m_target)) {
            System::deleteFile(m_target);
            m_client->setLocalPath(m_object, FileName());
        } else if (downloaded) {
            FileUtils::makeReadonly(m_target);
        }
        handleHttpResponse(static_cast<int>(e.getResponseCode()));
        throw;
    }
}

std::string CheckoutDocumentTask::toString() const
{
    return "Check out \"" + m_client->getUrl(m_object).toString() + "\"";
}

} // namespace VelLox::DavClient
