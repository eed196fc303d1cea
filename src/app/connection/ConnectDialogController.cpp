/*
 * Runs the sheet in which the user picks a server, gives credentials and connects, including
 * single sign-on through a web page shown inside the sheet. showWindowWithServer fills the form;
 * onConnect hands the fields to the server list and starts a ConnectOperation, for the two sign-on
 * kinds after a web service lookup and a redirect carrying a code. Results arrive in
 * onConnectComplete, which closes the sheet, asks for something more or tries again. m_server is
 * the entry being worked on; Cancel clears it together with m_lookupAwaited and m_signInLive, so
 * that late answers are dropped. runningMode and interactiveMode lock and unlock the form around
 * each attempt.
 */
#include "app/connection/ConnectDialogController.h"

#include "app/connection/ConnectOperation.h"
#include "app/connection/ServerList.h"
#include "app/connection/SignOnLookup.h"
#include "davclient/client/ISecretStore.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/prefs/PreferenceController.h"
#include "netlib/HttpClientConnection.h"
#include "platform/Alerts.h"
#include "platform/UserDefaults.h"
#include "platform/WebView.h"
#include "platform/Workspace.h"

#include <QtCore/QEvent>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QIntValidator>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace VelLox::App {

using Gui::GuiDavClient;
using Gui::PreferenceController;

namespace {

// defPort chooses between these two by the SSL box, and showWindowWithServer compares a saved port
// with that choice to decide whether the default port box is ticked.
constexpr int s_plainPort = 3983;
constexpr int s_securePort = 3984;

const QString& crashManagerHostKey()
{
    static const QString key = QStringLiteral("CrashManagerHostKey");
    return key;
}

// Written twice in a connect: first with the login as typed, then in onConnectComplete with the
// user name the client reports.
const QString& crashManagerUsernameKey()
{
    static const QString key = QStringLiteral("CrashManagerUsername");
    return key;
}

// Works on its own copy of the text, so the field keeps what the user typed: a code entered as
// "123 456" is checked and sent as "123456".
QString withoutBlanks(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

} // namespace

// mainWindow may be null; showWindowWithServer then looks for a parent through sheetParent when
// the sheet is about to open. The network manager is a child of the dialog and goes away with it.
ConnectDialogController::ConnectDialogController(const Platform::Services& services, ServerList& serverList,
                                                 std::shared_ptr<DavClient::ISecretStore> secretStore,
                                                 QWidget* mainWindow, SignOnSettings signOn)
    : QDialog(mainWindow), m_services(services), m_serverList(serverList),
      m_secretStore(std::move(secretStore)), m_mainWindow(mainWindow), m_signOn(std::move(signOn)),
      m_network(new QNetworkAccessManager(this))
{
    NorvikLog(3, "ConnectDialogController init");
    setObjectName(QStringLiteral("ConnectDialog"));
    setWindowTitle(tr("Connect to VelLox Server"));
    setWindowFlag(Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    buildForm();
    setMinimumWidth(460);
}

ConnectDialogController::~ConnectDialogController() = default;

// Creates the widgets once; later showings refill the same ones. The signal connections assume
// that no field changes before the method ends, because updateButtons touches widgets from all
// parts of the form.
void ConnectDialogController::buildForm()
{
    auto* outer = new QVBoxLayout(this);
    m_tabView = new QStackedWidget(this);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    outer->addWidget(m_tabView);

    auto* form = new QWidget(m_tabView);
    form->setObjectName(QStringLiteral("formPage"));
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    m_stallTimer = new QTimer(this);
    // Single shot: the notice appears once per silence, and runningMode and onProgress start the
    // wait again.
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(s_stallNotice);
    // A stalled server leaves the bar where it was: the sheet says so, and the bar moves to show the wait
    // goes on, so that it cannot be taken for a hung window.
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        // onConnectComplete hides the bar before interactiveMode stops the timer, so a timeout can
        // still fall in between, for instance while an alert is up. It must not write a waiting
        // notice then.
        if (!m_progressIndicator->isVisible())
            return;
        m_progressText->setText(m_stepText.isEmpty()
                                    ? tr("Connecting: the server has not answered yet, still waiting for it.")
                                    : tr("%1: the server has not answered yet, still waiting for it.")
                                          .arg(m_stepText));
        // A range of 0 to 0 turns a Qt progress bar into a busy indicator. onProgress and both
        // mode methods set the stepped range again, without which the bar would show no further
        // steps.
        m_progressIndicator->setRange(0, 0);
    });
    m_reasonText = new QLabel(form);
    m_reasonText->setObjectName(QStringLiteral("reasonText"));
    // The reason is text handed in by the caller; as plain text, any markup in it is displayed
    // literally instead of being rendered.
    m_reasonText->setTextFormat(Qt::PlainText);
    m_reasonText->setWordWrap(true);
    m_reasonText->setVisible(false);
    formLayout->addWidget(m_reasonText);
    auto* fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    formLayout->addLayout(fields);

