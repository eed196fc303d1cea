/*
 * Implements a Qt item model over a tree of heap-allocated nodes, each owned by its parent and the
 * root by m_top. Model indexes carry raw node pointers, so nodeFor() and indexFor() convert
 * directly between the two, and structural changes are wrapped in Qt's begin and end
 * notifications. The tree starts empty: resetTop() must run before rows can be appended under its
 * root. Icons depend on row kind, read errors and the shared m_selected pointer. Drag and drop
 * decisions are passed to the handler, without which drags yield no data and drops are refused.
 */
#include "app/templates/TemplateOutlineModel.h"

#include "app/templates/TemplateFile.h"
#include "guilib/widgets/WidgetImages.h"

#include <QIcon>
#include <QMimeData>

// Outside any namespace: the resource's initialiser is a global function.
static void initTemplateImages()
{
    Q_INIT_RESOURCE(templates);
}

namespace VelLox::App {

namespace {

// Position of a node among its siblings, found by a linear search on pointer identity. The
// parentless root is row 0; -1 means the parent does not list the node.
int rowOf(const TemplateNode* node)
{
    if (!node->parent)
        return 0;
    const auto& siblings = node->parent->children;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node)
            return int(i);
    return -1;
}

} // namespace

bool TemplateNode::isWithin(const TemplateNode* other) const
{
    // The walk goes upward from this node, so its cost is the depth and not the size of the
    // subtree.
    for (const TemplateNode* node = this; node; node = node->parent)
        if (node == other)
            return true;
    return false;
}

const QString& TemplateOutlineModel::mimeType()
{
    static const QString type = QStringLiteral("application/x-vellox-template-object");
    return type;
}

TemplateOutlineModel::TemplateOutlineModel(QObject* parent) : QAbstractItemModel(parent)
{
    initTemplateImages();
}

TemplateOutlineModel::~TemplateOutlineModel() = default;

TemplateNode* TemplateOutlineModel::resetTop()
{
    beginResetModel();
    // The selection points into the old tree, which the next assignment destroys. m_lastId is
    // deliberately left running, so an id from the old tree never matches a node in the new one.
    m_selected = nullptr;
    m_top = makeNode(tr("Templates"));
    endResetModel();
    return m_top.get();
}

std::unique_ptr<TemplateNode> TemplateOutlineModel::makeNode(const QString& name)
{
    auto node = std::make_unique<TemplateNode>();
    // Pre-increment makes the first id 1, which leaves the default 0 free to mean no node.
    node->id = ++m_lastId;
    node->name = name;
    return node;
}

TemplateNode* TemplateOutlineModel::appendChild(TemplateNode* parent, std::unique_ptr<TemplateNode> child)
{
    child->parent = parent;
    // The new row goes last, so its number is the child count before insertion: with three
    // children it is row 3. Qt must be told this before the vector changes.
    const int row = int(parent->children.size());
    beginInsertRows(indexFor(parent), row, row);
    parent->children.push_back(std::move(child));
    endInsertRows();
    // Children are held by unique_ptr, so this address stays valid when the vector later grows, as
    // do the pointers inside existing indexes.
    return parent->children.back().get();
}

void TemplateOutlineModel::removeNode(TemplateNode* node)
{
    // The root has no parent and cannot be removed this way; resetTop() replaces it.
    if (!node || !node->parent)
        return;
    // Erasing the node destroys its whole subtree, so a selection anywhere inside it has to be
    // dropped first or it would dangle.
    if (m_selected && m_selected->isWithin(node))
        m_selected = nullptr;
    const int row = rowOf(node);
    beginRemoveRows(indexFor(node->parent), row, row);
    node->parent->children.erase(node->parent->children.begin() + row);
    endRemoveRows();
}

void TemplateOutlineModel::renameNode(TemplateNode* node, const QString& name)
{
    node->name = name;
    const QModelIndex index = indexFor(node);
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole});
}

void TemplateOutlineModel::setSelectedNode(TemplateNode* node)
{
    // The new selection is stored before any signal goes out, because a view reacting to
    // dataChanged calls imageName(), which compares against m_selected.
    TemplateNode* before = std::exchange(m_selected, node);
    // Both rows need a repaint: the old one loses its selected icon and the new one gains it.
    // Either may be null, when nothing was or will be selected.
    for (TemplateNode* changed : {before, node}) {
        if (!changed)
            continue;
        const QModelIndex index = indexFor(changed);
        Q_EMIT dataChanged(index, index, {Qt::DecorationRole});
    }
}

