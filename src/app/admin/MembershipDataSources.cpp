/*
 * Fills the two lists of a membership chooser and passes its changes on: one class lists the users
 * inside and outside a group, the other the groups a user has and has not joined. Setting a model,
 * group or user runs makeLists, which splits the model's records into included and excluded, sorts
 * both and repeats the current search over the excluded ones. The entries are untyped shared
 * pointers to the model's own records, and userOf and groupOf give them their type back. apply
 * hands the added and removed entries to the controller one at a time, then calls clearChanges.
 */
#include "app/admin/MembershipDataSources.h"

#include "app/admin/UserGroupServerController.h"
#include "guilib/bridge/NorvikLog.h"

namespace VelLox::App {

// The void pointer carries no type, so the cast is right for entries made by addRemoveObject,
// which stores the address of the GuiAuthObject base. The returned pointer does not own the
// record: an entry or the model must keep it alive.
GuiAuthObject* authObject(const AddRemoveObject& object)
{
    return static_cast<GuiAuthObject*>(object.get());
}

AddRemoveObject addRemoveObject(const GuiAuthObjectPtr& record)
{
    // Always through the common base, so that identity and the cast back agree.
    return std::static_pointer_cast<void>(record);
}

namespace {

// Gives null for an empty entry or one that holds a group, since the dynamic cast checks the real
// type. The result shares ownership with the entry.
GuiUserPtr userOf(const AddRemoveObject& object)
{
    return std::dynamic_pointer_cast<GuiUser>(std::static_pointer_cast<GuiAuthObject>(object));
}

GuiGroupPtr groupOf(const AddRemoveObject& object)
{
    return std::dynamic_pointer_cast<GuiGroup>(std::static_pointer_cast<GuiAuthObject>(object));
}

QString titleOf(const AddRemoveObject& object)
{
    return object ? authObject(object)->title() : QString();
}

// One membership request per object added or removed since the last apply.
void sendChanges(UserGroupServerController& controller, const AddRemoveObjects& added,
                 const AddRemoveObjects& removed,
                 const std::function<std::pair<GuiUserPtr, GuiGroupPtr>(const AddRemoveObject&)>& membership)
{
    // addUser takes the groups to join first and the groups to leave second, so the two loops
    // differ in which of the two lists is filled. The membership callback supplies the fixed side,
    // the group or the user, and both halves of its pair must be non-null here.
    for (const auto& object : added) {
        const auto [user, group] = membership(object);
        NorvikLog(3, "Add {} to {}", user->username(), group->name());
        controller.addUser(user, {group}, {});
    }
    for (const auto& object : removed) {
        const auto [user, group] = membership(object);
        NorvikLog(3, "Remove {} from {}", user->username(), group->name());
        controller.addUser(user, {}, {group});
    }
}

} // namespace

GroupMemberDataSource::GroupMemberDataSource(UserGroupServerController& controller) : m_controller(controller)
{
    setSort(titleOf);
}

// Rebuilds the lists even for the model already held, unlike setGroup, so passing the same model
// again picks up changes made inside it.
void GroupMemberDataSource::setModel(const GroupModelPtr& model)
{
    m_model = model;
    makeLists();
}

void GroupMemberDataSource::setGroup(const GuiGroupPtr& group)
{
    if (group == m_group)
        return;
    m_group = group;
    makeLists();
}

void GroupMemberDataSource::makeLists()
{
    m_excluded.clear();
    m_included.clear();
    m_searchUserArray.clear();
    setSearching(false);
    if (!m_model || !m_group)
        return;
    // With hideInactiveUsers on, an inactive user is left out of both lists, so an inactive member
    // is not shown as a member either.
    for (const auto& user : m_model->users()) {
        if (m_model->hideInactiveUsers() && user->inactive())
            continue;
        (m_model->isObject(*user, *m_group, false) ? m_included : m_excluded).push_back(addRemoveObject(user));
    }
    sortList(m_included);
    sortList(m_excluded);
    // The search field keeps its text when another group is chosen, so its results are those of the new
    // lists.
    searchNonMembersUserWithString(m_searchText);
}

// One row that may not go blocks the whole selection: of three selected members, a single
// protected one gives false. Rows are indexes into the included list, and one out of range also
// gives false.
bool GroupMemberDataSource::canRm(const AddRemoveRows& rows) const
{
    if (rows.empty())
        return false;
    for (int row : rows)
        if (row < 0 || std::size_t(row) >= m_included.size() || !canRemoveDavObject(m_included[std::size_t(row)]))
            return false;
    return true;
}

// In the administrators group, neither the logged-in user nor the last member can be removed. For
// another group, a user who is also an administrator can go at once. In the remaining cases the
// user needs a second group: someone in groups A and B can leave A, someone in A alone cannot.
bool GroupMemberDataSource::canRemoveDavObject(const AddRemoveObject& object) const
{
    const auto user = userOf(object);
    if (!m_model || !m_group || !user)
        return false;
    if (m_group->isAdmin()) {
        if (user->username() == getLoggedinUsername())
            return false;
        if (m_model->memberCountForGroup(*m_group) == 1)
            return false;
    } else if (const auto& admins = m_model->adminGroup(); admins && m_model->isObject(*user, *admins, true)) {
        return true;
    }
    for (const auto& group : m_model->groups())
        if (group != m_group && m_model->isObject(*user, *group, false))
            return true;
    return false;
}

void GroupMemberDataSource::apply()
{
    NorvikLog(3, "Apply group/user change");
    if (m_group)
        sendChanges(m_controller, changed(m_added, m_included), changed(m_removed, m_excluded),
                    [this](const AddRemoveObject& object) { return std::pair(userOf(object), m_group); });
    clearChanges();
}

// Matches any part of the user name or full name, ignoring case: "AN" finds the user "anna" and
// also "shill" with the full name "Susan Hill". Walking the sorted excluded list keeps the hits in
// that order.
void GroupMemberDataSource::searchNonMembersUserWithString(const QString& text)
{
    m_searchText = text;
    m_searchUserArray.clear();
    setSearching(!text.isEmpty());
    if (text.isEmpty())
        return;
    const QString wanted = text.toLower();
    for (const auto& object : m_excluded) {
        const auto user = userOf(object);
        if (user->username().toLower().contains(wanted) || user->fullName().toLower().contains(wanted))
            m_searchUserArray.push_back(object);
    }
}

QString GroupMemberDataSource::displayNameForObject(const AddRemoveObject& object) const
{
    return titleOf(object);
}

QString GroupMemberDataSource::getLoggedinUsername() const
{
    return m_controller.getLoggedinUsername();
}

UserGroupDataSource::UserGroupDataSource(UserGroupServerController& controller) : m_controller(controller)
{
    setSort(titleOf);
}

void UserGroupDataSource::setModel(const GroupModelPtr& model)
{
    m_model = model;
    makeLists();
}

void UserGroupDataSource::setUser(const GuiUserPtr& user)
{
    if (user == m_user)
        return;
    m_user = user;
    makeLists();
}

void UserGroupDataSource::makeLists()
{
    m_excluded.clear();
    m_included.clear();
    m_searchGroupArray.clear();
    setSearching(false);
    if (!m_model || !m_user)
        return;
    for (const auto& group : m_model->groups())
        (m_model->isObject(*m_user, *group, false) ? m_included : m_excluded).push_back(addRemoveObject(group));
    sortList(m_included);
    sortList(m_excluded);
    searchAvailibleGroupWithString(m_searchText);
}

// A user with one joined group can lose none. Among several, a selected administrators group
// blocks removal if the user is its sole member or is the one logged in.
bool UserGroupDataSource::canRm(const AddRemoveRows& rows) const
{
    if (rows.empty() || !m_model || !m_user)
        return false;
    for (int row : rows) {
        if (row < 0 || std::size_t(row) >= m_included.size())
            return false;
        const auto group = groupOf(m_included[std::size_t(row)]);
        if (group && group->isAdmin() &&
            (m_model->memberCountForGroup(*group) == 1 || m_user->username() == m_controller.getLoggedinUsername()))
            return false;
    }
    return m_included.size() > 1;
}

// Looks at the number of joined groups and not at the entry itself; the administrator rules are
// applied in canRm.
bool UserGroupDataSource::canRemoveDavObject(const AddRemoveObject&) const
{
    return m_included.size() > 1;
}

void UserGroupDataSource::apply()
{
    NorvikLog(3, "Apply user/group change");
    if (m_user)
        sendChanges(m_controller, changed(m_added, m_included), changed(m_removed, m_excluded),
                    [this](const AddRemoveObject& object) { return std::pair(m_user, groupOf(object)); });
    clearChanges();
}

void UserGroupDataSource::searchAvailibleGroupWithString(const QString& text)
{
    m_searchText = text;
    m_searchGroupArray.clear();
    setSearching(!text.isEmpty());
    if (text.isEmpty())
        return;
    const QString wanted = text.toLower();
    for (const auto& object : m_excluded)
        if (titleOf(object).toLower().contains(wanted))
            m_searchGroupArray.push_back(object);
}

QString UserGroupDataSource::displayNameForObject(const AddRemoveObject& object) const
{
    return titleOf(object);
}

} // namespace VelLox::App
