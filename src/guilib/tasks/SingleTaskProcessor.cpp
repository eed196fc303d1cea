/*
 * Sends one task through the client's job queue and turns its outcome into a single end. run()
 * attaches a monitor that holds the processor weakly, then queues a wrapper around the task. The
 * monitor's error or completion, or the wrapper's settling when neither came, leads to end(),
 * where an atomic exchange lets just the first through to finishTask(). The default finishTask()
 * posts the action to the main thread. An action has to be set before run(), since the worker
 * reads it without a lock.
 */
#include "guilib/tasks/SingleTaskProcessor.h"

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tasks/DavTaskMonitor.h"
#include "platform/MainThread.h"

#include <QObject>

namespace VelLox::Gui {

namespace {

// What the queue runs in place of the task: the task itself, and afterwards, or when the queue lets go
// of it unrun, the end of a task that reported none.
class QueuedTask : public IQueueableJob
{
public:
    QueuedTask(std::shared_ptr<DavClient::MonitoredTask> task, std::weak_ptr<SingleTaskProcessor> processor)
        : m_task(std::move(task)), m_processor(std::move(processor))
    {
    }
    ~QueuedTask() override { settle(); }

    void execute() override { execute(std::stop_token()); }
    void execute(std::stop_token token) override
    {
        // Settling from a destructor also covers a task that throws. After a task that reported
        // its end, it changes nothing.
        struct Settle
        {
            QueuedTask& job;
            ~Settle() { job.settle(); }
        } settle{*this};
        static_cast<IQueueableJob&>(*m_task).execute(token);
    }
    void cancel() override { m_task->cancel(); }
    std::string toString() const override { return m_task->toString(); }

private:
    void settle()
    {
        if (const auto processor = m_processor.lock())
            processor->endUnlessEnded();
        // The wrapper's own destructor settles again and then finds no processor.
        m_processor.reset();
    }

    std::shared_ptr<DavClient::MonitoredTask> m_task;
    std::weak_ptr<SingleTaskProcessor> m_processor;
};

} // namespace

SingleTaskProcessor::SingleTaskProcessor(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client)
    : m_davClient(&client), m_services(client.services()), m_task(std::move(task))
{
}

SingleTaskProcessor::~SingleTaskProcessor() = default;

std::shared_ptr<SingleTaskProcessor>
SingleTaskProcessor::createWithTask(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client)
{
    return std::make_shared<SingleTaskProcessor>(std::move(task), client);
}

void SingleTaskProcessor::runWithTask(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client)
{
    createWithTask(std::move(task), client)->run();
}

GuiDavClient* SingleTaskProcessor::davClient() const
{
    return m_davClient;
}

std::shared_ptr<SingleTaskProcessor> SingleTaskProcessor::self()
{
    // Throws std::bad_weak_ptr unless a shared pointer owns the processor, so run() needs one too.
    return std::static_pointer_cast<SingleTaskProcessor>(shared_from_this());
}

void SingleTaskProcessor::setAction(QObject* target, Action action)
{
    m_target = target;
    m_action = std::move(action);
}

void SingleTaskProcessor::run()
{
    m_monitor = std::make_shared<DavTaskMonitor>(weak_from_this());
    // Attached before queueing: the worker may bring the task to its end before startTask()
    // returns.
    m_task->addMonitor(m_monitor);
    auto job = std::make_shared<QueuedTask>(m_task, self());
    // If the queue keeps no reference, the job dies as run() returns, and its destructor ends the
    // processor as NeverRan.
    if (!m_davClient || !m_davClient->startTask(job))
        NorvikLog(7, "The job queue did not take {}", m_task->toString());
}

void SingleTaskProcessor::monitorError(DavClient::MonitoredTask* task,
                                       const DavClient::DavClientException& error)
{
    NorvikLog(9, "error {} {}", task->getDescription(), error.what());
    end(End::Failed, QString::fromStdString(error.what()));
}

void SingleTaskProcessor::monitorProgress(DavClient::MonitoredTask*, int, int) {}

void SingleTaskProcessor::monitorCompletedTask(DavClient::MonitoredTask* task)
{
    NorvikLog(3, "complete {}", task->getDescription());
    end(End::Completed, QString());
}

void SingleTaskProcessor::monitorMessage(DavClient::MonitoredTask*, const QString&) {}

void SingleTaskProcessor::endUnlessEnded()
{
    if (m_end.load() != End::None)
        return;
    NorvikLog(7, "The task never ran: {}", m_task->toString());
    end(End::NeverRan, QObject::tr("The task did not run."));
}

void SingleTaskProcessor::end(End end, const QString& error)
{
    End expected = End::None;
    // After an error, a later completion finds Failed here instead of None and is dropped.
    if (!m_end.compare_exchange_strong(expected, end))
        return;
    finishTask(end, error);
}

void SingleTaskProcessor::finishTask(End, const QString&)
{
    // The captured pointer keeps the processor alive until the action has run, even if its creator
    // lets go meanwhile.
    if (m_action)
        m_services.mainThread->post([self = self()] { self->performAction(); });
}

void SingleTaskProcessor::performAction()
{
    // Moved out first, so that what the action captured is freed on return; a captured shared
    // pointer to this processor would otherwise keep it alive.
    const Action action = std::move(m_action);
    m_action = nullptr;
    if (action && m_target)
        action(*this);
}

} // namespace VelLox::Gui
