#pragma once

#include "guilib/widgets/TableData.h"

#include <QPointer>
#include <QTableView>

#include <functional>
#include <memory>

namespace VelLox::Gui {

class TableViewWithPopupModel;

// An editable table of rows that carry their own cells, editors and validators (tag entry, import
// questions): a tick or a warning per row, an explanation in the status tooltip, rows reordered by
// dragging, and the owner told after every change whether all rows are valid. Validity follows each
// keystroke. Main thread.
class TableViewWithPopup : public QTableView
{
    Q_OBJECT

public:
    // The status column's tag; other columns show the row cell of their tag.
    static constexpr int StatusColumnTag = -1;
    static constexpr int RowHeight = 25;
    static const QString& dragType();
    static const QString& requiredValueTooltip();
    static const QString& validationFailedTooltip();

    struct Column
    {
        int tag = 0;
        QString title;
        int width = 100;
        // The cell's "1" or "0" shown and edited as a tick box.
        bool checkBox = false;
    };

    explicit TableViewWithPopup(QWidget* parent = nullptr);
    ~TableViewWithPopup() override;

    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }

    const std::shared_ptr<TableData>& tableData() const { return m_tableData; }
    void setTableData(std::shared_ptr<TableData> data);
    // Changes without reloading: the owner validates new rows and calls reloadData.
    void addRow(std::shared_ptr<TableDataRow> row) { m_tableData->addRow(std::move(row)); }
    void addRow(std::shared_ptr<TableDataRow> row, int index) { m_tableData->addRow(std::move(row), index); }
    void removeRowAtIndex(int index) { m_tableData->removeRowAtIndex(index); }
    void clearEverything() { m_tableData->clearEverything(); }
    // Every row after the selected one; nothing without a selection.
    void clearForwardRows();
    std::shared_ptr<TableDataRow> getSelectedRow() const;

    // Reloads, then tells the owner the overall validity.
    void reloadData();
    void reloadCell(int row, int column);
    // True for an empty table; stops at the first invalid row.
    bool areAllTagsValid() const;
    bool getAndResetHasChanged();

    // Kept only when both are given; `target` bounds the notifier's life.
    void setNotifier(std::function<void(bool)> notify, QObject* target);
    void notifyParentOfStatus();

    // The row being edited, -1 when none.
    int editedRow() const { return m_editedRow; }
    // An editor's text changed: the cell of that column index takes it, and the owner hears when the row's
    // validity changed.
    void editorTextChanged(int row, int column, const QString& text);
    // A value through the model: an item index for a pop-up cell, else the text.
    bool setObjectValue(const QVariant& value, int column, int row);
    // Moves the first dragged row so that it lands just above the row dropped on.
    bool acceptDrop(int sourceRow, int targetRow);
    QString tooltipFor(int row, int column) const;
    QIcon statusImage(int row, bool selected) const;
    int heightOfRow(int row) const;
    TableViewWithPopupModel* tableModel() const { return m_model; }

private:
    friend class TableViewWithPopupDelegate;
    void applyRowHeights();
    void setEditedRow(int row) { m_editedRow = row; }

    std::shared_ptr<TableData> m_tableData;
    QList<Column> m_columns;
    TableViewWithPopupModel* m_model;
    std::function<void(bool)> m_notify;
    QPointer<QObject> m_notifierTarget;
    bool m_hasChanged = false;
    int m_editedRow = -1;
};

} // namespace VelLox::Gui
