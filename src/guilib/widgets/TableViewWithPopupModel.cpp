/*
 * Presents the table's rows to Qt views without storing any of them: the row comes from the
 * table's data by index, the cell from that row by its column's tag. Edited text goes back through
 * the table's setObjectValue, while a tick is written straight into its cell. A drag carries row
 * numbers alone, and the drop hands the first of them to the table's acceptDrop. Nothing here
 * watches the data, so after rows are added or removed, reload() has to run before views see the
 * new count.
 */
#include "guilib/widgets/TableViewWithPopupModel.h"

#include "guilib/widgets/TableViewWithPopup.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace VelLox::Gui {

TableViewWithPopupModel::TableViewWithPopupModel(TableViewWithPopup* table)
    : QAbstractTableModel(table), m_table(table)
{
}

void TableViewWithPopupModel::reload()
{
    // The data has already changed by now; the empty reset makes attached views discard their
    // indexes and selection and ask for everything again.
    beginResetModel();
    endResetModel();
}

void TableViewWithPopupModel::reloadCell(int row, int column)
{
    // index() checks both numbers against the present counts, so a position outside the table
    // gives an invalid index and no signal.
    const QModelIndex cell = index(row, column);
    if (cell.isValid())
        Q_EMIT dataChanged(cell, cell);
}

int TableViewWithPopupModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children: a valid parent must answer 0, or the table would look like a tree.
    return parent.isValid() ? 0 : m_table->tableData()->count();
}

int TableViewWithPopupModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table->columns().size());
}

QVariant TableViewWithPopupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const auto row = m_table->tableData()->getRow(index.row());
    const int tag = m_table->columns().at(index.column()).tag;
    if (!row)
        return {};
    switch (role) {
    case Qt::DecorationRole:
        return tag == TableViewWithPopup::StatusColumnTag ? QVariant(m_table->statusImage(index.row(), false))
                                                          : QVariant();
    case ValidRole:
        return row->isValid();
    case Qt::CheckStateRole: {
        // An empty variant means no box at all, so a row lacking this cell shows none. Any value
        // but "1", an empty one included, shows as unticked.
        const auto cell = tag >= 0 && m_table->columns().at(index.column()).checkBox ? row->getCell(tag) : nullptr;
        return cell ? QVariant(cell->value() == QLatin1String("1") ? Qt::Checked : Qt::Unchecked) : QVariant();
    }
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // Without this the stored "1" or "0" would be drawn as text beside the box.
        if (m_table->columns().at(index.column()).checkBox)
            return {};
        const auto cell = tag >= 0 ? row->getCell(tag) : nullptr;
        return cell ? QVariant(cell->value()) : QVariant();
    }
    case Qt::ToolTipRole:
        return m_table->tooltipFor(index.row(), index.column());
    default:
        return {};
    }
}

bool TableViewWithPopupModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (role == Qt::CheckStateRole && m_table->columns().at(index.column()).checkBox) {
        const auto row = m_table->tableData()->getRow(index.row());
        const auto cell = row ? row->getCell(m_table->columns().at(index.column()).tag) : nullptr;
        if (!cell)
            return false;
        // Qt::Checked is 2, so 2 stores "1", while 0 and the partial state 1 both store "0".
        cell->setValue(value.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    return m_table->setObjectValue(value, index.column(), index.row());
}

QVariant TableViewWithPopupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_table->columns().size())
        return {};
    return m_table->columns().at(section).title;
}

Qt::ItemFlags TableViewWithPopupModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the area outside the cells; it must accept drops for a row to
    // be dropped there.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    const int tag = m_table->columns().at(index.column()).tag;
    const auto row = m_table->tableData()->getRow(index.row());
    // Only a cell the row really has can be changed. Tick columns are checkable but not editable,
    // so no text editor opens on them.
    if (tag >= 0 && row && row->getCell(tag))
        flags |= m_table->columns().at(index.column()).checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

QStringList TableViewWithPopupModel::mimeTypes() const
{
    return {TableViewWithPopup::dragType()};
}

QMimeData* TableViewWithPopupModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    // The indexes come one per cell, so a row with three selected cells would otherwise be listed
    // three times.
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    // Ascending order makes the topmost row the one that moves, since the drop takes the front:
    // rows picked as 4, 2 are sent as 2, 4 and row 2 moves.
    std::sort(rows.begin(), rows.end());
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << rows;
    auto* data = new QMimeData;
    data->setData(TableViewWithPopup::dragType(), encoded);
    return data;
}

bool TableViewWithPopupModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                              const QModelIndex&) const
{
    return data && data->hasFormat(TableViewWithPopup::dragType());
}

bool TableViewWithPopupModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                           const QModelIndex& parent)
{
    if (!data || !data->hasFormat(TableViewWithPopup::dragType()))
        return false;
    QDataStream stream(data->data(TableViewWithPopup::dragType()));
    QList<int> rows;
    stream >> rows;
    if (rows.isEmpty())
        return false;
    // Between two rows Qt gives the row below the gap; on a cell it gives -1 and that cell as
    // parent; on empty space it gives neither, so with 5 rows the target is 5, past the last.
    const int target = row >= 0 ? row : parent.isValid() ? parent.row() : rowCount();
    return m_table->acceptDrop(rows.front(), target);
}

Qt::DropActions TableViewWithPopupModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

} // namespace VelLox::Gui
