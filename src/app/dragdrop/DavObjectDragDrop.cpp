/*
 * Turns the private drag data back into objects of one connection and decides whether they may be
 * dropped on a target. Text from the mime data becomes URLs, then objects looked up through the
 * client, and the drop rule then works on those objects alone. No state is kept between calls, so
 * the data is parsed and looked up afresh on every question.
 */
#include "app/dragdrop/DavObjectDragDrop.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/Pasteboard.h"
#include "platform/QtPasteboard.h"

#include <QMimeData>

#include <algorithm>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// Only whole URLs of this connection's server (the connection takes a bare path as its own).
GuiDavObjectPtr objectOnServer(const QUrl& url, GuiDavClient* server)
{
    // A bare path such as /docs/a.txt is a valid QUrl with an empty host, so the validity test
    // alone would let it through.
    if (!server || !url.isValid() || url.host().isEmpty())
        return nullptr;
    return server->davObjectFromUrl(QString::fromUtf8(url.toEncoded()));
}

} // namespace

QList<QUrl> DavObjectDragDrop::davObjectUrls(const QMimeData* data)
{
    QList<QUrl> urls;
    if (!data || !data->hasFormat(Platform::Pasteboard::davObjectMimeType()))
        return urls;
    const QString lines = QString::fromUtf8(data->data(Platform::Pasteboard::davObjectMimeType()));
    // The lines hold percent-encoded URLs. Reading them as encoded keeps an escaped slash (%2F)
    // inside a name from becoming a path separator.
    for (const QString& line : Platform::QtPasteboard::davObjectLines(lines))
        urls.append(QUrl::fromEncoded(line.toUtf8()));
    return urls;
}

QList<GuiDavObjectPtr> DavObjectDragDrop::davObjectsFromPasteboard(const QMimeData* data,
                                                                   GuiDavClient* server)
{
    QList<GuiDavObjectPtr> objects;
    for (const QUrl& url : davObjectUrls(data)) {
        if (auto object = objectOnServer(url, server))
            objects.append(object);
        else
            NorvikLog(3, "No object for dragged URL {}", QString::fromUtf8(url.toEncoded()));
    }
    return objects;
}

bool DavObjectDragDrop::pasteboardContainsDavObjectsOnServer(const QMimeData* data, GuiDavClient* server)
{
    const QList<QUrl> urls = davObjectUrls(data);
    // Stops at the first URL that resolves and, unlike collecting the objects, logs nothing for
    // those that do not.
    return std::any_of(urls.begin(), urls.end(),
                       [server](const QUrl& url) { return objectOnServer(url, server) != nullptr; });
}

bool DavObjectDragDrop::pasteboardCanDropOnTarget(const QMimeData* data, const GuiDavObjectPtr& target,
                                                  GuiDavClient* server)
{
    // URLs that did not resolve are already left out here: a mixed drag is judged by the remaining
    // objects, and one with none left is refused as empty.
    return canDrop(davObjectsFromPasteboard(data, server), target);
}

bool DavObjectDragDrop::isDirectlyIn(const GuiDavObjectPtr& object, const GuiDavObjectPtr& folder)
{
    if (!object || !folder)
        return false;
    const auto parent = object->parent();
    // Equal URLs are enough when the two are not recognised as the same object.
    return parent && (parent->isDavObject(folder.get()) || parent->url() == folder->url());
}

GuiDavObjectPtr DavObjectDragDrop::withinItself(const QList<GuiDavObjectPtr>& objects,
                                                const GuiDavObjectPtr& target)
{
    if (!target)
        return nullptr;
    // With /a/b dragged, the targets /a/b, /a/b/c and /a all return it, while /a/d does not. Null
    // entries are passed over.
    for (const auto& object : objects)
        if (object && (object->isDavObject(target.get()) || target->isDescendantOf(object.get()) ||
                       isDirectlyIn(object, target)))
            return object;
    return nullptr;
}

bool DavObjectDragDrop::canDrop(const QList<GuiDavObjectPtr>& objects, const GuiDavObjectPtr& target)
{
    if (!target || objects.isEmpty() || !target->isCollection() || target->isInTrashHierarchy())
        return false;
    if (const auto inside = withinItself(objects, target)) {
        NorvikLog(7, "Dragging within itself: {}", inside->baseName());
        return false;
    }
    // Entries must not be null from here on, as each one is read without a test.
    for (const auto& object : objects) {
        if (object->isInTrashHierarchy())
            return false;
        const QString name = object->baseName();
        const auto sameName = [&name](const GuiDavObjectPtr& other) {
            return other->baseName().compare(name, Qt::CaseInsensitive) == 0;
        };
        // The count includes the object itself, so 1 is the normal result. "Report.txt" beside
        // "report.TXT" gives 2 and refuses the whole drag.
        if (std::count_if(objects.begin(), objects.end(), sameName) > 1) {
            NorvikLog(7, "Duplicate file being dragged: {}", name);
            return false;
        }
    }
    return true;
}

} // namespace VelLox::App
