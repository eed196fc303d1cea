#include "app/dragdrop/DavObjectDragDrop.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Pasteboard.h"

#include <QMimeData>

#include <algorithm>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// Only whole URLs of this connection's server (the connection takes a bare path as its own).
GuiDavObjectPtr objectOnServer(const QUrl& url, GuiDavClient* server)
{
    if (!server || !url.isValid() || url.host().isEmpty())
        return nullptr;
    return server->davObjectFromUrl(url.toString());
}

} // namespace

QList<QUrl> DavObjectDragDrop::davObjectUrls(const QMimeData* data)
{
    QList<QUrl> urls;
    if (!data || !data->hasFormat(Platform::Pasteboard::davObjectMimeType()))
        return urls;
    const QString lines = QString::fromUtf8(data->data(Platform::Pasteboard::davObjectMimeType()));
    for (const QString& line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        urls.append(QUrl(line.trimmed()));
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
            NorvikLog(3, "No object for dragged URL {}", url.toString());
    }
    return objects;
}

bool DavObjectDragDrop::pasteboardContainsDavObjectsOnServer(const QMimeData* data, GuiDavClient* server)
{
    const QList<QUrl> urls = davObjectUrls(data);
    return std::any_of(urls.begin(), urls.end(),
                       [server](const QUrl& url) { return objectOnServer(url, server) != nullptr; });
}

} // namespace VelLox::App