    // Each field made here reports its changes to onTextChange, so typing, and also setText from
    // code, judges the Connect button anew.
    auto lineEdit = [this](const char* name, const QString& placeholder) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        field->setPlaceholderText(placeholder);
        field->setMinimumWidth(260);
        connect(field, &QLineEdit::textChanged, this, &ConnectDialogController::onTextChange);
        return field;
    };
    m_nameField = lineEdit("nameField", tr("Name shown in the server list"));
    m_hostField = lineEdit("hostField", tr("server.example.com"));
    m_authTypeMenu = new QComboBox(this);
    m_authTypeMenu->setObjectName(QStringLiteral("authTypeMenu"));
    // The kind is stored as item data, and authenticationType and setAuthenticationType work on
    // that data. The items can be reordered or translated without changing what is saved with an
    // entry.
    m_authTypeMenu->addItem(tr("No authentication"), None);
    m_authTypeMenu->addItem(tr("OKTA single sign-on"), Kerberos);
    m_authTypeMenu->addItem(tr("Login name and password"), Internal);
    m_authTypeMenu->addItem(tr("ADFS single sign-on"), ADFS);
    m_authTypeMenu->addItem(tr("Password and one-time code"), TOTP);
    // Chosen before the signal is connected: updateButtons uses the password field, the Connect
    // button and others that are created further down and do not exist yet.
    m_authTypeMenu->setCurrentIndex(m_authTypeMenu->findData(Internal));
    connect(m_authTypeMenu, &QComboBox::currentIndexChanged, this, [this] { updateButtons(); });
    m_loginField = lineEdit("loginField", tr("Login name"));
    // The one-time code is the account's that asked for it: another login name on the same saved entry
    // signs in with name and password, and the server asks for a code when that account has one.
    connect(m_loginField, &QLineEdit::textEdited, this, [this] {
        if (authenticationType() == TOTP && m_server && m_server->authType() == TOTP &&
            !m_server->login().isEmpty() && login().compare(m_server->login(), Qt::CaseInsensitive) != 0)
            setAuthenticationType(Internal);
    });
    m_passwordField = lineEdit("passwordField", tr("Password"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_loginLabel = new QLabel(tr("Login name:"), this);
    m_passwordLabel = new QLabel(tr("Password:"), this);

    fields->addRow(tr("Name:"), m_nameField);
    fields->addRow(tr("Server:"), m_hostField);
    fields->addRow(tr("Authentication:"), m_authTypeMenu);
    fields->addRow(m_loginLabel, m_loginField);
    fields->addRow(m_passwordLabel, m_passwordField);

    m_totpField = lineEdit("totpField", tr("Six-digit code"));
    m_totpArea = new QLabel(tr("One-time code:"), this);
    m_totpArea->setObjectName(QStringLiteral("totpArea"));
    fields->addRow(m_totpArea, m_totpField);
    m_fields = fields;

    m_rememberBox = new QCheckBox(tr("Remember password"), this);
    m_rememberBox->setObjectName(QStringLiteral("rememberBox"));
    m_advancedBox = new QCheckBox(tr("Advanced"), this);
    m_advancedBox->setObjectName(QStringLiteral("advancedBox"));
    connect(m_advancedBox, &QCheckBox::toggled, this, &ConnectDialogController::onAdvancedTick);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_rememberBox);
    boxes->addStretch();
    boxes->addWidget(m_advancedBox);
    formLayout->addLayout(boxes);

    m_advancedArea = new QWidget(this);
    m_advancedArea->setObjectName(QStringLiteral("advancedArea"));
    auto* advanced = new QFormLayout(m_advancedArea);
    advanced->setContentsMargins(0, 0, 0, 0);
    m_portField = lineEdit("portField", {});
    m_portField->setValidator(new QIntValidator(1, 65535, m_portField));
    m_portField->setMinimumWidth(80);
    m_defaultPortBox = new QCheckBox(tr("Default port"), this);
    m_defaultPortBox->setObjectName(QStringLiteral("defaultPortBox"));
    // clicked, unlike toggled, is not emitted by setChecked. When showWindowWithServer ticks the
    // box from saved data, the port handler therefore does not run and the order of filling stays
    // under its control.
    connect(m_defaultPortBox, &QCheckBox::clicked, this, &ConnectDialogController::onDefPortTick);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_portField);
    portRow->addWidget(m_defaultPortBox);
    advanced->addRow(tr("Port:"), portRow);
    m_sslBox = new QCheckBox(tr("Secure connection (SSL)"), this);
    m_sslBox->setObjectName(QStringLiteral("sslBox"));
    connect(m_sslBox, &QCheckBox::clicked, this, &ConnectDialogController::onSSLTick);
    m_insecureBox = new QCheckBox(tr("Accept a certificate that cannot be verified"), this);
    m_insecureBox->setObjectName(QStringLiteral("insecureBox"));
    advanced->addRow(QString(), m_sslBox);
    advanced->addRow(QString(), m_insecureBox);
    formLayout->addWidget(m_advancedArea);
    formLayout->addStretch();
    // The order of the two addWidget calls gives the page numbers used elsewhere: 0 is the form, 1
    // is the sign-in page.
    m_tabView->addWidget(form);
    m_webPage = new QWidget(m_tabView);
    m_webPage->setObjectName(QStringLiteral("webPage"));
    auto* webLayout = new QVBoxLayout(m_webPage);
    webLayout->setContentsMargins(0, 0, 0, 0);
    m_tabView->addWidget(m_webPage);

    auto* progressRow = new QHBoxLayout;
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setRange(0, s_progressSteps);
    m_progressIndicator->setTextVisible(false);
    progressRow->addWidget(m_progressText, 1);
    progressRow->addWidget(m_progressIndicator, 1);
    outer->addLayout(progressRow);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(tr("Help"), this);
    help->setObjectName(QStringLiteral("helpButton"));
    connect(help, &QPushButton::clicked, this, &ConnectDialogController::onHelp);
    m_removeButton = new QPushButton(tr("Remove"), this);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    connect(m_removeButton, &QPushButton::clicked, this, &ConnectDialogController::onRemove);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancelButton, &QPushButton::clicked, this, &ConnectDialogController::onCancel);
    m_connectButton = new QPushButton(tr("Connect"), this);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setDefault(true);
    connect(m_connectButton, &QPushButton::clicked, this, &ConnectDialogController::onConnect);
    buttons->addWidget(help);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_connectButton);
    outer->addLayout(buttons);

    // The advanced area follows its box from here on, and the progress row is shown by runningMode
    // or by a lookup.
    m_advancedArea->setVisible(false);
    m_progressText->setVisible(false);
    m_progressIndicator->setVisible(false);
}

