#include "guilib/transfer/PutProcessorBase.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "davclient/tasks/LocalFolderTasks.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/transfer/ClientScriptRunner.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <thread>

namespace VelLox::Gui {

namespace {

// The server protocol level whose packages travel as tar archives.
constexpr unsigned s_tarPackageProtocol = 1;

QString joined(const FileName& relativePath, const QString& name)
{
    const QString base = QString::fromStdString(relativePath.str());
    return base.isEmpty() ? name : base + QLatin1Char('/') + name;
}

FileName extended(const FileName& relativePath, const QString& name)
{
    return FileName(joined(relativePath, name).toStdString());
}

// Names as a file manager orders them: letter case aside, runs of digits by their value ("b2" before "b10").
bool finderLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Leading zeros do not count ("007" is 7); a run of zeros keeps one.
            while (i < endA - 1 && a[i] == QLatin1Char('0'))
                ++i;
            while (j < endB - 1 && b[j] == QLatin1Char('0'))
                ++j;
            const QStringView runA = QStringView(a).mid(i, endA - i);
            const QStringView runB = QStringView(b).mid(j, endB - j);
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        const QChar left = a[i].toCaseFolded();
        const QChar right = b[j].toCaseFolded();
        if (left != right)
            return left < right;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

// The entries of a folder, hidden ones included, in the order a file manager shows them.
QStringList sortedEntries(const QString& folder, bool& readable)
{
    QDir dir(folder);
    readable = dir.isReadable();
    QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end(), finderLess);
    return names;
}

} // namespace

PutProcessorBase::PutProcessorBase(GuiDavClient& client, PutProcessorDelegate& delegate)
    : TaskProcessor(client), m_delegate(delegate)
{
}

PutProcessorBase::~PutProcessorBase() = default;

void PutProcessorBase::startWithFolder(const GuiDavFolderPtr& folder, const QStringList& files,
                                       const Properties::PropPatchProperties& properties, bool cleanup)
{
    NorvikLog(3, "PutProcessor:start");
    m_properties = properties;
    m_cleanup = cleanup;
    m_foldersToDelete.clear();
    m_totalFiles = 0;
    m_countFiles = 0;
    if (!davClient()->canPutDocument(folder)) {
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Warning;
        request.objectName = QStringLiteral("noWritePermissionAlert");
        request.title = QObject::tr("VelLox Warning");
        request.message = QObject::tr("Unable to add file(s): you have no write permission for this folder");
        request.buttons = {QObject::tr("OK")};
        services().alerts->run(request);
        finishTask();
        return;
    }
    showProgressWindowWithTitle(QObject::tr("Adding files"), true);
    if (progressWindow())
        progressWindow()->setTaskText(QObject::tr("Preparing..."));
    startPlanning(folder, files, [this] { onFinishPrepare(); });
}

void PutProcessorBase::startPlanning(const GuiDavFolderPtr& folder, const QStringList& files,
                                     std::function<void()> then)
{
    m_planning = true;
    m_destinationFolder = folder;
    m_suppressPackages = davClient()->client()->getSuppressPackages();
    auto self = std::static_pointer_cast<PutProcessorBase>(this->self());
    std::thread([self, folder, files, then = std::move(then)]() mutable {
        try {
            self->prepareWithFolder(folder, files);
        } catch (const std::exception& error) {
            NorvikLog(9, "Planning the upload failed: {}", error.what());
        }
        Platform::MainThread* mainThread = self->services().mainThread;
        // The walk ends on the main thread, so whoever waits for its end knows this thread is done with
        // everything shared (a cancel until then still stops the upload).
        mainThread->post([self = std::move(self), then = std::move(then)] {
            self->m_planning = false;
            then();
        });
    }).detach();
}

void PutProcessorBase::cancelTask()
{
    if (m_planning)
        m_planningCancelled = true;
    TaskProcessor::cancelTask();
}

void PutProcessorBase::prepareWithFolder(const GuiDavFolderPtr& folder, const QStringList& files)
{
    Plan plan;
    {
        std::lock_guard lock(m_planMutex);
        m_plan = Plan();
    }
    QSet<QString> names;
    for (const QString& path : files) {
        if (m_planningCancelled)
            break;
        const QString name = QFileInfo(path).fileName();
        // A server folder keeps one of two names that differ only in letter case.
        if (names.contains(name.toLower())) {
            std::lock_guard lock(m_planMutex);
            m_plan.caseCollisions.push_back(path);
            continue;
        }
        names.insert(name.toLower());
        addItemtoFolder(folder, FileName(), FileName(path.toStdString()));
    }
}

