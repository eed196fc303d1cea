/*
 * Watches the running test from a second thread and ends the process with exit code 124 when the
 * time limit passes. The start and end events of the tests set the name, deadline and running flag
 * under one mutex, then wake the thread to look again.
 */
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace VelLox::Test {
namespace {

class Watchdog final : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : limit_(limit), thread_([this] { watch(); })
    {
    }

    ~Watchdog() override
    {
        {
            // Set under the mutex, or the thread could miss the wake-up between its check and its
            // wait, and join would never return.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void OnTestStart(const testing::TestInfo& info) override
    {
        {
            std::lock_guard lock(mutex_);
            name_ = std::string(info.test_suite_name()) + "." + info.name();
            deadline_ = std::chrono::steady_clock::now() + limit_;
            running_ = true;
        }
        changed_.notify_all();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        changed_.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!running_) {
                changed_.wait(lock);
                continue;
            }
            // The wait releases the mutex, so another test may start meanwhile. A deadline_ that
            // differs from this copy means the timeout belonged to a test that has ended.
            const auto deadline = deadline_;
            if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && running_
                && deadline_ == deadline) {
                std::fprintf(stderr, "\n*** %s still runs after %lld s: ended by the test watchdog\n",
                             name_.c_str(), static_cast<long long>(limit_.count()));
                std::fflush(stderr);
                // Skips destructors and exit handlers, which could block on the hung test.
                std::_Exit(124);
            }
        }
    }

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string name_;
    std::chrono::steady_clock::time_point deadline_{};
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the members above exist
};

} // namespace

void installTestWatchdog()
{
    long seconds = 300;
    // Text that does not start with a number parses as 0 and turns the watchdog off.
    if (const char* value = std::getenv("VELLOX_TEST_TIMEOUT"))
        seconds = std::strtol(value, nullptr, 10);
    if (seconds <= 0)
        return;
    // The listener list owns and deletes it after the last test.
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(std::chrono::seconds(seconds)));
}

} // namespace VelLox::Test
