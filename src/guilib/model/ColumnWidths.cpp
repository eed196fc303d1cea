/*
 * Keeps the columns of a list as wide together as its viewport, within each column's limits. The
 * exact widths live as fractions in the column objects; applyWidths rounds them onto the header.
 * setWidths restores or divides them, columnDidResize takes over and stores what the user drags,
 * and the event filter spreads a change of the viewport's width. Since the header reports resizes
 * made by code as well, m_isSettingup has to be set around these, or they would be stored as the
 * user's choice.
 */
#include "guilib/model/ColumnWidths.h"

#include "guilib/bridge/BrowserHelpers.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/UserDefaults.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>

#include <algorithm>
#include <cmath>
#include <utility>

namespace VelLox::Gui {

namespace {

const QString ColumnKeyPrefix = QStringLiteral("ContentViewColumns:");
const QString IdentifierKey = QStringLiteral("identifier");
const QString WidthKey = QStringLiteral("width");

// std::clamp requires the lower limit not to exceed the upper one. The minimum wins if they
// conflict: limits 50 and 20 give 50.
double clampWidth(const ContentViewTableColumn& column, double width)
{
    return std::clamp(width, column.minWidth, std::max(column.minWidth, column.maxWidth));
}

} // namespace

ColumnWidths::ColumnWidths(QAbstractItemView* view, QHeaderView* header, Columns columns,
                           Platform::UserDefaults* defaults, double intercellSpacing)
    : QObject(view), m_view(view), m_header(header), m_columns(std::move(columns)), m_defaults(defaults),
      m_intercellSpacing(intercellSpacing)
{
    if (!m_view || !m_header)
        return;
    // The widths fill the list themselves; a stretched last section would fight them.
    m_header->setStretchLastSection(false);
    connect(m_header, &QHeaderView::sectionResized, this,
            [this](int section, int oldSize, int newSize) { columnDidResize(section, oldSize, newSize); });
    // Recorded before the filter is installed, so the first resize event is measured against the
    // real width.
    m_viewportWidth = m_view->viewport()->width();
    m_view->viewport()->installEventFilter(this);
}

// The identifiers are joined in order, so another set of columns, or the same set in another
// order, has its own entry.
QString ColumnWidths::columnKey() const
{
    QStringList identifiers;
    for (const auto& column : m_columns())
        identifiers.append(column.identifier);
    return ColumnKeyPrefix + md5String(identifiers.join(u'+'));
}

// Stores the widths of all columns, not just the one that was dragged, because setWidths accepts
// only a list as long as the columns. It reads them back by position.
void ColumnWidths::saveWidths()
{
    QVariantList widths;
    for (const auto& column : m_columns())
        widths.append(QVariantMap{{IdentifierKey, column.identifier}, {WidthKey, column.width}});
    if (m_defaults)
        m_defaults->setValue(columnKey(), widths);
}

void ColumnWidths::setWidths()
{
    // Keeps the earlier value, so that a caller who had already set the flag finds it still set
    // afterwards.
    const bool wasSettingUp = std::exchange(m_isSettingup, true);
    if (m_header)
        m_header->setSectionsMovable(false);
    QList<ContentViewTableColumn>& columns = m_columns();
    const QVariantList stored = m_defaults ? m_defaults->value(columnKey()).toList() : QVariantList();
    const qsizetype count = columns.size();
    // Three columns at a spacing of 2 have four gaps, edges included: 8.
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
            (columns[index].resizingMask != 0 ? resizable : fixed) += width;
        }
        // Without a resizable column there is nothing to scale, and the division below would be by
        // zero; the even division then handles the list.
        if (usable && resizable > 0) {
            const double available = tableWidth() - spacing - fixed;
            NorvikLog(3, "tablewidth={:f}, totalwidth={:f}, fixedWidth={:f}, interspace={:f}, available={:f}",
                      tableWidth(), resizable, fixed, m_intercellSpacing, available);
            // Stored widths keep their proportions when the list has another size. With a table of
            // 300, spacing 8 and fixed columns of 92, 200 are available, so stored widths of 100
            // and 300 become 50 and 150 before the limits apply.
            for (qsizetype index = 0; index < count; ++index) {
                if (columns[index].resizingMask != 0)
                    columns[index].width = clampWidth(columns[index], widths[index] * available / resizable);
            }
            // The last column, if resizable, absorbs what the limits of the others left over or
            // took too much, within its own limits. There is at least one column here, since a
            // resizable width was found.
            ContentViewTableColumn& last = columns[count - 1];
            if (last.resizingMask != 0) {
                double others = 0;
                for (qsizetype index = 0; index + 1 < count; ++index)
                    others += columns[index].width;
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
        for (const auto& column : columns) {
            if (column.resizingMask != 0)
                ++resizableCount;
            else
                fixed += column.width;
        }
        // A column that needs more than an even share (a date) takes what it needs; the others share the rest.
        const auto needed = [](const ContentViewTableColumn& column) {
            return std::max(column.minWidth, column.preferredWidth);
        };
        QList<bool> atNeed(columns.size(), false);
        double available = tableWidth() - spacing - fixed;
        // Each round fixes the columns that need more than the current share and recomputes the
        // share for the rest. With 300 available and needs of 150, 50 and 50, the share is 100:
        // the first column gets its 150, and the other two then share 150 at 75 each. A round that
        // fixes none ends the loop, so it runs at most once per column and once more.
        for (bool settled = false; !settled && resizableCount > 0;) {
            settled = true;
            const double share = available / resizableCount;
            for (qsizetype index = 0; index < columns.size(); ++index) {
                const auto& column = columns[index];
                if (column.resizingMask == 0 || atNeed[index] || share >= needed(column))
                    continue;
                atNeed[index] = true;
                available -= needed(column);
                --resizableCount;
                settled = false;
            }
        }
        const double share = resizableCount ? available / resizableCount : 0;
        for (qsizetype index = 0; index < columns.size(); ++index) {
            auto& column = columns[index];
            // The upper limit still cuts a preferred width that exceeds it.
            if (column.resizingMask != 0)
                column.width = atNeed[index] ? clampWidth(column, needed(column)) : clampWidth(column, share);
        }
    }
    // Still under the flag, so the restored or shared widths are not written back to the settings.
    applyWidths();
    m_isSettingup = wasSettingUp;
}

void ColumnWidths::columnDidResize(int section, double oldWidth, double newWidth)
{
    QList<ContentViewTableColumn>& columns = m_columns();
    if (m_isSettingup || section < 0 || section >= columns.size())
        return;
    ContentViewTableColumn& column = columns[section];
    if (newWidth < column.minWidth && m_header) {
        // A drag stops at the column's minimum: the header's own limit is the smallest of all columns.
        newWidth = column.minWidth;
        // resizeSection reports back into this method at once; the flag makes that inner call
        // return early.
        const bool wasSettingUp = std::exchange(m_isSettingup, true);
        // Header sections are whole pixels, so the minimum is rounded up: 40.5 is shown as 41,
        // while the column keeps 40.5.
        m_header->resizeSection(section, int(std::ceil(newWidth)));
        m_isSettingup = wasSettingUp;
    }
    NorvikLog(3, "ColumnDidResize");
    NorvikLog(3, "column-resized: {}, {:f}, {}, oldwidth={}", column.identifier, newWidth, column.resizingMask,
              oldWidth);
    column.width = newWidth;
    saveWidths();
}

bool ColumnWidths::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_view && watched == m_view->viewport()) {
        const int width = m_view->viewport()->width();
        // The width is noted even during setup, so that a later change is counted from the current
        // size and not from an outdated one.
        const int change = width - std::exchange(m_viewportWidth, width);
        if (change != 0 && !m_isSettingup)
            shareWidthChange(change);
    }
    // The event is only observed; it goes on to the viewport.
    return QObject::eventFilter(watched, event);
}

