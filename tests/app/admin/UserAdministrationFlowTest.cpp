/*
 * Runs the Users and Groups window, with its creation form, menus, bulk import and the permissions
 * sheet, as whole flows against an emulated server. A test typically opens the window, acts
 * through its widgets, waits until the server's answers have been handled, and then compares the
 * administration messages sent, the window's model and the boxes shown. Alerts and file choices
 * are scripted, so an answer has to be queued before the action that opens the box. Opening the
 * window clears the request log, so what is counted afterwards belongs to the test's own actions.
 * Some tests sign in as a user without administration rights to see a refused change taken back.
 */
#include "AdministrationSuite.h"

#include "app/admin/AddRemoveController.h"
#include "app/admin/CreateUserController.h"
#include "app/admin/GroupUserDialog.h"
#include "app/admin/GroupUserDialogUsers.h"
#include "app/admin/GroupUserTreeModel.h"
#include "app/admin/GuiAction_permissions.h"
#include "app/admin/PermissionsDialog.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/AdminTasks.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingNotifications.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/ScriptedFileDialogs.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fstream>

namespace VelLox::App {
namespace {

using VelLox::Test::waitUntil;

// Presses the button with this index. In the two-button boxes of these tests 0 goes ahead and 1
// backs out: a reset answered with 0 sends resetUser, one answered with 1 sends nothing.
Platform::AlertAnswer button(int index)
{
    Platform::AlertAnswer answer;
    answer.button = index;
    return answer;
}

// Clicks `button` and, in the menu it pops up, the item named `item`, as a person does: with the keys, once
// the menu shows. The menu's work runs after its loop has returned.
void chooseFromMenuOf(QAbstractButton* button, const QString& item)
{
    bool chosen = false;
    QTimer poll;
    // click() does not return while the menu is open, so the choice has to be made from a timer
    // that fires inside the menu's own loop. The lambda refers to local variables, which is sound
    // because the timer is stopped before they go out of scope.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The timer can fire before the popup exists, and again after the key press while the menu
        // is closing; neither tick may act.
        if (!menu || chosen)
            return;
        for (QAction* action : menu->actions())
            if (action->objectName() == item) {
                chosen = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        // Closing the menu lets click() return, so a missing item fails the test instead of
        // blocking it. Setting chosen keeps a later tick from reporting the same failure again.
        ADD_FAILURE() << "no item " << item.toStdString();
        menu->close();
        chosen = true;
    });
    poll.start(10);
    button->click();
    poll.stop();
    EXPECT_TRUE(chosen) << "no menu showed";
    // Runs the work that the menu left for after its loop, so the caller can check the effect
    // straight away.
    QCoreApplication::processEvents();
}

// A fresh copy of the emulator's sample for every test: the tests create, change and delete users, and a
// user made by one test would be taken by the next for a name already in use.
class UserAdministrationFlowTest : public AdminTesting::AdministrationSuite
{
protected:
    // Hides an inherited suite-wide set-up, as the emulator is started in SetUp instead, before
    // each test.
    static void SetUpTestSuite() {}
    void SetUp() override
    {
        // The server has to be running before the sign-in below can reach it.
        startEmulator();
        AdministrationSuite::SetUp();
        admin = signIn("admin");
    }
    void open(Gui::GuiDavClient* connection)
    {
        ASSERT_TRUE(openGroupUserDialog(connection, [this](GroupUserDialog& made) {
            // The controller is attached while the window is being opened, and its pointer is kept
            // for the tests. An ASSERT that fails here leaves only this helper, not the test that
            // called it.
            users = GroupUserDialogUsers::attach(&made);
        }));
        // Drops the requests made while opening, such as the reading of groups and users, so that
        // sent() starts empty.
        s_emulator->clearRequests();
    }
    // The administration messages received, by kind, in order.
    static std::vector<std::string> sent()
    {
        static const char* const kinds[] = {"createUser",     "modifyUserGroups", "modifyUser",
                                            "deleteUser",     "resetUser",        "sendTOTPemail",
                                            "getPermissions", "setPermissions",   "getGroupsAndUsers"};
        std::vector<std::string> found;
        for (const auto& request : s_emulator->requests())
            if (request.method == "VELLOXADMIN-2.0")
                for (const char* kind : kinds)
                    if (request.body.find(std::string("<") + kind + " ") != std::string::npos ||
                        request.body.find(std::string("<") + kind + ">") != std::string::npos)
                        found.push_back(kind);
        return found;
    }
    static std::vector<std::string> bodies(const std::string& kind)
    {
        // Matches tags followed by a space, that is, those with attributes. The result can be
        // empty, so front() or back() may be used only once a message of that kind is known to
        // have been sent.
        std::vector<std::string> found;
        for (const auto& request : s_emulator->requests())
            if (request.method == "VELLOXADMIN-2.0" &&
                request.body.find("<" + kind + " ") != std::string::npos)
                found.push_back(request.body);
        return found;
    }
    static bool has(const std::string& body, const std::string& text)
    {
        return body.find(text) != std::string::npos;
    }
    void showUser(const QString& login)
    {
        // Switches the tree to its second segment before selecting. The assert afterwards stops a
        // helper call whose selection landed on somebody else.
        dialog->scUserTree()->button(1)->click();
        dialog->selectUser(dialog->model()->userFromUsername(login));
        ASSERT_EQ(dialog->selectedUser()->username(), login);
    }

