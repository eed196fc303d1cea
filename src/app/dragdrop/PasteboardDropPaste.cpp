/*
 * Decides whether dragged or pasted data may land on a server object, and then starts the move,
 * copy, append or upload. canDrop() only answers the question, while the accept methods try one
 * kind of data after another and stop at the first that takes it; a false from one means "try the
 * next". Local files end up in doDropDocuments(), which as a rule puts the command off until the
 * drop has returned. The state may change in between, so the deferred command checks its
 * destination and connection again before it uploads.
 */
#include "app/dragdrop/PasteboardDropPaste.h"

#include "app/dragdrop/DavObjectDragDrop.h"
#include "app/dragdrop/DavObjectPasteboardWriter.h"
#include "app/dragdrop/GuiAction_dropFiles.h"
#include "app/movecopy/MoveCopyInvoker.h"
#include "common/FileName.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/Alerts.h"
#include "platform/Drag.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"

#include <QCursor>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <chrono>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
// A command made off the main thread waits this long on it, so the drop that caused it has ended.
constexpr std::chrono::milliseconds kOffMainThreadDelay{500};

std::string text(const QString& value)
{
    return value.toStdString();
}

// Files inside the connection's working area are its own working copies: dropping them back would upload a
// document onto itself. A path test, so "~/VelLox/host2" is not taken for "~/VelLox/host".
bool isInWorkingArea(const QString& path, GuiDavClient* client)
{
    // A null object asks for the root of the whole working area. Without a root no path can lie
    // inside it.
    const QString root = client->localPathOfDavObject(nullptr);
    if (root.isEmpty())
        return false;
    return DavClient::FileUtils::isPathBelow(FileName(text(root)), FileName(text(path)));
}

// The first of the accepted types, other than server objects, that the drag offers.
QString firstExternalType(const QMimeData* data)
{
    if (!data)
        return {};
    const QStringList offered = data->formats();
    // The accepted types set the order, not the drag: one that offers both a URL list and promised
    // files is taken as promised files, whichever it names first.
    for (const QString& type : PasteboardDropPaste::acceptedPasteboardTypes()) {
        if (type != Platform::Pasteboard::davObjectMimeType() && offered.contains(type))
            return type;
    }
    return {};
}

bool canDropFilesOnDocument(const QList<QUrl>& files, const GuiDavObjectPtr& destination, GuiDavClient* client)
{
    NorvikLog(3, "Dropping on checked out file: {}", text(destination->baseName()));
    // A document can take only one file as its new version, so a drop of two is refused before
    // their paths are compared.
    if (files.size() != 1)
        return false;
    const QString dropped = files.first().toLocalFile();
    const QString local = client->localPathOfDavObject(destination);
    NorvikLog(3, "dropping {} on {}", text(dropped), text(local));
    if (destination->isCheckedOut() && QFileInfo(local) == QFileInfo(dropped)) {
        NorvikLog(3, "Checked out file can be checked in");
        return true;
    }
    if (client->canAppend(dropped, destination)) {
        NorvikLog(3, "Allowing drop on document because same extension: {} => {}", text(dropped),
                  text(destination->baseName()));
        return true;
    }
    return false;
}

// Where the pointer is in the controller's window: the place a question about the drop opens.
QWidget* dropViewOf(GuiActionController* controller, QPoint* location)
{
    QWidget* view = controller ? controller->mainWindow() : nullptr;
    // Without a window the location is left as the caller set it, which for acceptDrop() is (0,
    // 0).
    if (view)
        *location = view->mapFromGlobal(QCursor::pos());
    return view;
}

// A drop's command, run once the drop has returned. What it needs is looked at again then: meanwhile the pane
// or its window may have gone, the connection closed (its release serves events, so this may run inside it)
// or the destination left the server's tree. A drop refused then uploads nothing and says why on its window.
struct DeferredDrop
{
    // The guarded pointers turn null by themselves when the pane, connection or window is
    // destroyed, so they can be tested after the wait.
    QPointer<GuiActionController> controller;
    QPointer<GuiDavClient> connection;
    QPointer<QWidget> window;
    // Copies of the services and the name: the refusal can still be worded and shown once the
    // connection object has gone.
    Platform::Services services;
    QString connectionName;
    QStringList paths;
    GuiDavObjectPtr destination;
    bool deleteAfterUpload = false;

