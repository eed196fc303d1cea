#pragma once

#include <chrono>
#include <functional>

namespace VelLox::Platform {

// Runs calls on the main (Qt GUI) thread. Implementations hand calls over through a queue of their own
// under a std::mutex: a value carried inside one of Qt's queued events crosses threads under Qt's locks,
// which ThreadSanitizer cannot see.
class MainThread
{
public:
    using Call = std::function<void()>;

    virtual ~MainThread() = default;

    // Queues the call for the main thread and returns at once; calls run in posting order, also while a
    // modal loop runs (nothing holds them back). Any thread. An exception leaving a call is caught and
    // logged on the main thread.
    virtual void post(Call call) = 0;
    // As post, but the call runs no sooner than `delay` from now.
    virtual void postAfter(std::chrono::milliseconds delay, Call call) = 0;
    virtual bool isMainThread() const = 0;

    // Runs the call on the main thread and waits until it is done; on the main thread it runs at once.
    // An exception of the call is rethrown to the caller. The main thread must keep serving events (a
    // nested event loop does) while a worker waits here.
    void runBlocking(const Call& call);
};

} // namespace VelLox::Platform
