#pragma once

#include "app/admin/AuthTvItem.h"
#include "app/admin/GuiAuthObject.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace VelLox::App {

class GroupModel;
using GroupModelPtr = std::shared_ptr<GroupModel>;

// The window's picture of the server's groups, users and memberships, with the tree its outline shows
// (groups sorted by name at the top, their direct members beneath) and the login settings its editors
// need. It stores and arranges only: it sends nothing and refuses no change. Not locked: a load builds a
// model on the worker that no other thread sees until it is handed over; after that the main thread alone
// uses it.
class GroupModel
{
public:
    GroupModel();
    GroupModel(const GroupModel&) = delete;
    GroupModel& operator=(const GroupModel&) = delete;

    // Settings from the login.
    const QString& levelsOfUsers() const { return m_levelsOfUsers; }
    void setLevelsOfUsers(const QString& levels) { m_levelsOfUsers = levels; }
    // The names of the levels, a user's level being a position in it.
    QStringList levelNames() const;
    const QString& restrictions() const { return m_restrictions; }
    void setRestrictions(const QString& restrictions) { m_restrictions = restrictions; }
    void setPasswordRegex(const QString& regex, const QString& warning);
    const QString& passwordRegex() const { return m_passwordRegex; }
    const QString& passwordRegexWarning() const { return m_passwordRegexWarning; }
    bool hideInactiveUsers() const { return m_hideInactiveUsers; }
    void setHideInactiveUsers(bool hide) { m_hideInactiveUsers = hide; }
    // Copies the four login settings of `other`.
    void copySettingsFrom(const GroupModel& other);
    // What a download-restriction profile allows, for the administrator.
    QString restrictionsDescription(const QString& profile) const;

    // Records, in the order they were added.
    const std::vector<GuiGroupPtr>& groups() const { return m_groupOrder; }
    const std::vector<GuiUserPtr>& users() const { return m_userOrder; }
    GuiGroupPtr groupFromName(const QString& name) const { return m_groups.value(name); }
    GuiUserPtr userFromUsername(const QString& name) const { return m_users.value(name); }
    bool containsGroup(const QString& name) const { return m_groups.contains(name); }
    bool containsUser(const QString& name) const { return m_users.contains(name); }
    GuiUserPtr userFromEmail(const QString& address) const;
    std::vector<GuiUserPtr> usersFromEmail(const QString& address) const;
    // The placeholder until such a group is added; null once it was deleted.
    const GuiGroupPtr& allUsersGroup() const { return m_allUsersGroup; }
    const GuiGroupPtr& adminGroup() const { return m_adminGroup; }
    std::vector<GuiAuthObjectPtr> membersForGroup(const GuiGroup& group) const;
    std::size_t memberCountForGroup(const GuiGroup& group) const;
    bool isLastAdminUser(const GuiUser& user) const;
    bool isObject(const GuiAuthObject& object, const GuiGroup& group, bool recursive) const;
    // The first group, in the order groups were added, of which the record is a direct member.
    GuiGroupPtr getParentGroup(const GuiAuthObject& object) const;

    // Changes.
    void addGroup(const GuiGroupPtr& group);
    void addUser(const GuiUserPtr& user);
    GuiGroupPtr createGroup(const QString& name);
    // An empty group name puts the record at the end of the top level.
    void addToGroup(const QString& groupName, const GuiAuthObjectPtr& object);
    void removeFromGroup(const QString& groupName, const GuiAuthObject& object);
    void removeFromAllGroups(const GuiAuthObject& object);
    void moveUser(const GuiUserPtr& user, const QString& from, const QString& to);
    // Stores the user (the held record takes the values) and makes its direct memberships those named;
    // true when a membership changed.
    bool updateUser(const GuiUserPtr& user, const QStringList& groupNames);
    void updateUser(const QString& oldName, const GuiUser& user);
    void deleteGroup(const QString& name);
    void deleteUser(const QString& name);
    void reset();

    // The tree; a null node stands for the root.
    const std::vector<AuthTvItemPtr>& tvItems() const { return m_tvItems; }
    AuthTvItem* tvItemForIndex(std::size_t index, const AuthTvItem* item) const;
    std::size_t numberOfChildrenOfItem(const AuthTvItem* item) const;
    bool isItemExpandable(const AuthTvItem* item) const;
    const std::vector<AuthTvItemPtr>& searchGroupsItems() const { return m_searchGroupsItems; }
    AuthTvItem* searchTvItemForIndex(std::size_t index, const AuthTvItem* item) const;
    std::size_t numberSearchOfChildrenOfItem(const AuthTvItem* item) const;
    const std::vector<AuthTvItemPtr>& searchGroupsWithName(const QString& text);
    // The first node of the record, breadth first from the top level.
    AuthTvItem* tvItemForObject(const GuiAuthObject* object) const;
    AuthTvItem* tvItemForGroup(const GuiAuthObject* group) const { return tvItemForObject(group); }
    AuthTvItem* tvItemForUser(const GuiAuthObject* user) const { return tvItemForObject(user); }
    // Whether the node is in the tree; the pointer is only compared, so it may have gone.
    bool containsNode(const AuthTvItem* node) const;

private:
    using Members = std::vector<GuiAuthObjectPtr>;
    bool isDirectMember(const GuiAuthObject& object, const QString& groupName) const;
    void sortTopLevel();

    std::vector<AuthTvItemPtr> m_tvItems;
    std::vector<AuthTvItemPtr> m_searchGroupsItems;
    QHash<QString, GuiGroupPtr> m_groups;
    std::vector<GuiGroupPtr> m_groupOrder;
    QHash<QString, GuiUserPtr> m_users;
    std::vector<GuiUserPtr> m_userOrder;
    QHash<QString, Members> m_groupMembers;
    GuiGroupPtr m_allUsersGroup;
    GuiGroupPtr m_adminGroup;
    QString m_levelsOfUsers;
    QString m_restrictions;
    bool m_hideInactiveUsers = false;
    QString m_passwordRegex;
    QString m_passwordRegexWarning;
};

} // namespace VelLox::App
