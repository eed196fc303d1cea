#pragma once

#include "guilib/widgets/NSTableViewExData.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace VelLox::App {

// The rows of a headed table, one column: the tint of heading rows and of a disabled table, the heights,
// and a redraw of single rows when the highlight moves. Main thread.
class NSTableViewExModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int s_headingHeight = 23;
    static constexpr int s_detailHeight = 39;

    using Rows = std::vector<std::shared_ptr<Gui::NSTableViewExData>>;

    explicit NSTableViewExModel(QObject* parent = nullptr);

    const Rows& rows() const { return m_rows; }
    // Takes effect at reload().
    void setRows(Rows rows) { m_pending = std::move(rows); }
    void reload();
    // Redraws the one row (its cell is made again).
    void reloadRow(int row);

    void setHilitRow(int row) { m_hilitRow = row; }
    int hilitRow() const { return m_hilitRow; }
    void setTableEnabled(bool enabled);

    // 23 for a heading row, 39 for a detail row and for a row beyond the entries.
    int heightOfRow(int row) const;
    // The background of a row that is not highlighted: the heading tint, overridden by grey while the
    // table is disabled; invalid for the highlighted row and rows beyond the entries.
    QColor backgroundOfRow(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Rows m_rows;
    Rows m_pending;
    int m_hilitRow = -1;
    bool m_tableEnabled = true;
};

} // namespace VelLox::App
