/*
 * Pins down how ASyncJobQueue orders, fails, stops and drains its jobs, and how FunctionTask and
 * MoveOnlyFunction call what they hold. The queue tests feed it jobs that record their own runs
 * and cancellations. Where order matters, a gate holds the worker in one job while more are
 * queued, and the recorded order is compared once the queue has drained or stopped. Several tests
 * would hang instead of failing an expectation if the queue did not cancel or wake as they
 * require.
 */
#include "common/ASyncJobQueue.h"
#include "common/Exception.h"
#include "common/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using VelLox::ASyncJobQueue;
using VelLox::ILogger;
using VelLox::IQueueableJob;

namespace {

// A job that runs a test-supplied body and counts how the queue treated it.
class RecordingJob : public IQueueableJob
{
public:
    using Body = std::function<void(std::stop_token)>;

    explicit RecordingJob(std::string name, Body body = {}) : m_name(std::move(name)), m_body(std::move(body))
    {
    }

    // A default token has no stop state, so stop_requested() stays false on this route. It
    // forwards to the other overload, which does the counting for both.
    void execute() override { execute(std::stop_token()); }
    void execute(std::stop_token token) override
    {
        // Counted before the body runs, so a job whose body throws still counts as executed.
        // Without a body the job does nothing but count.
        ++executed;
        if (m_body)
            m_body(std::move(token));
    }
    void cancel() override
    {
        // Counting does not interrupt a running body; a test that needs that lets onCancel open
        // the gate the body waits on.
        ++cancelled;
        if (onCancel)
            onCancel();
    }
    std::string toString() const override { return m_name; }

