#pragma once

#include "app/browser/SidePanelSection.h"

#include <QAbstractItemModel>

namespace VelLox::App {

// The sidebar's rows: the enabled sections as group rows (never selectable) and their items below them.
// The tab sets the sections and says which ones changed. Main thread.
class SidePanelModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    using QAbstractItemModel::QAbstractItemModel;

    void setSections(const QList<SidePanelSectionPtr>& sections);
    const QList<SidePanelSectionPtr>& sections() const { return m_sections; }
    // After the section's refresh: kept items change, the tail is inserted or removed.
    void reloadSection(const SidePanelSection* section);

    QModelIndex indexForSection(const SidePanelSection* section) const;
    // Null for an index that is no section row (an item row or the root).
    SidePanelSectionPtr sectionAt(const QModelIndex& index) const;
    // The section of an item row, and the item's index in it; null and -1 for anything else.
    SidePanelSectionPtr sectionOfItem(const QModelIndex& index) const;
    int itemIndex(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<SidePanelSectionPtr> m_sections;
    // The item count each section had when the view last heard of it.
    QList<int> m_counts;
};

} // namespace VelLox::App
