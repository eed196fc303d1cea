/*
 * Writes dragged objects to disk on a worker thread and shows their joint progress on one sheet.
 * Objects are first noted as expected; writePromise then queues each write, which becomes a single
 * download or, for a folder, a composite of downloads. The expected list, the current object, the
 * running task and the cancel flag are shared between threads under m_mutex, and changes to the
 * sheet are posted to the main thread. A write ends in runTask or endWithoutTask, which give the
 * completion an error text, empty on success.
 */
#include "guilib/browser/DragTaskRunner.h"

#include "common/FileName.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/tasks/DavTaskMonitor.h"
#include "guilib/tasks/GuiTaskMonitor.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "platform/MainThread.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <vector>

namespace VelLox::Gui {

namespace {

// Encodes the path as the bytes the file system uses, which is the form FileName is built from
// here; makeFolderTask decodes it again for QDir.
std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString safeName(const QString& name)
{
    return QString::fromStdString(DavClient::FileUtils::safePathComponent(name.toStdString()));
}

} // namespace

// The running task's monitor: it reaches the runner while the runner lives (the runner waits for its
// worker before it goes).
class DragTaskRunner::Bridge : public GuiTaskMonitor
{
public:
    explicit Bridge(DragTaskRunner& runner) : m_runner(runner) {}
    void monitorError(DavClient::MonitoredTask*, const DavClient::DavClientException& error) override
    {
        m_runner.monitorError(QString::fromStdString(error.what()));
    }
    void monitorProgress(DavClient::MonitoredTask*, int progress, int range) override
    {
        m_runner.monitorProgress(progress, range);
    }
    // Nothing to do here, since runTask learns of the end when execute() returns.
    void monitorCompletedTask(DavClient::MonitoredTask*) override {}
    void monitorMessage(DavClient::MonitoredTask*, const QString& message) override
    {
        m_runner.monitorMessage(message);
    }

private:
    DragTaskRunner& m_runner;
};

DragTaskRunner::DragTaskRunner(ProgressMonitor* monitor)
    : m_monitor(monitor), m_workQueue(std::make_unique<QThreadPool>())
{
    // One thread means one write at a time, which is why a single m_task and m_current are enough.
    m_workQueue->setMaxThreadCount(1);
    m_bridge = std::make_shared<Bridge>(*this);
}

DragTaskRunner::~DragTaskRunner()
{
    // Cancelling comes first so that the wait below is not for a whole transfer. Queued writes
    // still run, but they see the flag and end with the cancelled error. The wait is needed
    // because the queued work uses this object.
    onCancel();
    m_workQueue->waitForDone();
}

double DragTaskRunner::sizeOfDavObject(const GuiDavObjectPtr& object)
{
    if (!object || !object->davObject())
        return 0.0;
    return static_cast<double>(DavClient::getTotalFileSize(object->davObject()));
}

QString DragTaskRunner::fileNameForObject(const GuiDavObjectPtr& object)
{
    if (!object)
        return {};
    const QString base = object->baseName();
    if (object->isDocumentVersion()) {
        const QFileInfo info(base);
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        const QString version = object->asVersion() ? object->asVersion()->versionID() : QString();
        // Version 3 of report.pdf becomes "report (Version 3).pdf", and notes.tar.gz becomes
        // "notes.tar (Version 3).gz". The three values go into one arg() call so that a "%2"
        // within a file name is not taken for a placeholder.
        return safeName(QStringLiteral("%1 (Version %2)%3").arg(info.completeBaseName(), version, suffix));
    }
    return safeName(base);
}

GuiDavClient* DragTaskRunner::davClient() const
{
    return m_davClient.data();
}

void DragTaskRunner::setDavClient(GuiDavClient* client)
{
    m_davClient = client;
}

// The caller holds m_mutex. The expected list and the cost start afresh in either case, but the
// cancel flag, the sheet state and the current object are cleared only when no task is running.
void DragTaskRunner::resetLocked()
{
    m_expected.clear();
    m_processedCost = 0.0;
    m_sessionEnded = false;
    // A drag whose files are still being written keeps its task, its sheet and its Cancel.
    if (m_task)
        return;
    m_isCancelled = false;
    m_hasStarted = false;
    m_current.reset();
}

void DragTaskRunner::reset()
{
    std::lock_guard lock(m_mutex);
    resetLocked();
}

void DragTaskRunner::noteExpectedTask(const GuiDavObjectPtr& object)
{
    std::lock_guard lock(m_mutex);
    // The first object noted after a session has ended opens a new batch: three leftovers from the
    // last drag are dropped and the list then holds just this one.
    if (m_sessionEnded)
        resetLocked();
    m_expected.append(object);
}

void DragTaskRunner::setSessionEnded(bool ended)
{
    std::lock_guard lock(m_mutex);
    m_sessionEnded = ended;
}

bool DragTaskRunner::sessionEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionEnded;
}

QList<GuiDavObjectPtr> DragTaskRunner::expectedTasks() const
{
    std::lock_guard lock(m_mutex);
    return m_expected;
}

bool DragTaskRunner::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_isCancelled;
}