double ColumnWidths::tableWidth() const
{
    return m_view ? double(m_view->viewport()->width()) : 0;
}

void ColumnWidths::applyWidths()
{
    if (!m_header)
        return;
    const QList<ContentViewTableColumn>& columns = m_columns();
    // The style's smallest section is wider than a status column.
    int smallest = m_header->minimumSectionSize();
    for (const auto& column : columns)
        smallest = std::min(smallest, int(std::floor(column.minWidth)));
    // The header has one minimum for all its sections, so it is lowered to that of the narrowest
    // column, but not below one pixel. columnDidResize enforces the individual minimums.
    m_header->setMinimumSectionSize(std::max(smallest, 1));
    // The header may have fewer sections than there are columns, for instance before its model is
    // set.
    for (int section = 0; section < columns.size() && section < m_header->count(); ++section) {
        m_header->setSectionResizeMode(section, columns[section].resizingMask ? QHeaderView::Interactive
                                                                               : QHeaderView::Fixed);
        // Only the header gets the rounded value, so repeated resizing does not add up rounding
        // errors in the columns.
        m_header->resizeSection(section, int(std::lround(columns[section].width)));
    }
}

void ColumnWidths::shareWidthChange(double change)
{
    QList<ContentViewTableColumn>& columns = m_columns();
    // Evenly among the columns that may still grow or shrink; what a column's limit refuses goes round
    // again to the others.
    QList<qsizetype> open;
    for (qsizetype index = 0; index < columns.size(); ++index)
        if (columns[index].resizingMask != 0)
            open.append(index);
    double left = change;
    // With a change of 90 and three columns of 100, one limited to 110, the share is 30. That
    // column takes 10 and drops out, leaving 20, of which the other two take 10 each: 110, 140,
    // 140. A remainder under half a pixel is dropped.
    while (!open.isEmpty() && std::abs(left) >= 0.5) {
        const double share = left / double(open.size());
        QList<qsizetype> still;
        for (qsizetype index : std::as_const(open)) {
            ContentViewTableColumn& column = columns[index];
            const double wanted = column.width + share;
            const double width = clampWidth(column, wanted);
            // Counts what the column really took; a negative change works the same way, towards
            // zero from below.
            left -= width - column.width;
            column.width = width;
            if (width == wanted)
                still.append(index);
        }
        // No column met its limit, so the whole change has been handed out; only a rounding
        // remainder could be left.
        if (still.size() == open.size())
            break;
        open = still;
    }
    // Widths that follow the window are not stored by this; the settings keep what was last saved.
    const bool wasSettingUp = std::exchange(m_isSettingup, true);
    applyWidths();
    m_isSettingup = wasSettingUp;
}

} // namespace VelLox::Gui
