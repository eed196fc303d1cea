// The Users-and-Groups window driven from the keyboard (Tab, Return, Escape), with the real user pane,
// and the warning shown when a user who cannot administer joins the administrators.
#include "app/admin/AddRemoveController.h"
#include "app/admin/AdministrationSuite.h"
#include "app/admin/CreateUserController.h"
#include "app/admin/GroupUserDialog.h"
#include "app/admin/GroupUserDialogUsers.h"
#include "app/admin/GroupUserTreeModel.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/AdminTasks.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using VelLox::Test::waitUntil;

Platform::AlertAnswer button(int index)
{
    Platform::AlertAnswer answer;
    answer.button = index;
    return answer;
}

class GroupUserDialogKeyboardTest : public AdminTesting::AdministrationSuite
{
protected:
    void SetUp() override
    {
        AdministrationSuite::SetUp();
        connection = signIn("admin");
        ASSERT_TRUE(openGroupUserDialog(
            connection, [this](GroupUserDialog& made) { users = GroupUserDialogUsers::attach(&made); }));
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        s_emulator->clearRequests();
    }
    // The administration requests the emulator received, by kind, in order.
    static std::vector<std::string> sent()
    {
        std::vector<std::string> found;
        for (const auto& request : s_emulator->requests())
            if (request.method == "VELLOXADMIN-2.0")
                for (const char* kind : {"createGroup", "modifyUserGroups", "modifyUser", "getGroupsAndUsers"})
                    if (request.body.find(std::string("<") + kind + " ") != std::string::npos ||
                        request.body.find(std::string("<") + kind + ">") != std::string::npos)
                        found.push_back(kind);
        return found;
    }
    static void key(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, key);
    }

    Gui::GuiDavClient* connection = nullptr;
    GroupUserDialogUsers* users = nullptr;
};

// Tab walks the user pane as it is drawn, the fields the user pane adds included, and reaches Close only
// after them; the create-user form follows its page tabs the same way.
TEST_F(GroupUserDialogKeyboardTest, TabFollowsTheUserPaneAsDrawn)
{
    dialog->scUserTree()->button(1)->click();
    dialog->selectUser(dialog->model()->userFromUsername("bob"));
    ASSERT_EQ(dialog->mainTabView()->currentWidget(), dialog->userTabView());
    dialog->userEditSegmentedControl()->setFocus();
    const std::vector<std::pair<QWidget*, const char*>> expected = {
        {users->userFullNameEdit(), "full name"},
        {users->userEmailEdit(), "e-mail address"},
        {users->userAuthentication(), "sign-in method"},
        {dialog->passwordEdit(), "password"},
        {dialog->verifyPasswordEdit(), "verify"},
        {dialog->userLevelEdit(), "level"},
        {dialog->userInactiveEdit(), "inactive"},
        {dialog->userRestrictionsEdit(), "downloads"},
        {dialog->resetRestrictionsButton(), "reset, beside the downloads"},
        {dialog->enable2faTickbox(), "two-factor"},
        {users->enableSharingButton(), "sharing"},
    };
    for (const auto& [widget, name] : expected) {
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), widget) << "expected " << name << ", focus on "
                                                       << QApplication::focusWidget()->objectName().toStdString();
    }
    // On to the buttons without passing a field of the pane again.
    std::vector<QWidget*> after;
    for (int i = 0; i < 12 && QApplication::focusWidget() != dialog->closeButton(); ++i) {
        key(Qt::Key_Tab);
        after.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(QApplication::focusWidget(), dialog->closeButton());
    for (const auto& [widget, name] : expected)
        EXPECT_EQ(std::count(after.begin(), after.end(), widget), 0) << name << " again before Close";

    // Creating a user: from the page tabs straight into the create-user form.
    dialog->addUserButton()->click();
    ASSERT_TRUE(dialog->isCreating());
    dialog->userEditSegmentedControl()->setFocus();
    key(Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(users->createUserController()->isAncestorOf(focus)) << focus->objectName().toStdString();
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-groups-keyboard-create-user").isEmpty());
    dialog->deleteUserButton()->click();
    EXPECT_FALSE(dialog->isCreating());
}

// Ctrl+Tab and Ctrl+Shift+Tab turn the user pane's Details and Groups pages from any field of the pane; the
// pane's pop-ups are named by what they choose, not by their value.
TEST_F(GroupUserDialogKeyboardTest, CtrlTabTurnsTheUserPagesAndThePopupsHaveNames)
{
    dialog->scUserTree()->button(1)->click();
    dialog->selectUser(dialog->model()->userFromUsername("bob"));
    QTabBar* pages = dialog->userEditSegmentedControl();
    ASSERT_EQ(pages->currentIndex(), int(GroupUserDialog::DetailsPage));
    users->userFullNameEdit()->setFocus();
    QTest::keyClick(users->userFullNameEdit(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), int(GroupUserDialog::GroupsPage));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages->currentIndex(), int(GroupUserDialog::DetailsPage));
    EXPECT_TRUE(sent().empty());

    EXPECT_EQ(dialog->userLevelEdit()->accessibleName(), "Level");
    EXPECT_EQ(dialog->userRestrictionsEdit()->accessibleName(), "Downloads");
    EXPECT_EQ(users->userAuthentication()->accessibleName(), "Sign-in");
    EXPECT_EQ(users->createUserController()->userLevelEdit()->accessibleName(), "Level");
    EXPECT_EQ(users->createUserController()->userAuthentication()->accessibleName(), "Sign-in");
}

