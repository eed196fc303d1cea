#pragma once

#include "common/FileName.h"
#include "davlib/PropPatchProperties.h"

#include <memory>

namespace VelLox::Net {
class HttpClientConnection;
class URL;
} // namespace VelLox::Net

namespace VelLox::DavClient {

// The PROPPATCH that follows an upload or check-in: the change set, and with a local file its dates and
// the checksum of the uploaded content (the file itself, or the package archive made from a folder). An
// empty checksum is not sent: a folder has no content of its own to digest.
void sendPutProperties(const std::shared_ptr<Net::HttpClientConnection>& connection, const Net::URL& url,
                       const FileName& local, const Properties::PropPatchProperties& properties,
                       const std::string& checksum, bool withCreated);

// The digest of a file as 32 lowercase hexadecimal digits.
std::string fileChecksum(const FileName& file);

} // namespace VelLox::DavClient
