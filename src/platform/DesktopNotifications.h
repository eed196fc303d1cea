#pragma once

#include "platform/Notifications.h"

#include <QtCore/QPointer>
#include <QtGui/QIcon>

class QSystemTrayIcon;

namespace VelLox::Platform {

// Notifications on a Linux desktop: the badge is the count drawn on a tray icon (with the count as its
// tooltip), as no desktop-wide badge exists; notifications are allowed when the freedesktop notification
// service answers on the session bus.
class DesktopNotifications : public Notifications
{
public:
    // `icon`: the application's icon the count is drawn on.
    explicit DesktopNotifications(QIcon icon);
    ~DesktopNotifications() override;

    void requestAuthorization(AuthorizationCompletion completion) override;
    // Fails (with the reason) where the desktop has no system tray.
    void setBadgeCount(int count, Completion completion) override;
    int badgeCount() const override { return m_count; }
    // Through the freedesktop notification service, asynchronously; the subtitle leads the body, as the
    // service has no line of its own for it.
    void post(const QString& title, const QString& subtitle, const QString& body) override;

    // The icon with the count in a red disc at its top right; the icon itself for 0.
    static QIcon badgedIcon(const QIcon& icon, int count);

private:
    QIcon m_icon;
    int m_count = 0;
    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace VelLox::Platform
