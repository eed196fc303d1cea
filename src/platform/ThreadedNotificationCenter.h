#pragma once

#include "platform/NotificationCenter.h"

#include <QtCore/QMetaObject>

#include <functional>
#include <memory>

namespace VelLox::Platform {

class MainThread;
class ModalGate;

// Carries notifications posted on any thread to observers on the main thread (the thread that made the
// centre), in posting order. Notifications from other threads wait in the centre's own queue while the
// modal gate is closed: Qt would deliver a posted event inside a modal loop. A notification posted on the
// main thread is delivered at once, ahead of any still queued.
//
// Names match by identity, not text: a registration receives a notification only when both names are
// copies of one QString (a shared constant such as an event name); a name built at run time with equal
// text does not match.
//
// Observers and filter objects are held weakly. Whether they still exist is decided on the main thread
// (at delivery, and in the clean-up at main-thread posts and after each drain); a registration whose
// observer has gone receives nothing and is dropped at the next clean-up.
class ThreadedNotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;

    // Call on the main thread; `mainThread` and `modalGate` outlive the centre.
    ThreadedNotificationCenter(MainThread& mainThread, ModalGate& modalGate);
    ~ThreadedNotificationCenter();
    ThreadedNotificationCenter(const ThreadedNotificationCenter&) = delete;
    ThreadedNotificationCenter& operator=(const ThreadedNotificationCenter&) = delete;

    // Any thread. No test for duplicates: a second registration delivers a second time. `object` null:
    // any sender; a filter object that has gone also lets any sender through.
    void addObserver(QObject* observer, Handler handler, const QString& name, QObject* object);
    // Any thread. Drops every registration of the observer.
    void removeObserver(QObject* observer);
    // Any thread. Drops the registrations of the observer with that name and filter; a null `object` also
    // matches a filter object that has gone.
    void removeObserver(QObject* observer, const QString& name, QObject* object);

    // Any thread. On the main thread the handlers run before this returns; an exception of a handler
    // reaches the poster. From another thread it is queued and never blocks.
    void postNotification(const Notification& notification);
    void postNotificationName(const QString& name, QObject* object, const QVariantMap& userInfo = {});

private:
    struct State;

    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_gateOpened;
};

} // namespace VelLox::Platform
