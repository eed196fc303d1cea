#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>

namespace VelLox::Platform {

struct Notification
{
    QString name;
    QPointer<QObject> object; // the sender, or null
    QVariantMap userInfo;
};

// Post and observe notifications by name on the main thread.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;

    virtual ~NotificationCenter() = default;

    // Calls `handler` for each notification named `name` whose sender is `object` (any sender when null).
    // The registration goes with `owner` when it is destroyed. Main thread.
    virtual void addObserver(QObject* owner, const QString& name, QObject* object, Handler handler) = 0;
    // Drops every registration of `owner`.
    virtual void removeObserver(QObject* owner) = 0;
    // Drops the registrations of `owner` for that name and sender.
    virtual void removeObserver(QObject* owner, const QString& name, QObject* object) = 0;
    // On the main thread, delivers at once to the matching registrations in the order they were added
    // (one added or removed during the delivery does not change it). From another thread the notification
    // is forwarded to the main thread and the misplaced post is logged.
    virtual void post(const Notification& notification) = 0;
};

} // namespace VelLox::Platform
