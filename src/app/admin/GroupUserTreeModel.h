#pragma once

#include <QAbstractItemModel>

namespace VelLox::App {

class AuthTvItem;
class GroupUserDialog;
class GuiUser;

// The outline of the Users-and-Groups window over the window's GroupModel: the group tree (the model's
// nodes, or while the group search field holds text its results; inactive users left out while hidden)
// or the flat users list. Indexes carry the node (group tree) or the user (users list). The window
// resets it whenever the tree, the mode or the hiding changes. Main thread.
class GroupUserTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role { InactiveRole = Qt::UserRole + 1, IsGroupRole };

    explicit GroupUserTreeModel(const GroupUserDialog& window, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Null for the other mode's indexes.
    AuthTvItem* nodeAt(const QModelIndex& index) const;
    GuiUser* userAt(const QModelIndex& index) const;
    QModelIndex indexOfNode(const AuthTvItem* node) const;
    QModelIndex indexOfUser(const GuiUser* user) const;

    void reload();
    // Around a change of the window's model.
    void beginReload() { beginResetModel(); }
    void endReload() { endResetModel(); }

private:
    bool usersList() const;
    bool searching() const;

    const GroupUserDialog& m_window;
};

} // namespace VelLox::App
