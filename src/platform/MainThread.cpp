/*
 * Lets a worker thread wait for a call it posts to the main thread, carrying any exception back
 * through variables on the worker's stack.
 */
#include "platform/MainThread.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace VelLox::Platform {

void MainThread::runBlocking(const Call& call)
{
    if (isMainThread()) {
        call();
        return;
    }
    // A mutex and condition variable rather than std::future: ThreadSanitizer sees through them.
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::exception_ptr error;
    post([&] {
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        // Notifying under the lock keeps the waiter from returning, and destroying doneChanged,
        // before notify_one has finished.
        std::lock_guard lock(mutex);
        done = true;
        doneChanged.notify_one();
    });
    std::unique_lock lock(mutex);
    doneChanged.wait(lock, [&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

} // namespace VelLox::Platform
