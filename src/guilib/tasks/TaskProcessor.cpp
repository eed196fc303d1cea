#include "guilib/tasks/TaskProcessor.h"

#include "common/FileSize.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "davclient/tasks/LocalFolderTasks.h"
#include "davclient/tasks/MonitoredTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "netlib/HttpClientConnection.h"
#include "platform/MainThread.h"

#include <QObject>
#include <QStringList>
#include <boost/asio/error.hpp>

#include <algorithm>

namespace VelLox::Gui {

namespace {

// The local folders a run makes or removes around its documents are not items the user asked for: one
// file checked out is "1 of 1", not "1 of 2 done".
bool countsAsItem(const DavClient::MonitoredTask& task)
{
    return !dynamic_cast<const DavClient::LocalMkdirTask*>(&task) &&
           !dynamic_cast<const DavClient::LocalRmdirTask*>(&task);
}

// Bytes are counted on the sheet from this size on.
constexpr std::int64_t s_countedBytes = 1 << 20;
// The bar's steps for one item when it counts items.
constexpr double s_itemSteps = 100.0;

} // namespace

TaskProcessor::TaskProcessor(GuiDavClient& client) : m_client(&client), m_services(client.services())
{
    NorvikLog(3, "TaskProcessor::init");
}

TaskProcessor::~TaskProcessor()
{
    NorvikLog(3, "TaskProcessor::dealloc");
}

GuiDavClient* TaskProcessor::davClient() const
{
    return m_client;
}

std::shared_ptr<TaskProcessor> TaskProcessor::self()
{
    return std::static_pointer_cast<TaskProcessor>(shared_from_this());
}

std::shared_ptr<DavTaskMonitor> TaskProcessor::makeMonitor()
{
    return std::make_shared<DavTaskMonitor>(weak_from_this(), m_clock);
}

void TaskProcessor::setProgressWindow(std::shared_ptr<ProgressMonitor> window)
{
    m_progressWindow = std::move(window);
}

void TaskProcessor::setProgressWindow(std::shared_ptr<ProgressMonitor> window, bool isIndeterminate)
{
    setProgressWindow(std::move(window));
    if (m_progressWindow)
        m_progressWindow->setIndeterminate(isIndeterminate);
}

void TaskProcessor::setCompleteHandler(QObject* handler, Completion action)
{
    m_completeHandler = handler;
    m_completeFunc = std::move(action);
}

void TaskProcessor::setupTaskWithTitle(const QString& title)
{
    auto taskList = DavClient::CompositeMonitoredTask::create();
    setTaskList(taskList);
    taskList->setDescription(title.toStdString());
}

void TaskProcessor::setTaskList(const std::shared_ptr<DavClient::BaseCompositeMonitoredTask>& taskList)
{
    m_taskList = taskList;
    if (!m_monitor)
        m_monitor = makeMonitor();
    if (m_taskList)
        m_taskList->addMonitor(m_monitor);
}

void TaskProcessor::addSubTask(const std::shared_ptr<DavClient::MonitoredTask>& task)
{
    if (!task || !m_taskList)
        return;
    if (!m_subMonitor)
        m_subMonitor = makeMonitor();
    m_taskList->addTask(task);
    task->addMonitor(m_subMonitor);
    if (countsAsItem(*task))
        ++m_subTaskCount;
}

void TaskProcessor::prepareProgressWindow(const QString& title)
{
    if (!m_progressWindow)
        return;
    m_progressWindow->startWithTitle(title, [self = self()] { self->cancelTask(); });
}

void TaskProcessor::showProgressWindowWithTitle(const QString& title, bool isIndeterminate)
{
    prepareProgressWindow(title);
    if (m_progressWindow)
        m_progressWindow->setIndeterminate(isIndeterminate);
}

void TaskProcessor::closeProgressWindow()
{
    if (m_progressWindow)
        m_progressWindow->finish();
}

void TaskProcessor::startTask()
{
    m_hadError = false;
    if (!m_taskList)
        setupTaskWithTitle(QString());
    prepareProgressWindow(QString::fromStdString(m_taskList->getDescription()));
    if (!m_client || !m_client->startTask(m_taskList)) {
        // The connection's queue has stopped: the task list will never run.
        NorvikLog(7, "TaskProcessor: the job queue did not take {}", m_taskList->getDescription());
        finishTask();
    }
}

void TaskProcessor::cancelTask()
{
    NorvikLog(3, "TaskProcessor::cancelTask");
    m_isCancelling = true;
    if (m_taskList)
        m_taskList->cancel();
    // A task list that has not started ends without reporting anything: the run ends here. Should the
    // worker start it meanwhile, its completion finds the run ending and does nothing.
    if (!m_taskList || !m_taskList->isStarted())
        finishTask();
}

void TaskProcessor::finishTask()
{
    if (m_isEnding.exchange(true))
        return;
    m_services.mainThread->post([self = self()] { self->finishTaskOnMainThread(); });
}

void TaskProcessor::finishWithoutWork()
{
    m_isComplete = true;
    finishTask();
}

void TaskProcessor::failBeforeRun()
{
    m_hadError = true;
    m_failedBeforeCancel = true;
    finishTask();
}

void TaskProcessor::failAfterStoppedWaiting(const QString& title, const QString& notDone)
{
    m_stoppedWaiting = true;
    if (m_client)
        m_client->tellStoppedWaiting(title, notDone);
    failBeforeRun();
}

void TaskProcessor::finishTaskOnMainThread()
{
    // A real alert serves events in a loop of its own: the sheet and the completion wait until it closes.
    if (m_alertShowing) {
        m_finishHeld = true;
        return;
    }
    if (m_hadError) {
        renewConnection();
        runFailed();
    }
    closeProgressWindow();
    runEnded();
    if (m_onCompleteBlock) {
        const Completion block = std::move(m_onCompleteBlock);
        m_onCompleteBlock = nullptr;
        block(*this);
    }
    if (m_completeFunc) {
        const Completion action = std::move(m_completeFunc);
        const QPointer<QObject> handler = m_completeHandler;
        m_completeFunc = nullptr;
        m_completeHandler = nullptr;
        if (handler)
            action(*this);
    }
}

void TaskProcessor::renewConnection()
{
    // A request that failed on the network or at the server marked the connection unconnected, and every
    // later task would then fail before it sends anything (a refresh, the retry, the re-reads below). The
    // login stands: a refused login expired its token, which the renewal respects, and a disconnect ends
    // the run with an error of another kind.
    const int code = m_firstErrorCode;
    if (code != DavClient::NetworkError && code != DavClient::HttpError)
        return;
    const auto core = m_client ? m_client->client() : nullptr;
    if (const auto connection = core ? core->getConnection() : nullptr)
        connection->renewConnection();
}

void TaskProcessor::showError(const QString& error, const QString& message)
{
    // A run without a sheet still tells its first error.
    m_alertShowing = true;
    if (m_progressWindow)
        m_progressWindow->error(error, message);
    else if (!m_callerReportsErrors)
        ProgressWindowController::runErrorAlert(m_services, error, message);
    m_alertShowing = false;
    if (m_finishHeld) {
        m_finishHeld = false;
        finishTaskOnMainThread();
    }
}

QString TaskProcessor::countText(int done, int total, std::int64_t bytesDone, std::int64_t totalBytes)
{
    QStringList parts;
    if (total > 1)
        parts << QObject::tr("%1 of %2 done").arg(std::min(done, total)).arg(total);
    // The bytes of a small file would only flicker past.
    if (totalBytes >= s_countedBytes) {
        const auto shown = [](std::int64_t bytes) {
            return QString::fromStdString(
                FileSize(static_cast<unsigned long>(std::max<std::int64_t>(bytes, 0))).toString());
        };
        parts << QObject::tr("%1 of %2").arg(shown(std::min(bytesDone, totalBytes)), shown(totalBytes));
    }
    return parts.join(QStringLiteral(", "));
}

void TaskProcessor::onProgressRange(const TaskProgressRange& range, const QString& description,
                                    std::int64_t totalBytes, int done)
{
    if (!m_progressWindow)
        return;
    // Over several items the bar counts items: a file under a kibibyte weighs nothing in the task list's
    // range, so a list of small files would show a full bar from its first item.
    const bool byItems = m_subTaskCount > 1;
    if (range.task == m_taskList.get()) {
        if (!byItems)
            m_progressWindow->setProgress(static_cast<double>(range.progress),
                                          static_cast<double>(range.range));
        return;
    }
    if (byItems) {
        const double share =
            range.range > 0
                ? std::clamp(static_cast<double>(range.progress) / static_cast<double>(range.range), 0.0, 1.0)
                : 0.0;
        const double items = static_cast<double>(m_subTaskCount);
        m_progressWindow->setProgress(std::min(static_cast<double>(done) + share, items) * s_itemSteps,
                                      items * s_itemSteps);
    }
    m_progressWindow->setTaskText(description);
    m_progressWindow->setTaskProgress(static_cast<double>(range.progress), static_cast<double>(range.range));
    const std::int64_t bytesDone = range.range > 0
                                       ? static_cast<std::int64_t>(static_cast<double>(totalBytes) *
                                                                   static_cast<double>(range.progress) /
                                                                   static_cast<double>(range.range))
                                       : 0;
    m_progressWindow->setCountText(countText(done, m_subTaskCount, bytesDone, totalBytes));
    m_progressWindow->setTransferBytes(totalBytes >= s_countedBytes ? bytesDone : 0,
                                       totalBytes >= s_countedBytes ? totalBytes : 0);
}

void TaskProcessor::monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error)
{
    if (task == m_taskList.get())
        mainTaskError(task, error);
    else
        subTaskError(task, error);
}

