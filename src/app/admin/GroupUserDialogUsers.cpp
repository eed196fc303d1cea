/*
 * Runs the user pane of the window: it shows the selected user, sends edits, passwords and
 * two-factor changes as server tasks, and handles creation, deletion, reset and CSV import. The
 * pane's values as last filled or sent are kept in m_shownPane, and an edit is whatever differs
 * from it, so each refill must renew that snapshot. Tasks go out through the window's startTask
 * with a monitor; the onRx methods then bring the model and the pane up to date from the reply. A
 * creation keeps a placeholder record in the model from onAddUser until removeTempUser.
 */
#include "app/admin/GroupUserDialogUsers.h"

#include "app/admin/AddRemoveController.h"
#include "app/admin/AdminChecks.h"
#include "app/admin/BulkUserImport.h"
#include "app/admin/GroupUserDialog.h"
#include "app/admin/UserMonitors.h"
#include "davclient/tasks/AdminTasks.h"
#include "davlib/adminInterface/UserMessages.h"
#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/WidgetImages.h"
#include "netlib/TOTPGenerator.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace VelLox::App {

namespace {

// Compared with the item data of the sign-in pop-up as well as with a user's stored method. While
// it is chosen the password fields stay disabled.
constexpr int KerberosMethod = 1;

std::string utf8(const QString& text)
{
    return Gui::OCUtils::stringFromNSString(text);
}

} // namespace

// Username of the placeholder record that stands for the new user while the creation form is open.
// removeTempUser deletes the record by this name, so both ends must use the same string.
const QString& GroupUserDialogUsers::creatingUserIdentifier()
{
    static const QString name = QStringLiteral("NewCreatingUserIdentifier");
    return name;
}

// Shown as placeholder text and not as the field's content. The field's text stays empty, which
// isTOTPEnabled reads as "the stored secret is kept", and the asterisks can never be sent as a
// secret.
const QString& GroupUserDialogUsers::totpMask()
{
    static const QString mask(32, QLatin1Char('*'));
    return mask;
}

// The window becomes the QObject parent and so deletes the object. It is told of its user side
// only after the constructor has built the controls, so it cannot call into a half-built pane.
GroupUserDialogUsers* GroupUserDialogUsers::attach(GroupUserDialog* window)
{
    auto* users = new GroupUserDialogUsers(window);
    window->setUserSide(users);
    return users;
}

GroupUserDialogUsers::GroupUserDialogUsers(GroupUserDialog* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("groupUserDialogUsers"));
    build();
}

// Owned by the window, which is already gone as a window when its children go: nothing to tell it.
GroupUserDialogUsers::~GroupUserDialogUsers() = default;

// ---- building -----------------------------------------------------------------------------------