    void operator()() const
    {
        // The command cannot be made without its controller, so this case ends with a log line
        // only.
        if (!controller) {
            NorvikLog(5, "The pane of a drop has gone: {} not added", text(paths.join(QStringLiteral(", "))));
            return;
        }
        // The connection pointer may be null by now; the name is passed beside it so that it does
        // not have to be read from the connection.
        const QString why =
            GuiAction_dropFiles::refusal(controller, connection.data(), connectionName, destination);
        if (why.isEmpty()) {
            GuiAction_dropFiles::createWithController(controller, paths, destination, deleteAfterUpload)
                ->invoke();
            return;
        }
        NorvikLog(7, "Drop of {} not run: {}", text(paths.join(QStringLiteral(", "))), text(why));
        // Nothing was uploaded, so the temporary files are not removed; the log records the folder
        // where they can be found. The test for an empty list guards first().
        if (deleteAfterUpload && !paths.isEmpty())
            NorvikLog(7, "The received files stay in {}", text(QFileInfo(paths.first()).absolutePath()));
        GuiAction_dropFiles::tellNotAdded(window, services, why);
    }
};

} // namespace

QStringList PasteboardDropPaste::acceptedPasteboardTypes()
{
    // The order matters: firstExternalType() returns the first match, so promised files must stand
    // before the URL list.
    static const QStringList types{Platform::Pasteboard::davObjectMimeType(),
                                   DavObjectPasteboardWriter::promisedFilesMimeType(), kUriList};
    return types;
}

bool PasteboardDropPaste::acceptDrop(const QMimeData* data, const GuiDavObjectPtr& destination,
                                     GuiActionController* controller, int behaviour)
{
    QPoint location;
    QWidget* view = dropViewOf(controller, &location);
    // The older promises are a last resort, tried only when none of the kinds in acceptDropAt()
    // took the data.
    if (acceptDropAt(data, destination, controller, view, location, behaviour))
        return true;
    return acceptLegacyDrop(data, destination, controller);
}

bool PasteboardDropPaste::acceptDropAt(const QMimeData* data, const GuiDavObjectPtr& destination,
                                       GuiActionController* controller, QWidget* dropView,
                                       const QPoint& dropLocation, int behaviour)
{
    if (!data || !controller)
        return false;
    // Offering the server object type is not enough: if acceptDavObjectDrop() declines, the same
    // data is tried as promised files and then as local files.
    if (data->hasFormat(Platform::Pasteboard::davObjectMimeType()) &&
        acceptDavObjectDrop(data, destination, controller, dropView, dropLocation, behaviour))
        return true;
    if (!isAppleMail(data) && acceptFilePromises(data, destination, controller))
        return true;
    return acceptFileUrls(data, destination, controller);
}

bool PasteboardDropPaste::acceptDavObjectDrop(const QMimeData* data, const GuiDavObjectPtr& destination,
                                              GuiActionController* controller, QWidget* dropView,
                                              const QPoint& dropLocation, int behaviour)
{
    NorvikLog(3, "acceptDavObjectDrop on {}", destination ? text(destination->path()) : std::string());
    // Server objects can only go into a folder. On a document this returns false, which leaves the
    // other kinds of data in the same drag their turn.
    if (!destination || !destination->isCollection() || !controller)
        return false;
    // Objects of another connection resolve to nothing here and arrive as promised files instead.
    const QList<GuiDavObjectPtr> objects =
        DavObjectDragDrop::davObjectsFromPasteboard(data, controller->davClient());
    if (objects.isEmpty())
        return false;
    const GuiDavFolderPtr folder = destination->asCollection();
    // 0 means the user has not chosen yet, so the invoker gets the view and the point for its
    // question. Another number is taken as the method itself: a paste made with type 3 arrives
    // here as 3 and no place for a question is passed.
    if (behaviour != 0)
        MoveCopyInvoker::runWithController(controller, objects, folder, static_cast<MoveCopyMethod>(behaviour));
    else
        MoveCopyInvoker::runWithController(controller, objects, folder, dropView, dropLocation);
    // True says that the drop was taken over, not that the objects have been moved or copied.
    return true;
}

