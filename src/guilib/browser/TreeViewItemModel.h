#pragma once

#include "guilib/browser/TreeViewItem.h"
#include "guilib/model/ContentViewColumn.h"

#include <QAbstractItemModel>
#include <QHash>

#include <memory>
#include <vector>

namespace VelLox::Gui {

// Where the row model hands Qt's drag and drop calls: the owner knows the pasteboard services.
class TreeViewItemDragDropOwner
{
public:
    virtual ~TreeViewItemDragDropOwner() = default;
    virtual QStringList mimeTypes() const = 0;
    // Owned by the caller (Qt's drag).
    virtual QMimeData* mimeData(const QList<GuiDavObjectPtr>& objects) const = 0;
    // `destination` is the row dropped on, or the row whose children the drop lands among (the root's
    // object for the first level).
    virtual bool canDropMimeData(const QMimeData* data, Qt::DropAction action,
                                 const GuiDavObjectPtr& destination) const = 0;
    virtual bool dropMimeData(const QMimeData* data, Qt::DropAction action,
                              const GuiDavObjectPtr& destination) = 0;
};

// The rows of a content pane: the children of a root TreeViewItem, and theirs, as a Qt item model. The
// model keeps every node it handed out alive and knows its parent; a node leaves (rows removed) before the
// model drops it. Rebuilding a node's children is never a reset: rows that went are removed, new rows are
// inserted and the order is a layout change, so expansion and selection stay with their nodes. Cells come
// from the column objects. Main thread.
class TreeViewItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The column identifier of a header section.
    static constexpr int IdentifierRole = ContentViewTableColumn::IdentifierRole;

    explicit TreeViewItemModel(QObject* parent = nullptr);
    ~TreeViewItemModel() override;

    // A new root (a new data source): the one reset. Asks the root for a refresh (unless told not to) and
    // populates it.
    void setRootItem(TreeViewItemPtr root, bool requestUpdate = true);
    const TreeViewItemPtr& rootItem() const;
    // The header sections with the columns that fill them.
    void setColumns(const QList<std::shared_ptr<ContentViewColumn>>& columns);
    const QList<std::shared_ptr<ContentViewColumn>>& columns() const { return m_columns; }
    const QList<ContentViewTableColumn>& tableColumns() const { return m_tableColumns; }
    // Their widths follow the view (ColumnWidths).
    QList<ContentViewTableColumn>& tableColumns() { return m_tableColumns; }
    std::shared_ptr<ContentViewColumn> columnAt(int section) const;

    // The order later rebuilds use.
    const QList<SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor>& descriptors) { m_sortDescriptors = descriptors; }
    // Re-sorts every populated level as a layout change.
    void sortUsingDescriptors(const QList<SortDescriptor>& descriptors);
    // True while a re-sort asked for by the user is announced: the rows move because they were told to,
    // not because the data changed under them.
    bool isResorting() const { return m_resorting > 0; }

    // Rebuilds the children of the node at `parent` (the root for an invalid index) from the cache.
    void populate(const QModelIndex& parent = {});
    // Rebuilds every node whose children the model shows.
    void populateAll();

    TreeViewItemPtr itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(const TreeViewItem* item, int column = 0) const;
    // The row of the object among the populated nodes; invalid when none shows it.
    QModelIndex indexForDavObject(const GuiDavObjectPtr& object) const;
    GuiDavObjectPtr davObjectForIndex(const QModelIndex& index) const;

    void setDragDropOwner(TreeViewItemDragDropOwner* owner) { m_dragDropOwner = owner; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // Expanding a folder row: it asks for a refresh and shows what the cache holds.
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // By the column's sort prototype; a column without one leaves the order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct Node;
    struct Announcing
    {
        explicit Announcing(int& depth) : m_depth(depth) { ++m_depth; }
        ~Announcing() { --m_depth; }
        Announcing(const Announcing&) = delete;
        Announcing& operator=(const Announcing&) = delete;
        int& m_depth;
    };

    static void renumber(std::vector<std::unique_ptr<Node>>& children, std::size_t from);
    Node* nodeFor(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node, int column = 0) const;
    void populateNode(Node* node);
    void populateTree(Node* node);
    void forget(Node* node);
    // Reorders each populated level to its item's order; persistent indexes follow their nodes.
    void followItemOrder(Node* node, bool recursive);
    GuiDavObjectPtr dropDestination(const QModelIndex& parent) const;

    std::unique_ptr<Node> m_root;
    QHash<const TreeViewItem*, Node*> m_nodes;
    QList<std::shared_ptr<ContentViewColumn>> m_columns;
    QList<ContentViewTableColumn> m_tableColumns;
    QList<SortDescriptor> m_sortDescriptors;
    TreeViewItemDragDropOwner* m_dragDropOwner = nullptr;
    // Above 0 from the start of a change's announcement to the end of its last signal.
    int m_announcing = 0;
    int m_resorting = 0;
};

} // namespace VelLox::Gui