// Opens the sheet on an entry whose password has to be typed again. The flag is set just around
// showWindowWithServer, which would otherwise connect at once with the old password.
void ConnectDialogController::showWindowForNewPassword(std::shared_ptr<GuiDavClient> server,
                                                       const QString& reason, Completion completion)
{
    m_askingNewPassword = true;
    showWindowWithServer(std::move(server), std::move(completion));
    m_askingNewPassword = false;
    // Has to follow showWindowWithServer, which clears the reason and may fill in the saved
    // password.
    m_reasonText->setText(reason);
    m_reasonText->setVisible(true);
    m_passwordField->clear();
    m_passwordField->setFocus();
    // Remembered for changeEvent too, so that the password field gets the focus again when the
    // sheet becomes the active window.
    m_firstField = m_passwordField;
}

// isVisible is false while the sheet itself is hidden, so a reason is reported just as long as the
// user can see it.
QString ConnectDialogController::reason() const
{
    return m_reasonText->isVisible() ? m_reasonText->text() : QString();
}

// Prepares the form for a saved entry, or for a new one when server is null, and opens it. The
// completion handler replaces the previous one and is called by endSheet with 1 after a connect
// and 0 after Cancel or Remove. The connect may already be running when the sheet appears, because
// it can be started before open.
void ConnectDialogController::showWindowWithServer(std::shared_ptr<GuiDavClient> server,
                                                   Completion completion)
{
    m_reasonText->clear();
    m_reasonText->setVisible(false);
    m_completeHandler = std::move(completion);
    // Setting the fields below triggers updateButtons many times; while this flag is set it does
    // not resize the sheet on each of them.
    m_isInitializing = true;
    if (server) {
        m_server = std::move(server);
        setAuthenticationType(m_server->authType());
        m_removeButton->setVisible(true);
    } else {
        // The menu is not touched for a new entry, so it keeps the authentication kind it showed
        // before.
        m_server = std::make_shared<GuiDavClient>(m_services);
        m_removeButton->setVisible(false);
    }
    m_certificateFingerprint = m_server->certificateFingerprint();
    // The marker asks for the first certificate to be pinned and is not a fingerprint itself.
    // Cleared here, it lets onConnect decide afresh from the boxes, which it does when the
    // fingerprint is empty.
    if (m_certificateFingerprint == ConnectOperation::pinFirstCertificate())
        m_certificateFingerprint.clear();
    m_totpField->clear();
    m_nameField->setText(m_server->connectionName());
    m_hostField->setText(m_server->serverName());
    m_loginField->setText(m_server->login());
    // Where passwords cannot be remembered, whatever the entry still holds is not put into the
    // field and the box is left unticked.
    if (canRemember()) {
        m_passwordField->setText(m_server->password());
        m_rememberBox->setChecked(m_server->rememberPassword());
    } else {
        m_passwordField->clear();
        m_rememberBox->setChecked(false);
    }
    // Comes before the port lines, because defPort reads this box. With SSL ticked a saved port of
    // 3984 counts as the default, so the default port box is ticked and the port field locked;
    // with SSL unticked the same 3984 is a port of the user's own.
    m_sslBox->setChecked(m_server->isSecure());
    m_insecureBox->setChecked(m_server->client()->getConnection()->allowsInsecure());
    m_defaultPortBox->setChecked(m_server->port() == defPort());
    m_portField->setText(QString::number(m_server->port()));
    m_portField->setEnabled(!m_defaultPortBox->isChecked());
    interactiveMode();
    m_isInitializing = false;
    const int kind = authenticationType();
    // A saved entry shows its Remove button; the sheet itself is not shown yet, so isVisible() would not
    // tell.
    const bool savedEntry = !m_removeButton->isHidden();
    // Reparenting drops the focus a hidden dialog was given, and a window manager's activation may move it
    // again: it is set once the sheet is open and once more when the sheet becomes active, unless a connect
    // has begun by then.
    m_firstField = nullptr;
    // These are the kinds for which updateButtons enables the password field. A saved entry with
    // single sign-on gets no preferred field, and a new entry starts at its name.
    if (savedEntry && (kind == None || kind == Internal || kind == TOTP))
        m_firstField = m_passwordField;
    else if (!savedEntry)
        m_firstField = m_nameField;

    // A password the server refused is not sent again unasked.
    if (m_connectButton->isEnabled() && PreferenceController::actionOnSelectServer() == 0 &&
        !login().isEmpty() && !m_askingNewPassword)
        onConnect();
    // The flags are passed along because setParent with a parent alone resets them, and the dialog
    // would become a plain child widget inside the window.
    if (QWidget* parent = sheetParent(); parent && parent != parentWidget())
        setParent(parent, windowFlags());
    open();
    if (m_firstField && m_firstField->isEnabled())
        m_firstField->setFocus();
}

// Gives the preferred field the focus at the first activation after opening, then forgets it, so
// that switching to another window and back later does not move the cursor away from where the
// user was typing.
void ConnectDialogController::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !m_firstField)
        return;
    if (m_firstField->isEnabled() && m_firstField->isVisible())
        m_firstField->setFocus(Qt::ActiveWindowFocusReason);
    m_firstField.clear();
}

// Falls back to the first top-level window that is neither this sheet nor a dialog. Null means
// there is none, and the caller then keeps the parent it has.
QWidget* ConnectDialogController::sheetParent() const
{
    if (m_mainWindow)
        return m_mainWindow;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window != this && window->isWindow() && !qobject_cast<QDialog*>(window))
            return window;
    }
    return nullptr;
}

// The store may be null, so it is tested before it is asked. updateButtons applies the same
// conditions one by one to choose a tooltip.
bool ConnectDialogController::canRemember() const
{
    return PreferenceController::canRememberPassword() && m_secretStore && m_secretStore->isAvailable();
}

QString ConnectDialogController::host() const
{
    return m_hostField->text();
}

// An entry without a name of its own goes by its host, so the result is empty only when both
// fields are.
QString ConnectDialogController::connectionName() const
{
    return m_nameField->text().isEmpty() ? host() : m_nameField->text();
}

int ConnectDialogController::authenticationType() const
{
    return m_authTypeMenu->currentData().toInt();
}

