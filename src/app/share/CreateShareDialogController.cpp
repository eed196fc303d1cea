/*
 * Runs the sheet that creates a share or edits an existing one, and sends create, update and
 * delete to the server as background tasks. The widgets are built in the constructor and filled
 * from the share record at the first show, so the share has to be set before that. m_originalShare
 * holds the record as loaded or last saved; m_share is the working copy that gatherForm() rebuilds
 * from it and the widgets before a save. Edits set m_hasChanged and end in validate(), which
 * decides whether the save button is on. m_running counts the tasks under way and keeps the sheet
 * open until they have answered.
 */
#include "app/share/CreateShareDialogController.h"

#include "app/dragdrop/PasteboardCopy.h"
#include "app/share/Action_checkExists.h"
#include "app/share/DavObjectLocator.h"
#include "app/share/ShareSheetRules.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/ShareTasks.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/mail/MailScripter.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/BackgroundTaskProcessor.h"
#include "guilib/userstate/SharesManager.h"
#include "guilib/widgets/ColorCategories.h"
#include "guilib/widgets/StringCategories.h"
#include "guilib/widgets/TypedDateFormat.h"
#include "guilib/widgets/TypedDates.h"
#include "platform/Alerts.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace VelLox::Gui {

namespace Rules = ShareSheetRules;

