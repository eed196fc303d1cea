#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QString>

#include <QUrl>

#include <chrono>
#include <functional>

class QMimeData;

namespace VelLox::Gui {
class DragTaskRunner;
} // namespace VelLox::Gui

namespace VelLox::App {

// What one dragged server object puts on the drag: its URL under the private type, and, where other
// programs may take the drag, as text. The runner will write the object's file when a program asks for it
// (files written on drop come with the rest of drag and drop). Main thread.
class DavObjectPasteboardWriter
{
public:
    // `delegate` is not owned.
    DavObjectPasteboardWriter(Gui::GuiDavObjectPtr object, Gui::DragTaskRunner* delegate);

    // The names of the files a drag out promises, one a line: a receiver learns what it will get without
    // asking for the files, which would start their downloads.
    static QString promisedFilesMimeType() { return QStringLiteral("application/x-vellox-promised-files"); }

    const Gui::GuiDavObjectPtr& davObject() const { return m_davObject; }
    Gui::DragTaskRunner* delegate() const { return m_delegate; }

    // The drag of all the writers as one change; owned by the caller. `outside`: other programs may take
    // it, so it also carries formats they read. A request for the promised files waits, serving events,
    // for the runner's answers, but gives up once the runner has not answered for `longestSilence`.
    static QMimeData* mimeData(const QList<DavObjectPasteboardWriter>& writers, bool outside,
                               std::chrono::milliseconds longestSilence = std::chrono::minutes(10));

    // For a drag made by `mimeData` in this process: what asks for its promised files as its URL list would,
    // to be called once the drop has returned, as the request waits for the files. It holds nothing of the
    // drag's data, which Qt may delete by then. Empty for any other drag.
    static std::function<QList<QUrl>()> promisedFilesRequest(const QMimeData* data);

private:
    Gui::GuiDavObjectPtr m_davObject;
    Gui::DragTaskRunner* m_delegate;
};

} // namespace VelLox::App