// A kind the menu does not offer gives index -1 and leaves the current choice in place. A real
// change of index runs updateButtons through the menu's signal.
void ConnectDialogController::setAuthenticationType(int kind)
{
    const int index = m_authTypeMenu->findData(kind);
    if (index >= 0)
        m_authTypeMenu->setCurrentIndex(index);
}

// Text that is not a number, the empty field included, gives 0.
int ConnectDialogController::port() const
{
    return m_portField->text().toInt();
}

QString ConnectDialogController::login() const
{
    return m_loginField->text();
}

QString ConnectDialogController::password() const
{
    return m_passwordField->text();
}

bool ConnectDialogController::secureMode() const
{
    return m_sslBox->isChecked();
}

bool ConnectDialogController::allowsInsecure() const
{
    return m_insecureBox->isChecked();
}

QString ConnectDialogController::totpCode() const
{
    return withoutBlanks(m_totpField->text());
}

// An empty code is fine for kinds other than TOTP. Otherwise exactly six digits are needed once
// blanks are removed: "123 456" passes, "12345" and "12a456" do not.
bool ConnectDialogController::totpIsValid() const
{
    const QString code = totpCode();
    if (code.isEmpty() && authenticationType() != TOTP)
        return true;
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(code).hasMatch();
}

int ConnectDialogController::defPort() const
{
    return secureMode() ? s_securePort : s_plainPort;
}

// Takes a bare host name and no address: "server.example.com" passes, "server.example.com:3984"
// fails at the colon and anything with a scheme fails there too. The port has its own field. This
// checks characters and does not look the name up.
bool ConnectDialogController::isValidHost(const QString& host)
{
    static const QString forbidden = QStringLiteral("/\\[]:|<>+=;,? %");
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (forbidden.contains(c))
            return false;
    }
    return true;
}

// Derives the state of the buttons and credential fields from the current input. It does not know
// whether a connect is running and would enable fields that runningMode has locked, so
// interactiveMode is the place that calls it to unlock the form.
void ConnectDialogController::updateButtons()
{
    const int kind = authenticationType();
    const bool hostValid = isValidHost(host());
    // No authentication and Kerberos need just a valid host. The other kinds add to that: ADFS a
    // login, Internal a login and password, TOTP both of these and a valid code.
    bool enabled = hostValid;
    if (kind == Internal)
        enabled = hostValid && !login().isEmpty() && !password().isEmpty();
    else if (kind == ADFS)
        enabled = hostValid && !login().isEmpty();
    else if (kind == TOTP)
        enabled = hostValid && !login().isEmpty() && !password().isEmpty() && totpIsValid();
    m_connectButton->setEnabled(enabled);

    m_loginField->setEnabled(kind != Kerberos);
    m_loginLabel->setEnabled(kind != Kerberos);
    const bool passwordEnabled = kind == None || kind == Internal || kind == TOTP;
    m_passwordField->setEnabled(passwordEnabled);
    m_passwordLabel->setEnabled(passwordEnabled);
    // Hides the label together with the field, so the form leaves no gap for kinds that use no
    // code.
    m_fields->setRowVisible(m_totpField, kind == TOTP);
    m_totpField->setEnabled(kind == TOTP);
    QPalette palette = m_totpField->palette();
    palette.setColor(QPalette::Text, palette.color(kind == TOTP ? QPalette::Active : QPalette::Disabled,
                                                   QPalette::WindowText));
    m_totpField->setPalette(palette);

    const bool remember = PreferenceController::canRememberPassword();
    const bool keyring = m_secretStore && m_secretStore->isAvailable();
    // All three must hold: the kind uses a password, the preferences permit remembering, and a
    // keyring answers. The tooltip names the keyring first, since the preference makes no
    // difference without one.
    m_rememberBox->setEnabled(passwordEnabled && remember && keyring);
    if (!keyring)
        m_rememberBox->setToolTip(tr("No keyring answers on this computer: passwords cannot be remembered."));
    else if (!remember)
        m_rememberBox->setToolTip(tr("Remembering passwords is turned off in the preferences."));
    else
        m_rememberBox->setToolTip({});
    if (!m_isInitializing)
        adjustSize();
}

// Locks the form while an attempt runs. Cancel stays enabled, as it is the way out. The remembered
// step text is cleared so that a stall before the first progress report uses the general wording
// and not the last step of an earlier attempt.
void ConnectDialogController::runningMode()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_connectButton, m_hostField, m_authTypeMenu, m_loginField, m_passwordField, m_totpField,
             m_rememberBox, m_nameField, m_portField, m_removeButton, m_sslBox, m_defaultPortBox,
             m_insecureBox})
        widget->setEnabled(false);
    m_progressText->setText(tr("Connecting..."));
    m_progressText->setVisible(true);
    m_stepText.clear();
    m_progressIndicator->setRange(0, s_progressSteps);
    m_progressIndicator->setValue(0);
    m_progressIndicator->setVisible(true);
    m_stallTimer->start();
}

// Brings the sheet back to the form from any state: stops the stall notice, undoes the
// enlargement, unlocks the fields and hides the progress row. It is also how showWindowWithServer
// puts a newly filled form in order.
void ConnectDialogController::interactiveMode()
{
    m_stallTimer->stop();
    m_progressIndicator->setRange(0, s_progressSteps);
    shrinkBack();
    // Has to come before the focus decision at the end, which asks whether the password field is
    // enabled; runningMode had disabled it.
    updateButtons();
    m_hostField->setEnabled(true);
    m_authTypeMenu->setEnabled(true);
    m_nameField->setEnabled(true);
    m_portField->setEnabled(!m_defaultPortBox->isChecked());
    m_removeButton->setEnabled(true);
    m_sslBox->setEnabled(true);
    m_defaultPortBox->setEnabled(true);
    // Accepting an unverified certificate has a meaning just with SSL, so the box follows the SSL
    // box here as it does in onSSLTick.
    m_insecureBox->setEnabled(m_sslBox->isChecked());
    m_progressText->setVisible(false);
    m_progressIndicator->setVisible(false);
    m_tabView->setCurrentIndex(0);
    // With a name or host present and no password, the password is the likely next input. Callers
    // that want another field focused set it after this method.
    if (!connectionName().isEmpty() && password().isEmpty() && m_passwordField->isEnabled())
        m_passwordField->setFocus();
}

