#pragma once

#include "common/FunctionTask.h"
#include "common/IQueueableJob.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace VelLox {

// One worker thread running jobs one at a time from two first-in-first-out queues. Priority 0 is served
// first; a priority 1 job starts only while no priority 0 job waits. An exception escaping a job is logged
// and the worker goes on. The worker starts with the first add.
class ASyncJobQueue
{
public:
    using Priority = int;
    static constexpr Priority s_normalPriority = 0;
    // Full refreshes: they wait behind everything else.
    static constexpr Priority s_lowPriority = 1;

    ASyncJobQueue() = default;
    // Stops the queue (see stop) before it goes.
    ~ASyncJobQueue();
    ASyncJobQueue(const ASyncJobQueue&) = delete;
    ASyncJobQueue& operator=(const ASyncJobQueue&) = delete;

    // Any thread, a running job included. After stop the job is dropped, neither run nor cancelled, and
    // add returns false, so that whoever waits for the job's end can tell it will never come.
    // Throws std::system_error when the worker thread cannot be started (the job stays queued).
    bool add(const std::shared_ptr<IQueueableJob>& job, Priority priority = s_normalPriority);

    template <typename F> bool addFunction(F&& function, Priority priority = s_normalPriority)
    {
        return add(std::make_shared<FunctionTask>(MoveOnlyFunction(std::forward<F>(function))), priority);
    }

    // Cancels the running job, lets every queued job run with a stop-requested token, and returns when
    // the worker has ended. The queue stays stopped for good, also when it never had a worker: later adds
    // are dropped. Must not be called from a job (it joins the worker).
    void stop();

    // Blocks until no job runs and none is queued. Must not be called from a job.
    void waitAll() const;
    bool isEmpty() const;

private:
    void run(std::stop_token token);
    bool idleLocked() const;

    std::shared_ptr<IQueueableJob> m_currentJob;
    std::deque<std::shared_ptr<IQueueableJob>> m_queues[2];
    std::jthread m_worker;
    bool m_stopped = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_workCondition;
    mutable std::condition_variable m_idleCondition;
};

} // namespace VelLox
