/*
 * Moves a document onto the one of the same name in another folder while keeping the versions of
 * both, by a COMBINE into the target followed by a DELETE of the source. The cached tree is
 * changed only after the server has accepted both requests. It also holds what the merging copy
 * tasks share: the exception for servers without COMBINE, and the common end of a refused
 * transfer, which refreshes the folders concerned and then throws.
 */
#include "davclient/tasks/MergeMoveTask.h"

#include "davclient/client/ClientCOMBINE.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/TaskRefreshes.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

ServerVersionException::ServerVersionException()
    : DavClientException(GeneralError,
                         "The VelLox server you are connected to does not support combining versions. You "
                         "may want to upgrade the VelLox server",
                         std::string())
{
}

// Never returns normally, so callers need nothing after it in their handlers. The refresh comes
// first because both ways out are throws.
void failMerge(WebDavClient& client, const Net::HttpResponseException& error,
               const std::shared_ptr<DavDocument>& source, const std::shared_ptr<DavCollection>& parent,
               const std::shared_ptr<DavCollection>& destination, bool explainCheckout,
               const std::string& verb)
{
    refreshAfterTransferRefusal(client, error, parent, destination, source, ConflictRefresh::Properties);
    // All three must hold for the clearer text: the caller wants it, the answer is 403 and the
    // source is checked out. For a.txt in Plans and the verb "moved" it reads "The file Plans >
    // a.txt is checked out and can not be moved."
    if (explainCheckout && error.getResponseCode() == boost::beast::http::status::forbidden &&
        source->isCheckedOut()) {
        DavClientException explained(HttpError,
                                     "The file " + parent->getBaseFilename() + " > " +
                                         source->getBaseFilename() + " is checked out and can not be " +
                                         verb + ".",
                                     error.getServerMessage());
        // Keeps the status on the new exception, so that a caller can still tell the 403 after the
        // text has changed.
        explained.m_httpStatus = error.getResponseCode();
        throw explained;
    }
    throw error;
}

std::shared_ptr<MergeMoveTask> MergeMoveTask::create(const std::shared_ptr<WebDavClient>& client,
                                                     const std::shared_ptr<DavDocument>& source,
                                                     const std::shared_ptr<DavCollection>& destination)
{
    return std::shared_ptr<MergeMoveTask>(new MergeMoveTask(client, source, destination));
}

MergeMoveTask::MergeMoveTask(const std::shared_ptr<WebDavClient>& client,
                             const std::shared_ptr<DavDocument>& source,
                             const std::shared_ptr<DavCollection>& destination)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_source(source),
      m_destination(destination)
{
    setDescription("Moving " + source->getBaseFilename());
    setFullDescription("Move " + source->getUrl().toString() + " to " + destination->getUrl().toString());
}

MergeMoveTask::~MergeMoveTask() = default;

std::string MergeMoveTask::toString() const
{
    return "MergeMove \"" + m_source->getUrl().toString() + "\" to \"" + m_destination->getUrl().toString() +
           "\"";
}

// Follows the deep copy up to COMBINE and then removes the source. A refusal of either request
// skips everything after it and goes to failMerge.
void MergeMoveTask::run()
{
    m_client->verifyConnected();
    if (!m_client->isVerbAllowed("COMBINE"))
        throw ServerVersionException();
    const auto parent = requireParent(m_source);
    const Net::URL source = m_client->getUrl(m_source);
    const std::string relative = m_client->getUrl(parent).relativePath(source);
    try {
        const Net::URL target = m_client->getUrl(m_destination) + relative;
        ClientCOMBINE::send(getConnection(), source, target);
        // Must stay behind COMBINE: a refusal there throws past this line, so the source is not
        // deleted before its versions have been accepted at the target.
        ClientDELETE::send(getConnection(), source);
        // Moves the cached node first, and then both folders are re-read, so the listing from the
        // server has the last word on what each contains.
        m_destination->moveChild(m_source);
        m_client->forceChildUpdate(parent);
        // Set before the forced update, so that the destination is already marked as stale in
        // depth when that update starts.
        m_destination->setNeedUpdate(Recursive);
        m_client->forceChildUpdate(m_destination);
    } catch (const Net::HttpResponseException& e) {
        failMerge(*m_client, e, m_source, parent, m_destination, true, "moved");
    }
}

} // namespace VelLox::DavClient