TemplateNode* TemplateOutlineModel::nodeById(quint64 id) const
{
    // Depth-first search with an explicit stack. The visiting order is irrelevant since makeNode()
    // gives unique ids; null means the row is no longer in the tree.
    std::vector<TemplateNode*> pending;
    if (m_top)
        pending.push_back(m_top.get());
    while (!pending.empty()) {
        TemplateNode* node = pending.back();
        pending.pop_back();
        if (node->id == id)
            return node;
        for (const auto& child : node->children)
            pending.push_back(child.get());
    }
    return nullptr;
}

TemplateNode* TemplateOutlineModel::nodeFor(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TemplateNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TemplateOutlineModel::indexFor(const TemplateNode* node) const
{
    if (!node)
        return {};
    return createIndex(rowOf(node), 0, const_cast<TemplateNode*>(node));
}

QString TemplateOutlineModel::imageName(const TemplateNode* node) const
{
    if (node->isTop())
        return QStringLiteral("...png");
    const QString selected = node == m_selected ? QStringLiteral("2") : QString();
    if (node->isFile()) {
        if (node->file->errorMessage && !node->file->errorMessage->empty())
            return QStringLiteral("Meta-bad-input.png");
        return QStringLiteral("template_template%1.png").arg(selected);
    }
    // Neither top nor file means object is set, so it can be dereferenced here. A selected folder
    // gives template_folder2.png, an unselected one template_folder.png.
    if (node->object->isFolder())
        return QStringLiteral("template_folder%1.png").arg(selected);
    return QStringLiteral("template_document%1.png").arg(selected);
}

QModelIndex TemplateOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The invalid parent stands for the invisible root, which has one child at most: the top row.
    if (!parent.isValid())
        return m_top && row == 0 ? createIndex(0, 0, m_top.get()) : QModelIndex();
    const TemplateNode* node = nodeFor(parent);
    if (row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[row].get());
}

QModelIndex TemplateOutlineModel::parent(const QModelIndex& child) const
{
    const TemplateNode* node = nodeFor(child);
    return node && node->parent ? indexFor(node->parent) : QModelIndex();
}

int TemplateOutlineModel::rowCount(const QModelIndex& parent) const
{
    // By Qt convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_top ? 1 : 0;
    return int(nodeFor(parent)->children.size());
}

int TemplateOutlineModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TemplateOutlineModel::data(const QModelIndex& index, int role) const
{
    const TemplateNode* node = nodeFor(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->name;
    case Qt::DecorationRole:
        return Gui::WidgetImages::fromFile(QStringLiteral(":/templates/") + imageName(node));
    case Qt::ToolTipRole:
        if (node->isFile() && node->file->errorMessage)
            return tr("This template could not be read: %1").arg(QString::fromStdString(*node->file->errorMessage));
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags TemplateOutlineModel::flags(const QModelIndex& index) const
{
    const TemplateNode* node = nodeFor(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // The top row accepts drops but cannot itself be dragged.
    if (!node->isTop())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList TemplateOutlineModel::mimeTypes() const
{
    return {mimeType()};
}

QMimeData* TemplateOutlineModel::mimeData(const QModelIndexList& indexes) const
{
    if (!m_handler)
        return nullptr;
    // Invalid indexes are left out, so the handler receives only non-null nodes.
    std::vector<TemplateNode*> nodes;
    for (const QModelIndex& index : indexes)
        if (TemplateNode* node = nodeFor(index))
            nodes.push_back(node);
    QMimeData* data = nullptr;
    if (!m_handler->writeItems(nodes, data))
        return nullptr;
    // A template file starts a drag that no row accepts.
    return data ? data : new QMimeData;
}

bool TemplateOutlineModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                           const QModelIndex& parent) const
{
    // An invalid parent, such as empty space in the view, reaches the handler as a null target. Qt
    // passes row -1 when the drop is on the item itself and not between its children.
    return m_handler && m_handler->validateDrop(data, nodeFor(parent), row, action) != Qt::IgnoreAction;
}

bool TemplateOutlineModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                        const QModelIndex& parent)
{
    // The model inserts nothing itself; the handler has to change the tree through calls such as
    // appendChild().
    return m_handler && m_handler->acceptDrop(data, nodeFor(parent), row, action);
}

Qt::DropActions TemplateOutlineModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions TemplateOutlineModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

} // namespace VelLox::App
