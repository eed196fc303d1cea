/*
 * Runs one login attempt on the connection's job queue and turns what happens there into alerts
 * and a result code on the main thread. connect() queues a composite of login, workspace setup and
 * folder downloads with this operation as its monitor. The monitor callbacks run on the worker,
 * copy what they need out of their arguments and post it to the main thread, where the alert is
 * shown and complete() calls the handler. Failures and server messages hold the worker until the
 * user has answered, while certificate, code and success results are posted without waiting. The
 * cancelled flag in Handover is shared by both threads and checked again on the main thread before
 * anything is shown or reported.
 */
#include "app/connection/ConnectOperation.h"

#include "app/connection/MainThreadReleasedJob.h"
#include "app/connection/OCConnectionTask.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "davclient/tasks/GetFolderContentsTask.h"
#include "davclient/tasks/LoginTask.h"
#include "davlib/Extension.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tasks/DavTaskMonitor.h"
#include "netlib/HeaderListTokenizer.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpStatusLine.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace VelLox::App {

using Gui::GuiDavClient;

namespace {

// The longest a waiting worker goes without looking at the task's own cancelled state. Completion
// and cancel() wake it at once, so this delays only a stop that did not come through cancel().
constexpr std::chrono::milliseconds s_cancelPollInterval{50};

// The error kind of a failed attempt. A task's failure keeps the reply's reason phrase, which the client
// makes from the status, but not the status itself; a request's time limit is the stream's own error.
// The authentication kind of name, password and one-time code.
constexpr int s_codeKind = 4;

int errorKindOf(const DavClient::DavClientException& error)
{
    // Without a status the text has to stand in for it. With P as the phrase for 401, both "P" and
    // "P: detail" count as a refused login, while "Px" does not and goes on to the tests below.
    // The comparison holds only as long as the client builds its text from the same toString().
    if (error.m_code == DavClient::HttpError && static_cast<int>(error.m_httpStatus) == 0) {
        const std::string refused = Net::HTTPError::toString(boost::beast::http::status::unauthorized);
        const std::string& text = error.getWhat();
        if (text == refused || text.rfind(refused + ": ", 0) == 0)
            return GuiDavClient::AuthorisationRefused;
    }
    if (error.m_networkError == boost::beast::error::timeout)
        return GuiDavClient::TimedOut;
    return GuiDavClient::getError(error);
}

} // namespace

// The worker's wait for a main-thread step of this attempt, which cancel gives up.
struct ConnectOperation::Handover
{
    // Guards the flag below and also the done flag of each call in performOnMainUntilCancelled,
    // since one condition variable announces both.
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
};

// A marker rather than a fingerprint. monitorError compares the connection's pin with it twice: to
// trust the presented certificate without a question, and to keep the marker from counting as a
// certificate trusted earlier.
const QString& ConnectOperation::pinFirstCertificate()
{
    static const QString pin = QStringLiteral("first-certificate");
    return pin;
}

std::shared_ptr<ConnectOperation> ConnectOperation::createWithClient(std::shared_ptr<GuiDavClient> client,
                                                                     CompleteHandler onComplete,
                                                                     ProgressHandler onProgress)
{
    // The operation must already be owned by a shared_ptr when connect() runs, because connect()
    // calls shared_from_this(); the constructor therefore cannot start the attempt itself.
    auto operation =
        std::make_shared<ConnectOperation>(std::move(client), std::move(onComplete), std::move(onProgress));
    operation->connect();
    return operation;
}

ConnectOperation::ConnectOperation(std::shared_ptr<GuiDavClient> client, CompleteHandler onComplete,
                                   ProgressHandler onProgress)
    : m_client(std::move(client)), m_completeHandler(std::move(onComplete)),
      m_progressHandler(std::move(onProgress)), m_handover(std::make_shared<Handover>())
{
}

// The queue may still hold the task when the operation goes, so the monitors are detached first.
// m_task is null when connect() was never called.
ConnectOperation::~ConnectOperation()
{
    if (m_task)
        m_task->clearMonitors();
}

