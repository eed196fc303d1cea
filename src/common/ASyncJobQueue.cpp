/*
 * Runs queued jobs on one worker thread that the first add starts. Callers and worker share the
 * two queues, the current job and the stop flag under one mutex; one condition wakes the worker,
 * the other wakes those waiting for idleness. Jobs are executed, cancelled and released outside
 * the lock, so they may call back into the queue.
 */
#include "common/ASyncJobQueue.h"

#include "common/Logger.h"

#include <csignal>
#include <exception>
#include <pthread.h>

namespace VelLox {

namespace {

void blockWorkerSignals()
{
    // The mask belongs to the calling thread, so this has to run on the worker itself. With
    // SIGPIPE blocked, writing to a closed connection fails with an error instead of ending the
    // process.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGIO);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

} // namespace

ASyncJobQueue::~ASyncJobQueue()
{
    // The mutex and conditions are declared after the worker and so destroyed before it; the
    // thread must have ended by then.
    stop();
}

bool ASyncJobQueue::add(const std::shared_ptr<IQueueableJob>& job, Priority priority)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return false;
        m_queues[priority > 0 ? 1 : 0].push_back(job);
        if (!m_worker.joinable())
            m_worker = std::jthread([this](std::stop_token token) { run(std::move(token)); });
    }
    m_workCondition.notify_one();
    return true;
}

void ASyncJobQueue::stop()
{
    std::shared_ptr<IQueueableJob> running;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        if (!m_worker.joinable())
            return;
        m_worker.request_stop();
        // The copy keeps the job alive if the worker finishes it before cancel is called.
        running = m_currentJob;
    }
    // Outside the lock, so that a job's cancel may still ask the queue about its state.
    if (running)
        running->cancel();
    // The stop request does not wake this kind of condition variable by itself; an idle worker
    // needs the notification.
    m_workCondition.notify_all();
    m_worker.join();
}

void ASyncJobQueue::waitAll() const
{
    std::unique_lock lock(m_mutex);
    m_idleCondition.wait(lock, [this] { return idleLocked(); });
}

bool ASyncJobQueue::isEmpty() const
{
    std::lock_guard lock(m_mutex);
    return idleLocked();
}

bool ASyncJobQueue::idleLocked() const
{
    return !m_currentJob && m_queues[0].empty() && m_queues[1].empty();
}

void ASyncJobQueue::run(std::stop_token token)
{
    blockWorkerSignals();
    for (;;) {
        std::shared_ptr<IQueueableJob> job;
        {
            std::unique_lock lock(m_mutex);
            m_workCondition.wait(lock, [&] { return token.stop_requested() || !idleLocked(); });
            // Stop alone does not end the loop: what is still queued runs first.
            if (idleLocked())
                break;
            auto& queue = m_queues[0].empty() ? m_queues[1] : m_queues[0];
            job = queue.front();
            queue.pop_front();
            // Set under the same lock as the pop, so the queue never looks idle between taking a
            // job and running it.
            m_currentJob = job;
        }
        try {
            job->execute(token);
        } catch (const std::exception& e) {
            LogServerFmtError("Task <{}> threw exception: {}", job->toString(), e.what());
        } catch (...) {
            LogServerFmtError("Task <{}> threw unknown exception", job->toString());
        }
        std::shared_ptr<IQueueableJob> finished;
        {
            std::lock_guard lock(m_mutex);
            finished = std::move(m_currentJob);
        }
        // The job goes outside the lock: its destructor may add to this queue.
        finished.reset();
        job.reset();
        m_idleCondition.notify_all();
    }
}

} // namespace VelLox