    // Atomic because the worker changes the counters while the test thread may read them.
    std::atomic<int> executed{0};
    std::atomic<int> cancelled{0};
    // Set this before the job is queued: nothing guards it against being replaced while another
    // thread calls it.
    std::function<void()> onCancel;

private:
    std::string m_name;
    Body m_body;
};

// Records the run order of jobs; jobs append from the worker, the test reads after waitAll or stop.
class RunLog
{
public:
    void add(const std::string& entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> entries() const
    {
        // The copy is made under the lock, so the caller can compare it without holding anything.
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A one-shot signal between threads.
class Gate
{
public:
    // A promise takes its value once and a second call throws std::future_error, so a job that
    // opens a gate must run only once. Waiting after the opening returns at once, so either side
    // may come first.
    void open() { m_promise.set_value(); }
    void wait() const { m_future.wait(); }

private:
    std::promise<void> m_promise;
    // Taken from m_promise and therefore declared after it. The shared future can be waited on
    // repeatedly and from several threads, which a plain future does not allow.
    std::shared_future<void> m_future{m_promise.get_future().share()};
};

// Takes over the "default" log key for one test and gives it back afterwards.
class CapturedLog
{
public:
    struct Line
    {
        std::string message;
        ILogger::LogLevel level;
    };

    CapturedLog()
    {
        std::lock_guard lock(VelLox::LogPImpl::s_globalLogMutex);
        auto& logs = VelLox::LogPImpl::logsByKey;
        // With no logger under the key m_saved stays empty, which tells the destructor to erase
        // the entry instead of restoring one.
        if (auto found = logs.find(VelLox::StaticLog::LOGKEY_DEFAULT); found != logs.end())
            m_saved = std::move(found->second);
        logs[VelLox::StaticLog::LOGKEY_DEFAULT] = std::make_unique<Capture>(m_lines);
    }
    ~CapturedLog()
    {
        std::lock_guard lock(VelLox::LogPImpl::s_globalLogMutex);
        auto& logs = VelLox::LogPImpl::logsByKey;
        // Either branch destroys the Capture here, while m_lines, which it writes to, still
        // exists.
        if (m_saved)
            logs[VelLox::StaticLog::LOGKEY_DEFAULT] = std::move(m_saved);
        else
            logs.erase(VelLox::StaticLog::LOGKEY_DEFAULT);
    }

    std::vector<Line> lines() const
    {
        std::lock_guard lock(VelLox::LogPImpl::s_globalLogMutex);
        return m_lines;
    }

private:
    class Capture : public virtual VelLox::ILogImpl
    {
    public:
        explicit Capture(std::vector<Line>& lines) : ILogImpl(ILogger::DEBUG), m_lines(lines) {}
        void writeMessage(const std::string& message, const std::string&, LogLevel level) override
        {
            // The log map owns the Capture, so the lines go into the vector of the enclosing
            // CapturedLog, where the test can read them.
            m_lines.push_back({message, level});
        }

    private:
        std::vector<Line>& m_lines;
    };

    std::vector<Line> m_lines;
    std::unique_ptr<VelLox::ILogImpl> m_saved;
};

std::shared_ptr<RecordingJob> logging(RunLog& log, const std::string& name)
{
    // The log is captured by reference and has to outlive the job; the name is copied, because
    // callers pass temporaries.
    return std::make_shared<RecordingJob>(name, [&log, name](std::stop_token) { log.add(name); });
}

// A job that holds the worker until the gate opens; `started` opens when it begins.
std::shared_ptr<RecordingJob> blocking(RunLog& log, const std::string& name, Gate& started,
                                       const Gate& release)
{
    return std::make_shared<RecordingJob>(name, [&log, &started, &release, name](std::stop_token) {
        // Logged before `started` opens, so the entry is present as soon as the test gets past
        // started.wait().
        log.add(name);
        started.open();
        release.wait();
    });
}

TEST(ASyncJobQueue, PriorityZeroJobsOvertakeWaitingPriorityOneJobs)
{
    RunLog log;
    Gate started, release;
    // Declared after the log and the gates, so it is destroyed before the things its jobs refer
    // to.
    ASyncJobQueue queue;
    queue.add(blocking(log, "busy", started, release), 0);
    // Without this wait the worker could take "full1" before the priority 0 jobs are queued, and
    // the order would depend on timing.
    started.wait();
    queue.add(logging(log, "full1"), 1);
    queue.add(logging(log, "full2"), 1);
    queue.add(logging(log, "normal1"), 0);
    queue.add(logging(log, "normal2"), 0);
    release.open();
    queue.waitAll();
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"busy", "normal1", "normal2", "full1", "full2"}));
}

TEST(ASyncJobQueue, FailingJobIsLoggedAndNextJobRuns)
{
    // Comes before the queue, so the saved logger returns only after the queue is gone.
    CapturedLog captured;
    RunLog log;
    ASyncJobQueue queue;
    // The three throws cover a standard exception, the project's own and a value that is neither.
    // The first two have a text to log; 42 has none and gives the "unknown exception" message.
    queue.add(std::make_shared<RecordingJob>("T", [](std::stop_token) { throw std::runtime_error("boom"); }));
    queue.add(std::make_shared<RecordingJob>("V", [](std::stop_token) { throw VelLox::Exception("core"); }));
    queue.add(std::make_shared<RecordingJob>("U", [](std::stop_token) { throw 42; }));
    queue.add(logging(log, "after"));
    queue.waitAll();

    EXPECT_EQ(log.entries(), std::vector<std::string>{"after"});
    const auto lines = captured.lines();
    // Fatal on purpose: the indexed checks below need three entries.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "Task <T> threw exception: boom");
    EXPECT_EQ(lines[1].message, "Task <V> threw exception: core");
    EXPECT_EQ(lines[2].message, "Task <U> threw unknown exception");
    for (const auto& line : lines)
        EXPECT_EQ(line.level, ILogger::ERROR) << line.message;
}

TEST(ASyncJobQueue, StopCancelsRunningJobAndRunsQueuedOnesWithStoppedToken)
{
    RunLog log;
    Gate started, cancelled;
    ASyncJobQueue queue;
    std::atomic<bool> runningSawStop{false};
    auto running = std::make_shared<RecordingJob>("running", [&](std::stop_token token) {
        log.add("running");
        started.open();
        // Only cancel() opens this gate, so stop() has to cancel the running job or the test
        // hangs. The token is read afterwards, so the stop request has to come before the cancel
        // call for runningSawStop to be true.
        cancelled.wait();
        runningSawStop = token.stop_requested();
    });
    running->onCancel = [&cancelled] { cancelled.open(); };
    queue.add(running);
    started.wait();

    std::vector<std::shared_ptr<RecordingJob>> queued;
    for (const char* name : {"q1", "q2", "q3"}) {
        queued.push_back(std::make_shared<RecordingJob>(name, [&log, name](std::stop_token token) {
            log.add(std::string(name) + (token.stop_requested() ? ":stopped" : ":live"));
        }));
        // q2 gets priority 1 and the others 0, so q3 overtakes it: the expected order is q1, q3,
        // q2 even while stopping.
        queue.add(queued.back(), name == std::string("q2") ? 1 : 0);
    }

    queue.stop();

    EXPECT_EQ(running->cancelled, 1);
    EXPECT_TRUE(runningSawStop);
    // Read straight after stop() without waitAll(), so stop() must not return before the queued
    // jobs have run.
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"running", "q1:stopped", "q3:stopped", "q2:stopped"}));
    for (const auto& job : queued)
        EXPECT_EQ(job->cancelled, 0) << job->toString();
    EXPECT_TRUE(queue.isEmpty());

    // A job added after the stop is dropped silently: it is neither executed nor cancelled, and it
    // does not keep waitAll() waiting.
    auto late = logging(log, "late");
    queue.add(late);
    queue.waitAll();
    EXPECT_EQ(late->executed, 0);
    EXPECT_EQ(late->cancelled, 0);
    EXPECT_TRUE(queue.isEmpty());
    // A second stop has to be harmless.
    queue.stop();
}

