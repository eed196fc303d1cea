/*
 * Judges a local copy by size and modification time alone, without reading its content. The folder
 * refresh comes first, since the document's size and date are compared afterwards.
 */
#include "davclient/tasks/NeedsDownload.h"

#include "common/DateTime.h"
#include "common/Exception.h"
#include "common/FileInfo.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"

namespace VelLox::DavClient {

namespace {

constexpr std::int64_t s_folderAgeSeconds = 30;

std::string serverDate(const std::shared_ptr<DavDocument>& document)
{
    namespace Names = WebDAV::PropertyNames;
    // The order is the preference: GetLastModified is used only when FileModified is absent. A
    // property that is present but cannot be read gives an empty date at once, with no second try.
    for (const auto* name : {&Names::FileModified, &Names::GetLastModified}) {
        if (!document->hasProperty(*name))
            continue;
        try {
            return document->getPropertyString(*name);
        } catch (const VelLox::Exception&) {
            return {};
        }
    }
    return {};
}

} // namespace

bool needsDownload(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavDocument>& document,
                   const FileName& local)
{
    const FileName path = local.empty() ? client->getLocalPath(document) : local;
    // Without a refresh manager or a parent folder, the comparison uses the properties already
    // cached.
    if (const auto refresh = client->getRefreshManager())
        if (auto folder = document->getParent())
            refresh->runChildUpdate(folder, s_folderAgeSeconds);
    FileInfo info(path);
    if (!info.exists() || !info.isFile())
        return true;
    if (static_cast<std::uint64_t>(getTotalFileSize(document)) != info.getSize())
        return true;
    const std::string date = serverDate(document);
    if (date.empty())
        return false;
    // Tests for a difference, not for age: a local file one second newer than the server's date is
    // fetched again too.
    return DateTime::fromRfc1123(date).toTimeT() != info.getModifiedTime();
}

} // namespace VelLox::DavClient
