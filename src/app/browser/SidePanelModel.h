#pragma once

#include "app/browser/SidePanelSection.h"

#include <QAbstractItemModel>
#include <QSet>

#include <functional>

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

    // A row whose section hands out its own view paints no text or image of its own beneath it.
    void setHasView(const QModelIndex& index, bool hasView);
    bool hasView(const QModelIndex& index) const;

    // Drops onto the sidebar, answered by the tab: `row` below 0 for a drop onto `parent` itself.
    struct DropHandler
    {
        std::function<bool(const QMimeData* data, int row, const QModelIndex& parent)> canDrop;
        std::function<bool(const QMimeData* data, Qt::DropAction action, int row, const QModelIndex& parent)>
            drop;
        std::function<void(const QModelIndex& index, const QString& title)> rename;
    };
    void setDropHandler(DropHandler handler) { m_handler = std::move(handler); }
    void setDropTypes(const QStringList& types) { m_dropTypes = types; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QStringList mimeTypes() const override { return m_dropTypes; }
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    QList<SidePanelSectionPtr> m_sections;
    // The item count each section had when the view last heard of it.
    QList<int> m_counts;
    // (section row, item row + 1; 0 for the header) of rows with views of their own.
    QSet<QPair<int, int>> m_views;
    DropHandler m_handler;
    QStringList m_dropTypes;
};

} // namespace VelLox::App