    Gui::GuiDavClient* admin = nullptr;
    // Null until open() has run, and tied to the window opened by it: a window opened in another
    // way does not update this pointer.
    GroupUserDialogUsers* users = nullptr;
};

TEST_F(UserAdministrationFlowTest, CreatesAUserWithGroupsAndTheTwoFactorEmail)
{
    // Created before the window opens, so the capture covers the whole flow, including the typing
    // of the password and the secret.
    VelLox::Test::LogCapture log;
    open(admin);
    // The group selected now becomes the parent group of the new user, as the createUser body
    // shows further down.
    dialog->selectGroup(dialog->model()->groupFromName("Finance"));
    dialog->addUserButton()->click();
    ASSERT_TRUE(dialog->isCreating());
    EXPECT_EQ(dialog->userPages()->currentIndex(), int(GroupUserDialog::CreationPage));
    EXPECT_EQ(dialog->userRestrictionsEdit()->currentText(), "") << "no profile item chosen";
    EXPECT_EQ(dialog->userRestrictionsEdit()->placeholderText(), "default");
    // While the form is open a placeholder user stands in the model, already a member of Finance.
    ASSERT_TRUE(users->creatingUser());
    EXPECT_TRUE(
        dialog->model()->isObject(*users->creatingUser(), *dialog->model()->groupFromName("Finance"), false));

    CreateUserController* form = users->createUserController();
    form->userFullNameEdit()->setText("Nina New");
    // The capital letter alone keeps Save disabled, with the reason beside the form. Typing "nina"
    // further down removes it.
    form->userNameEdit()->setText("Nina");
    EXPECT_FALSE(dialog->saveUserButton()->isEnabled());
    EXPECT_EQ(form->warningMessage()->text(), "Username must be lowercase");
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-create-user-warning").isEmpty());
    form->userNameEdit()->setText("nina");
    form->userEmailEdit()->setText("nina@example.com");
    form->userPasswordEdit()->setText("nina-pass");
    form->userPasswordVerifyEdit()->setText("nina-pass");
    form->enable2faTickbox()->setChecked(true);
    // Ticking the box fills in a generated secret of 32 characters. Choosing to enter an existing
    // one empties the field and opens it for typing.
    ASSERT_EQ(form->totpSecretEdit()->text().size(), 32);
    // The form's menu offers an existing secret in place of the generated one.
    chooseFromMenuOf(form->totpActionButton(), "enterSecretItem");
    EXPECT_TRUE(form->totpSecretEdit()->isEnabled());
    EXPECT_TRUE(form->totpSecretEdit()->text().isEmpty());
    QTest::keyClicks(form->totpSecretEdit(), "KRSXG5CTMVRXEZLUKRSXG5CTMVRXEZLU");
    // Kept for the search through the log at the end, since the field is no longer shown once the
    // user has been created.
    const QString secret = form->totpSecretEdit()->text();
    ASSERT_EQ(secret.size(), 32);
    EXPECT_TRUE(dialog->saveUserButton()->isEnabled());

    // A change of the restriction pop-up while creating sends nothing.
    dialog->userRestrictionsEdit()->setCurrentIndex(1);
    // Changing the index from code does not emit activated, so the signal is sent by hand, as if
    // the user had chosen the entry.
    Q_EMIT dialog->userRestrictionsEdit()->activated(1);
    // Staff joins on the groups page besides the selected Finance.
    auto& source = dialog->userGroupDataSource();
    AddRemoveController* editor = dialog->userGroupDialog();
    QStringList available;
    for (int row = 0; row < editor->srcTable()->model()->rowCount(); ++row)
        available << editor->srcTable()->model()->index(row, 0).data().toString();
    // The handler takes a row of the list of available groups, so the row of "Staff" is looked up
    // instead of assumed. The destination then holds two groups, Finance and Staff.
    editor->onAddButtonAction(int(available.indexOf("Staff")));
    EXPECT_EQ(source.getDestination().size(), 2u);

    dialog->saveUserButton()->click();
    ASSERT_TRUE(settled());
    // The user has to exist before a group or an e-mail can refer to it, hence this order. Finance
    // travels inside createUser as the parent group, so only Staff is left for modifyUserGroups.
    EXPECT_EQ(sent(), (std::vector<std::string>{"createUser", "modifyUserGroups", "sendTOTPemail"}));
    const std::string create = bodies("createUser").front();
    EXPECT_TRUE(has(create, R"(parentGroup="Finance")")) << create;
    EXPECT_TRUE(has(create, R"(restrictions="default")"));
    EXPECT_TRUE(has(create, R"(totpEnabled="1")"));
    EXPECT_TRUE(has(bodies("modifyUserGroups").front(), "<addedGroups>Staff</addedGroups>"));
    EXPECT_TRUE(has(bodies("sendTOTPemail").front(), R"(userName="nina")"));
    EXPECT_FALSE(dialog->isCreating());
    // The placeholder must be gone after the save, or the tree would list both it and the real
    // user.
    EXPECT_FALSE(dialog->model()->containsUser(GroupUserDialogUsers::creatingUserIdentifier()));
    EXPECT_EQ(dialog->tvMode(), 1);
    ASSERT_TRUE(dialog->selectedUser());
    EXPECT_EQ(dialog->selectedUser()->username(), "nina");
    // Neither the password nor the secret stays behind in the window: the record's password is
    // empty and the secret field shows just the mask.
    EXPECT_TRUE(dialog->selectedUser()->password().isEmpty());
    EXPECT_EQ(users->totpSecretEdit()->placeholderText(), GroupUserDialogUsers::totpMask());

    // Neither the typed password nor the secret reached the log.
    std::string text;
    for (const auto& line : log.core())
        text += line.text + "\n";
    for (const auto& line : log.systemLog())
        text += line.text + "\n";
    for (const auto& line : log.standardError())
        text += line + "\n";
    // Without this check the two searches below would also pass on a capture that recorded
    // nothing.
    EXPECT_FALSE(text.empty()) << "the log was captured";
    EXPECT_EQ(text.find("nina-pass"), std::string::npos);
    EXPECT_EQ(text.find(secret.toStdString()), std::string::npos);
}

// While a user is being created the pane's tabs and its password fields never act on the user shown before:
// Details stays the new-user form and a password typed there is not sent.
TEST_F(UserAdministrationFlowTest, CreatingAUserLeavesTheUserShownBeforeAlone)
{
    open(admin);
    // Dana is the user shown before the creation starts, so anything that acts on the wrong user
    // would act on her.
    showUser("dana");
    dialog->addUserButton()->click();
    ASSERT_TRUE(dialog->isCreating());
    QTabBar* tabs = dialog->userEditSegmentedControl();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(GroupUserDialog::GroupsPage).center());
    EXPECT_EQ(dialog->userPages()->currentIndex(), int(GroupUserDialog::GroupsPage));
    // The Details tab normally leads to the details page; during a creation the same click has to
    // end on the creation page.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(GroupUserDialog::DetailsPage).center());
    EXPECT_EQ(dialog->userPages()->currentIndex(), int(GroupUserDialog::CreationPage));

