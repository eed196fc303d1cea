/*
 * Hands a notification to the handlers registered for its name and, where one was given, its
 * sender. A post on the main thread delivers before it returns; from another thread it is queued
 * and delivered later. Registrations whose owner has gone are skipped and cleared away as the list
 * is used.
 */
#include "platform/QtNotificationCenter.h"

#include "platform/MainThread.h"
#include "platform/PlatformLog.h"

#include <algorithm>

namespace VelLox::Platform {

struct QtNotificationCenter::Registration
{
    QPointer<QObject> owner;
    QString name;
    QPointer<QObject> object;
    // Kept apart from the pointer, which turns null when the sender is destroyed: without it, such
    // a registration would begin to match every sender.
    bool filtersObject;
    Handler handler;

    bool matches(const Notification& notification) const
    {
        if (!owner || notification.name != name)
            return false;
        // A sender filter whose object has gone matches nothing: nothing can post from it any more.
        return !filtersObject || (object && notification.object == object);
    }
};

QtNotificationCenter::QtNotificationCenter(MainThread& mainThread) : m_mainThread(mainThread) {}

QtNotificationCenter::~QtNotificationCenter() = default;

void QtNotificationCenter::addObserver(QObject* owner, const QString& name, QObject* object, Handler handler)
{
    dropGoneOwners();
    m_registrations.push_back(std::make_shared<Registration>(
        Registration{owner, name, object, object != nullptr, std::move(handler)}));
}

void QtNotificationCenter::removeObserver(QObject* owner)
{
    std::erase_if(m_registrations, [owner](const auto& r) { return !r->owner || r->owner == owner; });
}

void QtNotificationCenter::removeObserver(QObject* owner, const QString& name, QObject* object)
{
    // Name and sender must both equal those given, so a null object does not stand for every
    // sender here.
    std::erase_if(m_registrations, [&](const auto& r) {
        return !r->owner || (r->owner == owner && r->name == name && r->object == object);
    });
}

void QtNotificationCenter::post(const Notification& notification)
{
    if (m_mainThread.isMainThread()) {
        deliver(notification);
        return;
    }
    qCWarning(platformLog) << "Notification" << notification.name
                           << "posted off the main thread; delivered there";
    m_mainThread.post([this, notification] { deliver(notification); });
}

void QtNotificationCenter::deliver(const Notification& notification)
{
    // A copy: handlers may add and remove registrations while this delivery goes on.
    const auto registrations = m_registrations;
    // A handler removed during this loop is still called while its owner lives; one added waits
    // for the next post.
    for (const auto& registration : registrations) {
        if (registration->matches(notification))
            registration->handler(notification);
    }
    dropGoneOwners();
}

void QtNotificationCenter::dropGoneOwners()
{
    std::erase_if(m_registrations, [](const auto& r) { return !r->owner; });
}

} // namespace VelLox::Platform