void ConnectOperation::connect()
{
    NorvikLog(3, "Connecting");
    const auto client = m_client->client();
    // Services the client already has are kept; a fresh set is made only for a client without one.
    if (!client->getServices())
        client->setServices(DavClient::ClientServices::create());
    m_task = DavClient::CompositeMonitoredTask::create();
    m_task->setDescription("Initialising connection");
    m_task->addTask(DavClient::LoginTask::create(client));
    // The setup step holds the connection weakly, so a queued task does not prolong its life. If
    // the connection is gone by then, the step does nothing.
    std::weak_ptr<GuiDavClient> weakClient = m_client;
    m_task->addTask(OCConnectionTask::create(
        [weakClient] {
            if (const auto connection = weakClient.lock())
                connection->initDuringConnection();
        },
        "Preparing your workspace settings"));
    const std::pair<const UrlName*, const char*> folders[] = {
        {&Extension::getImageFolderUrl(), "images"},
        {&Extension::getClientExtensionsFolderUrl(), "extensions"},
        {&Extension::getImportProfileFolderUrl(), "import profiles"},
        {&Extension::getReportsFolderUrl(), "reports"},
        {&Extension::getSyncFolderUrl(), "sync"},
    };
    // Each description reaches the user through monitorProgress, for example "Preparing your
    // workspace images".
    for (const auto& [folder, label] : folders) {
        auto download = DavClient::GetFolderContentsTask::create(client, *folder, FileName());
        download->setDescription(std::string("Preparing your workspace ") + label);
        m_task->addTask(download);
    }
    // The member keeps the adapter alive for the length of the attempt, as the task does not own
    // it. It is attached before the task is queued, so that early events are not lost.
    m_monitor =
        std::make_shared<Gui::DavTaskMonitor>(std::static_pointer_cast<GuiTaskMonitor>(shared_from_this()));
    m_task->addMonitor(m_monitor);
    m_client->startTask(std::make_shared<MainThreadReleasedJob>(m_task));
}

// The order matters: monitors are detached first, then the flag releases a worker waiting in
// performOnMainUntilCancelled, and only then is the connection closed. Disconnecting first could
// leave the closing side waiting for a worker that itself waits for an alert.
void ConnectOperation::cancel()
{
    NorvikLog(3, "Cancelling");
    if (m_task)
        m_task->clearMonitors();
    {
        // The flag changes under the mutex so that the worker cannot test it, miss the
        // notification and then go to sleep.
        std::lock_guard lock(m_handover->mutex);
        m_handover->cancelled = true;
    }
    m_handover->changed.notify_all();
    m_client->disconnect();
}

bool ConnectOperation::isCancelled() const
{
    std::lock_guard lock(m_handover->mutex);
    return m_handover->cancelled;
}

// Only a refused authorisation yields CredentialsRefused; the other kinds yield Failed and differ
// in wording alone. errorText is used just for kinds without a sentence of their own, where "abc"
// is added as "(abc)" and an empty text adds nothing.
ConnectOperation::Failure ConnectOperation::failureFor(int errorKind, const QString& errorText,
                                                       const QString& serverName, int port)
{
    QString text = QStringLiteral("Unable to connect to the VelLox server.\n");
    switch (errorKind) {
    case GuiDavClient::AuthorisationRefused:
        return {text + QStringLiteral("\nThis may be because your login name or password was incorrect."),
                CredentialsRefused};
    case GuiDavClient::HostNotFound:
        return {text + QStringLiteral("\n%1 cannot be found").arg(serverName), Failed};
    case GuiDavClient::TimedOut:
        return {text + QStringLiteral("\nThe host did not respond."), Failed};
    case GuiDavClient::Refused:
        // These two ports are left out of the message; a refusal on 8443, say, ends with "on port
        // 8443".
        return {text + (port == 3983 || port == 4983
                            ? QStringLiteral("\nA VelLox Server cannot be found")
                            : QStringLiteral("\nA VelLox Server cannot be found on port %1").arg(port)),
                Failed};
    default:
        if (!errorText.isEmpty())
            text += QStringLiteral("\n\n(%1)").arg(errorText);
        return {text, Failed};
    }
}

