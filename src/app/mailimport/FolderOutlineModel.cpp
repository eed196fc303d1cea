/*
 * Holds the chooser's folders as a one-column tree for the view. Nodes are owned from m_roots
 * downwards, and a model index carries a raw pointer to its node. Each node stores its parent and
 * row, from which indexOf and parent work, so changes to a child list are followed by renumber
 * before the view is told that they are complete. Unread folders carry a placeholder child, which
 * fillChildren later swaps for the real ones.
 */
#include "app/mailimport/FolderOutlineModel.h"

#include "guilib/model/GuiDavObject.h"

#include <QColor>
#include <QIcon>

// Stands outside the namespaces because Q_INIT_RESOURCE does not work inside one.
static void initMailImportImages()
{
    Q_INIT_RESOURCE(mailimport);
}

namespace VelLox::App {

namespace {
QIcon folderImage(const QString& name)
{
    // Registers the images once, ahead of the icons below that are loaded from them.
    static const bool registered = (initMailImportImages(), true);
    (void)registered;
    static const QIcon current(QStringLiteral(":/mailimport/folder_Current"));
    static const QIcon system(QStringLiteral(":/mailimport/folder_System"));
    static const QIcon folder(QStringLiteral(":/mailimport/folder"));
    // These titles must match currentDefault and systemDefault of FolderOutlineController, or the
    // choices get the plain folder image.
    if (name == QLatin1String("(Current Default)"))
        return current;
    if (name == QLatin1String("(System Default)"))
        return system;
    return folder;
}
} // namespace

FolderOutlineModel::FolderOutlineModel(QObject* parent) : QAbstractItemModel(parent) {}

FolderOutlineModel::~FolderOutlineModel() = default;

FolderOutlineModel::NodePtr FolderOutlineModel::makeNode(const Gui::TreeData& data, bool placeholder)
{
    auto node = std::make_unique<Node>();
    node->data = data;
    node->placeholder = placeholder;
    // Ids count up and are not reused within a model, so an id kept from an earlier tree finds no
    // node instead of a wrong one.
    node->id = m_nextId++;
    return node;
}

// The placeholder gives the folder a child, and so an expand arrow, before its contents are known.
// The dummy-children flag tells expandTreeNode that the branch is still to be read.
FolderOutlineModel::NodePtr FolderOutlineModel::makeFolderNode(const Gui::TreeData& data)
{
    NodePtr node = makeNode(data, false);
    node->data.setDummyChildren(true);
    NodePtr placeholder = makeNode({}, true);
    placeholder->parent = node.get();
    node->children.push_back(std::move(placeholder));
    renumber(node->children, node.get());
    return node;
}

void FolderOutlineModel::setRoots(std::vector<NodePtr> roots)
{
    beginResetModel();
    // Frees the whole old tree: node pointers and plain indexes taken before are dead from here
    // on.
    m_roots = std::move(roots);
    renumber(m_roots, nullptr);
    endResetModel();
}

FolderOutlineModel::Node* FolderOutlineModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

const std::vector<FolderOutlineModel::NodePtr>& FolderOutlineModel::siblingsOf(const Node* node) const
{
    return node->parent ? node->parent->children : m_roots;
}

// Sets parent and row through the whole subtree, so its cost grows with all nodes below and not
// just with the list given.
void FolderOutlineModel::renumber(std::vector<NodePtr>& nodes, Node* parent)
{
    int row = 0;
    for (auto& node : nodes) {
        node->parent = parent;
        node->row = row++;
        renumber(node->children, node.get());
    }
}

QModelIndex FolderOutlineModel::indexOf(const Node* node) const
{
    if (!node)
        return {};
    const auto& siblings = siblingsOf(node);
    // The node must really sit at its stored row; otherwise the answer is an invalid index, which
    // the view would take for the root.
    if (node->row < 0 || node->row >= static_cast<int>(siblings.size()) ||
        siblings[static_cast<std::size_t>(node->row)].get() != node)
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

FolderOutlineModel::Node* FolderOutlineModel::find(const std::vector<NodePtr>& nodes, std::uint64_t id) const
{
    for (const NodePtr& node : nodes) {
        if (node->id == id)
            return node.get();
        if (Node* below = find(node->children, id))
            return below;
    }
    return nullptr;
}

FolderOutlineModel::Node* FolderOutlineModel::findNode(std::uint64_t id) const
{
    return find(m_roots, id);
}

// Replaces the placeholder and keeps other children, with the new ones appended after them.
void FolderOutlineModel::fillChildren(Node* node, std::vector<NodePtr> children)
{
    const QModelIndex at = indexOf(node);
    // Goes backwards, so that erasing a row does not shift those still to be visited.
    for (int row = static_cast<int>(node->children.size()) - 1; row >= 0; --row) {
        if (!node->children[static_cast<std::size_t>(row)]->placeholder)
            continue;
        beginRemoveRows(at, row, row);
        node->children.erase(node->children.begin() + row);
        renumber(node->children, node);
        endRemoveRows();
    }
    // An empty insert would announce a last row before the first, which Qt does not allow.
    if (children.empty())
        return;
    const int first = static_cast<int>(node->children.size());
    // Both ends are inclusive: with one child present and three new ones the rows are 1 to 3.
    beginInsertRows(at, first, first + static_cast<int>(children.size()) - 1);
    for (auto& child : children)
        node->children.push_back(std::move(child));
    renumber(node->children, node);
    endInsertRows();
}

// The position must lie between 0 and the number of children; the node must already be in the tree
// for its index to be right.
void FolderOutlineModel::insertChild(Node* node, NodePtr child, int at)
{
    beginInsertRows(indexOf(node), at, at);
    node->children.insert(node->children.begin() + at, std::move(child));
    renumber(node->children, node);
    endInsertRows();
}

void FolderOutlineModel::nodeChanged(Node* node)
{
    const QModelIndex at = indexOf(node);
    if (at.isValid())
        Q_EMIT dataChanged(at, at);
}

bool FolderOutlineModel::isDisabled(const Node* node) const
{
    return node && !node->placeholder && m_disabled && m_disabled->contains(node->data.name());
}

QModelIndex FolderOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const auto& nodes = parent.isValid() ? nodeOf(parent)->children : m_roots;
    if (row >= static_cast<int>(nodes.size()))
        return {};
    return createIndex(row, 0, nodes[static_cast<std::size_t>(row)].get());
}

QModelIndex FolderOutlineModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    // A top-level node has no parent, and indexOf turns that null into the invalid index that
    // stands for the root.
    return node ? indexOf(node->parent) : QModelIndex();
}

int FolderOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(parent.isValid() ? nodeOf(parent)->children.size() : m_roots.size());
}

int FolderOutlineModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant FolderOutlineModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return {};
    if (node->placeholder) {
        if (role == Qt::DisplayRole)
            return tr("Loading…");
        if (role == Qt::ForegroundRole)
            return QColor(Qt::gray);
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    // The delegate reads the edit role to fill its editor and to restore the name on Escape.
    case Qt::EditRole:
        return node->data.name();
    case Qt::ForegroundRole:
        return isDisabled(node) ? QVariant(QColor(Qt::gray)) : QVariant();
    case Qt::DecorationRole:
        return folderImage(node->data.name());
    case Qt::ToolTipRole:
        return node->data.name() == QLatin1String("(Specific Folder)") ? m_specificFolderTip : QString();
    default:
        return {};
    }
}

Qt::ItemFlags FolderOutlineModel::flags(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    // Enabled but not selectable, so "Loading…" cannot be chosen as a destination.
    if (node->placeholder)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (!isDisabled(node))
        flags |= Qt::ItemIsSelectable;
    // Allows editing for every node without a server object; which of them may really be named is
    // decided in textShouldBeginEditing.
    if (!node->data.object().isValid())
        flags |= Qt::ItemIsEditable;
    return flags;
}

} // namespace VelLox::App
