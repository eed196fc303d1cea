/*
 * Decides which cached folders or objects must be read again after the server refuses a copy, move
 * or merge, and finds the cached parent folder that such tasks address. The status of the reply
 * picks the branch, and each branch hands its requests to the client.
 */
#include "davclient/tasks/TaskRefreshes.h"

#include "common/Exception.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpResponseException.h"

namespace VelLox::DavClient {

void refreshAfterTransferRefusal(WebDavClient& client, const Net::HttpResponseException& error,
                                 const std::shared_ptr<DavCollection>& sourceParent,
                                 const std::shared_ptr<DavCollection>& destination,
                                 const std::shared_ptr<DavObject>& object, ConflictRefresh onConflict)
{
    using Status = boost::beast::http::status;
    switch (error.getResponseCode()) {
    case Status::forbidden:
        client.forceBasicUpdate(sourceParent);
        client.forceBasicUpdate(destination);
        break;
    case Status::not_found:
        client.forceChildUpdate(sourceParent);
        break;
    case Status::conflict:
        if (onConflict == ConflictRefresh::Children) {
            client.forceChildUpdate(sourceParent);
            client.forceChildUpdate(destination);
        } else {
            client.forceBasicUpdate(sourceParent);
            client.forceBasicUpdate(destination);
        }
        break;
    case Status::precondition_failed:
        client.forceChildUpdate(destination);
        break;
    case Status::locked:
        client.forceBasicUpdate(object);
        break;
    default:
        // An unlisted status, 500 for example, does not tell which side is stale. Both folders are
        // marked recursively before their children are requested, and both pointers are
        // dereferenced here, so neither may be null.
        sourceParent->setNeedUpdate(Recursive);
        destination->setNeedUpdate(Recursive);
        client.forceChildUpdate(sourceParent);
        client.forceChildUpdate(destination);
        break;
    }
}

std::shared_ptr<DavCollection> requireParent(const std::shared_ptr<DavObject>& object)
{
    auto parent = object->getParent();
    // Throwing here lets callers use the result without a null test.
    if (!parent)
        throw Exception(object->getUrl().toString() + " has no parent folder");
    return parent;
}

} // namespace VelLox::DavClient