void GroupUserDialogUsers::build()
{
    QWidget* page = m_window->userDetailsPage();
    auto* form = qobject_cast<QFormLayout*>(page->layout());
    // The window lays out the login name, then read-only full name and address: the pane edits those.
    m_userFullNameEdit = new QLineEdit(page);
    m_userFullNameEdit->setObjectName(QStringLiteral("userFullNameEdit"));
    m_userEmailEdit = new QLineEdit(page);
    m_userEmailEdit->setObjectName(QStringLiteral("userEmailEdit"));
    // The read-only rows leave the form (a hidden row followed by inserted ones hid the inserted ones
    // instead); their labels stay with the window, out of sight.
    for (int row : {2, 1}) {
        // Row 2 is taken before row 1, because taking row 1 first would move the other one up.
        // takeRow hands the layout items to the caller, hence the delete; that does not delete the
        // widgets, which still belong to the page.
        const QFormLayout::TakeRowResult taken = form->takeRow(row);
        for (QLayoutItem* item : {taken.labelItem, taken.fieldItem}) {
            if (item && item->widget())
                item->widget()->hide();
            delete item;
        }
    }
    // Each index counts the rows inserted so far, so these calls depend on their order. The
    // sign-in row put in at 3 pushes the rows after it down by one, and the later indexes 6, 7 and
    // 8 already allow for that.
    form->insertRow(1, tr("Full name:"), m_userFullNameEdit);
    form->insertRow(2, tr("Email address:"), m_userEmailEdit);
    m_userAuthentication = new QComboBox(page);
    m_userAuthentication->setObjectName(QStringLiteral("userAuthentication"));
    m_userAuthentication->setAccessibleName(tr("Sign-in"));
    fillAuthenticationMethods(m_userAuthentication);
    // Before the password rows.
    form->insertRow(3, tr("Sign-in:"), m_userAuthentication);
    m_passwordWarning = new QLabel(page);
    m_passwordWarning->setObjectName(QStringLiteral("passwordWarning"));
    m_passwordWarning->setTextFormat(Qt::PlainText);
    m_passwordWarning->setWordWrap(true);
    QPalette warning = m_passwordWarning->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x20, 0x20));
    m_passwordWarning->setPalette(warning);
    // A password is sent when asked for, never because the two fields happen to agree while typing.
    m_setPasswordButton = new QPushButton(tr("Set Password"), page);
    m_setPasswordButton->setObjectName(QStringLiteral("setPasswordButton"));
    // In a dialog a push button is auto-default and could be pressed by Return from another field.
    // Return is handled in the two password fields alone, by the connection further down.
    m_setPasswordButton->setAutoDefault(false);
    m_setPasswordButton->setEnabled(false);
    auto* setPasswordRow = new QHBoxLayout;
    setPasswordRow->addWidget(m_setPasswordButton);
    setPasswordRow->addStretch(1);
    form->insertRow(6, QString(), setPasswordRow);
    form->insertRow(7, QString(), m_passwordWarning);
    m_passwordConfirmation = new QLabel(page);
    m_passwordConfirmation->setObjectName(QStringLiteral("passwordConfirmation"));
    m_passwordConfirmation->setTextFormat(Qt::PlainText);
    m_passwordConfirmation->setWordWrap(true);
    form->insertRow(8, QString(), m_passwordConfirmation);
    m_enableSharingButton = new QCheckBox(tr("May share links"), page);
    m_enableSharingButton->setObjectName(QStringLiteral("enableSharingButton"));
    form->addRow(QString(), m_enableSharingButton);
    m_email2faTickbox = new QCheckBox(tr("Email the set-up to the user"), page);
    m_email2faTickbox->setObjectName(QStringLiteral("email2faTickbox"));
    form->addRow(QString(), m_email2faTickbox);
    m_totpSecretLabel = new QLabel(tr("Secret:"), page);
    m_totpSecretEdit = new QLineEdit(page);
    m_totpSecretEdit->setObjectName(QStringLiteral("totpSecretEdit"));
    m_totpActionButton = new QToolButton(page);
    m_totpActionButton->setObjectName(QStringLiteral("totpActionButton"));
    m_totpActionButton->setIcon(
        Gui::WidgetImages::fromFile(QStringLiteral(":/admin/images/ellipsis-circle.svg")));
    m_totpActionButton->setToolTip(tr("Two-factor actions"));
    m_totpActionButton->setAutoRaise(true);
    auto* secretRow = new QHBoxLayout;
    secretRow->addWidget(m_totpSecretEdit, 1);
    secretRow->addWidget(m_totpActionButton);
    form->addRow(m_totpSecretLabel, secretRow);
    m_totpMessage = new QLabel(page);
    m_totpMessage->setObjectName(QStringLiteral("totpMessage"));
    m_totpMessage->setTextFormat(Qt::PlainText);
    form->addRow(QString(), m_totpMessage);
    // Until a user is shown the two-factor controls stay off and empty.
    setup2faControls(false);

    // editingFinished also comes when the field merely loses the focus. That is harmless, since
    // onUserChanged sends nothing while the pane equals its snapshot.
    connect(m_userFullNameEdit, &QLineEdit::editingFinished, this, [this] {
        NorvikLog(3, "onEditUserFullName");
        onUserChanged();
    });
    connect(m_userEmailEdit, &QLineEdit::editingFinished, this, [this] { onEditEmail(); });
    // activated and clicked come from the person at the screen and not from setCurrentIndex or
    // setChecked. Filling the pane in setupEditUser therefore does not send the values back;
    // currentIndexChanged or toggled would break that.
    connect(m_userAuthentication, &QComboBox::activated, this, [this] { onEditAuthentication(); });
    connect(m_enableSharingButton, &QCheckBox::clicked, this, [this] {
        NorvikLog(3, "onEnableSharing");
        onUserChanged();
    });
    connect(m_window->userLevelEdit(), &QComboBox::activated, this, [this] {
        NorvikLog(3, "onEditLevel");
        onUserChanged();
    });
    connect(m_window->userInactiveEdit(), &QCheckBox::clicked, this, [this] {
        NorvikLog(3, "onEditInactive");
        onUserChanged();
    });
    connect(m_window->userRestrictionsEdit(), &QComboBox::activated, this, [this] { onEditRestrictions(); });
    connect(m_window->enable2faTickbox(), &QCheckBox::clicked, this, [this] { onEnable2fa(); });
    connect(m_totpSecretEdit, &QLineEdit::editingFinished, this, [this] { onEditTotpSecret(); });
    connect(m_totpSecretEdit, &QLineEdit::textEdited, this, [this] { updateTOTPSecretDisplay(); });
    connect(m_totpActionButton, &QToolButton::clicked, this, [this] { onTotpAction(); });
    for (QLineEdit* edit : {m_window->passwordEdit(), m_window->verifyPasswordEdit()}) {
        connect(edit, &QLineEdit::textEdited, this, [this] { onPasswordTextChanged(); });
        // Return does what the button does, but only while the button is enabled, so a mismatched
        // or too weak password is not sent this way either.
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (m_setPasswordButton->isEnabled())
                setNewPassword();
        });
    }
    connect(m_setPasswordButton, &QPushButton::clicked, this, [this] { setNewPassword(); });

    // The delete button cancels a creation (the window does that) and deletes otherwise; which it was is
    // known before the window's own handler ends the creation.
    connect(m_window->deleteUserButton(), &QPushButton::pressed, this,
            [this] { m_deleteWasCancel = m_window->isCreating(); });
    // The exchange reads the flag and clears it, so each click is judged by its own press. A press
    // during a creation sets the flag and its click deletes nothing, even though isCreating may be
    // false by then.
    connect(m_window->deleteUserButton(), &QPushButton::clicked, this, [this] {
        if (!std::exchange(m_deleteWasCancel, false) && !m_window->isCreating())
            onDelete();
    });
    connect(m_window->saveUserButton(), &QPushButton::clicked, this, [this] { onSaveNewUser(); });

    m_createUserController = new CreateUserController(m_window->userCreationPage());
    m_window->userCreationPage()->layout()->addWidget(m_createUserController);

    QMenu* menu = m_window->menu1();
    menu->addSeparator();
    m_passwordMenuItem = menu->addAction(tr("Set Password"), this, [this] {
        m_window->userEditSegmentedControl()->setCurrentIndex(GroupUserDialog::DetailsPage);
        m_window->passwordEdit()->setFocus();
    });
    m_passwordMenuItem->setObjectName(QStringLiteral("passwordMenuItem"));
    // Reset and bulk import ask modally: after the menu's own event.
    m_resetMenuItem = menu->addAction(tr("Reset User\u2026"));
    Gui::MenuItems::connect(m_resetMenuItem, this, [this] { onReset(); });
    m_resetMenuItem->setObjectName(QStringLiteral("resetMenuItem"));
    menu->addSeparator();
    m_bulkImportMenuItem = menu->addAction(tr("Bulk Import\u2026"));
    Gui::MenuItems::connect(m_bulkImportMenuItem, this, [this] { onBulkImport(); });
    m_bulkImportMenuItem->setObjectName(QStringLiteral("bulkImportMenuItem"));
    // The same two user commands on the list's own menu.
    m_userMenu = new QMenu(m_window);
    m_userMenu->setObjectName(QStringLiteral("userMenu"));
    m_passwordMenu2Item = m_userMenu->addAction(tr("Set Password"), this, [this] {
        m_window->userEditSegmentedControl()->setCurrentIndex(GroupUserDialog::DetailsPage);
        m_window->passwordEdit()->setFocus();
    });
    m_passwordMenu2Item->setObjectName(QStringLiteral("passwordMenu2Item"));
    m_resetMenu2Item = m_userMenu->addAction(tr("Reset User\u2026"));
    Gui::MenuItems::connect(m_resetMenu2Item, this, [this] { onReset(); });
    m_resetMenu2Item->setObjectName(QStringLiteral("resetMenu2Item"));
    m_window->groupView()->setMenu(m_userMenu);
    connect(m_window->resetRestrictionsButton(), &QPushButton::clicked, this, [this] { onReset(); });
    // The state is worked out as a menu opens, so no other code has to keep these actions up to
    // date. Bulk import needs no selected user and is held back only by a running creation.
    const auto enable = [this] {
        const bool user = m_window->selectedUser() && !m_window->isCreating();
        for (QAction* item : {m_passwordMenuItem, m_resetMenuItem, m_passwordMenu2Item, m_resetMenu2Item})
            item->setEnabled(user);
        m_bulkImportMenuItem->setEnabled(!m_window->isCreating());
    };
    connect(menu, &QMenu::aboutToShow, this, enable);
    connect(m_userMenu, &QMenu::aboutToShow, this, enable);
}

// ---- showing a user -----------------------------------------------------------------------------

void GroupUserDialogUsers::setupEditUser(const GuiUserPtr& user)
{
    // The password fields and their messages are emptied even when there is no user, so a password
    // typed for one user cannot carry over to the next. For a null user the rest of the pane stays
    // as it was.
    m_window->passwordEdit()->clear();
    m_window->verifyPasswordEdit()->clear();
    m_setPasswordButton->setEnabled(false);
    m_passwordWarning->clear();
    m_passwordConfirmation->clear();
    if (!user)
        return;
    m_userFullNameEdit->setText(user->fullName());
    m_userEmailEdit->setText(user->emailAddress());
    chooseAuthentication(user->authentication());
    const bool share = m_window->connection() && m_window->connection()->serverCanShare();
    m_enableSharingButton->setChecked(user->sharingEnabled());
    m_enableSharingButton->setVisible(share);
    m_enableSharingButton->setEnabled(share);
    m_window->enable2faTickbox()->setChecked(user->totpEnabled());
    // Must come before the snapshot: it empties the secret field, and a secret left from the
    // previous user would otherwise count as this user's value.
    setup2faControls(user->totpEnabled());
    updateTOTPSecretDisplay();
    // Taken last, once every field holds the user's values. A field filled after this point would
    // look like an edit and go out with the next onUserChanged.
    m_shownPane = readPane();
}

