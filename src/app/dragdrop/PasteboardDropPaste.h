#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QUrl>

class QMimeData;
class QThreadPool;
class QWidget;

namespace VelLox::Gui {
class GuiActionController;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

// Drops and pastes onto server objects, looked at in a fixed order: server objects of the same connection
// are moved or copied, files promised by another VelLox window (another server's objects) are received into
// a private drop folder, and local files are uploaded or appended to a document. Main thread, except
// doDropDocuments.
class PasteboardDropPaste
{
public:
    // The types a server view registers for, in the order validation takes them.
    static QStringList acceptedPasteboardTypes();

    // A drop from a view: the drop point is the pointer's place in the controller's window.
    static bool acceptDrop(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                           Gui::GuiActionController* controller, int behaviour);
    // A drop or paste whose questions open at `dropLocation` in `dropView`.
    static bool acceptDropAt(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                             Gui::GuiActionController* controller, QWidget* dropView, const QPoint& dropLocation,
                             int behaviour);
    static bool acceptDavObjectDrop(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                                    Gui::GuiActionController* controller, QWidget* dropView,
                                    const QPoint& dropLocation, int behaviour);
    // Local files of the drag: uploaded, never deleted. True when there was at least one.
    static bool acceptFileUrls(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                               Gui::GuiActionController* controller);
    // What the kinds above did not take: files promised the older way (the platform's drag says whether a
    // drag promises any; the desktop's drags never do), else NO.
    static bool acceptLegacyDrop(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                                 Gui::GuiActionController* controller);
    // Hands local files to "Drop Files"; `deleteAfterUpload` only for files of a temporary drop folder.
    // Any thread: off the main thread the command runs half a second later on it.
    static void doDropDocuments(const QStringList& paths, const Gui::GuiDavObjectPtr& destination,
                                Gui::GuiActionController* controller, bool deleteAfterUpload);

    // There is a destination, the connection is up, the destination is not in the trash and the user may
    // write to it.
    static bool isValidDropDestination(const Gui::GuiDavObjectPtr& destination, Gui::GuiDavClient* client);
    static bool canDrop(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                        Gui::GuiDavClient* client);
    static bool canDropLocal(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                             Gui::GuiDavClient* client);
    // Reads the names of promised files, never their content: asking for the files would start the
    // source's downloads while the pointer moves.
    static bool canDropExternal(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                                Gui::GuiDavClient* client);
    static bool canAppendFilePromise(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                                     Gui::GuiDavClient* client);
    // The local file URLs of the drag, in order (other URLs are left out).
    static QList<QUrl> fileUrlsFromPasteboard(const QMimeData* data);
    // The names of the files a VelLox drag promises, one a line; empty without the promise type.
    static QStringList promisedFileNames(const QMimeData* data);
    // No mail program hands its message list over on Linux: always NO.
    static bool isAppleMail(const QMimeData* data);

    // Reception of promised files (PasteboardDropPasteReceive.cpp).
    // A new private temporary folder; empty when it cannot be made.
    static QUrl createDropDestURL();
    // A fresh, empty drop folder; empty when it cannot be made. It holds nothing for the destination's own
    // names: a received namesake keeps its name and meets the upload's name-clash question.
    static QUrl prepareDestFolderForDropOnFolder(const Gui::GuiDavObjectPtr& destination);
    // One worker for the whole process, one operation at a time.
    static QThreadPool& workQueue();
    static bool acceptFilePromises(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                                   Gui::GuiActionController* controller);
    // Files promised the older way (PasteboardDropPasteOlder.cpp): asks their source to write them into a
    // drop folder and waits, serving events, until each has stopped growing or the drop time-out has passed.
    // YES once the wait has begun (its end uploads the files, or warns of the time-out), NO when no drop
    // folder can be made or nothing arrived without waiting.
    static bool acceptLegacyPromisedFileDrop(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                                             Gui::GuiActionController* controller);
};

} // namespace VelLox::App
