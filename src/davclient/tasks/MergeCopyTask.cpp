/*
 * Copies a document into another folder so that an existing document of the same name gains
 * versions instead of being replaced. The deep copy leaves the whole work to the server with one
 * COMBINE request, while the shallow copy builds a new version itself from check-out, copy and
 * check-in. Both refresh the destination side of the cache after success and hand a refusal by the
 * server to failMerge, which refreshes and throws.
 */
#include "davclient/tasks/MergeCopyTask.h"

#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientCOMBINE.h"
#include "davclient/client/ClientCOPY.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/MergeMoveTask.h"
#include "davclient/tasks/TaskRefreshes.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

namespace {

std::string quoted(const Net::URL& url)
{
    return "\"" + url.toString() + "\"";
}

// An unreadable property gives an empty name, so that a failed lookup does not replace the
// check-out error that the caller is about to raise.
std::string checkedOutUser(const DavObject& object)
{
    try {
        return object.getPropertyString(WebDAV::PropertyNames::CheckedOutUser);
    } catch (const std::exception&) {
        return std::string();
    }
}

} // namespace

std::shared_ptr<MergeDeepCopyTask>
MergeDeepCopyTask::create(const std::shared_ptr<WebDavClient>& client,
                          const std::shared_ptr<DavDocument>& source,
                          const std::shared_ptr<DavCollection>& destination)
{
    return std::shared_ptr<MergeDeepCopyTask>(new MergeDeepCopyTask(client, source, destination));
}

MergeDeepCopyTask::MergeDeepCopyTask(const std::shared_ptr<WebDavClient>& client,
                                     const std::shared_ptr<DavDocument>& source,
                                     const std::shared_ptr<DavCollection>& destination)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_source(source),
      m_destination(destination)
{
    setDescription("Copying " + source->getBaseFilename());
    setFullDescription("Copy all versions of " + source->getUrl().toString() + " to " +
                       destination->getUrl().toString());
}

MergeDeepCopyTask::~MergeDeepCopyTask() = default;

std::string MergeDeepCopyTask::toString() const
{
    return "MergeDeepCopy " + quoted(m_source->getUrl()) + " to " + quoted(m_destination->getUrl());
}

void MergeDeepCopyTask::run()
{
    m_client->verifyConnected();
    // Checked before anything is sent. The list of verbs comes from the OPTIONS answer at login.
    if (!m_client->isVerbAllowed("COMBINE"))
        throw ServerVersionException();
    const auto parent = requireParent(m_source);
    const Net::URL source = m_client->getUrl(m_source);
    // The document's path below its own folder, which is then appended to the destination: with
    // the source /a/x.txt in /a/ and the destination /b/, the target is /b/x.txt.
    const std::string relative = m_client->getUrl(parent).relativePath(source);
    try {
        const Net::URL target = m_client->getUrl(m_destination) + relative;
        ClientCOMBINE::send(getConnection(), source, target);
        // Only the destination is re-read, as COMBINE leaves the source as it was.
        m_client->forceChildUpdate(m_destination);
    } catch (const Net::HttpResponseException& e) {
        // Does not return: it throws in each case. The true asks for a clearer text when the
        // source is checked out and the server answers 403.
        failMerge(*m_client, e, m_source, parent, m_destination, true, "copied");
    }
}

std::shared_ptr<MergeShallowCopyTask>
MergeShallowCopyTask::create(const std::shared_ptr<WebDavClient>& client,
                             const std::shared_ptr<DavDocument>& source,
                             const std::shared_ptr<DavCollection>& destination)
{
    return std::shared_ptr<MergeShallowCopyTask>(new MergeShallowCopyTask(client, source, destination));
}

MergeShallowCopyTask::MergeShallowCopyTask(const std::shared_ptr<WebDavClient>& client,
                                           const std::shared_ptr<DavDocument>& source,
                                           const std::shared_ptr<DavCollection>& destination)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_source(source),
      m_destination(destination)
{
    setDescription("Copying " + source->getBaseFilename());
    setFullDescription("Copy latest version of " + source->getUrl().toString() + " to " +
                       destination->getUrl().toString());
}

MergeShallowCopyTask::~MergeShallowCopyTask() = default;

std::string MergeShallowCopyTask::toString() const
{
    return "MergeShallowCopy " + quoted(m_source->getUrl()) + " to " + quoted(m_destination->getUrl());
}

// Chooses by what the destination's cache holds. Without a document of that name one COPY is
// enough. For a target that is not checked out the order is CHECKOUT, COPY, CHECKIN; for one
// checked out by this user it is COPY, CHECKIN, CHECKOUT.
void MergeShallowCopyTask::run()
{
    const auto parent = requireParent(m_source);
    const Net::URL source = m_client->getUrl(m_source);
    const auto connection = getConnection();
    try {
        const auto target = m_destination->findDocumentByName(m_source->getBaseFilename());
        if (!target) {
            const Net::URL copy =
                m_client->getUrl(m_destination) + m_client->getUrl(parent).relativePath(source);
            ClientCOPY::sendShallowCopy(connection, source, copy);
            m_client->forceChildUpdate(m_destination);
            // A new document has no earlier history to extend, so the check-out steps below do not
            // apply.
            return;
        }
        const Net::URL targetUrl = m_client->getUrl(target);
        // Remembered before the first request, because it decides both whether to check out now
        // and whether to do so again at the end.
        const bool wasCheckedOut = target->isCheckedOut();
        // Copying onto someone else's check-out would overwrite their working content and check it in
        // for them.
        if (wasCheckedOut && !m_client->isObjectCheckedOutToUs(target))
            throw DavClientException(GeneralError,
                                     "The file " + target->getBaseFilename() + " is checked out by " +
                                         checkedOutUser(*target) + " and can not be copied.",
                                     std::string());
        if (!wasCheckedOut)
            ClientCHECKOUT::send(connection, targetUrl);
        // Goes to the target's own address, not one built from the source's name: the two may
        // differ in letter case, and the copy has to reach the existing document.
        ClientCOPY::sendShallowCopy(connection, source, targetUrl);
        ClientCHECKIN::send(connection, targetUrl);
        // The check-in has ended the user's own check-out, so it is taken again to leave the
        // document in the state it was found in.
        if (wasCheckedOut) {
            ClientCHECKOUT::send(connection, targetUrl);
            notifyMessage(target->getBaseFilename() + " is already checked out by you");
        }
        // The check-in has added a version, so the list of versions is re-read along with the
        // document.
        m_client->forceFullUpdate(target);
        m_client->forceVersionsUpdate(target);
    } catch (const Net::HttpResponseException& e) {
        // With false a 403 reaches the caller as the server sent it, since here the target's
        // check-out may be the cause as well as the source's.
        failMerge(*m_client, e, m_source, parent, m_destination, false, "copied");
    }
}

} // namespace VelLox::DavClient
