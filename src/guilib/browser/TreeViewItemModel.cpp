/*
 * Mirrors the outline of items in a tree of nodes, so that Qt sees stable rows and parents while
 * the items rebuild their children as they like. setRootItem replaces the tree in a reset;
 * populating a level compares its nodes with the item's children and announces removals,
 * insertions and a changed order; sorting announces only a changed order. m_nodes leads from an
 * item to its node and must change with every node added or dropped. While m_announcing is above
 * zero, fetchMore puts its work off.
 */
#include "guilib/browser/TreeViewItemModel.h"

#include <QMimeData>
#include <QSet>

#include <algorithm>
#include <climits>

namespace VelLox::Gui {

// Owned by its parent's vector through a unique_ptr, so its address stays the same when siblings
// are sorted or the vector grows. Model indexes carry that address as their internal pointer and
// depend on this.
struct TreeViewItemModel::Node
{
    // Shared, so an item its parent has already let go of lives on until the row's removal has
    // been announced.
    TreeViewItemPtr item;
    Node* parent = nullptr;
    // The position in parent's children, stored so that making an index needs no search; erasing
    // or reordering siblings must be followed by renumber.
    int row = 0;
    // The item's children have been mirrored at least once.
    bool fetched = false;
    std::vector<std::unique_ptr<Node>> children;
};

TreeViewItemModel::TreeViewItemModel(QObject* parent) : QAbstractItemModel(parent) {}

// Rows before `from` keep their numbers. After rows 2 and 3 of six are erased, renumbering from 2
// turns the old rows 4 and 5 into 2 and 3.
void TreeViewItemModel::renumber(std::vector<std::unique_ptr<Node>>& children, std::size_t from)
{
    for (std::size_t i = from; i < children.size(); ++i)
        children[i]->row = int(i);
}

TreeViewItemModel::~TreeViewItemModel() = default;

void TreeViewItemModel::setRootItem(TreeViewItemPtr root, bool requestUpdate)
{
    const Announcing announcing(m_announcing);
    beginResetModel();
    // Cleared together with the tree, because it holds raw pointers to the nodes freed next.
    m_nodes.clear();
    m_root.reset();
    if (root) {
        // The first rows come with the reset, so a view never sees an unfetched root.
        m_root = std::make_unique<Node>();
        m_root->item = std::move(root);
        if (requestUpdate)
            m_root->item->requestClientUpdate();
        m_root->item->populateChildrenWithSortDescriptors(m_sortDescriptors);
        // Keeps canFetchMore and fetchMore from loading the root a second time.
        m_root->fetched = true;
        for (int i = 0; i < m_root->item->childCount(); ++i) {
            auto child = std::make_unique<Node>();
            child->item = m_root->item->childAtIndex(i);
            child->parent = m_root.get();
            child->row = i;
            m_nodes.insert(child->item.get(), child.get());
            m_root->children.push_back(std::move(child));
        }
    }
    endResetModel();
}

const TreeViewItemPtr& TreeViewItemModel::rootItem() const
{
    // Gives the returned reference something to refer to while there is no root.
    static const TreeViewItemPtr none;
    return m_root ? m_root->item : none;
}

void TreeViewItemModel::setColumns(const QList<std::shared_ptr<ContentViewColumn>>& columns)
{
    QList<ContentViewTableColumn> tableColumns;
    tableColumns.reserve(columns.size());
    for (const auto& column : columns) {
        ContentViewTableColumn tableColumn;
        tableColumn.identifier = column->columnid();
        column->setupTableColumn(tableColumn);
        tableColumns.append(tableColumn);
    }
    const Announcing announcing(m_announcing);
    // Another number of columns changes every row's shape: that is the one other reset.
    const bool reshaped = columns.size() != m_columns.size();
    // The reset has to begin before m_columns changes, since columnCount reads it. The nodes
    // themselves are kept.
    if (reshaped)
        beginResetModel();
    m_columns = columns;
    m_tableColumns = tableColumns;
    if (reshaped) {
        endResetModel();
        return;
    }
    if (!m_columns.isEmpty()) {
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
        if (m_root && !m_root->children.empty())
            Q_EMIT dataChanged(index(0, 0),
                               index(int(m_root->children.size()) - 1, int(m_columns.size()) - 1));
    }
}

std::shared_ptr<ContentViewColumn> TreeViewItemModel::columnAt(int section) const
{
    return section >= 0 && section < m_columns.size() ? m_columns.at(section) : nullptr;
}

void TreeViewItemModel::sortUsingDescriptors(const QList<SortDescriptor>& descriptors)
{
    // Stored even without a root, because later populating passes these descriptors to the items.
    m_sortDescriptors = descriptors;
    if (!m_root)
        return;
    // The items sort themselves first; followItemOrder then copies their order to the nodes and
    // tells the views.
    m_root->item->sortUsingDescriptors(descriptors);
    const Announcing resorting(m_resorting);
    followItemOrder(m_root.get(), true);
}

void TreeViewItemModel::populate(const QModelIndex& parent)
{
    // An invalid index means the root here; without a root nothing happens.
    if (Node* node = nodeFor(parent))
        populateNode(node);
}

void TreeViewItemModel::populateAll()
{
    if (m_root)
        populateTree(m_root.get());
}

void TreeViewItemModel::populateTree(Node* node)
{
    populateNode(node);
    // Gathered after populateNode, so nodes it dropped are not visited. Children never fetched are
    // left alone and load when a view asks.
    std::vector<Node*> fetched;
    for (const auto& child : node->children)
        if (child->fetched)
            fetched.push_back(child.get());
    for (Node* child : fetched)
        populateTree(child);
}

// Brings one level in line with its item. With rows A B C D and the item now listing D A E, rows 1
// to 2 are removed, E is inserted at row 2, and A D E is then reordered to D A E. Rows that stay
// keep their nodes, and so their expansion and selection in a view.
void TreeViewItemModel::populateNode(Node* node)
{
    const Announcing announcing(m_announcing);
    const QModelIndex parentIndex = indexOfNode(node);
    node->item->populateChildrenWithSortDescriptors(m_sortDescriptors);
    // Set before any rows are announced, so a view reacting to them does not ask to fetch this
    // node again.
    node->fetched = true;

    const int count = node->item->childCount();
    std::vector<TreeViewItemPtr> wanted;
    wanted.reserve(std::size_t(count));
    // Rows are matched by the address of the item, not by the object shown: a new item for the
    // same object counts as one row removed and one added.
    QSet<const TreeViewItem*> wantedSet;
    wantedSet.reserve(count);
    for (int i = 0; i < count; ++i) {
        wanted.push_back(node->item->childAtIndex(i));
        wantedSet.insert(wanted.back().get());
    }

    // Rows that went, from the back, a run at a time; their nodes are dropped only after the removal.
    auto& children = node->children;
    for (int last = int(children.size()) - 1; last >= 0;) {
        if (wantedSet.contains(children[std::size_t(last)]->item.get())) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !wantedSet.contains(children[std::size_t(first) - 1]->item.get()))
            --first;
        beginRemoveRows(parentIndex, first, last);
        std::vector<std::unique_ptr<Node>> gone(std::make_move_iterator(children.begin() + first),
                                                std::make_move_iterator(children.begin() + last + 1));
        children.erase(children.begin() + first, children.begin() + last + 1);
        renumber(children, std::size_t(first));
        // The lookup loses the whole removed subtree before endRemoveRows, so code reacting to
        // that signal cannot reach a node about to be freed.
        for (const auto& removed : gone)
            forget(removed.get());
        endRemoveRows();
        last = first - 1;
    }

