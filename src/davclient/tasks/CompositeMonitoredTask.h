#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace VelLox::DavClient {

// Runs its sub-tasks one after another as one job and is the monitor of each, so their progress and
// messages reach its own monitors as its own. Must be owned by a shared pointer before addTask.
class BaseCompositeMonitoredTask : public MonitoredTask, public virtual TaskMonitor
{
public:
    // Not while the run walks the list: sub-tasks are added before the loop starts.
    virtual void addTask(const std::shared_ptr<MonitoredTask>& task) = 0;

    void onError(MonitoredTask* task, const DavClientException& error) override;
    void onProgress(MonitoredTask* task, double value, double range) override;
    void onMessage(MonitoredTask* task, const std::string& message) override;
    void onComplete(MonitoredTask* task) override;

    // Null before the first sub-task starts; the last one started after the run.
    MonitoredTask* getCurrentTask() const;
    const std::vector<std::shared_ptr<MonitoredTask>>& getTasks() const { return m_tasks; }

protected:
    void appendTask(const std::shared_ptr<MonitoredTask>& task);
    void setCurrentTask(const std::shared_ptr<MonitoredTask>& task);
    // Forwards a cancel from another thread to the sub-task in progress.
    void cancelCurrentTask();

    std::vector<std::shared_ptr<MonitoredTask>> m_tasks;
    double m_done = 0.0;

private:
    // The current sub-task is read by cancel on another thread while the worker changes it.
    mutable std::mutex m_currentMutex;
    std::shared_ptr<MonitoredTask> m_currentTask;
};

// Range is the sum of the sub-tasks' ranges; can go on after a failed sub-task whose monitor asked for it.
class CompositeMonitoredTask : public BaseCompositeMonitoredTask
{
public:
    CompositeMonitoredTask();
    static std::shared_ptr<CompositeMonitoredTask> create();

    void addTask(const std::shared_ptr<MonitoredTask>& task) override;
    double getProgressRange() const override;
    std::string toString() const override;
    void cancel() override;
    void run() override;
    void onProgress(MonitoredTask* task, double value, double range) override;
};

// Fixed range: the first tenth before the first sub-task, the rest shared among the sub-tasks in
// proportion to their ranges. Stops at the first failure. Subclasses add their sub-tasks in run and then
// call this class's run.
class AdjustableCompositeMonitoredTask : public BaseCompositeMonitoredTask
{
public:
    void addTask(const std::shared_ptr<MonitoredTask>& task) override;
    std::string toString() const override;
    void cancel() override;
    void run() override;
    void onProgress(MonitoredTask* task, double value, double range) override;
    void onError(MonitoredTask* task, const DavClientException& error) override;

protected:
    AdjustableCompositeMonitoredTask() = default;

private:
    double m_share = 0.0;
    std::atomic<bool> m_stopped{false};
};

} // namespace VelLox::DavClient
