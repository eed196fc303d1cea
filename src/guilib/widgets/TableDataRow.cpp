/*
 * Holds a row's cells and keeps its stored validity in step with the value cell's validator. When
 * the verdict flips, the row has the table redraw and tells the caller, which can then inform the
 * owner.
 */
#include "guilib/widgets/TableDataRow.h"

#include "guilib/widgets/TableViewWithPopup.h"

namespace VelLox::Gui {

namespace {

constexpr int kValueCell = 1;
// The column whose cell is redrawn while a row is edited: the third, where the status usually sits.
constexpr int kStatusColumnIndex = 2;

} // namespace

TableDataRow::TableDataRow(TableViewWithPopup* parentView) : m_parentView(parentView) {}

TableViewWithPopup* TableDataRow::parentView() const
{
    return m_parentView.data();
}

void TableDataRow::setParentView(TableViewWithPopup* view)
{
    m_parentView = view;
}

std::shared_ptr<TableDataCell> TableDataRow::getCell(int column) const
{
    return column >= 0 && column < CellCount ? m_cells[std::size_t(column)] : nullptr;
}

void TableDataRow::setCell(std::shared_ptr<TableDataCell> cell, int column)
{
    if (column >= 0 && column < CellCount)
        m_cells[std::size_t(column)] = std::move(cell);
}

bool TableDataRow::determineValidity(TableViewWithPopup* table)
{
    bool valid = true;
    // A row without a value cell, or whose cell has no validator, counts as valid.
    if (const auto cell = getCell(kValueCell))
        valid = cell->validate(table).value_or(true);
    if (valid == m_isValid)
        return false;
    m_isValid = valid;
    if (table) {
        // While an editor is open the redraw is kept to one cell. Without a table the new validity
        // is stored and nothing is redrawn.
        if (table->editedRow() >= 0)
            table->reloadCell(table->editedRow(), kStatusColumnIndex);
        else
            table->reloadData();
    }
    return true;
}

} // namespace VelLox::Gui
