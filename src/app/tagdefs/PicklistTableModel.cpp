/*
 * Shows the picklistValues of one shared MetatagTypedef as a flat table and writes edits straight
 * back into it, keeping no copy of its own. The default is not stored in the rows: it is read and
 * set through two callbacks and matched to rows by text. A view reads through data and flags,
 * edits through setData, and reorders through mimeData, dropMimeData and moveRow, which pass row
 * numbers as comma-separated text. An edit tells the views first and emits `changed` after that,
 * so listeners find the rows already updated.
 */
#include "app/tagdefs/PicklistTableModel.h"

#include "app/tagdefs/MetatagModel.h"

#include <QMimeData>
#include <QStringList>

namespace VelLox::App {

PicklistTableModel::PicklistTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The type is shared, not copied, so edits made here reach its other holders. The reset makes
// attached views drop indexes into the previous rows; a null type leaves the table empty.
void PicklistTableModel::setType(std::shared_ptr<MetatagTypedef> type)
{
    beginResetModel();
    m_type = std::move(type);
    endResetModel();
}

// Emits nothing, so views already attached need a reload() to show another default.
void PicklistTableModel::setDefaultAccess(std::function<QString()> get,
                                          std::function<void(const QString&)> set)
{
    m_getDefault = std::move(get);
    m_setDefault = std::move(set);
}

// The empty reset is enough because rows are read live from the type.
void PicklistTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

int PicklistTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() || !m_type ? 0 : int(m_type->picklistValues.size());
}

int PicklistTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PicklistTableModel::data(const QModelIndex& index, int role) const
{
    // rowCount() is 0 without a type, so this test also guards the m_type access below.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const aPicklistValue& value = m_type->picklistValues[std::size_t(index.row())];
    const QString shown = QString::fromStdString(value.displayedValue);
    switch (index.column()) {
    case ValueColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return shown;
        break;
    case DefaultColumn:
        // Matched by text, so two rows with the same text would both be checked.
        if (role == Qt::CheckStateRole)
            return m_getDefault && m_getDefault() == shown ? Qt::Checked : Qt::Unchecked;
        break;
    case AllowColumn:
        if (role == Qt::CheckStateRole)
            return value.allow ? Qt::Checked : Qt::Unchecked;
        break;
    case IconColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString::fromStdString(value.icon);
        break;
    default:
        break;
    }
    return {};
}

QVariant PicklistTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case ValueColumn:
        return tr("Value");
    case DefaultColumn:
        return tr("Default");
    case AllowColumn:
        return tr("Selectable");
    case IconColumn:
        return tr("Icon");
    default:
        return {};
    }
}

bool PicklistTableModel::isValidValue(const QString& text)
{
    // size() counts UTF-16 units: 1024 pass, 1025 are refused.
    return !text.isEmpty() && text.size() <= 1024;
}