void GroupUserDialogUsers::chooseAuthentication(int method)
{
    // For a method that the pop-up does not offer findData gives -1, which leaves it without a
    // current item. selectedAuthenticationMethod then reads an invalid QVariant as 0, so the
    // password fields are enabled.
    m_userAuthentication->setCurrentIndex(m_userAuthentication->findData(method));
    const bool password = selectedAuthenticationMethod() != KerberosMethod;
    m_window->passwordEdit()->setEnabled(password);
    m_window->verifyPasswordEdit()->setEnabled(password);
    // This can only switch the button off. Switching it on is left to onPasswordTextChanged, which
    // has checked what was typed.
    m_setPasswordButton->setEnabled(password && m_setPasswordButton->isEnabled());
}

int GroupUserDialogUsers::selectedAuthenticationMethod() const
{
    return m_userAuthentication->currentData().toInt();
}

void GroupUserDialogUsers::enableUserLevelEdit(bool enable)
{
    m_window->userLevelEdit()->setVisible(enable);
}

// ---- applying edits -----------------------------------------------------------------------------

GroupUserDialogUsers::PaneValues GroupUserDialogUsers::readPane() const
{
    PaneValues pane;
    pane.fullName = m_userFullNameEdit->text();
    pane.email = m_userEmailEdit->text();
    // A pop-up without a current item has index -1; the pane counts that as level 0.
    pane.level = std::max(0, m_window->userLevelEdit()->currentIndex());
    pane.method = selectedAuthenticationMethod();
    pane.share = m_enableSharingButton->isChecked();
    pane.inactive = m_window->userInactiveEdit()->isChecked();
    pane.restriction = m_window->restrictionTitle();
    pane.secret = m_totpSecretEdit->text();
    // This is the effective state and not just the tick: a ticked box with an unusable secret
    // counts as off.
    pane.totp = isTOTPEnabled();
    return pane;
}

// Sends the edits of the pane as one modify task. The new values start as a copy of the current
// record, and only fields that differ from the snapshot are laid over it. If the pane was filled
// with address A, an import has since stored B, and only the full name is edited, then the task
// carries the new name and still B.
void GroupUserDialogUsers::onUserChanged()
{
    const GuiUserPtr selected = m_window->selectedUser();
    const auto& model = m_window->model();
    if (!selected || !model || m_window->isCreating())
        return;
    // Only what was changed in the pane since it was filled goes out: the record may have changed under
    // it (an import, a reply), and a field nobody touched must not put the old value back.
    const PaneValues pane = readPane();
    const PaneValues& shown = m_shownPane;
    if (pane == shown)
        return;
    auto values = GuiUser::create();
    values->updateFrom(*selected);
    if (pane.fullName != shown.fullName)
        values->setFullName(pane.fullName);
    if (pane.email != shown.email)
        values->setEmailAddress(pane.email);
    if (pane.level != shown.level)
        values->setLevel(pane.level);
    if (pane.method != shown.method)
        values->setAuthentication(pane.method);
    if (pane.share != shown.share)
        values->setSharingEnabled(pane.share);
    if (pane.inactive != shown.inactive)
        values->setInactive(pane.inactive);
    const bool restricted = !model->restrictions().isEmpty();
    // Where the model offers no restrictions an empty value is sent, whatever the record holds.
    // Otherwise the pane's choice is used if it was changed, and the record's own value if not.
    values->setRestrictions(!restricted ? QString()
                            : pane.restriction != shown.restriction ? pane.restriction
                                                                    : selected->restrictions());
    // The secret and the switch travel as a pair, since each means little without the other. When
    // neither was touched the record's own values stay, so the empty field behind the mask does
    // not wipe them.
    if (pane.secret != shown.secret || pane.totp != shown.totp) {
        values->setTotpSecret(pane.secret);
        values->setTotpEnabled(pane.totp);
    }
    // The snapshot moves on before anything is sent. Return in a field gives one editingFinished
    // and leaving the field may give another; the second then finds no difference and sends
    // nothing.
    m_shownPane = pane;
    const QString stored = restricted ? selected->restrictions() : QString();
    // A field may differ from the snapshot and yet equal the record, for example when an import
    // has already stored the value now typed. Comparing with the record as well saves a task that
    // would change nothing.
    if (values->fullName() == selected->fullName() && values->emailAddress() == selected->emailAddress() &&
        values->level() == selected->level() && values->authentication() == selected->authentication() &&
        values->sharingEnabled() == selected->sharingEnabled() && values->inactive() == selected->inactive() &&
        values->restrictions() == stored && values->totpSecret() == selected->totpSecret() &&
        values->totpEnabled() == selected->totpEnabled())
        return;
    NorvikLog(3, "onUserChanged {}", values->username());
    // Only setNewPassword sends a password; an empty one leaves the stored password as it is.
    sendModify(selected, values, QString());
}

// The way to send a password along with the other values: it passes on the one in values, where
// onUserChanged passes an empty string.
void GroupUserDialogUsers::modifyUser(const GuiUserPtr& current, const GuiUserPtr& values)
{
    sendModify(current, values, values->password());
}

// Common end of both ways to modify a user. The task is addressed to the name in current, and
// values carries the new data; its password is overwritten with the argument, so whatever it held
// before does not go out by accident. Without a connection nothing is sent.
void GroupUserDialogUsers::sendModify(const GuiUserPtr& current, const GuiUserPtr& values,
                                      const QString& password)
{
    auto* connection = m_window->connection();
    if (!connection)
        return;
    values->setPassword(password);
    auto task = DavClient::ModifyUserTask::create(connection->client(), utf8(current->username()),
                                                  values->toUserInfo());
    // Only a change of the signed-in user's own password may reach the remembered one, whatever the answer
    // names.
    const QString own = current->username() == m_window->getLoggedinUsername() ? password : QString();
    m_window->startTask(task, std::make_shared<ModifyUserMonitor>(m_window, task, own, RequestOutcome{},
                                                                  !password.isEmpty()));
    // The field holds text only when a secret was generated or entered; a stored one shows as
    // placeholder and leaves it empty. So the set-up is not mailed again for a later change of,
    // say, the full name.
    if (values->totpEnabled() && m_email2faTickbox->isChecked() && !m_totpSecretEdit->text().isEmpty())
        sendTOTPemail();
}

