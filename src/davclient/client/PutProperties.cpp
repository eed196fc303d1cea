/*
 * Sends one PROPPATCH made of the caller's properties and, when a local file is named, values
 * taken from that file. fileChecksum() is separate because the digest is passed in as text by the
 * caller.
 */
#include "davclient/client/PutProperties.h"

#include "common/DateTime.h"
#include "common/FileInfo.h"
#include "common/Hash_MD5.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davlib/WebDavNames.h"

namespace VelLox::DavClient {

std::string fileChecksum(const FileName& file)
{
    Hash_MD5 digest;
    digest.calculate(file);
    return digest.toString();
}

void sendPutProperties(const std::shared_ptr<Net::HttpClientConnection>& connection, const Net::URL& url,
                       const FileName& local, const Properties::PropPatchProperties& properties,
                       const std::string& checksum, bool withCreated)
{
    ClientPROPPATCH request(connection, url);
    // A copy, so the caller's set keeps its own values.
    Properties::PropPatchProperties all = properties;
    // Without a local file `checksum` and `withCreated` have no effect, and the change set goes
    // out as given.
    if (!local.empty()) {
        const FileInfo info(local);
        // The old entry is erased before the new one is set, so that the file's own date takes its
        // place.
        all.eraseString(WebDAV::PropertyNames::FileModified);
        all.setString(WebDAV::PropertyNames::FileModified, DateTime(info.getModifiedTime()).toRfc1123());
        if (withCreated) {
            all.eraseString(WebDAV::PropertyNames::FileCreated);
            all.setString(WebDAV::PropertyNames::FileCreated, DateTime(info.getCreatedTime()).toRfc1123());
        }
        if (!checksum.empty()) {
            all.eraseString(WebDAV::PropertyNames::Checksum);
            all.setString(WebDAV::PropertyNames::Checksum, checksum);
        }
    }
    request.setProperties(all);
    request.send();
}

} // namespace VelLox::DavClient