void TaskProcessor::monitorProgress(DavClient::MonitoredTask* task, int progress, int range)
{
    // A task may change its description while it runs: read on its own thread.
    const bool isMain = task == m_taskList.get();
    const QString description = isMain ? QString() : QString::fromStdString(task->getDescription());
    const auto* transfer = isMain ? nullptr : dynamic_cast<const DavClient::MonitoredTransferTask*>(task);
    const std::int64_t totalBytes = transfer ? transfer->getTotalBytes() : 0;
    m_services.mainThread->post(
        [self = self(), event = TaskProgressRange::createWithTask(task, progress, range), description,
         totalBytes,
         done = m_subTasksDone.load()] { self->onProgressRange(event, description, totalBytes, done); });
}

void TaskProcessor::monitorCompletedTask(DavClient::MonitoredTask* task)
{
    NorvikLog(3, "complete {}", task->getDescription());
    if (task == m_taskList.get()) {
        mainTaskCompleted(task);
        return;
    }
    if (countsAsItem(*task))
        ++m_subTasksDone;
    subTaskCompleted(task);
}

void TaskProcessor::monitorMessage(DavClient::MonitoredTask* task, const QString& message)
{
    if (task == m_taskList.get())
        mainTaskMessage(task, message);
    else
        subTaskMessage(task, message);
    m_services.mainThread->post([self = self(), message] {
        if (self->m_progressWindow)
            self->m_progressWindow->setTaskText(message);
    });
}

