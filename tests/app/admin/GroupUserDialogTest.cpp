#include "AdministrationSuite.h"

#include "app/admin/GroupUserDialog.h"
#include "app/admin/GroupUserDialogUsers.h"

#include "app/admin/AddRemoveController.h"
#include "app/admin/EditGroupNameController.h"
#include "app/admin/GroupUserDialogTreeView.h"
#include "app/admin/GroupUserDialogUserSide.h"
#include "app/admin/GroupUserTreeModel.h"
#include "app/admin/UsersAndGroupsCommand.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/AdminTasks.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeView>

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace VelLox::App {
namespace {

using VelLox::Test::waitUntil;

// The user side as "user administration and permissions" will fill it, recording the window's calls.
class RecordingUserSide : public GroupUserDialogUserSide
{
public:
    explicit RecordingUserSide(std::vector<std::string>& journal) : m_journal(journal) {}
    void setupEditUser(const GuiUserPtr& user) override
    {
        m_journal.push_back("setupEditUser " + (user ? user->username().toStdString() : std::string("-")));
    }
    void onUserChanged() override { m_journal.push_back("onUserChanged"); }
    void setIsNeedSetPassword(bool) override {}
    void enableUserLevelEdit(bool) override {}
    int selectedAuthenticationMethod() const override { return 3; }
    void updateTOTPSecretDisplay() override {}
    void onAddUser() override { m_journal.push_back("onAddUser"); }
    bool createFormHasText() const override { return formHasText; }
    void cancelCreatingUser() override { m_journal.push_back("cancelCreatingUser"); }
    void allTasksEnded() override { m_journal.push_back("allTasksEnded"); }

    bool formHasText = false;

private:
    std::vector<std::string>& m_journal;
};

Platform::AlertAnswer button(int index)
{
    Platform::AlertAnswer answer;
    answer.button = index;
    return answer;
}

const char* const AdminKinds[] = {"createGroup", "deleteGroup", "modifyUserGroups", "getGroupsAndUsers"};

class GroupUserDialogTest : public AdminTesting::AdministrationSuite
{
protected:
    void SetUp() override
    {
        AdministrationSuite::SetUp();
        admin = signIn("admin");
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        s_emulator->clearFaults();
        AdministrationSuite::TearDown();
    }

    // The window as the shell's command opens it, on `connection`, once its load has ended.
    void open(Gui::GuiDavClient* connection)
    {
        ASSERT_TRUE(openGroupUserDialog(connection, [this](GroupUserDialog& made) {
            tester = std::make_unique<QAbstractItemModelTester>(
                made.treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
            made.setUserSide(&userSide);
        }));
    }
    // The administration messages the emulator received, in order.
    static std::vector<std::string> sent()
    {
        std::vector<std::string> kinds;
        for (const auto& request : s_emulator->requests())
            if (request.method == "VELLOXADMIN-2.0")
                for (const char* kind : AdminKinds)
                    if (request.body.find(std::string("<") + kind) != std::string::npos)
                        kinds.push_back(kind);
        return kinds;
    }
    QStringList topLevel() const
    {
        QStringList names;
        auto* model = dialog->treeModel();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }
    static void stallNextAdminRequest(double seconds)
    {
        VelLox::Test::Emulator::Fault slow;
        slow.action = "stall";
        slow.method = "VELLOXADMIN-2.0";
        slow.seconds = seconds;
        s_emulator->addFault(slow);
    }
    void selectGroup(const QString& name) { dialog->selectGroup(dialog->model()->groupFromName(name)); }
    // Adds the user through the row button of the group editor's available side.
    void addMember(const QString& login)
    {
        AddRemoveController* editor = dialog->groupMemberDialog();
        editor->onAddButtonAction(int(rows(editor->srcTable()).indexOf(login)));
    }
    static std::string adminBody(const std::string& kind)
    {
        std::string body;
        for (const auto& request : s_emulator->requests())
            if (request.method == "VELLOXADMIN-2.0" && request.body.find("<" + kind) != std::string::npos)
                body = request.body;
        return body;
    }
    void makeGroupOnServer(const std::string& name, const std::vector<std::string>& members)
    {
        auto client = admin->client();
        admin->startTask(DavClient::CreateGroupTask::create(client, name, "users"));
        for (const auto& login : members)
            admin->startTask(DavClient::ModifyUserGroupsTask::create(client, login, {}, {name}));
        ASSERT_TRUE(admin->nonBlockingWaitAllWithWarnAfter(10));
    }

    Gui::GuiDavClient* admin = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<std::string> journal;
    RecordingUserSide userSide{journal};
};

TEST_F(GroupUserDialogTest, LoadsTheTreeTheUsersListSearchAndHiding)
{
    VelLox::Test::LogCapture log;
    open(admin);
    EXPECT_EQ(sent(), std::vector<std::string>{"getGroupsAndUsers"});
    EXPECT_EQ(topLevel(), (QStringList{"Administrators", "Finance", "Staff", "users"}));
    EXPECT_EQ(children("Staff"), (QStringList{"alice", "bob", "dana", "viewer", "tina", "ivan"}));
    EXPECT_EQ(dialog->mainTabView()->currentWidget(), dialog->emptyTab());
    EXPECT_EQ(dialog->model()->levelNames(), (QStringList{"Full", "Limited"}));
    EXPECT_TRUE(dialog->userRestrictionsEdit()->isVisibleTo(dialog->userTabView()));
    EXPECT_TRUE(dialog->enable2faTickbox()->isEnabled());
    EXPECT_TRUE(dialog->closeButton()->isEnabled());

    // A user node: the user pane, the groups editor; the signed-in administrator may not be deleted.
    dialog->groupView()->expandAll();
    dialog->selectUser(dialog->model()->userFromUsername("ivan"));
    EXPECT_EQ(dialog->selectedUser()->username(), "ivan");
    EXPECT_EQ(journal.back(), "setupEditUser ivan");
    EXPECT_EQ(rows(dialog->userGroupDialog()->destTable()), (QStringList{"Staff", "users"}));
    EXPECT_TRUE(dialog->deleteUserButton()->isEnabled());
    EXPECT_TRUE(dialog->treeModel()->index(0, 0).isValid());
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-groups-tree").isEmpty());
    dialog->selectUser(dialog->model()->userFromUsername("admin"));
    EXPECT_FALSE(dialog->deleteUserButton()->isEnabled());
    EXPECT_FALSE(dialog->userLevelEdit()->isEnabled());

    // A protected group may not be deleted.
    selectGroup("users");
    EXPECT_EQ(dialog->mainTabView()->currentWidget(), dialog->groupTabView());
    EXPECT_FALSE(dialog->deleteGroupMenuItem()->isEnabled());
    EXPECT_FALSE(dialog->deleteGroupButton()->isEnabled());
    selectGroup("Staff");
    EXPECT_TRUE(dialog->deleteGroupMenuItem()->isEnabled());
    // A group keeps its name: the rename button stays hidden and, pressed all the same, only leaves a trace.
    EXPECT_FALSE(dialog->editGroupNameButton()->isVisibleTo(dialog));
    s_emulator->clearRequests();
    {
        // The trace is written at the most detailed logging level only.
        struct Preferences
        {
            explicit Preferences(Platform::UserDefaults& store)
            {
                Gui::PreferenceController::setDefaults(&store);
            }
            ~Preferences() { Gui::PreferenceController::setDefaults(nullptr); }
        } preferences(services.userDefaults());
        services.userDefaults().setValue("Logging", 3);
        dialog->editGroupNameButton()->click();
    }
    EXPECT_TRUE(log.coreContains("onEditGroupName"));
    EXPECT_TRUE(sent().empty());
    // The window holds its group-name sheet, which the button does not open.
    auto* nameSheet = dialog->findChild<EditGroupNameController*>();
    ASSERT_TRUE(nameSheet);
    EXPECT_EQ(nameSheet, dialog->editGroupNameController());
    EXPECT_FALSE(nameSheet->isVisible());
    EXPECT_NE(QApplication::activeModalWidget(), nameSheet);
    EXPECT_EQ(dialog->selectedGroup()->name(), "Staff");
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-groups-group-pane").isEmpty());

    // Searching groups: only the top level; nothing found shows nothing; emptied shows all again.
    dialog->sfGroupTree()->setText("ADM");
    EXPECT_EQ(topLevel(), QStringList{"Administrators"});
    dialog->sfGroupTree()->setText("zzz");
    EXPECT_TRUE(topLevel().isEmpty());
    dialog->sfGroupTree()->clear();
    EXPECT_EQ(topLevel().size(), 4);

    // Hiding inactive users changes the counts, in the tree, the list and the members editor.
    dialog->hideInactiveUsersButton()->setChecked(true);
    EXPECT_EQ(children("Staff"), (QStringList{"alice", "bob", "dana", "viewer", "tina"}));
    EXPECT_FALSE(rows(dialog->groupMemberDialog()->destTable()).contains("ivan"));
    dialog->hideInactiveUsersButton()->setChecked(false);
    EXPECT_TRUE(children("Staff").contains("ivan"));

    // The users list: sorted, searched by login or full name, the first shown at once.
    dialog->scUserTree()->button(1)->click();
    EXPECT_EQ(dialog->tvMode(), 1);
    EXPECT_EQ(topLevel(), (QStringList{"admin", "admin2", "alice", "bob", "dana", "ivan", "tina", "viewer"}));
    EXPECT_EQ(dialog->selectedUser()->username(), "admin");
    dialog->sfUserTree()->setText("BAK");
    EXPECT_EQ(topLevel(), QStringList{"bob"});
    EXPECT_EQ(dialog->selectedUser()->username(), "bob");
    dialog->sfUserTree()->setText("nobody");
    EXPECT_TRUE(topLevel().isEmpty());
    EXPECT_EQ(dialog->selectedUser()->username(), "bob") << "no match leaves the pane";
    dialog->sfUserTree()->clear();
    dialog->selectUser(dialog->model()->userFromUsername("ivan"));
    EXPECT_EQ(dialog->treeModel()->index(5, 0).data(GroupUserTreeModel::InactiveRole), true);
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-groups-users-list").isEmpty());

    dialog->onClose();
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    // Closing refreshes the connection's own lists of users and groups.
    EXPECT_TRUE(admin->nonBlockingWaitAllWithWarnAfter(10));
    EXPECT_EQ(sent(), (std::vector<std::string>{"getGroupsAndUsers"}));
    for (const auto& line : log.core())
        EXPECT_EQ(line.text.find("JBSWY3DPEHPK3PXP"), std::string::npos) << line.text;
}

TEST_F(GroupUserDialogTest, NewGroupWithThreeMembersChosenFirst)
{
    open(admin);
    s_emulator->clearRequests();
    dialog->addGroupButton()->click();
    EXPECT_TRUE(dialog->isCreating());
    EXPECT_FALSE(dialog->groupView()->isEnabled());
    EXPECT_EQ(dialog->deleteGroupButton()->text(), "Cancel");
    const struct
    {
        QString name;
        bool valid;
    } names[] = {{"", false},
                 {"Team-A", false},
                 {"Team A", false},
                 {QString(31, 'a'), false},
                 {QString(30, 'a'), true},
                 // Compared in their own case; refused only where the name as sent is already there.
                 {"STAFF", true},
                 {"Staff", false},
                 {"USERS", false},
                 {"Auditors7", true}};
    for (const auto& c : names) {
        dialog->groupNameEdit()->selectAll();
        QTest::keyClick(dialog->groupNameEdit(), Qt::Key_Backspace);
        QTest::keyClicks(dialog->groupNameEdit(), c.name);
        EXPECT_EQ(dialog->isValidGroupName(), c.valid) << c.name.toStdString();
        EXPECT_EQ(dialog->saveGroupButton()->isEnabled(), c.valid) << c.name.toStdString();
    }
    for (const char* login : {"bob", "dana", "viewer"})
        addMember(login);
    EXPECT_EQ(dialog->editingGroupUsers().size(), 3u);
    EXPECT_TRUE(sent().empty()) << "nothing is sent before the group exists";
    dialog->groupNameEdit()->setText("Auditors7");
    dialog->groupNameEdit()->textEdited("Auditors7");
    EXPECT_TRUE(dialog->saveGroupButton()->isEnabled());
    // The server keeps group names in lower case, and the group is made inside the group of all users: the
    // dialog says both before the name is sent.
    EXPECT_TRUE(dialog->groupNameNote()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->groupNameNote()->text(),
              "Group names are kept in lower case: this one is saved as \"auditors7\". It is made a sub-group of "
              "\"users\", the group of all users.");
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-groups-new-group").isEmpty());

    dialog->saveGroupButton()->click();
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->closeButton()->isEnabled());
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-groups-busy").isEmpty());
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent(), (std::vector<std::string>{"createGroup", "modifyUserGroups", "modifyUserGroups",
                                                "modifyUserGroups"}));
    EXPECT_NE(adminBody("createGroup").find(R"(groupName="auditors7")"), std::string::npos);
    EXPECT_NE(adminBody("createGroup").find(R"(parentGroup="users")"), std::string::npos);
    EXPECT_FALSE(dialog->isCreating());
    EXPECT_EQ(dialog->creatingGroup(), nullptr);
    EXPECT_TRUE(dialog->editingGroupUsers().empty());
    EXPECT_EQ(dialog->selectedGroup()->name(), "auditors7");
    EXPECT_EQ(dialog->groupTabs()->currentIndex(), int(GroupUserDialog::GroupMemberPage));
    EXPECT_EQ(children("auditors7"), (QStringList{"bob", "dana", "viewer"}));
    EXPECT_EQ(rows(dialog->groupMemberDialog()->destTable()), (QStringList{"bob", "dana", "viewer"}));
    EXPECT_FALSE(dialog->groupNameNote()->isVisibleTo(dialog))
        << "an existing group's name is shown as it is";
}

TEST_F(GroupUserDialogTest, DeletingAGroupMovesItsUsersAndARefusalKeepsIt)
{
    makeGroupOnServer("temps", {"bob", "dana"});
    open(admin);
    selectGroup("temps");
    services.alerts().answer(button(0));
    dialog->deleteGroupButton()->click();
    EXPECT_EQ(VelLox::Test::endingAnswers(services.alerts().requests().back()).enter, 1)
        << "Return deletes the group";
    ASSERT_TRUE(settled());
    EXPECT_FALSE(dialog->model()->containsGroup("temps"));
    EXPECT_FALSE(topLevel().contains("temps"));
    EXPECT_TRUE(children("users").contains("bob"));
    EXPECT_EQ(children("users").count("bob"), 1) << "moved into a group it was already in";
    EXPECT_EQ(dialog->mainTabView()->currentWidget(), dialog->emptyTab());

    // A protected group: the server refuses; the group stays and the message is shown once.
    selectGroup("users");
    dialog->deleteGroupMenuItem()->setEnabled(true);
    services.alerts().answer(button(0));
    services.alerts().answer(button(0));
    dialog->onDeleteGroup();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(services.alerts().allAnswered());
    const auto& asked = services.alerts().requests();
    EXPECT_EQ(asked.back().title, "Error Deleting Group");
    EXPECT_TRUE(asked.back().message.contains("The group users is protected"))
        << asked.back().message.toStdString();
    EXPECT_EQ(serverErrors, 0);
    EXPECT_TRUE(dialog->model()->containsGroup("users"));
    EXPECT_TRUE(topLevel().contains("users"));
}

TEST_F(GroupUserDialogTest, MembershipsChangeThroughBothEditors)
{
    open(admin);
    s_emulator->clearRequests();
    // The user editor: bob joins Finance.
    dialog->groupView()->expandAll();
    dialog->selectUser(dialog->model()->userFromUsername("bob"));
    AddRemoveController* groups = dialog->userGroupDialog();
    const QStringList before = rows(groups->destTable());
    groups->onAddButtonAction(int(rows(groups->srcTable()).indexOf("Finance")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent(), std::vector<std::string>{"modifyUserGroups"});
    EXPECT_TRUE(children("Finance").contains("bob"));
    // Groups other tests made on the shared server may be there too.
    QStringList joined = rows(groups->destTable());
    EXPECT_TRUE(joined.contains("Finance"));
    joined.removeAll("Finance");
    EXPECT_EQ(joined, before);

    // The group editor: bob leaves Finance again.
    selectGroup("Finance");
    AddRemoveController* members = dialog->groupMemberDialog();
    members->onRmButtonAction(int(rows(members->destTable()).indexOf("bob")));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(children("Finance").contains("bob"));

    // The administrators: the signed-in administrator and the last administrator stay.
    selectGroup("Administrators");
    EXPECT_EQ(rows(members->destTable()), (QStringList{"admin", "admin2"}));
    EXPECT_FALSE(members->canRmIndex(0));
    EXPECT_EQ(s_emulator->requests().size(), 2u);
}

TEST_F(GroupUserDialogTest, AMembershipChangedOnTheGroupsPageKeepsThatPage)
{
    open(admin);
    // The list of users: the server's answer is a fresh record of the same user.
    dialog->scUserTree()->button(1)->click();
    dialog->selectUser(dialog->model()->userFromUsername("dana"));
    dialog->userEditSegmentedControl()->setCurrentIndex(GroupUserDialog::GroupsPage);
    ASSERT_EQ(dialog->userPages()->currentIndex(), int(GroupUserDialog::GroupsPage));
    AddRemoveController* groups = dialog->userGroupDialog();
    groups->onAddButtonAction(int(rows(groups->srcTable()).indexOf("Finance")));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(rows(groups->destTable()).contains("Finance"));
    EXPECT_EQ(dialog->userPages()->currentIndex(), int(GroupUserDialog::GroupsPage));
    EXPECT_EQ(dialog->userEditSegmentedControl()->currentIndex(), int(GroupUserDialog::GroupsPage));
    ASSERT_TRUE(dialog->selectedUser());
    EXPECT_EQ(dialog->selectedUser()->username(), "dana");

    // Put back; another user is shown from the details page.
    groups->onRmButtonAction(int(rows(groups->destTable()).indexOf("Finance")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialog->userPages()->currentIndex(), int(GroupUserDialog::GroupsPage));
    dialog->selectUser(dialog->model()->userFromUsername("bob"));
    EXPECT_EQ(dialog->userPages()->currentIndex(), int(GroupUserDialog::DetailsPage));
}

TEST_F(GroupUserDialogTest, ARefusedChangeLeavesTheServersStateOnScreen)
{
    Gui::GuiDavClient* alice = signIn("alice");
    open(alice);
    const QStringList before = topLevel();
    s_emulator->clearRequests();

    // Membership: the editor had moved the row; both editors show the server's memberships again.
    selectGroup("Finance");
    addMember("bob");
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent(), std::vector<std::string>{"modifyUserGroups"});
    EXPECT_EQ(rows(dialog->groupMemberDialog()->destTable()), QStringList{"alice"});
    EXPECT_FALSE(children("Finance").contains("bob"));
    EXPECT_TRUE(waitUntil([&] { return serverErrors == 1; }));

    // Deletion: refused, the group stays, the message is shown once (and not again as a server error).
    services.alerts().answer(button(0));
    services.alerts().answer(button(0));
    dialog->deleteGroupButton()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(services.alerts().requests().back().title, "Error Deleting Group");
    EXPECT_NE(services.alerts().requests().back().message.indexOf("Administrator"), -1);
    EXPECT_EQ(serverErrors, 1);

    // Creation: refused, no group; the name can be corrected.
    dialog->addGroupButton()->click();
    dialog->groupNameEdit()->setText("hackers");
    dialog->onSaveNewGroup();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(waitUntil([&] { return serverErrors == 2; }));
    EXPECT_TRUE(dialog->isCreating());
    EXPECT_TRUE(dialog->groupNameEdit()->isEnabled());
    EXPECT_FALSE(dialog->model()->containsGroup("hackers"));
    dialog->groupNameEdit()->clear();
    dialog->onClose();
    EXPECT_FALSE(dialog->isCreating()) << "an empty name cancels without asking";
    EXPECT_EQ(topLevel(), before);
    EXPECT_EQ(sent(), (std::vector<std::string>{"modifyUserGroups", "deleteGroup", "createGroup"}));
}

TEST_F(GroupUserDialogTest, ALostCreateReplyIsCheckedAgainstTheServer)
{
    open(admin);
    VelLox::Test::Emulator::Fault lost;
    lost.action = "close";
    lost.method = "VELLOXADMIN-2.0";
    // Not made on the server: the creation stays open with the name field enabled.
    dialog->addGroupButton()->click();
    dialog->groupNameEdit()->setText("Lost1");
    s_emulator->addFault(lost);
    dialog->onSaveNewGroup();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(dialog->isCreating());
    EXPECT_TRUE(dialog->groupNameEdit()->isEnabled());
    EXPECT_FALSE(dialog->model()->containsGroup("lost1"));
    EXPECT_TRUE(waitUntil([&] { return serverErrors == 1; }));

    // Made on the server although the reply was lost: the window goes on as after a reply.
    makeGroupOnServer("made2", {});
    addMember("bob");
    dialog->groupNameEdit()->setText("Made2");
    s_emulator->clearRequests();
    s_emulator->addFault(lost);
    dialog->onSaveNewGroup();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(dialog->isCreating());
    EXPECT_EQ(dialog->selectedGroup()->name(), "made2");
    EXPECT_EQ(children("made2"), QStringList{"bob"});
    // The cut request's body was never read, so the server's log has no kind for it: then the check.
    EXPECT_EQ(sent(), (std::vector<std::string>{"getGroupsAndUsers", "modifyUserGroups"}));
}

TEST_F(GroupUserDialogTest, BusyClosingAndCreationClose)
{
    open(admin);
    // Close while a task stalls: the window waits, then closes by itself; the user side hears first.
    stallNextAdminRequest(0.6);
    selectGroup("Finance");
    addMember("dana");
    EXPECT_FALSE(dialog->closeButton()->isEnabled());
    QObject::connect(dialog, &QDialog::finished, [&] { journal.push_back("closed"); });
    journal.clear();
    dialog->onClose();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isClosing());
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    const auto ended = std::find(journal.begin(), journal.end(), "allTasksEnded");
    EXPECT_LT(ended, std::find(journal.begin(), journal.end(), "closed"));
    EXPECT_NE(ended, journal.end());

    // Creating a group: an empty name cancels on Close; a typed one asks first.
    open(admin);
    dialog->addGroupButton()->click();
    dialog->onClose();
    EXPECT_FALSE(dialog->isCreating());
    EXPECT_TRUE(dialog->isVisible());
    dialog->addGroupButton()->click();
    dialog->groupNameEdit()->setText("typed");
    services.alerts().answer(button(1));
    dialog->onClose();
    EXPECT_EQ(services.alerts().requests().back().title, "Cancel changes");
    EXPECT_TRUE(dialog->isCreating()) << "Back";
    // Escape and the window's close button answer Back: the edits stay.
    const auto ending = VelLox::Test::endingAnswers(services.alerts().requests().back());
    EXPECT_EQ(ending.escape, 1);
    EXPECT_EQ(ending.close, 1);
    services.alerts().answer(button(0));
    dialog->closeButton()->click();
    EXPECT_FALSE(dialog->isCreating()) << "Forget them";
    dialog->closeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
}

TEST_F(GroupUserDialogTest, ADisconnectEndsTheBusyState)
{
    open(admin);
    stallNextAdminRequest(1.0);
    selectGroup("Finance");
    addMember("dana");
    addMember("viewer");
    EXPECT_TRUE(dialog->isBusy());
    admin->disconnect();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    EXPECT_TRUE(dialog->closeButton()->isEnabled() || !dialog->isVisible());
    dialog->onClose();
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
}

TEST_F(GroupUserDialogTest, TheCommandIsOfferedToAdministratorsOnly)
{
    Gui::GuiDavClient* selected = admin;
    Gui::CommandRegistry registry(services.services());
    UsersAndGroupsCommand::registerWith(
        registry, services.services(), [&] { return selected; }, [&] { return &shell; });
    EXPECT_TRUE(registry.can(UsersAndGroupsCommand::Identifier, nullptr));
    selected = signIn("alice");
    EXPECT_FALSE(registry.can(UsersAndGroupsCommand::Identifier, nullptr));
    EXPECT_FALSE(registry.perform(UsersAndGroupsCommand::Identifier, nullptr));
    EXPECT_TRUE(UsersAndGroupsCommand::can(admin));
    EXPECT_FALSE(UsersAndGroupsCommand::can(selected));
    EXPECT_EQ(UsersAndGroupsCommand::perform(services.services(), connections.back().get(), &shell), nullptr);
    dialog = UsersAndGroupsCommand::perform(services.services(), admin, &shell);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(settled());
    dialog->closeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); })) << "deleted once closed";
}