// Looks at the first matching header only. A totp item with no value or with "true" asks for a
// code; "false", a missing item or a missing header does not.
bool ConnectOperation::needsTOTP(const DavClient::DavClientException& error)
{
    // Header names are kept as the server or a proxy wrote them; their letter case means nothing.
    const auto header = std::find_if(error.m_headers.begin(), error.m_headers.end(), [](const auto& entry) {
        return boost::iequals(entry.first, "x-vellox-authenticate");
    });
    if (header == error.m_headers.end())
        return false;
    try {
        const Net::HeaderListTokenizer items(header->second);
        if (!items.contains("totp"))
            return false;
        const std::string& value = items.getValue("totp");
        return value.empty() || value == "true";
    } catch (const std::exception& e) {
        // A header that cannot be parsed counts as no request for a code, so the caller reports an
        // ordinary failure instead of letting the exception escape on the worker.
        NorvikLog(7, "Unreadable authentication header: {}", e.what());
        return false;
    }
}

// Changes both arguments in place. "3 Error(s) since last successful login" anywhere in the
// message replaces the whole message with the notice about 3 attempts, dropping any other text.
// Otherwise the title stays and each pair of blanks becomes a line break, so four blanks give two.
void ConnectOperation::convertWarningMessage(QString& message, QString& title)
{
    static const QRegularExpression failedLogins(
        QStringLiteral("\\b(\\d+) Error\\(s\\) since last successful login\\b"));
    const auto match = failedLogins.match(message);
    if (match.hasMatch()) {
        title = QStringLiteral("Security Information");
        message = QStringLiteral("There have been %1 unsuccessful attempts to log into your account since "
                                 "your last successful login.\r\rIf this was not you somebody may be "
                                 "attempting to login to your account.")
                      .arg(match.captured(1));
        return;
    }
    message.replace(QStringLiteral("  "), QStringLiteral("\n"));
}

// The cases are tried from the most specific to the general: certificate, code wanted, code
// refused, anything else. Each earlier case returns, so one error leads to one report. Values are
// copied out of the error before posting, because the reference need not outlive this call, and
// the captured self keeps the operation alive until the posted step has run.
void ConnectOperation::monitorError(DavClient::MonitoredTask*, const DavClient::DavClientException& error)
{
    auto self = std::static_pointer_cast<ConnectOperation>(shared_from_this());
    auto* mainThread = m_client->services().mainThread;
    const auto connection = m_client->client()->getConnection();
    if (error.m_code == DavClient::NetworkError &&
        error.m_networkError.category() == boost::asio::error::get_ssl_category() &&
        !error.m_certificateFingerprint.empty()) {
        const QString fingerprint = QString::fromStdString(error.m_certificateFingerprint);
        if (connection->allowsInsecure() && m_client->certificateFingerprint() == pinFirstCertificate()) {
            NorvikLog(5, "Trusting the first certificate of {}: {}", m_client->serverName().toStdString(),
                      error.m_certificateFingerprint);
            // The fingerprint is stored on the main thread just before complete(), so the handler
            // can read trustedFingerprint() and no lock is needed.
            mainThread->post([self, fingerprint] {
                self->m_trustedFingerprint = fingerprint;
                self->complete(CertificateTrusted);
            });
            return;
        }
        const QString errorText = QString::fromStdString(error.m_networkError.message());
        const QString subject = QString::fromStdString(error.m_certificateSubject);
        // A certificate trusted before and now another: someone may stand between the client and the server.
        const QString pinned = m_client->certificateFingerprint();
        // True only for a real earlier pin that differs: pin "AA" against a presented "BB" is a
        // change, whereas no pin, the first-certificate marker or "AA" again is not.
        const bool changed = !pinned.isEmpty() && pinned != pinFirstCertificate() && pinned != fingerprint;
        mainThread->post([self, errorText, subject, fingerprint, changed] {
            self->certificateError(errorText, subject, fingerprint, changed);
        });
        return;
    }
    // Kind 2 is Internal in the sheet's AuthKind, a login that has not sent a code yet. Without a
    // completion handler nobody could ask for the code, so the error then falls through to the
    // failure alert.
    if (m_client->authType() == 2 && needsTOTP(error) && m_completeHandler) {
        mainThread->post([self] { self->complete(CodeRequired); });
        return;
    }
    // A code was sent and the server still asks for one: the code itself was refused, which the user
    // mends with a new code, not with another password.
    if (m_client->authType() == s_codeKind && needsTOTP(error) && m_completeHandler) {
        const QString reason = QString::fromStdString(error.m_serverMessage);
        mainThread->post([self, reason] {
            self->m_refusalText = reason;
            self->complete(CodeRefused);
        });
        return;
    }
    const int kind = errorKindOf(error);
    const QString text = QString::fromStdString(error.getWhat());
    performOnMainUntilCancelled([self, kind, text] { self->connectError(kind, text); });
}

