/*
 * Renames one object on the server and then repeats the change on the cached object. The request
 * goes first, and the cache is touched only if it did not throw. After a refusal the status
 * decides which part of the cache is read again, and the error is passed on.
 */
#include "davclient/tasks/RenameTask.h"

#include "common/StringUtil.h"
#include "davclient/client/ClientRENAME.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/TaskRefreshes.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

std::shared_ptr<MonitoredTask> RenameTask::create(const std::shared_ptr<WebDavClient>& client,
                                                  const std::shared_ptr<DavObject>& object,
                                                  const std::string& newName)
{
    return std::shared_ptr<RenameTask>(new RenameTask(client, object, newName));
}

RenameTask::RenameTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
                       const std::string& newName)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_object(object), m_newName(newName)
{
}

RenameTask::~RenameTask() = default;

std::string RenameTask::toString() const
{
    return "Rename \"" + m_client->getUrl(m_object).toString() + "\" to \"" + m_newName + "\"";
}

void RenameTask::run()
{
    m_client->verifyConnected();
    // An object the client does not recognise as its own is skipped without an error.
    if (!m_client->isClientObject(m_object))
        return;
    const auto parent = requireParent(m_object);
    const std::string name = StringUtil::trim(m_newName);
    // Two forms of the name are needed: the encoded one goes into the request and the cached URL,
    // the plain one becomes the file name.
    const std::string encoded = Net::urlPathComponentEncode(name);
    try {
        ClientRENAME::send(getConnection(), m_client->getUrl(m_object), encoded);
        m_object->setBaseFilename(name);
        m_object->setUrl(parent->getUrl() + encoded);
        m_client->forceChildUpdate(parent);
    } catch (const Net::HttpResponseException& e) {
        // A 404 puts the parent's child list in doubt, a 405 the parent's own properties, and
        // other statuses the object itself.
        switch (e.getResponseCode()) {
        case boost::beast::http::status::not_found:
            m_client->forceChildUpdate(parent);
            break;
        case boost::beast::http::status::method_not_allowed:
            m_client->forceBasicUpdate(parent);
            break;
        default:
            m_client->forceBasicUpdate(m_object);
            break;
        }
        throw;
    }
}

} // namespace VelLox::DavClient
