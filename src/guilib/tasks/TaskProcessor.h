#pragma once

#include "guilib/tasks/DavTaskMonitor.h"
#include "guilib/tasks/GuiTaskMonitor.h"
#include "guilib/tasks/TaskProgressRange.h"
#include "platform/Services.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace VelLox::DavClient {
class BaseCompositeMonitoredTask;
}

namespace VelLox::Gui {

class GuiDavClient;
class ProgressMonitor;

// Runs a batch of core tasks of one connection as one composite on the connection's job queue, with the
// progress sheet, one error alert and exactly one completion call on the main thread. One run per
// processor. Made on the main thread with std::make_shared (the bridges and the hops to the main thread
// hold it through its shared pointer); whoever starts it keeps it until the completion call.
//
// Threads: set-up, start, cancel and the completion on the main thread; the monitor calls and the hooks on
// the job-queue worker. The run's flags are atomics: the worker's finish and the main thread's cancel both
// test and set `isEnding`, so whichever comes first ends the run and the other does nothing.
class TaskProcessor : public GuiTaskMonitor
{
public:
    using Completion = std::function<void(TaskProcessor&)>;

    // Needs `mainThread`; `alerts` for the sheet's error alert.
    explicit TaskProcessor(GuiDavClient& client);
    ~TaskProcessor() override;
    TaskProcessor(const TaskProcessor&) = delete;
    TaskProcessor& operator=(const TaskProcessor&) = delete;

    void setProgressWindow(std::shared_ptr<ProgressMonitor> window);
    void setProgressWindow(std::shared_ptr<ProgressMonitor> window, bool isIndeterminate);
    const std::shared_ptr<ProgressMonitor>& progressWindow() const { return m_progressWindow; }
    // The completion action, sent after the block; nothing is sent once `handler` is gone.
    void setCompleteHandler(QObject* handler, Completion action);
    void setOnCompleteBlock(Completion block) { m_onCompleteBlock = std::move(block); }
    // A caller that tells the user of a failure in its own words: a run without a sheet then shows no
    // error alert of its own, so one failure gives one alert.
    void setCallerReportsErrors(bool reports) { m_callerReportsErrors = reports; }
    // Who asked for the run and on what, as the error alert's first line; the failure's own text then
    // follows in the message. Empty: the failure's text leads, the failing task's description below.
    void setErrorHeading(const QString& heading) { m_errorHeading = heading; }
    // The clock of the progress throttle of the bridges made after this call.
    void setMonitorClock(DavTaskMonitor::Clock clock) { m_clock = std::move(clock); }

    void setupTaskWithTitle(const QString& title);
    void setTaskList(const std::shared_ptr<DavClient::BaseCompositeMonitoredTask>& taskList);
    std::shared_ptr<DavClient::BaseCompositeMonitoredTask> taskList() const { return m_taskList; }
    // An empty task is ignored.
    void addSubTask(const std::shared_ptr<DavClient::MonitoredTask>& task);

    void prepareProgressWindow(const QString& title);
    void showProgressWindowWithTitle(const QString& title, bool isIndeterminate);
    void closeProgressWindow();
    // Opens the sheet with the task list's description and queues the task list.
    void startTask();
    // The sheet's cancel button. A run whose task list has not started (still queued, or not made yet)
    // ends at once; a started one ends when the core stops it.
    virtual void cancelTask();
    // Any thread: ends the run once, on the main thread.
    void finishTask();
    // A run that found nothing to do: complete, finished without queuing anything.
    void finishWithoutWork();
    // A run whose preparation failed before anything was queued: it ends with an error, not complete.
    void failBeforeRun();
    // A run whose preparation waited for the server until the user said "No": tells what was not done and
    // ends as failBeforeRun does; the caller's own failure alert is then left out.
    void failAfterStoppedWaiting(const QString& title, const QString& notDone);
    bool stoppedWaiting() const { return m_stoppedWaiting; }

