#pragma once

#include "guilib/tasks/GuiTaskMonitor.h"
#include "platform/Alerts.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace VelLox::DavClient {
class CompositeMonitoredTask;
class DavClientException;
} // namespace VelLox::DavClient

namespace VelLox::Gui {
class DavTaskMonitor;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

// One login attempt of a saved server: logs in and prepares the workspace in one composite task on the
// connection's job queue, then reports exactly one result on the main thread (unless cancelled first).
// The creator keeps the operation until its completion handler has run: the task holds its monitor weakly.
class ConnectOperation : public Gui::GuiTaskMonitor
{
public:
    enum Result : int {
        Connected = 0,
        CredentialsRefused = 1,
        CertificateTrusted = 2,
        CodeRequired = 3,
        // The one-time code given was refused (wrong, expired or used before); refusalText says why.
        CodeRefused = 4,
        Failed = -1,
    };
    using CompleteHandler = std::function<void(const std::shared_ptr<Gui::GuiDavClient>& client, int result)>;
    using ProgressHandler = std::function<void(const QString& text, double fraction)>;

    // The pin a connection gets while it accepts unverified certificates without having trusted one yet:
    // no certificate has it, so the first one the server presents is refused, named, and then trusted
    // without asking (older entries and a box ticked by hand).
    static const QString& pinFirstCertificate();

    // Makes the operation and starts it. Main thread.
    static std::shared_ptr<ConnectOperation> createWithClient(std::shared_ptr<Gui::GuiDavClient> client,
                                                              CompleteHandler onComplete,
                                                              ProgressHandler onProgress = {});
    ConnectOperation(std::shared_ptr<Gui::GuiDavClient> client, CompleteHandler onComplete,
                     ProgressHandler onProgress);
    ~ConnectOperation() override;

    // Builds the composite task and queues it; returns at once. Main thread.
    void connect();
    // No further event reaches the operation and the completion handler is not called. Disconnects the
    // connection on another thread while the main thread serves events, also while the worker waits for
    // an alert of this attempt (the wait is given up). Main thread.
    void cancel();
    // After result 2: the SHA-256 fingerprint of the certificate the user trusted.
    QString trustedFingerprint() const { return m_trustedFingerprint; }
    // After result 4: the server's reason, empty when it gave none.
    QString refusalText() const { return m_refusalText; }

    // The informative text and the result of a failure of the given error kind (GuiDavClient::getError).
    struct Failure
    {
        QString text;
        int result = Failed;
    };
    static Failure failureFor(int errorKind, const QString& errorText, const QString& serverName, int port);
    // Whether the server's refusal asks for a one-time code.
    static bool needsTOTP(const DavClient::DavClientException& error);
    // The question whether to trust a certificate the TLS checks refused (`errorText` their words);
    // `changed`: another certificate of the server was trusted before. Logs the refusal. Main thread.
    static Platform::AlertRequest trustQuestion(const QString& serverName, const QString& errorText,
                                                const QString& subject, const QString& fingerprint,
                                                bool changed);
    // The failed-logins notice gets its own title and text; otherwise two blanks become a line break.
    static void convertWarningMessage(QString& message, QString& title);

    // Job-queue worker.
    void monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void monitorProgress(DavClient::MonitoredTask* task, int progress, int range) override;
    void monitorCompletedTask(DavClient::MonitoredTask* task) override;
    void monitorMessage(DavClient::MonitoredTask* task, const QString& message) override;

private:
    struct Handover;

    // Main thread.
    void certificateError(const QString& errorText, const QString& subject, const QString& fingerprint,
                          bool changed);
    void connectError(int errorKind, const QString& errorText);
    void connectWarning(const QString& message);
    void taskCompleted();
    void complete(int result);
    // Worker: runs the call on the main thread and waits until it is done or the attempt is cancelled.
    void performOnMainUntilCancelled(std::function<void()> call);
    bool isCancelled() const;

    std::shared_ptr<Gui::GuiDavClient> m_client;
    CompleteHandler m_completeHandler;
    ProgressHandler m_progressHandler;
    std::shared_ptr<Gui::DavTaskMonitor> m_monitor;
    std::shared_ptr<DavClient::CompositeMonitoredTask> m_task;
    std::shared_ptr<Handover> m_handover;
    QString m_trustedFingerprint;
    QString m_refusalText;
};

} // namespace VelLox::App
