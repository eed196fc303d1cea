#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class WebDavClient;

// Logs in with OPTIONS, stores the user's rights and settings in the client and prepares the workspace:
// users and groups, root and configuration folders, tag definitions and saved searches. The quick-search
// configuration and the tag-definition folder's contents are queued behind the running job. Runs on the
// client's job-queue worker; a failed OPTIONS stores nothing.
class LoginTask : public MonitoredSocketTask
{
public:
    static constexpr double s_progressRange = 100;
    static constexpr std::int64_t s_configFolderAgeSeconds = 3600;
    static constexpr std::int64_t s_folderAgeSeconds = 1800;

    static std::shared_ptr<LoginTask> create(const std::shared_ptr<WebDavClient>& client);

    void run() override;
    // The request in flight stops only when the queue stops or the connection is cancelled.
    void cancel() override {}
    std::string toString() const override;

private:
    explicit LoginTask(const std::shared_ptr<WebDavClient>& client);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<IQueueableJob> m_searchConfigTask;
    std::shared_ptr<Net::HttpClientConnection> m_connection;
};

} // namespace VelLox::DavClient
