#pragma once

#include "common/FileName.h"
#include "davclient/tasks/CompositeMonitoredTask.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavCollection;
class WebDavClient;

// Copies a server folder tree into a local folder, downloading only documents whose local copy is
// missing or differs. The plan (local folders and downloads, depth first) is made when the task runs.
class GetFolderContentsTask : public AdjustableCompositeMonitoredTask
{
public:
    static constexpr std::int32_t s_defaultTimeoutSeconds = 300;

    // An empty local folder means the folder's own place in the local working area.
    static std::shared_ptr<GetFolderContentsTask> create(const std::shared_ptr<WebDavClient>& client,
                                                         const std::shared_ptr<DavCollection>& folder,
                                                         const FileName& localFolder);
    static std::shared_ptr<GetFolderContentsTask> create(const std::shared_ptr<WebDavClient>& client,
                                                         const UrlName& folderPath,
                                                         const FileName& localFolder);

    // The largest age in seconds of a cached child list taken without re-reading it; set before queuing.
    void setTimeout(std::int32_t seconds) { m_timeout = seconds; }
    void run() override;
    // After the run: whether the server folder was there to copy. A folder the server calls missing or
    // forbidden, also when only its own listing says so, ends the task quietly without it.
    bool folderFound() const { return m_found; }
    std::string toString() const override;

private:
    GetFolderContentsTask(const std::shared_ptr<WebDavClient>& client,
                          const std::shared_ptr<DavCollection>& folder, const UrlName& folderPath,
                          const FileName& localFolder);

    void findCollection();
    void addSubTasks(const std::shared_ptr<DavCollection>& folder, const FileName& localFolder);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavCollection> m_folder;
    UrlName m_folderPath;
    FileName m_localFolder;
    std::int32_t m_timeout = s_defaultTimeoutSeconds;
    // Set by the worker, read by whoever the completion reaches.
    std::atomic<bool> m_found{false};
};

} // namespace VelLox::DavClient
