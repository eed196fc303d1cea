#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <chrono>
#include <functional>
#include <memory>

namespace VelLox::Gui {

class GuiTaskMonitor;

// The core monitor of a task that passes its events on to an interface object, held weakly: once that
// object is gone the events reach nobody. Forwards at most one progress event per 0.1 s; a task's thread
// only (one worker runs the tasks a bridge watches).
class DavTaskMonitor : public virtual DavClient::TaskMonitor
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds s_progressInterval{100};

    // `clock` stamps the progress events; tests drive their own.
    explicit DavTaskMonitor(std::weak_ptr<GuiTaskMonitor> target, Clock clock = {});

    void onError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void onProgress(DavClient::MonitoredTask* task, double value, double range) override;
    void onMessage(DavClient::MonitoredTask* task, const std::string& message) override;
    void onComplete(DavClient::MonitoredTask* task) override;

private:
    std::weak_ptr<GuiTaskMonitor> m_target;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_lastProgress;
    // Compared only, never followed.
    const DavClient::MonitoredTask* m_lastTask = nullptr;
};

} // namespace VelLox::Gui