// Brings a modify reply into the model. The record is looked up by the original username, because
// the reply may carry a new one. The pane is touched only if the changed user is still the
// selected one, since the selection can move while the task runs.
void GroupUserDialogUsers::onRxModifyUser(const ModifyUserData& data, const QString& sentPassword,
                                          bool passwordChanged)
{
    const auto& model = m_window->model();
    if (!model || !data.data)
        return;
    const QString before = Gui::OCUtils::stringToNSString(data.data->getOriginalUsername());
    const auto user = GuiUser::initWithUser(data.data->getUser());
    // What the server answers in the password and secret fields is never kept, shown or sent back.
    user->setPassword(QString());
    user->setTotpSecret(QString());
    NorvikLog(3, "ModifyUser: {}, {}", user->username(), user->fullName());
    model->updateUser(before, *user);
    m_window->groupView()->viewport()->update();
    const GuiUserPtr selected = m_window->selectedUser();
    if (selected && selected->username() == user->username()) {
        // This empties the secret field, so the two related snapshot values are read again below.
        // The other fields keep their snapshot, because edits typed since the task was sent are
        // still waiting to go out.
        setup2faControls(user->totpEnabled());
        updateTOTPSecretDisplay();
        m_shownPane.secret = m_totpSecretEdit->text();
        m_shownPane.totp = isTOTPEnabled();
        // The fields empty themselves once a password is sent; this says that it was taken.
        if (passwordChanged)
            m_passwordConfirmation->setText(tr("The password of %1 has been changed.").arg(user->username()));
    }
    if (!sentPassword.isEmpty() && user->username() == m_window->getLoggedinUsername() && m_passwordKeeper)
        m_passwordKeeper(sentPassword);
}

// onUserChanged has already moved the snapshot to the values that were now refused. Without a
// refill they would count as stored, and entering the same values again would send nothing.
void GroupUserDialogUsers::onRxModifyUserError()
{
    // The pane shows what the server has again.
    if (const GuiUserPtr selected = m_window->selectedUser(); selected && !m_window->isCreating())
        m_window->setupEditUser(selected);
}

// Keeps addresses unique among the users in the model before the edit is sent. The user's own
// record is passed over, and an empty address is not checked, so several users may have none. On a
// clash the field goes back to the record's address and no edit is sent.
void GroupUserDialogUsers::onEditEmail()
{
    const GuiUserPtr selected = m_window->selectedUser();
    if (!selected || !m_window->model())
        return;
    const QString address = m_userEmailEdit->text();
    if (!address.isEmpty()) {
        for (const auto& user : m_window->model()->usersFromEmail(address)) {
            if (user->username() == selected->username())
                continue;
            Gui::ErrorAlert::runErrorAlertWithTitle(
                m_window->services(), tr("Invalid Email Address"),
                tr("Email address %1 is already in use by %2").arg(address, user->username()), QString());
            m_userEmailEdit->setText(selected->emailAddress());
            return;
        }
    }
    onUserChanged();
}

// Applies a new sign-in method at once. Going from 1 to 0 means that the user has no password yet,
// so the pane asks for one and the window is held on this user until setNewPassword has run. A
// change in another direction lifts that hold.
void GroupUserDialogUsers::onEditAuthentication()
{
    const GuiUserPtr selected = m_window->selectedUser();
    const int chosen = selectedAuthenticationMethod();
    if (selected && chosen != selected->authentication()) {
        if (selected->authentication() == KerberosMethod && chosen != KerberosMethod) {
            // A disabled widget does not take the focus, so the field is enabled first.
            m_window->passwordEdit()->setEnabled(true);
            m_window->passwordEdit()->setFocus();
            setIsNeedSetPassword(true);
        } else {
            setIsNeedSetPassword(false);
        }
        onUserChanged();
    }
    // Done even when the choice equals the stored method, so the fields follow the pop-up after
    // someone changes it and then changes it back.
    const bool password = chosen != KerberosMethod;
    m_window->passwordEdit()->setEnabled(password);
    m_window->verifyPasswordEdit()->setEnabled(password);
    m_setPasswordButton->setEnabled(password && m_setPasswordButton->isEnabled());
}

void GroupUserDialogUsers::onEditRestrictions()
{
    QComboBox* popup = m_window->userRestrictionsEdit();
    const QString description =
        m_window->model() ? m_window->model()->restrictionsDescription(popup->currentText()) : QString();
    // The description of the chosen profile is shown twice, as tool tip and as text; without a
    // model both are emptied.
    popup->setToolTip(description);
    m_window->restrictionsInfo()->setText(description);
    onUserChanged();
}

// Locks or unlocks the controls that lead away from the shown user, so a user switched from
// Kerberos is not left behind without a password. The flag is set first, so code called from here
// already reads the new state.
void GroupUserDialogUsers::setIsNeedSetPassword(bool need)
{
    m_isNeedSetPassword = need;
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_window->scUserTree()->button(0), m_window->scUserTree()->button(1), m_window->addGroupButton(),
             m_window->addUserButton(), m_window->sfGroupTree(), m_window->sfUserTree(),
             m_window->groupView(), m_window->hideInactiveUsersButton(), m_window->saveGroupButton(),
             m_window->saveUserButton(), m_window->resetRestrictionsButton()})
        control->setEnabled(!need);
    // The loop has enabled all these controls without regard to the selection, so the window works
    // out its buttons afresh. During a creation that is left out.
    if (!need && !m_window->isCreating())
        m_window->updateSuitableButtons();
    // Comes after the window's own update, so the page switch follows need whatever that update
    // did.
    m_window->userEditSegmentedControl()->setEnabled(!need);
}

// ---- passwords ----------------------------------------------------------------------------------

void GroupUserDialogUsers::onPasswordTextChanged()
{
    QLineEdit* passwordEdit = m_window->passwordEdit();
    // isValidPassword stands first because it also renews the messages, which must happen on each
    // keystroke. The final comparison is still needed: with "abc" typed and the second field empty
    // the password is valid so far, but the button must stay off.
    m_setPasswordButton->setEnabled(isValidPassword() && passwordEdit->isEnabled() &&
                                    passwordEdit->text() == m_window->verifyPasswordEdit()->text());
}

// Checks the two fields and writes the reason for a refusal into the warning label. Old messages
// go first, including the confirmation of an earlier change. The order decides which message
// appears: an empty password, then a mismatch, then the server's pattern.
bool GroupUserDialogUsers::isValidPassword()
{
    m_passwordConfirmation->clear();
    m_passwordWarning->clear();
    const QString typed = m_window->passwordEdit()->text();
    const QString verify = m_window->verifyPasswordEdit()->text();
    if (typed.isEmpty()) {
        if (!verify.isEmpty())
            m_passwordWarning->setText(tr("Please enter a password"));
        return false;
    }
    // An empty second field is not reported as a mismatch, since the person has not got that far
    // yet. The pattern is then checked on the first field alone.
    if (typed != verify && !verify.isEmpty()) {
        m_passwordWarning->setText(tr("Passwords do not match"));
        return false;
    }
    const auto& model = m_window->model();
    // An empty pattern means that there is no strength rule. Without a warning text to go with the
    // pattern the general message is shown alone.
    if (model && !model->passwordRegex().isEmpty() &&
        !AdminChecks::matchesWhole(model->passwordRegex(), typed)) {
        const QString warning = model->passwordRegexWarning();
        m_passwordWarning->setText(warning.isEmpty() ? tr("Password is not strong enough")
                                                     : tr("Password is not strong enough:\r%1").arg(warning));
        return false;
    }
    return true;
}

