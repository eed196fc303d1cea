#pragma once

#include "app/admin/GroupModel.h"
#include "app/admin/GroupUserMonitors.h"
#include "app/admin/MembershipDataSources.h"
#include "app/admin/UserGroupServerController.h"
#include "guilib/widgets/TreeViewEx.h"
#include "platform/Services.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QTreeView;

namespace VelLox::DavClient {
class DavClientException;
class MonitoredTask;
} // namespace VelLox::DavClient

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class EditGroupNameController;

class AddRemoveController;
class GroupUserDialogUserSide;
class GroupUserTreeModel;

// The Users-and-Groups window, a sheet on the main window where an administrator maintains groups, users
// and memberships. Every server operation runs as a task on the connection's job queue with a monitor of
// the window's own; replies come back to the main thread, where alone the window's model changes. The
// window is busy while any of its tasks runs; a close asked for meanwhile happens when the last one ends.
// The user pane's form and user creation belong to the user side (setUserSide). Main thread.
class GroupUserDialog : public QDialog, public UserGroupServerController
{
    Q_OBJECT

public:
    // A highlighted item: a tree node in the group tree, a user in the users list.
    struct Item
    {
        AuthTvItem* node = nullptr;
        GuiUser* user = nullptr;
        bool operator==(const Item&) const = default;
        explicit operator bool() const { return node || user; }
    };

    GroupUserDialog(const Platform::Services& services, QWidget* parent);
    ~GroupUserDialog() override;

    // Makes the window on `parent`, begins it as a sheet and loads the groups and users. The window
    // deletes itself when it has closed.
    static GroupUserDialog* createWithConnection(const Platform::Services& services,
                                                 Gui::GuiDavClient* connection, QWidget* parent);
    void runWithConnection(Gui::GuiDavClient* connection);
    // Not owned; it outlives the window or is cleared first.
    void setUserSide(GroupUserDialogUserSide* side);
    GroupUserDialogUserSide* userSide() const { return m_userSide; }

    const Platform::Services& services() const { return m_services; }
    const std::shared_ptr<GroupUserMonitorSet>& monitorSet() const { return m_monitors; }
    Gui::GuiDavClient* connection() const;

    // Tasks.
    // False when the connection's queue did not take the task (the monitor has then ended).
    bool startTask(const std::shared_ptr<DavClient::MonitoredTask>& task,
                   const std::shared_ptr<GroupUserBaseMonitor>& monitor);
    void onError(const DavClient::DavClientException& error);
    void hideProgress();
    bool isBusy() const;

    // Model and panes.
    const GroupModelPtr& model() const { return m_model; }
    void setModel(const GroupModelPtr& model);
    void selectDetailView(QWidget* view);
    QString getLoggedinUsername() const override;
    void addUser(const GuiUserPtr& user, const std::vector<GuiGroupPtr>& toGroups,
                 const std::vector<GuiGroupPtr>& fromGroups) override;

    // Replies (main thread).
    void onRxGroupData(const GroupModelPtr& model);
    void onRxCreateGroup(const GuiGroupPtr& group);
    // `networkError`: the request may have reached the server.
    void onRxCreateGroupError(const QString& groupName, bool networkError);
    void onRxDeleteGroup(const QString& groupName, const DeleteGroupData& data);
    void onRxDeleteGroupError(const QString& message);
    void onRxModifyUserGroups(const ModifyUserGroupsData& data);
    void onRxModifyUserGroupsError();

    // Groups.
    void onAddGroup();
    void createNewGroup();
    bool isValidGroupName() const;
    // Below the new group's name: how the name is kept and which group the new one is made in.
    QString newGroupNote() const;
    void onSaveNewGroup();
    void onDeleteGroup();
    // Names no group anew: a trace line only.
    void onEditGroupName();
    void setupEditGroup(const GuiGroupPtr& group);
    // Users: what the window does itself before the user side fills the form.
    void setupEditUser(const GuiUserPtr& user);
    // The restriction pop-up's title: the chosen profile, or the name shown where no item has it.
    QString restrictionTitle() const;

    // Creation.
    void setIsCreating(bool creating);
    bool isCreating() const { return m_isCreating; }
    void cancelOrShowWarningForCreating();
    void showCancellationChangesWindow();
    void cancelCreatingUserOrGroup();
    const GuiGroupPtr& creatingGroup() const { return m_creatingGroup; }
    const std::vector<GuiUserPtr>& editingGroupUsers() const { return m_editingGroupUsers; }

