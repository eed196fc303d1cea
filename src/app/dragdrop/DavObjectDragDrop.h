#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QUrl>

class QMimeData;

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

// Server objects on a drag or the clipboard: one URL a line under the private type
// (Platform::Pasteboard::davObjectMimeType). Main thread.
class DavObjectDragDrop
{
public:
    // The URLs under the private type, in order; empty without it.
    static QList<QUrl> davObjectUrls(const QMimeData* data);
    // The objects of `server` those URLs name; a URL without an object is skipped (and logged).
    static QList<Gui::GuiDavObjectPtr> davObjectsFromPasteboard(const QMimeData* data,
                                                                Gui::GuiDavClient* server);
    // At least one object of `server` is on it.
    static bool pasteboardContainsDavObjectsOnServer(const QMimeData* data, Gui::GuiDavClient* server);
    // The drop rule applied to the objects of `server` on it.
    static bool pasteboardCanDropOnTarget(const QMimeData* data, const Gui::GuiDavObjectPtr& target,
                                          Gui::GuiDavClient* server);
    // `object`'s parent is `folder`: a move or copy there would meet the object itself as its namesake.
    static bool isDirectlyIn(const Gui::GuiDavObjectPtr& object, const Gui::GuiDavObjectPtr& folder);
    // The first object that is the target, holds it, or lies directly in it; null when none does. Every drop
    // target and the move-or-copy request itself refuse such a request.
    static Gui::GuiDavObjectPtr withinItself(const QList<Gui::GuiDavObjectPtr>& objects,
                                             const Gui::GuiDavObjectPtr& target);
    // Objects may go into a folder outside the trash that is neither one of them, nor below one, nor
    // already their parent; none may come from the trash, and no two may share a name (ignoring case).
    static bool canDrop(const QList<Gui::GuiDavObjectPtr>& objects, const Gui::GuiDavObjectPtr& target);
};

} // namespace VelLox::App
