#pragma once

#include "app/connection/HeartbeatManager.h"
#include "davclient/tasks/MonitoredTask.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::App {

// The heartbeat's test, on the connection's job-queue worker: a plain TCP connect to the server, an
// OPTIONS request through the connection, or both; the outcome goes to the manager on the main thread.
// Nothing is raised to the queue, and a cancelled test reports nothing.
class HeartbeatTask : public DavClient::MonitoredTask
{
public:
    HeartbeatTask(std::shared_ptr<HeartbeatManager> manager,
                  std::shared_ptr<Net::HttpClientConnection> connection, bool wasOnline, bool timerTick);
    // Hands the manager back to the main thread: it and its timer are released there only.
    ~HeartbeatTask() override;

    void cancel() override;
    std::string toString() const override;
    void run() override;

private:
    bool doPing();
    void doAuth();
    void trigger(const std::string& message, const std::string& description, bool success);

    std::shared_ptr<HeartbeatManager> m_manager;
    std::shared_ptr<Net::HttpClientConnection> m_connection;
    Platform::MainThread* m_mainThread;
    std::atomic<bool> m_cancelled{false};
    bool m_wasOnline;
    bool m_timerTick;
    bool m_loggedOut = false;
    // The request test found the login forgotten and signed in again.
    bool m_renewedLogin = false;
    std::optional<HeartbeatRefusedCertificate> m_refusedCertificate;
};

} // namespace VelLox::App
