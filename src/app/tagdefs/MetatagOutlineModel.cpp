/*
 * Presents a tree of owned nodes to Qt views as a read-only model with one column. Each index
 * carries a pointer to its node, and parents and rows are found again through the node's parent
 * pointer. The tree is handed over complete through setRoots, and a null node stands for the
 * invisible root whose children are the top-level rows.
 */
#include "app/tagdefs/MetatagOutlineModel.h"

#include "app/tagdefs/MetatagModel.h"
#include "guilib/tags/TagImages.h"
#include "guilib/widgets/WidgetImages.h"

#include <QIcon>

// Stays outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initTagdefImages()
{
    Q_INIT_RESOURCE(tagdefs);
}

namespace VelLox::App {

// The returned pointer stays valid when more children are appended, as the vector moves only the
// owning pointers and not the nodes.
MetatagTreeNode* MetatagTreeNode::append(const QString& name, std::shared_ptr<MetatagObject> object)
{
    auto node = std::make_unique<MetatagTreeNode>();
    node->data = Gui::TreeData::treeDataFromName(name, QVariant());
    node->object = std::move(object);
    node->parent = this;
    children.push_back(std::move(node));
    return children.back().get();
}

MetatagOutlineModel::MetatagOutlineModel(QObject* parent) : QAbstractItemModel(parent)
{
    // A static initialiser runs once for all models, and before the warning icon is loaded from
    // the resource below.
    static const bool initialised = (initTagdefImages(), true);
    Q_UNUSED(initialised);
    m_tagIcon = Gui::tagImagePair(QStringLiteral("metatag_tag"), QStringLiteral("metatag_tag2"));
    m_groupIcon = Gui::tagImagePair(QStringLiteral("metatag_group"), QStringLiteral("metatag_group2"));
    m_warningIcon = Gui::WidgetImages::fromFile(QStringLiteral(":/tagdefs/Meta-bad-input"));
}

MetatagOutlineModel::~MetatagOutlineModel() = default;

void MetatagOutlineModel::setRoots(std::vector<std::unique_ptr<MetatagTreeNode>> roots)
{
    beginResetModel();
    m_roots = std::move(roots);
    // A null parent is what sends indexOf to m_roots; any other value would make it search the
    // wrong list.
    for (auto& root : m_roots)
        root->parent = nullptr;
    endResetModel();
}

const std::vector<std::unique_ptr<MetatagTreeNode>>&
MetatagOutlineModel::childrenOf(const MetatagTreeNode* node) const
{
    return node ? node->children : m_roots;
}

MetatagTreeNode* MetatagOutlineModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<MetatagTreeNode*>(index.internalPointer()) : nullptr;
}

// Searches the siblings for the node's row, so the cost grows with their number. A null or
// unlisted node gives an invalid index.
QModelIndex MetatagOutlineModel::indexOf(const MetatagTreeNode* node) const
{
    if (!node)
        return {};
    const auto& siblings = childrenOf(node->parent);
    for (std::size_t row = 0; row < siblings.size(); ++row)
        if (siblings[row].get() == node)
            return createIndex(int(row), 0, const_cast<MetatagTreeNode*>(node));
    return {};
}

QModelIndex MetatagOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    const auto& children = childrenOf(nodeOf(parent));
    if (column != 0 || row < 0 || std::size_t(row) >= children.size())
        return {};
    return createIndex(row, 0, children[std::size_t(row)].get());
}

QModelIndex MetatagOutlineModel::parent(const QModelIndex& child) const
{
    const MetatagTreeNode* node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int MetatagOutlineModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only cells of column 0 have children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(nodeOf(parent)).size());
}

int MetatagOutlineModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// Warnings take precedence over the kind of object for the icon, and their text is the tooltip.
// Headings have no object and so supply only their name.
QVariant MetatagOutlineModel::data(const QModelIndex& index, int role) const
{
    const MetatagTreeNode* node = nodeOf(index);
    if (!node)
        return {};
    if (role == Qt::DisplayRole)
        return node->data.name();
    if (role == Qt::DecorationRole && node->object) {
        if (!node->object->warnings.empty())
            return m_warningIcon;
        return node->object->isTag() ? m_tagIcon : m_groupIcon;
    }
    if (role == Qt::ToolTipRole && node->object && !node->object->warnings.empty())
        return QString::fromStdString(node->object->warnings).trimmed();
    return {};
}

} // namespace VelLox::App