TEST_F(GroupUserDialogTest, LoadsUnderThreadSanitizer)
{
    // The busy bar is not drawn: Qt splits the drawing of its stripes over its own thread pool and hands the
    // parts over through locks inside the uninstrumented Qt libraries, which the sanitizer cannot see. The
    // load is what is checked here.
    ASSERT_TRUE(openGroupUserDialog(admin, [this](GroupUserDialog& made) {
        made.progressIndicator()->setAttribute(Qt::WA_DontShowOnScreen);
        tester = std::make_unique<QAbstractItemModelTester>(made.treeModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        made.setUserSide(&userSide);
    }));
    EXPECT_TRUE(dialog->model()->containsGroup("Staff"));
    dialog->onClose();
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
}

// A server that has not said it takes one-time codes: no user holds a secret, though one still has two-factor
// login on in the records.
class GroupUserDialogNoTotpTest : public GroupUserDialogTest
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<VelLox::Test::TempDir>();
        std::ifstream in(VelLox::Test::sourceDir() + "/tests/emulator/sample/users.json");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        text = std::regex_replace(text, std::regex(R"("totpSecret": "[A-Z2-7]*", )"), "");
        const auto path = s_folder->path() / "users.json";
        std::ofstream(path) << text;
        VelLox::Test::Emulator::Options options;
        options.users = path;
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        EmulatorSuite::TearDownTestSuite();
        s_folder.reset();
    }
    static inline std::unique_ptr<VelLox::Test::TempDir> s_folder;
};

