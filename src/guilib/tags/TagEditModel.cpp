/*
 * Holds the tag-entry rows for the views, answers their questions about each cell and carries out
 * reordering by drag. Changes to the list itself sit between Qt's begin and end calls so that
 * views and persistent indexes follow, while a change inside a row object is announced through
 * rowChanged. A drag starts in mimeData, which stamps the data with this model's address.
 * canDropMimeData checks that stamp and the row index, and dropMimeData then moves the row and
 * emits rowDragged.
 */
#include "guilib/tags/TagEditModel.h"

#include "guilib/tags/TagEditRowPasteboardWriter.h"
#include "guilib/tags/TagValueRange.h"

#include <QtCore/QMimeData>

namespace VelLox::Gui {

namespace {

// Marks a drag as coming from this very table.
const char* const SourceProperty = "tagEditSource";

} // namespace

void TagEditModel::setRows(const QList<TagEditRowPtr>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void TagEditModel::appendRow(const TagEditRowPtr& row)
{
    // The old size is both the first and last new row: with 3 rows present, the new one is row 3.
    // This has to be announced before the list grows.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(row);
    endInsertRows();
}

void TagEditModel::removeRowObject(const TagEditRowPtr& row)
{
    const int index = indexOfRow(row.get());
    if (index < 0)
        return;
    beginRemoveRows({}, index, index);
    m_rows.removeAt(index);
    endRemoveRows();
}

int TagEditModel::indexOfRow(const TagEditRow* row) const
{
    // Rows are compared by object address, so two rows with the same tag and value stay distinct.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].get() == row)
            return i;
    }
    return -1;
}

void TagEditModel::rowChanged(int row)
{
    // An index outside the list is ignored, so the -1 from indexOfRow can be passed straight in.
    if (row >= 0 && row < m_rows.size())
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

QString TagEditModel::validityToolTip(const TagEditRow& row)
{
    // The order of the tests decides which text wins: a kept value is explained even when the row
    // counts as valid, and a missing mandatory value is reported before the range.
    if (row.isKeptValue())
        return keptValueToolTip(row.tagValue(), row.tagName(), row.choices() && !row.choices()->isEmpty());
    if (row.isValid())
        return {};
    if (row.tagValue().isEmpty() && row.isMandatory())
        return tr("Required Value");
    if (const QString range = tagValueRange(row.propertyDef().get()); !range.isEmpty())
        return tr("%1 takes a whole number, %2.").arg(row.tagName(), range);
    return tr(
        "Validation failed... one of\n * Invalid Characters\n * Outside range or\n * Doesn't match pattern");
}

QString TagEditModel::keptValueToolTip(const QString& value, const QString& tagLabel, bool isList)
{
    const QString text = isList ? tr("\"%1\" is no longer one of the values of %2. It is kept as it is until "
                                     "you choose another.")
                                : tr("\"%1\" is no longer a valid value of %2. It is kept as it is until you "
                                     "change it.");
    // One arg call fills both places, so a value that itself contains %2 is shown unchanged;
    // chained calls would put the tag label into it.
    return text.arg(value, tagLabel);
}

int TagEditModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TagEditModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TagEditModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TagEditRow& row = *m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == NameColumn)
            return row.tagName();
        if (index.column() == ValueColumn)
            return row.tagValue();
        return {};
    case Qt::ToolTipRole:
        if (index.column() == NameColumn && row.propertyDef())
            return row.propertyDef()->tooltip();
        if (index.column() == ValidateColumn)
            return validityToolTip(row);
        return {};
    case Qt::SizeHintRole:
        return QSize(-1, int(row.height()));
    default:
        return {};
    }
}

Qt::ItemFlags TagEditModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the space between and below the rows. Only it accepts drops, so
    // a row cannot be dropped onto another row.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TagEditModel::mimeTypes() const
{
    return TagEditRowPasteboardWriter::pasteboardTypes();
}

QMimeData* TagEditModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    // A selected row can supply several indexes, one per column; the first one's row is the one
    // dragged.
    const int first = indexes.first().row();
    auto* data = new QMimeData;
    TagEditRowPasteboardWriter(m_rows.value(first) ? m_rows[first]->tagName() : QString(), first)
        .writeTo(*data);
    data->setProperty(SourceProperty, QVariant::fromValue(quintptr(this)));
    return data;
}

Qt::DropActions TagEditModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions TagEditModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool TagEditModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                   const QModelIndex& parent) const
{
    if (!data || parent.isValid() || action != Qt::MoveAction)
        return false;
    // Without the property the value reads as 0, which never equals this model's address, so
    // foreign drags are refused.
    if (data->property(SourceProperty).value<quintptr>() != quintptr(this))
        return false;
    const int from = TagEditRowPasteboardWriter::readIndex(*data);
    return from >= 0 && from < m_rows.size();
}

bool TagEditModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const int from = TagEditRowPasteboardWriter::readIndex(*data);
    // A drop below the last row arrives as -1 and means the end of the list.
    const int before = row < 0 || row > m_rows.size() ? int(m_rows.size()) : row;
    // Taking the row out shifts the later ones up by one. Row 3 dropped at 1 lands at 1; row 1
    // dropped at 2 gives 1, so it stays put.
    const int to = before > from ? before - 1 : before;
    if (to != from) {
        // Qt wants the destination as counted before the move, hence `before` here but `to` for
        // the list. It also refuses a move onto the same place, which the test above rules out.
        beginMoveRows({}, from, from, {}, before);
        m_rows.move(from, to);
        endMoveRows();
    }
    // Emitted even when the row stayed where it was, with both numbers equal.
    Q_EMIT rowDragged(from, to);
    return true;
}

} // namespace VelLox::Gui