void ConnectOperation::monitorProgress(DavClient::MonitoredTask* task, int progress, int range)
{
    if (!m_progressHandler)
        return;
    // A range of 0 would divide by zero and is reported as no progress; 3 of 12 gives 0.25.
    const double fraction = range != 0 ? static_cast<double>(progress) / static_cast<double>(range) : 0.0;
    std::string description;
    if (task == m_task.get()) {
        // For the composite itself the step now running is named, and the composite's own
        // description serves when no step is current.
        const auto* current = m_task->getCurrentTask();
        description = current ? current->getDescription() : m_task->getDescription();
    } else {
        description = task->getDescription();
    }
    auto self = std::static_pointer_cast<ConnectOperation>(shared_from_this());
    m_client->services().mainThread->post([self, text = QString::fromStdString(description), fraction] {
        // Checked on delivery, not on posting, because the attempt may be cancelled while the call
        // is still in the main thread's queue.
        if (!self->isCancelled())
            self->m_progressHandler(text, fraction);
    });
}

void ConnectOperation::monitorMessage(DavClient::MonitoredTask*, const QString& message)
{
    NorvikLog(5, "Connect Message: {}", message.toStdString());
    auto self = std::static_pointer_cast<ConnectOperation>(shared_from_this());
    // Waiting here keeps the worker from moving on, and so from reporting success, while the
    // server's message is still on screen.
    performOnMainUntilCancelled([self, message] { self->connectWarning(message); });
}

void ConnectOperation::monitorCompletedTask(DavClient::MonitoredTask*)
{
    auto self = std::static_pointer_cast<ConnectOperation>(shared_from_this());
    m_client->services().mainThread->post([self] { self->taskCompleted(); });
}

void ConnectOperation::performOnMainUntilCancelled(std::function<void()> call)
{
    // The handover and the done flag are shared with the posted call, which may run after this
    // function has given up waiting and returned. Such a late call finds the attempt cancelled
    // through isCancelled() if cancel() was the reason.
    auto handover = m_handover;
    auto done = std::make_shared<bool>(false);
    m_client->services().mainThread->post([handover, done, call = std::move(call)] {
        // Signals from its destructor, so the worker is released even if the call leaves by an
        // exception. The lock is dropped before notifying, so the woken worker can take it at
        // once.
        struct Finish
        {
            Handover& handover;
            bool& done;
            ~Finish()
            {
                {
                    std::lock_guard lock(handover.mutex);
                    done = true;
                }
                handover.changed.notify_all();
            }
        } finish{*handover, *done};
        call();
    });
    // A disconnect that stops the job queue cancels the attempt's task without telling the operation: the
    // wait looks at the task now and then.
    std::unique_lock lock(handover->mutex);
    // wait_for gives back the predicate's value: true ends the loop, false means the interval
    // passed with neither flag set, and then the task's state decides whether to wait again. The
    // mutex is free during the wait, which lets the call on the main thread use isCancelled().
    while (!handover->changed.wait_for(lock, s_cancelPollInterval,
                                       [&] { return *done || handover->cancelled; })) {
        if (m_task->isCancelled())
            return;
    }
}

