/*
 * Carries a report's answer or error from the thread the task calls on to the window on the main
 * thread. Both ways copy what they need during the call and post a closure, which looks the window
 * up only when it runs.
 */
#pragma once

#include "app/mailimport/ReportAnswerMonitor.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/RunReportTask.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/MainThread.h"

#include <QString>

namespace VelLox::App {

template <typename Owner>
ReportAnswerMonitor<Owner>::ReportAnswerMonitor(Owner* owner, Platform::MainThread* mainThread)
    : m_owner(owner), m_mainThread(mainThread)
{
}

template <typename Owner> void ReportAnswerMonitor<Owner>::onComplete(DavClient::MonitoredTask* task)
{
    NorvikLog(3, "Received Report Data");
    const auto* report = dynamic_cast<const DavClient::RunReportTask*>(task);
    if (!report)
        return;
    // Copied out while the task is at hand; the closure keeps no pointer to it.
    const QString answer = QString::fromStdString(report->getResult());
    auto self = std::static_pointer_cast<ReportAnswerMonitor>(shared_from_this());
    m_mainThread->post([self, answer] {
        if (Owner* owner = self->m_owner.data())
            owner->onDataReturned(answer);
    });
}

template <typename Owner>
void ReportAnswerMonitor<Owner>::onError(DavClient::MonitoredTask*,
                                         const DavClient::DavClientException& error)
{
    // The error lives only during this call: a copy goes to the main thread.
    auto copy = std::make_shared<DavClient::DavClientException>(error);
    // Keeps the monitor, and so m_owner, alive until the closure has run, even if its slot drops
    // it meanwhile. shared_from_this requires that a shared_ptr already owns the monitor.
    auto self = std::static_pointer_cast<ReportAnswerMonitor>(shared_from_this());
    m_mainThread->post([self, copy] {
        if (Owner* owner = self->m_owner.data())
            owner->onError(*copy);
    });
}

} // namespace VelLox::App