    QTest::keyClicks(dialog->passwordEdit(), "taken-over");
    QTest::keyClicks(dialog->verifyPasswordEdit(), "taken-over");
    QTest::keyClick(dialog->verifyPasswordEdit(), Qt::Key_Return);
    // The emptied field shows that the Return key was handled. Only then does an empty list of
    // messages mean that nothing was sent, and not that the check came too early.
    ASSERT_TRUE(waitUntil([&] { return dialog->passwordEdit()->text().isEmpty(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent(), std::vector<std::string>{});

    EXPECT_FALSE(dialog->addGroupButton()->isEnabled()) << "the creation's controls stay as it set them";
}

// Escape while the new user is being saved leaves the creation to finish: cancelled under the server's
// answer, its follow-up steps acted on the user shown before, and the set-up e-mail went to them. The user
// is not the one the first test makes on the same server: a taken name keeps Save disabled.
TEST_F(UserAdministrationFlowTest, EscapeUnderAPendingSaveLetsTheCreationFinish)
{
    open(admin);
    showUser("dana");
    dialog->addUserButton()->click();
    ASSERT_TRUE(dialog->isCreating());
    CreateUserController* form = users->createUserController();
    form->userNameEdit()->setText("nora");
    form->userFullNameEdit()->setText("Nora New");
    form->userEmailEdit()->setText("nora@example.com");
    form->userPasswordEdit()->setText("nora-pass");
    form->userPasswordVerifyEdit()->setText("nora-pass");
    form->enable2faTickbox()->setChecked(true);
    // Needed for the third message expected below: without it no set-up e-mail would follow the
    // creation.
    ASSERT_TRUE(form->shouldEmailTotpSecret());
    ASSERT_TRUE(dialog->saveUserButton()->isEnabled());
    s_emulator->clearRequests();
    VelLox::Test::Emulator::Fault slow;
    slow.action = "stall";
    slow.method = "VELLOXADMIN-2.0";
    // Half a second without an answer keeps the save pending long enough for Escape to arrive in
    // the middle of it.
    slow.seconds = 0.5;
    s_emulator->addFault(slow);
    dialog->saveUserButton()->click();
    // Escape counts only once the window is busy; pressed earlier, it would meet a form that is
    // not being saved.
    ASSERT_TRUE(waitUntil([&] { return dialog->isBusy(); }));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isCreating()) << "Escape under the pending save";
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(settled());
    s_emulator->clearFaults();
    EXPECT_EQ(sent(), (std::vector<std::string>{"createUser", "modifyUserGroups", "sendTOTPemail"}));
    ASSERT_FALSE(bodies("sendTOTPemail").empty());
    // Naming nora, and not dana who was shown before, proves that the follow-up step still knows
    // which user was created.
    EXPECT_TRUE(has(bodies("sendTOTPemail").front(), R"(userName="nora")"))
        << bodies("sendTOTPemail").front();
    EXPECT_FALSE(dialog->isCreating());
    ASSERT_TRUE(dialog->selectedUser());
    EXPECT_EQ(dialog->selectedUser()->username(), "nora");
    // Escape must not even raise the question about cancelling while the save is pending.
    EXPECT_TRUE(services.alerts().requests().empty());
}

TEST_F(UserAdministrationFlowTest, AFailedCreationStaysForAnotherTryThenCancels)
{
    open(admin);
    dialog->addUserButton()->click();
    ASSERT_TRUE(users->creatingUser());
    // Holding the pointer keeps the placeholder alive after the window has dropped it, so the
    // model can still be asked about it at the end.
    const GuiUserPtr placeholder = users->creatingUser();
    EXPECT_TRUE(dialog->model()->isObject(*placeholder, *dialog->model()->groupFromName("users"), false));
    CreateUserController* form = users->createUserController();
    form->userNameEdit()->setText("dup");
    // Method 1 needs no password, so a login name is enough to enable Save.
    form->userAuthentication()->setCurrentIndex(form->userAuthentication()->findData(1));
    // The server refuses: another administrator made the same user a moment ago.
    admin->startTask(DavClient::CreateUserTask::create(admin->client(), "users", [] {
        AdminHttpInterface::UserInfo info;
        info.setUsername("dup");
        return info;
    }()));
    ASSERT_TRUE(admin->nonBlockingWaitAllWithWarnAfter(10));
    s_emulator->clearRequests();
    dialog->saveUserButton()->click();
    ASSERT_TRUE(settled());
    // The group message goes out although the creation before it is refused. No e-mail follows, as
    // two-factor was not ticked.
    EXPECT_EQ(sent(), (std::vector<std::string>{"createUser", "modifyUserGroups"}));
    EXPECT_GE(serverErrors, 1);
    // A refusal keeps the creation open with its fields filled and Save enabled, so the
    // administrator can correct the entry and try again.
    EXPECT_TRUE(dialog->isCreating());
    EXPECT_TRUE(dialog->saveUserButton()->isEnabled());
    EXPECT_EQ(form->userNameEdit()->text(), "dup");

    // Close with a filled form asks; "Forget them" removes the placeholder everywhere.
    services.alerts().answer(button(0));
    dialog->onClose();
    EXPECT_EQ(services.alerts().requests().back().title, "Cancel changes");
    EXPECT_FALSE(dialog->isCreating());
    EXPECT_FALSE(users->creatingUser());
    EXPECT_FALSE(dialog->model()->isObject(*placeholder, *dialog->model()->groupFromName("users"), false));

    // All four fields empty: cancelled without a question.
    const auto asked = services.alerts().requests().size();
    dialog->addUserButton()->click();
    dialog->onClose();
    EXPECT_FALSE(dialog->isCreating());
    EXPECT_EQ(services.alerts().requests().size(), asked);
}

TEST_F(UserAdministrationFlowTest, ThePaneSendsEachChangeOnce)
{
    open(admin);
    showUser("bob");
    EXPECT_TRUE(users->userFullNameEdit()->isVisible());
    EXPECT_TRUE(users->userEmailEdit()->isVisible());
    EXPECT_EQ(users->userEmailEdit()->text(), "bob@example.com");
    // Return without a change sends nothing.
    users->onUserChanged();
    EXPECT_TRUE(sent().empty());

    users->userFullNameEdit()->setText("Bob Builder");
    // setText only fills the field. This call stands for the end of the edit, when the pane
    // compares the field with the record and sends a difference.
    users->onUserChanged();
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    const std::string body = bodies("modifyUser").front();
    EXPECT_TRUE(has(body, R"(fullName="Bob Builder")"));
    // The whole record goes with each change, but the password attribute stays empty unless a
    // password is being set.
    EXPECT_TRUE(has(body, R"(password="")")) << "no password unless one is set";
    EXPECT_EQ(dialog->model()->userFromUsername("bob")->fullName(), "Bob Builder");

    // The restriction pop-up sends the whole record with the new profile.
    s_emulator->clearRequests();
    dialog->userRestrictionsEdit()->setCurrentIndex(dialog->userRestrictionsEdit()->findText("Guest"));
    Q_EMIT dialog->userRestrictionsEdit()->activated(dialog->userRestrictionsEdit()->currentIndex());
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(restrictions="Guest")"));

    // An address in use by another user is refused and shown as before.
    s_emulator->clearRequests();
    // The capitals show that addresses are compared without regard to case: written this way, the
    // address still counts as another user's. The field falls back to bob's stored address and no
    // request is made.
    services.alerts().answer(button(0));
    users->userEmailEdit()->setText("ALICE@example.com");
    users->onEditEmail();
    EXPECT_EQ(services.alerts().requests().back().title, "Invalid Email Address");
    EXPECT_EQ(users->userEmailEdit()->text(), "bob@example.com");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(sent().empty());

    // A password: one request on Set Password, then the pane sends none again.
    users->userFullNameEdit()->setText("Bob Builder");
    // Three characters are one short of the required four, so the strength warning comes first.
    // With "bob-new-1" against "bob-new" the length is fine and the mismatch is reported instead.
    dialog->passwordEdit()->setText("abc");
    users->onPasswordTextChanged();
    EXPECT_EQ(users->passwordWarning()->text(),
              "Password is not strong enough:\rA password has at least 4 characters");
    dialog->passwordEdit()->setText("bob-new-1");
    dialog->verifyPasswordEdit()->setText("bob-new");
    users->onPasswordTextChanged();
    EXPECT_EQ(users->passwordWarning()->text(), "Passwords do not match");
    dialog->verifyPasswordEdit()->setText("bob-new-1");
    users->onPasswordTextChanged();
    ASSERT_TRUE(users->setPasswordButton()->isEnabled());
    users->setPasswordButton()->click();
    // The request need not exist yet when click() returns. Waiting for it first keeps settled()
    // from finding an idle queue before anything has started.
    ASSERT_TRUE(waitUntil([&] { return !sent().empty(); }));
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(password="bob-new-1")"));
    // The emptied fields are not the only answer: the pane says the password was taken.
    EXPECT_TRUE(waitUntil([&] {
        return users->passwordConfirmation()->text() == "The password of bob has been changed.";
    })) << users->passwordConfirmation()->text().toStdString();
    EXPECT_TRUE(users->passwordConfirmation()->isVisible());
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-password-changed").isEmpty());
    // A later change has to carry an empty password again. If the pane kept the typed one, each
    // following edit would set it a second time.
    s_emulator->clearRequests();
    dialog->userInactiveEdit()->setChecked(true);
    users->onUserChanged();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(password="")")) << "the password is not sent again";
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(inactive="1")"));
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-user-pane").isEmpty());
    dialog->userEditSegmentedControl()->setCurrentIndex(1);
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-user-pane-groups").isEmpty());
    showUser("viewer");
    // The confirmation names bob, so it must not remain beside the record of another user.
    EXPECT_TRUE(users->passwordConfirmation()->text().isEmpty()) << "another user is shown";
}

TEST_F(UserAdministrationFlowTest, TwoFactorOnOffAndAnExistingSecret)
{
    open(admin);
    showUser("dana");
    dialog->enable2faTickbox()->setChecked(true);
    users->onEnable2fa();
    // Read before the answer arrives, because the field is emptied and masked once the server has
    // accepted the secret.
    const QString secret = users->totpSecretEdit()->text();
    EXPECT_EQ(secret.size(), 32);
    EXPECT_FALSE(users->totpSecretEdit()->isEnabled());
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"}) << "no e-mail: the tick box is off";
    EXPECT_TRUE(has(bodies("modifyUser").front(), "totpSecret=\"" + secret.toStdString() + "\""));
    EXPECT_TRUE(users->totpSecretEdit()->text().isEmpty());
    EXPECT_EQ(users->totpSecretEdit()->placeholderText(), GroupUserDialogUsers::totpMask());
    EXPECT_TRUE(users->isTOTPEnabled()) << "the stored secret stays";

    // Another change keeps two-factor on with the empty secret; the server keeps its secret.
    s_emulator->clearRequests();
    users->userFullNameEdit()->setText("Dana D.");
    users->onUserChanged();
    ASSERT_TRUE(settled());
    // Two-factor stays on while the secret attribute is empty. An empty secret stands for "keep
    // the stored one", so an unrelated change does not reset the user's authenticator.
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(totpEnabled="1")"));
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(totpSecret="")"));

    // Enter an existing secret: guided, an invalid one is not sent.
    s_emulator->clearRequests();
    chooseFromMenuOf(users->totpActionButton(), "resendEmailItem");
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"sendTOTPemail"});
    EXPECT_TRUE(has(bodies("sendTOTPemail").front(), R"(userName="dana")"));
    s_emulator->clearRequests();
    chooseFromMenuOf(users->totpActionButton(), "enterSecretItem");
    EXPECT_TRUE(users->totpSecretEdit()->isEnabled());
    EXPECT_EQ(users->totpMessage()->text(), "Paste or type your 2FA secret");
    // The hyphen and the exclamation mark are outside the Base32 alphabet, so the entry is refused
    // in the pane and no request is made.
    users->totpSecretEdit()->setText("NOT-BASE32!");
    users->onEditTotpSecret();
    EXPECT_EQ(users->totpMessage()->text(), "Invalid secret");
    EXPECT_TRUE(sent().empty());
    // Sixteen characters are accepted although generated secrets have 32, so the length of an
    // entered secret is not tied to that of a generated one.
    users->totpSecretEdit()->setText("KRSXG5CTMVRXEZLU");
    users->onEditTotpSecret();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(totpSecret="KRSXG5CTMVRXEZLU")"));

