/*
 * Serves a tree of two levels, sections and their items, and codes the level in each index's
 * internal id. Row counts come from m_counts, not from the sections: a section refreshes its items
 * first, and reloadSection then announces the difference to the view. Renames and drops go to the
 * functions of the drop handler, and are refused where none is set.
 */
#include "app/browser/SidePanelModel.h"

namespace VelLox::App {

// Item rows carry their section's row plus one; section rows carry 0.

void SidePanelModel::setSections(const QList<SidePanelSectionPtr>& sections)
{
    beginResetModel();
    m_sections = sections;
    m_counts.clear();
    // The keys are row numbers, which mean nothing in the new list; the caller has to register the
    // row views again.
    m_views.clear();
    for (const auto& section : m_sections)
        m_counts.append(int(section->items().size()));
    endResetModel();
}

void SidePanelModel::reloadSection(const SidePanelSection* section)
{
    const QModelIndex header = indexForSection(section);
    if (!header.isValid())
        return;
    const int row = header.row();
    const int before = m_counts.at(row);
    const int after = int(m_sections.at(row)->items().size());
    // Only the tail comes or goes. From 5 items to 3, rows 3 to 4 are removed; from 3 to 5, rows 3
    // to 4 are inserted. m_counts changes between the begin and end calls, as rowCount must give
    // the old number before and the new one after.
    if (after < before) {
        beginRemoveRows(header, after, before - 1);
        m_counts[row] = after;
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows(header, before, after - 1);
        m_counts[row] = after;
        endInsertRows();
    }
    Q_EMIT dataChanged(header, header);
    // Kept rows may hold another title or image although their number is the same, so the whole
    // remaining range is reported.
    if (after > 0)
        Q_EMIT dataChanged(index(0, 0, header), index(after - 1, 0, header));
}

QModelIndex SidePanelModel::indexForSection(const SidePanelSection* section) const
{
    for (int row = 0; row < m_sections.size(); ++row)
        if (m_sections.at(row).get() == section)
            return index(row, 0);
    return {};
}

SidePanelSectionPtr SidePanelModel::sectionAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() != 0 || index.row() >= m_sections.size())
        return nullptr;
    return m_sections.at(index.row());
}

SidePanelSectionPtr SidePanelModel::sectionOfItem(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return nullptr;
    // An internal id of 3 means the section in row 2.
    const auto row = qsizetype(index.internalId() - 1);
    return row < m_sections.size() ? m_sections.at(row) : nullptr;
}

int SidePanelModel::itemIndex(const QModelIndex& index) const
{
    return sectionOfItem(index) ? index.row() : -1;
}

QModelIndex SidePanelModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row < m_sections.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || row >= rowCount(parent))
        return {};
    // The parent's row is all that is stored, so parent() can rebuild the section index from the
    // id alone: row 2 becomes id 3, and back.
    return createIndex(row, 0, quintptr(parent.row() + 1));
}

QModelIndex SidePanelModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int SidePanelModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_sections.size());
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= m_counts.size())
        return 0;
    return m_counts.at(parent.row());
}

int SidePanelModel::columnCount(const QModelIndex&) const
{
    return 1;
}

namespace {

// Gives header and item rows distinct keys: the header of section 2 is (2, 0) and its first item
// (2, 1).
QPair<int, int> viewKey(const QModelIndex& index)
{
    if (index.internalId() == 0)
        return {index.row(), 0};
    return {int(index.internalId() - 1), index.row() + 1};
}

} // namespace

void SidePanelModel::setHasView(const QModelIndex& index, bool hasView)
{
    if (!index.isValid())
        return;
    if (hasView)
        m_views.insert(viewKey(index));
    else
        m_views.remove(viewKey(index));
}

bool SidePanelModel::hasView(const QModelIndex& index) const
{
    return index.isValid() && m_views.contains(viewKey(index));
}

QVariant SidePanelModel::data(const QModelIndex& index, int role) const
{
    // Tested before the level is known, so it blanks headers and items alike. The edit text and
    // tooltip of an item are still answered.
    if ((role == Qt::DisplayRole || role == Qt::DecorationRole) && hasView(index))
        return {};
    if (const auto section = sectionAt(index)) {
        if (role == Qt::DisplayRole)
            return section->title();
        if (role == Qt::DecorationRole)
            return section->image();
        return {};
    }
    const auto section = sectionOfItem(index);
    // Between a section's refresh and reloadSection the view may still ask for a row whose item is
    // already gone; the null item then yields an empty value.
    const auto item = section ? section->itemForIndex(index.row()) : nullptr;
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item->title;
    case Qt::DecorationRole:
        return item->image;
    case Qt::ToolTipRole:
        return item->tooltip.isEmpty() ? QVariant() : QVariant(item->tooltip);
    default:
        return {};
    }
}

Qt::ItemFlags SidePanelModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Header rows are never selected.
    if (index.internalId() == 0)
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren |
                          Qt::ItemIsDropEnabled;
    if (const auto section = sectionOfItem(index); section && section->dataSource()->canEdit(index.row()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool SidePanelModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // True means only that the rename was handed over. No dataChanged is emitted here, so the
    // handler has to reload the section to show the new title.
    if (role != Qt::EditRole || !sectionOfItem(index) || !m_handler.rename)
        return false;
    m_handler.rename(index, value.toString());
    return true;
}

Qt::DropActions SidePanelModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

bool SidePanelModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                     const QModelIndex& parent) const
{
    return m_handler.canDrop && m_handler.canDrop(data, row, parent);
}

bool SidePanelModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                  const QModelIndex& parent)
{
    return m_handler.drop && m_handler.drop(data, action, row, parent);
}

} // namespace VelLox::App
