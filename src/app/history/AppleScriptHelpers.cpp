/*
 * Carries a request to a detached worker thread and posts its outcome back to the main thread,
 * where a failure is logged and shown before the completion hears of it. A std::exception thrown
 * by the request is turned into a failed outcome, so it takes the same path as a failure the
 * request reports itself. The service pointers are copied out before the thread starts and must
 * stay valid until the posted block has run.
 */
#include "app/history/AppleScriptHelpers.h"

#include "guilib/bridge/NorvikLog.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/Services.h"

#include <thread>

namespace VelLox::App {

QString AppleScriptHelpers::failureText(const Outcome& outcome)
{
    // The brief text wins over the full one; with both empty the fixed sentence keeps the alert
    // from being blank.
    if (!outcome.briefMessage.isEmpty())
        return outcome.briefMessage;
    if (!outcome.fullMessage.isEmpty())
        return outcome.fullMessage;
    return QStringLiteral("An unknown error occurred while running the script.");
}

void AppleScriptHelpers::executeAppleScript(const Platform::Services& services, const QString& description,
                                            Request request, Completion completion)
{
    NorvikLog(3, "executeApplescript: {}", description.toStdString());
    Platform::MainThread* mainThread = services.mainThread;
    Platform::Alerts* alerts = services.alerts;
    if (!mainThread)
        return;
    // The lambda is mutable so that the completion can be moved on into the posted block.
    std::thread([mainThread, alerts, description, request = std::move(request),
                 completion = std::move(completion)]() mutable {
        Outcome outcome;
        try {
            outcome = request();
        } catch (const std::exception& e) {
            outcome = Outcome{false, std::nullopt, QString::fromUtf8(e.what()), {}};
        }
        mainThread->post([alerts, description, outcome, completion = std::move(completion)] {
            if (!outcome.succeeded) {
                NorvikLog(9, "AppleScriptHelpers: error={}, script={}", failureText(outcome).toStdString(),
                          description.toStdString());
                if (alerts) {
                    Platform::AlertRequest alert;
                    alert.title = QStringLiteral("Script Execution Error");
                    alert.message = failureText(outcome);
                    alert.buttons = {QStringLiteral("OK")};
                    alert.objectName = QStringLiteral("automationErrorAlert");
                    alerts->run(alert);
                }
            }
            // A failed outcome passes no result, even if the request had set one.
            if (completion)
                completion(outcome.succeeded, outcome.succeeded ? outcome.result : std::nullopt);
        });
    }).detach();
}

} // namespace VelLox::App
