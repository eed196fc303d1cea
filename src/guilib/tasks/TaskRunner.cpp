/*
 * Runs one task and hands its outcome to a handler posted to the main thread. The runner holds a
 * reference to itself from run() until finishTask moves it into the posted call.
 */
#include "guilib/tasks/TaskRunner.h"

#include "platform/MainThread.h"

namespace VelLox::Gui {

TaskRunner::TaskRunner(std::shared_ptr<DavClient::MonitoredTask> task, GuiDavClient& client, Handler handler)
    : SingleTaskProcessor(std::move(task), client), m_handler(std::move(handler))
{
}

std::shared_ptr<TaskRunner> TaskRunner::runTask(std::shared_ptr<DavClient::MonitoredTask> task,
                                                GuiDavClient& client, Handler handler)
{
    auto runner = std::make_shared<TaskRunner>(std::move(task), client, std::move(handler));
    runner->run();
    return runner;
}

void TaskRunner::run()
{
    // Taken before the base run, because finishTask moves it out and the posted call dereferences
    // it.
    m_selfReference = std::static_pointer_cast<TaskRunner>(self());
    SingleTaskProcessor::run();
}

void TaskRunner::finishTask(End end, const QString&)
{
    // The reference moves into the hop: the runner is released on the main thread, after its handler.
    services().mainThread->post([self = std::move(m_selfReference), failed = end != End::Completed] {
        // Moved out so that whatever the handler captured is released once it returns.
        if (const Handler handler = std::move(self->m_handler))
            handler(*self, failed);
    });
}

} // namespace VelLox::Gui
