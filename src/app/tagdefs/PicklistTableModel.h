#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <memory>

namespace VelLox::App {

class MetatagTypedef;

// The pick-list table of the tag pane: one row per value of the shown type, columns value, default,
// selectable and icon. Rows are reordered by dragging them (the private type "vellox_metatagmaintenance"
// carries the dragged row numbers); only the first dragged row moves. Every edit is reported through
// `changed`; a renamed value also through `valueRenamed`, and the default follows its row's new name.
// Main thread.
class PicklistTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr const char* RowType = "vellox_metatagmaintenance";
    enum Column { ValueColumn = 0, DefaultColumn = 1, AllowColumn = 2, IconColumn = 3, ColumnCount = 4 };

    explicit PicklistTableModel(QObject* parent = nullptr);

    // A value the list may hold: 1 to 1024 characters.
    static bool isValidValue(const QString& text);

    void setType(std::shared_ptr<MetatagTypedef> type);
    const std::shared_ptr<MetatagTypedef>& type() const { return m_type; }
    // The pane's default field, which the default column reads and sets.
    void setDefaultAccess(std::function<QString()> get, std::function<void(const QString&)> set);
    void setEditable(bool editable) { m_editable = editable; }
    // Re-reads every row.
    void reload();
    // Moves the value at `from` as a drop at row `to` does.
    void moveRow(int from, int to);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    void changed();
    // A value was renamed: documents that carry `from` keep it, and the list no longer offers it.
    void valueRenamed(const QString& from, const QString& to);

private:
    std::shared_ptr<MetatagTypedef> m_type;
    std::function<QString()> m_getDefault;
    std::function<void(const QString&)> m_setDefault;
    bool m_editable = true;
};

} // namespace VelLox::App
