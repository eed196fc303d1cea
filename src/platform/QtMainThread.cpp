/*
 * Runs calls from other threads on the main thread, in the order they were posted. A post puts the
 * call in the locked queue and then writes to the eventfd; the notifier sees it readable and
 * starts a drain, which takes one call after another until the queue is empty.
 */
#include "platform/QtMainThread.h"

#include "platform/PlatformLog.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <system_error>

namespace VelLox::Platform {

QtMainThread::QtMainThread()
    : m_mainThreadId(std::this_thread::get_id()), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    m_wakeNotifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
    connect(m_wakeNotifier, &QSocketNotifier::activated, this, [this] { drain(); });
}

QtMainThread::~QtMainThread()
{
    // The notifier goes first: it must not watch a descriptor that is already closed.
    delete m_wakeNotifier;
    ::close(m_wakeFd);
}

void QtMainThread::post(Call call)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(call));
    }
    wake();
}

void QtMainThread::postAfter(std::chrono::milliseconds delay, Call call)
{
    // The timer is started by a posted call because it needs the main thread's event loop, so the
    // delay counts from when that call runs.
    post([this, delay, call = std::move(call)] {
        QTimer::singleShot(delay, this, [call] { runGuarded(call); });
    });
}

bool QtMainThread::isMainThread() const
{
    return std::this_thread::get_id() == m_mainThreadId;
}

void QtMainThread::wake()
{
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
}

void QtMainThread::drain()
{
    // One read sets the counter back to zero, however many posts raised it.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(m_wakeFd, &count, sizeof count);
    for (;;) {
        Call call;
        bool more = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return;
            // Moved out so that the call runs without the lock and may itself post.
            call = std::move(m_queue.front());
            m_queue.pop_front();
            more = !m_queue.empty();
        }
        // A call may run a nested event loop (a modal question): the calls behind it must still run there.
        if (more)
            wake();
        runGuarded(call);
    }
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
