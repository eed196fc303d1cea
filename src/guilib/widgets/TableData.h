#pragma once

#include "guilib/widgets/TableDataRow.h"

#include <QList>

namespace VelLox::Gui {

// The row list of a tag-value table, and ten column slots the owner may use (the table does not).
class TableData
{
public:
    static constexpr int ColumnCount = 10;

    TableData() { m_rows.reserve(10); }

    int count() const { return int(m_rows.size()); }
    std::shared_ptr<TableDataRow> getRow(int index) const { return m_rows.value(index); }
    const QList<std::shared_ptr<TableDataRow>>& rows() const { return m_rows; }
    void addRow(std::shared_ptr<TableDataRow> row) { m_rows.append(std::move(row)); }
    void addRow(std::shared_ptr<TableDataRow> row, int index) { m_rows.insert(index, std::move(row)); }
    void removeRowAtIndex(int index) { m_rows.removeAt(index); }
    void removeLastRow()
    {
        if (!m_rows.isEmpty())
            m_rows.removeLast();
    }
    void clearEverything() { m_rows.clear(); }
    // Moves one row in place; `to` counts positions before the move.
    void moveRow(int from, int to);
    QVariant getColumn(int number) const
    {
        return number >= 0 && number < ColumnCount ? m_columns[number] : QVariant();
    }
    void setColumn(const QVariant& column, int number)
    {
        if (number >= 0 && number < ColumnCount)
            m_columns[number] = column;
    }

private:
    QList<std::shared_ptr<TableDataRow>> m_rows;
    std::array<QVariant, ColumnCount> m_columns;
};

} // namespace VelLox::Gui