    // A new secret from the menu is sent at once.
    s_emulator->clearRequests();
    chooseFromMenuOf(users->totpActionButton(), "generateSecretItem");
    // Taken at once, as above: after the answer the field no longer has to show what was
    // generated.
    const QString generated = users->totpSecretEdit()->text();
    EXPECT_EQ(generated.size(), 32);
    ASSERT_TRUE(settled());
    ASSERT_FALSE(bodies("modifyUser").empty());
    EXPECT_TRUE(has(bodies("modifyUser").front(), "totpSecret=\"" + generated.toStdString() + "\""));

    // Off: the flag cleared, the controls disabled.
    s_emulator->clearRequests();
    // Clearing the tick box sends the flag as 0 and disables the menu button and the e-mail
    // option, which apply only while two-factor is on.
    dialog->enable2faTickbox()->setChecked(false);
    users->onEnable2fa();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(totpEnabled="0")"));
    EXPECT_FALSE(users->totpActionButton()->isEnabled());
    EXPECT_FALSE(users->email2faTickbox()->isEnabled());
}

TEST_F(UserAdministrationFlowTest, DeleteRefusesOneselfDeletesAndResetNotifies)
{
    open(admin);
    showUser("admin");
    // The refusal is still a box that needs an answer, though nothing is sent after it.
    services.alerts().answer(button(0));
    users->onDelete();
    EXPECT_EQ(services.alerts().requests().back().title, "You can not delete yourself");
    EXPECT_TRUE(sent().empty());

    showUser("viewer");
    services.alerts().answer(button(0));
    users->onReset();
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent(), std::vector<std::string>{"resetUser"});
    // A reference and not a copy, so the wait below sees a notification that is posted later.
    const QStringList& notifications = services.notifications().posted;
    // The request has been answered by now, yet the notification must still be outstanding; it is
    // waited for separately.
    EXPECT_TRUE(notifications.empty()) << "a second after the answer";
    ASSERT_TRUE(waitUntil([&] { return !notifications.empty(); }));
    EXPECT_EQ(notifications,
              QStringList{"Reset User / User viewer has been reset / The counters for number of invalid "
                          "logins and downloaded documents have been reset for viewer"});

    s_emulator->clearRequests();
    services.alerts().answer(button(0));
    users->onDelete();
    EXPECT_EQ(services.alerts().requests().back().title, "Delete User");
    EXPECT_EQ(VelLox::Test::endingAnswers(services.alerts().requests().back()).enter, 1)
        << "Return deletes the user";
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent(), std::vector<std::string>{"deleteUser"});
    // The user has to leave both the model and the list the window shows, which are checked one
    // after the other.
    EXPECT_FALSE(dialog->model()->containsUser("viewer"));
    for (const auto& user : dialog->theseUsers())
        EXPECT_NE(user->username(), "viewer");
}

// Both password items and both reset items follow the selected user; the reset button beside the download
// limits resets the user, is drawn highlighted and is hidden while a user is being made.
TEST_F(UserAdministrationFlowTest, TheSecondMenuItemsAndTheResetButtonFollowTheSelectedUser)
{
    open(admin);
    QPushButton* reset = dialog->resetRestrictionsButton();
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->property("highlighted").toBool());
    const QList<QAction*> items = {users->passwordMenuItem(), users->resetMenuItem(), users->passwordMenu2Item(),
                                   users->resetMenu2Item()};
    // Emitting aboutToShow refreshes the items without opening the menu, whose loop would
    // otherwise have to be handled here.
    Q_EMIT users->userMenu()->aboutToShow();
    // At first the expected state follows whether the window happens to have a selected user;
    // after showUser all four items must be enabled.
    for (QAction* item : items)
        EXPECT_EQ(item->isEnabled(), dialog->selectedUser() != nullptr) << item->objectName().toStdString();
    showUser("bob"); // the suite shares its server, and an earlier test deletes "viewer"
    Q_EMIT users->userMenu()->aboutToShow();
    for (QAction* item : items)
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    // Button 1 declines the reset, so the test can ask repeatedly and still expect that nothing
    // was sent.
    services.alerts().answer(button(1));
    reset->click();
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(services.alerts().requests().back().title, "Reset User");
    // Either reset item asks after its menu's event, never inside it.
    for (QAction* item : {users->resetMenuItem(), users->resetMenu2Item()}) {
        const auto asked = services.alerts().requests().size();
        services.alerts().answer(button(1));
        item->trigger();
        // Triggering the item only posts the question: the count stays at asked until the posted
        // events are delivered, and then rises to asked + 1.
        EXPECT_EQ(services.alerts().requests().size(), asked) << item->objectName().toStdString();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(services.alerts().requests().size(), asked + 1) << item->objectName().toStdString();
    }
    EXPECT_TRUE(sent().empty()) << "all cancelled";
    dialog->setIsCreating(true);
    EXPECT_TRUE(reset->isHidden());
    dialog->setIsCreating(false);
    EXPECT_FALSE(reset->isHidden());
}

