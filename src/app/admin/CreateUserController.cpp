/*
 * Shows the form for a new user and checks it again after each change, telling the delegate
 * whether it can be submitted. Call setup before use: it stores the model that supplies the level
 * names, the password rule and the check for taken names, then empties the form. Edits lead to
 * updateButtons, which first enables or disables the password fields and then runs check, whose
 * rules depend on that state. Switching two-factor login on fills in a generated secret and goes
 * the same way. Without a model or delegate the checks that need them are left out.
 */
#include "app/admin/CreateUserController.h"

#include "app/admin/AdminChecks.h"
#include "guilib/widgets/WidgetImages.h"
#include "netlib/TOTPGenerator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace VelLox::App {

namespace {

// The value fillAuthenticationMethods stores with its Kerberos entry, the one method that takes no
// password.
constexpr int KerberosMethod = 1;

const QString& notAvailableSuffix()
{
    static const QString suffix = QObject::tr(" (Not available on this server)");
    return suffix;
}

} // namespace

// The number kept with each entry is the method itself and is not its index: Kerberos sits at
// index 0 with the value 1. Read currentData, as selectedAuthenticationMethod does.
void fillAuthenticationMethods(QComboBox* popup)
{
    popup->clear();
    popup->addItem(QObject::tr("Single sign-on (Kerberos)"), 1);
    popup->addItem(QObject::tr("Password"), 2);
    popup->addItem(QObject::tr("Single sign-on or password"), 3);
}

void setLabelEnabled(QLabel* label, bool enabled)
{
    label->setEnabled(enabled);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     label->palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    label->setPalette(palette);
}