TEST(ASyncJobQueue, StopWithoutWorkerStillDropsLaterJobs)
{
    ASyncJobQueue queue;
    queue.stop();
    auto job = std::make_shared<RecordingJob>("dropped");
    queue.add(job);
    // Uses the dropped job's counter, so one check for zero covers both add() and addFunction().
    queue.addFunction([&job] { ++job->executed; });
    queue.waitAll();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(job->executed, 0);
    EXPECT_EQ(job->cancelled, 0);
}

TEST(ASyncJobQueue, AddTellsWhetherTheJobWillRun)
{
    ASyncJobQueue queue;
    auto accepted = std::make_shared<RecordingJob>("accepted");
    EXPECT_TRUE(queue.add(accepted));
    EXPECT_TRUE(queue.addFunction([] {}));
    queue.waitAll();
    EXPECT_EQ(accepted->executed, 1);

    queue.stop();
    auto dropped = std::make_shared<RecordingJob>("dropped");
    EXPECT_FALSE(queue.add(dropped, ASyncJobQueue::s_lowPriority));
    EXPECT_FALSE(queue.addFunction([&dropped] { ++dropped->executed; }));
    EXPECT_EQ(dropped->executed, 0);
    // The queue let go of it: the caller holds the only reference.
    EXPECT_EQ(dropped.use_count(), 1);
}

TEST(ASyncJobQueue, IsEmptyIsFalseWhileJobRunsAndWaitAllWaitsForLastJob)
{
    RunLog log;
    Gate started, release;
    ASyncJobQueue queue;
    EXPECT_TRUE(queue.isEmpty());
    // With nothing queued this has to return at once.
    queue.waitAll();

    queue.add(blocking(log, "first", started, release));
    started.wait();
    EXPECT_FALSE(queue.isEmpty());
    // Queued before the waiter starts, so its waitAll() has two jobs to wait for, not just the one
    // in progress.
    queue.add(logging(log, "second"));

    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        queue.waitAll();
        waited = true;
    });
    // Holds however the threads are scheduled: the first job is still blocked, so waitAll() has no
    // reason to return yet.
    EXPECT_FALSE(waited);
    release.open();
    waiter.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"first", "second"}));
}

