/*
 * Carries a row's index through a drag as decimal text under a private type, with the tag name as
 * plain text beside it. writeTo and readIndex must agree on that format.
 */
#include "guilib/tags/TagEditRowPasteboardWriter.h"

#include <QtCore/QMimeData>

namespace VelLox::Gui {

const QString TagEdit_DragType = QStringLiteral("application/x-vellox-tagedit");

QStringList TagEditRowPasteboardWriter::pasteboardTypes()
{
    return {QStringLiteral("text/plain"), TagEdit_DragType};
}

void TagEditRowPasteboardWriter::writeTo(QMimeData& data) const
{
    data.setText(m_name);
    data.setData(TagEdit_DragType, QByteArray::number(m_index));
}

int TagEditRowPasteboardWriter::readIndex(const QMimeData& data)
{
    if (!data.hasFormat(TagEdit_DragType))
        return -1;
    bool ok = false;
    const int index = data.data(TagEdit_DragType).toInt(&ok);
    // Text that is not a number gives -1, but a negative number passes through, so callers check
    // the range themselves.
    return ok ? index : -1;
}

} // namespace VelLox::Gui