namespace {

// Shared by addSpinner(), removeSpinner() and validate(), which find the bar under its button by
// this name.
const char* const s_spinnerName = "shareSpinner";

QString colourStyle(const QColor& colour)
{
    return QStringLiteral("color: %1;").arg(colour.name());
}

// A child widget with the name tests and style sheets find it by.
template <typename T, typename... Args> T* named(QWidget* parent, const char* name, Args&&... args)
{
    // The parent goes last, after extra arguments such as a button's text, to match the order of
    // Qt's widget constructors. The parent owns the new widget.
    auto* widget = new T(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

CreateShareDialogController*
CreateShareDialogController::createWithController(GuiActionController* controller,
                                                  const GuiDavObjectPtr& sharedObject)
{
    return new CreateShareDialogController(controller, sharedObject);
}

CreateShareDialogController::CreateShareDialogController(GuiActionController* controller,
                                                         const GuiDavObjectPtr& sharedObject)
    : QDialog(controller ? controller->mainWindow() : nullptr), m_controller(controller),
      m_sharedObject(sharedObject), m_client(controller ? controller->davClient() : nullptr)
{
    // Without a client the services stay at their defaults; the methods that start a task test the
    // client and the main-thread service first.
    if (m_client)
        m_services = m_client->services();
    // A new share starts with the default expiry. It goes into m_originalShare as well, because
    // gatherForm() starts from that record. setShare() replaces both when a share is edited.
    m_share.expires = Rules::utcNowPlusDays(Rules::s_defaultExpiryDays);
    m_originalShare = m_share;
    m_endDate = Rules::localDayOf(m_share.expires);
    setObjectName(QStringLiteral("CreateShareDialog"));
    setWindowTitle(tr("Share"));
    setWindowModality(Qt::WindowModal);
    buildWindow();
}

CreateShareDialogController::~CreateShareDialogController() = default;

QString CreateShareDialogController::notificationName()
{
    return SharesManager::shareSheetNotificationName();
}

// Creates and connects the widgets but gives them no share data; opening() does that at the first
// show.
void CreateShareDialogController::buildWindow()
{
    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    m_titleTextField = named<QLabel>(this, "titleTextField");
    QFont bold = m_titleTextField->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_titleTextField->setFont(bold);
    header->addWidget(m_titleTextField);
    header->addStretch(1);
    m_statusView = named<QFrame>(this, "statusView");
    auto* statusLayout = new QHBoxLayout(m_statusView);
    statusLayout->setContentsMargins(8, 2, 8, 2);
    m_statusLabel = named<QLabel>(m_statusView, "statusLabel");
    statusLayout->addWidget(m_statusLabel);
    header->addWidget(m_statusView);
    layout->addLayout(header);

    auto* objectRow = new QHBoxLayout;
    m_displaynameTextField = named<QLabel>(this, "displaynameTextField");
    // A QLabel guesses from its text whether it is rich text. Plain text shows an object name that
    // looks like markup just as it is.
    m_displaynameTextField->setTextFormat(Qt::PlainText);
    m_displaynameTextField->setMinimumWidth(260);
    objectRow->addWidget(m_displaynameTextField, 1);
    m_typeTextField = named<QLabel>(this, "typeTextField");
    objectRow->addWidget(m_typeTextField);
    layout->addLayout(objectRow);

    auto* form = new QFormLayout;
    m_shareNameTextField = named<QLineEdit>(this, "shareNameTextField");
    form->addRow(tr("Share name:"), m_shareNameTextField);
    m_recipientTextField = named<QLineEdit>(this, "recipientTextField");
    m_recipientTextField->setPlaceholderText(tr("name@example.com"));
    form->addRow(tr("Recipient:"), m_recipientTextField);

    auto* dateRow = new QHBoxLayout;
    m_expiryDateEdit = named<QDateEdit>(this, "expiryDatePicker");
    m_expiryDateEdit->setDisplayFormat(Gui::typedDateFormat(QLocale()));
    Gui::takeTypedDates(m_expiryDateEdit);
    dateRow->addWidget(m_expiryDateEdit);
    m_datePickerButton = named<QToolButton>(this, "datePickerButton");
    m_datePickerButton->setCheckable(true);
    m_datePickerButton->setText(tr("Calendar"));
    m_datePickerButton->setToolTip(tr("Show or hide the calendar"));
    dateRow->addWidget(m_datePickerButton);
    dateRow->addSpacing(12);
    m_expiryInfoLabel = named<QLabel>(this, "expiryInfoLabel");
    dateRow->addWidget(m_expiryInfoLabel);
    m_expiryInfoDetail = named<QLabel>(this, "expiryInfoDetail");
    dateRow->addWidget(m_expiryInfoDetail);
    dateRow->addStretch(1);
    form->addRow(tr("Valid until:"), dateRow);
    m_expiryCalendar = named<QCalendarWidget>(this, "expiryCalendar");
    m_expiryCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_expiryCalendar->setGridVisible(false);
    // Starts hidden to match the unchecked calendar button; datePickerButtonAction() lets the
    // button's state decide from then on.
    m_expiryCalendar->hide();
    form->addRow(QString(), m_expiryCalendar);
    layout->addLayout(form);

    auto* ticks = new QVBoxLayout;
    const auto tick = [this, ticks](const QString& name, const QString& title) {
        auto* box = new QCheckBox(title, this);
        box->setObjectName(name);
        ticks->addWidget(box);
        return box;
    };
    m_canUpdateTick = tick(QStringLiteral("canUpdateTick"), tr("Recipients may upload new versions"));
    m_versionHistoryTick =
        tick(QStringLiteral("versionHistoryTick"), tr("Recipients may see the version history"));
    m_canAddNewTick = tick(QStringLiteral("canAddNewTick"), tr("Recipients may add new documents"));
    m_passwordEnableTick = tick(QStringLiteral("passwordEnableTick"), tr("Protect the link with a password"));
    layout->addLayout(ticks);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addSpacing(24);
    m_passwordTextField = named<QLineEdit>(this, "passwordTextField");
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(m_passwordTextField, 1);
    layout->addLayout(passwordRow);
    m_passwordInfoLabel = named<QLabel>(this, "passwordInfoLabel");
    m_passwordInfoLabel->setWordWrap(true);
    m_passwordInfoLabel->setContentsMargins(24, 0, 0, 0);
    layout->addWidget(m_passwordInfoLabel);

    m_linkView = named<QFrame>(this, "linkView");
    m_linkView->setFrameShape(QFrame::StyledPanel);
    auto* linkLayout = new QHBoxLayout(m_linkView);
    m_linkText = named<QLineEdit>(m_linkView, "linkText");
    // Read-only rather than disabled, so that the link can still be selected by hand.
    m_linkText->setReadOnly(true);
    linkLayout->addWidget(m_linkText, 1);
    m_linkEmailButton = named<QToolButton>(m_linkView, "linkEmailButton");
    m_linkEmailButton->setText(tr("Email"));
    m_linkEmailButton->setToolTip(tr("Send the link in a new e-mail"));
    linkLayout->addWidget(m_linkEmailButton);
    m_linkCopyButton = named<QToolButton>(m_linkView, "linkCopyButton");
    m_linkCopyButton->setText(tr("Copy"));
    m_linkCopyButton->setToolTip(tr("Copy the link to the clipboard"));
    linkLayout->addWidget(m_linkCopyButton);
    layout->addWidget(m_linkView);

    auto* buttons = new QHBoxLayout;
    m_helpButton = named<QToolButton>(this, "helpButton");
    m_helpButton->setText(QStringLiteral("?"));
    m_helpButton->setToolTip(tr("Help"));
    buttons->addWidget(m_helpButton);
    m_deleteButton = named<QPushButton>(this, "deleteButton", tr("Delete"));
    buttons->addWidget(m_deleteButton);
    m_showButton = named<QPushButton>(this, "showButton", tr("Show"));
    buttons->addWidget(m_showButton);
    buttons->addStretch(1);
    m_cancelButton = named<QPushButton>(this, "cancelButton");
    buttons->addWidget(m_cancelButton);
    m_createButton = named<QPushButton>(this, "createButton");
    m_createButton->setDefault(true);
    buttons->addWidget(m_createButton);
    layout->addLayout(buttons);

    // Push buttons in a dialog are auto-default, so one that has the focus would take the Return
    // key. Switching that off here leaves Return to the create button.
    for (QPushButton* button : {m_deleteButton, m_showButton, m_cancelButton})
        button->setAutoDefault(false);
    m_createButton->setAutoDefault(true);

    connect(m_createButton, &QPushButton::clicked, this, [this] { onCreate(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { onCancel(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { onDelete(); });
    connect(m_showButton, &QPushButton::clicked, this, [this] { onShow(); });
    connect(m_linkEmailButton, &QToolButton::clicked, this, [this] { onEmailLink(); });
    connect(m_linkCopyButton, &QToolButton::clicked, this, [this] { onCopyLink(); });
    connect(m_helpButton, &QToolButton::clicked, this, [this] { onHelp(); });
    // clicked() comes from the user and not from setChecked(), so opening() can set the ticks
    // without marking the share as changed. textEdited() below is chosen over textChanged() for
    // the same reason.
    connect(m_passwordEnableTick, &QCheckBox::clicked, this, [this] { onPasswordEnable(); });
    connect(m_canUpdateTick, &QCheckBox::clicked, this, [this] { onNewVersionsEnable(); });
    connect(m_versionHistoryTick, &QCheckBox::clicked, this, [this] { onHistoryEnable(); });
    connect(m_canAddNewTick, &QCheckBox::clicked, this, [this] { onAddNewEnable(); });
    connect(m_datePickerButton, &QToolButton::clicked, this, [this] { datePickerButtonAction(); });
    // Unlike those signals, userDateChanged() also follows a setDate() in code. That is why
    // opening() and pickDate() block the pickers' signals while they set them.
    connect(m_expiryDateEdit, &QDateEdit::userDateChanged, this, [this](const QDate& day) { pickDate(day); });
    connect(m_expiryCalendar, &QCalendarWidget::clicked, this, [this](const QDate& day) { pickDate(day); });
    connect(m_expiryCalendar, &QCalendarWidget::activated, this, [this](const QDate& day) { pickDate(day); });
    for (QLineEdit* field : {m_shareNameTextField, m_recipientTextField, m_passwordTextField})
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });

    // Each call puts its second widget right after its first, so the pairs form a chain and must
    // stay in this order. A new widget needs the pairs on both sides of it changed.
    setTabOrder(m_shareNameTextField, m_recipientTextField);
    setTabOrder(m_recipientTextField, m_expiryDateEdit);
    setTabOrder(m_expiryDateEdit, m_datePickerButton);
    setTabOrder(m_datePickerButton, m_canUpdateTick);
    setTabOrder(m_canUpdateTick, m_versionHistoryTick);
    setTabOrder(m_versionHistoryTick, m_canAddNewTick);
    setTabOrder(m_canAddNewTick, m_passwordEnableTick);
    setTabOrder(m_passwordEnableTick, m_passwordTextField);
    setTabOrder(m_passwordTextField, m_linkText);
    setTabOrder(m_linkText, m_linkEmailButton);
    setTabOrder(m_linkEmailButton, m_linkCopyButton);
    setTabOrder(m_linkCopyButton, m_helpButton);
    setTabOrder(m_helpButton, m_deleteButton);
    setTabOrder(m_deleteButton, m_showButton);
    setTabOrder(m_showButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_createButton);
    applyMode();
}

// open() returns at once. The outcome comes later through the dialog's finished() signal, with the
// code that endWith() was given.
void CreateShareDialogController::begin()
{
    open();
}

void CreateShareDialogController::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show fills the widgets; a sheet hidden and shown again would otherwise lose
    // what the user had typed.
    if (!m_opened) {
        m_opened = true;
        opening();
    }
}

void CreateShareDialogController::setEditMode(bool editMode)
{
    m_editMode = editMode;
    applyMode();
}

// Takes the record as the new saved state and clears the change flags, but leaves the widgets
// alone. Before the first show opening() fills them; after a save they already hold what was sent,
// and runCreate() sets the new link itself.
void CreateShareDialogController::setShare(const WebDAV::VelloxShare& share)
{
    m_share = share;
    m_originalShare = share;
    m_hasChanged = false;
    m_passwordChanged = false;
    m_expiryPicked = false;
    m_endDate = Rules::localDayOf(share.expires);
}

void CreateShareDialogController::setSharedObject(const GuiDavObjectPtr& object)
{
    m_sharedObject = object;
    if (m_opened)
        applyHeading();
}

QString CreateShareDialogController::rawPassword() const
{
    return m_passwordTextField->text();
}

// While the object is not known the path decides: "/a/b/" is a folder and "/a/b" a document.
bool CreateShareDialogController::isDocument() const
{
    if (m_sharedObject)
        return !m_sharedObject->isCollection();
    return !QString::fromStdString(m_share.path).endsWith(QLatin1Char('/'));
}

// Fills the widgets from m_share. None of this may count as an edit, so the pickers' signals are
// blocked and m_hasChanged is cleared at the end, just before validate().
void CreateShareDialogController::opening()
{
    // Has to come before applyDisplayNameAndEnabling(), which looks at m_locator to tell a running
    // lookup from none.
    if (!m_sharedObject)
        startLookup();
    applyHeading();
    applyDisplayNameAndEnabling();
    const QString title = QString::fromStdString(m_share.title);
    // A share without a title is offered the object's name. This is only a suggestion in the
    // field; m_share keeps its empty title until a save gathers the form.
    m_shareNameTextField->setText(title.isEmpty() && m_sharedObject ? m_sharedObject->displayName() : title);
    m_recipientTextField->setText(QString::fromStdString(m_share.recipient));

    const QDate today = QDate::currentDate();
    // Without a client the limit is 0 days, so the range ends today or on the share's own later
    // day.
    const int maxDays = m_client ? m_client->maxShareExpiryDays() : 0;
    // Past days can be picked, so that a past day typed or clicked is refused with a word (pickDate)
    // rather than silently; an expired share keeps its day until the user picks another one.
    const QDate first = std::min(today.addYears(-s_pastYearsShown), m_endDate);
    m_pastRefused = false;
    // The range is stretched to take in the share's own day, because a date edit forces a date
    // outside its range back to the nearest end. With a limit of 30 days and a share that ends in
    // 45, the range runs to day 45.
    const QDate last = std::max(today.addDays(maxDays), m_endDate);
    // An unblocked picker would call pickDate() here, and that would mark the stored expiry as
    // picked by the user. The casts give the list one common type.
    for (auto* picker : {static_cast<QWidget*>(m_expiryDateEdit), static_cast<QWidget*>(m_expiryCalendar)})
        picker->blockSignals(true);
    m_expiryDateEdit->setDateRange(first, last);
    m_expiryDateEdit->setDate(m_endDate);
    m_expiryCalendar->setDateRange(first, last);
    m_expiryCalendar->setSelectedDate(m_endDate);
    if (m_share.expires.is_special() && !m_expiryPicked) {
        // A link that never expires shows no day: today's date beside "Expires: Never" read as its expiry.
        // The field stands one day before the range on "Never" until a day is picked.
        m_expiryDateEdit->setMinimumDate(first.addDays(-1));
        // A date edit shows its special text only while it stands at its minimum date, which is
        // why the minimum was moved and the date is now set to it.
        m_expiryDateEdit->setSpecialValueText(tr("Never"));
        m_expiryDateEdit->setDate(m_expiryDateEdit->minimumDate());
    }
    for (auto* picker : {static_cast<QWidget*>(m_expiryDateEdit), static_cast<QWidget*>(m_expiryCalendar)})
        picker->blockSignals(false);

    applyTickEnabling();
    m_typeTextField->setText(isDocument() ? tr("Document") : tr("Folder"));
    // Nothing can be added to a document, so the permission is dropped from the working copy
    // before the tick shows it; gatherForm() rules it out again on saving.
    if (isDocument())
        m_share.canAdd = false;
    applyStatus();
    m_canUpdateTick->setChecked(m_share.canUpdate);
    m_versionHistoryTick->setChecked(m_share.canViewHistory);
    // Where the server demands a password the tick is fixed on, and isValid() then asks for a
    // password unless the edited share already has one.
    if (m_client && m_client->shareEnforcePassword()) {
        m_passwordEnableTick->setChecked(true);
        m_passwordEnableTick->setEnabled(false);
    } else {
        m_passwordEnableTick->setChecked(m_share.hasPassword);
        m_passwordEnableTick->setEnabled(true);
    }
    // The field starts empty even if the share has a password. When editing, empty means that the
    // stored password stays.
    m_passwordTextField->clear();
    m_canAddNewTick->setChecked(m_share.canAdd);
    applyExpiryTexts();
    // Runs after the tick and the field are set, as its texts depend on both.
    applyPasswordTexts();
    applyMode();
    // Needed a second time: the branch above may have enabled the password tick although the
    // object is not known yet.
    applyTickEnabling();
    // An edit therefore opens with its save button off until something is changed.
    m_hasChanged = false;
    validate();
}

// The link, Delete and Show need a share that exists on the server, so they appear only in edit
// mode. The create button serves both modes under different names.
void CreateShareDialogController::applyMode()
{
    m_linkView->setVisible(m_editMode);
    m_deleteButton->setVisible(m_editMode);
    m_showButton->setVisible(m_editMode);
    m_createButton->setText(m_editMode ? tr("Update") : tr("Create"));
    m_cancelButton->setText(m_editMode ? tr("Close") : tr("Cancel"));
    m_linkText->setText(QString::fromStdString(m_share.url));
    applyHeading();
    fitWindow();
}

void CreateShareDialogController::applyHeading()
{
    m_titleTextField->setText(m_editMode ? tr("Editing Share...") : tr("Creating Share..."));
}

// Shows what is known of the shared object. It runs at opening and again when the lookup ends, so
// every state it sets must also be undone by the other branches.
void CreateShareDialogController::applyDisplayNameAndEnabling()
{
    const bool known = m_sharedObject != nullptr;
    // The delete button is left out on purpose of this list: a share whose object cannot be found
    // can still be deleted.
    for (QWidget* control :
         {static_cast<QWidget*>(m_showButton), static_cast<QWidget*>(m_createButton),
          static_cast<QWidget*>(m_shareNameTextField), static_cast<QWidget*>(m_recipientTextField),
          static_cast<QWidget*>(m_datePickerButton), static_cast<QWidget*>(m_expiryDateEdit),
          static_cast<QWidget*>(m_linkEmailButton), static_cast<QWidget*>(m_linkCopyButton)})
        control->setEnabled(known);
    applyPasswordTexts();
    applyTickEnabling();
    m_displaynameTextField->setToolTip(known ? m_sharedObject->decodedPath()
                                             : OCUtils::urlDecodePath(QString::fromStdString(m_share.path)));
    // Clears the warning colour an earlier call may have set.
    m_displaynameTextField->setStyleSheet(QString());
    if (known) {
        m_displaynameTextField->setText(m_sharedObject->displayName());
    } else if (m_locator && m_locator->busy()) {
        m_displaynameTextField->setText(tr("Updating..."));
    } else {
        // A locator that is no longer busy has looked and found nothing; without a locator nobody
        // has looked.
        m_displaynameTextField->setText(m_locator ? tr("The share cannot be found on this VelLox server.")
                                                  : tr("Unknown"));
        m_displaynameTextField->setStyleSheet(colourStyle(vl_shareExpiredColor()));
    }
    // The loop above switched the create button by the object alone, so validate() has to apply
    // the other conditions again. Before the sheet is open the fields are not filled and there is
    // nothing to judge.
    if (m_opened)
        validate();
}

// Adding documents makes sense only for a folder, and the password tick stays locked where the
// server demands a password, even once the object is known.
void CreateShareDialogController::applyTickEnabling()
{
    const bool known = m_sharedObject != nullptr;
    m_canAddNewTick->setEnabled(known && m_sharedObject->isCollection());
    m_canUpdateTick->setEnabled(known);
    m_versionHistoryTick->setEnabled(known);
    m_passwordEnableTick->setEnabled(known && !(m_client && m_client->shareEnforcePassword()));
}

// Judges the expiry in the record and not the day in the picker. Only opening() calls it, so the
// badge tells how the share stood when the sheet opened.
void CreateShareDialogController::applyStatus()
{
    const bool expired = Rules::isExpired(m_share.expires);
    const QColor colour = expired ? vl_shareExpiredColor() : vl_checkedInStatusColor();
    m_statusView->setStyleSheet(QStringLiteral("#statusView { background-color: %1; border-radius: 5px; }"
                                               "#statusLabel { color: white; font-weight: bold; }")
                                    .arg(colour.name()));
    m_statusLabel->setText(expired ? tr("Expired") : tr("Current"));
}

// The order of the branches matters. A refused past day has already been replaced by today and
// would otherwise look like an ordinary date, and a share without expiry must be caught before
// m_endDate is compared. A share ending today still counts as running, since it lasts until
// midnight.
void CreateShareDialogController::applyExpiryTexts()
{
    const QString day = QLocale().toString(m_endDate, QLocale::LongFormat);
    if (m_pastRefused) {
        m_expiryInfoLabel->setText(tr("Expires:"));
        m_expiryInfoDetail->setText(
            tr("Midnight on %1: a share cannot expire in the past, so today was taken").arg(day));
        m_expiryInfoLabel->setStyleSheet(QString());
        m_expiryInfoDetail->setStyleSheet(colourStyle(vl_shareExpiredColor()));
    } else if (m_share.expires.is_special() && !m_expiryPicked) {
        m_expiryInfoLabel->setText(tr("Expires:"));
        m_expiryInfoDetail->setText(tr("Never"));
        m_expiryInfoLabel->setStyleSheet(QString());
        m_expiryInfoDetail->setStyleSheet(QString());
    } else if (m_endDate < QDate::currentDate()) {
        m_expiryInfoLabel->setText(tr("Expired:"));
        m_expiryInfoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_expiryInfoDetail->setText(day);
        m_expiryInfoLabel->setStyleSheet(colourStyle(vl_shareExpiredColor()));
        m_expiryInfoDetail->setStyleSheet(colourStyle(vl_shareExpiredColor()));
    } else {
        m_expiryInfoLabel->setText(tr("Expires:"));
        m_expiryInfoDetail->setText(tr("Midnight on %1").arg(day));
        m_expiryInfoLabel->setStyleSheet(QString());
        m_expiryInfoDetail->setStyleSheet(QString());
    }
}

// Sets the password field, its placeholder and the hint below it from the tick, the saved record
// and the typed text. It must run after a change to the tick or the text, or the hint describes
// the earlier state.
void CreateShareDialogController::applyPasswordTexts()
{
    const bool on = m_passwordEnableTick->isChecked();
    m_passwordTextField->setEnabled(on && m_sharedObject);
    m_passwordTextField->setReadOnly(!on);
    m_passwordInfoLabel->setVisible(on);
    if (!on) {
        m_passwordTextField->setPlaceholderText(tr("Password Protection Disabled"));
        return;
    }
    // Asks the saved record and not the tick, so switching the tick off and on again still offers
    // to keep the stored password.
    const bool stored = m_editMode && m_originalShare.hasPassword;
    m_passwordTextField->setPlaceholderText(stored ? tr("Change Password") : tr("Set Password"));
    const QString password = m_passwordTextField->text();
    if (stored && password.isEmpty()) {
        m_passwordInfoLabel->setText(tr("Password unchanged"));
        return;
    }
    if (password.isEmpty()) {
        m_passwordInfoLabel->setText(tr("Password not set"));
        return;
    }
    const QString pattern = m_client ? m_client->sharePasswordRegex() : QString();
    // The hint goes away only when the server has a pattern and the password meets it. Without a
    // pattern the line stays and shows the server's description or else the strength.
    if (Rules::isGoodPassword(pattern, password) && !pattern.isEmpty()) {
        m_passwordInfoLabel->setVisible(false);
        return;
    }
    const QString description = m_client ? m_client->sharePasswordDescription() : QString();
    m_passwordInfoLabel->setText(description.isEmpty()
                                     ? tr("Password strength: %1").arg(Rules::passwordStrength(password))
                                     : description);
}

// A share needs a name and a recipient, and a password only while the tick is on. An empty
// password passes when editing a share that already has one, but not for a new share or one that
// gets its first password.
bool CreateShareDialogController::isValid() const
{
    if (isBlank(m_shareNameTextField->text()) || isBlank(m_recipientTextField->text()))
        return false;
    if (!m_passwordEnableTick->isChecked())
        return true;
    const QString password = m_passwordTextField->text();
    if (m_editMode && m_originalShare.hasPassword && password.isEmpty())
        return true;
    if (password.isEmpty())
        return false;
    return Rules::isGoodPassword(m_client ? m_client->sharePasswordRegex() : QString(), password);
}

void CreateShareDialogController::validate()
{
    // The spinner marks a save in progress. Without this test, typing during the save would switch
    // the button on again and allow a second one.
    if (m_createButton->findChild<QProgressBar*>(QString::fromLatin1(s_spinnerName)))
        return;
    // An edit also needs a change, so that an untouched share is not sent again.
    if (m_editMode)
        m_createButton->setEnabled(m_hasChanged && isValid() && m_sharedObject);
    else
        m_createButton->setEnabled(isValid() && m_sharedObject);
}

void CreateShareDialogController::controlTextDidChange(QWidget* field)
{
    if (field == m_passwordTextField) {
        // Typed and cleared again is no change: the stored password stays.
        m_passwordChanged = !m_passwordTextField->text().isEmpty();
        applyPasswordTexts();
    }
    // Any typing counts as a change, even if the old text is typed back in.
    m_hasChanged = true;
    validate();
}

// Both pickers end up here, so the date field and the calendar always show the same day. With
// today the 10th, a click on the 3rd sets both to the 10th and applyExpiryTexts() says why.
void CreateShareDialogController::pickDate(const QDate& day)
{
    const QDate today = QDate::currentDate();
    // A past day is refused for today, and the expiry line says why.
    m_pastRefused = day < today;
    m_endDate = m_pastRefused ? today : day;
    // Picking the day already shown counts too: it ends "Never" and makes gatherForm() write a new
    // expiry.
    m_expiryPicked = true;
    const int maxDays = m_client ? m_client->maxShareExpiryDays() : 0;
    // The range is worked out afresh because opening() may have moved the field's minimum back a
    // day for "Never".
    const QDate first = std::min(today.addYears(-s_pastYearsShown), m_endDate);
    const QDate last = std::max(today.addDays(maxDays), m_endDate);
    for (auto* picker : {static_cast<QWidget*>(m_expiryDateEdit), static_cast<QWidget*>(m_expiryCalendar)})
        picker->blockSignals(true);
    // Must go, or a day equal to the minimum of the range would still be shown as "Never".
    m_expiryDateEdit->setSpecialValueText(QString());
    m_expiryDateEdit->setDateRange(first, last);
    m_expiryDateEdit->setDate(m_endDate);
    m_expiryCalendar->setDateRange(first, last);
    m_expiryCalendar->setSelectedDate(m_endDate);
    for (auto* picker : {static_cast<QWidget*>(m_expiryDateEdit), static_cast<QWidget*>(m_expiryCalendar)})
        picker->blockSignals(false);
    applyExpiryTexts();
    m_hasChanged = true;
    validate();
}

void CreateShareDialogController::datePickerButtonAction()
{
    // The calendar adds or frees a good deal of height, so the window is fitted each time.
    m_expiryCalendar->setVisible(m_datePickerButton->isChecked());
    fitWindow();
}

// Text typed earlier stays in the field while the tick is off; gatherForm() ignores it then and
// uses it again if the tick comes back. The window is fitted because the hint line appears or
// goes.
void CreateShareDialogController::onPasswordEnable()
{
    m_hasChanged = true;
    m_passwordChanged = false;
    applyPasswordTexts();
    validate();
    fitWindow();
}

// Like the two handlers after it, this only notes that something changed. The state of the tick is
// read by gatherForm() at the time of saving.
void CreateShareDialogController::onNewVersionsEnable()
{
    m_hasChanged = true;
    validate();
}

void CreateShareDialogController::onHistoryEnable()
{
    m_hasChanged = true;
    validate();
}

void CreateShareDialogController::onAddNewEnable()
{
    m_hasChanged = true;
    validate();
}

void CreateShareDialogController::fitWindow()
{
    adjustSize();
}

// Looks for the shared object when the sheet was opened without one, from the share's ID and path.
// m_locator is not reset when the search ends, which both prevents a second search and lets the
// name line tell "cannot be found" from "Unknown".
void CreateShareDialogController::startLookup()
{
    if (m_locator)
        return;
    // The answer arrives later, so the callback holds a QPointer and leaves if the sheet has been
    // deleted meanwhile. The task callbacks below do the same.
    QPointer<CreateShareDialogController> self(this);
    auto* locator = new DavObjectLocator(
        m_client, QString::fromStdString(m_share.id), QString::fromStdString(m_share.path),
        [self](DavObjectLocator* found) {
            if (!self)
                return;
            NorvikLog(3, "{}: {}", "CreateShareDialogController::startLookup",
                      found->davObject() ? found->davObject()->path() : QStringLiteral("(none)"));
            self->m_sharedObject = found->davObject();
            // Switches the controls on if the object was found, or shows the warning if it was
            // not.
            self->applyDisplayNameAndEnabling();
        },
        this);
    m_locator = locator;
}

void CreateShareDialogController::gatherForm()
{
    // From the record as last loaded or saved, so that what a failed save gathered is never sent later.
    m_share = m_originalShare;
    // The object's own path replaces the stored one, so if the two differ the save also sends the
    // new path.
    if (m_sharedObject)
        m_share.path = m_sharedObject->path().toStdString();
    m_share.title = m_shareNameTextField->text().toStdString();
    m_share.recipient = m_recipientTextField->text().toStdString();
    // An edit keeps the stored expiry (also none, or one at another time of day) unless a day was picked.
    if (!m_editMode || m_expiryPicked)
        m_share.expires = Rules::endOfDayUtc(m_endDate);
    m_share.canUpdate = m_canUpdateTick->isChecked();
    // Tests the kind of object as well as the tick, so a document can never be sent with this
    // permission.
    m_share.canAdd = m_canAddNewTick->isChecked() && !isDocument();
    m_share.canViewHistory = m_versionHistoryTick->isChecked();
    m_share.hasPassword = m_passwordEnableTick->isChecked();
    if (m_passwordEnableTick->isChecked()) {
        // What the field shows is what is sent, also when it was typed before the tick went off and on
        // again; an empty field keeps the stored password.
        const QString password = m_passwordTextField->text();
        if (!password.isEmpty())
            m_share.setRawPassword(password.toStdString());
    } else {
        // With the tick off an empty password goes along with hasPassword being false, so nothing
        // typed earlier is sent.
        m_share.setRawPassword(std::string());
    }
}

// One button serves both modes. The form is gathered first because both tasks are made from
// m_share.
void CreateShareDialogController::onCreate()
{
    gatherForm();
    if (m_editMode)
        runUpdate();
    else
        runCreate();
}

void CreateShareDialogController::runCreate()
{
    // Nothing has been changed yet at this point, so the sheet simply stays as it is, with its
    // button on.
    if (!m_client || !m_services.mainThread)
        return;
    addSpinner(m_createButton);
    // The lambda holds the task too, because the success path reads the finished share from it.
    const auto task = DavClient::SetShareTask::create(m_client->client(), m_share);
    QPointer<CreateShareDialogController> self(this);
    BackgroundTaskProcessor::runWithTask(
        *m_client, task,
        [self, task](const std::shared_ptr<DavClient::MonitoredTask>&) {
            if (!self)
                return;
            // Only the spinner goes; the button stays off on this path, since the share now exists
            // and another click would create a second one.
            self->removeSpinner(self->m_createButton);
            // Must come before the copy and the e-mail. The link is taken from the share the task
            // returns, copyUrlToClipboard() reads it from m_share and onEmailLink() from
            // m_originalShare.
            self->setShare(task->getShare());
            self->m_linkText->setText(QString::fromStdString(task->getShare().url));
            self->copyUrlToClipboard();
            Platform::AlertRequest request;
            request.style = Platform::AlertStyle::Informational;
            request.title = tr("Created Share");
            request.message =
                tr("%1 has been shared at\n\n%2\n\nThe link has been copied to the clipboard so you "
                   "can paste it into an email or message")
                    .arg(QString::fromStdString(task->getShare().title),
                         QString::fromStdString(task->getShare().url));
            // The answer gives the position in this list: 0 sends the e-mail and 1 closes. Escape
            // counts as Close.
            request.buttons = {tr("Send Email"), tr("Close")};
            request.escapeButton = 1;
            request.objectName = QStringLiteral("createdShareAlert");
            // runSheet() answers through a callback, so the sheet may be gone by then and is
            // checked once more.
            self->m_services.alerts->runSheet(self, request, [self](const Platform::AlertAnswer& answer) {
                if (!self)
                    return;
                if (answer.button == 0)
                    self->onEmailLink();
                // Tells the listeners about the new share before the sheet ends, whichever button
                // was chosen.
                if (self->m_services.notificationCenter)
                    self->m_services.notificationCenter->post(
                        {notificationName(), nullptr, {{QStringLiteral("object"), 1}}});
                self->endWith(Created);
            });
        },
        [self](const std::shared_ptr<DavClient::MonitoredTask>&, const DavClient::DavClientException& error) {
            if (!self)
                return;
            self->removeSpinner(self->m_createButton);
            // The sheet stays open with its fields as typed, so the user can correct them and try
            // again; the next save gathers the form anew.
            self->m_createButton->setEnabled(true);
            self->showError(error, tr("Error creating share"));
        });
}

void CreateShareDialogController::runUpdate()
{
    if (!m_client || !m_services.mainThread)
        return;
    addSpinner(m_createButton);
    // The task gets the saved record beside the changed one, so m_originalShare must not be
    // touched before the server has answered.
    const auto task = DavClient::UpdateShareTask::create(m_client->client(), m_originalShare, m_share);
    QPointer<CreateShareDialogController> self(this);
    BackgroundTaskProcessor::runWithTask(
        *m_client, task,
        [self, task](const std::shared_ptr<DavClient::MonitoredTask>&) {
            if (!self)
                return;
            self->removeSpinner(self->m_createButton);
            self->setShare(task->getShare());
            // setShare() has just cleared m_hasChanged, so this leaves the button off until the
            // next edit. It also relies on the spinner being gone, or it would return at once.
            self->validate();
            // The sheet goes only once the user has read that the server took the change.
            Platform::AlertRequest request;
            request.style = Platform::AlertStyle::Informational;
            request.title = tr("Updated Share");
            request.message =
                tr("The changes to %1 have been saved on the VelLox server.\n\nIts link is\n\n%2")
                    .arg(QString::fromStdString(task->getShare().title),
                         QString::fromStdString(task->getShare().url));
            request.buttons = {tr("Close")};
            request.escapeButton = 0;
            request.objectName = QStringLiteral("updatedShareAlert");
            self->m_services.alerts->runSheet(self, request, [self](const Platform::AlertAnswer&) {
                if (self)
                    self->endWith(Updated);
            });
        },
        [self](const std::shared_ptr<DavClient::MonitoredTask>&, const DavClient::DavClientException& error) {
            if (!self)
                return;
            // Comes before validate() below for the same reason. m_hasChanged is still set after a
            // failure, so the button comes back on for another try.
            self->removeSpinner(self->m_createButton);
            // The link, its e-mail and the next save read the record the server keeps, not the refused one.
            self->m_share = self->m_originalShare;
            self->showError(error, tr("Error updating share"));
            self->validate();
        });
}

// Only asks; the deletion itself starts in runDelete() when the answer is button 0.
void CreateShareDialogController::onDelete()
{
    Platform::AlertRequest request;
    request.title = tr("Delete Share: %1").arg(QString::fromStdString(m_share.title));
    request.message = tr("Deleting this share will make it unavailable to anybody you have shared the link "
                         "with.\n\nAre you sure you want to delete it?");
    request.buttons = {tr("Delete"), tr("No")};
    request.defaultButton = 1; // Return keeps the share
    request.objectName = QStringLiteral("deleteShareAlert");
    QPointer<CreateShareDialogController> self(this);
    m_services.alerts->runSheet(this, request, [self](const Platform::AlertAnswer& answer) {
        if (self && answer.button == 0)
            self->runDelete();
    });
}

// Reached from the question in onDelete() and from the missing-share alert in onShow(). The user
// has agreed in both cases, so nothing is asked here.
void CreateShareDialogController::runDelete()
{
    if (!m_client || !m_services.mainThread)
        return;
    NorvikLog(3, "Deleting share: {}", m_share.title);
    addSpinner(m_deleteButton);
    const auto task = DavClient::DeleteShareTask::create(m_client->client(), m_share);
    QPointer<CreateShareDialogController> self(this);
    BackgroundTaskProcessor::runWithTask(
        *m_client, task,
        [self](const std::shared_ptr<DavClient::MonitoredTask>&) {
            if (!self)
                return;
            self->removeSpinner(self->m_deleteButton);
            // The sheet closes only when the server has confirmed, so a failed deletion leaves it
            // open with the share still shown.
            self->endWith(Deleted);
        },
        [self](const std::shared_ptr<DavClient::MonitoredTask>&, const DavClient::DavClientException& error) {
            // Logged before the check on the sheet, so that a failure is on record even if the
            // sheet is gone.
            NorvikLog(9, "Error deleting share: {} ({})", error.what(), error.m_serverMessage);
            if (!self)
                return;
            self->removeSpinner(self->m_deleteButton);
            self->m_deleteButton->setEnabled(true);
            self->showError(error, tr("Error Deleting Share"));
        });
}

// Checks on the server before opening anything. No clear answer gives an error and leaves the
// sheet open, an object that is there is opened, and otherwise the user may remove the share.
void CreateShareDialogController::onShow()
{
    const QString path = QString::fromStdString(m_share.path);
    // The check spins an event loop in which the sheet can be deleted, so members may be used only
    // after the test below.
    QPointer<CreateShareDialogController> self(this);
    const Action_checkExists::Result check = Action_checkExists::runWithDavClient(m_client, path);
    if (!self)
        return;
    if (check.answer == Action_checkExists::Answer::Unknown) {
        // A refusal or a broken connection says nothing about the object: the share stays as it is.
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Critical;
        request.title = tr("Unable to check the share");
        // Status 0 means that no answer came at all; a refusal such as 403 is named in the
        // message. The number is filled in before the title, so a percent sign in the title cannot
        // be taken for a place marker.
        request.message = check.status
                              ? tr("The VelLox server answered with status %1 when asked for \"%2\".")
                                    .arg(check.status)
                                    .arg(QString::fromStdString(m_share.title))
                              : tr("The VelLox server could not be reached to look for \"%1\".")
                                    .arg(QString::fromStdString(m_share.title));
        request.objectName = QStringLiteral("checkShareErrorAlert");
        m_services.alerts->run(request);
        return;
    }
    const GuiDavObjectPtr object = m_client ? m_client->davObjectFromUrl(path) : nullptr;
    if (check.answer == Action_checkExists::Answer::Exists && object && m_controller) {
        // A document opens in a tab on its folder, where it is then selected.
        if (const GuiDavFolderPtr folder = object->asCollection())
            m_controller->addFolderTab(folder);
        // A folder needs only its tab; a document is also selected in the one just opened.
        if (!object->isCollection())
            m_controller->showDavObject(object);
        endWith(Shown);
        return;
    }
    Platform::AlertRequest request;
    request.title = tr("Missing Share");
    request.message = tr("The share \"%1\" cannot be found on the VelLox server.  It may have been deleted, "
                         "renamed or moved.  (Or there may be a problem with the network)\n\nDo you want to "
                         "remove it from your list of shares?")
                          .arg(QString::fromStdString(m_share.title));
    request.buttons = {tr("Not now"), tr("Remove")};
    // Escape and the close button keep the share in the list.
    request.escapeButton = 0;
    request.objectName = QStringLiteral("missingShareAlert");
    // Only button 1, "Remove", deletes, and then the sheet stays until the server has answered.
    // "Not now" ends the sheet at once.
    if (m_services.alerts->run(request).button == 1)
        runDelete();
    else
        endWith(Shown);
}

void CreateShareDialogController::onCancel()
{
    // The button is off while a task runs; this also covers a call that does not come from a
    // click. endWith() calls done() and so would pass by the check in reject().
    if (m_running > 0)
        return;
    endWith(Cancelled);
}

void CreateShareDialogController::reject()
{
    // Escape and the window's close wait too: a sheet gone before its answer would leave a share made or
    // deleted on the server with no link copied and the shares list not told.
    if (m_running > 0)
        return;
    QDialog::reject();
}

void CreateShareDialogController::copyUrlToClipboard()
{
    Platform::Pasteboard* pasteboard = m_services.pasteboard;
    if (!pasteboard)
        return;
    const QString link = QString::fromStdString(m_share.url);
    // Emptied first, so that nothing from an earlier copy remains beside the link.
    App::PasteboardCopy::clearPasteboard(pasteboard);
    Platform::PasteboardItems items;
    // The link goes in both as text and as a URL, so that plain text fields and programs that look
    // for links can each paste it.
    items.text = link;
    items.urls = {QUrl(link)};
    pasteboard->setItems(items);
}

// Copies and then says so. runCreate() calls the copy alone, because its own alert already
// mentions the clipboard.
void CreateShareDialogController::onCopyLink()
{
    copyUrlToClipboard();
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Informational;
    request.title = tr("The link has been copied to the clipboard");
    request.message = tr("You can now send the link to someone else by pasting into an email or message.");
    request.objectName = QStringLiteral("linkCopiedAlert");
    m_services.alerts->run(request);
}

void CreateShareDialogController::onEmailLink()
{
    // The share as the server keeps it: not a title or day typed and not saved, nor one being saved.
    const WebDAV::VelloxShare& saved = m_originalShare;
    const QString title = QString::fromStdString(saved.title);
    const QString link = QString::fromStdString(saved.url);
    // A share that never expires passes a null date, as there is no day to work out from a special
    // time value.
    MailScripter::openMailToAddress(
        m_services, {QString::fromStdString(saved.recipient)}, Rules::mailSubject(title),
        Rules::mailBody(title, link, saved.expires.is_special() ? QDate() : Rules::localDayOf(saved.expires)),
        {});
}

void CreateShareDialogController::onHelp()
{
    // The path is passed with its length, so it does not depend on a terminating null character.
    GotoHelpPage::withPath(
        m_services,
        QString::fromLatin1(GotoHelpPage::ShareConfig.data(), qsizetype(GotoHelpPage::ShareConfig.size())),
        QString());
}

void CreateShareDialogController::showError(const DavClient::DavClientException& error, const QString& title)
{
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Critical;
    request.title = title;
    const QString what = QString::fromStdString(error.what());
    const QString server = QString::fromStdString(error.m_serverMessage);
    // The server's own words, if there are any, follow the error text after an empty line.
    request.message = server.isEmpty() ? what : what + QStringLiteral("\n\n") + server;
    request.objectName = QStringLiteral("shareErrorAlert");
    m_services.alerts->run(request);
}

// Marks a button as busy and counts one more running task. Each call needs one removeSpinner() on
// both the success and the failure path, or the sheet can no longer be closed by the user.
void CreateShareDialogController::addSpinner(QPushButton* button)
{
    button->setEnabled(false);
    // The first task switches Cancel off; later ones only raise the count.
    if (m_running++ == 0)
        m_cancelButton->setEnabled(false);
    auto* spinner = new QProgressBar(button);
    spinner->setObjectName(QString::fromLatin1(s_spinnerName));
    // A range of 0 to 0 makes the bar a moving busy sign without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 8);
    // Centres the bar, since the button has no layout: in a button of 100 by 30 the bar of 32 by 8
    // sits at 34, 11.
    spinner->move((button->width() - spinner->width()) / 2, (button->height() - spinner->height()) / 2);
    // A child added to a widget that is already visible stays hidden until it is shown.
    spinner->show();
}

// Leaves the button itself disabled; the caller decides whether it comes back.
void CreateShareDialogController::removeSpinner(QPushButton* button)
{
    // Deleted at once and not with deleteLater(), because a validate() right after this must no
    // longer find the bar.
    delete button->findChild<QProgressBar*>(QString::fromLatin1(s_spinnerName));
    // Cancel returns only when the last task has ended: from 2 to 1 it stays off, from 1 to 0 it
    // comes on. The first test keeps the count from going below zero.
    if (m_running > 0 && --m_running == 0)
        m_cancelButton->setEnabled(true);
}

void CreateShareDialogController::endWith(int code)
{
    // done() hides the sheet and emits finished() with the code, which tells the listener how the
    // sheet ended.
    done(code);
}

} // namespace VelLox::Gui
