#pragma once

#include "common/FileName.h"
#include "davclient/tasks/MonitoredTask.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox {

// Identical texts, or else identical absolute forms: a target compared with the working-folder or cache
// path of an object.
bool operator==(const FileName& a, const FileName& b);

} // namespace VelLox

namespace VelLox::DavClient {

class DavObject;
class WebDavClient;

// The download step shared by viewing, check-out and the clipboard download: nothing when the local copy
// is current, a copy from the preview cache when that is current, otherwise GET. Whatever fails, the
// previous local copy (a file or a package's folder) stays as it was: new content is made beside it and
// swapped in only when complete.
class BaseGetTask : public MonitoredTransferTask
{
public:
    // The target exists and matches the object's size and modification time.
    bool isDownloaded() const;
    void downloadDocument();
    // Queues the re-read that an HTTP failure of the object calls for.
    virtual void handleHttpResponse(int status);

protected:
    BaseGetTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
                const FileName& target);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavObject> m_object;
    FileName m_target;
    std::int64_t m_totalBytes = 0;
    bool m_package = false;

    // Copies through a file beside the target, so a failed copy leaves the target as it was.
    bool copyFromCache(const FileName& cache) const;

private:
    FileName cachePath() const;
    void getPackage(const std::string& compositeType);
};

} // namespace VelLox::DavClient
