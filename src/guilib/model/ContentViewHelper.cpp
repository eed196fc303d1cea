/*
 * Applies a list of columns to a table. setupColumns fills the header records, hands them to the
 * model and then settles the sort, the header's arrow and the widths, in that order, because the
 * later steps read the model's new columns. Widths are left to a ColumnWidths object, whose
 * setting-up flag is raised meanwhile. The sort descriptors kept here drive the arrow; no method
 * here reorders rows.
 */
#include "guilib/model/ContentViewHelper.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/ContentViewModel.h"

#include <QHeaderView>
#include <QTableView>


namespace VelLox::Gui {

// The table is the parent and deletes the helper with itself. Without a table no ColumnWidths is
// made, so each later use of m_widths checks for null.
ContentViewHelper::ContentViewHelper(QTableView* table, ContentViewModel* model,
                                     Platform::UserDefaults* defaults, double intercellSpacing)
    : QObject(table), m_tableView(table), m_model(model)
{
    if (!m_tableView)
        return;
    m_tableView->setModel(m_model);
    QHeaderView* header = m_tableView->horizontalHeader();
    // The lambda hands over the model's own list by reference, not a copy, so both work on the
    // same records. It holds a raw model pointer, so the model must live as long as the widths may
    // be asked for.
    m_widths = new ColumnWidths(
        m_tableView, header, [model]() -> QList<ContentViewTableColumn>& { return model->tableColumns(); },
        defaults, intercellSpacing);
    connect(header, &QHeaderView::sectionMoved, this, [this] { tableViewColumnDidMove(); });
}

void ContentViewHelper::setupColumns(const QList<std::shared_ptr<ContentViewColumn>>& columns)
{
    // The earlier state is restored at the end instead of plain false, so that a call made during
    // a running setup does not end that setup early.
    const bool wasSettingUp = m_widths && m_widths->isSettingUp();
    if (m_widths)
        m_widths->setSettingUp(true);
    const QList<SortDescriptor> previousSort = m_sortDescriptors;
    // This is a copy: the model keeps its old columns until setColumns swaps in the finished list.
    QList<ContentViewTableColumn> tableColumns = m_model->tableColumns();
    for (qsizetype index = 0; index < columns.size(); ++index) {
        const auto& column = columns[index];
        // Entries are never removed, so a column of an earlier list can still be found by its
        // identifier; the same identifier replaces its entry.
        m_columnItems.insert(column->columnid(), column);
        // Records are reused by position. Going from three columns to five appends two here; going
        // from five to three drops the last two below.
        if (index == tableColumns.size())
            tableColumns.append(ContentViewTableColumn());
        tableColumns[index].identifier = column->columnid();
        column->setupTableColumn(tableColumns[index]);
    }
    while (tableColumns.size() > columns.size())
        tableColumns.removeLast();
    m_model->setColumns(tableColumns, columns);
    m_sortDescriptors = sortDescriptorsForColumns(tableColumns, previousSort);
    showSortIndicator();
    setWidths();
    if (m_widths)
        m_widths->setSettingUp(wasSettingUp);
}

// The list is taken unchecked. If the first key belongs to no sortable column, the arrow is hidden
// but the descriptors stay.
void ContentViewHelper::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    m_sortDescriptors = descriptors;
    showSortIndicator();
}

// Keeps the earlier descriptors whose key still has a sortable column, in their old order. Sorted
// by size then date, a list left with name and date keeps date alone; left with name alone, it
// falls back to name's prototype. The result is empty only when no column is sortable.
QList<SortDescriptor>
ContentViewHelper::sortDescriptorsForColumns(const QList<ContentViewTableColumn>& columns,
                                             const QList<SortDescriptor>& previousSort)
{
    QList<QString> keys;
    std::optional<SortDescriptor> firstPrototype;
    for (const auto& column : columns) {
        if (!column.sortPrototype)
            continue;
        keys.append(column.sortPrototype->key);
        if (!firstPrototype)
            firstPrototype = column.sortPrototype;
    }
    QList<SortDescriptor> kept;
    for (const auto& descriptor : previousSort) {
        if (keys.contains(descriptor.key))
            kept.append(descriptor);
    }
    if (kept.isEmpty() && firstPrototype)
        kept.append(*firstPrototype);
    return kept;
}

void ContentViewHelper::saveWidths()
{
    if (m_widths)
        m_widths->saveWidths();
}

void ContentViewHelper::setWidths()
{
    if (m_widths)
        m_widths->setWidths();
}

void ContentViewHelper::tableViewColumnDidResize(int section, double oldWidth, double newWidth)
{
    if (m_widths)
        m_widths->columnDidResize(section, oldWidth, newWidth);
}

void ContentViewHelper::tableViewColumnDidMove()
{
    if (!m_widths || !m_widths->isSettingUp())
        NorvikLog(3, "ColumnDidMove");
}

void ContentViewHelper::showSortIndicator()
{
    if (!m_tableView)
        return;
    QHeaderView* header = m_tableView->horizontalHeader();
    const auto& columns = m_model->tableColumns();
    int shown = -1;
    if (!m_sortDescriptors.isEmpty()) {
        // The section is the column's index in the model, which is also what setSortIndicator
        // expects, so the arrow stays with its column after the user has moved it.
        for (int section = 0; section < columns.size() && shown < 0; ++section) {
            if (columns[section].sortPrototype &&
                columns[section].sortPrototype->key == m_sortDescriptors[0].key)
                shown = section;
        }
    }
    header->setSortIndicatorShown(shown >= 0);
    if (shown >= 0)
        header->setSortIndicator(shown,
                                 m_sortDescriptors[0].ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

} // namespace VelLox::Gui