// Sends the typed password for the selected user and ends the hold set by onEditAuthentication.
// Two empty fields send nothing, and fields that differ put the sign-in pop-up back to the stored
// method.
void GroupUserDialogUsers::setNewPassword()
{
    const GuiUserPtr selected = m_window->selectedUser();
    QLineEdit* passwordEdit = m_window->passwordEdit();
    QLineEdit* verifyEdit = m_window->verifyPasswordEdit();
    if (m_window->isCreating()) {
        // The pane still names the user shown before the creation: a password typed now is not theirs.
        passwordEdit->clear();
        verifyEdit->clear();
        return;
    }
    if (!selected) {
        chooseAuthentication(0);
    } else if (passwordEdit->text() == verifyEdit->text()) {
        if (!passwordEdit->text().isEmpty()) {
            auto values = GuiUser::create();
            values->updateFrom(*selected);
            // The values start from the record and not from the pane, so other unsent edits do not
            // go out here. The method is taken from the form, so that it goes together with the
            // password it needs.
            values->setAuthentication(selectedAuthenticationMethod());
            values->setPassword(passwordEdit->text());
            modifyUser(selected, values);
            // Typed once, sent once: the fields do not keep it.
            passwordEdit->clear();
            verifyEdit->clear();
        }
    } else {
        chooseAuthentication(selected->authentication());
    }
    const bool password = selectedAuthenticationMethod() != KerberosMethod;
    passwordEdit->setEnabled(password);
    verifyEdit->setEnabled(password);
    // clear() does not emit textEdited, so onPasswordTextChanged does not run and the button has
    // to be switched off here.
    m_setPasswordButton->setEnabled(false);
    setIsNeedSetPassword(false);
}

// ---- two-factor ---------------------------------------------------------------------------------

bool GroupUserDialogUsers::supportsTOTP() const
{
    return m_window->connection() && m_window->connection()->supportsTOTP();
}

// Sets the state for a stored or switched-off secret: the field is locked and emptied whatever
// enabled says. A caller that has a secret to show must put it in after this call, as onEnable2fa
// does.
void GroupUserDialogUsers::setup2faControls(bool enabled)
{
    m_totpSecretEdit->setEnabled(false);
    m_email2faTickbox->setEnabled(enabled);
    m_totpActionButton->setEnabled(enabled);
    setLabelEnabled(m_totpSecretLabel, enabled);
    m_totpSecretEdit->clear();
    m_totpMessage->clear();
}

// Chooses the hint in the secret field and the message below it. The mask appears only for a
// stored secret in a locked field; in an unlocked one the hint asks for input. It reads the
// selected user, so the selection must be up to date.
void GroupUserDialogUsers::updateTOTPSecretDisplay()
{
    const GuiUserPtr selected = m_window->selectedUser();
    const bool stored = selected && selected->totpEnabled() && !m_totpSecretEdit->isEnabled();
    m_totpSecretEdit->setPlaceholderText(stored ? totpMask() : tr("2 Factor Authentication Secret"));
    // A locked field takes no input, so there is nothing to judge. A message already shown stays;
    // setup2faControls is what clears it.
    if (!m_totpSecretEdit->isEnabled())
        return;
    const QString text = m_totpSecretEdit->text();
    if (text.isEmpty())
        m_totpMessage->setText(tr("Paste or type your 2FA secret"));
    else if (TOTPActionHandler::isValidSecret(text))
        m_totpMessage->clear();
    else
        m_totpMessage->setText(tr("Invalid secret"));
}

// Tells whether the pane stands for working two-factor sign-in. With the box ticked, an empty
// field counts as on only if the user already has it enabled, because the stored secret then stays
// in force. Any other text, and an empty field for a user without it, has to pass isValidSecret.
bool GroupUserDialogUsers::isTOTPEnabled() const
{
    if (!m_window->enable2faTickbox()->isChecked())
        return false;
    const GuiUserPtr selected = m_window->selectedUser();
    const QString text = m_totpSecretEdit->text();
    if (text.isEmpty() && selected && selected->totpEnabled())
        return true;
    return TOTPActionHandler::isValidSecret(text);
}

// The order matters: setup2faControls empties the field, then a fresh secret goes in, then the
// edit is sent. Unticking leaves the field empty, so secret and switch both go out as off. Ticking
// again makes a new secret and does not bring back the former one.
void GroupUserDialogUsers::onEnable2fa()
{
    const bool on = m_window->enable2faTickbox()->isChecked();
    setup2faControls(on);
    if (on)
        m_totpSecretEdit->setText(QString::fromStdString(Net::TOTPGenerator::generateSecret()));
    updateTOTPSecretDisplay();
    onUserChanged();
}

// The message is renewed in each case, but only a valid secret in an unlocked field is sent. A
// half-typed one stays in the field to be finished.
void GroupUserDialogUsers::onEditTotpSecret()
{
    updateTOTPSecretDisplay();
    if (m_totpSecretEdit->isEnabled() && TOTPActionHandler::isValidSecret(m_totpSecretEdit->text()))
        onUserChanged();
}

void GroupUserDialogUsers::onTotpAction()
{
    // The menu's items run after its loop has returned: the handler outlives it, or they would never run.
    if (!m_totpActions)
        m_totpActions = new TOTPActionHandler(this, this);
    m_totpActions->runAt(QPoint(0, 0), m_totpActionButton);
}

// setText emits neither textEdited nor editingFinished, so the message and the sending are both
// called for here.
void GroupUserDialogUsers::setTotpSecret(const QString& secret)
{
    m_totpSecretEdit->setText(secret);
    updateTOTPSecretDisplay();
    onUserChanged();
}

void GroupUserDialogUsers::sendTOTPemail()
{
    if (const GuiUserPtr selected = m_window->selectedUser())
        sendTOTPemailTo(selected->username());
}

void GroupUserDialogUsers::sendTOTPemailTo(const QString& username)
{
    auto* connection = m_window->connection();
    if (!connection)
        return;
    auto task = DavClient::SendTOTPemailTask::create(connection->client(), utf8(username));
    m_window->startTask(task, std::make_shared<SendTOTPemailMonitor>(m_window, task));
}

// ---- creating a user ----------------------------------------------------------------------------

void GroupUserDialogUsers::onAddUser()
{
    const auto& model = m_window->model();
    if (!model || m_window->isCreating())
        return;
    // Set before the pages and pop-ups change. From here on onUserChanged returns early, so
    // nothing below can be taken for an edit of the user shown before.
    m_window->setIsCreating(true);
    m_creatingUser = GuiUser::create();
    m_creatingUser->setUsername(creatingUserIdentifier());
    m_creatingGroups.clear();
    m_window->selectDetailView(m_window->userTabView());
    m_window->userPages()->setCurrentIndex(GroupUserDialog::CreationPage);
    {
        // Blocked so that the move to the details page does not run the window's handler for a
        // page change in the middle of the set-up.
        const QSignalBlocker block(m_window->userEditSegmentedControl());
        m_window->userEditSegmentedControl()->setCurrentIndex(GroupUserDialog::DetailsPage);
    }
    // The delegate is set before setup and updateButtons, so a report on the form's validity from
    // either has somewhere to go.
    m_createUserController->setDelegate(this);
    const GuiGroupPtr selectedGroup = m_window->selectedGroup();
    const auto known = selectedGroup ? model->groupFromName(selectedGroup->name()) : nullptr;
    m_createUserController->setup(model, known && known->isAdmin(), supportsTOTP());
    m_createUserController->enableSharing(m_window->connection() && m_window->connection()->serverCanShare());
    // A new user's record carries the default profile, and the pop-up says so.
    {
        // Where no profile of that name is offered the pop-up shows the name without an item.
        QComboBox* popup = m_window->userRestrictionsEdit();
        const QSignalBlocker block(popup);
        popup->setPlaceholderText(QStringLiteral("default"));
        // Where the profile is not offered findText gives -1, and a pop-up without a current item
        // shows its placeholder text.
        popup->setCurrentIndex(popup->findText(QStringLiteral("default")));
    }
    // Gives the placeholder its first group in the local model alone; no task is started. The
    // selected group is used if there is one, otherwise "users" if it exists and does not hold the
    // record yet.
    if (selectedGroup)
        model->addToGroup(selectedGroup->name(), m_creatingUser);
    else if (const auto users = model->groupFromName(QStringLiteral("users"));
             users && !model->isObject(*m_creatingUser, *users, false))
        model->addToGroup(QStringLiteral("users"), m_creatingUser);
    // Both data sources get the model first and then the user or group to look up in it; the
    // chooser is refreshed once all of that is in place.
    m_window->userGroupDataSource().setModel(model);
    m_window->groupMemberDataSource().setModel(model);
    m_window->userGroupDialog()->setDelegate(&m_window->userGroupDataSource());
    m_window->userGroupDataSource().setUser(m_creatingUser);
    m_window->groupMemberDataSource().setGroup(selectedGroup);
    m_window->userGroupDialog()->refresh();
    m_window->updateSuitableButtons();
    m_createUserController->updateButtons();
}

