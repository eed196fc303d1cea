/*
 * Turns a list of selected objects into subtasks of one processor and starts them together. For
 * copies, the base class runs the loop and makeTask() supplies either a deep or a shallow task. It
 * also remembers where each copy should appear, so that subTaskError() can tell a copy that was
 * made despite a lost reply from one that failed. Duplicates follow a simpler path without such a
 * record.
 */
#include "app/movecopy/CopyTaskProcessors.h"

#include "app/commands/CommandSupport.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CopyTask.h"
#include "davclient/tasks/DuplicateTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "netlib/URL.h"

namespace VelLox::Gui {

void CopyTaskProcessorBase::startWithObjects(const QList<GuiDavObjectPtr>& objects,
                                             const GuiDavFolderPtr& destFolder)
{
    NorvikLog(3, "{}:start", name());
    setupTaskWithTitle(QStringLiteral("Copying files"));
    const std::string folderPath = destFolder->davObject()->getUrl().getPath();
    for (const GuiDavObjectPtr& object : objects) {
        auto task = makeTask(object, destFolder);
        // An object without a task is left out, and the others still run.
        if (!task)
            continue;
        // The key is the pointer that subTaskError() later receives. No separator is added after
        // the folder path, so it is expected to end in "/": "/docs/" with a file "a.txt" gives
        // "/docs/a.txt", and with a folder "sub" gives "/docs/sub/".
        m_targets[task.get()] = folderPath +
                                Net::urlPathComponentEncode(object->davObject()->getBaseFilename()) +
                                (object->isCollection() ? "/" : "");
        CommandSupport::addDescribedTask(*this, task, QStringLiteral("Copying %1").arg(object->baseName()),
                                         1.0);
    }
    if (indeterminateRun() && progressWindow())
        progressWindow()->setIndeterminate(true);
    startTask();
    NorvikLog(3, "{} complete", name());
}

void CopyTaskProcessorBase::subTaskError(DavClient::MonitoredTask* task,
                                         const DavClient::DavClientException& error)
{
    const auto target = m_targets.find(task);
    GuiDavClient* client = davClient();
    // A network error leaves the outcome open, since the server may have finished the copy before
    // the connection failed. Other errors, cancelled runs and tasks without a recorded target go
    // straight to the default handling.
    if (error.m_code == DavClient::NetworkError && !wasCancelled() && target != m_targets.end() && client &&
        client->client()) {
        bool made = false;
        try {
            made = client->client()->davUrlExists(UrlName(target->second));
        } catch (const std::exception& lookup) {
            // A lookup that fails counts as not found, so the copy's own error is the one
            // reported.
            NorvikLog(7, "{}: could not look for {}: {}", name(), target->second, lookup.what());
        }
        if (made) {
            NorvikLog(7, "Ignoring server timeout for {}", task->getDescription());
            // Returning here keeps the default handler from treating the finished copy as an
            // error.
            task->continueAfterError(true);
            return;
        }
    }
    TaskProcessor::subTaskError(task, error);
}

void CopyTaskProcessorBase::mainTaskCompleted(DavClient::MonitoredTask* task)
{
    // A cancelled run is closed directly, without the normal completion steps.
    if (wasCancelled())
        finishTask();
    else
        TaskProcessor::mainTaskCompleted(task);
}

std::shared_ptr<DavClient::MonitoredTask> DeepCopyTaskProcessor::makeTask(const GuiDavObjectPtr& object,
                                                                          const GuiDavFolderPtr& destFolder)
{
    GuiDavClient* client = davClient();
    return DavClient::DeepCopyTask::create(client->client(), object->davObject(), destFolder->davFolder());
}

std::shared_ptr<DavClient::MonitoredTask>
ShallowCopyTaskProcessor::makeTask(const GuiDavObjectPtr& object, const GuiDavFolderPtr& destFolder)
{
    GuiDavClient* client = davClient();
    return DavClient::ShallowCopyTask::create(client->client(), object->davObject(), destFolder->davFolder());
}

void DuplicateProcessor::startWithObjects(const QList<GuiDavObjectPtr>& objects)
{
    setupTaskWithTitle(QStringLiteral("Duplicate"));
    for (const GuiDavObjectPtr& object : objects)
        processDavObject(object);
    startTask();
}

void DuplicateProcessor::processDavObject(const GuiDavObjectPtr& object)
{
    // Without a client no subtask is added, but startWithObjects() still starts the main task.
    if (GuiDavClient* client = davClient())
        addSubTask(DavClient::DuplicateTask::create(client->client(), object->davObject()));
}

void DuplicateProcessor::mainTaskCompleted(DavClient::MonitoredTask* task)
{
    if (wasCancelled())
        finishTask();
    else
        TaskProcessor::mainTaskCompleted(task);
}

} // namespace VelLox::Gui
