/*
 * Hands one task that reads a server folder to TaskRunner and returns the runner; its end comes
 * back through onCompletion.
 */
#include "guilib/transfer/GetFolderContentsProcessor.h"

#include "davclient/tasks/GetFolderContentsTask.h"
#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::Gui {

std::shared_ptr<TaskRunner> GetFolderContentsProcessor::runWithURL(const QString& path, GuiDavClient& client,
                                                                   TaskRunner::Handler onCompletion,
                                                                   int timeout)
{
    auto task =
        DavClient::GetFolderContentsTask::create(client.client(), UrlName(path.toStdString()), FileName());
    // The timeout is set before the hand-over, so it already holds when the runner gets the task.
    task->setTimeout(timeout);
    return TaskRunner::runTask(task, client, std::move(onCompletion));
}

} // namespace VelLox::Gui