// Answers a change in the creation form. Saving also waits for running tasks, so a second press
// cannot send the same user twice while the first is under way. The default mark follows the form
// alone.
void GroupUserDialogUsers::createUserController(CreateUserController*, bool isValid)
{
    m_window->saveUserButton()->setEnabled(isValid && !m_window->isBusy());
    m_window->saveUserButton()->setDefault(isValid);
}

GuiUserPtr GroupUserDialogUsers::userWithEmail(const QString& address)
{
    return m_window->model() ? m_window->model()->userFromEmail(address) : nullptr;
}

bool GroupUserDialogUsers::createFormHasText() const
{
    return m_createUserController->hasText();
}

// Sends the creation form as two tasks: one creates the user in a primary group, the other adds
// the remaining groups. The placeholder and the form stay until the reply, so a refused creation
// can be corrected and sent again.
void GroupUserDialogUsers::onSaveNewUser()
{
    auto* connection = m_window->connection();
    if (!m_creatingUser || !connection || !m_createUserController->isValid())
        return;
    const auto& chosen = m_window->userGroupDataSource().getDestination();
    std::vector<GuiGroupPtr> groups;
    // The chooser holds the model's own records: found again by identity.
    for (const auto& object : chosen)
        for (const auto& group : m_window->model()->groups())
            if (group.get() == object.get())
                groups.push_back(group);
    const GuiGroupPtr selectedGroup = m_window->selectedGroup();
    GuiGroupPtr primary;
    // With B selected and A, B, C chosen, B becomes the primary group and A and C remain to be
    // joined. If the selected group was not chosen, the first chosen one is primary. With nothing
    // chosen it is the selected group, and without that the name "users" below.
    if (auto it = std::find(groups.begin(), groups.end(), selectedGroup);
        selectedGroup && it != groups.end()) {
        primary = *it;
        groups.erase(it);
    } else if (!groups.empty()) {
        primary = groups.front();
    } else {
        primary = selectedGroup;
    }
    // Kept for removeTempUser, which puts the created user into these groups in the local model
    // once the reply is there.
    m_creatingGroups = groups;
    const QString primaryName = primary ? primary->name() : QStringLiteral("users");
    CreateUserController& form = *m_createUserController;
    auto user = GuiUser::create();
    user->setUsername(form.username());
    user->setPassword(form.password());
    user->setFullName(form.fullName());
    user->setEmailAddress(form.emailAddress());
    user->setLevel(form.level());
    user->setAuthentication(form.authentication());
    user->setInactive(false);
    user->setSharingEnabled(form.sharingEnabled());
    // Fixed, and the same profile that onAddUser shows in the pop-up.
    user->setRestrictions(QStringLiteral("default"));
    user->setTotpEnabled(form.totpEnabled());
    user->setTotpSecret(form.totpSecret());
    std::function<void()> followUp;
    if (form.shouldEmailTotpSecret())
        // Named now: the set-up goes to the new user whoever is shown when the server has answered.
        followUp = [users = QPointer<GroupUserDialogUsers>(this), name = user->username()] {
            // The QPointer turns null if this object is deleted before the server answers, so a
            // late reply then sends no mail.
            if (users)
                users->sendTOTPemailTo(name);
        };
    // The creation is started before the group task, because that one names a user who exists only
    // after the first has succeeded.
    auto create =
        DavClient::CreateUserTask::create(connection->client(), utf8(primaryName), user->toUserInfo());
    m_window->startTask(create, std::make_shared<CreateUserMonitor>(m_window, create, followUp));
    std::vector<std::string> join;
    for (const auto& group : groups)
        join.push_back(utf8(group->name()));
    auto groupsTask =
        DavClient::ModifyUserGroupsTask::create(connection->client(), utf8(user->username()), {}, join);
    m_window->startTask(groupsTask, std::make_shared<ModifyUserGroupsMonitor>(m_window, groupsTask));
}

// Takes a created user from the reply into the model, with the password and secret blanked as for
// a modify reply. The groups are those that the server names. With no creation form open the model
// is all that changes.
void GroupUserDialogUsers::addCreatedUser(const AdminHttpInterface::UserMemberInfo& reply)
{
    const auto& model = m_window->model();
    if (!model)
        return;
    const auto user = GuiUser::initWithUser(reply.getUser());
    user->setPassword(QString());
    user->setTotpSecret(QString());
    NorvikLog(3, "Created user {}", user->username());
    model->addUser(user);
    for (const auto& name : reply.getGroups())
        model->addToGroup(Gui::OCUtils::stringToNSString(name), user);
    if (m_creatingUser)
        onRxCreateUser(user);
}

// Ends the creation and shows the new user. The placeholder goes first, so the calls after it no
// longer find a creation under way. The second tree button is checked before the selection, so the
// tree is switched by the time the user is selected.
void GroupUserDialogUsers::onRxCreateUser(const GuiUserPtr& user)
{
    removeTempUser(user);
    m_window->scUserTree()->button(1)->setChecked(true);
    m_window->onClickSegmentedControl();
    m_window->userPages()->setCurrentIndex(GroupUserDialog::DetailsPage);
    m_window->selectUser(user);
    m_window->setupEditUser(user);
    // Setting an index that is already current emits no change signal. Going by way of the groups
    // page makes sure that the last call is a real change to the details page.
    m_window->userEditSegmentedControl()->setCurrentIndex(GroupUserDialog::GroupsPage);
    m_window->userEditSegmentedControl()->setCurrentIndex(GroupUserDialog::DetailsPage);
}

// The form and the placeholder are kept, so the input can be corrected and saved again. If no
// creation is open, the failure has nothing to restore here.
void GroupUserDialogUsers::onRxCreateUserError()
{
    if (!m_creatingUser)
        return;
    m_window->updateSuitableButtons();
    // Set after updateSuitableButtons, so the form's validity has the last word on the save
    // button.
    const bool valid = m_createUserController->isValid();
    m_window->saveUserButton()->setEnabled(valid);
    m_window->saveUserButton()->setDefault(valid);
}