TEST_F(GroupUserDialogNoTotpTest, TheTwoFactorTickBoxIsOff)
{
    open(admin);
    EXPECT_FALSE(dialog->enable2faTickbox()->isEnabled());
    EXPECT_FALSE(dialog->enable2faTickbox()->isChecked());
    EXPECT_TRUE(dialog->enable2faTickbox()->text().endsWith(" (Not available on this server)"));
}

// Showing a two-factor user there and closing the window leaves the user's two-factor login as it is.
TEST_F(GroupUserDialogNoTotpTest, ShowingATwoFactorUserChangesNothing)
{
    ASSERT_TRUE(
        openGroupUserDialog(admin, [](GroupUserDialog& made) { GroupUserDialogUsers::attach(&made); }));
    ASSERT_FALSE(admin->supportsTOTP());
    dialog->scUserTree()->button(1)->click();
    dialog->selectUser(dialog->model()->userFromUsername("tina"));
    ASSERT_TRUE(dialog->selectedUser()->totpEnabled());
    EXPECT_TRUE(dialog->enable2faTickbox()->isChecked());
    EXPECT_FALSE(dialog->enable2faTickbox()->isEnabled());
    s_emulator->clearRequests();
    dialog->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    for (const auto& request : s_emulator->requests())
        EXPECT_EQ(request.body.find("<modifyUser"), std::string::npos) << request.body;
}

} // namespace
} // namespace VelLox::App