void PutProcessorBase::addItemtoFolder(const GuiDavFolderPtr& folder, const FileName& relativePath,
                                       const FileName& filename)
{
    if (m_planningCancelled)
        return;
    const QString path = QString::fromStdString(filename.str());
    const QFileInfo item(path);
    if (path.endsWith(QLatin1Char(' '))) {
        NorvikLog(7, "Skipping: '{}' because it has spaces at the end", path);
        skip(path, QObject::tr("its name ends in a space"));
        return;
    }
    if (item.fileName().compare(QLatin1String(".DS_Store"), Qt::CaseInsensitive) == 0)
        return;
    if (!item.exists()) {
        NorvikLog(7, "Skipping: {}", path);
        // A link whose target is gone, or a link that leads back to itself.
        skip(path, item.isSymLink() ? QObject::tr("a link that leads nowhere or in a circle")
                                    : QObject::tr("it no longer exists"));
        return;
    }
    if (!item.isReadable()) {
        NorvikLog(7, "Skipping: {}", path);
        skip(path, QObject::tr("it cannot be read"));
        return;
    }
    const bool isFolder = item.isDir();
    // A linked folder is never followed: a link to a folder above would make the walk endless.
    if (isFolder && item.isSymLink()) {
        NorvikLog(7, "Skipping: {}", path);
        skip(path, QObject::tr("a link to a folder, which is not followed"));
        return;
    }
    // A pipe, socket or device has no content to send: reading a pipe would wait forever.
    if (!isFolder && !item.isFile()) {
        NorvikLog(7, "Skipping: {}", path);
        skip(path, QObject::tr("not a regular file"));
        return;
    }
    if (!isFolder || isUploadedPackage(path)) {
        if (m_delegate.shouldProcess(folder, relativePath, filename))
            addPlannedPutTask(relativePath, filename);
        return;
    }
    m_delegate.prepareFolder(folder, relativePath, item.fileName());
    if (m_cleanup) {
        std::lock_guard lock(m_planMutex);
        m_plan.foldersToDelete.push_back(filename);
    }
    bool readable = true;
    const QStringList entries = sortedEntries(path, readable);
    if (!readable) {
        NorvikLog(9, "Could not get contents of folder {}: {}", path, QObject::tr("Permission denied"));
        skip(path, QObject::tr("the folder cannot be read"));
        return;
    }
    const FileName inner = extended(relativePath, item.fileName());
    QSet<QString> names;
    for (const QString& entry : entries) {
        if (m_planningCancelled)
            return;
        if (names.contains(entry.toLower())) {
            std::lock_guard lock(m_planMutex);
            m_plan.caseCollisions.push_back(path + QLatin1Char('/') + entry);
            continue;
        }
        names.insert(entry.toLower());
        addItemtoFolder(folder, inner, FileName((path + QLatin1Char('/') + entry).toStdString()));
    }
}

void PutProcessorBase::skip(const QString& path, const QString& why)
{
    std::lock_guard lock(m_planMutex);
    m_plan.skipped.push_back(path + QStringLiteral(": ") + why);
}

QString PutProcessorBase::skippedText(const QStringList& skipped)
{
    QStringList lines = skipped.mid(0, s_listedSkipped);
    if (skipped.size() > s_listedSkipped)
        lines << QObject::tr("... and %1 more").arg(skipped.size() - s_listedSkipped);
    return QObject::tr("These items were not added:\n\n%1").arg(lines.join(QLatin1Char('\n')));
}

void PutProcessorBase::subTaskCompleted(DavClient::MonitoredTask* task)
{
    {
        std::lock_guard lock(m_sentMutex);
        m_sentTasks.insert(task);
    }
    TaskProcessor::subTaskCompleted(task);
}

QStringList PutProcessorBase::sentFiles() const
{
    QStringList files;
    std::lock_guard lock(m_sentMutex);
    for (const auto& entry : m_fileTasks)
        if (!files.contains(entry.second))
            files << entry.second;
    return files;
}

QStringList PutProcessorBase::notSentItems() const
{
    QStringList items;
    std::lock_guard lock(m_sentMutex);
    for (const auto& [task, file] : m_fileTasks)
        if (!m_sentTasks.contains(task))
            items << file + QStringLiteral(": ") + QObject::tr("not sent, the upload was cancelled");
    return items;
}