// The user menu, opened by a right-click in the outline, acts on the user under the mouse: that row is the
// selected user when the menu opens, with Ctrl held too.
TEST_F(UserAdministrationFlowTest, ARightClickMakesTheUserUnderTheMouseTheSelectedOne)
{
    open(admin);
    ASSERT_TRUE(dialog->isVisible());
    // The rows have real positions only once the window is on the screen, and the clicks below are
    // aimed at those positions.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTreeView* outline = dialog->groupView();
    showUser("alice");
    // Each row's centre is taken while that user is the current one, so the point belongs to the
    // right row without searching the tree.
    const QPoint alice = outline->visualRect(outline->currentIndex()).center();
    showUser("bob");
    const QPoint bob = outline->visualRect(outline->currentIndex()).center();
    const struct
    {
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        const char* user;
    } cases[] = {
        {bob, Qt::ControlModifier, "bob"},
        {alice, {}, "alice"},
        {bob, Qt::ControlModifier, "bob"},
    };
    for (const auto& c : cases) {
        VelLox::Test::rightClick(outline->viewport(), c.at, c.modifiers);
        EXPECT_TRUE(waitUntil([&] { return users->userMenu()->isVisible(); })) << c.user;
        ASSERT_TRUE(dialog->selectedUser()) << c.user;
        EXPECT_EQ(dialog->selectedUser()->username(), QString::fromUtf8(c.user));
        // Closed before the next case, or its wait would be met at once by the menu left over from
        // this one.
        users->userMenu()->hide();
    }
}

TEST_F(UserAdministrationFlowTest, BulkImportSummarisesAPartialFailure)
{
    open(admin);
    VelLox::Test::TempDir folder;
    const auto path = folder.path() / "users.csv";
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // written and closed before the import opens it. Bob exists already and is bound to fail,
    // while olga is new.
    std::ofstream(path) << "userid,record type,groups,name,level,connection type,password,email\r\n"
                           "bob,add,Staff+Finance,Bob Again,1,kerberos,,\r\n"
                           "olga,add,Staff+Finance,Olga,2,password,olga-pw,olga@example.com\r\n";
    services.fileDialogs().answer({QString::fromStdString(path.string())});
    services.alerts().answer(button(0)); // the counts: OK
    services.alerts().answer(button(0)); // submitted
    services.alerts().answer(button(0)); // the summary
    // The user reads the submitted box while the server answers every request: the summary waits for it.
    std::size_t askedWhileSubmittedOpen = 0;
    // Runs while a box is open. For the submitted box it waits until the server has answered
    // everything and then counts the boxes, which catches a summary opened on top of it.
    services.alerts().whileOpen([&](const VelLox::Platform::AlertRequest& request) {
        if (request.objectName != "bulkLoadAlert")
            return;
        EXPECT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
        QCoreApplication::processEvents();
        askedWhileSubmittedOpen = services.alerts().requests().size();
    });
    users->onBulkImport();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    // The window re-reads its list when the server tells it of the new users, sooner or later.
    auto imported = sent();
    std::erase(imported, "getGroupsAndUsers");
    // A user in two groups takes two requests, as one group goes with the creation and the other
    // needs modifyUserGroups. Olga accounts for two; bob stops after his refused createUser, so
    // the total is three and not four.
    EXPECT_EQ(imported, (std::vector<std::string>{"createUser", "createUser", "modifyUserGroups"}));
    EXPECT_TRUE(has(bodies("modifyUserGroups").front(), R"(user="olga")"));
    const auto& asked = services.alerts().requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].message, "Adds\t\t: 2\nAmends\t: 0\nDeletes\t: 0\nDisables\t: 0\n\n");
    // Two boxes by then: the counts and the submitted box itself.
    EXPECT_EQ(askedWhileSubmittedOpen, 2u) << "no box above the submitted box";
    EXPECT_EQ(asked[1].objectName, "bulkLoadAlert");
    EXPECT_EQ(asked[2].title, "Bulk Import Finished");
    // Counted by the records confirmed (two), not by requests (three); lines as an editor numbers them.
    EXPECT_TRUE(asked[2].message.startsWith("1 of 2 records applied.")) << asked[2].message.toStdString();
    EXPECT_TRUE(asked[2].message.contains("Line 2, bob: adding the user failed"))
        << asked[2].message.toStdString();
    EXPECT_TRUE(asked[2].message.contains(
        "Line 2, bob: adding the user to the further groups was not tried, as the user was not created"))
        << asked[2].message.toStdString();
    EXPECT_FALSE(asked[2].message.contains("createUser")) << "no request name on the screen";
    EXPECT_FALSE(asked[2].message.contains("olga"));
    // Failures inside an import must bypass the usual error alert, or each refused record would
    // open a box of its own.
    EXPECT_EQ(serverErrors, 0) << "one summary instead of an alert per failure";
}

TEST_F(UserAdministrationFlowTest, ABadFileSendsNothing)
{
    open(admin);
    VelLox::Test::TempDir folder;
    const auto path = folder.path() / "bad.csv";
    std::ofstream(path) << "userid,record type,groups,name,level,connection type,password,email\n"
                           "zoe,add,Nowhere,,1,kerberos,,\nyan,add,Staff,,7,kerberos,,\n";
    services.fileDialogs().answer({QString::fromStdString(path.string())});
    services.alerts().answer(button(0));
    users->onBulkImport();
    EXPECT_EQ(services.fileDialogs().requests().back().nameFilters.front(), "Comma-separated values (*.csv)");
    const auto& alert = services.alerts().requests().back();
    EXPECT_EQ(alert.title, "Invalid CSV");
    EXPECT_TRUE(alert.message.startsWith("group:Nowhere in line 2 not found"));
    EXPECT_TRUE(alert.message.contains("'level' in line 3 not 1 or 2"));
    EXPECT_EQ(alert.message.count("group:Nowhere"), 1) << "each fault named once";
    ASSERT_TRUE(settled());
    // The file is checked as a whole before the first request, so a faulty record cannot leave an
    // import half done.
    EXPECT_TRUE(sent().empty());
}

