/*
 * Keeps each entry twice: in a vector for the final count, and as a CSV line in a file flushed at
 * once. The first call to logItem makes both, later calls append, and one mutex guards the vector,
 * the path and the file handle. finishTask closes the file, copies the count and path under that
 * mutex, and posts an alert that works on copies alone, so it does not need the log object any
 * more. When no file can be made, entries still gather in memory and are still counted.
 */
#include "guilib/tasks/TaskProcessorLog.h"

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/Workspace.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace VelLox::Gui {

namespace {

// Far more runs of one name in one second than a person starts.
constexpr int kMaxSuffix = 1000;

QString taskDescription(DavClient::MonitoredTask* task)
{
    return QString::fromStdString(task->getFullDescription(true));
}

// The path must end in ".log", since four characters are cut off unseen: "a.log" stays as it is
// for suffix 1 and becomes "a-2.log" for suffix 2.
QString withSuffix(const QString& path, int suffix)
{
    if (suffix < 2)
        return path;
    return path.chopped(4) + QStringLiteral("-%1.log").arg(suffix);
}

// Where the desktop has no viewer that a person would see (a terminal editor without a terminal, or
// nothing for plain text at all), the log shows in a window of its own. Not modal: it is read beside the
// folder the run went into, and closes by Close, Escape or its frame.
void showLogWindow(const QString& path)
{
    auto* window = new QDialog;
    // No owner holds the window and show() returns at once, so closing it is what frees it, along
    // with its child widgets.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("warningLogWindow"));
    window->setWindowTitle(QFileInfo(path).fileName());
    auto* text = new QPlainTextEdit(window);
    text->setObjectName(QStringLiteral("warningLogText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        text->setPlainText(QString::fromUtf8(file.readAll()));
    else
        text->setPlainText(QObject::tr("The log %1 cannot be read: %2").arg(path, file.errorString()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(text);
    layout->addWidget(buttons);
    window->resize(window->fontMetrics().averageCharWidth() * 100, window->fontMetrics().height() * 24);
    window->show();
}

} // namespace

TaskProcessorLog::TaskProcessorLog(const Platform::Services& services, const QString& name,
                                   const QDateTime& created)
    : m_services(services)
{
    const QString folder = logFolder();
    m_logFilePath = QDir(folder).filePath(
        QStringLiteral("VelLox-%1-%2.log").arg(name, created.toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
    QDir().mkpath(folder);
}

TaskProcessorLog::~TaskProcessorLog() = default;

QString TaskProcessorLog::logFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value would make the folder depend on the working directory, so it counts as
    // unset.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("VelLox"));
}

void TaskProcessorLog::logWarningForTask(DavClient::MonitoredTask* task, const QString& warning)
{
    logItem(TaskProcessorLogItem(taskDescription(task), warning, QStringLiteral("Warning")));
}

void TaskProcessorLog::logErrorForTask(DavClient::MonitoredTask* task,
                                       const DavClient::DavClientException& error)
{
    logItem(TaskProcessorLogItem(taskDescription(task), QString::fromStdString(error.what()),
                                 QStringLiteral("Error")));
}

void TaskProcessorLog::logItem(const TaskProcessorLogItem& item)
{
    // Held through the write as well, so that file lines keep the vector's order and do not mix
    // between threads.
    std::lock_guard lock(m_mutex);
    // A null vector means no entry has come yet. It is set before createFile runs, so a failed
    // creation is not tried again for later entries.
    if (!m_logMessages) {
        m_logMessages = std::make_unique<std::vector<TaskProcessorLogItem>>();
        createFile();
    }
    m_logMessages->push_back(item);
    if (m_logFileHandle) {
        m_logFileHandle->write(item.csvString().toUtf8());
        m_logFileHandle->flush();
    }
}

// Called with m_mutex held, which is not recursive: calling logFilePath() or logItem() from here
// would deadlock.
void TaskProcessorLog::createFile()
{
    QDir().mkpath(logFolder());
    // Made exclusively: another run of the same name in the same second keeps its own file.
    for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
        auto file = std::make_unique<QFile>(withSuffix(m_logFilePath, suffix));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The path changes only on success, so every earlier round builds its suffix on the
            // plain name and never gives "-2-3".
            m_logFilePath = file->fileName();
            m_logFileHandle = std::move(file);
            return;
        }
        // A failed open with the file present means the name is taken, and the next suffix is
        // tried. With no file there, the cause lies elsewhere, such as a folder that cannot be
        // written, and another suffix would not help.
        if (!file->exists()) {
            NorvikLog(9, "Could not create log file at {}: {}", file->fileName(), file->errorString());
            return;
        }
    }
    NorvikLog(9, "Could not open log file at {}: {}", m_logFilePath, "every name is taken");
}

void TaskProcessorLog::finishTask(DavClient::MonitoredTask* task)
{
    std::size_t count = 0;
    QString path;
    {
        std::lock_guard lock(m_mutex);
        // The vector stays, so an entry logged after this point is kept in memory only.
        m_logFileHandle.reset();
        if (!m_logMessages || m_logMessages->empty())
            return;
        count = m_logMessages->size();
        path = m_logFilePath;
    }
    // Read now, because the posted call does not keep the task alive.
    const QString description = QString::fromStdString(task->getDescription());
    const Platform::Services services = m_services;
    services.mainThread->post([services, description, count, path] {
        if (!services.alerts)
            return;
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Informational;
        request.objectName = QStringLiteral("warningLogSummary");
        request.title = QObject::tr("Finished %1").arg(description);
        request.message = count == 1 ? QObject::tr("There was 1 warning or error")
                                     : QObject::tr("There were %1 warnings or errors").arg(count);
        request.buttons = {QObject::tr("Close"), QObject::tr("View Log")};
        request.escapeButton = 0;
        // Button 1 is "View Log"; Close and Escape both give 0. The log's own window opens only
        // when there is no workspace or openFile returns false.
        if (services.alerts->run(request).button == 1 &&
            (!services.workspace || !services.workspace->openFile(path)))
            showLogWindow(path);
    });
}

std::vector<TaskProcessorLogItem> TaskProcessorLog::logMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_logMessages ? *m_logMessages : std::vector<TaskProcessorLogItem>();
}

QString TaskProcessorLog::logFilePath() const
{
    std::lock_guard lock(m_mutex);
    return m_logFilePath;
}

} // namespace VelLox::Gui
