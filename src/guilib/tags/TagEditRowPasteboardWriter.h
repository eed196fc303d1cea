#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class QMimeData;

namespace VelLox::Gui {

// The private type of tag-table row drags.
extern const QString TagEdit_DragType;

// Puts one dragged tag-table row on the drag's data: its index under the private type, its name as text.
class TagEditRowPasteboardWriter
{
public:
    TagEditRowPasteboardWriter(QString name, int index) : m_name(std::move(name)), m_index(index) {}

    static QStringList pasteboardTypes();
    void writeTo(QMimeData& data) const;
    // The index a drag carries; -1 when it carries none.
    static int readIndex(const QMimeData& data);

    int index() const { return m_index; }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    int m_index;
};

} // namespace VelLox::Gui