TEST_F(UserAdministrationFlowTest, ANonAdministratorIsRefusedAndNothingChanges)
{
    Gui::GuiDavClient* alice = signIn("alice");
    open(alice);
    // The size is taken before the placeholder joins the model, so it must be reached again once
    // the creation has been cancelled.
    const auto before = dialog->model()->users().size();
    dialog->addUserButton()->click();
    CreateUserController* form = users->createUserController();
    form->userNameEdit()->setText("mallory");
    form->userAuthentication()->setCurrentIndex(form->userAuthentication()->findData(1));
    dialog->saveUserButton()->click();
    ASSERT_TRUE(settled());
    // The window lets alice fill in the form and press Save; it is the server that refuses. As for
    // an administrator, the form then stays open.
    EXPECT_GE(serverErrors, 1);
    EXPECT_TRUE(dialog->isCreating());
    services.alerts().answer(button(0));
    dialog->onClose();
    EXPECT_EQ(dialog->model()->users().size(), before);

    // The permissions of a folder: refused for alice, reported with the server's message.
    auto root = alice->root();
    ASSERT_TRUE(root);
    alice->ensureChildUpdate(root);
    const Gui::GuiDavObjectPtr contents = root->getChild("Contents");
    ASSERT_TRUE(contents);
    services.alerts().answer(button(0));
    PermissionsDialog permissions(services.services());
    permissions.start(alice, contents);
    // back() needs at least one box in the list; the question about cancelling the creation, just
    // answered, provides it. The loop therefore waits for the title of the newest box to change.
    ASSERT_TRUE(
        waitUntil([&] { return services.alerts().requests().back().title == "Error reading permissions"; }));
    EXPECT_TRUE(services.alerts().requests().back().message.contains("admin"));
    EXPECT_TRUE(permissions.changes().empty());
    // Cleared so that the refused reading of the permissions does not count against Close, which
    // has no loaded state to send.
    s_emulator->clearRequests();
    permissions.onClose();
    EXPECT_TRUE(sent().empty()) << "never read: Close sends nothing";
}

TEST_F(UserAdministrationFlowTest, LeavingKerberosHoldsTheUserUntilAPasswordIsSet)
{
    open(admin);
    showUser("ivan");
    QComboBox* method = users->userAuthentication();
    // Picks the method by the data stored with the entry and not by its row, then emits activated,
    // which a change from code does not do.
    const auto choose = [&](int tag) {
        method->setCurrentIndex(method->findData(tag));
        Q_EMIT method->activated(method->currentIndex());
    };
    // Gathers the ways of leaving the user: the tree, the two add buttons, the search field, the
    // first segment and the tabs of the pane. True means disabled, so one comparison covers all
    // six.
    const auto held = [&] {
        return std::vector<bool>{!dialog->groupView()->isEnabled(), !dialog->addUserButton()->isEnabled(),
                                 !dialog->addGroupButton()->isEnabled(), !dialog->sfUserTree()->isEnabled(),
                                 !dialog->scUserTree()->button(0)->isEnabled(),
                                 !dialog->userEditSegmentedControl()->isEnabled()};
    };
    // The length has to match the number of entries in held(); adding a control there means
    // changing the 6 in both vectors.
    const std::vector<bool> all(6, true);
    const std::vector<bool> none(6, false);

    // Method 1 needs no password: both fields off, nothing held.
    choose(1);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(dialog->passwordEdit()->isEnabled());
    EXPECT_FALSE(dialog->verifyPasswordEdit()->isEnabled());
    EXPECT_FALSE(users->isNeedSetPassword());
    EXPECT_EQ(held(), none);
    // The newest body is the one wanted, as it belongs to the choice just made.
    EXPECT_TRUE(has(bodies("modifyUser").back(), R"(authentication="1")"));

    // Away from method 1: the password fields open and the administrator cannot leave the user.
    s_emulator->clearRequests();
    choose(3);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(dialog->passwordEdit()->isEnabled());
    EXPECT_TRUE(dialog->verifyPasswordEdit()->isEnabled());
    EXPECT_TRUE(users->isNeedSetPassword());
    // The new method is already stored on the server, but with an empty password. The user is held
    // because leaving now would keep an account that needs a password and has not been given one.
    EXPECT_EQ(held(), all);
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(authentication="3")"));
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(password="")"));
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "users-need-password").isEmpty());

    // Only a matching valid password lets go.
    s_emulator->clearRequests();
    QTest::keyClicks(dialog->passwordEdit(), "ivan-Pass9");
    // One piece of the password at a time: "ivan-Pas" does not match yet, and "s9" completes it to
    // "ivan-Pass9". Even the match does not release the user, as only the sent password does.
    QTest::keyClicks(dialog->verifyPasswordEdit(), "ivan-Pas");
    EXPECT_EQ(users->passwordWarning()->text(), "Passwords do not match");
    EXPECT_TRUE(users->isNeedSetPassword());
    QTest::keyClicks(dialog->verifyPasswordEdit(), "s9");
    EXPECT_TRUE(users->isNeedSetPassword()) << "held until the password is set";
    QTest::keyClick(dialog->verifyPasswordEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sent().empty(); }));
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(password="ivan-Pass9")"));
    EXPECT_FALSE(users->isNeedSetPassword());
    EXPECT_EQ(held(), none);
    // Setting the password must not bring back the earlier method, although the record was sent
    // twice in between.
    EXPECT_EQ(dialog->model()->userFromUsername("ivan")->authentication(), 3);
}

// A password goes when Set Password (or Return in its fields) asks for it: two fields that happen to agree
// while they are typed, one of them a letter short, send nothing.
TEST_F(UserAdministrationFlowTest, APasswordIsSetOnlyByItsButton)
{
    open(admin);
    showUser("bob");
    auto* set = dialog->findChild<QPushButton*>("setPasswordButton");
    ASSERT_TRUE(set) << "a Set Password button beside the fields";
    EXPECT_EQ(set->text(), "Set Password");
    EXPECT_FALSE(set->isEnabled());
    QTest::keyClicks(dialog->passwordEdit(), "bob-new");
    EXPECT_FALSE(set->isEnabled()) << "verify still empty";
    QTest::keyClicks(dialog->verifyPasswordEdit(), "bob-new");
    EXPECT_TRUE(set->isEnabled());
    // Another change of the pane goes and comes back while the two fields agree: no password with it.
    users->userFullNameEdit()->setFocus();
    // The old name is selected so that typing replaces it instead of adding to it.
    users->userFullNameEdit()->selectAll();
    QTest::keyClicks(users->userFullNameEdit(), "Bob B.");
    QTest::keyClick(users->userFullNameEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sent().empty(); }));
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    // Both fields agree at this moment, yet the request for the name carries no password.
    // Agreement alone must never send one.
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(password="")"));
    EXPECT_EQ(dialog->passwordEdit()->text(), "bob-new") << "the typed password waits for its button";
    // The first field finished, the second not yet: the button greys again, with the reason.
    QTest::keyClicks(dialog->passwordEdit(), "1");
    EXPECT_FALSE(set->isEnabled());
    EXPECT_EQ(users->passwordWarning()->text(), "Passwords do not match");
    QTest::keyClicks(dialog->verifyPasswordEdit(), "1");
    ASSERT_TRUE(set->isEnabled());
    s_emulator->clearRequests();
    QTest::mouseClick(set, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sent().empty(); }));
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(password="bob-new1")"));
    // The record sent with the password has to contain the name saved a moment ago. One built from
    // an older copy would undo that change.
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(fullName="Bob B.")")) << "the name sent before stays";
    EXPECT_FALSE(set->isEnabled());
    EXPECT_TRUE(dialog->passwordEdit()->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] {
        return users->passwordConfirmation()->text() == "The password of bob has been changed.";
    }));
}