// Return in the group-name field saves the group once, and only a valid name; Escape cancels a creation
// (asking first when a name was typed) and, with none under way, closes the window.
TEST_F(GroupUserDialogKeyboardTest, ReturnSavesAGroupOnceAndEscapeCancelsThenCloses)
{
    dialog->addGroupButton()->click();
    ASSERT_TRUE(dialog->isCreating());
    ASSERT_EQ(QApplication::focusWidget(), dialog->groupNameEdit());
    QTest::keyClicks(dialog->groupNameEdit(), "Key-1");
    key(Qt::Key_Return);
    EXPECT_TRUE(dialog->isCreating());
    EXPECT_TRUE(dialog->groupNameEdit()->isEnabled());
    EXPECT_TRUE(sent().empty()) << "an invalid name is not sent";

    dialog->groupNameEdit()->clear();
    QTest::keyClicks(dialog->groupNameEdit(), "Keys1");
    EXPECT_TRUE(dialog->saveGroupButton()->isEnabled());
    key(Qt::Key_Return);
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent(), std::vector<std::string>{"createGroup"}) << "Return saves once";
    EXPECT_FALSE(dialog->isCreating());
    ASSERT_TRUE(dialog->selectedGroup());
    EXPECT_EQ(dialog->selectedGroup()->name(), "keys1");
    // The name field of an existing group is read-only: Return there sends nothing.
    dialog->groupNameEdit()->setFocus();
    key(Qt::Key_Return);
    EXPECT_TRUE(settled());
    EXPECT_EQ(sent().size(), 1u);

    // Escape with an empty name: the creation ends, the window stays.
    dialog->addGroupButton()->click();
    key(Qt::Key_Escape);
    EXPECT_FALSE(dialog->isCreating());
    EXPECT_TRUE(dialog->isVisible());
    // Escape with a typed name: "Cancel changes" first; Back keeps the creation.
    dialog->addGroupButton()->click();
    QTest::keyClicks(dialog->groupNameEdit(), "typed");
    services.alerts().answer(button(1));
    key(Qt::Key_Escape);
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(services.alerts().requests().back().title, "Cancel changes");
    EXPECT_TRUE(dialog->isCreating());
    EXPECT_TRUE(dialog->isVisible());
    services.alerts().answer(button(0));
    key(Qt::Key_Escape);
    EXPECT_FALSE(dialog->isCreating());
    EXPECT_TRUE(dialog->isVisible());

    // With nothing under way Escape closes the window, as Close does.
    dialog->activateWindow();
    dialog->groupView()->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_TRUE(sent().size() == 1u) << "no further request than the creation";
}

// A user of a level other than the first who is put into the administrators group is told that the
// membership gives no rights, once the tree shows the membership; a first-level user is not.
TEST_F(GroupUserDialogKeyboardTest, ALevelTwoUserJoiningTheAdministratorsIsWarned)
{
    AddRemoveController* members = dialog->groupMemberDialog();
    dialog->selectGroup(dialog->model()->groupFromName("Administrators"));
    ASSERT_EQ(dialog->selectedGroup()->name(), "Administrators");

    // viewer is of the first level: no warning.
    members->onAddButtonAction(int(rows(members->srcTable()).indexOf("viewer")));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(children("Administrators").contains("viewer"));
    EXPECT_TRUE(services.alerts().requests().empty());

    // dana is of the second level.
    services.alerts().answer(button(0));
    members->onAddButtonAction(int(rows(members->srcTable()).indexOf("dana")));
    ASSERT_TRUE(settled());
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto& warning = services.alerts().requests().front();
    EXPECT_EQ(warning.title, "Warning...");
    EXPECT_EQ(warning.message, "Only level 1 users can be ADMINISTRATORS... you have been created in the "
                               "Administrators group but will not be an administrator!");
    EXPECT_EQ(warning.buttons, QStringList{"OK"});
    EXPECT_TRUE(children("Administrators").contains("dana"));
    EXPECT_TRUE(rows(members->destTable()).contains("dana"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"modifyUserGroups", "modifyUserGroups"}));

    // Taking them out again warns of nothing.
    for (const char* login : {"dana", "viewer"}) {
        const int row = int(rows(members->destTable()).indexOf(login));
        ASSERT_TRUE(members->canRmIndex(row)) << login;
        members->onRmButtonAction(row);
        ASSERT_TRUE(settled());
    }
    EXPECT_FALSE(children("Administrators").contains("dana"));
    EXPECT_EQ(services.alerts().requests().size(), 1u);
}

