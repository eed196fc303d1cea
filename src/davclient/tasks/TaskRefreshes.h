#pragma once

#include <memory>

namespace VelLox::Net {
class HttpResponseException;
}

namespace VelLox::DavClient {

class DavCollection;
class DavObject;
class WebDavClient;

// What a refused 409 (conflict) makes stale: the move re-reads both folders' children, the copies and
// merges only the two folders' own properties.
enum class ConflictRefresh { Properties, Children };

// Queues the re-reads that a refused copy, move or merge calls for, by the reply's status: 403 the two
// folders' properties, 404 the source folder's children, 409 by `onConflict`, 412 the destination's
// children, 423 the object's properties, any other status both folders with everything below them.
void refreshAfterTransferRefusal(WebDavClient& client, const Net::HttpResponseException& error,
                                 const std::shared_ptr<DavCollection>& sourceParent,
                                 const std::shared_ptr<DavCollection>& destination,
                                 const std::shared_ptr<DavObject>& object, ConflictRefresh onConflict);

// The folder that holds the object; raises VelLox::Exception when it has none cached (the root, or a
// node whose folder is gone), since the copy, move, rename and duplicate tasks address it.
std::shared_ptr<DavCollection> requireParent(const std::shared_ptr<DavObject>& object);

} // namespace VelLox::DavClient
