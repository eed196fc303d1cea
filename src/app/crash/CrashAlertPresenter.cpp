/*
 * Asks whether a crash report may be sent, in a warning alert queued on the main thread, and
 * passes the answer on as a bool. The caller goes on at once and gets the answer later, through
 * the completion.
 */
#include "app/crash/CrashAlertPresenter.h"

#include "platform/Alerts.h"
#include "platform/MainThread.h"

#include <QtCore/QCoreApplication>

namespace VelLox::App {

void CrashAlertPresenter::presentSendPrompt(const Platform::Services& services,
                                            std::function<void(bool send)> completion)
{
    // The pointer is copied out because the queued function runs after the reference to the
    // services may have ended; the alerts object itself must still exist then.
    Platform::Alerts* alerts = services.alerts;
    services.mainThread->post([alerts, completion = std::move(completion)] {
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Warning;
        request.title =
            QCoreApplication::translate("CrashAlertPresenter", "VelLox detected a crash last time it ran.");
        request.message = QCoreApplication::translate(
            "CrashAlertPresenter",
            "Would you like to send the crash report to Norvik Software to help improve stability?");
        request.buttons = {QCoreApplication::translate("CrashAlertPresenter", "Send"),
                           QCoreApplication::translate("CrashAlertPresenter", "Don't Send")};
        request.objectName = QStringLiteral("crashReportPrompt");
        // Escape keeps the report to itself.
        request.escapeButton = 1;
        // Button numbers follow the order of the list: 0 is "Send", 1 is "Don't Send". Escape
        // gives 1 and therefore false.
        const bool send = alerts->run(request).button == 0;
        if (completion)
            completion(send);
    });
}

} // namespace VelLox::App
