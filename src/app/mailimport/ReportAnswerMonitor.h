#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <QPointer>

#include <memory>

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::App {

// The monitor of a server report whose answer goes to a window of the e-mail import: called on the
// job-queue worker, it hands the answer (`Owner::onDataReturned`) or a copy of the error (`Owner::onError`)
// to the window on the main thread without waiting. A window that is gone gets nothing; a monitor that was
// replaced in its window's process-wide slot is no longer told at all (the task holds its monitors weakly).
// The monitor holds neither the task nor its connection: the process-wide slot keeps it after the window
// and the connection have gone, until the process ends.
// The members are defined in ReportAnswerMonitorImpl.h, instantiated beside each owner.
template <typename Owner> class ReportAnswerMonitor : public DavClient::TaskMonitor
{
public:
    ReportAnswerMonitor(Owner* owner, Platform::MainThread* mainThread);

    void onError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void onProgress(DavClient::MonitoredTask*, double, double) override {}
    void onMessage(DavClient::MonitoredTask*, const std::string&) override {}
    void onComplete(DavClient::MonitoredTask* task) override;

private:
    // Read on the main thread only.
    QPointer<Owner> m_owner;
    Platform::MainThread* m_mainThread;
};

} // namespace VelLox::App
