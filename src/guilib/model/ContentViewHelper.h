#pragma once

#include "guilib/model/ColumnWidths.h"
#include "guilib/model/ContentViewColumn.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

class QTableView;

namespace VelLox::Platform {
class UserDefaults;
} // namespace VelLox::Platform

namespace VelLox::Gui {

class ContentViewModel;

// Sets up the columns of one content table in the order of a column list, keeps the sort where it can and
// remembers the widths the user chose for each distinct set of columns. Main thread.
class ContentViewHelper : public QObject
{
    Q_OBJECT

public:
    // The table shows `model`; widths are read and applied through its horizontal header. The spacing
    // is the room between two columns, counted once more at the table's edges.
    ContentViewHelper(QTableView* table, ContentViewModel* model, Platform::UserDefaults* defaults,
                      double intercellSpacing);

    void setupColumns(const QList<std::shared_ptr<ContentViewColumn>>& columns);
    std::shared_ptr<ContentViewColumn> columnFromTableColumn(const QString& identifier) const
    {
        return m_columnItems.value(identifier);
    }

    // The first descriptor is the one the header shows.
    const QList<SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor>& descriptors);
    static QList<SortDescriptor> sortDescriptorsForColumns(const QList<ContentViewTableColumn>& columns,
                                                           const QList<SortDescriptor>& previousSort);

    QString columnKey() const { return m_widths ? m_widths->columnKey() : QString(); }
    void saveWidths();
    void setWidths();

    void tableViewColumnDidResize(int section, double oldWidth, double newWidth);
    void tableViewColumnDidMove();

private:
    void showSortIndicator();

    QPointer<QTableView> m_tableView;
    ContentViewModel* m_model;
    QHash<QString, std::shared_ptr<ContentViewColumn>> m_columnItems;
    QList<SortDescriptor> m_sortDescriptors;
    // Owned by the table.
    QPointer<ColumnWidths> m_widths;
};

} // namespace VelLox::Gui