// A user saved with the first level, "Full", may add, create and check out once signed in.
TEST_F(UserAdministrationFlowTest, AFullUserMayAddAndCheckOut)
{
    open(admin);
    dialog->selectGroup(dialog->model()->groupFromName("Staff"));
    dialog->addUserButton()->click();
    ASSERT_TRUE(dialog->isCreating());
    CreateUserController* form = users->createUserController();
    // The form starts on the first level without being told, and the request further down carries
    // it as 0.
    EXPECT_EQ(form->userLevelEdit()->currentText(), "Full");
    form->userNameEdit()->setText("faye");
    form->userFullNameEdit()->setText("Faye Full");
    form->userAuthentication()->setCurrentIndex(form->userAuthentication()->findData(2));
    Q_EMIT form->userAuthentication()->activated(form->userAuthentication()->currentIndex());
    // Four characters are the least that the password rule accepts, so this also exercises its
    // lower limit.
    form->userPasswordEdit()->setText("faye");
    form->userPasswordVerifyEdit()->setText("faye");
    ASSERT_TRUE(dialog->saveUserButton()->isEnabled()) << form->warningMessage()->text().toStdString();
    dialog->saveUserButton()->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(has(bodies("createUser").front(), R"(level="0")"));
    Gui::GuiDavClient* faye = signIn("faye");
    ASSERT_TRUE(faye->isConnected());
    const auto client = faye->client();
    using Flag = DavClient::WebDavClient::CapabilityFlag;
    // The rights are read from the new user's own connection, so they are the ones granted at
    // sign-in and not something the administration window assumes.
    for (const Flag right : {Flag::AddDocument, Flag::AddFolder, Flag::CheckOut, Flag::CheckIn, Flag::View})
        EXPECT_TRUE(client->hasCapability(right)) << "right " << std::size_t(right);
}

// An amend of the shown user by a bulk import is neither undone by the pane, which still showed the old
// record, nor left unseen: the pane shows the server's record and the last box says to reopen the window.
TEST_F(UserAdministrationFlowTest, ABulkAmendOfTheShownUserStaysAndIsShown)
{
    open(admin);
    showUser("dana");
    // Confirms that the pane holds the old record before the import. Otherwise the test could not
    // tell whether that record was written back later.
    EXPECT_EQ(users->userFullNameEdit()->text(), "Dana Demo");
    VelLox::Test::TempDir folder;
    const auto path = folder.path() / "amend.csv";
    std::ofstream(path) << "userid,record type,groups,name,level,connection type,password,email\n"
                           "dana,amend,Staff,Dana Changed,2,either,dana-pw1,dana.new@example.com\n";
    services.fileDialogs().answer({QString::fromStdString(path.string())});
    services.alerts().answer(button(0)); // the counts: OK
    services.alerts().answer(button(0)); // submitted
    services.alerts().answer(button(0)); // the summary
    QString paneUnderSummary;
    // The submitted box stays open until the server has answered. The pane is then read while the
    // result box is up, because the window closes afterwards and its fields cannot be relied on.
    services.alerts().whileOpen([&](const VelLox::Platform::AlertRequest& request) {
        if (request.objectName == "bulkLoadAlert")
            EXPECT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
        if (request.objectName == "bulkImportResultAlert")
            paneUnderSummary = users->userFullNameEdit()->text() + "|" + users->userEmailEdit()->text();
    });
    users->onBulkImport();
    // The pointer may already be empty when the window has been closed and destroyed, so it is
    // tested before use.
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    auto imported = sent();
    std::erase(imported, "getGroupsAndUsers");
    // A second modifyUser would be the pane sending its old record over the imported one when the
    // window closes.
    EXPECT_EQ(imported, std::vector<std::string>{"modifyUser"}) << "one change, the file's";
    const auto& asked = services.alerts().requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].objectName, "bulkImportResultAlert");
    EXPECT_TRUE(asked[2].message.startsWith("1 record applied.")) << asked[2].message.toStdString();
    EXPECT_TRUE(asked[2].message.contains("Please reopen Users and Groups to confirm your changes"))
        << asked[2].message.toStdString();
    EXPECT_EQ(paneUnderSummary, "Dana Changed|dana.new@example.com");
    // What the server keeps, read after the window has gone.
    Gui::GuiDavClient* again = signIn("admin");
    ASSERT_TRUE(openGroupUserDialog(again, [](GroupUserDialog& made) { GroupUserDialogUsers::attach(&made); }));
    const auto dana = dialog->model()->userFromUsername("dana");
    ASSERT_TRUE(dana);
    EXPECT_EQ(dana->fullName(), "Dana Changed");
    EXPECT_EQ(dana->emailAddress(), "dana.new@example.com");
}

// A membership reply restored onto a row the group search hides leaves the next click on a row working.
TEST_F(UserAdministrationFlowTest, AClickAfterAReloadThatRestoredNoRowShowsTheRowClicked)
{
    open(admin);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->selectGroup(dialog->model()->groupFromName("Staff"));
    dialog->groupTabs()->setCurrentIndex(GroupUserDialog::GroupMemberPage);
    // The filter matches Finance and hides Staff, but Staff remains the selected group. This is
    // the state in which a reload finds no visible row to restore.
    QTest::keyClicks(dialog->sfGroupTree(), "fin");
    ASSERT_EQ(dialog->selectedGroup()->name(), "Staff");

    AddRemoveController* members = dialog->groupMemberDialog();
    QListView* available = members->srcTable();
    const int row = int(rows(available).indexOf("admin2"));
    ASSERT_GE(row, 0);
    available->setCurrentIndex(available->model()->index(row, 0));
    // Adding a member makes the window send the change and read the result, which brings about the
    // reload that the test needs.
    members->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !sent().empty(); }));
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUserGroups"});

    // Looked up after the reload, since model indexes taken before it may no longer be valid.
    const auto finance = dialog->model()->groupFromName("Finance");
    const QModelIndex financeRow =
        dialog->treeModel()->indexOfNode(dialog->model()->tvItemForGroup(finance.get()));
    ASSERT_TRUE(financeRow.isValid());
    QTest::mouseClick(dialog->groupView()->viewport(), Qt::LeftButton, {},
                      dialog->groupView()->visualRect(financeRow).center());
    // The selection, the tree item, the visible pane and the name field are checked separately, as
    // a click that is lost after the reload could update some of them and not the others.
    EXPECT_EQ(dialog->selectedGroup(), finance);
    EXPECT_EQ(dialog->selectedItem().node, dialog->model()->tvItemForGroup(finance.get()));
    EXPECT_EQ(dialog->mainTabView()->currentWidget(), dialog->groupTabView());
    EXPECT_EQ(dialog->groupNameEdit()->text(), "Finance");
}

