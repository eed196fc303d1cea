#pragma once

#include "app/admin/GroupModel.h"
#include "app/admin/TOTPActionHandler.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace VelLox::App {

class CreateUserController;

// The owner of the new-user form (the Users-and-Groups window). Main thread.
class CreateUserControllerDelegate
{
public:
    virtual ~CreateUserControllerDelegate() = default;
    // Told after every change.
    virtual void createUserController(CreateUserController* form, bool isValid) = 0;
    // The user that already has this address, or null.
    virtual GuiUserPtr userWithEmail(const QString& address) = 0;
    virtual void sendTOTPemail() = 0;
};

// The new-user form: checks the values as they are typed, shows the first problem and tells its delegate
// whether they may be saved. The window places this widget in its creation page. Main thread.
class CreateUserController : public QWidget, public TOTPActionDelegate
{
    Q_OBJECT

public:
    explicit CreateUserController(QWidget* parent = nullptr);

    void setDelegate(CreateUserControllerDelegate* delegate) { m_delegate = delegate; }
    // Prepares the form for a new user: every field emptied. `fullOnly`: the level cannot be chosen.
    void setup(const GroupModelPtr& model, bool fullOnly, bool enableTOTP);
    void enableSharing(bool enable);
    QWidget* view() { return this; }

    // The values as typed.
    QString username() const;
    QString password() const;
    QString fullName() const;
    QString emailAddress() const;
    int level() const;
    int authentication() const { return selectedAuthenticationMethod(); }
    int selectedAuthenticationMethod() const;
    bool sharingEnabled() const;
    bool totpEnabled() const;
    QString totpSecret() const;
    bool shouldEmailTotpSecret() const;
    // Whether any of login name, password, full name or e-mail address holds text.
    bool hasText() const;

    // Runs the checks, shows the first problem; true when the values may be saved.
    bool isValid();
    void updateButtons();
    void onEnable2fa();
    void onTotpAction();

    // TOTPActionDelegate
    bool isCreatingUser() const override { return true; }
    QLineEdit* totpTextField() const override { return m_totpSecretEdit; }
    void setTotpSecret(const QString& secret) override;
    void sendTOTPemail() override;

    QLineEdit* userNameEdit() const { return m_userNameEdit; }
    QLineEdit* userFullNameEdit() const { return m_userFullNameEdit; }
    QLineEdit* userEmailEdit() const { return m_userEmailEdit; }
    QLineEdit* userPasswordEdit() const { return m_userPasswordEdit; }
    QLineEdit* userPasswordVerifyEdit() const { return m_userPasswordVerifyEdit; }
    QComboBox* userAuthentication() const { return m_userAuthentication; }
    QComboBox* userLevelEdit() const { return m_userLevelEdit; }
    QLabel* userLevelPrompt() const { return m_userLevelPrompt; }
    QCheckBox* enableSharingButton() const { return m_enableSharingButton; }
    QLabel* warningMessage() const { return m_warningMessage; }
    QCheckBox* enable2faTickbox() const { return m_enable2faTickbox; }
    QCheckBox* email2faTickbox() const { return m_email2faTickbox; }
    QToolButton* totpActionButton() const { return m_totpActionButton; }
    QLineEdit* totpSecretEdit() const { return m_totpSecretEdit; }
    QLabel* totpSecretLabel() const { return m_totpSecretLabel; }

private:
    void setupControls();
    bool check();

    CreateUserControllerDelegate* m_delegate = nullptr;
    GroupModelPtr m_model;
    bool m_isAdmin = false;
    QString m_enable2faText;

    QLineEdit* m_userNameEdit = nullptr;
    QLineEdit* m_userFullNameEdit = nullptr;
    QLineEdit* m_userEmailEdit = nullptr;
    QLineEdit* m_userPasswordEdit = nullptr;
    QLineEdit* m_userPasswordVerifyEdit = nullptr;
    QComboBox* m_userAuthentication = nullptr;
    QLabel* m_userLevelPrompt = nullptr;
    QComboBox* m_userLevelEdit = nullptr;
    QCheckBox* m_enableSharingButton = nullptr;
    QLabel* m_warningMessage = nullptr;
    QCheckBox* m_enable2faTickbox = nullptr;
    QCheckBox* m_email2faTickbox = nullptr;
    QToolButton* m_totpActionButton = nullptr;
    TOTPActionHandler* m_totpActions = nullptr;
    QLineEdit* m_totpSecretEdit = nullptr;
    QLabel* m_totpSecretLabel = nullptr;
};

// The authentication methods as the user editors offer them (item tag = method number).
void fillAuthenticationMethods(QComboBox* popup);
// Colours a label as enabled or disabled text.
void setLabelEnabled(QLabel* label, bool enabled);

} // namespace VelLox::App
