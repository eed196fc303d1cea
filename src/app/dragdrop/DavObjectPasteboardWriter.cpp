#include "app/dragdrop/DavObjectPasteboardWriter.h"

#include "platform/QtPasteboard.h"

#include <QMimeData>

namespace VelLox::App {

using namespace VelLox::Gui;

DavObjectPasteboardWriter::DavObjectPasteboardWriter(GuiDavObjectPtr object, DragTaskRunner* delegate)
    : m_davObject(std::move(object)), m_delegate(delegate)
{
}

QMimeData* DavObjectPasteboardWriter::mimeData(const QList<DavObjectPasteboardWriter>& writers, bool outside)
{
    Platform::PasteboardItems items;
    QStringList lines;
    for (const auto& writer : writers) {
        items.davObjects.append(QUrl(writer.davObject()->url()));
        lines << writer.davObject()->url();
    }
    if (outside)
        items.text = lines.join(QLatin1Char('\n'));
    return Platform::QtPasteboard::mimeData(items);
}

} // namespace VelLox::App