void ConnectDialogController::onTextChange()
{
    updateButtons();
}

// Ticking fills in the default port and locks the field. Unticking leaves the number standing as a
// starting point for editing.
void ConnectDialogController::onDefPortTick()
{
    if (m_defaultPortBox->isChecked())
        m_portField->setText(QString::number(defPort()));
    m_portField->setEnabled(!m_defaultPortBox->isChecked());
}

// While the default port is ticked the port follows the SSL box: ticking SSL changes 3983 to 3984.
// A port the user typed is left alone.
void ConnectDialogController::onSSLTick()
{
    if (m_defaultPortBox->isChecked())
        m_portField->setText(QString::number(defPort()));
    m_insecureBox->setEnabled(m_sslBox->isChecked());
}

void ConnectDialogController::onAdvancedTick()
{
    advancedVisible(m_advancedBox->isChecked());
}

void ConnectDialogController::advancedVisible(bool visible)
{
    m_advancedArea->setVisible(visible);
    if (!m_isInitializing)
        adjustSize();
}

// Takes over the form, stores it as the current entry and starts the attempt. It runs from the
// button, from showWindowWithServer for an immediate connect, and again from onConnectComplete
// once a certificate has been trusted.
void ConnectDialogController::onConnect()
{
    NorvikLog(3, "onConnect");
    // The answer decides which field takes the keys next; the sheet's first activation can come after it
    // (a loaded machine, a window manager that activates the alert first) and must not move them.
    m_firstField.clear();
    // runningMode disables the fields next, and Qt hands the focus of a disabled widget on to its
    // neighbour. Dropping it first keeps it from wandering through the form.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    PreferenceController::notifyNewConnect(connectionName());
    const int kind = authenticationType();
    // A box that is ticked but disabled counts as not ticked.
    const bool remember = m_rememberBox->isChecked() && m_rememberBox->isEnabled();
    // With ADFS the password is typed on the provider's page, so text left in the disabled field
    // is not stored.
    const QString secret = kind == ADFS ? QString() : password();
    if (m_services.userDefaults) {
        m_services.userDefaults->setValue(crashManagerHostKey(), host());
        m_services.userDefaults->setValue(crashManagerUsernameKey(), login());
    }
    // From here on m_server is the entry the server list returned and no longer the one the sheet
    // was opened with.
    m_server =
        m_serverList.addHost(host(), connectionName(), static_cast<std::uint16_t>(port()), kind, login(),
                             secret, remember, secureMode(), allowsInsecure(), m_certificateFingerprint);
    // Accepting unverified certificates without having trusted one: the first one seen is trusted.
    if (secureMode() && allowsInsecure() && m_certificateFingerprint.isEmpty())
        m_server->setHost(host(), connectionName(), port(), kind, login(), secret, remember, secureMode(),
                          true, ConnectOperation::pinFirstCertificate());
    m_server->setTotpCode(totpCode());
    NorvikLog(5, "Connecting to {} as {}", host().toStdString(), login().toStdString());
    runningMode();
    if (kind == Kerberos || kind == ADFS) {
        // Set before the call so that the reply can tell whether it is still wanted; onCancel and
        // endSheet take it back.
        m_lookupAwaited = true;
        callWebService(QStringLiteral("getinfo"), login());
        return;
    }
    startConnecting();
}

// The last step of both routes: straight from onConnect for kinds with typed credentials, and from
// followRedirect once a sign-on code has been set on m_server. The operation is held in
// m_connectOperation so that onCancel can reach it.
void ConnectDialogController::startConnecting()
{
    m_connectOperation = ConnectOperation::createWithClient(
        m_server,
        [this](const std::shared_ptr<GuiDavClient>& server, int result) {
            onConnectComplete(server, result);
        },
        [this](const QString& text, double fraction) { onProgress(text, fraction); });
}

void ConnectDialogController::onConnectComplete(const std::shared_ptr<GuiDavClient>& server, int result)
{
    NorvikLog(3, "Connection completed: {}, result={}", server ? server->connectionName().toStdString() : "",
              result);
    m_progressIndicator->setVisible(false);
    // Taken out of the member first: the trusted certificate case starts a new operation, which is
    // stored there. The local copy keeps the finished one alive for its fingerprint or refusal
    // text until the switch is done.
    const auto operation = std::move(m_connectOperation);
    if (server && m_services.userDefaults)
        m_services.userDefaults->setValue(crashManagerUsernameKey(), server->userName());
    switch (result) {
    case ConnectOperation::Connected:
        endSheet(1);
        m_server.reset();
        interactiveMode();
        break;
    case ConnectOperation::CertificateTrusted:
        // The user has accepted this certificate, so the next attempt carries its fingerprint. As
        // the fingerprint is then no longer empty, onConnect does not ask for the first
        // certificate to be pinned.
        m_insecureBox->setChecked(true);
        if (operation)
            m_certificateFingerprint = operation->trustedFingerprint();
        onConnect();
        break;
    case ConnectOperation::CodeRequired:
        // The usual second step of such an account's login, not a failure: it is asked as a question is.
        if (m_services.alerts) {
            Platform::AlertRequest request;
            request.style = Platform::AlertStyle::Informational;
            request.objectName = QStringLiteral("codeRequiredAlert");
            request.title = tr("Two Factor Authentication");
            request.message = QStringLiteral("This account uses Two Factor Authentication\r\r"
                                             "Please enter a code from your authenticator app");
            request.buttons = {tr("OK")};
            m_services.alerts->run(request);
        }
        // Makes the code field visible and usable. Connect then stays disabled until six digits
        // are entered.
        setAuthenticationType(TOTP);
        // After the interactive mode, which may give the password field the keys: the code is typed next.
        interactiveMode();
        m_totpField->setFocus();
        break;
    case ConnectOperation::CodeRefused:
        // A code counts once and only for a short while: the user needs a new one.
        Gui::ErrorAlert::okMessageWithTitle(
            m_services, QStringLiteral("Authentication Failure"),
            QStringLiteral("The one-time code was not accepted%1\r\r"
                           "Please enter a new code from your authenticator app")
                .arg(operation && !operation->refusalText().isEmpty()
                         ? QStringLiteral(": ") + operation->refusalText()
                         : QStringLiteral(".")));
        m_totpField->clear();
        updateButtons();
        interactiveMode();
        // Comes after interactiveMode for the same reason as in the case above: that method can
        // move the focus to the password field.
        m_totpField->setFocus();
        break;
    case ConnectOperation::CredentialsRefused:
        interactiveMode();
        // The running mode took the keys from the disabled fields: the password is what is typed again.
        if (m_passwordField->isEnabled()) {
            m_passwordField->setFocus();
            m_passwordField->selectAll();
        }
        break;
    default:
        interactiveMode();
        break;
    }
}

