/*
 * Carries the outcome of a report run from the worker to the main thread. Both callbacks copy what
 * they need into plain values, then post a closure that delivers only if the window still exists
 * and still regards this monitor as its current one.
 */
#include "app/reports/RunReportMonitor.h"

#include "app/reports/ReportController.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/RunReportTask.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/MainThread.h"

namespace VelLox::App {

RunReportMonitor::RunReportMonitor(ReportController* window, Platform::MainThread* mainThread,
                                   std::shared_ptr<DavClient::RunReportTask> task)
    : m_window(window), m_mainThread(mainThread), m_task(std::move(task))
{
}

void RunReportMonitor::onComplete(DavClient::MonitoredTask*)
{
    NorvikLog(3, "Received Report Data");
    const QString answer = QString::fromStdString(m_task->getResult());
    // A weak reference lets the monitor go while the closure is queued; lock() then yields null
    // and the answer is dropped.
    std::weak_ptr<TaskMonitor> self = weak_from_this();
    m_mainThread->post([window = m_window, self, answer] {
        const auto monitor = self.lock();
        if (window && monitor && window->isCurrentMonitor(static_cast<RunReportMonitor*>(monitor.get())))
            window->onDataReturned(answer);
    });
}

void RunReportMonitor::onError(DavClient::MonitoredTask*, const DavClient::DavClientException& error)
{
    const QString message = QString::fromUtf8(error.what());
    const int code = int(error.m_code);
    // The exception is only borrowed for this call, so the closure carries its text and code
    // instead.
    std::weak_ptr<TaskMonitor> self = weak_from_this();
    m_mainThread->post([window = m_window, self, message, code] {
        const auto monitor = self.lock();
        if (window && monitor && window->isCurrentMonitor(static_cast<RunReportMonitor*>(monitor.get())))
            window->onError(message, code);
    });
}

} // namespace VelLox::App
