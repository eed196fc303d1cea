#pragma once

#include "guilib/tasks/GuiTaskMonitor.h"
#include "platform/Services.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace VelLox::Gui {

class DavTaskMonitor;
class GuiDavClient;

// Queues one core task on the connection's job queue and, when an action is set, performs it on the main
// thread when the task ends, successfully or not. Owned by a shared pointer (std::make_shared or
// createWithTask); held only by its creator, so a processor let go before the task ends calls no action.
//
// A task reports one end. One that never runs (cancelled before it started, or dropped by a queue
// stopped at disconnect) reports none; the processor then ends it as a failure when the queue lets go of
// it. The end is taken once, whichever comes first. The worker never waits for the main thread: an
// action may itself wait for the job queue.
class SingleTaskProcessor : public GuiTaskMonitor
{
public:
    using Action = std::function<void(SingleTaskProcessor&)>;

    SingleTaskProcessor(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client);
    ~SingleTaskProcessor() override;
    SingleTaskProcessor(const SingleTaskProcessor&) = delete;
    SingleTaskProcessor& operator=(const SingleTaskProcessor&) = delete;

    static std::shared_ptr<SingleTaskProcessor> createWithTask(std::shared_ptr<DavClient::MonitoredTask> task,
                                                               GuiDavClient& client);
    // Starts and forgets.
    static void runWithTask(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client);

    // Main thread. Nothing is performed once `target` is gone.
    void setAction(QObject* target, Action action);
    // Main thread.
    virtual void run();

    const std::shared_ptr<DavClient::MonitoredTask>& task() const { return m_task; }
    GuiDavClient* davClient() const;
    // After the end: whether the task failed or never ran.
    bool failed() const { return m_end.load() != End::Completed; }

    void monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void monitorProgress(DavClient::MonitoredTask* task, int progress, int range) override;
    void monitorCompletedTask(DavClient::MonitoredTask* task) override;
    void monitorMessage(DavClient::MonitoredTask* task, const QString& message) override;

    // Called by the queued job once the queue is done with it: ends a task that never ran.
    void endUnlessEnded();

protected:
    enum class End { None, Completed, Failed, NeverRan };

    // Once per run, on the worker, or on the main thread for a task the queue dropped. `error` is the
    // failure's text.
    virtual void finishTask(End end, const QString& error);
    void performAction();
    std::shared_ptr<SingleTaskProcessor> self();
    const Platform::Services& services() const { return m_services; }

private:
    void end(End end, const QString& error);

    std::shared_ptr<DavTaskMonitor> m_monitor;
    QPointer<GuiDavClient> m_davClient;
    Platform::Services m_services;
    std::shared_ptr<DavClient::MonitoredTask> m_task;
    Action m_action;
    QPointer<QObject> m_target;
    std::atomic<End> m_end{End::None};
};

} // namespace VelLox::Gui