// Shows a step of the operation, with fraction running from 0 to 1: 0.5 fills half the bar. Each
// report restarts the stall timer, so the notice appears only after a full interval without news.
// The text is kept because the notice repeats it.
void ConnectDialogController::onProgress(const QString& text, double fraction)
{
    m_stepText = text;
    m_progressText->setText(text);
    m_progressIndicator->setRange(0, s_progressSteps);
    m_progressIndicator->setValue(static_cast<int>(fraction * s_progressSteps));
    m_stallTimer->start();
}

void ConnectDialogController::setStallNotice(std::chrono::milliseconds after)
{
    m_stallTimer->setInterval(after);
}

// Works in two stages. While the sheet is enlarged for the sign-in page, Cancel leads back to the
// form; otherwise it closes the sheet with 0. In both cases the flags and m_server are cleared,
// which is how a lookup reply or redirect that arrives later is recognised as unwanted.
void ConnectDialogController::onCancel()
{
    NorvikLog(3, "onCancel");
    m_lookupAwaited = false;
    m_signInLive = false;
    if (m_server)
        m_server->resetPassword();
    // Asked before interactiveMode, which shrinks the sheet back and so wipes out the answer.
    const bool enlarged = isEnlarged();
    interactiveMode();
    // Moved out of the member first, so that the controller no longer holds the operation while it
    // is being cancelled.
    if (const auto operation = std::move(m_connectOperation))
        operation->cancel();
    m_server.reset();
    if (!enlarged)
        endSheet(0);
}

// QDialog comes here for Escape and for closing the window. Going through onCancel stops a running
// attempt and tells the completion handler, which the base version would not do.
void ConnectDialogController::reject()
{
    onCancel();
}

void ConnectDialogController::onRemove()
{
    NorvikLog(3, "onRemove");
    if (m_server)
        m_serverList.removeServer(m_server);
    m_server.reset();
    endSheet(0);
}

void ConnectDialogController::onHelp()
{
    Gui::GotoHelpPage::withPath(m_services, QString::fromLatin1(Gui::GotoHelpPage::ServerConnection.data()),
                                {});
}

// hide does not emit QDialog's finished signal, so the completion handler is how the opener learns
// the outcome. Clearing the two flags makes answers still on their way go unused.
void ConnectDialogController::endSheet(int returnCode)
{
    m_lookupAwaited = false;
    m_signInLive = false;
    hide();
    setResult(returnCode);
    if (m_completeHandler) {
        // Called through a copy: the handler may show this sheet again, which assigns
        // m_completeHandler and would otherwise destroy the function while it is running.
        auto handler = m_completeHandler;
        handler(*this, returnCode);
    }
}

// Button numbers follow the order of the list: 0 is OK, 1 is Details. Escape counts as OK, so the
// second alert with the technical text appears just on request.
void ConnectDialogController::problemAlert(const QString& title, const QString& message,
                                           const QString& details)
{
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = title;
    request.message = message;
    request.buttons = {tr("OK"), tr("Details")};
    request.escapeButton = 0;
    if (m_services.alerts->run(request).button == 1)
        Gui::ErrorAlert::okMessageWithTitle(m_services, QStringLiteral("Details"), details);
}

// Posts the lookup that tells where and how to sign in. One call runs at a time: m_lastCall is set
// from here until its reply has been dealt with, and Cancel does not clear it, since the request
// itself goes on.
void ConnectDialogController::callWebService(const QString& call, const QString& login)
{
    if (!m_lastCall.isEmpty()) {
        Gui::ErrorAlert::okMessageWithTitle(
            m_services, QStringLiteral("Call in Progress"),
            QStringLiteral("The webservice has not responded to the previous call... please try again!"));
        return;
    }
    m_lastCall = call;
    m_progressText->setText(tr("Looking Up..."));
    m_progressText->setVisible(true);
    m_progressIndicator->setValue(0);
    m_progressIndicator->setVisible(true);

    const QByteArray body = SignOnLookup::soapBody(call, login);
    QNetworkRequest request(SignOnLookup::lookupUrl(isOKTA(), secureMode(), host(), m_signOn.lookupPort));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
    // The action header is the same whatever the call; the name of the call goes into the body.
    request.setRawHeader("SOAPAction",
                         (SignOnLookup::serviceNamespace() + QStringLiteral("search")).toUtf8());
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    QNetworkReply* reply = m_network->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Reads the flag and clears it in one step. False means the attempt was given up in the
        // meantime; m_lastCall still has to be emptied, or the next lookup would be refused as in
        // progress.
        if (!std::exchange(m_lookupAwaited, false)) {
            m_lastCall.clear();
            NorvikLog(3, "Sign-on lookup answered after Cancel: not used");
            return;
        }
        // A status code means that a web server did answer, even if with an error such as 500,
        // which SOAP uses for faults. Such a body is still read; only a request without any answer
        // counts as a failed connection.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (reply->error() != QNetworkReply::NoError && !answered)
            lookupFailed(reply->errorString());
        else
            lookupFinished(reply->readAll());
    });
}

