/*
 * Exercises the in-memory records and tree of users and groups without a server or a window. Small
 * helpers make the records, which the tests put into a GroupModel and then check through its
 * lookups, its sorted tree nodes and its membership questions. Many checks compare shared pointers
 * rather than names, because nodes and lookups must hand back the very object that was added. The
 * later tests feed restriction strings and hand-built server replies through the parsing and
 * loading code and compare the results with tables of cases.
 */
#include "app/admin/GroupModel.h"
#include "app/admin/GroupUserMonitors.h"
#include "davlib/adminInterface/UserMessages.h"

#include <gtest/gtest.h>

#include <functional>

namespace VelLox::App {
namespace {

using AdminHttpInterface::GroupInfo;
using AdminHttpInterface::UserInfo;

// Makes a new record at each call, so two calls with the same name give two distinct objects. The
// tests use this to tell an update in place from a replacement.
GuiUserPtr user(const QString& name, bool inactive = false, const QString& email = {})
{
    auto made = GuiUser::create();
    made->setUsername(name);
    made->setInactive(inactive);
    made->setEmailAddress(email);
    return made;
}

// Goes through GroupInfo because the admin and protected flags are set there before the group is
// made from it.
GuiGroupPtr group(const std::string& name, bool admin = false, bool isProtected = false)
{
    GroupInfo info;
    info.setName(name);
    info.setIsAdmin(admin);
    info.setIsProtected(isProtected);
    return GuiGroup::initWithGroup(info);
}

// Takes the nodes in the order given and does not descend into children, so it also checks
// sorting.
QStringList titles(const std::vector<AuthTvItemPtr>& items)
{
    QStringList list;
    for (const auto& item : items)
        list << item->title();
    return list;
}

TEST(GuiAuthObjectTest, RecordsConvertBothWaysAndKeepIdentity)
{
    UserInfo info;
    info.setUsername("ren\xC3\xA9"); // composed
    info.setPassword("pw");
    // The two code points U+0065 U+0301 must come out as the single U+00E9, both when read from
    // the record and when converted back. Without composing, names that look the same would
    // compare as different.
    info.setFullName("Rene\xCC\x81 Roe"); // e + combining acute
    info.setEmailAddress("rene@example.com");
    info.setLevel(1);
    info.setAuthentication(3);
    info.setInactive(true);
    info.setCanShare(true);
    info.setRestrictions("Guest");
    info.setTotpSecret("JBFHX9CSUMMI2IFV");
    info.setTotpEnabled(true);
    const auto record = GuiUser::initWithUser(info);
    EXPECT_EQ(record->fullName(), QString::fromUtf8("Ren\xC3\xA9 Roe"));
    const UserInfo back = record->toUserInfo();
    EXPECT_EQ(back.getFullName(), "Ren\xC3\xA9 Roe");
    for (const auto& [read, expected] : std::vector<std::pair<std::function<std::string(const UserInfo&)>, std::string>>{
             {&UserInfo::getUsername, "ren\xC3\xA9"}, {&UserInfo::getPassword, "pw"},
             {&UserInfo::getEmailAddress, "rene@example.com"}, {&UserInfo::getRestrictions, "Guest"},
             {&UserInfo::getTotpSecret, "JBFHX9CSUMMI2IFV"}})
        EXPECT_EQ(read(back), expected);
    EXPECT_EQ(std::tuple(back.getLevel(), back.getAuthentication(), back.getInactive(), back.getCanShare(),
                         back.getTotpEnabled()),
              std::tuple(1, 3, true, true, true));

    // A record on which nothing was set must still convert: empty strings, zeros and false.
    const UserInfo empty = GuiUser::create()->toUserInfo();
    EXPECT_EQ(empty.getUsername() + empty.getPassword() + empty.getFullName() + empty.getTotpSecret(), "");
    EXPECT_EQ(std::tuple(empty.getLevel(), empty.getAuthentication(), empty.getInactive(), empty.getCanShare(),
                         empty.getTotpEnabled()),
              std::tuple(0, 0, false, false, false));

    // Compared by character code, "Bob" would come first, since B is 0x42 and a is 0x61. The
    // negative result shows that case is ignored.
    EXPECT_LT(user("alice")->compareByName(*user("Bob")), 0);
    EXPECT_EQ(user("ANNE")->compareByName(*user("anne")), 0);

    GroupInfo filled;
    // Set beforehand so that the conversion has to overwrite it: the group made from a name alone
    // is no admin group, and true must turn into false.
    filled.setIsAdmin(true);
    GuiGroup::initWithName("auditors")->getAdminGroup(filled);
    EXPECT_EQ(std::tuple(filled.getName(), filled.getIsAdmin(), filled.getIsProtected()),
              std::tuple(std::string("auditors"), false, false));

    // A node holding the record shows an edit at once: it holds the same object.
    GroupModel model;
    model.addGroup(group("Staff"));
    const auto ann = user("ann");
    model.addUser(ann);
    model.addToGroup("Staff", ann);
    // A separate object with the same login. updateFrom copies its values into ann, and the node
    // under Staff sees them because it points to ann.
    auto edited = user("ann");
    edited->setFullName("Ann Other");
    ann->updateFrom(*edited);
    EXPECT_EQ(std::static_pointer_cast<GuiUser>(model.tvItems()[0]->children()[0]->object())->fullName(),
              "Ann Other");
}

TEST(GroupModelTest, TreeMembershipAndLookups)
{
    GroupModel model;
    // Added out of order. Sorting ignores case first, so both alphas precede beta, and names
    // differing only in case remain two groups.
    for (const char* name : {"beta", "Alpha", "alpha"})
        model.addGroup(group(name));
    EXPECT_EQ(titles(model.tvItems()), (QStringList{"Alpha", "alpha", "beta"}));

    // A membership of a group not yet known makes no node, not even when the group comes later.
    const auto ann = user("ann", false, "Ann@Example.com");
    model.addUser(ann);
    EXPECT_EQ(model.userFromEmail("ann@example.COM"), ann);
    EXPECT_EQ(model.usersFromEmail("nobody@example.com").size(), 0u);
    model.addToGroup("gamma", ann);
    model.addGroup(group("gamma"));
    // The membership itself is remembered although it has no node. Index 3 below is gamma, after
    // Alpha, alpha and beta.
    EXPECT_TRUE(model.isObject(*ann, *model.groupFromName("gamma"), false));
    EXPECT_TRUE(model.tvItems()[3]->children().empty());

    // Two groups, two nodes; leaving one keeps the other.
    model.addToGroup("Alpha", ann);
    model.addToGroup("beta", ann);
    model.removeFromGroup("Alpha", *ann);
    // With the Alpha node gone, beta holds the one node left for ann, so the parent is
    // unambiguous.
    EXPECT_EQ(model.tvItemForUser(ann.get())->parent()->title(), "beta");
    EXPECT_FALSE(model.isObject(*ann, *model.groupFromName("Alpha"), false));

    // Hidden inactive users leave the counts and the indexes.
    const auto bob = user("bob", true);
    const auto cy = user("cy");
    for (const auto& u : {bob, cy}) {
        model.addUser(u);
        model.addToGroup("beta", u);
    }
    // This raw pointer is used across both switches of the hiding below, so hiding must keep the
    // group's node alive.
    AuthTvItem* beta = model.tvItemForGroup(model.groupFromName("beta").get());
    model.setHideInactiveUsers(true);
    EXPECT_EQ(model.numberOfChildrenOfItem(beta), 2u);
    // The children are ann, bob and cy. With bob hidden, cy moves from index 2 to index 1, and
    // index 2 lies past the end and gives null.
    EXPECT_EQ(model.tvItemForIndex(1, beta)->object(), cy);
    EXPECT_EQ(model.tvItemForIndex(2, beta), nullptr);
    model.setHideInactiveUsers(false);
    EXPECT_EQ(model.numberOfChildrenOfItem(beta), 3u);

    // The result tells whether the memberships changed. ann is in beta and gamma, so the same pair
    // gives false, and dropping beta gives true. The record passed in is a new one, yet the lookup
    // still returns the original object.
    EXPECT_FALSE(model.updateUser(user("ann"), {"beta", "gamma"}));
    EXPECT_TRUE(model.updateUser(user("ann"), {"gamma"}));
    EXPECT_EQ(model.userFromUsername("ann"), ann);

    // A rename must move the login's index entry: the new name finds the same object and the old
    // one finds nothing.
    model.updateUser("ann", *user("anna"));
    EXPECT_EQ(model.userFromUsername("anna"), ann);
    EXPECT_EQ(model.userFromUsername("ann"), nullptr);

    EXPECT_EQ(titles(model.searchGroupsWithName("ALP")), (QStringList{"Alpha", "alpha"}));
    // An empty search text matches no group instead of all of them.
    EXPECT_TRUE(model.searchGroupsWithName("").empty());

    model.deleteUser("cy");
    EXPECT_EQ(model.tvItemForUser(cy.get()), nullptr);
    // ann left beta through updateUser and cy was deleted, which leaves bob.
    EXPECT_EQ(model.memberCountForGroup(*model.groupFromName("beta")), 1u);
}

TEST(GroupModelTest, SpecialGroupsAndTheLastAdministrator)
{
    GroupModel model;
    const auto root = user("root");
    EXPECT_EQ(model.adminGroup()->name(), "<admin>");
    EXPECT_FALSE(model.isLastAdminUser(*root));
    model.addGroup(group("Administrators", true, true));
    model.addGroup(group("users", false, true));
    EXPECT_EQ(model.allUsersGroup()->name(), "users");
    model.addUser(root);
    model.addToGroup("Administrators", root);
    EXPECT_TRUE(model.isLastAdminUser(*root));
    model.deleteGroup("Administrators");
    EXPECT_EQ(model.adminGroup(), nullptr);
    EXPECT_FALSE(model.isLastAdminUser(*root));
    EXPECT_EQ(titles(model.tvItems()), QStringList{"users"});
}

TEST(GroupModelTest, RecursiveMembershipFollowsTheGroupsInTheOrderTheyCame)
{
    // The first parent is the first group added, whatever a hash map would say.
    for (const bool reversed : {false, true}) {
        GroupModel model;
        std::vector<std::string> names = {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "admins"};
        // The admins group stays last, so the first name is p1 in one pass and p8 in the other. An
        // order derived from the names alone would give the same parent twice and fail one pass.
        if (reversed)
            std::reverse(names.begin(), names.end() - 1);
        for (const auto& name : names)
            model.addGroup(group(name, name == "admins"));
        const auto team = model.createGroup("team");
        // Groups can be members too. Only the first parent joins admins, so eve reaches it through
        // team and then p1 or p8, which the recursive question finds and the direct one does not.
        model.addToGroup("admins", model.groupFromName(QString::fromStdString(names.front())));
        for (const auto& name : names)
            if (name != "admins")
                model.addToGroup(QString::fromStdString(name), team);
        EXPECT_EQ(model.getParentGroup(*team)->name(), QString::fromStdString(names.front()));
        const auto eve = user("eve");
        model.addUser(eve);
        model.addToGroup("team", eve);
        EXPECT_TRUE(model.isObject(*eve, *model.adminGroup(), true)) << reversed;
        EXPECT_FALSE(model.isObject(*eve, *model.adminGroup(), false));
    }
}

TEST(GroupModelTest, RestrictionDescriptions)
{
    const QString heading = "Downloads are restricted to:";
    const QString line = "\n   \u2219 ";
    const struct
    {
        // Profiles are separated by ";", a name ends at ":", and limits are separated by ",". A
        // value of -1 reads as unlimited, and the lines come out as day, week, month whatever the
        // input order. An unknown profile gives "No Restrictions", while a known one without
        // usable limits gives the bare heading.
        QString profiles, name, expected;
    } cases[] = {
        {"", "Standard", "No Restrictions"},
        {"Standard:maxday=10", "Other", "No Restrictions"},
        {"Standard:maxday=10,maxweek=-1;Guest:maxday=2", "standard",
         heading + line + "10 per day" + line + "unlimited per week"},
        {"Std:maxmonth=5,maxweek=3,maxday=-1", "Std",
         heading + line + "unlimited per day" + line + "3 per week" + line + "5 per month"},
        {"Std:maxyear=4", "Std", heading},
        // Malformed: no ":", a limit without "=", an empty profile.
        {"Bare;Std:maxday", "bare", heading},
        {"Std:maxday,maxweek=2", "Std", heading + line + "2 per week"},
        {"Std:maxday=1;;Guest:maxday=2", "", heading},
        {"Std:maxday=1;", "Std", heading + line + "1 per day"},
    };
    for (const auto& c : cases) {
        GroupModel model;
        model.setRestrictions(c.profiles);
        EXPECT_EQ(model.restrictionsDescription(c.name), c.expected) << c.profiles.toStdString();
    }
}

// Builds a reply of groups (name and parents) and users (name and groups).
std::shared_ptr<AdminHttpInterface::GetGroupsAndUsersResponse>
reply(const std::vector<std::pair<std::string, std::list<std::string>>>& groups,
      const std::vector<std::pair<std::string, std::list<std::string>>>& users)
{
    auto made = std::make_shared<AdminHttpInterface::GetGroupsAndUsersResponse>();
    for (const auto& [name, parents] : groups) {
        // The getters return pointers into the entry, so the name and the list are written
        // straight into the reply's own data.
        auto entry = std::make_shared<AdminHttpInterface::GroupMemberInfo>();
        entry->getGroupPtr()->setName(name);
        *entry->getPtrGroups() = parents;
        made->getPtrGroup()->push_back(entry);
    }
    for (const auto& [name, memberships] : users) {
        auto entry = std::make_shared<AdminHttpInterface::UserMemberInfo>();
        entry->getUserPtr()->setUsername(name);
        *entry->getPtrGroups() = memberships;
        made->getPtrUser()->push_back(entry);
    }
    return made;
}

TEST(GroupModelTest, LoadingRepliesOfEveryShape)
{
    // Levels, restrictions and the password rule do not come from the replies here. buildModel
    // must carry them over from this model into each new one.
    GroupModel settings;
    settings.setLevelsOfUsers("Full|Limited");
    settings.setRestrictions("Guest:maxday=2");
    settings.setPasswordRegex("^.{4,}$", "four");
    const struct
    {
        const char* name;
        std::shared_ptr<AdminHttpInterface::GetGroupsAndUsersResponse> reply;
        // The groups in the order they were added, not sorted. In the third case C waits for B and
        // B for A, giving A, B, C. In the last, Orphan's parent is absent and Kid's is the hidden
        // "*", so neither is added.
        QStringList groups;
    } cases[] = {
        {"a group \"*\" is not shown", reply({{"*", {}}, {"Staff", {}}}, {}), {"Staff"}},
        {"a child listed before its parent", reply({{"B", {"A"}}, {"A", {}}}, {}), {"A", "B"}},
        {"two parents: only the first is waited for", reply({{"C", {"B", "A"}}, {"A", {}}, {"B", {"A"}}}, {}),
         {"A", "B", "C"}},
        {"a missing parent", reply({{"Orphan", {"Gone"}}, {"Kid", {"*"}}, {"*", {}}}, {}), {}},
    };
    for (const auto& c : cases) {
        const auto model = GetGroupsAndUsersMonitor::buildModel(*c.reply, settings);
        QStringList added;
        for (const auto& g : model->groups())
            added << g->name();
        EXPECT_EQ(added, c.groups) << c.name;
        EXPECT_EQ(model->levelNames(), (QStringList{"Full", "Limited"}));
        EXPECT_EQ(model->passwordRegexWarning(), "four");
        EXPECT_EQ(model->restrictions(), "Guest:maxday=2");
    }
    const auto model =
        GetGroupsAndUsersMonitor::buildModel(*reply({{"Staff", {}}, {"Sub", {"Staff"}}}, {{"ann", {"Sub", "Staff"}}}),
                                             settings);
    EXPECT_EQ(titles(model->tvItems()), (QStringList{"Staff", "Sub"}));
    const auto ann = model->userFromUsername("ann");
    EXPECT_EQ(model->tvItems()[1]->children()[0]->object(), ann);
    // Both ann and Sub name Staff as parent, yet one node hangs there: a sub-group stands at the
    // top level of the tree.
    EXPECT_EQ(model->tvItems()[0]->children().size(), 1u);
}

} // namespace
} // namespace VelLox::App