    // New rows at the end, in one insertion; the order follows as a layout change.
    QSet<const TreeViewItem*> present;
    present.reserve(qsizetype(children.size()));
    for (const auto& child : children)
        present.insert(child->item.get());
    std::vector<TreeViewItemPtr> added;
    for (const auto& item : wanted)
        if (!present.contains(item.get()))
            added.push_back(item);
    if (!added.empty()) {
        const int first = int(children.size());
        // Qt takes the last row inclusively: two items added to three rows are announced as 3 to
        // 4.
        beginInsertRows(parentIndex, first, first + int(added.size()) - 1);
        for (auto& item : added) {
            auto child = std::make_unique<Node>();
            child->item = std::move(item);
            child->parent = node;
            child->row = int(children.size());
            m_nodes.insert(child->item.get(), child.get());
            children.push_back(std::move(child));
        }
        endInsertRows();
    }

    bool ordered = true;
    // Every child left is one of the wanted items, so i stays within wanted. One difference is
    // enough to need the reordering.
    for (std::size_t i = 0; i < children.size() && ordered; ++i)
        ordered = children[i]->item == wanted[i];
    if (!ordered)
        followItemOrder(node, false);
}

// Sorts the nodes to match their items' child order, as a layout change that carries persistent
// indexes along. Recursive mode also follows the fetched levels below, which a new sort order
// affects; otherwise only this level is touched.
void TreeViewItemModel::followItemOrder(Node* node, bool recursive)
{
    const Announcing announcing(m_announcing);
    // An empty list tells views that the whole model may have changed. The root needs it too, as
    // its index is invalid and cannot name a parent.
    const QList<QPersistentModelIndex> parents =
        recursive || node == m_root.get()
            ? QList<QPersistentModelIndex>()
            : QList<QPersistentModelIndex>{QPersistentModelIndex(indexOfNode(node))};
    Q_EMIT layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    // Read after the signal, because a view or proxy may create persistent indexes in response to
    // it.
    const QModelIndexList before = persistentIndexList();

    std::vector<Node*> pending{node};
    while (!pending.empty()) {
        Node* current = pending.back();
        pending.pop_back();
        QHash<const TreeViewItem*, int> position;
        const int count = current->item->childCount();
        position.reserve(count);
        for (int i = 0; i < count; ++i)
            position.insert(current->item->childAtIndex(i).get(), i);
        // Ranks come from the map, so comparing needs no search. Nodes A D E with items D A E get
        // ranks 1, 0 and 2 and become D A E. A node whose item is not listed ranks last, and the
        // stable sort keeps such nodes in their order.
        std::stable_sort(current->children.begin(), current->children.end(),
                         [&](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
                             return position.value(a->item.get(), INT_MAX) <
                                    position.value(b->item.get(), INT_MAX);
                         });
        renumber(current->children, 0);
        if (recursive)
            for (const auto& child : current->children)
                if (child->fetched && !child->children.empty())
                    pending.push_back(child.get());
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // The old index still holds the node's address, which sorting did not change, so the node
        // supplies its new row; the column is kept.
        Node* moved = nodeFor(index);
        after.append(createIndex(moved->row, index.column(), moved));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

// Recursive because dropping a node frees everything below it. It has to run while the subtree
// still exists.
void TreeViewItemModel::forget(Node* node)
{
    m_nodes.remove(node->item.get());
    for (const auto& child : node->children)
        forget(child.get());
}

TreeViewItemPtr TreeViewItemModel::itemForIndex(const QModelIndex& index) const
{
    Node* node = nodeFor(index);
    return node ? node->item : nullptr;
}

QModelIndex TreeViewItemModel::indexForItem(const TreeViewItem* item, int column) const
{
    // The root is not in m_nodes, so it gives an invalid index, as do a null and an unknown item.
    const Node* node = m_nodes.value(item);
    return node ? indexOfNode(node, column) : QModelIndex();
}

QModelIndex TreeViewItemModel::indexForDavObject(const GuiDavObjectPtr& object) const
{
    if (!m_root || !object)
        return {};
    // The search runs over the items, which may be populated deeper than the nodes; an item
    // without a node yields an invalid index.
    const TreeViewItemPtr found = m_root->item->findDavObject(object);
    return found ? indexForItem(found.get()) : QModelIndex();
}

GuiDavObjectPtr TreeViewItemModel::davObjectForIndex(const QModelIndex& index) const
{
    // Unlike itemForIndex, an invalid index gives null here and not the root's object.
    const TreeViewItemPtr item = index.isValid() ? itemForIndex(index) : nullptr;
    return item ? item->rootDavObject() : nullptr;
}

TreeViewItemModel::Node* TreeViewItemModel::nodeFor(const QModelIndex& index) const
{
    // By Qt's convention the invalid index stands for the root. The result is null only for an
    // invalid index while no root is set.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex TreeViewItemModel::indexOfNode(const Node* node, int column) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row, column, const_cast<Node*>(node));
}

QModelIndex TreeViewItemModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks against rowCount and columnCount; without a root the row count is 0, so the
    // node used below exists and the row is in range.
    if (!hasIndex(row, column, parent))
        return {};
    Node* node = nodeFor(parent);
    return createIndex(row, column, node->children[std::size_t(row)].get());
}

QModelIndex TreeViewItemModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // A valid index never refers to the root, so its node has a parent; for a top-level row that
    // is the root, which becomes an invalid index.
    return indexOfNode(nodeFor(child)->parent);
}

int TreeViewItemModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 carries children, as is usual for Qt tree models.
    if (parent.column() > 0)
        return 0;
    const Node* node = nodeFor(parent);
    return node ? int(node->children.size()) : 0;
}

int TreeViewItemModel::columnCount(const QModelIndex&) const
{
    return int(m_columns.size());
}

bool TreeViewItemModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount(parent) > 0;
    if (parent.column() > 0)
        return false;
    const Node* node = nodeFor(parent);
    // An expandable row claims children before they are fetched, so a view offers to open it; it
    // goes on doing so if the fetch finds none.
    return !node->children.empty() || node->item->expandable();
}

bool TreeViewItemModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const Node* node = nodeFor(parent);
    return node && !node->fetched && node->item->expandable();
}

void TreeViewItemModel::fetchMore(const QModelIndex& parent)
{
    Node* node = nodeFor(parent);
    if (!node || node->fetched)
        return;
    // The persistent index follows its row if it moves and turns invalid if it is removed. An
    // invalid one cannot mean the root here, since setRootItem marks the root fetched. With the
    // model as context, the queued call is dropped if the model is destroyed first.
    if (m_announcing > 0) {
        // Asked by a view or checker reacting to a change this model announces now: rows inserted from
        // there would be a change nested in the other. The fetch follows once the change is complete.
        QMetaObject::invokeMethod(
            this,
            [this, later = QPersistentModelIndex(parent)] {
                if (later.isValid())
                    fetchMore(later);
            },
            Qt::QueuedConnection);
        return;
    }
    // The request comes first, then what the cache already holds is shown; rows read from the
    // server appear when the node is populated again.
    node->item->requestClientUpdate();
    populateNode(node);
}

