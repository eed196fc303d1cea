/*
 * Sends DELETE requests for cached objects and afterwards brings the cache back in line with the
 * server. The single-object task follows a fixed sequence in run: connection check, right test,
 * the canDelete hook, the request, then the cache repair; the empty-folder variant overrides
 * nothing but that hook. Emptying a folder is a separate path that takes a snapshot of the
 * children and deletes them one by one. Refusals by the server are rethrown once a re-read has
 * been requested, so the job still fails for whoever waits on it.
 */
#include "davclient/tasks/RemoveTask.h"

#include "davclient/client/ClientDELETE.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpResponseException.h"
#include "netlib/SocketException.h"

#include <vector>

namespace VelLox::DavClient {

namespace {
constexpr std::int64_t s_contentsAgeSeconds = 30;
}

DelDoc_NoPermissionException::DelDoc_NoPermissionException()
    : DavClientException(PermissionDenied, "Permission denied to delete", std::string())
{
}

std::shared_ptr<MonitoredTask> RemoveTask::create(const std::shared_ptr<WebDavClient>& client,
                                                  const std::shared_ptr<DavObject>& object)
{
    // The constructor is protected, so make_shared could not reach it.
    return std::shared_ptr<RemoveTask>(new RemoveTask(client, object));
}

RemoveTask::RemoveTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_object(object)
{
    setDescription("Deleting " + object->getBaseFilename());
}

RemoveTask::~RemoveTask() = default;

std::string RemoveTask::toString() const
{
    return "Remove \"" + m_client->getUrl(m_object).toString() + "\"";
}

// The base task has no condition of its own; subclasses override this to call the delete off at
// the last moment.
bool RemoveTask::canDelete() const
{
    return true;
}

void RemoveTask::forceChildUpdate(const std::shared_ptr<DavObject>& object)
{
    // The 404 branch of run passes the owner on without testing it, so null has to be accepted
    // here.
    if (!object)
        return;
    if (object->isCollection())
        m_client->forceChildUpdate(object->getCollection());
    else if (object->isVersionable())
        m_client->forceVersionsUpdate(object->toDocument());
}

void RemoveTask::run()
{
    m_client->verifyConnected();
    if (!m_client->canRemoveObject(m_object))
        throw DelDoc_NoPermissionException();
    // Fetched outside the try block because the success path and the 404 handler both need it.
    const auto owner = m_object->getOwner();
    try {
        // A false answer ends the task quietly, without a request or an exception. The call sits
        // inside the try block, so an HttpResponseException from an override is handled like a
        // refused DELETE.
        if (!canDelete())
            return;
        ClientDELETE::send(getConnection(), m_client->getUrl(m_object));
        // Without an owner there is no cached child list to correct.
        if (owner) {
            owner->removeChild(m_object);
            forceChildUpdate(owner);
        }
    } catch (const Net::HttpResponseException& e) {
        if (e.getResponseCode() == boost::beast::http::status::not_found)
            forceChildUpdate(owner);
        else
            m_client->forceBasicUpdate(m_object);
        throw;
    }
}

std::shared_ptr<MonitoredTask> RemoveFolderIfEmptyTask::create(const std::shared_ptr<WebDavClient>& client,
                                                               const std::shared_ptr<DavCollection>& folder)
{
    return std::shared_ptr<RemoveFolderIfEmptyTask>(new RemoveFolderIfEmptyTask(client, folder));
}

// The folder is stored twice: the base keeps it as a plain object for the request, this class as a
// collection so that its children can be counted.
RemoveFolderIfEmptyTask::RemoveFolderIfEmptyTask(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavCollection>& folder)
    : RemoveTask(client, folder), m_folder(folder)
{
}

RemoveFolderIfEmptyTask::~RemoveFolderIfEmptyTask() = default;

// RemoveTask::run calls this directly before the DELETE, which keeps the gap between the reading
// and the deletion short. Being const covers the task's own members only; the shared folder object
// may still be updated.
bool RemoveFolderIfEmptyTask::canDelete() const
{
    // A failed read says nothing about the children, so the folder is kept; the listeners still hear of
    // the failure as they would from any refresh.
    const auto refresh = m_client->getRefreshManager();
    try {
        if (refresh->tryChildUpdate(m_folder, 0))
            refresh->notifyObjectListeners(m_folder);
    } catch (const Net::HttpResponseException& e) {
        // The specific handlers stand before the std::exception one, so that the listeners are
        // given the exception under its own type.
        refresh->notifyObjectListeners(e, m_folder);
        return false;
    } catch (const Net::SocketException& e) {
        refresh->notifyObjectListeners(e, m_folder);
        return false;
    } catch (const std::exception& e) {
        refresh->notifyObjectListeners(e, m_folder);
        return false;
    }
    return m_folder->getChildCount() == 0;
}

std::shared_ptr<MonitoredTask> RemoveContentsTask::create(const std::shared_ptr<WebDavClient>& client,
                                                          const std::shared_ptr<DavCollection>& folder)
{
    return std::shared_ptr<RemoveContentsTask>(new RemoveContentsTask(client, folder));
}

RemoveContentsTask::RemoveContentsTask(const std::shared_ptr<WebDavClient>& client,
                                       const std::shared_ptr<DavCollection>& folder)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_folder(folder)
{
}

RemoveContentsTask::~RemoveContentsTask() = default;

std::string RemoveContentsTask::toString() const
{
    return "Remove Contents of \"" + m_client->getUrl(m_folder).toString() + "\"";
}

// With three documents and two folders the range is 5 and the progress runs from 0 to 5. If the
// third DELETE is refused, the progress stays at 2, the folder's children are re-read and the
// error goes on.
void RemoveContentsTask::run()
{
    setDescription("Deleting...");
    int count = 0;
    notifyProgress(count);
    m_client->getRefreshManager()->runChildUpdate(m_folder, s_contentsAgeSeconds);

    // Copied so that no folder lock is held while the requests wait on the server.
    std::vector<std::shared_ptr<DavObject>> children;
    {
        std::lock_guard lock(m_folder->propertyMutex());
        children.assign(m_folder->documentBegin(), m_folder->documentEnd());
        children.insert(children.end(), m_folder->collectionBegin(), m_folder->collectionEnd());
    }
    setProgressRange(static_cast<double>(children.size()));
    notifyProgress(count);
    try {
        for (const auto& child : children) {
            ClientDELETE::send(getConnection(), m_client->getUrl(child));
            notifyProgress(++count);
        }
        m_client->forceChildUpdate(m_folder);
    } catch (const Net::HttpResponseException&) {
        m_client->forceChildUpdate(m_folder);
        throw;
    }
}

} // namespace VelLox::DavClient
