#pragma once

#include "platform/MainThread.h"

#include <QtCore/QObject>

#include <deque>
#include <mutex>
#include <thread>

namespace VelLox::Platform {

// MainThread on the Qt event loop: calls wait in our own locked queue, and each post sends an empty
// queued wake-up that runs the oldest call. Made on the main thread; calls still queued when it is destroyed
// are dropped.
class QtMainThread : public QObject, public MainThread
{
    Q_OBJECT

public:
    QtMainThread();

    void post(Call call) override;
    void postAfter(std::chrono::milliseconds delay, Call call) override;
    bool isMainThread() const override;

private:
    void runOne();
    static void runGuarded(const Call& call);

    const std::thread::id m_mainThreadId;
    std::mutex m_mutex;
    std::deque<Call> m_queue;
};

} // namespace VelLox::Platform
