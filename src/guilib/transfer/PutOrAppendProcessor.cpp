/*
 * Uploads local files into a server folder, each as a new document or, where the folder already
 * has one of that name, appended to it. The work has two phases: prepareWithFolder plans and
 * reports whether the plan stands, then runTasksWithProperties turns the plan into tasks and
 * starts them. shouldProcess and prepareFolder decide what enters the plan, and addPutFileTask
 * chooses the kind of task. During the run a failing file leads to a question to the user, whose
 * answer can hold for the rest of the run.
 */
#include "guilib/transfer/PutOrAppendProcessor.h"

#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckinTask.h"
#include "davclient/tasks/PutTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"

#include <QFileInfo>
#include <QObject>

namespace VelLox::Gui {

namespace {

QString fileNameOf(const FileName& path)
{
    // "/home/docs/a.txt" gives "a.txt"; a path ending in a slash gives an empty name.
    return QFileInfo(QString::fromStdString(path.str())).fileName();
}

} // namespace

// The base receives a reference to an object still being built: its constructor may keep the
// reference but must not call through it.
PutOrAppendProcessor::PutOrAppendProcessor(GuiDavClient& client)
    : PutProcessorBase(client, *this),
      m_processorLog(std::make_unique<TaskProcessorLog>(client.services(), QStringLiteral("Merge")))
{
}

PutOrAppendProcessor::~PutOrAppendProcessor() = default;

void PutOrAppendProcessor::prepareWithFolder(const GuiDavFolderPtr& folder, const QStringList& files,
                                             std::function<void(bool)> onComplete)
{
    showProgressWindowWithTitle(QObject::tr("Adding files"), true);
    if (progressWindow())
        progressWindow()->setTaskText(QObject::tr("Preparing..."));
    // The callback holds a bare this, so the processor has to live until planning has reported
    // back. The plan is taken over before the name collisions are looked for, and they are shown
    // only for a plan the user did not cancel; onComplete gets false for a cancelled one.
    startPlanning(folder, files, [this, onComplete = std::move(onComplete)] {
        takePlan();
        closeProgressWindow();
        const bool planned = !planningCancelled() && !wasCancelled();
        if (planned)
            warnCaseCollisions();
        if (onComplete)
            onComplete(planned);
    });
}

void PutOrAppendProcessor::runTasksWithProperties(const Properties::PropPatchProperties& properties,
                                                  bool cleanup)
{
    // With nothing planned no window opens and the run does not start.
    if (taskCount() == 0)
        return;
    // Properties and clean-up must be set before createTasks, because each upload task is given
    // them when it is made.
    setRunProperties(properties, cleanup);
    createTasks();
    showProgressWindowWithTitle(QObject::tr("Adding files"), false);
    startTask();
}

// Gives null for a subfolder the server does not have yet. The callers take that to mean that
// nothing in it can have a namesake.
std::shared_ptr<DavClient::DavCollection>
PutOrAppendProcessor::serverFolder(const GuiDavFolderPtr& destination, const FileName& relativePath) const
{
    const auto root = destination->davFolder();
    if (relativePath.empty())
        return root;
    return root->findSubFolderByName(relativePath);
}

bool PutOrAppendProcessor::shouldProcess(const GuiDavFolderPtr& destination, const FileName& relativePath,
                                         const FileName& filename)
{
    const auto folder = serverFolder(destination, relativePath);
    if (!folder)
        return true;
    const auto document = folder->findDocumentByName(fileNameOf(filename).toStdString());
    // A file is left out only if its folder and a document of its name exist, it was not received
    // from elsewhere, and isModified finds no change.
    if (!document || m_receivedFiles)
        return true;
    return DavClient::FileUtils::isModified(document, filename);
}

void PutOrAppendProcessor::prepareFolder(const GuiDavFolderPtr& destination, const FileName& relativePath,
                                         const QString& basename)
{
    const QString text = QObject::tr("Preparing... %1").arg(basename);
    // The window belongs to the main thread, so both the test for it and the new text happen
    // there.
    services().mainThread->runBlocking([this, text] {
        if (progressWindow())
            progressWindow()->setTaskText(text);
    });
    const auto parent = serverFolder(destination, relativePath);
    // A folder already on the server needs no task, but its child list is refreshed because the
    // namesake lookups search it. If the parent itself is still only planned, there is nothing to
    // search and this folder is planned too.
    if (const auto existing = parent ? parent->findCollectionByName(basename.toStdString()) : nullptr) {
        davClient()->client()->getRefreshManager()->runChildUpdate(existing, s_childRefreshAge);
        return;
    }
    addPlannedFolderTask(relativePath, basename);
}

void PutOrAppendProcessor::addPutFileTask(const GuiDavFolderPtr& destination, const FileName& relativePath,
                                          const FileName& filename,
                                          Properties::PropPatchProperties& properties, bool cleanup)
{
    const QString name = fileNameOf(filename);
    const auto folder = serverFolder(destination, relativePath);
    const auto document = folder ? folder->findDocumentByName(name.toStdString()) : nullptr;
    std::shared_ptr<DavClient::MonitoredTask> task;
    if (document) {
        // Kept under its own type first, as enableAppend is called on the check-in task before it
        // goes into the common pointer.
        auto append =
            DavClient::CheckinTask::create(davClient()->client(), document, filename, properties, cleanup);
        append->enableAppend();
        append->setDescription(QObject::tr("Appending file: %1").arg(name).toStdString());
        task = append;
    } else {
        // The upload gets the destination and the relative path rather than the folder found
        // above, which is null when that folder is only planned.
        task = DavClient::PutTask::create(davClient()->client(), destination->davFolder(), relativePath,
                                          filename, properties, cleanup);
        task->setDescription(QObject::tr("Adding file: %1").arg(name).toStdString());
    }
    NorvikLog(3, "Creating task: {}", task->getFullDescription(true));
    addSubTask(task);
}

void PutOrAppendProcessor::subTaskMessage(DavClient::MonitoredTask* task, const QString& message)
{
    m_processorLog->logWarningForTask(task, message);
}

void PutOrAppendProcessor::subTaskError(DavClient::MonitoredTask* task,
                                        const DavClient::DavClientException& error)
{
    // The cancel test comes first, so a broken-off file is neither logged as ignored nor asked
    // about, even after errors were set to be ignored.
    if (wasCancelled()) {
        // The user's cancel broke the file off: the run ends as cancelled, without the merge warning.
        PutProcessorBase::subTaskError(task, error);
        return;
    }
    if (m_ignoringErrors) {
        task->continueAfterError(true);
        m_processorLog->logErrorForTask(task, error);
        return;
    }
    showErrorForTask(task, error);
}

void PutOrAppendProcessor::showErrorForTask(DavClient::MonitoredTask* task,
                                            const DavClient::DavClientException& error)
{
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Critical;
    request.objectName = QStringLiteral("mergeWarningAlert");
    request.title = QObject::tr("Merge Files Warning");
    request.message = QStringLiteral("%1\n\n%2")
                          .arg(QString::fromStdString(task->getFullDescription(true)),
                               QString::fromStdString(error.what()));
    request.buttons = {QObject::tr("Ignore and log"), QObject::tr("Ignore"), QObject::tr("Cancel")};
    // Starts as Cancel, so the run goes on only after an explicit choice to ignore.
    int button = 2;
    // The worker waits here while the main thread, serving events, asks the user.
    services().mainThread->runBlocking([&] { button = services().alerts->run(request).button; });
    // Both ignore buttons let the run continue and write the error to the log. Only the first also
    // stops further questions, through m_ignoringErrors.
    if (button == 0 || button == 1) {
        task->continueAfterError(true);
        if (button == 0)
            m_ignoringErrors = true;
        m_processorLog->logErrorForTask(task, error);
        return;
    }
    // The posted call may run after this function has returned, so it carries self() instead of a
    // bare this. Cancelling comes before finishing, so that the run ends as cancelled.
    services().mainThread->post([self = self()] {
        self->cancelTask();
        self->finishTask();
    });
}

void PutOrAppendProcessor::mainTaskCompleted(DavClient::MonitoredTask* task)
{
    PutProcessorBase::mainTaskCompleted(task);
    // The log entry is closed only after the base has dealt with the completion.
    m_processorLog->finishTask(task);
}

} // namespace VelLox::Gui
