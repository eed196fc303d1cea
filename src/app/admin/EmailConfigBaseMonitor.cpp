/*
 * Turns the end of a mail-settings task into a call on the dialog. Each handler first copies what
 * it needs, an error text or the task's result, into a closure, and post then carries that closure
 * to the main thread. The three monitors differ only in the dialog method they choose; progress
 * and messages are ignored.
 */
#include "app/admin/EmailConfigBaseMonitor.h"

#include "app/admin/EmailServerConfigController.h"
#include "app/admin/OCEmailConfig.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/EmailConfigTasks.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/MainThread.h"

namespace VelLox::App {

EmailConfigBaseMonitor::EmailConfigBaseMonitor(EmailServerConfigController* dialog,
                                               Platform::MainThread& mainThread,
                                               std::shared_ptr<DavClient::MonitoredTask> task)
    : m_task(std::move(task)), m_dialog(dialog), m_mainThread(mainThread)
{
}

EmailConfigBaseMonitor::~EmailConfigBaseMonitor() = default;

void EmailConfigBaseMonitor::onProgress(DavClient::MonitoredTask*, double, double) {}

void EmailConfigBaseMonitor::onMessage(DavClient::MonitoredTask*, const std::string&) {}

// The lambda captures `self` only to compare its address and never dereferences it, so the monitor
// may be gone by the time the lambda runs. Both checks are made inside the lambda, on the main
// thread, because the dialog can close or replace the request between posting and running.
void EmailConfigBaseMonitor::post(Delivery delivery)
{
    const EmailConfigBaseMonitor* self = this;
    m_mainThread.post([dialog = m_dialog, self, delivery = std::move(delivery)] {
        if (dialog && dialog->holdsMonitor(self))
            delivery(*dialog);
    });
}

void GetEmailConfigMonitor::onError(DavClient::MonitoredTask*, const DavClient::DavClientException& error)
{
    post([text = QString::fromStdString(error.getWhat())](EmailServerConfigController& dialog) {
        dialog.onError(text);
    });
}

void GetEmailConfigMonitor::onComplete(DavClient::MonitoredTask*)
{
    NorvikLog(3, "EmailServerConfiguration: receiveConfig");
    // The cast is unchecked: this monitor must be created with a GetEmailConfigTask, as the
    // dialog's queue call does.
    const auto& task = static_cast<const DavClient::GetEmailConfigTask&>(*m_task);
    post([config = OCEmailConfig(task.getResult())](EmailServerConfigController& dialog) {
        dialog.onReceiveConfig(config);
    });
}

void TestEmailConfigMonitor::onError(DavClient::MonitoredTask*, const DavClient::DavClientException& error)
{
    post([text = QString::fromStdString(error.getWhat())](EmailServerConfigController& dialog) {
        dialog.onTestFail(text);
    });
}

void TestEmailConfigMonitor::onComplete(DavClient::MonitoredTask*)
{
    NorvikLog(3, "EmailServerConfiguration: onTestEmailConfig");
    const auto& task = static_cast<const DavClient::TestEmailConfigTask&>(*m_task);
    const QString text = QString::fromStdString(task.description());
    // A task that completes has not necessarily succeeded: a refused test mail arrives here too
    // and takes the same path as onError, with the task's description as its text.
    if (task.didSucceed())
        post([text](EmailServerConfigController& dialog) { dialog.onTestSuccess(text); });
    else
        post([text](EmailServerConfigController& dialog) { dialog.onTestFail(text); });
}

void ModifyEmailConfigMonitor::onError(DavClient::MonitoredTask*, const DavClient::DavClientException& error)
{
    post([text = QString::fromStdString(error.getWhat())](EmailServerConfigController& dialog) {
        dialog.onModifyComplete(text);
    });
}

void ModifyEmailConfigMonitor::onComplete(DavClient::MonitoredTask*)
{
    NorvikLog(3, "EmailServerConfiguration: onModifyEmailConfig");
    // An empty optional means success; onError passes a text instead.
    post([](EmailServerConfigController& dialog) { dialog.onModifyComplete(std::nullopt); });
}

} // namespace VelLox::App