QVariant TreeViewItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::DecorationRole)
        return {};
    return m_columns.at(index.column())->dataForDavObject(nodeFor(index)->item->rootDavObject(), role, false);
}

QVariant TreeViewItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_tableColumns.size())
        return {};
    return m_tableColumns.at(section).headerData(role);
}

Qt::ItemFlags TreeViewItemModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = m_dragDropOwner ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    // The invalid index is the area outside the rows: it takes drops for the root's object but
    // cannot be selected or dragged.
    if (!index.isValid())
        return flags;
    flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_dragDropOwner)
        flags |= Qt::ItemIsDragEnabled;
    if (!nodeFor(index)->item->expandable())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

void TreeViewItemModel::sort(int column, Qt::SortOrder order)
{
    // Ignores the column -1 that Qt uses for no sorting, and columns without a prototype, leaving
    // the order as it is.
    if (column < 0 || column >= m_tableColumns.size() || !m_tableColumns.at(column).sortPrototype)
        return;
    // A copy, so the direction chosen now does not alter the column's prototype.
    SortDescriptor descriptor = *m_tableColumns.at(column).sortPrototype;
    descriptor.ascending = order == Qt::AscendingOrder;
    sortUsingDescriptors({descriptor});
}

QStringList TreeViewItemModel::mimeTypes() const
{
    return m_dragDropOwner ? m_dragDropOwner->mimeTypes() : QStringList();
}

QMimeData* TreeViewItemModel::mimeData(const QModelIndexList& indexes) const
{
    if (!m_dragDropOwner)
        return nullptr;
    QList<GuiDavObjectPtr> objects;
    // Views pass one index per selected cell. A row selected across four columns arrives four
    // times, and this set lets its object into the drag once.
    QSet<const Node*> seen;
    for (const QModelIndex& index : indexes) {
        const Node* node = index.isValid() ? nodeFor(index) : nullptr;
        if (!node || seen.contains(node))
            continue;
        seen.insert(node);
        if (auto object = node->item->rootDavObject())
            objects.append(object);
    }
    return m_dragDropOwner->mimeData(objects);
}

// A drop outside the rows has an invalid parent and so goes to the root's object; without a root
// the destination is null.
GuiDavObjectPtr TreeViewItemModel::dropDestination(const QModelIndex& parent) const
{
    const Node* node = nodeFor(parent);
    return node ? node->item->rootDavObject() : nullptr;
}

// The row and column are ignored: a drop between two rows counts as a drop on their parent, and
// the drag-and-drop owner decides about that object.
bool TreeViewItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                        const QModelIndex& parent) const
{
    return m_dragDropOwner && m_dragDropOwner->canDropMimeData(data, action, dropDestination(parent));
}

bool TreeViewItemModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                     const QModelIndex& parent)
{
    return m_dragDropOwner && m_dragDropOwner->dropMimeData(data, action, dropDestination(parent));
}

Qt::DropActions TreeViewItemModel::supportedDropActions() const
{
    // Without an owner no action is offered, matching flags, which then enables neither dragging
    // nor dropping.
    return m_dragDropOwner ? Qt::CopyAction | Qt::MoveAction : Qt::IgnoreAction;
}

Qt::DropActions TreeViewItemModel::supportedDragActions() const
{
    return m_dragDropOwner ? Qt::CopyAction | Qt::MoveAction : Qt::IgnoreAction;
}

} // namespace VelLox::Gui