    GuiDavClient* davClient() const;
    bool wasCancelled() const { return m_isCancelling; }
    // An error ended the run, rather than one that followed the user's Cancel.
    bool failedBeforeCancel() const { return m_failedBeforeCancel; }
    // Every sub-task ran: a run the user cancelled is not complete, even where the cancel fell between two.
    bool isComplete() const { return m_isComplete; }
    // The run's end is under way or done: its posted end holds the processor from here on.
    bool hasEnded() const { return m_isEnding; }
    bool hadError() const { return m_hadError; }

    // GuiTaskMonitor: route to the hooks below by whether the task is the task list.
    void monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void monitorProgress(DavClient::MonitoredTask* task, int progress, int range) override;
    void monitorCompletedTask(DavClient::MonitoredTask* task) override;
    void monitorMessage(DavClient::MonitoredTask* task, const QString& message) override;

protected:
    // Hooks, on the job-queue worker.
    virtual void mainTaskMessage(DavClient::MonitoredTask* task, const QString& message);
    virtual void subTaskMessage(DavClient::MonitoredTask* task, const QString& message);
    virtual void mainTaskError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error);
    // The first error is shown and stops the run.
    virtual void subTaskError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error);
    virtual void subTaskCompleted(DavClient::MonitoredTask* task);
    virtual void mainTaskCompleted(DavClient::MonitoredTask* task);

    // Main thread, once, before the completion of a run that had an error: what the run touched is read
    // again, so that the commands follow the server's state and not the one the run hoped for.
    virtual void runFailed();

    // Main thread, once the sheet has closed and before the completion calls: what the run has to tell
    // the user at its end.
    virtual void runEnded() {}

    // Any thread: what a run that lost the server keeps, said after what happened; empty when it cannot
    // say.
    virtual QString keptAfterNetworkFailure() const { return {}; }
    // The text a person reads for a failure: the exception's own for the server's refusals, what happened
    // for a network failure (the exception's text, for developers, goes to the log).
    QString errorText(const DavClient::DavClientException& error) const;

    // Main thread.
    // `description`: the reporting sub-task's, read when it reported; `totalBytes`: what it transfers,
    // 0 when it is no transfer.
    // `done`: the sub-tasks completed when the event was made, on the worker that runs them in turn.
    void onProgressRange(const TaskProgressRange& range, const QString& description, std::int64_t totalBytes,
                         int done);
    // The sheet's count line: sub-tasks done of all, and the transfer's bytes.
    static QString countText(int done, int total, std::int64_t bytesDone, std::int64_t totalBytes);
    void finishTaskOnMainThread();

    const Platform::Services& services() const { return m_services; }
    std::shared_ptr<TaskProcessor> self();

private:
    void showError(const QString& error, const QString& message);
    void renewConnection();
    std::shared_ptr<DavTaskMonitor> makeMonitor();

    std::shared_ptr<DavTaskMonitor> m_monitor;
    std::shared_ptr<DavTaskMonitor> m_subMonitor;
    QPointer<QObject> m_completeHandler;
    Completion m_completeFunc;
    QPointer<GuiDavClient> m_client;
    Platform::Services m_services;
    std::atomic<bool> m_isCancelling{false};
    std::atomic<bool> m_isComplete{false};
    std::atomic<bool> m_isEnding{false};
    std::atomic<bool> m_hadError{false};
    // The code of the run's first sub-task error, 0 before any.
    std::atomic<int> m_firstErrorCode{0};
    std::shared_ptr<ProgressMonitor> m_progressWindow;
    Completion m_onCompleteBlock;
    std::shared_ptr<DavClient::BaseCompositeMonitoredTask> m_taskList;
    DavTaskMonitor::Clock m_clock;
    // Main thread: the first error's alert is up, and the finish waits for it to close.
    bool m_alertShowing = false;
    bool m_callerReportsErrors = false;
    bool m_stoppedWaiting = false;
    QString m_errorHeading;
    std::atomic<bool> m_failedBeforeCancel{false};
    bool m_finishHeld = false;
    // Sub-tasks added (main thread) and completed (worker).
    int m_subTaskCount = 0;
    std::atomic<int> m_subTasksDone{0};
};

} // namespace VelLox::Gui
