#pragma once

#include "common/FileName.h"

#include <memory>

namespace VelLox::DavClient {

class DavDocument;
class WebDavClient;

// Whether the local copy of a document must be fetched again. First re-reads the document's folder when
// its children are older than 30 seconds. False when a regular file of the document's size is there whose
// modification time equals the server's date, or of the right size when the server gives no date. An
// empty `local` means the document's own local path.
bool needsDownload(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavDocument>& document,
                   const FileName& local = {});

} // namespace VelLox::DavClient
