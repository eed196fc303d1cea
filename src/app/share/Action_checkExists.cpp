/*
 * Runs the server check as a background task and spins a local event loop until the task's
 * callback ends it; the answer and status are then read from the finished task.
 */
#include "app/share/Action_checkExists.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tasks/SingleTaskProcessor.h"
#include "platform/ModalGate.h"

#include <QEventLoop>

#include <optional>

namespace VelLox::Gui {

Action_checkExists::Result Action_checkExists::runWithDavClient(GuiDavClient* davClient, const QString& url)
{
    if (!davClient || !davClient->isConnected())
        return {};
    const auto task = DavClient::CheckExistsTask::create(davClient->client(), url.toStdString());
    const auto processor = SingleTaskProcessor::createWithTask(task, *davClient);
    QEventLoop loop;
    bool ended = false;
    processor->setAction(&loop, [&loop, &ended](SingleTaskProcessor&) {
        ended = true;
        loop.quit();
    });
    processor->run();
    {
        std::optional<Platform::ModalGate::Closed> closed;
        if (Platform::ModalGate* gate = davClient->services().modalGate)
            closed.emplace(*gate);
        // The callback may already have come: quit() does nothing on a loop that is not yet
        // running, so exec() would then wait for good.
        if (!ended)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    Result result;
    result.answer = task->answer();
    result.status = task->status();
    NorvikLog(3, "checkExists {}: {}", url, result.status);
    return result;
}

} // namespace VelLox::Gui
