#pragma once

#include "guilib/model/ContentViewColumn.h"

#include <QAbstractTableModel>
#include <QList>

#include <memory>

namespace VelLox::Gui {

// The rows of a content table: server objects, one per row; the columns answer each cell. Header
// sections carry the columns' identifiers. Main thread.
class ContentViewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The role under which a header section answers its column identifier.
    static constexpr int IdentifierRole = ContentViewTableColumn::IdentifierRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setObjects(const QList<GuiDavObjectPtr>& objects);
    const QList<GuiDavObjectPtr>& objects() const { return m_objects; }

    // The header sections with the columns that fill them, in table order.
    void setColumns(const QList<ContentViewTableColumn>& tableColumns,
                    const QList<std::shared_ptr<ContentViewColumn>>& columns);
    const QList<ContentViewTableColumn>& tableColumns() const { return m_tableColumns; }
    // Their widths follow the view (ColumnWidths).
    QList<ContentViewTableColumn>& tableColumns() { return m_tableColumns; }
    ContentViewTableColumn& tableColumn(int section) { return m_tableColumns[section]; }

private:
    QList<GuiDavObjectPtr> m_objects;
    QList<ContentViewTableColumn> m_tableColumns;
    QList<std::shared_ptr<ContentViewColumn>> m_columns;
};

} // namespace VelLox::Gui
