// The reception of files promised by another VelLox window's drag (another server's objects).
#include "app/commands/CommandSupport.h"
#include "app/dragdrop/DavObjectPasteboardWriter.h"
#include "app/dragdrop/FilePromiseCanceller.h"
#include "app/dragdrop/PasteboardDropPaste.h"
#include "davclient/client/FileUtils.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// One drop's reception, shared by the worker (its lists) and the main thread (its end), ended once.
struct Reception
{
    QStringList received;
    QStringList missing;
    QStringList skipped;
    QString error;
};

QString safeName(const QString& name)
{
    return QString::fromStdString(DavClient::FileUtils::safePathComponent(name.toStdString()));
}

// A promised folder arrives as a whole tree; the source's own files are never moved.
bool copyDelivered(const QString& delivered, const QString& target)
{
    if (!QFileInfo(delivered).isDir())
        return QFile::copy(delivered, target);
    std::error_code error;
    std::filesystem::copy(delivered.toStdString(), target.toStdString(), std::filesystem::copy_options::recursive,
                          error);
    return !error;
}

void tellMissingAndSkipped(const Platform::Services& services, const Reception& reception)
{
    if (reception.missing.isEmpty() && reception.skipped.isEmpty())
        return;
    QStringList lines;
    if (!reception.missing.isEmpty()) {
        NorvikLog(7, "filepromise: {} files were missing: {}", reception.missing.size(),
                  reception.missing.join(QStringLiteral(", ")));
        lines << QStringLiteral("These files did not arrive: %1").arg(reception.missing.join(QStringLiteral(", ")));
    }
    if (!reception.skipped.isEmpty()) {
        NorvikLog(7, "filepromise: {} files skipped due to duplicate filenames: {}", reception.skipped.size(),
                  reception.skipped.join(QStringLiteral(", ")));
        lines << QStringLiteral("These files were left out because another file of the same name came first: %1")
                     .arg(reception.skipped.join(QStringLiteral(", ")));
    }
    if (services.alerts)
        CommandSupport::ask(services, QStringLiteral("Some dragged files were not added"),
                            lines.join(QStringLiteral("\n\n")), {QStringLiteral("OK")},
                            QStringLiteral("droppedFilesMissing"));
}

QStringList localFiles(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

} // namespace

QUrl PasteboardDropPaste::createDropDestURL()
{
    return OCUtils::uniqueTemporaryFolderURL();
}

QUrl PasteboardDropPaste::prepareDestFolderForDropOnFolder(const GuiDavObjectPtr& destination)
{
    const QUrl url = createDropDestURL();
    if (url.isEmpty())
        return {};
    NorvikLog(3, "Temporary Drag folder: {}", url.toLocalFile());
    QDir folder(url.toLocalFile());
    for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QFileInfo(folder.filePath(entry)).isDir() ? (void)QDir(folder.filePath(entry)).removeRecursively()
                                                  : (void)folder.remove(entry);
    // No placeholders for the names the destination already takes: a file promised under such a name would
    // arrive renamed ("Plan 1.txt") and go up as a new document without a word, where a namesake dropped from
    // a file manager is asked about (a new version or nothing) before anything is sent. Under its own name it
    // takes that road too.
    (void)destination;
    return url;
}

QThreadPool& PasteboardDropPaste::workQueue()
{
    static QThreadPool* queue = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *queue;
}

bool PasteboardDropPaste::acceptFilePromises(const QMimeData* data, const GuiDavObjectPtr& destination,
                                             GuiActionController* controller)
{
    const QStringList names = promisedFileNames(data);
    GuiDavClient* client = controller ? controller->davClient() : nullptr;
    if (names.isEmpty() || !client || !destination)
        return false;
    NorvikLog(3, "filepromise: filenames {}", names.join(QStringLiteral(", ")));
    const QUrl folder = prepareDestFolderForDropOnFolder(destination);
    if (folder.isEmpty())
        return false;
    const Platform::Services services = client->services();
    auto progress = CommandSupport::progressSheet(controller);
    auto canceller = std::make_shared<FilePromiseCanceller>(folder, progress, &workQueue());
    if (progress) {
        progress->startWithTitle(QStringLiteral("Waiting for dragged files"), [canceller] { canceller->cancel(); });
        progress->setIndeterminate(true);
    }
    NorvikLog(3, "filepromise: Requesting files at {}", folder.toLocalFile());
    // Another window's drag writes its files when asked, showing its own transfer and waiting for it: that is
    // asked once the drop has returned. Another program's files come with the drop's data. A file the
    // source could not write is not listed.
    const std::function<QList<QUrl>()> request = DavObjectPasteboardWriter::promisedFilesRequest(data);
    QStringList sources;
    if (!request)
        sources = localFiles(data->urls());

    QPointer<GuiActionController> guarded(controller);
    auto finished = [guarded, destination, canceller, services](const std::shared_ptr<Reception>& reception) {
        if (canceller->isCancelled())
            return;
        if (!reception->error.isEmpty()) {
            // The first error ends the drop: nothing of it is uploaded.
            canceller->cancel();
            if (canceller->progress())
                canceller->progress()->error(QStringLiteral("Error retrieving file"), reception->error);
            return;
        }
        if (canceller->progress())
            canceller->progress()->finish();
        if (!reception->received.isEmpty() && guarded)
            doDropDocuments(reception->received, destination, guarded, true);
        else
            QDir(canceller->destFolder().toLocalFile()).removeRecursively();
        tellMissingAndSkipped(services, *reception);
    };
    auto receive = [names, canceller, finished, services](const QStringList& sources) {
        workQueue().start([names, sources, canceller, finished, services] {
            auto reception = std::make_shared<Reception>();
            const QDir drop(canceller->destFolder().toLocalFile());
            QStringList takenNames;
            for (const QString& name : names) {
                if (canceller->isCancelled())
                    return;
                const QString safe = safeName(name);
                const auto delivered =
                    std::find_if(sources.begin(), sources.end(),
                                 [&safe](const QString& path) { return QFileInfo(path).fileName() == safe; });
                if (delivered == sources.end()) {
                    NorvikLog(7, "filepromise: Missing or incomplete file: {}", name);
                    reception->missing << name;
                    continue;
                }
                if (takenNames.contains(safe, Qt::CaseInsensitive)) {
                    NorvikLog(7, "filepromise: Dropped file skipped because it is a duplicate: {}", name);
                    reception->skipped << name;
                    continue;
                }
                // The drop folder is fresh, and a second file of one name was left out above.
                const QString target = drop.filePath(safe);
                if (!copyDelivered(*delivered, target)) {
                    NorvikLog(7, "filepromise: Error receiving promised files:{}: {}", name, *delivered);
                    reception->error = QStringLiteral("The file \"%1\" could not be received.").arg(name);
                    break;
                }
                NorvikLog(3, "filepromise: File finished writing: {}", target);
                reception->received << target;
                takenNames << safe;
            }
            NorvikLog(3, "filepromise: Processed last promise");
            services.mainThread->post([finished, reception] { finished(reception); });
        });
    };
    if (!request) {
        receive(sources);
        return true;
    }
    services.mainThread->post([request, receive, canceller] {
        if (canceller->isCancelled())
            return;
        const QStringList written = localFiles(request());
        if (!canceller->isCancelled())
            receive(written);
    });
    return true;
}

} // namespace VelLox::App
