/*
 * Shows an unread count on a tray icon and sends notifications over the session bus. The tray icon
 * is made the first time a count above zero has a tray to go to, then kept and only hidden or
 * shown. Completions run before the call that took them returns, while a posted notification is
 * sent without waiting for a reply or reporting one.
 */
#include "platform/DesktopNotifications.h"

#include "platform/PlatformLog.h"

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtGui/QPainter>
#include <QtWidgets/QSystemTrayIcon>

namespace VelLox::Platform {

namespace {

const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationPath = QStringLiteral("/org/freedesktop/Notifications");
// How long the desktop shows a notification, in milliseconds.
constexpr int NotificationTimeoutMs = 8000;
constexpr int BadgeIconSize = 64;

} // namespace

DesktopNotifications::DesktopNotifications(QIcon icon) : m_icon(std::move(icon)) {}

DesktopNotifications::~DesktopNotifications()
{
    delete m_tray;
}

void DesktopNotifications::requestAuthorization(AuthorizationCompletion completion)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        completion(false, bus.lastError().message().isEmpty() ? QStringLiteral("No session bus")
                                                              : bus.lastError().message());
        return;
    }
    // A service that is not running still counts when the bus can start it on demand. The second
    // question is asked only if the first says no.
    const bool answers =
        bus.interface() && (bus.interface()->isServiceRegistered(NotificationService).value() ||
                            bus.interface()->activatableServiceNames().value().contains(NotificationService));
    completion(answers,
               answers ? QString() : QStringLiteral("The desktop's notification service does not answer"));
}

void DesktopNotifications::setBadgeCount(int count, Completion completion)
{
    // The count is stored before the tray is looked at, so badgeCount() gives the new value even
    // when the completion reports a failure. Negative counts become 0.
    m_count = std::max(0, count);
    // The dock always shows the application's icon; a tray shows one only while there is a count on it.
    if (m_count == 0 && !m_tray) {
        if (completion)
            completion({});
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (completion)
            completion(QStringLiteral("The desktop has no system tray"));
        return;
    }
    if (!m_tray)
        m_tray = new QSystemTrayIcon;
    m_tray->setIcon(badgedIcon(m_icon, m_count));
    m_tray->setToolTip(m_count > 0 ? QString::number(m_count) : QString());
    m_tray->setVisible(m_count > 0);
    if (completion)
        completion({});
}

void DesktopNotifications::post(const QString& title, const QString& subtitle, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(platformLog) << "Notification not shown (no session bus):" << title;
        return;
    }
    // The arguments must match the signature of Notify in order and type, hence the explicit uint:
    // 0 there asks for a new notification instead of replacing an earlier one.
    QDBusMessage message = QDBusMessage::createMethodCall(NotificationService, NotificationPath,
                                                          NotificationService, QStringLiteral("Notify"));
    const QString text = subtitle.isEmpty() ? body
                         : body.isEmpty()   ? subtitle
                                            : subtitle + QStringLiteral("\n") + body;
    // The service reads the body as markup: the texts hold server names.
    message << QCoreApplication::applicationName() << uint(0) << QStringLiteral("vellox") << title
            << text.toHtmlEscaped() << QStringList() << QVariantMap() << NotificationTimeoutMs;
    // Fire and forget: the main thread never waits for the desktop.
    bus.asyncCall(message);
}

// Draws on a pixmap copy, so the icon passed in stays unchanged and can be used again for the next
// count.
QIcon DesktopNotifications::badgedIcon(const QIcon& icon, int count)
{
    if (count <= 0)
        return icon;
    QPixmap pixmap = icon.pixmap(BadgeIconSize, BadgeIconSize);
    if (pixmap.isNull()) {
        pixmap = QPixmap(BadgeIconSize, BadgeIconSize);
        pixmap.fill(Qt::transparent);
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Sizes follow the pixmap, which can be smaller than asked for. At 64 by 64 the disc starts at
    // x = 28.8 and is 35.2 wide and high.
    const QRectF disc(pixmap.width() * 0.45, 0, pixmap.width() * 0.55, pixmap.height() * 0.55);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd7, 0x26, 0x2b));
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setBold(true);
    // Three or more characters need smaller digits to fit: with a disc 35.2 high, 99 is drawn at
    // 21 pixels and 100 at 14.
    font.setPixelSize(int(disc.height() * (count > 99 ? 0.4 : 0.6)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, count > 999 ? QStringLiteral("999+") : QString::number(count));
    // Painting ends before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace VelLox::Platform