bool DragTaskRunner::hasStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_hasStarted;
}

double DragTaskRunner::processedCost() const
{
    std::lock_guard lock(m_mutex);
    return m_processedCost;
}

void DragTaskRunner::postToSheet(std::function<void(ProgressMonitor&)> change)
{
    GuiDavClient* client = m_davClient.data();
    Platform::MainThread* mainThread = client ? client->services().mainThread : nullptr;
    // The pointer is copied so that the posted change does not reach back through this runner for
    // its monitor. With no main thread or no monitor the change is dropped, and the transfer goes
    // on without a sheet.
    ProgressMonitor* monitor = m_monitor;
    if (!mainThread || !monitor)
        return;
    mainThread->post([monitor, change = std::move(change)] { change(*monitor); });
}

void DragTaskRunner::writePromise(const GuiDavObjectPtr& object, const QString& destPath, Completion completion)
{
    NorvikLog(3, "filepromise: writePromiseToURL {} <-- {}", destPath, object ? object->url() : QString());
    // Returns once the work is queued, so the completion runs later on the worker thread and not
    // on the caller's.
    m_workQueue->start([this, object, destPath, completion = std::move(completion)] {
        // Checked when the write starts, not when it is queued, so a Cancel also ends the promises
        // still waiting in line.
        if (isCancelled())
            return endWithoutTask(cancelledError(), completion);
        runGetDocumentTask(object, destPath, completion);
    });
}

void DragTaskRunner::runGetDocumentTask(const GuiDavObjectPtr& object, const QString& destPath,
                                        const Completion& completion)
{
    GuiDavClient* client = m_davClient.data();
    {
        std::unique_lock lock(m_mutex);
        if (m_isCancelled || !object || !client || !client->client()) {
            const QString error = m_isCancelled ? cancelledError() : QStringLiteral("Unable to copy file");
            // endWithoutTask takes m_mutex itself, so the lock has to be given up first.
            lock.unlock();
            return endWithoutTask(error, completion);
        }
        m_current = object;
        // Moving the object from expected to current under one lock lets monitorProgress count its
        // size once. Every entry that matches the object goes, so one noted twice leaves no
        // remainder behind.
        m_expected.removeIf([&object](const GuiDavObjectPtr& expected) { return expected->isDavObject(object.get()); });
    }
    std::shared_ptr<DavClient::MonitoredTask> task;
    try {
        // The folder's tree is read from the server before anything is fetched: the sheet and its Cancel are
        // up while it is read.
        if (object->isCollection()) {
            startSheetOnce();
            task = makeFolderTask(object, destPath);
        } else {
            task = DavClient::GetDocumentTask::create(client->client(), object->davObject(), FileName(local(destPath)));
        }
    } catch (const std::exception& error) {
        // The failure is only logged here; task stays null, and the check below reports it to the
        // completion.
        NorvikLog(7, "filepromise: {} not written: {}", destPath, error.what());
    }
    // A Cancel while the folder's tree was read leaves a part of its list: none of it is fetched.
    if (!task || isCancelled())
        return endWithoutTask(isCancelled()            ? cancelledError()
                              : object->isCollection() ? QStringLiteral("Unable to copy folder")
                                                       : QStringLiteral("Unable to copy file"),
                              completion);
    task->setDescription("Transferring " + object->displayName().toStdString());
    runTask(task, completion);
}

// The folder tree read as the walk reaches each folder, its local folders made, its documents fetched one
// after the other.
std::shared_ptr<DavClient::MonitoredTask> DragTaskRunner::makeFolderTask(const GuiDavObjectPtr& folder,
                                                                        const QString& destPath)
{
    GuiDavClient* client = m_davClient.data();
    auto core = std::dynamic_pointer_cast<DavClient::DavCollection>(folder->davObject());
    if (!client || !core)
        return nullptr;
    const auto webDav = client->client();
    auto composite = DavClient::CompositeMonitoredTask::create();
    // An explicit stack in place of recursion, so deep folder trees do not use up the worker's
    // call stack. Each entry pairs a server folder with the local path it is written to.
    std::vector<std::pair<std::shared_ptr<DavClient::DavCollection>, FileName>> stack{{core, FileName(local(destPath))}};
    while (!stack.empty() && !isCancelled()) {
        // Copied out before the pop, which destroys the stack's own entry.
        auto [current, path] = stack.back();
        stack.pop_back();
        // Made for each folder reached, so an empty one is created as well. mkpath also succeeds
        // when the folder already exists; a failure gives up the whole tree.
        if (!QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(path.str()))))
            return nullptr;
        // Has to come before the lists are read below, as it updates the folder's children.
        webDav->getRefreshManager()->runChildUpdate(current);
        DavClient::DavCollection::CollectionList folders;
        DavClient::DavCollection::DocumentList documents;
        {
            // Both locks are held just long enough to copy the lists, root before property. The
            // loops below then work on the copies while the tree is free for others.
            std::lock_guard rootLock(current->rootMutex());
            std::lock_guard lock(current->propertyMutex());
            folders = current->getCollectionList();
            documents = current->getDocumentList();
        }
        for (const auto& document : documents)
            composite->addTask(DavClient::GetDocumentTask::create(
                webDav, document, DavClient::FileUtils::safeLocalPath(path, {document->getBaseFilename()})));
        for (const auto& child : folders)
            stack.emplace_back(child, DavClient::FileUtils::safeLocalPath(path, {child->getBaseFilename()}));
    }
    return composite;
}