void TaskProcessor::mainTaskMessage(DavClient::MonitoredTask*, const QString&) {}

void TaskProcessor::subTaskMessage(DavClient::MonitoredTask*, const QString&) {}

void TaskProcessor::mainTaskError(DavClient::MonitoredTask*, const DavClient::DavClientException&)
{
    // A task list that failed runs no further: whatever its sub-task reported, the run ends here, once.
    finishTask();
}

QString TaskProcessor::errorText(const DavClient::DavClientException& error) const
{
    // The server's own text follows the failing task's description: said once.
    if (error.m_code != DavClient::NetworkError)
        return QString::fromStdString(error.reason());
    const boost::system::error_code& cause = error.m_networkError;
    const bool unreached = cause == boost::system::errc::connection_refused ||
                           cause == boost::asio::error::connection_refused ||
                           cause == boost::asio::error::host_not_found ||
                           cause == boost::asio::error::host_not_found_try_again ||
                           cause == boost::system::errc::timed_out || cause == boost::asio::error::timed_out;
    const QString happened = unreached ? QObject::tr("The server could not be reached.")
                                       : QObject::tr("The connection to the server broke.");
    const QString kept = keptAfterNetworkFailure();
    return kept.isEmpty() ? happened : happened + QLatin1Char(' ') + kept;
}

void TaskProcessor::subTaskError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error)
{
    const QString text = errorText(error);
    const QString description = QString::fromStdString(task->getFullDescription(true));
    const QString serverMessage = QString::fromStdString(error.m_serverMessage);
    NorvikLog(9, "error {}, {}, {}", description, error.what(), serverMessage);
    int none = 0;
    m_firstErrorCode.compare_exchange_strong(none, static_cast<int>(error.m_code));
    if (m_isEnding)
        return;
    if (!m_isCancelling) {
        m_failedBeforeCancel = true;
        QString title = text;
        QString message = description;
        if (!m_errorHeading.isEmpty()) {
            // The heading already names the item; the failure's own words follow it.
            title = m_errorHeading;
            message = text;
        }
        if (!serverMessage.isEmpty())
            message += "\r\r" + serverMessage;
        m_services.mainThread->post([self = self(), title, message] { self->showError(title, message); });
    }
    m_hadError = true;
    finishTask();
    m_isCancelling = true;
    m_taskList->cancel();
}

void TaskProcessor::subTaskCompleted(DavClient::MonitoredTask*) {}

void TaskProcessor::runFailed() {}

void TaskProcessor::mainTaskCompleted(DavClient::MonitoredTask*)
{
    // A Cancel between two sub-tasks also ends the task list normally: what came after was never run.
    if (!m_isCancelling)
        m_isComplete = true;
    finishTask();
}

} // namespace VelLox::Gui
