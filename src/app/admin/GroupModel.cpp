/*
 * Keeps the server's groups, users and memberships in several structures that have to agree:
 * hashes by name, vectors in the order of adding, member lists keyed by group name, and a tree of
 * nodes for the outline. Records are shared pointers compared by identity, so one object stands in
 * every structure and a copy with equal values is not found. Membership queries read the member
 * lists; a change is made there first and then under the group's node. A group should be added
 * before its members, because addToGroup records a member of an unknown group but has no node to
 * hang it under.
 */
#include "app/admin/GroupModel.h"

#include <algorithm>

namespace VelLox::App {

namespace {

// Matches by address, not by name or value, so two records that share a name stay distinct. A list
// without the object is left as it was.
template <typename T> void eraseByIdentity(std::vector<T>& list, const void* object)
{
    list.erase(std::remove_if(list.begin(), list.end(), [object](const T& o) { return o.get() == object; }),
               list.end());
}

} // namespace

// The two placeholders are not entered in m_groups or m_groupOrder, so a lookup by name does not
// find them. addGroup puts the real groups in their place when they arrive.
GroupModel::GroupModel()
    : m_allUsersGroup(GuiGroup::initWithName(QStringLiteral("<users>"))),
      m_adminGroup(GuiGroup::initWithName(QStringLiteral("<admin>")))
{
}

QStringList GroupModel::levelNames() const
{
    // Empty parts are kept, because a level is a position in this list: "a||c" gives three names,
    // with "c" still at position 2. An empty setting gives one empty name.
    return m_levelsOfUsers.split(QLatin1Char('|'));
}

void GroupModel::setPasswordRegex(const QString& regex, const QString& warning)
{
    m_passwordRegex = regex;
    m_passwordRegexWarning = warning;
}

void GroupModel::copySettingsFrom(const GroupModel& other)
{
    // Only the login settings are taken over. The hide-inactive flag is the window's choice, and
    // GroupUserDialog::setModel hands it to each model it installs.
    m_levelsOfUsers = other.m_levelsOfUsers;
    m_passwordRegex = other.m_passwordRegex;
    m_passwordRegexWarning = other.m_passwordRegexWarning;
    m_restrictions = other.m_restrictions;
}

// Reads entries separated by ";", each a name, ":" and limits separated by ",". With
// "basic:day=5,week=-1;full:day=50" the profile "BASIC" gives the heading, then "5 per day" and
// "unlimited per week". A name that no entry carries gives "No Restrictions".
QString GroupModel::restrictionsDescription(const QString& profile) const
{
    static const QString none = QStringLiteral("No Restrictions");
    if (m_restrictions.isEmpty())
        return none;
    for (const QString& entry : m_restrictions.split(QLatin1Char(';'))) {
        // A profile without ":" is a name alone, with no limits.
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? entry : entry.left(colon);
        if (name.compare(profile, Qt::CaseInsensitive) != 0)
            continue;
        const QStringList limits =
            colon < 0 ? QStringList() : entry.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        QString text = QStringLiteral("Downloads are restricted to:");
        // The outer loop runs over the periods, so the lines come out as day, week, month whatever
        // order the setting uses. A period is recognised by the end of the key, so "perday=5"
        // counts as a day limit too.
        for (const QString& period : {QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month")}) {
            for (const QString& limit : limits) {
                const qsizetype equals = limit.indexOf(QLatin1Char('='));
                // A limit without "=" says nothing.
                if (equals < 0 || !limit.left(equals).endsWith(period))
                    continue;
                const QString value = limit.mid(equals + 1);
                text += QStringLiteral("\n   \u2219 ");
                text += value == QLatin1String("-1") ? QStringLiteral("unlimited per ") : value + " per ";
                text += period;
            }
        }
        return text;
    }
    return none;
}

GuiUserPtr GroupModel::userFromEmail(const QString& address) const
{
    // Several users may share an address; the one added first wins. An empty address matches users
    // that have none.
    for (const auto& user : m_userOrder)
        if (user->emailAddress().compare(address, Qt::CaseInsensitive) == 0)
            return user;
    return nullptr;
}

std::vector<GuiUserPtr> GroupModel::usersFromEmail(const QString& address) const
{
    std::vector<GuiUserPtr> found;
    for (const auto& user : m_userOrder)
        if (user->emailAddress().compare(address, Qt::CaseInsensitive) == 0)
            found.push_back(user);
    return found;
}

std::vector<GuiAuthObjectPtr> GroupModel::membersForGroup(const GuiGroup& group) const
{
    // Returns a copy, so a caller can change memberships while walking the result. An unknown
    // group gives an empty list.
    return m_groupMembers.value(group.name());
}

std::size_t GroupModel::memberCountForGroup(const GuiGroup& group) const
{
    // constFind neither copies the list nor creates one for an unknown name, as operator[] would.
    const auto it = m_groupMembers.constFind(group.name());
    return it == m_groupMembers.cend() ? 0 : it->size();
}

bool GroupModel::isLastAdminUser(const GuiUser& user) const
{
    // The admin group is null once it was deleted, and then nobody is its last member. The
    // comparison is by address, so pass the record this model holds, not a copy of it.
    if (!m_adminGroup)
        return false;
    const auto it = m_groupMembers.constFind(m_adminGroup->name());
    return it != m_groupMembers.cend() && it->size() == 1 && it->front().get() == &user;
}

bool GroupModel::isDirectMember(const GuiAuthObject& object, const QString& groupName) const
{
    const auto it = m_groupMembers.constFind(groupName);
    return it != m_groupMembers.cend() &&
           std::any_of(it->begin(), it->end(), [&object](const auto& o) { return o.get() == &object; });
}

bool GroupModel::isObject(const GuiAuthObject& object, const GuiGroup& group, bool recursive) const
{
    // Climbs from the record towards the top. For a user in "b", with "b" in "a", asking about "a"
    // fails for the user itself, moves on to "b" and succeeds there. Each step follows
    // getParentGroup, thus one parent only.
    const GuiAuthObject* current = &object;
    // A cycle of groups would otherwise never end.
    for (std::size_t steps = 0; current && steps <= m_groupOrder.size(); ++steps) {
        if (isDirectMember(*current, group.name()))
            return true;
        if (!recursive)
            return false;
        current = getParentGroup(*current).get();
    }
    return false;
}

GuiGroupPtr GroupModel::getParentGroup(const GuiAuthObject& object) const
{
    for (const auto& group : m_groupOrder)
        if (isDirectMember(object, group->name()))
            return group;
    return nullptr;
}

void GroupModel::addGroup(const GuiGroupPtr& group)
{
    // The admin test comes first, so a group that is both admin and protected becomes the admin
    // group and leaves the group of all users alone.
    if (group->isAdmin())
        m_adminGroup = group;
    else if (group->isProtected())
        m_allUsersGroup = group;
    // A group of the same name is replaced in the ordered list as well as in the hash; otherwise
    // groups() would return both records. The new one goes to the end.
    if (const auto old = m_groups.value(group->name()))
        eraseByIdentity(m_groupOrder, old.get());
    m_groups.insert(group->name(), group);
    m_groupOrder.push_back(group);
    m_tvItems.push_back(AuthTvItem::createWithObject(group));
    sortTopLevel();
}

void GroupModel::sortTopLevel()
{
    // Case-sensitive and not localised: upper case first.
    std::stable_sort(m_tvItems.begin(), m_tvItems.end(),
                     [](const AuthTvItemPtr& a, const AuthTvItemPtr& b) { return a->title() < b->title(); });
}

void GroupModel::addUser(const GuiUserPtr& user)
{
    // The same replacement as in addGroup. A user gets no node here: it appears in the tree only
    // once addToGroup places it.
    if (const auto old = m_users.value(user->username()))
        eraseByIdentity(m_userOrder, old.get());
    m_users.insert(user->username(), user);
    m_userOrder.push_back(user);
}

GuiGroupPtr GroupModel::createGroup(const QString& name)
{
    auto group = GuiGroup::initWithName(name);
    addGroup(group);
    return group;
}

void GroupModel::addToGroup(const QString& groupName, const GuiAuthObjectPtr& object)
{
    // The top level has no member list, so getParentGroup finds no parent for a record placed
    // here.
    if (groupName.isEmpty()) {
        m_tvItems.push_back(AuthTvItem::createWithObject(object));
        return;
    }
    // operator[] creates the list when the group is not known yet, so the membership is kept even
    // if the lookup of the group below finds nothing.
    Members& members = m_groupMembers[groupName];
    // A member is listed, and shown under the group, once.
    if (std::any_of(members.begin(), members.end(), [&object](const auto& o) { return o == object; }))
        return;
    members.push_back(object);
    const auto group = m_groups.value(groupName);
    if (!group)
        return;
    for (const auto& top : m_tvItems)
        if (AuthTvItem* node = top->find(group.get())) {
            node->addChild(AuthTvItem::createWithObject(object));
            return;
        }
}

void GroupModel::removeFromGroup(const QString& groupName, const GuiAuthObject& object)
{
    // The caller must keep the record alive: erasing drops the list's reference, and the object's
    // address is used once more to find its node.
    const auto it = m_groupMembers.find(groupName);
    if (it != m_groupMembers.end())
        eraseByIdentity(*it, &object);
    if (const auto group = m_groups.value(groupName))
        if (AuthTvItem* node = tvItemForGroup(group.get()))
            node->removeChildObject(&object);
}

void GroupModel::removeFromAllGroups(const GuiAuthObject& object)
{
    // The groups first: removing changes the member lists.
    QStringList groups;
    for (auto group = m_groupMembers.cbegin(); group != m_groupMembers.cend(); ++group)
        if (isDirectMember(object, group.key()))
            groups << group.key();
    for (const QString& name : std::as_const(groups))
        removeFromGroup(name, object);
}

void GroupModel::moveUser(const GuiUserPtr& user, const QString& from, const QString& to)
{
    // onRxDeleteGroup looks the user up by name, which may give null. Removing before adding lets
    // a move to the same group succeed: the user ends up listed once, in last place.
    if (!user)
        return;
    removeFromGroup(from, *user);
    addToGroup(to, user);
}

bool GroupModel::updateUser(const GuiUserPtr& user, const QStringList& groupNames)
{
    // The held record takes the new values instead of being replaced, so nodes, member lists and
    // selections that point to it stay valid.
    GuiUserPtr worked = m_users.value(user->username());
    if (worked)
        worked->updateFrom(*user);
    else {
        addUser(user);
        worked = user;
    }
    bool changed = false;
    // Compares each known group with the wanted names. A member of "a" and "b" updated to "b" and
    // "c" leaves "a", joins "c" and keeps its node under "b". Names of unknown groups are ignored.
    for (const auto& group : std::vector<GuiGroupPtr>(m_groupOrder)) {
        const bool member = isDirectMember(*worked, group->name());
        const bool wanted = groupNames.contains(group->name());
        if (member && !wanted) {
            removeFromGroup(group->name(), *worked);
            changed = true;
        } else if (!member && wanted) {
            addToGroup(group->name(), worked);
            changed = true;
        }
    }
    return changed;
}

void GroupModel::updateUser(const QString& oldName, const GuiUser& user)
{
    const auto stored = m_users.value(oldName);
    if (!stored)
        return;
    stored->updateFrom(user);
    // The hash key has to follow the login name. The ordered list, the member lists and the tree
    // hold the same object and need no change.
    if (user.username() != oldName) {
        m_users.remove(oldName);
        m_users.insert(stored->username(), stored);
    }
}

void GroupModel::deleteGroup(const QString& name)
{
    const auto group = m_groups.value(name);
    m_groups.remove(name);
    if (group)
        eraseByIdentity(m_groupOrder, group.get());
    for (auto it = m_tvItems.rbegin(); it != m_tvItems.rend(); ++it) {
        if ((*it)->isObject(group.get())) {
            // Turns the reverse iterator into a forward one for the same element: for element 2,
            // it.base() points at 3 and next(it).base() at 2. The erase invalidates the iterator,
            // hence the immediate break.
            m_tvItems.erase(std::next(it).base());
            break;
        }
        if (group && (*it)->removeObject(group.get()))
            break;
    }
    // Only the list goes; the users in it stay in the model until the caller moves or deletes
    // them. The loop below removes the group as a member of other groups.
    m_groupMembers.remove(name);
    if (group) {
        for (auto& members : m_groupMembers)
            eraseByIdentity(members, group.get());
        if (m_adminGroup == group)
            m_adminGroup.reset();
        if (m_allUsersGroup == group)
            m_allUsersGroup.reset();
    }
}

void GroupModel::deleteUser(const QString& name)
{
    const auto user = m_users.value(name);
    if (!user)
        return;
    m_users.remove(name);
    eraseByIdentity(m_userOrder, user.get());
    // Walks backwards so that an erase shifts only items already visited. It does not stop at the
    // first hit, since a user may have a node under several groups.
    for (auto i = m_tvItems.size(); i-- > 0;) {
        if (m_tvItems[i]->isObject(user.get()))
            m_tvItems.erase(m_tvItems.begin() + std::ptrdiff_t(i));
        else
            m_tvItems[i]->removeObject(user.get());
    }
    for (auto& members : m_groupMembers)
        eraseByIdentity(members, user.get());
}

void GroupModel::reset()
{
    // The login settings and the hide-inactive flag survive, so the same model can be filled
    // again.
    m_groups.clear();
    m_groupOrder.clear();
    m_users.clear();
    m_userOrder.clear();
    m_groupMembers.clear();
    m_tvItems.clear();
    m_searchGroupsItems.clear();
}

AuthTvItem* GroupModel::tvItemForIndex(std::size_t index, const AuthTvItem* item) const
{
    // The top level is never filtered; below it the hide-inactive flag applies.
    // numberOfChildrenOfItem must follow the same rule, or rows and counts would disagree.
    if (!item)
        return index < m_tvItems.size() ? m_tvItems[index].get() : nullptr;
    return item->childForIndex(index, m_hideInactiveUsers);
}

std::size_t GroupModel::numberOfChildrenOfItem(const AuthTvItem* item) const
{
    return item ? item->childCountHideInactive(m_hideInactiveUsers) : m_tvItems.size();
}

bool GroupModel::isItemExpandable(const AuthTvItem* item) const
{
    return !item || item->isExpandable();
}

AuthTvItem* GroupModel::searchTvItemForIndex(std::size_t index, const AuthTvItem* item) const
{
    if (!item)
        return index < m_searchGroupsItems.size() ? m_searchGroupsItems[index].get() : nullptr;
    return item->childForIndex(index, m_hideInactiveUsers);
}

std::size_t GroupModel::numberSearchOfChildrenOfItem(const AuthTvItem* item) const
{
    return item ? item->childCountHideInactive(m_hideInactiveUsers) : m_searchGroupsItems.size();
}

const std::vector<AuthTvItemPtr>& GroupModel::searchGroupsWithName(const QString& text)
{
    // Looks at top-level titles only, ignoring case. The results share their nodes with the tree,
    // so a node found here is the same pointer that containsNode and tvItemForObject know. Empty
    // text gives no results, not all groups.
    m_searchGroupsItems.clear();
    if (text.isEmpty())
        return m_searchGroupsItems;
    const QString wanted = text.toLower();
    for (const auto& item : m_tvItems)
        if (item->title().toLower().contains(wanted))
            m_searchGroupsItems.push_back(item);
    return m_searchGroupsItems;
}

AuthTvItem* GroupModel::tvItemForObject(const GuiAuthObject* object) const
{
    // Works level by level, so a record with several nodes is found at its shallowest one.
    std::vector<AuthTvItem*> level;
    for (const auto& item : m_tvItems)
        level.push_back(item.get());
    while (!level.empty()) {
        std::vector<AuthTvItem*> next;
        for (AuthTvItem* item : level) {
            if (item->isObject(object))
                return item;
            for (const auto& child : item->children())
                next.push_back(child.get());
        }
        level = std::move(next);
    }
    return nullptr;
}

bool GroupModel::containsNode(const AuthTvItem* node) const
{
    // Visiting order does not matter here, so a plain stack does; only nodes reached from the tree
    // are dereferenced.
    std::vector<const AuthTvItem*> todo;
    for (const auto& item : m_tvItems)
        todo.push_back(item.get());
    while (!todo.empty()) {
        const AuthTvItem* item = todo.back();
        todo.pop_back();
        if (item == node)
            return true;
        for (const auto& child : item->children())
            todo.push_back(child.get());
    }
    return false;
}

} // namespace VelLox::App