void ConnectDialogController::lookupFailed(const QString& description)
{
    NorvikLog(7, "ERROR with theConnection");
    NorvikLog(7, "localizedDescription: {}", description.toStdString());
    problemAlert(
        QStringLiteral("There has been a problem.\n\nPlease check your VelLox server name is correct and "
                       "if accessing through a VPN, check that it is connected"),
        {}, description);
    interactiveMode();
    m_lastCall.clear();
}

// Works through the answer in order: unreadable data, an error message, a warning the user may
// stop at, and then the details for signing in. Attributes that are absent come out of the map as
// empty strings, so each test for empty also covers a missing one.
void ConnectDialogController::lookupFinished(const QByteArray& data)
{
    m_progressText->setVisible(false);
    m_progressIndicator->setVisible(false);
    m_lastCall.clear();
    NorvikLog(5, "DONE. Received Bytes: {}", data.size());
    if (!m_server) {
        // Cancel came first and nothing was connected since: there is no entry left to sign in.
        NorvikLog(3, "Sign-on lookup answered after Cancel: not used");
        return;
    }
    const auto attributes = SignOnLookup::readAnswer(data);
    if (!attributes) {
        problemAlert(QStringLiteral("There has been a problem"),
                     isOKTA()
                         ? QStringLiteral("\nIt is likely that this server does not support OKTA.\n\nIf you "
                                          "are having a problem with OKTA please notify support")
                         : QStringLiteral("\nIt is likely that this server does not support ADFS and you "
                                          "have tried to connect without specifying a password!\n\nIf you "
                                          "are having a problem with ADFS please notify support"),
                     SignOnLookup::answerText(data));
        interactiveMode();
        return;
    }
    const QString error = attributes->value(QStringLiteral("errormessage"));
    if (!error.isEmpty()) {
        Gui::ErrorAlert::okMessageWithTitle(m_services, QStringLiteral("Error:"), error);
        return;
    }
    const QString modal = attributes->value(QStringLiteral("modal"));
    // Without a "modal" attribute the page is shown in the sheet; a value that does not read as
    // true sends it to the system browser instead.
    const bool inSheet = modal.isEmpty() || Gui::OCUtils::fuzzyTrue(modal);
    const QString warning = attributes->value(QStringLiteral("warningmessage"));
    if (!warning.isEmpty()) {
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Warning;
        request.title = QStringLiteral("Warning:");
        request.message = warning;
        request.buttons = {tr("Cancel"), tr("Continue")};
        if (m_services.alerts->run(request).button == 0)
            return;
    }
    m_nocodeMessage = attributes->value(QStringLiteral("nocodemessage"));
    // The service separates lines with a bar: "No access|Ask your administrator" becomes two
    // lines. followRedirect shows the text if the provider returns no code.
    m_nocodeMessage.replace(u'|', u'\n');
    m_clientid = attributes->value(QStringLiteral("clientid"));
    m_redirectURI = attributes->value(QStringLiteral("redirectURI"));
    // From now on decideNavigation and pageLoaded act on the web page; before this, and after
    // Cancel, they ignore it.
    m_signInLive = true;
    if (!inSheet) {
        if (m_services.workspace)
            m_services.workspace->openUrl(QUrl(attributes->value(QStringLiteral("authority"))));
        return;
    }
    showSignInPage(*attributes);
}

// Enlarges the sheet to the size the lookup asked for, switches to the web page and loads the
// provider's address. Without a web view, because there is no factory or it returns null, the user
// is told and gets the form back.
void ConnectDialogController::showSignInPage(const QMap<QString, QString>& attributes)
{
    // Made when first needed (the browser engine loads then) and kept for the next sign-in.
    if (!m_webView && m_signOn.makeWebView && (m_webView = m_signOn.makeWebView())) {
        m_webPage->layout()->addWidget(m_webView->widget());
        m_webView->setNavigationFilter([this](const QUrl& url) {
            return decideNavigation(url) ? Platform::WebView::Decision::Allow
                                         : Platform::WebView::Decision::Ignore;
        });
        m_webView->setLoadFinished([this](bool ok) { pageLoaded(ok); });
    }
    if (!m_webView) {
        Gui::ErrorAlert::okMessageWithTitle(m_services, QStringLiteral("There has been a problem"),
                                            tr("Single sign-on is not available in this installation."));
        interactiveMode();
        return;
    }
    const int width = attributes.value(QStringLiteral("width")).toInt();
    const int height = attributes.value(QStringLiteral("height")).toInt();
    // The difference is kept, not the old size, so shrinkBack can undo it wherever the sheet is by
    // then. For a sheet of 460 by 300 and a page of 800 by 600 the differences are 340 and 300:
    // the sheet moves 170 left and 300 up, which keeps it centred and its lower edge in place.
    m_additionalWidth = width - this->width();
    m_additionalHeight = height - this->height();
    const QRect frame = geometry();
    // The form's minimum width would otherwise hold the sheet wider than a narrow page asks for;
    // shrinkBack sets it again.
    setMinimumSize(0, 0);
    setGeometry(frame.x() - m_additionalWidth / 2, frame.y() - m_additionalHeight,
                frame.width() + m_additionalWidth, frame.height() + m_additionalHeight);
    m_tabView->setCurrentIndex(1);
    // Starts the small sequence in pageLoaded afresh, as the web view and this counter outlive a
    // single sign-in.
    m_signInPressed = 0;
    const QString authority = attributes.value(QStringLiteral("authority"));
    if (isADFS()) {
        const QUrl address = SignOnLookup::adfsAddress(
            authority, m_clientid, attributes.value(QStringLiteral("resource")), m_redirectURI);
        // A new sign-in each time: the provider's session cookie would sign the last user in again.
        m_webView->clearCookies([this, address] { m_webView->load(address); });
        return;
    }
    // A new random state for each sign-in. It goes out with the address and is given to
    // codeFromRedirect, so that the answer can be matched to this request.
    m_oktaState = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_webView->load(SignOnLookup::oktaAddress(authority, m_clientid, login(), m_redirectURI, m_oktaState));
}