    // Tree, selection and search.
    void onClickSegmentedControl();
    void onSearch(QLineEdit* sender);
    void onHideInactiveUsers();
    void selectGroup(const GuiGroupPtr& group);
    void selectUser(const GuiUserPtr& user);
    void customSelectAndReload();
    void updateSuitableButtons();
    void onShowMyMenu();
    static void setHighlighted(QPushButton* button);
    int tvMode() const { return m_tvMode; }
    const std::vector<GuiUserPtr>& theseUsers() const { return m_theseUsers; }
    const Item& selectedItem() const { return m_selectedItem; }
    const GuiGroupPtr& lastGroup() const { return m_lastGroup; }
    const GuiGroupPtr& selectedGroup() const { return m_selectedGroup; }
    const GuiUserPtr& selectedUser() const { return m_selectedUser; }
    bool hidingInactiveUsers() const { return m_hidingInactiveUsers; }

    // Closing.
    void onClose();
    void onHelp();
    bool isClosing() const { return m_isClosing; }
    void reject() override;

    // Controls.
    Gui::TreeViewEx* groupView() const { return m_groupView; }
    GroupUserTreeModel* treeModel() const { return m_treeModel; }
    QButtonGroup* scUserTree() const { return m_scUserTree; }
    QLineEdit* sfGroupTree() const { return m_sfGroupTree; }
    QLineEdit* sfUserTree() const { return m_sfUserTree; }
    QCheckBox* hideInactiveUsersButton() const { return m_hideInactiveUsersButton; }
    QProgressBar* progressIndicator() const { return m_progressIndicator; }
    QPushButton* addUserButton() const { return m_addUserButton; }
    QPushButton* addGroupButton() const { return m_addGroupButton; }
    QPushButton* deleteUserButton() const { return m_deleteUserButton; }
    QPushButton* deleteGroupButton() const { return m_deleteGroupButton; }
    QPushButton* editGroupNameButton() const { return m_editGroupNameButton; }
    // Held with the layout; no command of this window opens it.
    EditGroupNameController* editGroupNameController() const { return m_editGroupNameController; }
    QPushButton* saveUserButton() const { return m_saveUserButton; }
    QPushButton* saveGroupButton() const { return m_saveGroupButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu1() const { return m_menu1; }
    QPushButton* resetRestrictionsButton() const { return m_resetRestrictionsButton; }
    QAction* deleteGroupMenuItem() const { return m_deleteGroupMenuItem; }
    QStackedWidget* mainTabView() const { return m_mainTabView; }
    QWidget* userTabView() const { return m_userTabView; }
    QWidget* groupTabView() const { return m_groupTabView; }
    QWidget* emptyTab() const { return m_emptyTab; }
    QTabBar* userEditSegmentedControl() const { return m_userEditSegmentedControl; }
    QStackedWidget* userPages() const { return m_userPages; }
    QWidget* userDetailsPage() const { return m_userDetailsPage; }
    QWidget* userCreationPage() const { return m_userCreationPage; }
    QLineEdit* groupNameEdit() const { return m_groupNameEdit; }
    QLabel* groupNameNote() const { return m_groupNameNote; }
    QTabBar* groupTabs() const { return m_groupTabs; }
    QComboBox* userLevelEdit() const { return m_userLevelEdit; }
    QCheckBox* userInactiveEdit() const { return m_userInactiveEdit; }
    QComboBox* userRestrictionsEdit() const { return m_userRestrictionsEdit; }
    QLabel* restrictionsInfo() const { return m_restrictionsInfo; }
    QCheckBox* enable2faTickbox() const { return m_enable2faTickbox; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QLineEdit* verifyPasswordEdit() const { return m_verifyPasswordEdit; }
    AddRemoveController* userGroupDialog() const { return m_userGroupDialog; }
    AddRemoveController* groupMemberDialog() const { return m_groupMemberDialog; }
    UserGroupDataSource& userGroupDataSource() { return m_userGroupDataSource; }
    GroupMemberDataSource& groupMemberDataSource() { return m_groupMemberDataSource; }

    // The first divider stays between these, the others end here.
    static constexpr int FirstDividerMin = 300;
    static constexpr int FirstDividerMax = 301;
    static constexpr int OtherDividerMax = 500;

    // The user pane's pages.
    enum UserPage { DetailsPage = 0, GroupsPage = 1, CreationPage = 2 };
    enum GroupPage { GroupInfoPage = 0, GroupMemberPage = 1 };

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    QWidget* buildTreeSide();
    QWidget* buildUserPane();
    QWidget* buildGroupPane();
    void enableRestrictions(bool enable);
    void orderUserPaneTabs();
    void startLoad();
    void reallyClose();
    void reloadTree();
    void resetEditors();
    void refreshEditors();
    void highlight(const Item& item);
    void selectRowOf(const Item& item);
    void outlineViewSelectionDidChange();
    void outlineViewItemWillExpand(const QModelIndex& index);
    void showUserDetails();
    Item itemAt(const QModelIndex& index) const;
    QModelIndex indexOf(const Item& item) const;

    Platform::Services m_services;
    QPointer<Gui::GuiDavClient> m_connection;
    GroupUserDialogUserSide* m_userSide = nullptr;
    GroupModelPtr m_model;
    GuiGroupPtr m_selectedGroup;
    GuiUserPtr m_selectedUser;
    GuiGroupPtr m_creatingGroup;
    std::vector<GuiUserPtr> m_editingGroupUsers;
    // A created group whose request failed on the network, looked for in the next load.
    std::optional<QString> m_createdGroupToFind;
    bool m_isCreating = false;
    bool m_isClosing = false;
    bool m_closed = false;
    bool m_hidingInactiveUsers = false;
    bool m_canEditGroupName = false;
    bool m_canEditUsername = false;
    QString m_enable2faText;
    std::shared_ptr<GroupUserMonitorSet> m_monitors;
    GroupMemberDataSource m_groupMemberDataSource;
    UserGroupDataSource m_userGroupDataSource;

    int m_tvMode = 0;
    std::vector<GuiUserPtr> m_theseUsers;
    Item m_selectedItem;
    GuiGroupPtr m_lastGroup;
    bool m_isCustomReload = false;

    QSplitter* m_splitter = nullptr;
    Gui::TreeViewEx* m_groupView = nullptr;
    GroupUserTreeModel* m_treeModel = nullptr;
    QButtonGroup* m_scUserTree = nullptr;
    QLineEdit* m_sfGroupTree = nullptr;
    QLineEdit* m_sfUserTree = nullptr;
    QCheckBox* m_hideInactiveUsersButton = nullptr;
    QProgressBar* m_progressIndicator = nullptr;
    QPushButton* m_addUserButton = nullptr;
    QPushButton* m_addGroupButton = nullptr;
    QPushButton* m_deleteUserButton = nullptr;
    QPushButton* m_deleteGroupButton = nullptr;
    QPushButton* m_editGroupNameButton = nullptr;
    EditGroupNameController* m_editGroupNameController = nullptr;
    QPushButton* m_saveUserButton = nullptr;
    QPushButton* m_saveGroupButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu1 = nullptr;
    QPushButton* m_resetRestrictionsButton = nullptr;
    QAction* m_addGroupMenuItem = nullptr;
    QAction* m_deleteGroupMenuItem = nullptr;
    QStackedWidget* m_mainTabView = nullptr;
    QWidget* m_userTabView = nullptr;
    QWidget* m_groupTabView = nullptr;
    QWidget* m_emptyTab = nullptr;
    QTabBar* m_userEditSegmentedControl = nullptr;
    QStackedWidget* m_userPages = nullptr;
    QWidget* m_userDetailsPage = nullptr;
    QWidget* m_userCreationPage = nullptr;
    QLabel* m_userNameLabel = nullptr;
    QLabel* m_fullNameLabel = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLabel* m_levelPrompt = nullptr;
    QComboBox* m_userLevelEdit = nullptr;
    QCheckBox* m_userInactiveEdit = nullptr;
    QLabel* m_restrictionsPrompt = nullptr;
    QComboBox* m_userRestrictionsEdit = nullptr;
    QLabel* m_restrictionsInfo = nullptr;
    QCheckBox* m_enable2faTickbox = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_verifyPasswordEdit = nullptr;
    QLineEdit* m_groupNameEdit = nullptr;
    // Under the name while a group is created: how the server keeps the name.
    QLabel* m_groupNameNote = nullptr;
    QTabBar* m_groupTabs = nullptr;
    QStackedWidget* m_groupPages = nullptr;
    AddRemoveController* m_userGroupDialog = nullptr;
    AddRemoveController* m_groupMemberDialog = nullptr;
};

} // namespace VelLox::App
