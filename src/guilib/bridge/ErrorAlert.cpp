/*
 * Builds critical alerts and runs them through the platform's Alerts service, one after the other
 * where details are wanted. Both public functions start from the same helper and differ in their
 * buttons and object name.
 */
#include "guilib/bridge/ErrorAlert.h"

#include "platform/Alerts.h"
#include "platform/Services.h"

namespace VelLox::Gui {

namespace {

// Button titles and the details heading are not translated.
const QString kOk = QStringLiteral("OK");
const QString kDetails = QStringLiteral("Details");
const QString kDetailsHeading = QStringLiteral("The system has returned the following details");

// Leaves the buttons and the escape button at the request's defaults; the details alert is run
// just so, while the other callers set their own buttons.
Platform::AlertRequest criticalAlert(const QString& title, const QString& message, const QString& objectName)
{
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Critical;
    request.title = title;
    request.message = message;
    request.objectName = objectName;
    return request;
}

} // namespace

void ErrorAlert::runErrorAlertWithTitle(const Platform::Services& services, const QString& title,
                                        const QString& message, const QString& extra)
{
    if (!services.alerts)
        return;
    Platform::AlertRequest request = criticalAlert(title, message, QStringLiteral("errorAlert"));
    request.buttons = {kOk};
    if (!extra.isEmpty())
        request.buttons.append(kDetails);
    // Neither button is titled Cancel: without it Escape and the close button would leave the alert open.
    request.escapeButton = 0;
    // The result is an index into the buttons: 0 is OK, 1 is Details. Index 1 exists only if extra
    // was not empty, so the second alert has text to show.
    if (services.alerts->run(request).button == 1)
        services.alerts->run(criticalAlert(kDetailsHeading, extra, QStringLiteral("errorDetailsAlert")));
}

void ErrorAlert::okMessageWithTitle(const Platform::Services& services, const QString& title,
                                    const QString& message)
{
    if (!services.alerts)
        return;
    Platform::AlertRequest request = criticalAlert(title, message, QStringLiteral("okMessageAlert"));
    request.buttons = {kOk};
    services.alerts->run(request);
}

} // namespace VelLox::Gui
