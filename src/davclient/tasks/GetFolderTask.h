#pragma once

#include "common/FileName.h"
#include "davclient/tasks/MonitoredTask.h"

#include <functional>
#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavCollection;
class WebDavClient;

// Finds a folder by server path and hands it to a callback, which runs on the thread that runs the task
// (the job-queue worker) and receives an empty pointer when there is no such folder.
class GetFolderTask : public MonitoredSocketTask
{
public:
    using Callback = std::function<void(const std::shared_ptr<DavCollection>&)>;

    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const UrlName& folderPath, Callback callback);
    GetFolderTask(const std::shared_ptr<WebDavClient>& client, const UrlName& folderPath, Callback callback);

    void run() override;
    std::string toString() const override;

private:
    std::shared_ptr<WebDavClient> m_client;
    Callback m_callback;
    UrlName m_folderPath;
};

} // namespace VelLox::DavClient
