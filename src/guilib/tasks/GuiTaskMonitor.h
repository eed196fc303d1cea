#pragma once

#include <QString>

#include <memory>

namespace VelLox::DavClient {
class DavClientException;
class MonitoredTask;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

// The interface side of a task's monitor: what a DavTaskMonitor passes on. Every call arrives on the
// thread that runs the task (the connection's job-queue worker); an implementation moves what it needs to
// the main thread itself. Implementations are owned by shared pointers: the bridge holds them weakly.
class GuiTaskMonitor : public std::enable_shared_from_this<GuiTaskMonitor>
{
public:
    virtual ~GuiTaskMonitor() = default;

    // `error` is valid during the call only.
    virtual void monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) = 0;
    virtual void monitorProgress(DavClient::MonitoredTask* task, int progress, int range) = 0;
    virtual void monitorCompletedTask(DavClient::MonitoredTask* task) = 0;
    virtual void monitorMessage(DavClient::MonitoredTask* task, const QString& message) = 0;
};

} // namespace VelLox::Gui