// Ends a creation, both after success and on cancel. On success created is the server's record,
// which takes over the chosen groups; on cancel it is null and the placeholder just disappears. A
// second call does nothing, because m_creatingUser is empty by then.
void GroupUserDialogUsers::removeTempUser(const GuiUserPtr& created)
{
    if (!m_creatingUser)
        return;
    const auto& model = m_window->model();
    m_window->setIsCreating(false);
    // addCreatedUser has already added the groups named in the reply, so membership is checked
    // first to avoid a double entry.
    if (created && model)
        for (const auto& group : m_creatingGroups)
            if (!model->isObject(*created, *group, false))
                model->addToGroup(group->name(), created);
    if (model) {
        // Taken out of its groups while the record still exists, then deleted by name.
        // m_creatingUser is dropped only after that, since it is still read here.
        model->removeFromAllGroups(*m_creatingUser);
        model->deleteUser(creatingUserIdentifier());
    }
    m_creatingUser.reset();
    m_window->userPages()->setCurrentIndex(GroupUserDialog::DetailsPage);
    m_window->customSelectAndReload();
    m_creatingGroups.clear();
    // Returns to what fits the selection: the group page for a group, the empty page for nothing.
    // With a user selected the user page is already in front.
    if (m_window->selectedGroup())
        m_window->selectDetailView(m_window->groupTabView());
    else if (!m_window->selectedUser())
        m_window->selectDetailView(m_window->emptyTab());
    m_window->updateSuitableButtons();
}

// The null record skips the transfer of groups, so nothing of the creation stays in the model. No
// task is started, since the server has not been told of a user yet.
void GroupUserDialogUsers::cancelCreatingUser()
{
    removeTempUser(nullptr);
}

// ---- deleting and resetting ---------------------------------------------------------------------

void GroupUserDialogUsers::onDelete()
{
    NorvikLog(3, "onDelete");
    if (m_window->isCreating()) {
        m_window->cancelOrShowWarningForCreating();
        return;
    }
    const GuiUserPtr selected = m_window->selectedUser();
    auto* connection = m_window->connection();
    const auto* alerts = m_window->services().alerts;
    if (!selected || !connection || !alerts)
        return;
    Platform::AlertRequest request;
    // The signed-in user gets an explanation with Cancel as its one button, and no task can follow
    // from it.
    if (selected->username() == m_window->getLoggedinUsername()) {
        request.title = tr("You can not delete yourself");
        request.message =
            tr("You are attempting to delete yourself.\nIf you really want to do this then please "
               "disconnect and reconnect as a different user with administrator permissions");
        request.buttons = {tr("Cancel")};
        request.objectName = QStringLiteral("deleteYourselfAlert");
        m_window->services().alerts->run(request);
        return;
    }
    request.title = QStringLiteral("Delete User");
    request.message = QStringLiteral("Are you sure you want to delete user '%1'?").arg(selected->username()) +
                      QStringLiteral("\n\nYou should only delete a user who has never accessed VelLox...") +
                      QStringLiteral(" it is normally better to flag the user as inactive.");
    request.buttons = {tr("Delete"), tr("Cancel")};
    request.defaultButton = 1; // Return keeps the user
    request.objectName = QStringLiteral("deleteUserAlert");
    // Buttons are counted from 0, so Delete is 0 and Cancel is 1. Any result other than 0 keeps
    // the user.
    if (m_window->services().alerts->run(request).button != 0)
        return;
    // The model is left alone here. The user disappears in onRxDeleteUser, so a refused deletion
    // leaves the list as it was.
    auto task = DavClient::DeleteUserTask::create(connection->client(), utf8(selected->username()));
    m_window->startTask(task, std::make_shared<DeleteUserMonitor>(m_window, task));
}

void GroupUserDialogUsers::onRxDeleteUser(const QString& name)
{
    const auto& model = m_window->model();
    if (!model)
        return;
    // The selection is dropped while the record still exists, so the view does not hold on to a
    // user who is gone when the search below runs again.
    m_window->groupView()->selectionModel()->clearSelection();
    model->deleteUser(name);
    m_window->onSearch(nullptr);
}

// Asks first and then starts a reset task. The user is read before the question and used after it,
// so the reset goes to the one who was selected when the command was given.
void GroupUserDialogUsers::onReset()
{
    const GuiUserPtr selected = m_window->selectedUser();
    auto* connection = m_window->connection();
    if (!selected || !connection || !m_window->services().alerts)
        return;
    Platform::AlertRequest request;
    request.title = tr("Reset User");
    request.message =
        tr("This resets the counters for number of invalid logins and for downloaded documents.\n\n"
           "Invalid logins will reset themselves after 20 minutes.\n\nDownloads will reset the daily "
           "count tomorrow but the user may be prevented from further downloads if they have reached "
           "the weekly or monthly limit");
    request.buttons = {tr("Reset"), tr("Cancel")};
    request.objectName = QStringLiteral("resetUserAlert");
    if (m_window->services().alerts->run(request).button != 0)
        return;
    auto task = DavClient::ResetUserTask::create(connection->client(), utf8(selected->username()));
    m_window->startTask(task, std::make_shared<ResetUserMonitor>(m_window, task));
}

void GroupUserDialogUsers::onRxResetUser(const QString& name)
{
    const QString title = tr("Reset User");
    const QString subtitle = tr("User %1 has been reset").arg(name);
    const QString body =
        tr("The counters for number of invalid logins and downloaded documents have been reset for %1")
            .arg(name);
    NorvikLog(5, "{}: {}", title, subtitle);
    Platform::Notifications* notifications = m_window->services().notifications;
    if (!notifications)
        return;
    // The delayed call holds copies of the texts and the notifications pointer but nothing of this
    // object, so it also works if the window has closed in the meantime. The notifications service
    // itself has to outlive the delay.
    m_window->services().mainThread->postAfter(
        std::chrono::milliseconds(ResetNotificationDelayMs),
        [notifications, title, subtitle, body] { notifications->post(title, subtitle, body); });
}

// ---- bulk import --------------------------------------------------------------------------------

void GroupUserDialogUsers::onBulkImport()
{
    const auto* dialogs = m_window->services().fileDialogs;
    if (!dialogs || m_window->isCreating())
        return;
    Platform::FileDialogRequest request;
    request.kind = Platform::FileDialogRequest::Kind::OpenFile;
    request.title = tr("Bulk Import");
    request.directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.nameFilters = {tr("Comma-separated values (*.csv)")};
    request.objectName = QStringLiteral("bulkImportPanel");
    const QStringList paths = m_window->services().fileDialogs->run(m_window, request);
    if (paths.isEmpty())
        return;
    const QString error = filePanelDidEnd(paths.front());
    // An empty text means that the import was submitted, declined or not possible, and calls for
    // no box here. It is tested before the window is used again, because a submitted import has
    // already asked the window to close.
    if (error.isEmpty() || !m_window->services().alerts)
        return;
    Platform::AlertRequest alert;
    alert.title = tr("Invalid CSV");
    alert.message = error;
    alert.buttons = {tr("Cancel")};
    alert.objectName = QStringLiteral("invalidCsvAlert");
    m_window->services().alerts->run(alert);
}

