#include "platform/MainThread.h"

#include <exception>
#include <future>

namespace VelLox::Platform {

void MainThread::runBlocking(const Call& call)
{
    if (isMainThread()) {
        call();
        return;
    }
    std::promise<void> done;
    std::future<void> result = done.get_future();
    post([&call, &done] {
        try {
            call();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    result.get();
}

} // namespace VelLox::Platform
