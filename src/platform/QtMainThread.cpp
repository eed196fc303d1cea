#include "platform/QtMainThread.h"

#include "platform/PlatformLog.h"

#include <QtCore/QTimer>

#include <exception>

namespace VelLox::Platform {

QtMainThread::QtMainThread() : m_mainThreadId(std::this_thread::get_id()) {}

void QtMainThread::post(Call call)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(call));
    }
    // One call per wake-up, not a drain: a call that runs a nested event loop leaves the rest to the
    // wake-ups that loop serves, so nothing waits behind a modal question.
    QMetaObject::invokeMethod(
        this, [this] { runOne(); }, Qt::QueuedConnection);
}

void QtMainThread::postAfter(std::chrono::milliseconds delay, Call call)
{
    post([this, delay, call = std::move(call)] {
        QTimer::singleShot(delay, this, [call] { runGuarded(call); });
    });
}

bool QtMainThread::isMainThread() const
{
    return std::this_thread::get_id() == m_mainThreadId;
}

void QtMainThread::runOne()
{
    Call call;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return;
        call = std::move(m_queue.front());
        m_queue.pop_front();
    }
    runGuarded(call);
}

void QtMainThread::runGuarded(const Call& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        qCCritical(platformLog) << "A call on the main thread threw:" << e.what();
    } catch (...) {
        qCCritical(platformLog) << "A call on the main thread threw an unknown exception";
    }
}

} // namespace VelLox::Platform
