/*
 * Serves a flat table from three lists: objects give the rows, columns answer the cells and header
 * records answer the sections. Both setters swap their lists inside a model reset, so attached
 * views discard their indexes and read everything again.
 */
#include "guilib/model/ContentViewModel.h"

namespace VelLox::Gui {

int ContentViewModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_objects.size());
}

int ContentViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ContentViewModel::data(const QModelIndex& index, int role) const
{
    // This rejects invalid and out-of-range indexes, which the unchecked list accesses below
    // depend on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Selected variants come from the icon's Selected mode, so cells ask for the plain image.
    return m_columns[index.column()]->dataForDavObject(m_objects[index.row()], role, false);
}

QVariant ContentViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_tableColumns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_tableColumns[section].headerData(role);
}

void ContentViewModel::setObjects(const QList<GuiDavObjectPtr>& objects)
{
    beginResetModel();
    m_objects = objects;
    endResetModel();
}

void ContentViewModel::setColumns(const QList<ContentViewTableColumn>& tableColumns,
                                  const QList<std::shared_ptr<ContentViewColumn>>& columns)
{
    // Both lists change within one reset because columnCount and data go by m_columns while
    // headerData goes by m_tableColumns.
    beginResetModel();
    m_tableColumns = tableColumns;
    m_columns = columns;
    endResetModel();
}

} // namespace VelLox::Gui
