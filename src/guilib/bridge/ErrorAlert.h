#pragma once

#include <QString>

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::Gui {

// Errors shown as critical application-modal alerts. Main thread; nothing happens without an Alerts
// service.
class ErrorAlert
{
public:
    // The title as the alert's text, the message below it; with a non-empty `extra` a "Details" button
    // that shows `extra` in a second alert. Returns when the user has closed the alerts.
    static void runErrorAlertWithTitle(const Platform::Services& services, const QString& title,
                                       const QString& message, const QString& extra);
    static void okMessageWithTitle(const Platform::Services& services, const QString& title,
                                   const QString& message);
};

} // namespace VelLox::Gui
