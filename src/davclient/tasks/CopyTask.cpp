/*
 * Sends one COPY request that puts an object into another folder, then has the cache refreshed.
 * Both task classes keep the client, object and destination they were made with; their run hands
 * these to copyInto together with a callable that sends the request. copyInto checks the
 * connection, builds the two URLs and calls it. The destination's re-read is asked for only once
 * the request has returned without an exception.
 */
#include "davclient/tasks/CopyTask.h"

#include "davclient/client/ClientCOPY.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/TaskRefreshes.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

#include <functional>

namespace VelLox::DavClient {

namespace {

using CopyRequest = std::function<void(const Net::URL& source, const Net::URL& target)>;

// Shared by both kinds of copy. An HTTP refusal is thrown again after the refresh, so the task
// still fails; other exceptions pass through without a refresh.
void copyInto(WebDavClient& client, const std::shared_ptr<DavObject>& object,
              const std::shared_ptr<DavCollection>& destination, const CopyRequest& send)
{
    client.verifyConnected();
    const auto sourceParent = requireParent(object);
    const Net::URL source = client.getUrl(object);
    // The encoded name, with the final "/" of a folder.
    const std::string relative = client.getUrl(sourceParent).relativePath(source);
    // The name is taken from the source URL and is already encoded, so it must not be encoded
    // again: /docs/a%20b/ in the folder /docs/ gives a%20b/, and with the destination /old/ the
    // target is /old/a%20b/.
    const Net::URL target = client.getUrl(destination) + relative;
    try {
        send(source, target);
        client.forceChildUpdate(destination);
    } catch (const Net::HttpResponseException& e) {
        refreshAfterTransferRefusal(client, e, sourceParent, destination, object,
                                    ConflictRefresh::Properties);
        throw;
    }
}

std::string quoted(const Net::URL& url)
{
    return "\"" + url.toString() + "\"";
}

} // namespace

std::shared_ptr<MonitoredTask> DeepCopyTask::create(const std::shared_ptr<WebDavClient>& client,
                                                    const std::shared_ptr<DavObject>& object,
                                                    const std::shared_ptr<DavCollection>& destination)
{
    // The constructor is private, so std::make_shared could not call it; the shared pointer takes
    // ownership at once.
    return std::shared_ptr<DeepCopyTask>(new DeepCopyTask(client, object, destination));
}

DeepCopyTask::DeepCopyTask(const std::shared_ptr<WebDavClient>& client,
                           const std::shared_ptr<DavObject>& object,
                           const std::shared_ptr<DavCollection>& destination)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_object(object),
      m_destination(destination)
{
    // The texts are built once, from the name and URLs at construction, while toString asks the
    // client for the URLs at each call. All three pointers are dereferenced here or in the call
    // below, so none may be null.
    setDescription("Copying " + object->getBaseFilename());
    setFullDescription("Copy all versions of " + client->getUrl(object).toString() + " to " +
                       client->getUrl(destination).toString());
}

DeepCopyTask::~DeepCopyTask() = default;

std::string DeepCopyTask::toString() const
{
    return "DeepCopy " + quoted(m_client->getUrl(m_object)) + " to " +
           quoted(m_client->getUrl(m_destination));
}

void DeepCopyTask::run()
{
    const auto connection = getConnection();
    // Capturing the connection by reference works because copyInto calls the lambda before it
    // returns and does not store it.
    copyInto(*m_client, m_object, m_destination, [&](const Net::URL& source, const Net::URL& target) {
        ClientCOPY::sendDeepCopy(connection, source, target);
    });
}

std::shared_ptr<MonitoredTask> ShallowCopyTask::create(const std::shared_ptr<WebDavClient>& client,
                                                       const std::shared_ptr<DavObject>& object,
                                                       const std::shared_ptr<DavCollection>& destination)
{
    return std::shared_ptr<ShallowCopyTask>(new ShallowCopyTask(client, object, destination));
}

ShallowCopyTask::ShallowCopyTask(const std::shared_ptr<WebDavClient>& client,
                                 const std::shared_ptr<DavObject>& object,
                                 const std::shared_ptr<DavCollection>& destination)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_object(object),
      m_destination(destination)
{
    setDescription("Copying " + object->getBaseFilename());
    setFullDescription("Copy latest versions of " + client->getUrl(object).toString() + " to " +
                       client->getUrl(destination).toString());
}

ShallowCopyTask::~ShallowCopyTask() = default;

std::string ShallowCopyTask::toString() const
{
    return "ShallowCopy " + quoted(m_client->getUrl(m_object)) + " to " +
           quoted(m_client->getUrl(m_destination));
}

void ShallowCopyTask::run()
{
    const auto connection = getConnection();
    // Differs from the deep copy in the request alone; the URLs, the re-read and the handling of a
    // refusal are the same.
    copyInto(*m_client, m_object, m_destination, [&](const Net::URL& source, const Net::URL& target) {
        ClientCOPY::sendShallowCopy(connection, source, target);
    });
}

} // namespace VelLox::DavClient
