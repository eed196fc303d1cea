/*
 * Moves an object on the server first and then brings the cached tree into line. run() works out
 * the source and target URLs, sends the MOVE, relinks the object under the destination and asks
 * for re-reads of both folders. Both factories share one constructor, and an empty new name stands
 * for keeping the present one.
 */
#include "davclient/tasks/MoveTask.h"

#include "davclient/client/ClientMOVE.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/TaskRefreshes.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

std::shared_ptr<MonitoredTask> MoveTask::create(const std::shared_ptr<WebDavClient>& client,
                                                const std::shared_ptr<DavObject>& object,
                                                const std::shared_ptr<DavCollection>& destination)
{
    return std::shared_ptr<MoveTask>(new MoveTask(client, object, destination, {}));
}

std::shared_ptr<MonitoredTask> MoveTask::createUnderName(const std::shared_ptr<WebDavClient>& client,
                                                         const std::shared_ptr<DavObject>& object,
                                                         const std::shared_ptr<DavCollection>& destination,
                                                         const std::string& newName)
{
    return std::shared_ptr<MoveTask>(new MoveTask(client, object, destination, newName));
}

// The client, object and destination are dereferenced here already, so none of them may be null.
MoveTask::MoveTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
                   const std::shared_ptr<DavCollection>& destination, const std::string& newName)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_object(object),
      m_destination(destination), m_newName(newName)
{
    setDescription("Moving " + object->getBaseFilename());
    setFullDescription("Move " + object->getUrl().toString() + " to " + destination->getUrl().toString());
}

MoveTask::~MoveTask() = default;

std::string MoveTask::toString() const
{
    return "Move \"" + m_object->getUrl().toString() + "\" to \"" + m_destination->getUrl().toString() + "\"";
}

void MoveTask::run()
{
    m_client->verifyConnected();
    // Fetched before the move, because moveChild() relinks the object and the old folder is still
    // needed for its re-read.
    const auto parent = requireParent(m_object);
    const Net::URL source = m_client->getUrl(m_object);
    // A folder's relative name keeps its final "/".
    std::string relative = m_client->getUrl(parent).relativePath(source);
    // A given name replaces the relative path, so the final "/" of a folder has to be put back:
    // "Plans" becomes "Plans/" for a folder and stays "Plans" for a document. It is added after
    // encoding, as a separator and not as part of the name.
    if (!m_newName.empty())
        relative = Net::urlPathComponentEncode(m_newName) + (m_object->isCollection() ? "/" : "");
    try {
        const Net::URL target = m_client->getUrl(m_destination) + relative;
        ClientMOVE::send(getConnection(), source, target);
        m_destination->moveChild(m_object);
        if (!m_newName.empty())
            m_object->setBaseFilename(m_newName);
        // Listed under the destination before the re-reads below have run: a command on its row must
        // reach the object where it now is.
        m_object->setUrl(m_destination->getUrl() + relative);
        m_client->forceChildUpdate(parent);
        // Marked before the update is requested, so the destination already counts as stale
        // through its whole subtree when that update runs.
        m_destination->setNeedUpdate(Recursive);
        m_client->forceChildUpdate(m_destination);
    } catch (const Net::HttpResponseException& e) {
        // Only an answer from the server leads here; a socket error passes straight through to
        // execute() without any re-read.
        refreshAfterTransferRefusal(*m_client, e, parent, m_destination, m_object, ConflictRefresh::Children);
        throw;
    }
}

} // namespace VelLox::DavClient
