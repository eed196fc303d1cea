/*
 * Presents the folders of a server to Qt's item views as a tree that is filled on demand. Each
 * valid index carries a Node pointer; the invalid index stands for the root node, which has no row
 * of its own. index() and rowCount() go through list(), which requests an update and builds a
 * node's children once from what the folder holds now. Later changes enter through refresh(),
 * which edits the same nodes in place and announces each step, so indexes of remaining rows keep
 * pointing at live nodes.
 */
#include "app/movecopy/MoveToFolderModel.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace VelLox::Gui {

// `row` must equal the node's position in parent->children, since parent() and indexForFolder()
// build indexes from it; every erase or sort therefore renumbers. Nodes are held by unique_ptr so
// that their addresses, stored in indexes, survive a growing or reordered vector.
struct MoveToFolderModel::Node
{
    GuiDavFolderPtr folder;
    // Null for the root node only.
    Node* parent = nullptr;
    int row = 0;
    bool listed = false;
    std::vector<std::unique_ptr<Node>> children;
};

MoveToFolderModel::MoveToFolderModel(GuiDavClient* client, QObject* parent)
    : QAbstractItemModel(parent), m_client(client), m_root(std::make_unique<Node>())
{
    if (client)
        m_root->folder = client->root();
}

MoveToFolderModel::~MoveToFolderModel() = default;

