/*
 * Holds the entries of a one-column table in two sets, the shown rows and the pending ones that
 * reload puts in their place under a model reset. Heights, tints and redraw signals are worked out
 * from the shown rows, the highlighted row and the enabled flag. The model supplies no display
 * text; data answers only for tool tip, accessible text, background and size.
 */
#include "app/mailimport/NSTableViewExModel.h"

#include <QColor>
#include <QSize>

namespace VelLox::App {

NSTableViewExModel::NSTableViewExModel(QObject* parent) : QAbstractTableModel(parent) {}

void NSTableViewExModel::reload()
{
    beginResetModel();
    // Copied, not moved, so a second reload without new rows shows the same entries again. Only
    // the shared pointers are copied.
    m_rows = m_pending;
    endResetModel();
}

void NSTableViewExModel::reloadRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const QModelIndex at = index(row, 0);
    Q_EMIT dataChanged(at, at);
}

void NSTableViewExModel::setTableEnabled(bool enabled)
{
    if (m_tableEnabled == enabled)
        return;
    m_tableEnabled = enabled;
    // Without rows the last index would be at row -1, so there is no range to report.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::BackgroundRole});
}

int NSTableViewExModel::heightOfRow(int row) const
{
    if (row >= 0 && row < rowCount() && m_rows[static_cast<std::size_t>(row)]->isHeading())
        return s_headingHeight;
    return s_detailHeight;
}

QColor NSTableViewExModel::backgroundOfRow(int row) const
{
    if (row < 0 || row >= rowCount() || row == m_hilitRow)
        return {};
    QColor color;
    if (m_rows[static_cast<std::size_t>(row)]->isHeading())
        color = QColor::fromRgbF(0.89F, 0.92F, 0.95F, 1.0F);
    // Tested last, so grey replaces the heading tint. A detail row of an enabled table gets
    // neither colour and stays invalid, which data passes on as no background at all.
    if (!m_tableEnabled)
        color = QColor::fromRgbF(0.9F, 0.9F, 0.9F, 1.0F);
    return color;
}

int NSTableViewExModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int NSTableViewExModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant NSTableViewExModel::data(const QModelIndex& index, int role) const
{
    // Past this check the row lies within m_rows, which the unchecked access below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto& entry = *m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::AccessibleTextRole:
        return entry.heading;
    case Qt::ToolTipRole:
        return entry.heading;
    case Qt::BackgroundRole: {
        const QColor color = backgroundOfRow(index.row());
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::SizeHintRole:
        return QSize(-1, heightOfRow(index.row()));
    default:
        return {};
    }
}

Qt::ItemFlags NSTableViewExModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace VelLox::App