// A user whose restriction profile is none the pop-up offers (the "default" every new user gets) shows it by
// name, and an edit of another field sends the profile unchanged instead of clearing it.
TEST_F(GroupUserDialogKeyboardTest, AnUnofferedRestrictionProfileSurvivesAnEdit)
{
    auto values = dialog->model()->userFromUsername("viewer")->toUserInfo();
    values.setRestrictions("default");
    connection->startTask(DavClient::ModifyUserTask::create(connection->client(), "viewer", values));
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    dialog->runWithConnection(connection);
    ASSERT_TRUE(settled());
    s_emulator->clearRequests();

    dialog->scUserTree()->button(1)->click();
    dialog->selectUser(dialog->model()->userFromUsername("viewer"));
    ASSERT_EQ(dialog->selectedUser()->restrictions(), "default");
    EXPECT_EQ(dialog->userRestrictionsEdit()->currentIndex(), -1);
    EXPECT_EQ(dialog->userRestrictionsEdit()->placeholderText(), "default");
    EXPECT_EQ(dialog->restrictionTitle(), "default");
    EXPECT_EQ(dialog->restrictionsInfo()->text(), "No Restrictions");

    users->userFullNameEdit()->setFocus();
    users->userFullNameEdit()->selectAll();
    QTest::keyClicks(users->userFullNameEdit(), "Vera Renamed");
    key(Qt::Key_Tab);
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    const std::string body = s_emulator->requests().back().body;
    EXPECT_NE(body.find(R"(restrictions="default")"), std::string::npos) << body;
    EXPECT_NE(body.find("Vera Renamed"), std::string::npos) << body;

    // A user with a profile on offer shows that item, and no name in its place.
    dialog->selectUser(dialog->model()->userFromUsername("alice"));
    EXPECT_EQ(dialog->userRestrictionsEdit()->currentText(), "Standard");
    EXPECT_EQ(dialog->restrictionTitle(), "Standard");
    EXPECT_TRUE(dialog->userRestrictionsEdit()->placeholderText().isEmpty());
    // The pop-up's tip describes the user shown, not the one edited last.
    EXPECT_EQ(dialog->userRestrictionsEdit()->toolTip(), dialog->restrictionsInfo()->text());
    EXPECT_NE(dialog->userRestrictionsEdit()->toolTip(), "No Restrictions");

    // A profile named in other capitals is not an item on offer: shown by its own name and kept as written.
    values.setRestrictions("standard");
    connection->startTask(DavClient::ModifyUserTask::create(connection->client(), "viewer", values));
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    dialog->runWithConnection(connection);
    ASSERT_TRUE(settled());
    dialog->scUserTree()->button(1)->click();
    dialog->selectUser(dialog->model()->userFromUsername("viewer"));
    EXPECT_EQ(dialog->userRestrictionsEdit()->currentIndex(), -1);
    EXPECT_EQ(dialog->restrictionTitle(), "standard");
    EXPECT_EQ(dialog->userRestrictionsEdit()->toolTip(), dialog->restrictionsInfo()->text());
}

// Expanding a group in the tree chooses that group; collapsing it changes nothing. Help opens the window's page.
TEST_F(GroupUserDialogKeyboardTest, ExpandingAGroupShowsItAndHelpOpensThePage)
{
    const auto finance = dialog->model()->groupFromName("Finance");
    const QModelIndex row = dialog->treeModel()->indexOfNode(dialog->model()->tvItemForGroup(finance.get()));
    ASSERT_TRUE(row.isValid());
    ASSERT_FALSE(dialog->groupView()->isExpanded(row));
    dialog->groupView()->expand(row);
    EXPECT_EQ(dialog->selectedGroup(), finance);
    EXPECT_EQ(dialog->lastGroup(), finance);
    EXPECT_EQ(dialog->selectedItem().node, dialog->model()->tvItemForGroup(finance.get()));
    EXPECT_EQ(dialog->mainTabView()->currentWidget(), dialog->groupTabView());
    EXPECT_EQ(dialog->groupNameEdit()->text(), "Finance");
    EXPECT_EQ(dialog->groupView()->currentIndex(), row);

    // Another group chosen, then Finance folded up: the choice stays.
    dialog->selectGroup(dialog->model()->groupFromName("Staff"));
    dialog->groupView()->collapse(row);
    EXPECT_EQ(dialog->selectedGroup()->name(), "Staff");

    auto* help = dialog->findChild<QPushButton*>("helpButton");
    ASSERT_TRUE(help);
    help->click();
    EXPECT_EQ(services.help().calls, QStringList{"pgs/topicUsersAndGroups.html"});
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
} // namespace VelLox::App
