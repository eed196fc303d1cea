#pragma once

#include "app/admin/CreateUserController.h"
#include "app/admin/GroupUserDialogUserSide.h"
#include "app/admin/GroupUserMonitors.h"
#include "app/admin/TOTPActionHandler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace VelLox::AdminHttpInterface {
class UserMemberInfo;
}

namespace VelLox::App {

class GroupUserDialog;
struct BulkImportRun;

// The user side of the Users-and-Groups window: the user pane of an existing user (every change sent at
// once, the password on its own button, delete and reset), the creation of a user with the new-user form, the two-factor
// controls and the bulk import. Made by attach(), owned by the window. Main thread.
class GroupUserDialogUsers : public QObject,
                             public GroupUserDialogUserSide,
                             public CreateUserControllerDelegate,
                             public TOTPActionDelegate
{
    Q_OBJECT

public:
    // Builds the user side into the window and hands it to the window.
    static GroupUserDialogUsers* attach(GroupUserDialog* window);
    ~GroupUserDialogUsers() override;

    // GroupUserDialogUserSide
    void setupEditUser(const GuiUserPtr& user) override;
    void onUserChanged() override;
    void setIsNeedSetPassword(bool need) override;
    void enableUserLevelEdit(bool enable) override;
    int selectedAuthenticationMethod() const override;
    void updateTOTPSecretDisplay() override;
    void onAddUser() override;
    bool createFormHasText() const override;
    void cancelCreatingUser() override;
    void allTasksEnded() override;

    // Creating a user.
    void onSaveNewUser();
    void addCreatedUser(const AdminHttpInterface::UserMemberInfo& reply);
    void onRxCreateUser(const GuiUserPtr& user);
    void onRxCreateUserError();
    void removeTempUser(const GuiUserPtr& created);
    const GuiUserPtr& creatingUser() const { return m_creatingUser; }
    static const QString& creatingUserIdentifier();

    // CreateUserControllerDelegate
    void createUserController(CreateUserController* form, bool isValid) override;
    GuiUserPtr userWithEmail(const QString& address) override;

    // Two-factor (TOTPActionDelegate and the pane's controls).
    bool isCreatingUser() const override { return false; }
    QLineEdit* totpTextField() const override { return m_totpSecretEdit; }
    void setTotpSecret(const QString& secret) override;
    void sendTOTPemail() override;
    // The set-up e-mail for a named user, not the one shown.
    void sendTOTPemailTo(const QString& username);
    void setup2faControls(bool enabled);
    bool isTOTPEnabled() const;
    bool supportsTOTP() const;
    void onEnable2fa();
    void onEditTotpSecret();
    void onTotpAction();
    void onRxSendTOTPemail(const QString&) {}

    // Editing, deleting and resetting.
    void modifyUser(const GuiUserPtr& current, const GuiUserPtr& values);
    void onRxModifyUser(const ModifyUserData& data, const QString& sentPassword, bool passwordChanged);
    void onRxModifyUserError();
    void onEditEmail();
    void onEditAuthentication();
    void onEditRestrictions();
    bool isValidPassword();
    void setNewPassword();
    void onPasswordTextChanged();
    void onDelete();
    void onRxDeleteUser(const QString& name);
    void onReset();
    void onRxResetUser(const QString& name);
    bool isNeedSetPassword() const override { return m_isNeedSetPassword; }

    // Bulk import.
    void onBulkImport();
    // Reads, checks and, after confirmation, sends the file; the first error's message, or empty.
    QString filePanelDidEnd(const QString& path);

    // After the signed-in user's own password was changed here: replaces a remembered password.
    using PasswordKeeper = std::function<void(const QString& password)>;
    void setPasswordKeeper(PasswordKeeper keeper) { m_passwordKeeper = std::move(keeper); }

    CreateUserController* createUserController() const { return m_createUserController; }
    QLineEdit* userFullNameEdit() const { return m_userFullNameEdit; }
    QLineEdit* userEmailEdit() const { return m_userEmailEdit; }
    QComboBox* userAuthentication() const { return m_userAuthentication; }
    QCheckBox* enableSharingButton() const { return m_enableSharingButton; }
    QPushButton* setPasswordButton() const { return m_setPasswordButton; }
    QLabel* passwordWarning() const { return m_passwordWarning; }
    QLabel* passwordConfirmation() const { return m_passwordConfirmation; }
    QLineEdit* totpSecretEdit() const { return m_totpSecretEdit; }
    QLabel* totpSecretLabel() const { return m_totpSecretLabel; }
    QLabel* totpMessage() const { return m_totpMessage; }
    QToolButton* totpActionButton() const { return m_totpActionButton; }
    QCheckBox* email2faTickbox() const { return m_email2faTickbox; }
    QAction* resetMenuItem() const { return m_resetMenuItem; }
    QAction* resetMenu2Item() const { return m_resetMenu2Item; }
    QAction* passwordMenu2Item() const { return m_passwordMenu2Item; }
    QMenu* userMenu() const { return m_userMenu; }
    QAction* passwordMenuItem() const { return m_passwordMenuItem; }
    QAction* bulkImportMenuItem() const { return m_bulkImportMenuItem; }

    static constexpr int ResetNotificationDelayMs = 1000;
    static const QString& totpMask();

private:
    // What the user pane holds, read as onUserChanged compares it.
    struct PaneValues
    {
        QString fullName;
        QString email;
        int level = 0;
        int method = 0;
        bool share = false;
        bool inactive = false;
        QString restriction;
        QString secret;
        bool totp = false;
        bool operator==(const PaneValues&) const = default;
    };
    PaneValues readPane() const;

    explicit GroupUserDialogUsers(GroupUserDialog* window);
    void build();
    void chooseAuthentication(int method);
    void sendModify(const GuiUserPtr& current, const GuiUserPtr& values, const QString& password);
    void finishImport();

    GroupUserDialog* m_window;
    GuiUserPtr m_creatingUser;
    std::vector<GuiGroupPtr> m_creatingGroups;
    bool m_isNeedSetPassword = false;
    bool m_deleteWasCancel = false;
    PasswordKeeper m_passwordKeeper;
    std::shared_ptr<BulkImportRun> m_import;
    bool m_submitting = false;
    // The pane as filled for the shown user, or as last sent.
    PaneValues m_shownPane;

    CreateUserController* m_createUserController = nullptr;
    QLineEdit* m_userFullNameEdit = nullptr;
    QLineEdit* m_userEmailEdit = nullptr;
    QComboBox* m_userAuthentication = nullptr;
    QCheckBox* m_enableSharingButton = nullptr;
    QLabel* m_passwordWarning = nullptr;
    QLabel* m_passwordConfirmation = nullptr;
    QLineEdit* m_totpSecretEdit = nullptr;
    QLabel* m_totpSecretLabel = nullptr;
    QLabel* m_totpMessage = nullptr;
    QToolButton* m_totpActionButton = nullptr;
    TOTPActionHandler* m_totpActions = nullptr;
    QCheckBox* m_email2faTickbox = nullptr;
    QPushButton* m_setPasswordButton = nullptr;
    QAction* m_passwordMenuItem = nullptr;
    QAction* m_resetMenuItem = nullptr;
    QMenu* m_userMenu = nullptr;
    QAction* m_passwordMenu2Item = nullptr;
    QAction* m_resetMenu2Item = nullptr;
    QAction* m_bulkImportMenuItem = nullptr;
};

} // namespace VelLox::App