bool PicklistTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || !m_editable)
        return false;
    aPicklistValue& row = m_type->picklistValues[std::size_t(index.row())];
    switch (index.column()) {
    case ValueColumn: {
        if (role != Qt::EditRole)
            return false;
        const QString from = QString::fromStdString(row.displayedValue);
        const QString to = value.toString();
        // Closing an editor without a change succeeds but emits nothing, so listeners see no edit.
        if (from == to)
            return true;
        // An empty value would not be read back from the file: the row keeps its text.
        if (!isValidValue(to))
            return false;
        row.displayedValue = to.toStdString();
        // The default names a value of the list, not a text that was once in it.
        if (m_getDefault && m_setDefault && !from.isEmpty() && m_getDefault() == from)
            m_setDefault(to);
        // The range spans the value and default cells, as a rename can affect both.
        Q_EMIT dataChanged(index, this->index(index.row(), DefaultColumn));
        Q_EMIT changed();
        // A value stored apart from its text (a real value) stays what documents carry: renaming the text
        // leaves no document with a value the list no longer offers.
        if (!from.isEmpty() && row.realValue.empty())
            Q_EMIT valueRenamed(from, to);
        return true;
    }
    case DefaultColumn:
        if (role != Qt::CheckStateRole || !m_setDefault)
            return false;
        // The row that was the default gives it up; any other row becomes it.
        m_setDefault(m_getDefault() == QString::fromStdString(row.displayedValue)
                         ? QString()
                         : QString::fromStdString(row.displayedValue));
        // The check mark may have left another row, so the whole column is refreshed, not just
        // this cell.
        Q_EMIT dataChanged(this->index(0, DefaultColumn), this->index(rowCount() - 1, DefaultColumn));
        Q_EMIT changed();
        return true;
    case AllowColumn:
        if (role != Qt::CheckStateRole)
            return false;
        // The passed state is not read: an accepted call flips the flag.
        row.allow = !row.allow;
        break;
    case IconColumn:
        if (role != Qt::EditRole)
            return false;
        row.icon = value.toString().toStdString();
        break;
    default:
        return false;
    }
    // Only the selectable and icon cases get here; value and default return above because they
    // touch other cells too.
    Q_EMIT dataChanged(index, index);
    Q_EMIT changed();
    return true;
}

Qt::ItemFlags PicklistTableModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the table itself. It alone accepts drops, so a view offers the
    // gaps between rows rather than the cells.
    if (!index.isValid())
        return m_editable ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!m_editable)
        return flags;
    flags |= Qt::ItemIsDragEnabled;
    if (index.column() == DefaultColumn || index.column() == AllowColumn)
        flags |= Qt::ItemIsUserCheckable;
    else
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList PicklistTableModel::mimeTypes() const
{
    return {QString::fromLatin1(RowType)};
}

// A selected row arrives as one index per cell, so its number is kept once: cells of rows 4 and 2
// give "2,4". Sorting puts the topmost row first, which is the one dropMimeData moves. The caller
// owns the returned object.
QMimeData* PicklistTableModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    QStringList text;
    for (int row : rows)
        text << QString::number(row);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(RowType), text.join(u',').toLatin1());
    return data;
}

// dropMimeData does not look at the action, so an accepted copy moves the row as well.
Qt::DropActions PicklistTableModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions PicklistTableModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

bool PicklistTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                         const QModelIndex&) const
{
    return m_editable && m_type && data && data->hasFormat(QString::fromLatin1(RowType));
}

bool PicklistTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Empty data splits into one empty part, whose toInt fails and leaves ok false.
    const QList<QByteArray> rows = data->data(QString::fromLatin1(RowType)).split(',');
    bool ok = false;
    const int from = rows.isEmpty() ? -1 : rows.front().toInt(&ok);
    if (!ok || from < 0 || from >= rowCount())
        return false;
    // A drop on a row is a drop before it; below the last row, at the end.
    int to = row >= 0 ? row : parent.isValid() ? parent.row() : rowCount();
    moveRow(from, std::min(to, rowCount()));
    // The move is done here; the view must not remove the dragged row again.
    return false;
}

// `to` is a gap counted before the move, from 0 to the size. With A B C D, moving 0 to 3 inserts
// first, giving A B C A D, then erases row 0: B C A D. Moving 3 to 1 erases first, then inserts: A
// D B C. Each order keeps the second position from shifting. Equal positions keep the order but
// still emit `changed`.
void PicklistTableModel::moveRow(int from, int to)
{
    auto& values = m_type->picklistValues;
    if (from < 0 || std::size_t(from) >= values.size() || to < 0 || std::size_t(to) > values.size())
        return;
    beginResetModel();
    // A copy, because erasing first would destroy the element before it is inserted again.
    aPicklistValue moved = values[std::size_t(from)];
    if (from < to) {
        values.insert(values.begin() + to, moved);
        values.erase(values.begin() + from);
    } else {
        values.erase(values.begin() + from);
        values.insert(values.begin() + to, moved);
    }
    endResetModel();
    Q_EMIT changed();
}

} // namespace VelLox::App