CreateUserController::CreateUserController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("createUserController"));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    const auto field = [this](const QString& name, bool secure) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        if (secure)
            edit->setEchoMode(QLineEdit::Password);
        // Nothing may change a field's text until the constructor has made all the widgets,
        // because updateButtons uses the password fields, the tick boxes and the warning label.
        connect(edit, &QLineEdit::textChanged, this, [this] { updateButtons(); });
        return edit;
    };
    m_userNameEdit = field(QStringLiteral("userNameEdit"), false);
    m_userNameEdit->setPlaceholderText(tr("lower-case letters and digits"));
    m_userFullNameEdit = field(QStringLiteral("userFullNameEdit"), false);
    m_userEmailEdit = field(QStringLiteral("userEmailEdit"), false);
    m_userAuthentication = new QComboBox(this);
    m_userAuthentication->setObjectName(QStringLiteral("userAuthentication"));
    // A pop-up is read out by its value unless it has a name of its own.
    m_userAuthentication->setAccessibleName(tr("Sign-in"));
    fillAuthenticationMethods(m_userAuthentication);
    // Index 1 is the password entry. It is chosen before the signal is connected, as updateButtons
    // would otherwise run while the password fields are still null.
    m_userAuthentication->setCurrentIndex(1);
    connect(m_userAuthentication, &QComboBox::currentIndexChanged, this, [this] { updateButtons(); });
    m_userPasswordEdit = field(QStringLiteral("userPasswordEdit"), true);
    m_userPasswordVerifyEdit = field(QStringLiteral("userPasswordVerifyEdit"), true);
    m_userLevelPrompt = new QLabel(tr("Level:"), this);
    m_userLevelEdit = new QComboBox(this);
    m_userLevelEdit->setObjectName(QStringLiteral("userLevelEdit"));
    m_userLevelEdit->setAccessibleName(tr("Level"));
    m_enableSharingButton = new QCheckBox(tr("May share links"), this);
    m_enableSharingButton->setObjectName(QStringLiteral("enableSharingButton"));

    form->addRow(tr("Full name:"), m_userFullNameEdit);
    form->addRow(tr("Login name:"), m_userNameEdit);
    form->addRow(tr("Email address:"), m_userEmailEdit);
    form->addRow(tr("Sign-in:"), m_userAuthentication);
    form->addRow(tr("Password:"), m_userPasswordEdit);
    form->addRow(tr("Verify:"), m_userPasswordVerifyEdit);
    form->addRow(m_userLevelPrompt, m_userLevelEdit);
    form->addRow(QString(), m_enableSharingButton);

    m_enable2faTickbox = new QCheckBox(tr("Two-factor login"), this);
    m_enable2faTickbox->setObjectName(QStringLiteral("enable2faTickbox"));
    connect(m_enable2faTickbox, &QCheckBox::toggled, this, [this] { onEnable2fa(); });
    m_email2faTickbox = new QCheckBox(tr("Email the set-up to the user"), this);
    m_email2faTickbox->setObjectName(QStringLiteral("email2faTickbox"));
    form->addRow(QString(), m_enable2faTickbox);
    form->addRow(QString(), m_email2faTickbox);
    m_totpSecretLabel = new QLabel(tr("Secret:"), this);
    m_totpSecretEdit = field(QStringLiteral("totpSecretEdit"), false);
    m_totpSecretEdit->setPlaceholderText(tr("2 Factor Authentication Secret"));
    m_totpActionButton = new QToolButton(this);
    m_totpActionButton->setObjectName(QStringLiteral("totpActionButton"));
    m_totpActionButton->setIcon(
        Gui::WidgetImages::fromFile(QStringLiteral(":/admin/images/ellipsis-circle.svg")));
    m_totpActionButton->setToolTip(tr("Two-factor actions"));
    m_totpActionButton->setAutoRaise(true);
    connect(m_totpActionButton, &QToolButton::clicked, this, [this] { onTotpAction(); });
    auto* secretRow = new QHBoxLayout;
    secretRow->addWidget(m_totpSecretEdit, 1);
    secretRow->addWidget(m_totpActionButton);
    form->addRow(m_totpSecretLabel, secretRow);

    m_warningMessage = new QLabel(this);
    m_warningMessage->setObjectName(QStringLiteral("warningMessage"));
    // The message can contain a login name or the server's own wording. As plain text, anything in
    // it that looks like markup is shown as written.
    m_warningMessage->setTextFormat(Qt::PlainText);
    m_warningMessage->setWordWrap(true);
    QPalette warning = m_warningMessage->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x20, 0x20));
    m_warningMessage->setPalette(warning);
    form->addRow(QString(), m_warningMessage);

    // Tab order follows the order of creation, in which the login name comes first, while the form
    // shows the full name above it.
    setTabOrder(m_userFullNameEdit, m_userNameEdit);
    setTabOrder(m_userNameEdit, m_userEmailEdit);
    // The plain caption is kept so that setup can add the suffix or take it away again; adding it
    // to the current caption would repeat it at each call.
    m_enable2faText = m_enable2faTickbox->text();
    m_email2faTickbox->setChecked(true);
    // Brings the two-factor controls into line with the unticked box and runs the first check, so
    // all widgets must exist by now.
    onEnable2fa();
}

// fullOnly hides the choice of level, and enableTOTP says whether two-factor login can be ticked
// at all. The model must be stored before setupControls, which reads the level names from it.
void CreateUserController::setup(const GroupModelPtr& model, bool fullOnly, bool enableTOTP)
{
    m_model = model;
    m_isAdmin = fullOnly;
    const QString warning = model ? model->passwordRegexWarning() : QString();
    m_userPasswordEdit->setToolTip(warning);
    m_userPasswordVerifyEdit->setToolTip(warning);
    m_enable2faTickbox->setEnabled(enableTOTP);
    m_enable2faTickbox->setText(enableTOTP ? m_enable2faText : m_enable2faText + notAvailableSuffix());
    if (!enableTOTP)
        m_enable2faTickbox->setChecked(false);
    setupControls();
}

