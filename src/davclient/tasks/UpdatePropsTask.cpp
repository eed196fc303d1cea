/*
 * Stores changed properties on a document through a check-out, PROPPATCH and check-in sequence.
 * run() first tests the cached state and the user's rights, then sends the requests in that order,
 * and finally mirrors the check-in in the cached document before asking for a re-read. A local
 * flag records whether the task made the check-out itself, which decides what the error path has
 * to undo.
 */
#include "davclient/tasks/UpdatePropsTask.h"

#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropertyValues.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckinTask.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

#include <boost/beast/http/status.hpp>

namespace VelLox::DavClient {

namespace Names = WebDAV::PropertyNames;

std::shared_ptr<UpdatePropsTask> UpdatePropsTask::create(const std::shared_ptr<WebDavClient>& client,
                                                         const std::shared_ptr<DavDocument>& document,
                                                         const Properties::PropPatchProperties& properties)
{
    ValidateNotNull(client);
    ValidateNotNull(document);
    return std::shared_ptr<UpdatePropsTask>(new UpdatePropsTask(client, document, properties));
}

UpdatePropsTask::UpdatePropsTask(const std::shared_ptr<WebDavClient>& client,
                                 const std::shared_ptr<DavDocument>& document,
                                 const Properties::PropPatchProperties& properties)
    : MonitoredTransferTask(client->getConnection()), m_client(client), m_document(document),
      m_properties(properties)
{
}

UpdatePropsTask::~UpdatePropsTask() = default;

std::string UpdatePropsTask::toString() const
{
    return "Update Document Properties: \"" + m_client->getUrl(m_document).toString() + "\"";
}

// An administrator may also work on a check-out held by somebody else; other users must hold it
// themselves.
bool UpdatePropsTask::mayChange() const
{
    return m_client->isAdminUser() || m_client->isObjectCheckedOutToUs(m_document);
}

// Called from the catch handler in run(). An exception escaping from here would replace the
// refusal that run() is about to rethrow.
void UpdatePropsTask::releaseCheckout(const Net::URL& url)
{
    try {
        ClientUNCHECKOUT::send(getConnection(), url);
    } catch (const std::exception&) {
        // The refusal that brought us here is the error the user sees; the re-read shows what is left.
    }
}

void UpdatePropsTask::run()
{
    m_client->verifyConnected();
    if (!m_client->isClientObject(m_document))
        throw Checkin_IllegalObjectException();
    // Both branches go by the cached state and throw before CHECKOUT or PROPPATCH is sent, so a
    // rejected document stays as it was on the server.
    if (m_document->isCheckedOut()) {
        if (!mayChange())
            throw Checkin_NotCheckedOutException();
    } else if (!m_client->canCheckoutObject(m_document)) {
        throw Checkin_CanNotCheckoutException();
    }

    // Fetched ahead of the try block because the handler needs both.
    const Net::URL url = m_client->getUrl(m_document);
    const std::shared_ptr<DavCollection> parent = m_document->getParent();
    bool checkedOutHere = false;
    try {
        if (!m_document->isCheckedOut()) {
            ClientCHECKOUT::send(getConnection(), url);
            // Set only after CHECKOUT returned. If CHECKOUT itself is refused, the flag stays
            // false and no UNCHECKOUT is sent.
            checkedOutHere = true;
        }
        ClientPROPPATCH request(getConnection(), url);
        request.setProperties(m_properties);
        request.send();
        ClientCHECKIN::send(getConnection(), url);
        // The cached document takes on the checked-in state before the re-read is requested.
        m_document->setProperty(Names::CheckedIn, EmptyPropertyValue::create());
        m_document->removeProperty(Names::CheckedOutUser);
        m_document->removeProperty(Names::CheckedOutUserDisplayName);
        m_document->removeProperty(Names::CheckedOut);
        m_client->forceBasicUpdate(m_document);
    } catch (const Net::HttpResponseException& error) {
        // A refused update must not leave behind the check-out it made: the document would stay locked.
        if (checkedOutHere)
            releaseCheckout(url);
        // A 404 means the document is gone, so its folder's listing is stale; without a cached
        // parent the document itself is read again.
        if (error.getResponseCode() == boost::beast::http::status::not_found && parent)
            m_client->forceChildUpdate(parent);
        else
            m_client->forceBasicUpdate(m_document);
        throw;
    }
}

} // namespace VelLox::DavClient