bool PasteboardDropPaste::acceptFileUrls(const QMimeData* data, const GuiDavObjectPtr& destination,
                                         GuiActionController* controller)
{
    // The same checks as while the pointer moved: a paste or drop may arrive without a validation before it.
    if (!controller || !canDropExternal(data, destination, controller->davClient()))
        return false;
    QStringList paths;
    for (const QUrl& url : fileUrlsFromPasteboard(data)) {
        NorvikLog(3, "Process URL: {}", text(url.toString()));
        paths << url.toLocalFile();
    }
    // A drag that only promises files can pass the check above and still hold no local file URL,
    // so the list may be empty here.
    if (paths.isEmpty())
        return false;
    // These are the user's own files, not received copies, so they must outlive the upload.
    doDropDocuments(paths, destination, controller, false);
    return true;
}

bool PasteboardDropPaste::acceptLegacyDrop(const QMimeData* data, const GuiDavObjectPtr& destination,
                                           GuiActionController* controller)
{
    NorvikLog(3, "Object based pasteboard failed: trying with pbtypes instead");
    GuiDavClient* client = controller ? controller->davClient() : nullptr;
    // The drag service is optional, as are the controller and its connection; if one is missing,
    // the data counts as unhandled.
    Platform::Drag* drag = client ? client->services().drag : nullptr;
    if (data && drag && drag->offersOlderPromises(data)) {
        NorvikLog(3, "pbtype=older file promises");
        return acceptLegacyPromisedFileDrop(data, destination, controller);
    }
    NorvikLog(3, "Unhandled pbType: {}", data ? text(data->formats().join(QStringLiteral(", "))) : std::string());
    return false;
}

void PasteboardDropPaste::doDropDocuments(const QStringList& paths, const GuiDavObjectPtr& destination,
                                          GuiActionController* controller, bool deleteAfterUpload)
{
    NorvikLog(3, "Drop Documents [{}] on {}, clean={}", text(paths.join(QStringLiteral(", "))),
              destination ? text(destination->url()) : std::string(), deleteAfterUpload);
    if (!controller)
        return;
    GuiDavClient* client = controller->davClient();
    Platform::MainThread* mainThread = client ? client->services().mainThread : nullptr;
    // Only a missing main thread service or a missing destination makes the command run at once.
    // In the other cases even a call on the main thread is posted, so the caller gets control back
    // before the command starts.
    if (!mainThread || !destination) {
        GuiAction_dropFiles::createWithController(controller, paths, destination, deleteAfterUpload)->invoke();
        return;
    }
    // The values follow the order of the fields in DeferredDrop, and a field added there needs its
    // place here too. Everything is read from the controller and client now, because both may be
    // gone when the drop runs.
    const DeferredDrop drop{
        controller, client,      controller->mainWindow(), client->services(), client->connectionName(),
        paths,      destination, deleteAfterUpload};
    // The command's questions and dialogs come once the drop has returned: the program the files came from
    // waits for the drop to end, and a loop run inside a drop has crashed a drag before.
    if (mainThread->isMainThread())
        mainThread->post(drop);
    else
        mainThread->postAfter(kOffMainThreadDelay, drop);
}

bool PasteboardDropPaste::isValidDropDestination(const GuiDavObjectPtr& destination, GuiDavClient* client)
{
    // The null tests come first because the later conditions use both pointers.
    return destination && client && client->isConnected() && !destination->isInTrashHierarchy() &&
           destination->hasPermission(DavClient::Permissions::Write);
}

