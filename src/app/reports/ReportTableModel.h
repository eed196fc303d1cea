#pragma once

#include "app/reports/ReportTable.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>

namespace VelLox::App {

// The rows of a report answer for a QTableView: shown texts, colours and bold rows from the role
// columns, images from the reports' image folder, and the drill-in button titles. Main thread.
class ReportTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int s_rowHeight = 22;

    explicit ReportTableModel(QObject* parent = nullptr);

    // `imagesFolder`: the local "VelLoxConfig/Reports/_Images"; image names outside it are not read.
    void setTable(ReportTable table, const QString& drillInButton, const QString& imagesFolder);
    void clear();
    const ReportTable& table() const { return m_table; }
    const ReportColumn& column(int index) const { return m_table.columns.at(size_t(index)); }
    const ReportRow& row(int index) const { return m_table.rows.at(size_t(index)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Ascending or descending by the column's items; rows without an item sort as empty text.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QImage imageNamed(const QString& name) const;

    ReportTable m_table;
    QString m_drillInButton;
    QString m_imagesFolder;
    mutable QHash<QString, QImage> m_images;
};

} // namespace VelLox::App
