/*
 * Shows the server's outgoing-mail settings, lets the user edit and test them, and sends them
 * back. runWithConnection empties the form and requests the settings; until onReceiveConfig stores
 * them in m_serverConfig, setButtons keeps everything but Help and Cancel disabled. After that,
 * each edit runs setButtons, which validates the fields, places the error marker and enables the
 * controls. Test and Apply read the fields afresh and queue a task, whose monitor sits in a slot
 * of its own kind and later calls back with the outcome. Only a successful Apply or a cancel
 * closes the dialog.
 */
#include "app/admin/EmailServerConfigController.h"

#include "app/admin/EmailConfigBaseMonitor.h"
#include "davclient/tasks/EmailConfigTasks.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Alerts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace VelLox::App {

namespace {

constexpr int s_lowestPort = 1;
constexpr int s_highestPort = 65535;
// Room right of the fields for the marker.
constexpr int s_markerRoom = 26;

QString waitText()
{
    return EmailServerConfigController::tr("Please wait... Getting configuration from the VelLox server");
}

} // namespace

EmailServerConfigController::EmailServerConfigController(const Platform::Services& services, QWidget* shell)
    : QDialog(shell), m_services(services)
{
    buildWindow();
    NorvikLog(3, "EmailServerConfiguration: awakeFromNib");
    NorvikLog(3, "EmailServerConfiguration: windowDidLoad");
}

EmailServerConfigController::~EmailServerConfigController()
{
    NorvikLog(3, "EmailServerConfiguration dealloc");
}