void DragTaskRunner::startSheetOnce()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is tested and set in one step under the lock. A folder write comes here twice,
        // before its tree is read and again from runTask, and the second call does nothing.
        if (std::exchange(m_hasStarted, true))
            return;
    }
    postToSheet([this](ProgressMonitor& sheet) {
        sheet.setIndeterminate(false);
        sheet.startWithTitle(QStringLiteral("Transferring dragged documents"), [this] { onCancel(); });
    });
}

void DragTaskRunner::runTask(const std::shared_ptr<DavClient::MonitoredTask>& task, const Completion& completion)
{
    QString name;
    {
        std::lock_guard lock(m_mutex);
        // Stored under the same lock as the flag test below. A Cancel therefore either finds the
        // task here or has already set the flag; it cannot slip between the two.
        m_task = task;
        // A Cancel that came before the task was held here has found nothing to stop.
        if (m_isCancelled)
            task->cancel();
        // Clears what an earlier task left, since monitorError keeps the first message it is
        // given.
        m_taskError.clear();
        name = m_current ? m_current->displayName() : QString();
    }
    startSheetOnce();
    postToSheet([name](ProgressMonitor& sheet) { sheet.setTaskText(name); });
    auto monitor = std::make_shared<DavTaskMonitor>(m_bridge);
    task->addMonitor(monitor);
    QString error;
    try {
        // Blocks the worker until the transfer ends. m_mutex is not held meanwhile, because the
        // progress callbacks and onCancel need it.
        task->execute();
    } catch (const std::exception& failure) {
        error = QString::fromStdString(failure.what());
    }
    bool finish = false;
    {
        std::lock_guard lock(m_mutex);
        // A cancel outranks everything, even a task that finished in time. Next comes a thrown
        // error, then the first one told to the monitor.
        if (m_isCancelled)
            error = cancelledError();
        else if (error.isEmpty() && !m_taskError.isEmpty())
            error = m_taskError;
        // Must run before m_current is reset, as it adds that object's size to the processed cost.
        if (error.isEmpty())
            onTaskFinished();
        m_task.reset();
        m_current.reset();
        // The sheet stays up between files: after the first of three succeeds, two are still
        // expected and it is left open.
        finish = !error.isEmpty() || m_expected.isEmpty();
    }
    // Called without the lock, so the completion may use the runner's locking methods.
    completion(error);
    if (finish)
        postToSheet([](ProgressMonitor& sheet) { sheet.finish(); });
}

void DragTaskRunner::endWithoutTask(const QString& error, const Completion& completion)
{
    bool finish = false;
    {
        std::lock_guard lock(m_mutex);
        m_current.reset();
        // There is a sheet to close only if one was started, and a running task would close it
        // itself.
        finish = m_hasStarted && !m_task;
    }
    completion(error);
    if (finish)
        postToSheet([](ProgressMonitor& sheet) { sheet.finish(); });
}

// Expects m_mutex to be held and m_current still set. Only successful writes count towards the
// cost.
void DragTaskRunner::onTaskFinished()
{
    m_processedCost += sizeOfDavObject(m_current);
}

void DragTaskRunner::monitorProgress(int progress, int range)
{
    double done = 0.0;
    double total = 0.0;
    {
        std::lock_guard lock(m_mutex);
        const double cost = sizeOfDavObject(m_current);
        double remaining = 0.0;
        for (const auto& object : m_expected)
            remaining += sizeOfDavObject(object);
        // A range of 0 tells nothing yet: the object counts as not started.
        done = m_processedCost + (range > 0 ? cost * progress / range : 0.0);
        total = m_processedCost + cost + remaining;
    }
    postToSheet([done, total](ProgressMonitor& sheet) { sheet.setProgress(done, total); });
}

void DragTaskRunner::monitorMessage(const QString& message)
{
    postToSheet([message](ProgressMonitor& sheet) { sheet.setTaskText(message); });
}

void DragTaskRunner::monitorError(const QString& message)
{
    // Told to the promise when the task returns; nothing is thrown through the task's callback.
    std::lock_guard lock(m_mutex);
    // Only the first message is kept; later ones from the same task are dropped.
    if (m_taskError.isEmpty())
        m_taskError = message;
}

// Used by the sheet's Cancel and by the destructor. The flag holds until a reset finds no task
// running, so promises begun before then end as cancelled too.
void DragTaskRunner::onCancel()
{
    std::lock_guard lock(m_mutex);
    m_isCancelled = true;
    // With nothing left expected, monitorProgress counts no more remaining cost for the files that
    // will not be fetched.
    m_expected.clear();
    if (m_task)
        m_task->cancel();
}

} // namespace VelLox::Gui
