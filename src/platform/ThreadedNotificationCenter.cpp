/*
 * Delivers notifications to handlers on the main thread, whichever thread posts them. A post on
 * the main thread runs the handlers directly; a post from another thread joins a queue in State
 * and orders one wake-up, whose drain() empties the queue while the modal gate is open. When the
 * gate opens again, the same drain() takes up what was left. The queue, the registrations and the
 * wake-up flag share one mutex, which is released before a handler runs, so handlers may post, add
 * or remove observers themselves.
 */
#include "platform/ThreadedNotificationCenter.h"

#include "platform/MainThread.h"
#include "platform/ModalGate.h"

#include <QtCore/QDebug>

#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace VelLox::Platform {

namespace {

struct Registration
{
    QPointer<QObject> observer;
    ThreadedNotificationCenter::Handler handler;
    QString name;
    QPointer<QObject> object;
};

// One constant copied around shares its text; a name made anew with the same text does not.
bool sameName(const QString& a, const QString& b)
{
    // The size is compared as well, since two strings can share a start address and differ in
    // length.
    return a.constData() == b.constData() && a.size() == b.size();
}

// Tested again for each registration in the copied array, so an observer destroyed by an earlier
// handler of the same delivery is skipped.
bool matches(const Registration& registration, const Notification& notification)
{
    if (registration.observer.isNull() || !sameName(registration.name, notification.name))
        return false;
    const QObject* filter = registration.object.data();
    return !filter || filter == notification.object.data();
}

} // namespace

struct ThreadedNotificationCenter::State
{
    State(MainThread& thread, ModalGate& gate) : mainThread(thread), modalGate(gate) {}

    bool onMainThread() const { return std::this_thread::get_id() == mainThreadId; }

    // A copy, so that no lock is held while handlers run: the mutex is not recursive, and a
    // handler calling addObserver() would otherwise deadlock.
    std::vector<Registration> registrations() const
    {
        std::lock_guard lock(mutex);
        return m_registrations;
    }

    // Main thread. The array is copied first: a registration added during the delivery does not receive
    // this notification, one removed during it still does while its observer exists.
    void process(const Notification& notification, bool catchErrors) const
    {
        for (const Registration& registration : registrations()) {
            if (!matches(registration, notification))
                continue;
            if (!catchErrors) {
                // A throw here leaves the loop, so the registrations after this one miss the
                // notification.
                registration.handler(notification);
                continue;
            }
            try {
                registration.handler(notification);
            } catch (const std::exception& error) {
                qCritical("Observer of %s threw: %s", qUtf8Printable(notification.name), error.what());
            } catch (...) {
                qCritical("Observer of %s threw an unknown exception", qUtf8Printable(notification.name));
            }
        }
    }

    // Main thread.
    void cleanup()
    {
        std::lock_guard lock(mutex);
        // Handlers are destroyed under the lock here and in removeObserver(): a destructor among
        // their captures must not call back into the centre.
        std::erase_if(m_registrations,
                      [](const Registration& registration) { return registration.observer.isNull(); });
    }

    // Main thread: delivers everything queued so far while the gate is open; what stays waits for `opened`.
    void drain()
    {
        {
            std::lock_guard lock(mutex);
            // Cleared before the queue is read. Cleared after the loop, it could swallow the
            // wake-up of a post that arrived just after the queue was found empty, and that
            // notification would lie there until another drain.
            wakeUpPending = false;
        }
        // The gate is asked again before each notification, because the handler just run may have
        // closed it.
        while (modalGate.isOpen()) {
            Notification notification;
            {
                std::lock_guard lock(mutex);
                if (queue.empty())
                    break;
                notification = std::move(queue.front());
                queue.pop_front();
            }
            // Called from the event loop: nothing may escape towards it.
            process(notification, true);
        }
        cleanup();
    }

    MainThread& mainThread;
    ModalGate& modalGate;
    const std::thread::id mainThreadId = std::this_thread::get_id();
    // Weak, so that wake-ups and the gate's connection do not keep the state alive; both do
    // nothing once the centre is gone.
    std::weak_ptr<State> self;

    mutable std::mutex mutex;
    std::deque<Notification> queue;
    std::vector<Registration> m_registrations;
    bool wakeUpPending = false;
};

ThreadedNotificationCenter::ThreadedNotificationCenter(MainThread& mainThread, ModalGate& modalGate)
    : m_state(std::make_shared<State>(mainThread, modalGate))
{
    m_state->self = m_state;
    m_gateOpened = QObject::connect(&modalGate, &ModalGate::opened, [state = m_state->self] {
        if (const auto alive = state.lock())
            alive->drain();
    });
}

ThreadedNotificationCenter::~ThreadedNotificationCenter()
{
    // The connection has no receiver object that would end it, so without this it would last as
    // long as the gate.
    QObject::disconnect(m_gateOpened);
}

void ThreadedNotificationCenter::addObserver(QObject* observer, Handler handler, const QString& name,
                                             QObject* object)
{
    Registration registration{observer, std::move(handler), name, object};
    std::lock_guard lock(m_state->mutex);
    m_state->m_registrations.push_back(std::move(registration));
}

void ThreadedNotificationCenter::removeObserver(QObject* observer)
{
    std::lock_guard lock(m_state->mutex);
    std::erase_if(m_state->m_registrations, [observer](const Registration& registration) {
        // A null `observer` matches the registrations whose observer has gone.
        return registration.observer.data() == observer;
    });
}

void ThreadedNotificationCenter::removeObserver(QObject* observer, const QString& name, QObject* object)
{
    std::lock_guard lock(m_state->mutex);
    std::erase_if(m_state->m_registrations, [&](const Registration& registration) {
        return registration.observer.data() == observer && sameName(registration.name, name) &&
               registration.object.data() == object;
    });
}

void ThreadedNotificationCenter::postNotification(const Notification& notification)
{
    State& state = *m_state;
    if (state.onMainThread()) {
        state.cleanup();
        state.process(notification, false);
        return;
    }
    bool wakeUp = false;
    {
        std::lock_guard lock(state.mutex);
        state.queue.push_back(notification);
        // Only the post that finds the flag clear orders a wake-up: of three posts before the next
        // drain, the first calls post() and the other two just join the queue.
        wakeUp = !state.wakeUpPending;
        state.wakeUpPending = true;
    }
    // An empty call: the notification itself stays in our queue, under our lock.
    if (wakeUp) {
        state.mainThread.post([weak = state.self] {
            if (const auto alive = weak.lock())
                alive->drain();
        });
    }
}

void ThreadedNotificationCenter::postNotificationName(const QString& name, QObject* object,
                                                      const QVariantMap& userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

} // namespace VelLox::Platform
