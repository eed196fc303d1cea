#include "guilib/model/ContentViewHelper.h"

#include "guilib/bridge/BrowserHelpers.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/ContentViewModel.h"
#include "platform/UserDefaults.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace VelLox::Gui {

namespace {

const QString ColumnKeyPrefix = QStringLiteral("ContentViewColumns:");
const QString IdentifierKey = QStringLiteral("identifier");
const QString WidthKey = QStringLiteral("width");

double clampWidth(const ContentViewTableColumn& column, double width)
{
    return std::clamp(width, column.minWidth, std::max(column.minWidth, column.maxWidth));
}

} // namespace

ContentViewHelper::ContentViewHelper(QTableView* table, ContentViewModel* model,
                                     Platform::UserDefaults* defaults, double intercellSpacing)
    : QObject(table), m_tableView(table), m_model(model), m_defaults(defaults),
      m_intercellSpacing(intercellSpacing)
{
    if (!m_tableView)
        return;
    m_tableView->setModel(m_model);
    QHeaderView* header = m_tableView->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int oldSize, int newSize) {
        tableViewColumnDidResize(section, oldSize, newSize);
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] { tableViewColumnDidMove(); });
}

void ContentViewHelper::setupColumns(const QList<std::shared_ptr<ContentViewColumn>>& columns)
{
    m_isSettingup = true;
    const QList<SortDescriptor> previousSort = m_sortDescriptors;
    QList<ContentViewTableColumn> tableColumns = m_model->tableColumns();
    for (qsizetype index = 0; index < columns.size(); ++index) {
        const auto& column = columns[index];
        m_columnItems.insert(column->columnid(), column);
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
    m_isSettingup = false;
}

void ContentViewHelper::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    m_sortDescriptors = descriptors;
    showSortIndicator();
}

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

QString ContentViewHelper::columnKey() const
{
    QStringList identifiers;
    for (const auto& column : m_model->tableColumns())
        identifiers.append(column.identifier);
    return ColumnKeyPrefix + md5String(identifiers.join(u'+'));
}

void ContentViewHelper::saveWidths()
{
    QVariantList widths;
    for (const auto& column : m_model->tableColumns())
        widths.append(QVariantMap{{IdentifierKey, column.identifier}, {WidthKey, column.width}});
    if (m_defaults)
        m_defaults->setValue(columnKey(), widths);
}

void ContentViewHelper::setWidths()
{
    const bool wasSettingUp = std::exchange(m_isSettingup, true);
    if (m_tableView)
        m_tableView->horizontalHeader()->setSectionsMovable(false);
    const QVariantList stored = m_defaults ? m_defaults->value(columnKey()).toList() : QVariantList();
    const qsizetype count = m_model->tableColumns().size();
    const double spacing = double(count + 1) * m_intercellSpacing;
    bool restored = false;
    if (!stored.isEmpty() && stored.size() == count) {
        double resizable = 0;
        double fixed = 0;
        bool usable = true;
        QList<double> widths;
        for (qsizetype index = 0; index < count; ++index) {
            const double width = stored[index].toMap().value(WidthKey).toDouble();
            // Hand-edited or damaged settings must not give NaN or negative widths.
            usable = usable && std::isfinite(width) && width > 0;
            widths.append(width);
            (m_model->tableColumns()[index].resizingMask != 0 ? resizable : fixed) += width;
        }
        if (usable && resizable > 0) {
            const double available = tableWidth() - spacing - fixed;
            NorvikLog(3, "tablewidth={:f}, totalwidth={:f}, fixedWidth={:f}, interspace={:f}, available={:f}",
                      tableWidth(), resizable, fixed, m_intercellSpacing, available);
            for (qsizetype index = 0; index < count; ++index) {
                ContentViewTableColumn& column = m_model->tableColumn(int(index));
                if (column.resizingMask != 0)
                    column.width = clampWidth(column, widths[index] * available / resizable);
            }
            ContentViewTableColumn& last = m_model->tableColumn(int(count - 1));
            if (last.resizingMask != 0) {
                double others = 0;
                for (qsizetype index = 0; index + 1 < count; ++index)
                    others += m_model->tableColumns()[index].width;
                last.width = clampWidth(last, tableWidth() - spacing - others);
            }
            restored = true;
        }
    } else if (!stored.isEmpty()) {
        NorvikLog(7, "Column width settings has wrong number: settings={}, columns={}", stored.size(), count);
    }
    if (!restored && count > 0) {
        double fixed = 0;
        int resizableCount = 0;
        for (const auto& column : m_model->tableColumns()) {
            if (column.resizingMask != 0)
                ++resizableCount;
            else
                fixed += column.width;
        }
        const double share = resizableCount ? (tableWidth() - spacing - fixed) / resizableCount : 0;
        for (qsizetype index = 0; index < count; ++index) {
            ContentViewTableColumn& column = m_model->tableColumn(int(index));
            if (column.resizingMask != 0)
                column.width = clampWidth(column, share);
        }
    }
    applyWidths();
    m_isSettingup = wasSettingUp;
}

void ContentViewHelper::tableViewColumnDidResize(int section, double oldWidth, double newWidth)
{
    if (m_isSettingup || section < 0 || section >= m_model->tableColumns().size())
        return;
    ContentViewTableColumn& column = m_model->tableColumn(section);
    NorvikLog(3, "ColumnDidResize");
    NorvikLog(3, "column-resized: {}, {:f}, {}, oldwidth={}", column.identifier, newWidth,
              column.resizingMask, oldWidth);
    column.width = newWidth;
    saveWidths();
}

void ContentViewHelper::tableViewColumnDidMove()
{
    if (!m_isSettingup)
        NorvikLog(3, "ColumnDidMove");
}

double ContentViewHelper::tableWidth() const
{
    return m_tableView ? double(m_tableView->viewport()->width()) : 0;
}

void ContentViewHelper::applyWidths()
{
    if (!m_tableView)
        return;
    QHeaderView* header = m_tableView->horizontalHeader();
    const auto& columns = m_model->tableColumns();
    for (int section = 0; section < columns.size(); ++section) {
        header->setSectionResizeMode(section, columns[section].resizingMask ? QHeaderView::Interactive
                                                                            : QHeaderView::Fixed);
        header->resizeSection(section, int(std::lround(columns[section].width)));
    }
}

void ContentViewHelper::showSortIndicator()
{
    if (!m_tableView)
        return;
    QHeaderView* header = m_tableView->horizontalHeader();
    const auto& columns = m_model->tableColumns();
    int shown = -1;
    if (!m_sortDescriptors.isEmpty()) {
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
