#pragma once

#include "platform/MainThread.h"

#include <QtCore/QObject>

class QSocketNotifier;

#include <deque>
#include <mutex>
#include <thread>

namespace VelLox::Platform {

// MainThread on the Qt event loop: calls wait in our own locked queue, and a post wakes the main thread
// through an eventfd watched by a socket notifier. No Qt code runs on the posting thread: Qt's own event
// queue is guarded by locks ThreadSanitizer cannot see, so posting Qt events from several threads gives
// false reports. Made on the main thread; calls still queued when it is destroyed are dropped.
class QtMainThread : public QObject, public MainThread
{
    Q_OBJECT

public:
    QtMainThread();
    ~QtMainThread() override;

    void post(Call call) override;
    void postAfter(std::chrono::milliseconds delay, Call call) override;
    bool isMainThread() const override;

private:
    void wake();
    void drain();
    static void runGuarded(const Call& call);

    const std::thread::id m_mainThreadId;
    int m_wakeFd;
    QSocketNotifier* m_wakeNotifier;
    std::mutex m_mutex;
    std::deque<Call> m_queue;
};

} // namespace VelLox::Platform
