#include "app/movecopy/MoveToFolderModel.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"

#include <QApplication>
#include <QStyle>

namespace VelLox::Gui {

struct MoveToFolderModel::Node
{
    GuiDavFolderPtr folder;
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
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

void MoveToFolderModel::list(Node* node) const
{
    if (node->listed || !node->folder)
        return;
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
    return node && node != m_root.get() ? createIndex(node->row, 0, node) : QModelIndex();
}

void MoveToFolderModel::refresh(const GuiDavObjectPtr& folder)
{
    Node* node = folder ? findNode(m_root.get(), folder) : nullptr;
    if (!node || !node->listed)
        return;
    const QModelIndex parent = node == m_root.get() ? QModelIndex() : createIndex(node->row, 0, node);
    if (!node->children.empty()) {
        beginRemoveRows(parent, 0, int(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    node->listed = true;
    const QList<GuiDavFolderPtr> folders = node->folder->folders();
    if (folders.isEmpty())
        return;
    beginInsertRows(parent, 0, int(folders.size()) - 1);
    int row = 0;
    for (const GuiDavFolderPtr& child : folders) {
        auto made = std::make_unique<Node>();
        made->folder = child;
        made->parent = node;
        made->row = row++;
        node->children.push_back(std::move(made));
    }
    endInsertRows();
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
