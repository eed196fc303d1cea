#pragma once

#include "guilib/tasks/SingleTaskProcessor.h"

namespace VelLox::Gui {

// Runs one task and calls the handler on the main thread with whether it failed (a task that never ran
// counts as failed). Keeps itself alive until then, so callers may let it go at once.
class TaskRunner : public SingleTaskProcessor
{
public:
    using Handler = std::function<void(TaskRunner&, bool failed)>;

    TaskRunner(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client, Handler handler);

    // Main thread: makes a runner and runs it.
    static std::shared_ptr<TaskRunner> runTask(std::shared_ptr<DavClient::MonitoredTask> task,
                                               GuiDavClient& client, Handler handler);

    // Main thread: also takes the runner's reference to itself, released at the end.
    void run() override;

    const Handler& handler() const { return m_handler; }
    const std::shared_ptr<TaskRunner>& selfReference() const { return m_selfReference; }

protected:
    void finishTask(End end, const QString& error) override;

private:
    Handler m_handler;
    std::shared_ptr<TaskRunner> m_selfReference;
};

} // namespace VelLox::Gui
