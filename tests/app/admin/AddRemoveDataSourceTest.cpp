/*
 * Tests the editors that move users in and out of groups, from the rules in the data sources up to
 * mouse clicks in the lists, and the tree form that shows nested tags. A sample model of groups
 * and users feeds a data source, which keeps a chosen and an available side and sends its changes
 * to a server controller. Here that controller only records the requests, so a test compares them
 * with what it expects. The editor tests put an AddRemoveController on top of a source, set the
 * source's group or user first, and then call refresh() to fill the lists.
 */
#include "app/admin/AddRemoveController.h"
#include "app/admin/GroupUserDialogTableCellView.h"
#include "app/admin/MembershipDataSources.h"
#include "app/admin/UserGroupServerController.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "davlib/adminInterface/UserMessages.h"
#include "guilib/model/OCPropertyDef.h"
#include "qtsupport/QtTestHelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace VelLox::App {
namespace {

// The window's side of the membership editors: records each request.
class RecordingServerController : public UserGroupServerController
{
public:
    struct Change
    {
        QString user;
        QStringList join, leave;
        // Lets EXPECT_EQ compare single changes and whole vectors of them, including the order of
        // the group names.
        bool operator==(const Change&) const = default;
    };
    // Only the names are noted and the model is left alone, so a row that changes sides in a test
    // does so through the data source, not through an answer from here.
    void addUser(const GuiUserPtr& user, const std::vector<GuiGroupPtr>& toGroups,
                 const std::vector<GuiGroupPtr>& fromGroups) override
    {
        Change change{user->username(), {}, {}};
        for (const auto& g : toGroups)
            change.join << g->name();
        for (const auto& g : fromGroups)
            change.leave << g->name();
        changes.push_back(change);
    }
    QString getLoggedinUsername() const override { return loggedIn; }