// Every group shows its disclosure mark, one without members too, and opening it shows that group.
TEST_F(UserAdministrationFlowTest, AnEmptyGroupOpensAndIsShown)
{
    // Created before the window opens, so the first listing already contains the group.
    admin->startTask(DavClient::CreateGroupTask::create(admin->client(), "hollow", "users"));
    ASSERT_TRUE(admin->nonBlockingWaitAllWithWarnAfter(10));
    open(admin);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const auto hollow = dialog->model()->groupFromName("hollow");
    ASSERT_TRUE(hollow);
    QTreeView* view = dialog->groupView();
    const QModelIndex row = dialog->treeModel()->indexOfNode(dialog->model()->tvItemForGroup(hollow.get()));
    ASSERT_TRUE(row.isValid());
    // No rows below it, so the disclosure mark cannot come from children that happen to exist.
    ASSERT_EQ(dialog->treeModel()->rowCount(row), 0);
    // The row must be scrolled into view first; otherwise the rectangle would lie outside the
    // viewport and the click would miss it.
    view->scrollTo(row);
    const QRect rect = view->visualRect(row);
    // The mark stands in the indentation left of the row's text.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() - view->indentation() / 2, rect.center().y()));
    EXPECT_TRUE(view->isExpanded(row));
    EXPECT_EQ(dialog->selectedGroup(), hollow);
    EXPECT_EQ(dialog->mainTabView()->currentWidget(), dialog->groupTabView());
    EXPECT_EQ(dialog->groupNameEdit()->text(), "hollow");
    // A user is no group: it has nothing to open.
    const QModelIndex user = dialog->treeModel()->indexOfNode(
        dialog->model()->tvItemForUser(dialog->model()->userFromUsername("bob").get()));
    ASSERT_TRUE(user.isValid());
    EXPECT_FALSE(dialog->treeModel()->hasChildren(user));
}

// Hiding the inactive user shown in the tree leaves its pane alone: a password typed there is still sent.
TEST_F(UserAdministrationFlowTest, HidingTheShownInactiveUserKeepsItsTypedPassword)
{
    open(admin);
    // Selected without switching the tree to its second segment as showUser does, so that hiding
    // him is seen among the members of Staff.
    dialog->selectUser(dialog->model()->userFromUsername("ivan"));
    ASSERT_EQ(dialog->selectedUser()->username(), "ivan");
    QTest::keyClicks(dialog->passwordEdit(), "ivan-Pass9");
    QTest::keyClicks(dialog->verifyPasswordEdit(), "ivan-Pass9");
    dialog->hideInactiveUsersButton()->click();
    ASSERT_TRUE(dialog->hidingInactiveUsers());
    // The row has to be gone from the tree, or the checks below would say nothing about a hidden
    // user.
    EXPECT_FALSE(children("Staff").contains("ivan"));
    EXPECT_EQ(dialog->passwordEdit()->text(), "ivan-Pass9");
    ASSERT_TRUE(users->setPasswordButton()->isEnabled());
    QTest::mouseClick(users->setPasswordButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sent().empty(); }));
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    // The password reaches the server although the tree no longer lists the user: the pane keeps
    // its own selection and does not depend on the row.
    EXPECT_TRUE(has(bodies("modifyUser").front(), R"(password="ivan-Pass9")"));
    EXPECT_EQ(dialog->selectedUser()->username(), "ivan");
}

TEST_F(UserAdministrationFlowTest, ARefusedChangeShowsTheServersRecordAgain)
{
    // alice may change only her own password: the server refuses every other change.
    Gui::GuiDavClient* alice = signIn("alice");
    open(alice);
    showUser("bob");
    // The name is taken from the model before the edit, so the test needs no knowledge of what the
    // sample or an earlier change has stored.
    const QString fullName = dialog->model()->userFromUsername("bob")->fullName();
    users->userFullNameEdit()->setText("Someone Else");
    users->onUserChanged();
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    // The old name returns once the refusal has been handled, which can be later than the answer
    // itself, hence the wait. The model is checked too, as it must not keep the refused name.
    ASSERT_TRUE(waitUntil([&] { return users->userFullNameEdit()->text() == fullName; }));
    EXPECT_EQ(dialog->model()->userFromUsername("bob")->fullName(), fullName);

    // Two-factor switched on and refused: the tick box, the new secret and its controls go.
    s_emulator->clearRequests();
    showUser("dana");
    ASSERT_FALSE(dialog->model()->userFromUsername("dana")->totpEnabled());
    dialog->enable2faTickbox()->setChecked(true);
    users->onEnable2fa();
    // The secret is generated before the server is asked, so it is visible for a moment and has to
    // be removed again after the refusal.
    EXPECT_EQ(users->totpSecretEdit()->text().size(), 32);
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent(), std::vector<std::string>{"modifyUser"});
    ASSERT_TRUE(waitUntil([&] { return !dialog->enable2faTickbox()->isChecked(); }));
    EXPECT_TRUE(users->totpSecretEdit()->text().isEmpty());
    EXPECT_FALSE(users->totpActionButton()->isEnabled());
    EXPECT_FALSE(users->email2faTickbox()->isEnabled());
    EXPECT_FALSE(dialog->model()->userFromUsername("dana")->totpEnabled());
    // At least two errors: one for the refused name and one for the refused two-factor change.
    EXPECT_GE(serverErrors, 2) << "each refusal is reported";
}

TEST_F(UserAdministrationFlowTest, PermissionsAreReadAndWritten)
{
    auto root = admin->root();
    // The folder has to be listed before a child can be taken from it, first the root and then
    // Contents.
    admin->ensureChildUpdate(root);
    const auto contents = std::dynamic_pointer_cast<Gui::GuiDavFolder>(root->getChild("Contents"));
    ASSERT_TRUE(contents);
    admin->ensureChildUpdate(contents);
    const Gui::GuiDavObjectPtr finance = contents->getChild("Finance");
    ASSERT_TRUE(finance);
    s_emulator->clearRequests();
    PermissionsDialog permissions(services.services());
    permissions.start(admin, finance);
    ASSERT_TRUE(waitUntil([&] { return permissions.isLoaded(); }));
    EXPECT_EQ(permissions.defaultPermissions()->currentText(), "No Access");
    QStringList rows;
    // Each row becomes "group=access", so one list shows both which groups are present and which
    // access each of them has.
    for (const auto& row : permissions.groups())
        rows << row.group()->name() + "=" + permissions.getPermissionForPermissionInfo(row.newPermissions());
    EXPECT_TRUE(rows.contains("Finance=Read, Write & Delete")) << rows.join(",").toStdString();
    EXPECT_FALSE(rows.join(",").contains("Administrators"));
    permissions.defaultPermissions()->setCurrentIndex(
        permissions.defaultPermissions()->findText("Read Only"));
    permissions.onChangeDefault();
    permissions.onClose();
    // No extra wait is needed before this check: closing the sheet returns once the write has been
    // dealt with. One reading and one writing are expected.
    EXPECT_EQ(sent(), (std::vector<std::string>{"getPermissions", "setPermissions"}));
    const std::string body = bodies("setPermissions").front();
    EXPECT_TRUE(has(body, R"(name="*")"));
    EXPECT_TRUE(has(body, R"(read="1")"));
    // Only changed entries are written. Finance kept its access and must be missing from the body,
    // while "*" carries the new default.
    EXPECT_FALSE(has(body, R"(name="Finance")"));

    // Put back as the sample had it.
    PermissionsDialog again(services.services());
    again.start(admin, finance);
    ASSERT_TRUE(waitUntil([&] { return again.isLoaded(); }));
    // A second sheet reads the access again, which shows that the server stored the change and not
    // just that it was sent.
    EXPECT_EQ(again.defaultPermissions()->currentText(), "Read Only");
    again.defaultPermissions()->setCurrentIndex(again.defaultPermissions()->findText("No Access"));
    again.onClose();
}

} // namespace
} // namespace VelLox::App
