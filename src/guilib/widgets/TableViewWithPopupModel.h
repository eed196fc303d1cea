#pragma once

#include <QAbstractTableModel>

namespace VelLox::Gui {

class TableViewWithPopup;

// The tag-value table's own model: cells by the columns' tags, the status column's image and tooltip,
// and row drags of the table's private type. Main thread.
class TableViewWithPopupModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Whether the row is valid (the status column).
    static constexpr int ValidRole = Qt::UserRole + 1;

    explicit TableViewWithPopupModel(TableViewWithPopup* table);

    void reload();
    void reloadCell(int row, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    // A copy, so the view never removes the dragged rows itself: the drop moves them.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    TableViewWithPopup* m_table;
};

} // namespace VelLox::Gui