// Clearing fields that hold text sends textChanged, so the delegate may hear of an invalid form
// several times during a reset. The last report comes from onEnable2fa, when the fields are all
// empty.
void CreateUserController::setupControls()
{
    for (QLineEdit* edit : {m_userNameEdit, m_userFullNameEdit, m_userPasswordEdit, m_userPasswordVerifyEdit,
                            m_userEmailEdit})
        edit->clear();
    m_userLevelEdit->clear();
    if (m_model)
        m_userLevelEdit->addItems(m_model->levelNames());
    // With no level names the index is -1, which level() turns into 0.
    m_userLevelEdit->setCurrentIndex(m_userLevelEdit->count() ? 0 : -1);
    m_userLevelEdit->setVisible(!m_isAdmin);
    m_userLevelPrompt->setVisible(!m_isAdmin);
    m_userLevelEdit->setEnabled(!m_isAdmin);
    m_enableSharingButton->setChecked(false);
    m_email2faTickbox->setChecked(true);
    {
        // Without the blocker, unticking would run onEnable2fa here and again below. The call
        // below is needed anyway, since a box that was already unticked sends no signal.
        const QSignalBlocker block(m_enable2faTickbox);
        m_enable2faTickbox->setChecked(false);
    }
    m_totpSecretEdit->clear();
    onEnable2fa();
    if (m_userFullNameEdit->focusPolicy() != Qt::NoFocus)
        m_userFullNameEdit->setFocus();
}

void CreateUserController::enableSharing(bool enable)
{
    m_enableSharingButton->setVisible(enable);
}

QString CreateUserController::username() const
{
    return m_userNameEdit->text();
}

QString CreateUserController::password() const
{
    return m_userPasswordEdit->text();
}

QString CreateUserController::fullName() const
{
    return m_userFullNameEdit->text();
}

QString CreateUserController::emailAddress() const
{
    return m_userEmailEdit->text();
}

int CreateUserController::level() const
{
    return std::max(0, m_userLevelEdit->currentIndex());
}

int CreateUserController::selectedAuthenticationMethod() const
{
    return m_userAuthentication->currentData().toInt();
}

bool CreateUserController::sharingEnabled() const
{
    return m_enableSharingButton->isChecked();
}

bool CreateUserController::totpEnabled() const
{
    return m_enable2faTickbox->isChecked();
}

// Empty unless two-factor login is on, so a caller need not look at the tick box first.
QString CreateUserController::totpSecret() const
{
    return totpEnabled() ? m_totpSecretEdit->text() : QString();
}

// The e-mail box stays ticked while it is disabled, so its own state is not enough: two-factor
// login must be on as well.
bool CreateUserController::shouldEmailTotpSecret() const
{
    return totpEnabled() && m_email2faTickbox->isChecked();
}

// Tells whether the user has begun to fill in the form. The repeated password, the level and the
// two-factor fields do not count.
bool CreateUserController::hasText() const
{
    return !username().isEmpty() || !password().isEmpty() || !fullName().isEmpty() || !emailAddress().isEmpty();
}

// check leaves its message in the label when it fails, so the label is cleared only after a
// success.
bool CreateUserController::isValid()
{
    const bool valid = check();
    if (valid)
        m_warningMessage->clear();
    return valid;
}