void PutProcessorBase::runEnded()
{
    // A run the user cancelled names the files it did not send; one a failure stopped tells what it left
    // out, its error having named the file that failed.
    QStringList items;
    const bool cancelled = wasCancelled() && !failedBeforeCancel();
    if (!cancelled)
        items = m_skipped;
    QString added;
    if (cancelled) {
        const QStringList notSent = notSentItems();
        if (!notSent.isEmpty()) {
            items = m_skipped + notSent;
            // What the folder now holds of the drop: the list below names only what it lacks.
            std::lock_guard lock(m_sentMutex);
            const auto total = static_cast<qsizetype>(m_fileTasks.size());
            added = QObject::tr("Added before the upload was cancelled: %1 of %2.")
                        .arg(total - notSent.size())
                        .arg(total);
        }
    }
    if (items.isEmpty())
        return;
    // Stopped for a quit the user asked for: the sheet said the upload stops, and a question now would hold
    // the quit up.
    if (const auto* sheet = dynamic_cast<const ProgressWindowController*>(progressWindow().get());
        sheet && sheet->isQuitWaiting() && cancelled) {
        NorvikLog(5, "Stopped for the quit: {}", items.join(QStringLiteral("; ")).toStdString());
        return;
    }
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("skippedItemsAlert");
    request.title = QObject::tr("Some items were not added");
    request.message = added.isEmpty() ? skippedText(items) : added + QStringLiteral("\n\n") + skippedText(items);
    request.buttons = {QObject::tr("OK")};
    services().alerts->run(request);
}

bool PutProcessorBase::isUploadedPackage(const QString& path) const
{
    return !m_suppressPackages && services().workspace && services().workspace->isPackage(path);
}

void PutProcessorBase::addPlannedFolderTask(const FileName& relativePath, const QString& basename)
{
    std::lock_guard lock(m_planMutex);
    m_plan.folderTasks.emplace_back(basename, relativePath);
}

void PutProcessorBase::addPlannedPutTask(const FileName& relativePath, const FileName& filename)
{
    std::lock_guard lock(m_planMutex);
    m_plan.putTasks.emplace_back(relativePath, filename);
}

void PutProcessorBase::takePlan()
{
    std::lock_guard lock(m_planMutex);
    m_putTasks = std::move(m_plan.putTasks);
    m_folderTasks = std::move(m_plan.folderTasks);
    m_foldersToDelete = std::move(m_plan.foldersToDelete);
    m_caseCollisions = std::move(m_plan.caseCollisions);
    m_skipped = std::move(m_plan.skipped);
    m_plan = Plan();
    m_totalFiles = static_cast<std::int64_t>(m_putTasks.size());
}

void PutProcessorBase::onFinishPrepare()
{
    takePlan();
    if (m_planningCancelled || wasCancelled()) {
        // The cancel ended the run already.
        closeProgressWindow();
        return;
    }
    // The connection may have closed or gone during the walk (its release serves events, so this may run
    // inside it): nothing is made for it, and the run ends incomplete without a word for a window that waits.
    if (const GuiDavClient* client = davClient(); !client || !client->isConnected()) {
        NorvikLog(7, "The connection closed while the upload was planned: nothing is added");
        m_skipped.clear();
        closeProgressWindow();
        finishTask();
        return;
    }
    warnCaseCollisions();
    if (m_putTasks.empty()) {
        closeProgressWindow();
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Warning;
        request.objectName = QStringLiteral("nothingToAddAlert");
        request.title = QObject::tr("Nothing to Add");
        request.message = QObject::tr("No files have been found");
        if (!m_skipped.isEmpty())
            request.message += QStringLiteral("\n\n") + skippedText(m_skipped);
        // Told here already.
        m_skipped.clear();
        request.buttons = {QObject::tr("OK")};
        services().alerts->run(request);
        finishTask();
        NorvikLog(3, "PutProcessor complete");
        return;
    }
    createTasks();
    if (progressWindow())
        progressWindow()->setIndeterminate(false);
    startTask();
    NorvikLog(3, "PutProcessor complete");
}