bool PasteboardDropPaste::canDrop(const QMimeData* data, const GuiDavObjectPtr& destination,
                                  GuiDavClient* client)
{
    // Checked once for both kinds of data, so a destination in the trash or without write
    // permission is refused before the data is looked at.
    if (!isValidDropDestination(destination, client))
        return false;
    return canDropLocal(data, destination, client) || canDropExternal(data, destination, client);
}

bool PasteboardDropPaste::canDropLocal(const QMimeData* data, const GuiDavObjectPtr& destination,
                                       GuiDavClient* client)
{
    return DavObjectDragDrop::pasteboardCanDropOnTarget(data, destination, client);
}

// Looks first for a single promised file that can be appended, then applies the rules for local
// files, and asks last whether the destination takes a new document.
bool PasteboardDropPaste::canDropExternal(const QMimeData* data, const GuiDavObjectPtr& destination,
                                          GuiDavClient* client)
{
    if (!destination || !client)
        return false;
    const QString type = firstExternalType(data);
    if (type.isEmpty())
        return false;
    NorvikLog(3, "Pasteboard Type={}", text(type));
    // A match settles the answer at once; the put permission tested at the end is not asked for an
    // append.
    if (canAppendFilePromise(data, destination, client))
        return true;
    if (type == kUriList) {
        const QList<QUrl> files = fileUrlsFromPasteboard(data);
        if (files.isEmpty())
            return false;
        const QString root = client->localPathOfDavObject(nullptr);
        // One file from the working area refuses the whole drop: of three files with one inside
        // it, none is accepted.
        for (const QUrl& file : files) {
            if (isInWorkingArea(file.toLocalFile(), client)) {
                NorvikLog(3, "Drop disallowed because {} is below {}", text(file.toLocalFile()), text(root));
                return false;
            }
        }
        // For a document the answer is final here. Only local files dropped on a folder, and
        // promised files, go on to the permission test below.
        if (!destination->isCollection())
            return canDropFilesOnDocument(files, destination, client);
    }
    if (!client->canPutDocument(destination)) {
        NorvikLog(3, "No permission");
        return false;
    }
    NorvikLog(3, "Can drop");
    return true;
}

bool PasteboardDropPaste::canAppendFilePromise(const QMimeData* data, const GuiDavObjectPtr& destination,
                                               GuiDavClient* client)
{
    const QStringList names = promisedFileNames(data);
    // An append needs exactly one file and a document to receive it. No names, or two of them,
    // leave the decision to the other rules of canDropExternal().
    if (names.size() != 1 || !destination || !destination->isDocument() || !client)
        return false;
    NorvikLog(3, "filepromise: filenames {}", text(names.first()));
    // Only the promised name is available at this point, not a path to a file on disk.
    if (!client->canAppend(names.first(), destination))
        return false;
    NorvikLog(3, "Allowing drop on document because same extension: {} => {}", text(names.first()),
              text(destination->baseName()));
    return true;
}

QList<QUrl> PasteboardDropPaste::fileUrlsFromPasteboard(const QMimeData* data)
{
    QList<QUrl> files;
    // Null data and data without URLs both give an empty list, which the callers treat as nothing
    // to drop.
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.append(url);
    return files;
}

QStringList PasteboardDropPaste::promisedFileNames(const QMimeData* data)
{
    if (!data || !data->hasFormat(DavObjectPasteboardWriter::promisedFilesMimeType()))
        return {};
    // Empty parts are skipped so that a final line break adds no name: "a.txt\n" gives one name,
    // where a second, empty one would fail the single file test in canAppendFilePromise().
    return QString::fromUtf8(data->data(DavObjectPasteboardWriter::promisedFilesMimeType()))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// As the answer is constant, acceptDropAt() tries promised files for all data that was not taken
// as server objects.
bool PasteboardDropPaste::isAppleMail(const QMimeData*)
{
    return false;
}

} // namespace VelLox::App