MoveToFolderModel::Node* MoveToFolderModel::nodeFor(const QModelIndex& index) const
{
    // The cast relies on the index coming from this model, whose createIndex() calls all store a
    // Node.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

// Const because the views' const queries trigger it; it fills the nodes, not the model's members.
// No insert signals are sent, as this happens before rowCount() has reported a number for the
// node.
void MoveToFolderModel::list(Node* node) const
{
    if (node->listed || !node->folder)
        return;
    // Set even if no sub-folders are found, so an empty folder is requested once and not at each
    // query. What the request brings later is taken in by refresh().
    node->listed = true;
    if (m_client)
        m_client->requestChildUpdate(node->folder);
    int row = 0;
    for (const GuiDavFolderPtr& folder : node->folder->folders()) {
        auto child = std::make_unique<Node>();
        child->folder = folder;
        child->parent = node;
        child->row = row++;
        node->children.push_back(std::move(child));
    }
}

GuiDavFolderPtr MoveToFolderModel::folderForIndex(const QModelIndex& index) const
{
    return index.isValid() ? nodeFor(index)->folder : nullptr;
}

// Searches depth first through the nodes built so far and lists nothing itself, so a folder below
// an unopened row is not found.
MoveToFolderModel::Node* MoveToFolderModel::findNode(Node* from, const GuiDavObjectPtr& folder) const
{
    if (from->folder && from->folder->isDavObject(folder.get()))
        return from;
    for (const auto& child : from->children)
        if (Node* found = findNode(child.get(), folder))
            return found;
    return nullptr;
}

QModelIndex MoveToFolderModel::indexForFolder(const GuiDavObjectPtr& folder) const
{
    Node* node = folder ? findNode(m_root.get(), folder) : nullptr;
    // The root is found but has no row, so it gives the same invalid index as a folder that is not
    // shown.
    return node && node != m_root.get() ? createIndex(node->row, 0, node) : QModelIndex();
}

// Works in four steps: drop, re-point, append, sort. With rows A, B, C and a new listing D, C, A,
// first B goes, then D is appended to give A, C, D, and the sort yields D, C, A.
void MoveToFolderModel::refresh(const GuiDavObjectPtr& folder)
{
    Node* node = folder ? findNode(m_root.get(), folder) : nullptr;
    // An unlisted node needs no work: list() will read the current sub-folders when it is first
    // queried.
    if (!node || !node->listed)
        return;
    // Rows of folders still there stay as they are, with what is listed and open below them; only the
    // gone are removed and the new added, then the rows take the order of the listing.
    const QModelIndex parent = node == m_root.get() ? QModelIndex() : createIndex(node->row, 0, node);
    const QList<GuiDavFolderPtr> folders = node->folder->folders();
    // Gives the folder's position in the new listing, or -1 when it is gone. The later steps use
    // it both as a membership test and as the sort key.
    const auto find = [&folders](const Node& child) {
        for (qsizetype i = 0; i < folders.size(); ++i)
            if (child.folder && folders.at(i)->isDavObject(child.folder.get()))
                return i;
        return qsizetype(-1);
    };
    auto& children = node->children;
    // Goes from the last row to the first, so a removal does not shift the rows still to be
    // checked.
    for (int row = int(children.size()) - 1; row >= 0; --row) {
        if (find(*children[std::size_t(row)]) >= 0)
            continue;
        beginRemoveRows(parent, row, row);
        children.erase(children.begin() + row);
        // Renumbered before endRemoveRows(), because views may ask for parents as soon as that
        // signal arrives.
        for (std::size_t after = std::size_t(row); after < children.size(); ++after)
            children[after]->row = int(after);
        endRemoveRows();
    }
    std::vector<qsizetype> places;
    for (const auto& child : children) {
        places.push_back(find(*child));
        // No place is -1 here, since unmatched children were removed above. The node takes the
        // listing's object for the same folder.
        child->folder = folders.at(places.back());
    }
    QList<GuiDavFolderPtr> added;
    for (qsizetype i = 0; i < folders.size(); ++i)
        if (std::find(places.begin(), places.end(), i) == places.end())
            added << folders.at(i);
    if (!added.isEmpty()) {
        const int first = int(children.size());
        // The last row is inclusive: two rows with three added announce rows 2 to 4.
        beginInsertRows(parent, first, first + int(added.size()) - 1);
        for (const GuiDavFolderPtr& child : std::as_const(added)) {
            auto made = std::make_unique<Node>();
            made->folder = child;
            made->parent = node;
            made->row = int(children.size());
            children.push_back(std::move(made));
        }
        endInsertRows();
    }
    const auto place = [&](const std::unique_ptr<Node>& child) { return find(*child); };
    if (std::is_sorted(children.begin(), children.end(),
                       [&](const auto& a, const auto& b) { return place(a) < place(b); }))
        return;
    // Views may create persistent indexes in answer to this signal, so the list is taken after it
    // and before the sort.
    Q_EMIT layoutAboutToBeChanged({QPersistentModelIndex(parent)});
    const QModelIndexList before = persistentIndexList();
    std::stable_sort(children.begin(), children.end(),
                     [&](const auto& a, const auto& b) { return place(a) < place(b); });
    for (std::size_t row = 0; row < children.size(); ++row)
        children[row]->row = int(row);
    QModelIndexList after;
    for (const QModelIndex& index : before) {
        // The sort moved only the owning pointers, so the old index still leads to its node, which
        // now knows its new row.
        Node* moved = static_cast<Node*>(index.internalPointer());
        after << createIndex(moved->row, index.column(), moved);
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({QPersistentModelIndex(parent)});
}

QModelIndex MoveToFolderModel::index(int row, int column, const QModelIndex& parent) const
{
    Node* node = nodeFor(parent);
    list(node);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

QModelIndex MoveToFolderModel::parent(const QModelIndex& child) const
{
    Node* node = child.isValid() ? nodeFor(child) : nullptr;
    // Top-level rows hang below the hidden root, which views know as the invalid index.
    if (!node || !node->parent || node->parent == m_root.get())
        return {};
    return createIndex(node->parent->row, 0, node->parent);
}

int MoveToFolderModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    Node* node = nodeFor(parent);
    list(node);
    return int(node->children.size());
}

int MoveToFolderModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool MoveToFolderModel::hasChildren(const QModelIndex& parent) const
{
    // Every folder may hold folders: the listing is read when it is opened.
    return parent.isValid() ? true : rowCount(parent) > 0;
}

QVariant MoveToFolderModel::data(const QModelIndex& index, int role) const
{
    const Node* node = index.isValid() ? nodeFor(index) : nullptr;
    if (!node || !node->folder)
        return {};
    if (role == Qt::DisplayRole)
        return node->folder->displayName();
    if (role == Qt::DecorationRole)
        return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    return {};
}

} // namespace VelLox::Gui
