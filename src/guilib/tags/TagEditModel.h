#pragma once

#include "guilib/tags/TagEditRow.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QList>

namespace VelLox::Gui {

// The rows of the tag-entry table, in display order: Tag, Value and validity columns. Rows are dragged by
// the private row type and dropped between rows of the same table only. Main thread.
class TagEditModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, ValueColumn = 1, ValidateColumn = 2, ColumnCount = 3 };

    using QAbstractTableModel::QAbstractTableModel;

    const QList<TagEditRowPtr>& rows() const { return m_rows; }
    void setRows(const QList<TagEditRowPtr>& rows);
    void appendRow(const TagEditRowPtr& row);
    void removeRowObject(const TagEditRowPtr& row);
    // -1 when the row is not in the table.
    int indexOfRow(const TagEditRow* row) const;
    // Tells the views that the row's cells changed.
    void rowChanged(int row);

    // The indicator's tool tip: empty for a valid row.
    static QString validityToolTip(const TagEditRow& row);
    // Why a value the definitions no longer accept is kept: `isList` for a pick-list's value.
    static QString keptValueToolTip(const QString& value, const QString& tagLabel, bool isList);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Moves the dragged row before `row` (the row it came from counts: row 0 dropped at 3 lands at 2).
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    void rowDragged(int from, int to);

private:
    QList<TagEditRowPtr> m_rows;
};

} // namespace VelLox::Gui
