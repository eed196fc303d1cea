#pragma once

#include "guilib/tasks/TaskProcessorLogItem.h"
#include "platform/Services.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace VelLox::DavClient {
class DavClientException;
class MonitoredTask;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

// The warnings and errors of one processor run, written to a text file of their own in the user's log
// folder as they come, and summed up in one alert at the end. The file is made with the first entry: a run
// without entries leaves no file and shows nothing. Entries come from the job-queue worker; the finish
// may come from any thread, the alert runs on the main thread.
class TaskProcessorLog
{
public:
    // Needs `mainThread`, `alerts`, and `workspace` to open the file. `created` names the file.
    TaskProcessorLog(const Platform::Services& services, const QString& name,
                     const QDateTime& created = QDateTime::currentDateTime());
    ~TaskProcessorLog();
    TaskProcessorLog(const TaskProcessorLog&) = delete;
    TaskProcessorLog& operator=(const TaskProcessorLog&) = delete;

    // $XDG_STATE_HOME/VelLox, by default ~/.local/state/VelLox.
    static QString logFolder();

    void logWarningForTask(DavClient::MonitoredTask* task, const QString& warning);
    void logErrorForTask(DavClient::MonitoredTask* task, const DavClient::DavClientException& error);
    void logItem(const TaskProcessorLogItem& item);
    // Closes the file; with entries, queues the summary alert titled with the task's description.
    void finishTask(DavClient::MonitoredTask* task);

    std::vector<TaskProcessorLogItem> logMessages() const;
    // "VelLox-<name>-<yyyy-MM-dd-HHmmss>.log" in the log folder; once the file is made, the name it got
    // ("-2" and on before ".log" when another run of the same second has the first).
    QString logFilePath() const;

private:
    void createFile();

    Platform::Services m_services;
    mutable std::mutex m_mutex;
    std::unique_ptr<std::vector<TaskProcessorLogItem>> m_logMessages;
    QString m_logFilePath;
    std::unique_ptr<QFile> m_logFileHandle;
};

} // namespace VelLox::Gui