void PutProcessorBase::warnCaseCollisions()
{
    if (m_caseCollisions.isEmpty())
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("caseCollisionAlert");
    request.title = QObject::tr("VelLox Warning");
    request.message =
        QObject::tr("These items were not added: another item of the same folder has the same "
                    "name but for letter case, and VelLox does not tell such names apart.\n\n%1")
            .arg(m_caseCollisions.join(QLatin1Char('\n')));
    request.buttons = {QObject::tr("OK")};
    services().alerts->run(request);
}

void PutProcessorBase::ensureFolderExists(const GuiDavFolderPtr& folder)
{
    auto task = std::make_shared<DavClient::EnsureCollectionExistsTask>(
        davClient()->client(), folder->davObject()->getUrl().getPath());
    task->setProgressRange(1.0);
    addSubTask(task);
}

void PutProcessorBase::createTasks()
{
    setupTaskWithTitle(QObject::tr("Adding files"));
    ensureFolderExists(m_destinationFolder);
    for (const PlannedMkColTask& planned : m_folderTasks)
        addMkFolderTask(m_destinationFolder, planned.relativePath(), planned.basename());
    const auto core = davClient()->client();
    const ClientScriptRunner::RunScope scripts(davClient());
    for (const PlannedPutTask& planned : m_putTasks) {
        Properties::PropPatchProperties scripted = m_properties;
        QStringList files{QString::fromStdString(planned.filename().str())};
        if (applyScripts(m_destinationFolder, planned.filename(), planned.relativePath(), scripted, files) !=
            0) {
            NorvikLog(5, "A client script left out {}", planned.filename().str());
            continue;
        }
        for (const QString& file : files) {
            const std::size_t before = taskList()->getTasks().size();
            Properties::PropPatchProperties properties = scripted;
            if (isUploadedPackage(file))
                properties.setString(WebDAV::PropertyNames::CompositeFileType,
                                     core->getServerProtocol() == s_tarPackageProtocol
                                         ? WebDAV::CompositeFileTypes::PackageTar
                                         : WebDAV::CompositeFileTypes::PackageZip);
            m_delegate.addPutFileTask(m_destinationFolder, planned.relativePath(),
                                      FileName(file.toStdString()), properties, m_cleanup);
            const auto& tasks = taskList()->getTasks();
            std::lock_guard lock(m_sentMutex);
            for (std::size_t i = before; i < tasks.size(); ++i)
                m_fileTasks.emplace_back(tasks[i].get(), file);
        }
    }
    if (m_cleanup) {
        // Inner folders first: each goes only once it is empty.
        for (auto it = m_foldersToDelete.rbegin(); it != m_foldersToDelete.rend(); ++it) {
            NorvikLog(3, "Adding rmdir {}", it->str());
            addSubTask(std::make_shared<DavClient::LocalRmdirTask>(*it));
        }
    }
}

void PutProcessorBase::addMkFolderTask(const GuiDavFolderPtr& folder, const FileName& relativePath,
                                       const QString& basename)
{
    auto task = DavClient::MakeCollectionTask::create(davClient()->client(), folder->davFolder(),
                                                      relativePath, basename.toStdString());
    task->setProgressRange(1.0);
    NorvikLog(3, "Creating task: {}", task->getFullDescription(true));
    addSubTask(task);
}

int PutProcessorBase::applyScripts(const GuiDavFolderPtr& folder, const FileName& filename,
                                   const FileName& relativePath, Properties::PropPatchProperties& properties,
                                   QStringList& files)
{
    QString link = davClient()->velloxUrlOfDavObject(folder);
    if (!link.endsWith(QLatin1Char('/')))
        link += QLatin1Char('/');
    const QString relative = QString::fromStdString(relativePath.str());
    if (!relative.isEmpty()) {
        link += QString::fromLatin1(QUrl::toPercentEncoding(relative, "/"));
        if (!link.endsWith(QLatin1Char('/')))
            link += QLatin1Char('/');
    }
    const QString path = QString::fromStdString(filename.str());
    link += QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).fileName()));
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("x-vellox-link"), link);
    dictionary.insert(QStringLiteral("total-files"), QString::number(m_totalFiles));
    dictionary.insert(QStringLiteral("this-file-number"), QString::number(++m_countFiles));
    ClientScriptRunner* scripts = ClientScriptRunner::of(*davClient());
    if (!scripts)
        return 0;
    return scripts->applyScriptsForFile(files, properties, dictionary, ClientScriptRunner::BeforeUpload);
}

} // namespace VelLox::Gui