TEST(ASyncJobQueue, JobMayQueueFurtherJobs)
{
    RunLog log;
    ASyncJobQueue queue;
    // The body runs on the worker and calls back into the queue, which would deadlock if a
    // non-recursive lock were held during a job. The children are added while the parent still
    // runs, so waitAll() sees no empty moment between them; the low one is added first and still
    // runs last.
    queue.addFunction([&] {
        log.add("parent");
        queue.addFunction([&] { log.add("child-low"); }, 1);
        queue.addFunction([&] { log.add("child"); });
    });
    queue.waitAll();
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"parent", "child", "child-low"}));
}

TEST(ASyncJobQueue, JobsAddedFromManyThreadsRunOnceAndOneAtATime)
{
    constexpr int threads = 4;
    constexpr int perThread = 200;
    // The counters live outside the inner scope, so they outlast the queue and the jobs that refer
    // to them.
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> done{0};
    {
        ASyncJobQueue queue;
        std::vector<std::thread> adders;
        for (int t = 0; t < threads; ++t)
            adders.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i)
                    queue.addFunction(
                        [&] {
                            // fetch_add returns the value before the addition. Anything but 0
                            // means another job was between its fetch_add and fetch_sub at that
                            // moment.
                            if (running.fetch_add(1) != 0)
                                ++overlaps;
                            ++done;
                            running.fetch_sub(1);
                        },
                        (t + i) % 2);
            });
        // All adders finish before waitAll(), so the 4 * 200 = 800 jobs are queued or done by
        // then. Their priorities alternate between 0 and 1 through (t + i) % 2.
        for (auto& adder : adders)
            adder.join();
        queue.waitAll();
        EXPECT_EQ(done, threads * perThread);
    }
    EXPECT_EQ(overlaps, 0);
}

TEST(ASyncJobQueue, DestructorRunsQueuedJobsBeforeReturning)
{
    RunLog log;
    Gate started, release;
    {
        ASyncJobQueue queue;
        auto busy = blocking(log, "busy", started, release);
        // The gate opens only here, so the queue's destructor has to cancel the running job;
        // otherwise leaving the scope would hang. The function queued behind it still runs, with a
        // stopped token.
        busy->onCancel = [&release] { release.open(); };
        queue.add(busy);
        started.wait();
        queue.addFunction(
            [&](std::stop_token token) { log.add(token.stop_requested() ? "stopped" : "live"); });
    }
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"busy", "stopped"}));
}

TEST(FunctionTask, PassesTheQueueTokenOrAnUnstoppableOne)
{
    std::vector<std::string> seen;
    auto owned = std::make_unique<std::string>("move-only");
    // The captured unique_ptr makes the lambda move-only; std::function, which needs a copyable
    // callable, would not compile with it.
    VelLox::FunctionTask task([&seen, owned = std::move(owned)](std::stop_token token) {
        seen.push_back(*owned + (token.stop_possible() ? ":stoppable" : ":unstoppable") +
                       (token.stop_requested() ? ":stopped" : ""));
    });
    task.execute();
    std::stop_source source;
    source.request_stop();
    task.execute(source.get_token());
    // Adds no entry: `seen` holds only the two execute() calls.
    task.cancel();
    EXPECT_EQ(seen, (std::vector<std::string>{"move-only:unstoppable", "move-only:stoppable:stopped"}));
    EXPECT_EQ(task.toString(), "Miscellaneous FunctionTask");
}

TEST(FunctionTask, CallableWithoutTokenAndEmptyHolder)
{
    int calls = 0;
    VelLox::MoveOnlyFunction plain([&calls] { ++calls; });
    std::stop_source source;
    // The callable takes no token, so the one passed is left out of the call.
    plain(source.get_token());
    plain();
    EXPECT_EQ(calls, 2);

    VelLox::MoveOnlyFunction empty;
    EXPECT_FALSE(empty);
    // Calling an empty holder does nothing, whereas an empty std::function would throw
    // std::bad_function_call.
    empty();
    VelLox::MoveOnlyFunction moved(std::move(plain));
    // The move carries the callable along, so the count goes from 2 to 3.
    moved();
    EXPECT_EQ(calls, 3);
}

} // namespace
