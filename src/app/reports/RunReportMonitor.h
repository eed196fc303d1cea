#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <QPointer>

#include <memory>

namespace VelLox::DavClient {
class RunReportTask;
}

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::App {

class ReportController;

// The monitor of one report run. Called on the job-queue worker; hands the answer or the error to the
// window on the main thread without waiting. A window closed meanwhile, or one that started another run,
// gets nothing.
class RunReportMonitor : public DavClient::TaskMonitor
{
public:
    RunReportMonitor(ReportController* window, Platform::MainThread* mainThread,
                     std::shared_ptr<DavClient::RunReportTask> task);

    void onError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void onProgress(DavClient::MonitoredTask*, double, double) override {}
    void onMessage(DavClient::MonitoredTask*, const std::string&) override {}
    void onComplete(DavClient::MonitoredTask* task) override;

    const std::shared_ptr<DavClient::RunReportTask>& task() const { return m_task; }

private:
    // Read on the main thread only.
    QPointer<ReportController> m_window;
    Platform::MainThread* m_mainThread;
    std::shared_ptr<DavClient::RunReportTask> m_task;
};

} // namespace VelLox::App