    QString loggedIn = "root";
    std::vector<Change> changes;
};

// GoogleTest finds this operator by the argument's type and prints changes with it when a check
// fails; ann leaving B reads "ann + -B".
std::ostream& operator<<(std::ostream& out, const RecordingServerController::Change& c)
{
    return out << c.user.toStdString() << " +" << c.join.join(",").toStdString() << " -"
               << c.leave.join(",").toStdString();
}

// Administrators: root, adm2; A: ann; B: ann; Staff: bob, cy, adm2, ivan (inactive); users: cy.
GroupModelPtr sampleModel(bool secondAdmin = true)
{
    auto model = std::make_shared<GroupModel>();
    // Each entry is the name, whether it is an administrators group, and whether it is protected.
    // The groups come before the users, who join them by name below.
    for (const auto& [name, admin, isProtected] :
         std::vector<std::tuple<std::string, bool, bool>>{{"Administrators", true, true},
                                                          {"users", false, true},
                                                          {"A", false, false},
                                                          {"B", false, false},
                                                          {"Staff", false, false}}) {
        AdminHttpInterface::GroupInfo info;
        info.setName(name);
        info.setIsAdmin(admin);
        info.setIsProtected(isProtected);
        model->addGroup(GuiGroup::initWithGroup(info));
    }
    const auto member = [&](const QString& name, QStringList groups, bool inactive = false, QString full = {}) {
        auto user = GuiUser::create();
        user->setUsername(name);
        user->setInactive(inactive);
        user->setFullName(full);
        model->addUser(user);
        for (const auto& g : groups)
            model->addToGroup(g, user);
    };
    member("root", {"Administrators"});
    // Without adm2, root is the only administrator, which the rule about the last one needs.
    if (secondAdmin)
        member("adm2", {"Administrators", "Staff"});
    // The full names serve the search tests: "ann" is found in bob's full name Bob Annan but not
    // in his user name, while joanna has it inside her user name.
    member("ann", {"A", "B"}, false, "Ann Lee");
    member("bob", {"Staff"}, false, "Bob Annan");
    member("cy", {"Staff", "users"});
    member("ivan", {"Staff"}, true);
    member("joanna", {"users"});
    return model;
}

// Reads the first column of one side, top to bottom: the chosen rows (members, or the user's
// groups) or the available ones.
QStringList shown(const AddRemoveDelegate& source, bool chosen)
{
    QStringList rows;
    const int count = chosen ? source.getDestCount() : source.getSrcCount();
    for (int i = 0; i < count; ++i)
        rows << (chosen ? source.getDestForIndex(i, 0) : source.getSrcForIndex(i, 0));
    return rows;
}

// Looks on the chosen side and gives -1 for a name that isn't there. Rows shift after each add or
// remove, so tests ask again instead of keeping a number.
int rowOf(const AddRemoveDelegate& source, const QString& name)
{
    return int(shown(source, true).indexOf(name));
}

TEST(MembershipDataSourceTest, RemovalRulesOfTheGroupEditor)
{
    const auto model = sampleModel();
    ASSERT_EQ(model->adminGroup()->name(), "Administrators");
    RecordingServerController window;
    GroupMemberDataSource source(window);
    source.setModel(model);
    source.setGroup(model->adminGroup());
    // root was added to the model before adm2, so this order comes from sorting by name.
    EXPECT_EQ(shown(source, true), (QStringList{"adm2", "root"}));
    EXPECT_FALSE(source.canRm({rowOf(source, "root")})) << "the signed-in administrator";
    EXPECT_TRUE(source.canRm({rowOf(source, "adm2")}));
    // One refused row is enough to refuse the whole selection: adm2 could go, root could not.
    EXPECT_FALSE(source.canRm({0, 1}));

    const auto lone = sampleModel(false);
    GroupMemberDataSource last(window);
    last.setModel(lone);
    // Signed in as somebody else, so that the refusal of root can only come from the rule about
    // the last administrator.
    window.loggedIn = "someone";
    last.setGroup(lone->adminGroup());
    EXPECT_FALSE(last.canRm({rowOf(last, "root")})) << "the last administrator";

    window.loggedIn = "root";
    // In an ordinary group what counts is whether the user would be left without a group: cy still
    // has users and adm2 still has Administrators, but bob has nothing besides Staff.
    source.setGroup(model->groupFromName("Staff"));
    EXPECT_EQ(shown(source, true), (QStringList{"adm2", "bob", "cy", "ivan"}));
    EXPECT_TRUE(source.canRm({rowOf(source, "adm2")})) << "an administrator";
    EXPECT_TRUE(source.canRm({rowOf(source, "cy")})) << "also in another group";
    EXPECT_FALSE(source.canRm({rowOf(source, "bob")})) << "in this group alone";
    // An empty selection counts as not removable, which is different from having nothing to object
    // to.
    EXPECT_FALSE(source.canRm({}));
}

TEST(MembershipDataSourceTest, RemovingTwoGroupsKeepsTheFirstAndAppliesOnce)
{
    const auto model = sampleModel();
    RecordingServerController window;
    UserGroupDataSource source(window);
    source.setModel(model);
    source.setUser(model->userFromUsername("ann"));
    EXPECT_EQ(shown(source, true), (QStringList{"A", "B"}));
    // Both of ann's groups may be selected at once although she must keep one: onRm then leaves
    // the first, A, and takes out B only.
    EXPECT_TRUE(source.canRm({0, 1}));
    EXPECT_TRUE(source.onRm({0, 1}));
    EXPECT_EQ(shown(source, true), QStringList{"A"});
    EXPECT_EQ(shown(source, false), (QStringList{"Administrators", "B", "Staff", "users"}));
    EXPECT_FALSE(source.canRm({0})) << "a user keeps one group";
    source.apply();
    // Both rows were handled in one step, yet a single request goes out, and it names only the
    // group that was really left.
    EXPECT_EQ(window.changes, (std::vector<RecordingServerController::Change>{{"ann", {}, {"B"}}}));

    // Added and taken off again before applying: nothing to send.
    window.changes.clear();
    // The removal of B was sent by apply() and is no longer pending, so adding Staff and taking it
    // off again leaves both change lists empty.
    source.onAdd({int(shown(source, false).indexOf("Staff"))});
    source.onRm({rowOf(source, "Staff")});
    EXPECT_TRUE(source.added().empty() && source.removed().empty());
    source.apply();
    EXPECT_TRUE(window.changes.empty());

    // The administrators group: not for the signed-in user, not when one member is left.
    source.setUser(model->userFromUsername("root"));
    // With A added, root has two groups, so the refusal below can't come from the rule that a user
    // keeps one group.
    source.onAdd({int(shown(source, false).indexOf("A"))});
    EXPECT_FALSE(source.canRm({rowOf(source, "Administrators")}));
    EXPECT_TRUE(source.canRm({rowOf(source, "A")}));
    // Removing nothing reports false, in line with canRm() on an empty selection.
    EXPECT_FALSE(source.onRm({}));
}

TEST(MembershipDataSourceTest, SearchAndHiddenInactiveUsers)
{
    const auto model = sampleModel();
    RecordingServerController window;
    GroupMemberDataSource source(window);
    source.setModel(model);
    source.setGroup(model->groupFromName("A"));
    // Upper case shows that the search ignores case. ann matches as well but is a member of A, so
    // two results remain.
    source.searchNonMembersUserWithString("ANN");
    ASSERT_EQ(source.getSearchSrcCount(), 2);
    EXPECT_EQ(source.getSearchSrcForIndex(0, 0), "bob") << "by full name";
    EXPECT_EQ(source.getSearchSrcForIndex(1, 0), "joanna");
    // During a search the index counts the rows of the result, so 1 means joanna. Once added she
    // leaves the result and joins the chosen side.
    source.onAdd({1});
    EXPECT_EQ(source.getSearchSrcCount(), 1);
    EXPECT_EQ(shown(source, true), (QStringList{"ann", "joanna"}));
    source.apply();
    EXPECT_EQ(window.changes, (std::vector<RecordingServerController::Change>{{"joanna", {"A"}, {}}}));
    // An empty text ends the search, which then has no result rows at all, rather than every user.
    source.searchNonMembersUserWithString("");
    EXPECT_EQ(source.getSearchSrcCount(), 0);

    // The flag is set before the group is chosen. ivan is a member of Staff, yet he must be on
    // neither side: moving him to the available side would show him as a non-member.
    model->setHideInactiveUsers(true);
    source.setGroup(model->groupFromName("Staff"));
    EXPECT_FALSE(shown(source, true).contains("ivan"));
    EXPECT_FALSE(shown(source, false).contains("ivan"));
}

// The members editor of Staff, as the window sets it up.
struct StaffMembersEditor
{
    StaffMembersEditor()
    {
        // The source has its model and group before the editor gets it, so the first refresh()
        // already finds the rows.
        source.setModel(model);
        source.setGroup(model->groupFromName("Staff"));
        editor.resize(520, 260);
        editor.setDelegate(&source);
        editor.refresh();
    }
    // The order of these members matters: the source holds a reference to the window, and the
    // editor uses the source. Destruction runs in reverse, so the editor goes first.
    GroupModelPtr model = sampleModel();
    RecordingServerController window;
    GroupMemberDataSource source{window};
    AddRemoveController editor{"Other users", "Members", AddRemoveController::Form::List,
                               AddRemoveController::Search::Users};
};

TEST(AddRemoveControllerTest, RowButtonsFollowTheRules)
{
    StaffMembersEditor staff;
    // Names the four members by reference, in the order of their declaration; a member added or
    // moved in the struct must be matched here.
    auto& [model, window, source, editor] = staff;
    EXPECT_FALSE(editor.canRmIndex(rowOf(source, "bob")));
    EXPECT_TRUE(editor.canRmIndex(rowOf(source, "cy")));
    // The action checks the rule itself, so a press on a refused row sends nothing even when the
    // caller didn't ask canRmIndex() first.
    editor.onRmButtonAction(rowOf(source, "bob"));
    EXPECT_TRUE(window.changes.empty());
    editor.onRmButtonAction(rowOf(source, "cy"));
    // No apply() is called here: a row's button sends its change at once.
    EXPECT_EQ(window.changes, (std::vector<RecordingServerController::Change>{{"cy", {}, {"Staff"}}}));
    // Of the users outside Staff only joanna contains "jo", which makes row 0 a known row to
    // select.
    editor.seachNonMemberUserField()->setText("jo");
    EXPECT_EQ(editor.srcTable()->model()->rowCount(), 1);
    editor.srcTable()->selectionModel()->select(editor.srcTable()->model()->index(0, 0),
                                                QItemSelectionModel::Select);
    EXPECT_TRUE(editor.addButton()->isEnabled());
    // A selection in the members list has to clear the one in the available list, so that the two
    // sides are never selected together.
    editor.destTable()->selectionModel()->select(editor.destTable()->model()->index(0, 0),
                                                 QItemSelectionModel::Select);
    EXPECT_TRUE(editor.srcTable()->selectionModel()->selectedRows().isEmpty()) << "one side at a time";
    EXPECT_FALSE(VelLox::Test::grabToPng(&editor, "membership-editor-list").isEmpty());
}

// The mouse as a person uses it: a row's own button, refused where the rule refuses, and a double-click on
// either side, which moves the row under the pointer; a search's shown rows are the ones the mouse reaches.
TEST(AddRemoveControllerTest, RowButtonsAndDoubleClicksTakeTheMouse)
{
    using Change = RecordingServerController::Change;
    StaffMembersEditor staff;
    auto& [model, window, source, editor] = staff;
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Finds a row by its text, since positions change with each move. A missing name is reported
    // with ADD_FAILURE because GoogleTest's ASSERT macros need a function that returns void; the
    // invalid index then goes to the caller.
    const auto rowOn = [](QListView* list, const QString& name) {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data().toString() == name)
                return list->model()->index(row, 0);
        ADD_FAILURE() << "no row " << name.toStdString();
        return QModelIndex();
    };
    // The button is no widget of its own but an area of the row, worked out from the row's
    // rectangle. The click goes to the viewport, which is where an item view takes its mouse
    // events and what visualRect() is measured in.
    const auto pressButtonOf = [&](QListView* list, const QString& name) {
        const QRect row = list->visualRect(rowOn(list, name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          GroupUserDialogTableCellView::addRemoveButtonRect(row).center());
        // The press runs once the view is done with the click.
        QCoreApplication::processEvents();
    };
    const auto doubleClick = [&](QListView* list, const QString& name) {
        const QRect row = list->visualRect(rowOn(list, name));
        const QPoint at(row.left() + 8, row.center().y());
        // As the window system delivers it: press, release, the second press as a double click, release.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers before it returns, so the event can live on the stack.
        QApplication::sendEvent(list->viewport(), &twice);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    };

    pressButtonOf(editor.destTable(), "bob");
    EXPECT_TRUE(window.changes.empty()) << "bob belongs to Staff alone";
    pressButtonOf(editor.destTable(), "cy");
    EXPECT_EQ(window.changes, (std::vector<Change>{{"cy", {}, {"Staff"}}}));
    // cy was moved to the available side by the press before, so this double-click asks for him to
    // join Staff again.
    doubleClick(editor.srcTable(), "cy");
    EXPECT_EQ(window.changes.back(), (Change{"cy", {"Staff"}, {}}));
    doubleClick(editor.destTable(), "adm2");
    // Requests pile up in the recorder during this test, so each step looks at the last one and
    // the total is checked at the end.
    EXPECT_EQ(window.changes.back(), (Change{"adm2", {}, {"Staff"}}));

    // Typed key by key, so the list is searched again as the text grows; the check looks at the
    // result for the full "ann".
    QTest::keyClicks(editor.seachNonMemberUserField(), "ann");
    const auto shownRows = [&] {
        QStringList names;
        for (int row = 0; row < editor.srcTable()->model()->rowCount(); ++row)
            names << editor.srcTable()->model()->index(row, 0).data().toString();
        return names;
    };
    // Bob Annan matches too, but he is a member already.
    ASSERT_EQ(shownRows(), (QStringList{"ann", "joanna"}));
    pressButtonOf(editor.srcTable(), "ann");
    EXPECT_EQ(window.changes.back(), (Change{"ann", {"Staff"}, {}}));
    EXPECT_EQ(shownRows(), QStringList{"joanna"}) << "an added user leaves the shown results";
    // The four are cy leaving, cy joining, adm2 leaving and ann joining; the refused press on bob
    // adds none.
    EXPECT_EQ(window.changes.size(), 4u);
}

// The search field keeps its text when the window shows another group or user: the available side shows that
// text's results among the new lists, not nothing.
TEST(AddRemoveControllerTest, ASearchStaysWithItsResultsWhenAnotherGroupOrUserIsShown)
{
    const auto model = sampleModel();
    RecordingServerController window;
    GroupMemberDataSource members(window);
    // Two editors are set up side by side, one for a group's members and one for a user's groups,
    // because each has its own source type and search field but must behave alike.
    members.setModel(model);
    members.setGroup(model->groupFromName("Staff"));
    AddRemoveController membersEditor("Other users", "Members", AddRemoveController::Form::List,
                                      AddRemoveController::Search::Users);
    membersEditor.setDelegate(&members);
    membersEditor.refresh();
    UserGroupDataSource groups(window);
    groups.setModel(model);
    groups.setUser(model->userFromUsername("cy"));
    AddRemoveController groupsEditor("Other groups", "Groups", AddRemoveController::Form::List,
                                     AddRemoveController::Search::Groups);
    groupsEditor.setDelegate(&groups);
    groupsEditor.refresh();

    const auto rows = [](AddRemoveController& editor) {
        QStringList out;
        for (int row = 0; row < editor.srcTable()->model()->rowCount(); ++row)
            out << editor.srcTable()->model()->index(row, 0).data().toString();
        return out;
    };
    // The expected rows follow from the sample model. joanna is in neither Staff nor A, so "jo"
    // finds her both times. For "a", cy (in Staff and users) can still join A and Administrators,
    // while ann (in A and B) can still join Administrators and Staff; users and B don't contain
    // the letter.
    const struct
    {
        AddRemoveController* editor;
        QLineEdit* field;
        std::function<void()> selectAnother;
        QStringList before, after;
    } cases[] = {
        {&membersEditor,
         membersEditor.seachNonMemberUserField(),
         [&] { members.setGroup(model->groupFromName("A")); },
         {"joanna"},
         {"joanna"}},
        {&groupsEditor,
         groupsEditor.searchAvalibleGroupField(),
         [&] { groups.setUser(model->userFromUsername("ann")); },
         {"A", "Administrators"},
         {"Administrators", "Staff"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        // The text is set once per case and not touched again, so the rows after the change can
        // only come from the text that stayed in the field.
        c.field->setText(c.field == membersEditor.seachNonMemberUserField() ? "jo" : "a");
        EXPECT_EQ(rows(*c.editor), c.before);
        // Changes the data source alone; the editor's lists follow with the refresh() on the next
        // line.
        c.selectAnother();
        c.editor->refresh();
        EXPECT_EQ(rows(*c.editor), c.after);
    }
}

// Makes a tag, or a tag group when `group` is true. `groups` names the group it sits in, and an
// empty string puts it at the top level.
Gui::OCPropertyDefPtr definition(const std::string& name, const std::string& groups, bool group)
{
    return Gui::OCPropertyDef::createWithTagDef(std::make_shared<Properties::PropertyDef>(
        name, name, group ? Properties::GroupPseudoPropertyType::create() : Properties::StringPropertyType::create(),
        true, true, true, true, false, groups, "", "", 0, 0, 0, "", false));
}

// A tag source: the definitions on the available side.
class TagSource : public AddRemoveDataSource
{
public:
    explicit TagSource(const std::vector<Gui::OCPropertyDefPtr>& definitions)
    {
        m_dataSourceType = 2;
        for (const auto& d : definitions)
            m_excluded.push_back(std::static_pointer_cast<void>(d));
    }
};

TEST(AddRemoveControllerTest, TagTreeNestsTenGroupsDeep)
{
    // g0 is a top-level group; g1 sits in g0, g2 in g1 ... each holding one tag.
    for (const int depth : {10, 11}) {
        // g0 comes on top of the loop's groups, so depth 10 means eleven nested groups, g0 to g10,
        // and depth 11 means twelve.
        std::vector<Gui::OCPropertyDefPtr> definitions{definition("g0", "", true)};
        for (int i = 1; i <= depth; ++i)
            definitions.push_back(definition("g" + std::to_string(i), "g" + std::to_string(i - 1), true));
        // Only the innermost group holds a tag that isn't a group, so whether any group has
        // content depends on reaching that one.
        definitions.push_back(definition("deepTag", "g" + std::to_string(depth), false));
        definitions.push_back(definition("plainTag", "", false));
        TagSource source(definitions);
        AddRemoveController editor("Tags", "Chosen", AddRemoveController::Form::Tree,
                                   AddRemoveController::Search::None);
        editor.setDelegate(&source);
        editor.refresh();
        // plainTag gives one top-level row at either depth; g0 is the second row only while its
        // chain leads to a tag.
        const QStandardItemModel& tree = *editor.treeController();
        // At depth 10 the chain reaches the tag; one more group and every group is empty.
        ASSERT_EQ(tree.rowCount(), depth == 10 ? 2 : 1) << depth;
        if (depth == 10) {
            const QStandardItem* node = tree.item(0);
            int levels = 0;
            // Follows the first child down from g0: ten steps lead to g10 and the eleventh to
            // deepTag, hence 11 levels.
            while (node->hasChildren()) {
                node = node->child(0);
                ++levels;
            }
            EXPECT_EQ(node->text(), "deepTag");
            EXPECT_EQ(levels, 11);
            // Opens the whole chain so that the picture taken below shows the nested rows and not
            // just the top level.
            editor.outlineView()->expandAll();
            editor.resize(420, 360);
            EXPECT_FALSE(VelLox::Test::grabToPng(&editor, "membership-editor-tree").isEmpty());
        }
    }
}

} // namespace
} // namespace VelLox::App
