/*
 * Turns a plain function into a task: create stores the block and its description, and run calls
 * the block on the thread that executes the task.
 */
#include "app/connection/OCConnectionTask.h"

namespace VelLox::App {

std::shared_ptr<DavClient::MonitoredTask> OCConnectionTask::create(std::function<void()> block,
                                                                   const std::string& description)
{
    auto task = std::make_shared<OCConnectionTask>(std::move(block));
    task->setDescription(description);
    return task;
}

OCConnectionTask::OCConnectionTask(std::function<void()> block) : m_block(std::move(block)) {}

std::string OCConnectionTask::toString() const
{
    return "Setting up connection";
}

void OCConnectionTask::run()
{
    // Calling an empty std::function would throw std::bad_function_call; such a task does nothing
    // instead.
    if (m_block)
        m_block();
}

} // namespace VelLox::App