// Reads the file, asks for confirmation and starts the tasks for all its records. The result is
// the text of a fault in the file, and is empty in all other cases. Nothing is sent unless the
// whole file parsed without an error.
QString GroupUserDialogUsers::filePanelDidEnd(const QString& path)
{
    const auto& model = m_window->model();
    auto* connection = m_window->connection();
    if (!model || !connection)
        return QString();
    QFile file(path);
    // A file that cannot be opened is treated like an empty one and left to the parser.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const BulkImportFile parsed = BulkImportFile::parse(bytes, *model, m_window->getLoggedinUsername());
    if (!parsed.error.isEmpty()) {
        NorvikLog(9, "Invalid CSV:{}", parsed.error);
        // The first fault leads; the others follow once each.
        if (parsed.errors.size() > 1)
            return parsed.error + QLatin1String("\n\n") + tr("Also wrong:") + QLatin1Char('\n') +
                   parsed.errors.mid(1).join(QLatin1Char('\n'));
        return parsed.error;
    }
    auto* alerts = m_window->services().alerts;
    if (!alerts)
        return QString();
    Platform::AlertRequest confirm;
    confirm.title = tr("Numbers of Records Pending");
    confirm.message = tr("Adds\t\t: %1\nAmends\t: %2\nDeletes\t: %3\nDisables\t: %4\n\n")
                          .arg(parsed.adds)
                          .arg(parsed.amends)
                          .arg(parsed.deletes)
                          .arg(parsed.disables);
    confirm.buttons = {tr("OK"), tr("Cancel")};
    confirm.objectName = QStringLiteral("bulkImportSummaryAlert");
    if (alerts->run(confirm).button != 0)
        return QString();

    // Edits typed into the pane go before the file's records, not over them afterwards.
    onUserChanged();
    m_import = std::make_shared<BulkImportRun>();
    // Each outcome callback shares ownership of the run. It therefore stays alive for late replies
    // even after finishImport has let go of m_import.
    const auto run = m_import;
    // Records the end of one request. It keeps an index and not a reference, because requests
    // grows with each record and may move its elements while earlier tasks are already running.
    const auto outcome = [run](std::size_t index) -> RequestOutcome {
        return [run, index](const QString& error) {
            auto& request = run->requests[index];
            request.ended = true;
            request.error = error;
        };
    };
    const auto client = connection->client();
    for (const BulkImportRecord& record : parsed.records) {
        const std::string name = utf8(record.userid);
        // Adds a request in its initial state and returns its index, 0 for the first. This must
        // come before the task starts, so that the entry exists when the outcome is reported.
        const auto add = [&](const QString& kind) {
            run->requests.push_back({record.line, record.userid, kind, false, false, QString()});
            return run->requests.size() - 1;
        };
        if (record.type == BulkImportRecord::Type::Delete) {
            auto task = DavClient::DeleteUserTask::create(client, name);
            const auto index = add(QStringLiteral("deleteUser"));
            m_window->startTask(task, std::make_shared<DeleteUserMonitor>(m_window, task, outcome(index)));
            continue;
        }
        const auto user = BulkImportFile::userFor(record, *model);
        bool first = false;
        std::shared_ptr<CreateUserMonitor> creationMonitor;
        if (record.type == BulkImportRecord::Type::Add) {
            // The first group goes into the creation itself, so an added record needs at least
            // one; front() on an empty list is not allowed.
            auto task =
                DavClient::CreateUserTask::create(client, utf8(record.groups.front()), user->toUserInfo());
            const auto index = add(QStringLiteral("createUser"));
            first = true;
            creationMonitor = std::make_shared<CreateUserMonitor>(m_window, task, nullptr, outcome(index));
            m_window->startTask(task, creationMonitor);
        } else {
            auto task = DavClient::ModifyUserTask::create(client, name, user->toUserInfo());
            const auto index = add(QStringLiteral("modifyUser"));
            m_window->startTask(
                task, std::make_shared<ModifyUserMonitor>(m_window, task, QString(), outcome(index)));
        }
        if (record.groups.size() < 2)
            continue;
        std::vector<std::string> join;
        // For a new user with the groups staff, sales and audit, staff went with the creation and
        // this collects sales and audit. With a single group there is no second request.
        for (int i = 1; i < record.groups.size(); ++i)
            join.push_back(utf8(record.groups[i]));
        auto task = DavClient::ModifyUserGroupsTask::create(client, name, {}, join);
        const auto index = add(QStringLiteral("modifyUserGroups"));
        auto monitor = std::make_shared<ImportModifyUserGroupsMonitor>(m_window, task, outcome(index));
        // Ties the group task to the creation it depends on, before that task is started. If the
        // creation fails the group request may never end, which finishImport counts as skipped.
        if (first)
            creationMonitor->setDependent(task);
        m_window->startTask(task, monitor);
    }
    if (alerts) {
        Platform::AlertRequest submitted;
        submitted.title = tr("Bulk Load");
        submitted.message =
            tr("The request to update your users has been submitted\n\nA summary follows when the "
               "server has answered every request.");
        submitted.buttons = {tr("OK")};
        submitted.objectName = QStringLiteral("bulkLoadAlert");
        // The summary waits for this box: shown from inside it, it would stand above the box that
        // announces it.
        m_submitting = true;
        // The box runs its own event loop, so replies can arrive while it is open. allTasksEnded
        // ignores them as long as m_submitting is set.
        alerts->run(submitted);
        m_submitting = false;
        // A request left behind a failed creation never ends: the window's idle state says all are done.
        if (m_import && !m_window->isBusy())
            finishImport();
    }
    m_window->onClose();
    return QString();
}

void GroupUserDialogUsers::allTasksEnded()
{
    // Does nothing when no import is under way, so ordinary tasks end without a summary.
    if (m_import && !m_submitting)
        finishImport();
}

void GroupUserDialogUsers::finishImport()
{
    // m_import is emptied before anything else. The summary box below runs an event loop, and
    // another allTasksEnded from inside it then finds no import and cannot show a second summary.
    const auto run = std::exchange(m_import, nullptr);
    // By now all tasks are over, so a request that has not ended was not carried out. It is marked
    // as skipped, apart from those that ended with an error.
    for (auto& request : run->requests)
        if (!request.ended)
            request.skipped = true;
    // The import changed the records under the pane: it shows them as the server now has them.
    if (const GuiUserPtr selected = m_window->selectedUser(); selected && m_window->model() && !m_window->isCreating())
        if (const GuiUserPtr now = m_window->model()->userFromUsername(selected->username()))
            m_window->setupEditUser(now);
    // The pane has been refilled by now, so without an alert service only the summary is lost.
    if (!m_window->services().alerts)
        return;
    Platform::AlertRequest summary;
    summary.style = run->anyFailed() ? Platform::AlertStyle::Warning : Platform::AlertStyle::Informational;
    summary.title = tr("Bulk Import Finished");
    // The window closes by itself after an import: the last box says so, and where to look again.
    summary.message = run->summary() + QLatin1String("\n\n") +
                      tr("Users and Groups closes now. Please reopen Users and Groups to confirm your changes.");
    summary.buttons = {tr("OK")};
    summary.objectName = QStringLiteral("bulkImportResultAlert");
    m_window->services().alerts->run(summary);
}

} // namespace VelLox::App
