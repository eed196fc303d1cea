#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <QPointer>

#include <memory>
#include <string>

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::App {

class EmailServerConfigController;

// Watches one task of the outgoing-mail dialog on the connection's worker and hands its outcome to the
// dialog on the main thread without waiting. The dialog holds the monitor (the task holds it weakly); an
// outcome reaches the dialog only while this monitor is still the one it holds for its kind, so the answer
// of a request that was replaced, or of a dialog that is gone, is dropped.
class EmailConfigBaseMonitor : public DavClient::TaskMonitor
{
public:
    EmailConfigBaseMonitor(EmailServerConfigController* dialog, Platform::MainThread& mainThread,
                           std::shared_ptr<DavClient::MonitoredTask> task);
    ~EmailConfigBaseMonitor() override;

    void onProgress(DavClient::MonitoredTask* task, double value, double range) override;
    void onMessage(DavClient::MonitoredTask* task, const std::string& message) override;

protected:
    using Delivery = std::function<void(EmailServerConfigController&)>;
    // Runs `delivery` on the main thread when the dialog still holds this monitor.
    void post(Delivery delivery);

    std::shared_ptr<DavClient::MonitoredTask> m_task;

private:
    QPointer<EmailServerConfigController> m_dialog;
    Platform::MainThread& m_mainThread;
};

class GetEmailConfigMonitor : public EmailConfigBaseMonitor
{
public:
    using EmailConfigBaseMonitor::EmailConfigBaseMonitor;
    void onError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void onComplete(DavClient::MonitoredTask* task) override;
};

class TestEmailConfigMonitor : public EmailConfigBaseMonitor
{
public:
    using EmailConfigBaseMonitor::EmailConfigBaseMonitor;
    void onError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void onComplete(DavClient::MonitoredTask* task) override;
};

class ModifyEmailConfigMonitor : public EmailConfigBaseMonitor
{
public:
    using EmailConfigBaseMonitor::EmailConfigBaseMonitor;
    void onError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void onComplete(DavClient::MonitoredTask* task) override;
};

} // namespace VelLox::App
