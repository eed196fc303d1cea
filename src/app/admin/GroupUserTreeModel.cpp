/*
 * Serves the window's groups and users to a Qt view without copying them: the mode, search field
 * and model are read afresh from the window on each request. index stores a raw node or user
 * pointer in the index, and the other methods get it back through nodeAt or userAt, at least one
 * of which is null at a given time. Since these pointers own nothing, a change of model, mode or
 * search needs a reset so that views drop their old indexes.
 */
#include "app/admin/GroupUserTreeModel.h"

#include "app/admin/GroupUserDialog.h"

#include <QLineEdit>

namespace VelLox::App {

GroupUserTreeModel::GroupUserTreeModel(const GroupUserDialog& window, QObject* parent)
    : QAbstractItemModel(parent), m_window(window)
{
}

bool GroupUserTreeModel::usersList() const
{
    return m_window.tvMode() != 0;
}

bool GroupUserTreeModel::searching() const
{
    return m_window.sfGroupTree() && !m_window.sfGroupTree()->text().isEmpty();
}

// The reset makes views forget selection and expansion; indexOfNode and indexOfUser can find the
// rows again afterwards.
void GroupUserTreeModel::reload()
{
    beginResetModel();
    endResetModel();
}

QModelIndex GroupUserTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0 || !m_window.model())
        return {};
    if (usersList()) {
        const auto& users = m_window.theseUsers();
        if (parent.isValid() || std::size_t(row) >= users.size())
            return {};
        return createIndex(row, 0, static_cast<void*>(users[std::size_t(row)].get()));
    }
    const AuthTvItem* parentNode = parent.isValid() ? nodeAt(parent) : nullptr;
    // A null parentNode means the top level below, so a valid parent without a node must not get
    // that far.
    if (parent.isValid() && !parentNode)
        return {};
    const GroupModel& model = *m_window.model();
    AuthTvItem* child = searching() ? model.searchTvItemForIndex(std::size_t(row), parentNode)
                                    : model.tvItemForIndex(std::size_t(row), parentNode);
    return child ? createIndex(row, 0, static_cast<void*>(child)) : QModelIndex();
}

QModelIndex GroupUserTreeModel::parent(const QModelIndex& child) const
{
    // In users mode nodeAt gives null, so entries of the flat list have no parent.
    const AuthTvItem* node = nodeAt(child);
    if (!node || !node->parent())
        return {};
    return indexOfNode(node->parent());
}

QModelIndex GroupUserTreeModel::indexOfNode(const AuthTvItem* node) const
{
    if (!node || usersList() || !m_window.model())
        return {};
    const GroupModel& model = *m_window.model();
    int row = -1;
    if (const AuthTvItem* up = node->parent()) {
        // A hidden inactive user takes no row, so the flag goes along: with an inactive first
        // child and an active second, the second is row 0 while hiding and row 1 otherwise.
        row = up->indexOfChild(node, model.hideInactiveUsers());
    } else {
        const auto& top = searching() ? model.searchGroupsItems() : model.tvItems();
        for (std::size_t i = 0; i < top.size(); ++i)
            if (top[i].get() == node)
                row = int(i);
    }
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<AuthTvItem*>(node));
}

// Compares addresses, not usernames, so a user object from an earlier model is not found.
QModelIndex GroupUserTreeModel::indexOfUser(const GuiUser* user) const
{
    if (!usersList())
        return {};
    const auto& users = m_window.theseUsers();
    for (std::size_t i = 0; i < users.size(); ++i)
        if (users[i].get() == user)
            return createIndex(int(i), 0, const_cast<GuiUser*>(user));
    return {};
}

int GroupUserTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!m_window.model() || (parent.isValid() && parent.column() != 0))
        return 0;
    if (usersList())
        return parent.isValid() ? 0 : int(m_window.theseUsers().size());
    const AuthTvItem* node = parent.isValid() ? nodeAt(parent) : nullptr;
    const GroupModel& model = *m_window.model();
    return int(searching() ? model.numberSearchOfChildrenOfItem(node) : model.numberOfChildrenOfItem(node));
}

bool GroupUserTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_window.model() != nullptr;
    // Every group opens, also one that is empty or whose members are all hidden as inactive.
    const AuthTvItem* node = parent.column() == 0 ? nodeAt(parent) : nullptr;
    return node && node->isExpandable();
}

int GroupUserTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// The pointer carries no type: the current mode alone decides the cast, so an index from before a
// mode switch must not be used here.
AuthTvItem* GroupUserTreeModel::nodeAt(const QModelIndex& index) const
{
    return index.isValid() && !usersList() ? static_cast<AuthTvItem*>(index.internalPointer()) : nullptr;
}

GuiUser* GroupUserTreeModel::userAt(const QModelIndex& index) const
{
    return index.isValid() && usersList() ? static_cast<GuiUser*>(index.internalPointer()) : nullptr;
}

QVariant GroupUserTreeModel::data(const QModelIndex& index, int role) const
{
    const AuthTvItem* node = nodeAt(index);
    const GuiUser* user = userAt(index);
    // Exactly one of the two is set from here on, so a null node means a user.
    if (!node && !user)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return node ? node->title() : user->username();
    case InactiveRole:
        return node ? node->isInactive() : user->inactive();
    case IsGroupRole:
        return node && node->isExpandable();
    default:
        return {};
    }
}

Qt::ItemFlags GroupUserTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace VelLox::App