// Stops at the first fault, so the order decides which message is seen. "Missing value(s)" is set
// in advance and stands for each return that sets no text of its own: an empty login name,
// password or repeated password.
bool CreateUserController::check()
{
    m_warningMessage->setText(tr("Missing value(s)"));
    const QString name = username();
    if (name.isEmpty())
        return false;
    // Tested before the general name rule so that a name such as "Anna" gets the message about
    // lower case and not the one about length and characters.
    if (name != name.toLower()) {
        m_warningMessage->setText(tr("Username must be lowercase"));
        return false;
    }
    if (!AdminChecks::isLowerCaseName(name)) {
        m_warningMessage->setText(tr("Username must be 1-30 letters or digits"));
        return false;
    }
    if (m_model && m_model->containsUser(name)) {
        m_warningMessage->setText(tr("Duplicate user"));
        return false;
    }
    const QString email = emailAddress();
    // The address is optional at this point; only two-factor login, further down, makes it
    // compulsory.
    if (!email.isEmpty()) {
        if (!AdminChecks::isValidEmailAddress(email)) {
            m_warningMessage->setText(tr("Invalid email"));
            return false;
        }
        if (const auto user = m_delegate ? m_delegate->userWithEmail(email) : nullptr) {
            m_warningMessage->setText(tr("Email address is already in use by %1").arg(user->username()));
            return false;
        }
    }
    // The enabled state stands for "this method uses a password", so updateButtons must have set
    // it for the chosen method before the check runs.
    if (m_userPasswordEdit->isEnabled()) {
        const QString typed = password();
        if (typed.isEmpty())
            return false;
        const QString rule = m_model ? m_model->passwordRegex() : QString();
        if (!rule.isEmpty() && !AdminChecks::matchesWhole(rule, typed)) {
            // A rule that is not empty can only have come from the model, so m_model is not null
            // here.
            const QString warning = m_model->passwordRegexWarning();
            m_warningMessage->setText(warning.isEmpty() ? tr("Password too weak")
                                                        : tr("Password too weak: %1").arg(warning));
            return false;
        }
        if (m_userPasswordVerifyEdit->text().isEmpty())
            return false;
        if (typed != m_userPasswordVerifyEdit->text()) {
            m_warningMessage->setText(tr("Passwords do not match"));
            return false;
        }
    }
    if (totpEnabled()) {
        const QString secret = m_totpSecretEdit->text();
        if (secret.isEmpty()) {
            m_warningMessage->setText(tr("Two factor secret is not set"));
            return false;
        }
        if (!TOTPActionHandler::isValidSecret(secret)) {
            m_warningMessage->setText(tr("Invalid two factor secret"));
            return false;
        }
        // Required whenever two-factor login is on, even if the set-up is not to be e-mailed.
        if (email.isEmpty()) {
            m_warningMessage->setText(tr("An email address is needed for Two Factor Authentication"));
            return false;
        }
    }
    return true;
}

// The password fields are switched before isValid because check skips them when they are disabled.
// With Kerberos chosen, an empty password is therefore accepted. Disabling leaves the typed text
// in place, so it is there again after switching back.
void CreateUserController::updateButtons()
{
    const bool password = selectedAuthenticationMethod() != KerberosMethod;
    m_userPasswordEdit->setEnabled(password);
    m_userPasswordVerifyEdit->setEnabled(password);
    const bool valid = isValid();
    if (m_delegate)
        m_delegate->createUserController(this, valid);
}

void CreateUserController::onEnable2fa()
{
    const bool on = m_enable2faTickbox->isChecked();
    // The secret cannot be typed: its text comes from the generator below or through
    // setTotpSecret.
    m_totpSecretEdit->setEnabled(false);
    m_email2faTickbox->setEnabled(on);
    m_totpActionButton->setEnabled(on);
    setLabelEnabled(m_totpSecretLabel, on);
    {
        // Changing the text would run updateButtons through textChanged; with the signal held
        // back, the single call at the end reports the finished state.
        const QSignalBlocker block(m_totpSecretEdit);
        // Unticking empties the field, so ticking the box again finds it empty and gets a newly
        // generated secret, not the earlier one.
        if (on && m_totpSecretEdit->text().isEmpty())
            m_totpSecretEdit->setText(QString::fromStdString(Net::TOTPGenerator::generateSecret()));
        else
            m_totpSecretEdit->clear();
    }
    updateButtons();
}

void CreateUserController::onTotpAction()
{
    // The menu's items run after its loop has returned: the handler outlives it, or they would never run.
    if (!m_totpActions)
        m_totpActions = new TOTPActionHandler(this, this);
    m_totpActions->runAt(QPoint(0, 0), m_totpActionButton);
}

// Works although the field is disabled, which stops only the user's typing. Setting the text it
// already has sends no signal, hence the explicit update.
void CreateUserController::setTotpSecret(const QString& secret)
{
    m_totpSecretEdit->setText(secret);
    updateButtons();
}

void CreateUserController::sendTOTPemail()
{
    if (m_delegate)
        m_delegate->sendTOTPemail();
}

} // namespace VelLox::App
