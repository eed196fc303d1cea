#pragma once

#include "app/admin/AddRemoveDelegate.h"

#include <QWidget>

class QLineEdit;
class QListView;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace VelLox::Platform {
class Alerts;
}

namespace VelLox::App {

class AddRemoveListModel;

// The two-sided chooser: the available side (a list, or for tags a tree of tag groups) and the chosen
// list, each row with its own button, add and remove buttons, double-click on either side, and optional
// search fields over the available side. It presents and forwards; the data source decides. Main thread.
class AddRemoveController : public QWidget
{
    Q_OBJECT

public:
    enum class Form { List, Tree };
    enum class Search { None, Users, Groups };
    // Tree nodes keep the definition's tag name here (empty for a tag group).
    static constexpr int TagNameRole = Qt::UserRole + 1;
    // Tag groups nest at most this deep below a top-level group.
    static constexpr int MaxTagGroupDepth = 9;

    AddRemoveController(const QString& availableTitle, const QString& chosenTitle, Form form, Search search,
                        QWidget* parent = nullptr);
    ~AddRemoveController() override;

    // Asks the tree form's questions; none: they are not asked.
    void setAlerts(Platform::Alerts* alerts) { m_alerts = alerts; }
    // Not owned; null clears both sides.
    void setDelegate(AddRemoveDelegate* delegate);
    AddRemoveDelegate* delegate() const { return m_delegate; }
    void refresh();

    // Actions.
    void onAdd();
    void onRm();
    void onAddButtonAction(int row);
    void onRmButtonAction(int row);
    void onSearchNonMemberUserFieldAction();
    void onSearchAvibleGroupFieldAction();

    void updateButtons();
    bool canAdd() const;
    bool canRm() const;
    bool canAddIndex(int row) const;
    bool canRmIndex(int row) const;
    bool isSearchNonMemberUser() const;
    bool isSearchAvailibleGroup() const;
    void refreshOutline();
    // Fills `node` with the tags of `group` (and its nested groups, to the depth limit); true when any
    // child was appended.
    bool addTagsToNode(QStandardItem* node, const AddRemoveObjects& definitions, const QString& group,
                       int depth);

    QPushButton* addButton() const { return m_addButton; }
    QPushButton* rmButton() const { return m_rmButton; }
    QListView* srcTable() const { return m_srcTable; }
    QListView* destTable() const { return m_destTable; }
    QTreeView* outlineView() const { return m_outlineView; }
    QStandardItemModel* treeController() const { return m_treeController; }
    QLineEdit* seachNonMemberUserField() const { return m_seachNonMemberUserField; }
    QLineEdit* searchAvalibleGroupField() const { return m_searchAvalibleGroupField; }

private:
    bool isSearching() const;
    AddRemoveRows selectedRows(QListView* view) const;
    void onAddFromTree();
    void tableViewSelectionDidChange(QListView* changed);

    AddRemoveDelegate* m_delegate = nullptr;
    Platform::Alerts* m_alerts = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_rmButton = nullptr;
    QListView* m_srcTable = nullptr;
    QListView* m_destTable = nullptr;
    QTreeView* m_outlineView = nullptr;
    QStandardItemModel* m_treeController = nullptr;
    QLineEdit* m_seachNonMemberUserField = nullptr;
    QLineEdit* m_searchAvalibleGroupField = nullptr;
    AddRemoveListModel* m_srcModel = nullptr;
    AddRemoveListModel* m_destModel = nullptr;
};

} // namespace VelLox::App
