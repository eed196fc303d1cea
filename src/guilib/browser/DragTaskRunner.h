#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

namespace VelLox::DavClient {
class MonitoredTask;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class GuiDavClient;
class ProgressMonitor;

// The runner of drag-out transfers that controllers hand out: it records the objects a drag promises and
// writes each promised file when the receiver asks for it, one object after the other on a worker of its
// own (beside the connection's job queue), with one progress sheet for the whole drag that counts the
// bytes of every object of it and lets the user cancel.
//
// Threads: noteExpectedTask, setSessionEnded, onCancel and the sheet on the main thread; the writes, the
// tasks and their monitor calls on the worker. The expectations, costs and flags are shared under a mutex.
// Every promise completes exactly once. The destructor waits for the worker.
class DragTaskRunner
{
public:
    // Empty on success, else the error's text.
    using Completion = std::function<void(const QString& error)>;

    // `monitor` shows the downloads of promised files; not owned.
    explicit DragTaskRunner(ProgressMonitor* monitor);
    virtual ~DragTaskRunner();
    DragTaskRunner(const DragTaskRunner&) = delete;
    DragTaskRunner& operator=(const DragTaskRunner&) = delete;

    static QString cancelledError() { return QStringLiteral("Drag file transfer was cancelled"); }
    // The cost of an object in bytes: a folder's documents as the cache holds them, recursively.
    static double sizeOfDavObject(const GuiDavObjectPtr& object);
    // The promised file's name: one safe local name, "<name> (Version <id>).<ext>" for a version.
    static QString fileNameForObject(const GuiDavObjectPtr& object);

    ProgressMonitor* monitor() const { return m_monitor; }
    GuiDavClient* davClient() const;
    void setDavClient(GuiDavClient* client);
    // Records an object about to be dragged; the first after an ended session starts a new one.
    void noteExpectedTask(const GuiDavObjectPtr& object);
    void setSessionEnded(bool ended);
    bool sessionEnded() const;
    QList<GuiDavObjectPtr> expectedTasks() const;
    void reset();

    // Writes the object's file (or folder tree) at `destPath` on the worker; `completion` runs there, once.
    void writePromise(const GuiDavObjectPtr& object, const QString& destPath, Completion completion);
    // The sheet's Cancel: breaks off the running transfer; every later promise of the drag fails.
    void onCancel();

    bool isCancelled() const;
    bool hasStarted() const;
    double processedCost() const;

    // The running task's events, on the worker.
    void monitorProgress(int progress, int range);
    void monitorMessage(const QString& message);
    void monitorError(const QString& message);

private:
    class Bridge;

    void runGetDocumentTask(const GuiDavObjectPtr& object, const QString& destPath, const Completion& completion);
    void runTask(const std::shared_ptr<DavClient::MonitoredTask>& task, const Completion& completion);
    // An object that ends before a task of its own runs: told to its promise, and the sheet ends with it
    // when the drag has nothing more to write.
    void endWithoutTask(const QString& error, const Completion& completion);
    void startSheetOnce();
    std::shared_ptr<DavClient::MonitoredTask> makeFolderTask(const GuiDavObjectPtr& folder, const QString& destPath);
    void onTaskFinished();
    void postToSheet(std::function<void(ProgressMonitor&)> change);
    void resetLocked();

    ProgressMonitor* m_monitor;
    QPointer<GuiDavClient> m_davClient;
    std::unique_ptr<QThreadPool> m_workQueue;
    std::shared_ptr<Bridge> m_bridge;

    mutable std::mutex m_mutex;
    std::shared_ptr<DavClient::MonitoredTask> m_task;
    QList<GuiDavObjectPtr> m_expected;
    GuiDavObjectPtr m_current;
    double m_processedCost = 0.0;
    bool m_sessionEnded = false;
    bool m_isCancelled = false;
    bool m_hasStarted = false;
    QString m_taskError;
};

} // namespace VelLox::Gui