void EmailServerConfigController::buildWindow()
{
    setObjectName(QStringLiteral("EmailServerConfiguration"));
    setWindowTitle(tr("Outgoing Email Settings"));
    auto* page = new QVBoxLayout(this);
    auto* fields = new QWidget(this);
    auto* form = new QFormLayout(fields);
    // The right margin keeps a strip free beside the fields, since the error marker belongs to no
    // layout and is moved there by hand.
    form->setContentsMargins(0, 0, s_markerRoom, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    const auto lineEdit = [this](const char* name, const QString& placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(placeholder);
        connect(edit, &QLineEdit::textChanged, this, [this] {
            NorvikLog(3, "controlTextDidChange");
            setButtons();
        });
        return edit;
    };
    const auto checkBox = [this](const char* name, const QString& title) {
        auto* box = new QCheckBox(title, this);
        box->setObjectName(QString::fromLatin1(name));
        connect(box, &QCheckBox::toggled, this, [this] { setButtons(); });
        return box;
    };

    m_emailsEnabledButton = checkBox("emailsEnabledButton", tr("Send e-mail notifications"));
    m_serverEdit = lineEdit("serverEdit", tr("smtp.example.org"));
    m_portEdit = new QComboBox(this);
    m_portEdit->setObjectName(QStringLiteral("portEdit"));
    m_portEdit->setAccessibleName(tr("Port"));
    // Comes before setValidator, which acts on the combo box's line edit and has no effect while
    // there is none.
    m_portEdit->setEditable(true);
    m_portEdit->addItems({QStringLiteral("25"), QStringLiteral("465"), QStringLiteral("587")});
    // The range is wider than that of real ports on purpose of typing: 70000 can be entered, and
    // controlsAreValid then marks the field instead of the key press being swallowed.
    m_portEdit->setValidator(new QIntValidator(0, 99999, m_portEdit));
    // Without this, pressing Enter would add the typed port to the list.
    m_portEdit->setInsertPolicy(QComboBox::NoInsert);
    // Connected after addItems, because adding the first item changes the current text. setButtons
    // would then run while later fields and the error marker are still null. The encryption popup
    // below keeps the same order.
    connect(m_portEdit, &QComboBox::currentTextChanged, this, [this] { setButtons(); });
    m_encryptionPopup = new QComboBox(this);
    m_encryptionPopup->setObjectName(QStringLiteral("encryptionPopup"));
    m_encryptionPopup->setAccessibleName(tr("Encryption"));
    m_encryptionPopup->addItem(tr("None"), TagNone);
    m_encryptionPopup->addItem(tr("Server default"), TagDefault);
    m_encryptionPopup->addItem(tr("SSL"), TagSSL);
    m_encryptionPopup->addItem(tr("STARTTLS"), TagStartTLS);
    connect(m_encryptionPopup, &QComboBox::currentIndexChanged, this, [this] { setButtons(); });
    m_userAuthenticationButton = checkBox("userAuthenticationButton", tr("The server requires a login"));
    m_usernameEdit = lineEdit("usernameEdit", tr("login name"));
    m_passwordEdit = lineEdit("passwordEdit", tr("password"));
    // The server sends the stored password back: it is never shown in clear.
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_fromEmailEdit = lineEdit("fromEmailEdit", tr("documents@example.org"));
    m_fromNameEdit = lineEdit("fromNameEdit", tr("VelLox Notifier"));
    m_showEmailsButton = checkBox("showEmailsButton", tr("Show all recipients in notifications"));
    m_toTestEmailEdit = lineEdit("toTestEmailEdit", tr("address for a test message"));

    form->addRow(QString(), m_emailsEnabledButton);
    form->addRow(tr("SMTP server:"), m_serverEdit);
    form->addRow(tr("Port:"), m_portEdit);
    form->addRow(tr("Encryption:"), m_encryptionPopup);
    form->addRow(QString(), m_userAuthenticationButton);
    form->addRow(tr("Login name:"), m_usernameEdit);
    form->addRow(tr("Password:"), m_passwordEdit);
    form->addRow(tr("Sender address:"), m_fromEmailEdit);
    form->addRow(tr("Sender name:"), m_fromNameEdit);
    form->addRow(QString(), m_showEmailsButton);
    form->addRow(tr("Send test to:"), m_toTestEmailEdit);
    page->addWidget(fields);

    m_testErrorBox = new QLabel(this);
    m_testErrorBox->setObjectName(QStringLiteral("testErrorBox"));
    m_testErrorBox->setWordWrap(true);
    // Reserves two lines, so that a longer message can wrap without pushing the buttons down.
    m_testErrorBox->setMinimumHeight(m_testErrorBox->fontMetrics().height() * 2);
    page->addWidget(m_testErrorBox);

    auto* buttons = new QHBoxLayout;
    m_helpButton = new QPushButton(tr("Help"), this);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    m_testButton = new QPushButton(tr("Send Test"), this);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_setButton = new QPushButton(tr("Apply"), this);
    m_setButton->setObjectName(QStringLiteral("setButton"));
    m_setButton->setDefault(true);
    buttons->addWidget(m_helpButton);
    buttons->addStretch(1);
    buttons->addWidget(m_testButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_setButton);
    page->addLayout(buttons);
    connect(m_helpButton, &QPushButton::clicked, this, [this] { onHelp(); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { onTestConnection(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { onCancel(); });
    connect(m_setButton, &QPushButton::clicked, this, [this] { onApply(); });

    m_errorIndicator = new QLabel(QStringLiteral("⇦"), this);
    m_errorIndicator->setObjectName(QStringLiteral("errorIndicator"));
    m_errorIndicator->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: bold;"));
    // No layout sizes this label, so it takes its size from its text here; setErrorMarker needs
    // the height to centre it.
    m_errorIndicator->adjustSize();
    m_errorIndicator->hide();
    setMinimumWidth(460);
}

// Starts a fresh run of a dialog that can be used again. It returns at once, since open does not
// wait; the settings arrive later through onReceiveConfig or onError.
void EmailServerConfigController::runWithConnection(Gui::GuiDavClient* connection, QWidget* window)
{
    m_connection = connection;
    // Cleared before setControls, which reads it to choose the waiting text and to keep the fields
    // disabled. Dropping the two monitors keeps late answers of an earlier run out of this one.
    m_serverConfig.reset();
    m_modifyEmailConfigMonitor.reset();
    m_testEmailConfigMonitor.reset();
    setControls(OCEmailConfig());
    if (m_connection)
        queue<GetEmailConfigMonitor>(m_getEmailConfigMonitor,
                                     DavClient::GetEmailConfigTask::create(m_connection->client()));
    // setParent hides the widget and replaces its window flags, so it comes before open and passes
    // Qt::Dialog again; without the flag the dialog would become a plain child inside the window.
    if (window && parentWidget() != window)
        setParent(window, Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    open();
}

// The slot is what keeps the monitor alive, as the task holds it only weakly. m_connection is used
// unchecked, so callers test it first.
template <typename Monitor, typename Task>
void EmailServerConfigController::queue(std::shared_ptr<EmailConfigBaseMonitor>& slot,
                                        const std::shared_ptr<Task>& task)
{
    // Replacing the slot drops the earlier request's monitor, and with it that request's answer.
    slot = std::make_shared<Monitor>(this, *m_services.mainThread, task);
    // Added before the task starts, so that even a task that ends at once finds its monitor.
    task->addMonitor(slot);
    m_connection->startTask(task);
}

// Compares addresses only, so a pointer to a destroyed monitor may be passed. Null has to be
// refused first, because it would equal any empty slot. If Test is clicked twice, the slot holds
// the second monitor, and an answer from the first matches nothing and is dropped.
bool EmailServerConfigController::holdsMonitor(const EmailConfigBaseMonitor* monitor) const
{
    return monitor &&
           (monitor == m_getEmailConfigMonitor.get() || monitor == m_testEmailConfigMonitor.get() ||
            monitor == m_modifyEmailConfigMonitor.get());
}

void EmailServerConfigController::onReceiveConfig(const OCEmailConfig& config)
{
    NorvikLog(3, "EmailServerConfiguration onReceiveConfig");
    m_getEmailConfigMonitor.reset();
    // Stored before setControls, which would otherwise show the waiting text again and leave the
    // fields disabled.
    m_serverConfig = config;
    setControls(config);
}

// Handles a failed request for the settings. Without them there is nothing to edit, so the dialog
// closes once the alert is answered. The guarded pointer covers a dialog destroyed while the alert
// is still open.
void EmailServerConfigController::onError(const QString& text)
{
    m_getEmailConfigMonitor.reset();
    Platform::AlertRequest request;
    request.title = QStringLiteral("VelLox Server Error");
    request.message = text;
    request.buttons = {QStringLiteral("Cancel")};
    QPointer<EmailServerConfigController> self(this);
    m_services.alerts->runSheet(this, request, [self](const Platform::AlertAnswer&) {
        if (self)
            self->onCancel();
    });
}

void EmailServerConfigController::onTestSuccess(const QString& text)
{
    m_testEmailConfigMonitor.reset();
    setStatusMessage(text.isEmpty() ? tr("An email was sent. Please check that it was received in your inbox")
                                    : text);
}

void EmailServerConfigController::onTestFail(const QString& text)
{
    m_testEmailConfigMonitor.reset();
    setErrorMessage(text.isEmpty()
                        ? tr("Sending the test email failed. Please check your settings and try again")
                        : text);
}

// Any error that is present counts as a failure, even an empty text. The dialog then stays open
// with the typed values, so the user can correct them and apply again.
void EmailServerConfigController::onModifyComplete(const std::optional<QString>& error)
{
    NorvikLog(3, "Modify Email Configuration Complete");
    m_modifyEmailConfigMonitor.reset();
    if (error) {
        setErrorMessage(*error);
        return;
    }
    setStatusMessage(tr("Email settings set successfully"));
    endSheet(1);
}

void EmailServerConfigController::setControls(const OCEmailConfig& config)
{
    // Blocks the change signals until the method returns. Otherwise each setter would run
    // setButtons on a half-filled form, with new values in some fields and old ones in others; the
    // call at the end does it once for the whole set.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_emailsEnabledButton),
                                       QSignalBlocker(m_serverEdit),
                                       QSignalBlocker(m_portEdit),
                                       QSignalBlocker(m_encryptionPopup),
                                       QSignalBlocker(m_userAuthenticationButton),
                                       QSignalBlocker(m_usernameEdit),
                                       QSignalBlocker(m_passwordEdit),
                                       QSignalBlocker(m_fromEmailEdit),
                                       QSignalBlocker(m_fromNameEdit),
                                       QSignalBlocker(m_showEmailsButton),
                                       QSignalBlocker(m_toTestEmailEdit)};
    m_emailsEnabledButton->setChecked(config.enabled);
    m_serverEdit->setText(config.serverName);
    m_portEdit->setEditText(QString::number(config.port));
    // findData finds an entry for every tag that encryptionToPopupID returns, because buildWindow
    // adds all four.
    m_encryptionPopup->setCurrentIndex(m_encryptionPopup->findData(encryptionToPopupID(config.encryption)));
    m_userAuthenticationButton->setChecked(config.hasAuth);
    m_usernameEdit->setText(config.authName);
    m_passwordEdit->setText(config.authPwd);
    m_fromEmailEdit->setText(config.fromAddress);
    m_fromNameEdit->setText(config.fromName);
    m_showEmailsButton->setChecked(config.showRecipients);
    m_toTestEmailEdit->setText(config.testAddress);
    setStatusMessage(m_serverConfig ? QString() : waitText());
    setButtons();
}

// Surrounding spaces are cut from every text but the password, where they may be part of it. A
// port that is empty or not a number becomes 0, which controlsAreValid rejects as below the lowest
// port.
OCEmailConfig EmailServerConfigController::getEmailConfig() const
{
    OCEmailConfig config;
    config.enabled = m_emailsEnabledButton->isChecked();
    config.serverName = m_serverEdit->text().trimmed();
    config.port = m_portEdit->currentText().trimmed().toInt();
    config.encryption = encryptionFromPopupID(m_encryptionPopup->currentData().toInt());
    config.hasAuth = m_userAuthenticationButton->isChecked();
    config.authName = m_usernameEdit->text().trimmed();
    config.authPwd = m_passwordEdit->text();
    config.fromAddress = m_fromEmailEdit->text().trimmed();
    config.fromName = m_fromNameEdit->text().trimmed();
    config.showRecipients = m_showEmailsButton->isChecked();
    config.testAddress = m_toTestEmailEdit->text().trimmed();
    return config;
}

// Status and error share one label that keeps its style, so each of the two methods sets the
// colour again; otherwise a status after an error would stay red.
void EmailServerConfigController::setStatusMessage(const QString& text)
{
    m_testErrorBox->setStyleSheet(QStringLiteral("color: black;"));
    m_testErrorBox->setText(text);
}

void EmailServerConfigController::setErrorMessage(const QString& text)
{
    m_testErrorBox->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_testErrorBox->setText(text);
}

// Tests the values as they stand in the fields, not those last received, so settings can be tried
// before they are applied.
void EmailServerConfigController::onTestConnection()
{
    NorvikLog(3, "onTestConnection");
    EmailAdmin::EmailConfig config;
    getEmailConfig().toEmailConfig(config);
    setStatusMessage(tr("Testing Email Settings..."));
    if (m_connection)
        queue<TestEmailConfigMonitor>(m_testEmailConfigMonitor,
                                      DavClient::TestEmailConfigTask::create(m_connection->client(), config));
}

// Only sends the values; the dialog stays open until onModifyComplete reports the outcome.
void EmailServerConfigController::onApply()
{
    EmailAdmin::EmailConfig config;
    getEmailConfig().toEmailConfig(config);
    setStatusMessage(tr("Sending Email Settings to server"));
    if (m_connection)
        queue<ModifyEmailConfigMonitor>(m_modifyEmailConfigMonitor, DavClient::ModifyEmailConfigTask::create(
                                                                        m_connection->client(), config));
}

void EmailServerConfigController::onCancel()
{
    endSheet(0);
}

void EmailServerConfigController::onHelp()
{
    // The path is built from pointer and length, so the constant needs no terminating zero.
    Gui::GotoHelpPage::withPath(
        m_services,
        QString::fromLatin1(Gui::GotoHelpPage::EmailConfig.data(), Gui::GotoHelpPage::EmailConfig.size()),
        {});
}

// Hides the dialog and makes the code its result: 1 after saved settings, 0 after a cancel, the
// values of QDialog's Accepted and Rejected.
void EmailServerConfigController::endSheet(int code)
{
    done(code);
}

// Checks the fields from top to bottom and stops at the first one that blocks saving, so a single
// marker is enough. It changes the marker as a side effect and is therefore not const.
bool EmailServerConfigController::controlsAreValid()
{
    m_errorIndicator->hide();
    m_marked = nullptr;
    // With notifications off nothing else matters, so they can be switched off and saved even with
    // an empty server name.
    if (!m_emailsEnabledButton->isChecked())
        return true;
    const OCEmailConfig config = getEmailConfig();
    if (config.serverName.isEmpty()) {
        setErrorMarker(m_serverEdit);
        return false;
    }
    if (config.port < s_lowestPort || config.port > s_highestPort) {
        setErrorMarker(m_portEdit);
        return false;
    }
    if (m_userAuthenticationButton->isChecked()) {
        if (config.authName.isEmpty()) {
            setErrorMarker(m_usernameEdit);
            return false;
        }
        // Trimmed for this check only: a password of nothing but spaces is refused, while one with
        // spaces around it is sent as typed.
        if (config.authPwd.trimmed().isEmpty()) {
            setErrorMarker(m_passwordEdit);
            return false;
        }
    }
    if (!isValidEmailAddress(config.fromAddress)) {
        setErrorMarker(m_fromEmailEdit);
        return false;
    }
    if (config.fromName.isEmpty()) {
        setErrorMarker(m_fromNameEdit);
        return false;
    }
    // An invalid test address only disables Test.
    if (!config.testAddress.isEmpty() && !isValidEmailAddress(config.testAddress))
        setErrorMarker(m_toTestEmailEdit);
    return true;
}

// Puts the marker 4 pixels past the field's right edge and centres it vertically. A field at x 100
// that is 200 wide has right() 299, so the marker starts at 303. mapTo is needed because the
// fields sit in an inner widget while the marker's coordinates are the dialog's.
void EmailServerConfigController::setErrorMarker(QWidget* control)
{
    const QRect frame(control->mapTo(this, QPoint(0, 0)), control->size());
    m_errorIndicator->move(frame.right() + 4, frame.center().y() - m_errorIndicator->height() / 2);
    m_errorIndicator->show();
    m_errorIndicator->raise();
    m_marked = control;
}

QWidget* EmailServerConfigController::markedControl() const
{
    // isHidden tells whether the marker itself was hidden. isVisible would also be false whenever
    // the dialog is not on screen.
    return m_errorIndicator->isHidden() ? nullptr : m_marked.data();
}

// Derives every enabled state from three nested conditions: settings received, notifications on,
// login required. With notifications off the form counts as valid, so Apply is enabled while Test
// is not.
void EmailServerConfigController::setButtons()
{
    const bool received = m_serverConfig.has_value();
    const bool on = received && m_emailsEnabledButton->isChecked();
    const bool auth = on && m_userAuthenticationButton->isChecked();
    const bool valid = controlsAreValid();
    // Checked separately because controlsAreValid accepts an empty or wrong test address, which
    // must stop Test but not Apply.
    const bool testable = isValidEmailAddress(m_toTestEmailEdit->text().trimmed());
    NorvikLog(3, "setButton: result={}, enabled={}, auth={}, valid={}, testEmailValid={}", int(received),
              int(on), int(auth), int(valid), int(testable));
    m_emailsEnabledButton->setEnabled(received);
    for (QWidget* control : std::initializer_list<QWidget*>{m_serverEdit, m_portEdit, m_encryptionPopup,
                                                            m_userAuthenticationButton, m_fromEmailEdit,
                                                            m_fromNameEdit, m_showEmailsButton})
        control->setEnabled(on);
    m_usernameEdit->setEnabled(auth);
    m_passwordEdit->setEnabled(auth);
    m_toTestEmailEdit->setEnabled(on && valid);
    m_testButton->setEnabled(on && valid && testable);
    m_setButton->setEnabled(received && valid);
    m_cancelButton->setEnabled(true);
}

bool EmailServerConfigController::isValidEmailAddress(const QString& address)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.(?:[A-Za-z]{2,}|xn--[A-Za-z0-9-]+)")));
    return pattern.match(address).hasMatch();
}

// An unknown number is logged and shown as the server default; applying the form then sends
// ENCRYPTION_DEFAULT in its place.
int EmailServerConfigController::encryptionToPopupID(int encryption)
{
    switch (encryption) {
    case EmailAdmin::EmailConfig::ENCRYPTION_NONE:
        return TagNone;
    case EmailAdmin::EmailConfig::ENCRYPTION_DEFAULT:
        return TagDefault;
    case EmailAdmin::EmailConfig::ENCRYPTION_SSL:
        return TagSSL;
    case EmailAdmin::EmailConfig::ENCRYPTION_STARTTLS:
        return TagStartTLS;
    default:
        NorvikLog(9, "Unknown Encryption type: {}", encryption);
        return TagDefault;
    }
}

// Reverses encryptionToPopupID, so the two switches and the popup entries in buildWindow have to
// change together when a method is added.
int EmailServerConfigController::encryptionFromPopupID(int tag)
{
    switch (tag) {
    case TagNone:
        return EmailAdmin::EmailConfig::ENCRYPTION_NONE;
    case TagDefault:
        return EmailAdmin::EmailConfig::ENCRYPTION_DEFAULT;
    case TagSSL:
        return EmailAdmin::EmailConfig::ENCRYPTION_SSL;
    case TagStartTLS:
        return EmailAdmin::EmailConfig::ENCRYPTION_STARTTLS;
    default:
        NorvikLog(9, "Unknown Encryption id: {}", tag);
        return EmailAdmin::EmailConfig::ENCRYPTION_DEFAULT;
    }
}

} // namespace VelLox::App