Platform::AlertRequest ConnectOperation::trustQuestion(const QString& serverName, const QString& errorText,
                                                       const QString& subject, const QString& fingerprint,
                                                       bool changed)
{
    const QString details =
        QStringLiteral("%1\nCertificate: %2\nSHA-256: %3").arg(errorText, subject, fingerprint);
    NorvikLog(5, "SSL verification error: {}", details.toStdString());
    const QString message =
        changed
            ? QStringLiteral("The certificate of %1 is not the one you trusted before. Someone may be posing "
                             "as the server, or the server may have a new certificate.")
                  .arg(serverName)
            : QStringLiteral("There was an error verifying the SSL certificate.");
    Platform::AlertRequest request;
    request.style = changed ? Platform::AlertStyle::Critical : Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("trustPrompt");
    request.title = changed ? QStringLiteral("Warning: the server's certificate has changed")
                            : QStringLiteral("SSL certificate problem");
    request.message = message +
                      QStringLiteral("\r\rDo you want to trust this certificate and connect to %1 anyway?")
                          .arg(serverName) +
                      QStringLiteral("\r\rError: %1").arg(details);
    // The order is a contract with certificateError(), which takes button 0 as consent, and with
    // the default index below.
    request.buttons = {QStringLiteral("Trust"), QStringLiteral("Cancel")};
    // Trusting is a decision, never what Return does.
    request.defaultButton = 1;
    return request;
}

void ConnectOperation::certificateError(const QString& errorText, const QString& subject,
                                        const QString& fingerprint, bool changed)
{
    if (isCancelled())
        return;
    const auto request = trustQuestion(m_client->serverName(), errorText, subject, fingerprint, changed);
    const auto answer = m_client->services().alerts->run(request);
    // Any answer but Trust ends the attempt as Failed without a second alert. The attempt may have
    // been cancelled while the question was open; complete() checks for that again.
    if (answer.button == 0) {
        m_trustedFingerprint = fingerprint;
        complete(CertificateTrusted);
    } else {
        complete(Failed);
    }
}

void ConnectOperation::connectError(int errorKind, const QString& errorText)
{
    if (isCancelled())
        return;
    NorvikLog(7, "Connection Failure:{}", errorText.toStdString());
    const auto failure = failureFor(errorKind, errorText, m_client->serverName(), m_client->port());
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("connectFailure");
    request.title = QObject::tr("Connect to VelLox Server Failed");
    request.message = failure.text;
    request.buttons = {QObject::tr("OK")};
    m_client->services().alerts->run(request);
    // Reported after the alert has been answered, so the handler does not act on the sheet while
    // the message is still open.
    complete(failure.result);
}

void ConnectOperation::connectWarning(const QString& message)
{
    if (isCancelled())
        return;
    QString title = QStringLiteral("VelLox Server Message");
    QString text = message;
    convertWarningMessage(text, title);
    Platform::AlertRequest request;
    // The server's message of the day is news, not a fault; failed logins since the last one are a warning.
    request.style = title == QLatin1String("Security Information") ? Platform::AlertStyle::Warning
                                                                    : Platform::AlertStyle::Informational;
    request.objectName = QStringLiteral("serverMessage");
    request.title = title;
    request.message = text;
    request.buttons = {QObject::tr("OK")};
    m_client->services().alerts->run(request);
}

void ConnectOperation::taskCompleted()
{
    complete(Connected);
}

void ConnectOperation::complete(int result)
{
    // The one place that calls the completion handler. Being on the main thread like cancel(), the
    // test cannot be overtaken by a cancel before the call. Callers reach this through a posted
    // step that holds the operation, so the handler may drop its own pointer to it.
    if (isCancelled() || !m_completeHandler)
        return;
    m_completeHandler(m_client, result);
}

} // namespace VelLox::App