// The exact reverse of the enlargement in showSignInPage: 800 by 600 with differences of 340 and
// 300 returns to 460 by 300. Halving the same number both times means that an odd width loses no
// pixel. The differences are zeroed afterwards, which makes a further call harmless;
// followRedirect and interactiveMode can both call it in one attempt.
void ConnectDialogController::shrinkBack()
{
    if (!isEnlarged())
        return;
    const QRect frame = geometry();
    setGeometry(frame.x() + m_additionalWidth / 2, frame.y() + m_additionalHeight,
                frame.width() - m_additionalWidth, frame.height() - m_additionalHeight);
    m_additionalWidth = 0;
    m_additionalHeight = 0;
    setMinimumWidth(460);
}

// The web view asks this before each page it opens. Ordinary pages of the provider are let
// through. The redirect address is not meant to be loaded: it just carries the code, so it is
// refused here and handed to followRedirect.
bool ConnectDialogController::decideNavigation(const QUrl& url)
{
    NorvikLog(3, "url: {}", url.toString().toStdString());
    if (!m_signInLive) {
        // A page left from before Cancel goes nowhere, least of all to the redirect with its code.
        NorvikLog(3, "Sign-in page navigation after Cancel: ignored");
        return false;
    }
    if (!SignOnLookup::isRedirect(url, m_redirectURI))
        return true;
    // Alerts and the connect sequence run after the web view has its answer.
    QMetaObject::invokeMethod(
        this, [this, url] { followRedirect(url); }, Qt::QueuedConnection);
    return false;
}

// Turns the provider's redirect into a connect. Taking m_signInLive down at the start means a
// second redirect of the same sign-in is not used. A redirect without a code shows the service's
// own message if it sent one, and then goes back through onCancel.
void ConnectDialogController::followRedirect(const QUrl& url)
{
    if (!m_server || !std::exchange(m_signInLive, false)) {
        // The provider's page answered after Cancel (a sign-in approved elsewhere, a kept session).
        NorvikLog(3, "Sign-in redirect after Cancel: not used");
        return;
    }
    const QString code = SignOnLookup::codeFromRedirect(url, isOKTA(), m_oktaState);
    if (code.isEmpty()) {
        QString message = m_nocodeMessage;
        if (message.isEmpty())
            message =
                isOKTA() ? QStringLiteral("OKTA has not returned a code. You don't appear to be enabled for "
                                          "VelLox.\n\nYou may be able to login with a username and password.")
                         : QStringLiteral("ADFS has not returned a code... unable to continue");
        problemAlert(QStringLiteral("There has been a problem"), message, url.toString());
        onCancel();
        return;
    }
    m_tabView->setCurrentIndex(0);
    shrinkBack();
    if (isADFS()) {
        // setHost replaces what onConnect stored, the request to pin the first certificate
        // included, so the same rule is applied again: SSL on, unverified certificates accepted
        // and no fingerprint known yet.
        const QString pin = secureMode() && allowsInsecure() && m_certificateFingerprint.isEmpty()
                                ? ConnectOperation::pinFirstCertificate()
                                : m_certificateFingerprint;
        m_server->setHost(host(), connectionName(), port(), ADFS, login(), {}, false, secureMode(),
                          allowsInsecure(), pin);
    }
    // Both providers' codes are passed to the client through this one call, OKTA's as well.
    m_server->setADFSCode(code);
    m_progressText->setText(isOKTA() ? tr("Connecting via OKTA...")
                                     : tr("Connecting via Active Directory..."));
    m_progressText->setVisible(true);
    m_progressIndicator->setValue(0);
    m_progressIndicator->setVisible(true);
    startConnecting();
}

// Helps the user through the provider's pages, one step per load. m_signInPressed holds the
// progress: up to 9 the sign-in button is still looked for, 10 means it was pressed, 20 that the
// name was filled in, 99 that nothing more is done. A usual run goes 0, 10, 20, 99 over four page
// loads; without a button the name is tried on the first page.
void ConnectDialogController::pageLoaded(bool)
{
    if (m_signInPressed == 99 || !m_webView || !m_signInLive)
        return;
    const auto fillName = [this] {
        // The load after the name was filled in ends the help, so a name the user corrects on a
        // later page is not overwritten.
        if (m_signInPressed > 19) {
            m_signInPressed = 99;
            return;
        }
        m_webView->runScript(QStringLiteral("document.getElementById('userNameInput') !== null"),
                             [this](const QVariant& present) {
                                 // Tested again because the answer comes by callback, and another
                                 // load may have filled the name since the question was asked.
                                 if (!present.toBool() || m_signInPressed > 19)
                                     return;
                                 m_webView->runScript(SignOnLookup::userNameScript(login()), {});
                                 m_signInPressed = 20;
                             });
    };
    if (m_signInPressed > 9) {
        fillName();
        return;
    }
    m_webView->runScript(QStringLiteral("document.getElementById('idp_SignInButton').outerHTML;"),
                         [this, fillName](const QVariant& button) {
                             // An empty answer means the page has no such button, and the name
                             // field is looked for on the same page instead. After a press the
                             // method returns, because the name field is expected on the page that
                             // loads next.
                             if (!button.toString().isEmpty() && m_signInPressed <= 9) {
                                 m_webView->runScript(
                                     QStringLiteral("document.getElementById('idp_SignInButton').click();"),
                                     {});
                                 m_signInPressed = 10;
                                 return;
                             }
                             fillName();
                         });
}

} // namespace VelLox::App
