/*
 * Runs a list of sub-tasks in order and turns their separate progress into one continuous figure.
 * appendTask makes the composite a monitor of each sub-task, so what a sub-task reports comes back
 * through onProgress, onMessage and onError. The run loops keep m_done as the position where the
 * current sub-task starts, and onProgress adds the part reached within it. The current sub-task is
 * shared with a cancelling thread and is guarded by its own mutex.
 */
#include "davclient/tasks/CompositeMonitoredTask.h"

#include <cstdint>

namespace VelLox::DavClient {

namespace {
// The part of an adjustable composite's range reported before its first sub-task.
constexpr double s_adjustableStartShare = 0.1;
} // namespace

void BaseCompositeMonitoredTask::onError(MonitoredTask*, const DavClientException&) {}

void BaseCompositeMonitoredTask::onProgress(MonitoredTask*, double, double) {}

void BaseCompositeMonitoredTask::onMessage(MonitoredTask*, const std::string& message)
{
    notifyMessage(message);
}

void BaseCompositeMonitoredTask::onComplete(MonitoredTask*) {}

MonitoredTask* BaseCompositeMonitoredTask::getCurrentTask() const
{
    std::lock_guard lock(m_currentMutex);
    return m_currentTask.get();
}

void BaseCompositeMonitoredTask::appendTask(const std::shared_ptr<MonitoredTask>& task)
{
    m_tasks.push_back(task);
    task->addMonitor(shared_from_this());
}

void BaseCompositeMonitoredTask::setCurrentTask(const std::shared_ptr<MonitoredTask>& task)
{
    std::lock_guard lock(m_currentMutex);
    m_currentTask = task;
}

void BaseCompositeMonitoredTask::cancelCurrentTask()
{
    // Copied under the lock but cancelled after its release: the copy keeps the sub-task alive,
    // and a callback into getCurrentTask cannot deadlock on the non-recursive mutex.
    std::shared_ptr<MonitoredTask> current;
    {
        std::lock_guard lock(m_currentMutex);
        current = m_currentTask;
    }
    if (current)
        current->cancel();
}

CompositeMonitoredTask::CompositeMonitoredTask()
{
    MonitoredTask::setProgressRange(0.0);
}

std::shared_ptr<CompositeMonitoredTask> CompositeMonitoredTask::create()
{
    return std::make_shared<CompositeMonitoredTask>();
}

void CompositeMonitoredTask::addTask(const std::shared_ptr<MonitoredTask>& task)
{
    appendTask(task);
    resetLastProgress();
}

double CompositeMonitoredTask::getProgressRange() const
{
    double sum = 0.0;
    for (const std::shared_ptr<MonitoredTask>& task : m_tasks)
        sum += task->getProgressRange();
    return sum;
}

std::string CompositeMonitoredTask::toString() const
{
    return "Miscellaneous CompositeMonitoredTask";
}

void CompositeMonitoredTask::cancel()
{
    // Set before the sub-task is cancelled, so that the loop finds the flag once that sub-task
    // returns.
    setCancelled();
    cancelCurrentTask();
}

void CompositeMonitoredTask::run()
{
    m_done = 0.0;
    for (std::shared_ptr<MonitoredTask> task : m_tasks) { // held for the sub-task's run
        if (isCancelled())
            return;
        setCurrentTask(task);
        notifyProgress(m_done);
        try {
            task->execute();
        } catch (const std::exception&) {
            if (!task->isContinueAfterError())
                throw;
        }
        // A failed sub-task that is passed over still counts with its full range. With ranges 2
        // and 3 the second starts at 2, and its value 1 is reported as 3 of 5.
        m_done += task->getProgressRange();
    }
}

void CompositeMonitoredTask::onProgress(MonitoredTask*, double value, double)
{
    notifyProgress(m_done + value);
}

void AdjustableCompositeMonitoredTask::addTask(const std::shared_ptr<MonitoredTask>& task)
{
    appendTask(task);
}

std::string AdjustableCompositeMonitoredTask::toString() const
{
    return "Miscellaneous AdjustableCompositeMonitoredTask";
}

void AdjustableCompositeMonitoredTask::cancel()
{
    // The loop tests m_stopped, which onError sets too. Nothing clears it, so a composite stopped
    // once starts no sub-task in a later run.
    m_stopped.exchange(true);
    setCancelled();
    cancelCurrentTask();
}

void AdjustableCompositeMonitoredTask::run()
{
    const double range = getProgressRange();
    // With a range of 100 and sub-tasks of ranges 1 and 3, m_done starts at 10 and the shares are
    // 22.5 and 67.5, so the second sub-task starts at 32.5 and the sum ends at 100.
    m_done = range * s_adjustableStartShare;
    const double remaining = range - m_done;
    std::int64_t total = 0;
    for (const std::shared_ptr<MonitoredTask>& task : m_tasks)
        total = static_cast<std::int64_t>(static_cast<double>(total) + task->getProgressRange());
    if (m_stopped || m_tasks.empty())
        return;
    for (std::shared_ptr<MonitoredTask> task : m_tasks) { // held for the sub-task's run
        setCurrentTask(task);
        // Sub-tasks whose ranges sum to nothing share the rest evenly rather than dividing by zero.
        m_share = total != 0 ? task->getProgressRange() * remaining / static_cast<double>(total)
                             : remaining / static_cast<double>(m_tasks.size());
        notifyProgress(m_done);
        task->execute();
        m_done += m_share;
        if (m_stopped)
            return;
    }
}

void AdjustableCompositeMonitoredTask::onProgress(MonitoredTask*, double value, double range)
{
    // Scales the value from the sub-task's range to its share: 0.5 of 1 with a share of 22.5 and
    // m_done at 10 gives 21.25. A zero range reports the start position instead of dividing by it.
    notifyProgress(range != 0.0 ? m_done + value * m_share / range : m_done);
}

void AdjustableCompositeMonitoredTask::onError(MonitoredTask*, const DavClientException&)
{
    m_stopped.exchange(true);
}

} // namespace VelLox::DavClient
