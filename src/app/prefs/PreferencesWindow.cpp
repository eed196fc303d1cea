/*
 * Shows the application's settings on tabbed pages and stores them as the user changes them. The
 * build methods create the controls and connect them to handlers; setupControls() reads the stored
 * values back, with m_settingUp raised so that handlers triggered by it store nothing. Handlers
 * that affect other controls store first and refresh afterwards. Number and text fields may hold
 * unconfirmed typing, which a re-read leaves alone and closeEvent() settles through
 * storeClosingFields(). The personal values are a page of their own that waits for its Apply
 * button.
 */
#include "app/prefs/PreferencesWindow.h"

#include "app/prefs/PersonalValuesPage.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/mail/MailScripter.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/quicklook/QuickLookController.h"
#include "guilib/scripts/ServerProgramRunner.h"
#include "guilib/widgets/WheelScrollsPage.h"
#include "guilib/widgets/WindowPlacement.h"
#include "platform/Alerts.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace VelLox::App {

using Gui::ClipboardOptions;
using Gui::PreferenceController;

namespace {

// Shared by all windows of the process and false until setAdminUser() is called. It decides who
// may use the preferences lock.
bool s_adminUser = false;

// The cache time is stored in seconds but shown in days; setupControls() divides by this and the
// field's handler multiplies.
constexpr qint64 kSecondsPerDay = 86400;
// A decimal megabyte: 25 in the field is stored as 25000000.
constexpr qint64 kBytesPerMegabyte = 1000000;
// Limits of the search time field, in seconds. The spin box clamps to them, so a stored 3 would be
// shown as 5.
constexpr int kSearchTimeoutMin = 5;
constexpr int kSearchTimeoutMax = 3600;
// These four repeat tags written out in the popup lists further down. A tag changed in one place
// must be changed in the other, or the dependent controls no longer react.
constexpr qint64 kMonitorNewFiles = 12;
constexpr qint64 kFooterCustom = 2;
constexpr qint64 kComparerWord = 10;
constexpr qint64 kComparerExternal = 101;
// Marks a separator line in an Item list. It must differ from every tag in use; the title of such
// an entry is not read and may be null.
constexpr int kSeparator = -1000;

// One popup entry. The title is source text marked with QT_TR_NOOP and translated in popup(); the
// tag is the number the handlers read and store.
struct Item
{
    const char* title;
    int tag;
};

// The tag is kept as item data, so the order and wording of the entries can change without
// touching stored settings.
QComboBox* popup(QWidget* parent, const char* name, std::initializer_list<Item> items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const Item& item : items) {
        // A separator takes up an index of its own, which is one reason why entries are looked up
        // by tag and not by position.
        if (item.tag == kSeparator)
            combo->insertSeparator(combo->count());
        else
            combo->addItem(QCoreApplication::translate("PreferencesWindow", item.title), item.tag);
    }
    return combo;
}

// The number serves both as the text and as the tag.
QComboBox* numberPopup(QWidget* parent, const char* name, std::initializer_list<int> values)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const int value : values)
        combo->addItem(QString::number(value), value);
    return combo;
}

void selectTag(QComboBox* combo, qint64 tag)
{
    // An unknown tag gives -1, which leaves the popup blank. A stored drop timeout of 30, say, is
    // not among 10, 60, 90, 120 and 180 and shows as no choice. The setting itself stays, because
    // `activated` does not fire for changes made by code.
    const int index = combo->findData(static_cast<int>(tag));
    combo->setCurrentIndex(index);
}

int tagOf(const QComboBox* combo)
{
    // With nothing selected the data is invalid and reads as 0, which callers can't tell from a
    // real tag 0.
    return combo->currentData().toInt();
}

void setTagEnabled(QComboBox* combo, int tag, bool enabled)
{
    // QComboBox uses a QStandardItemModel by default, and enabling single entries goes through it.
    // The entry is greyed and not removed, so a stored tag can still be displayed; a tag that is
    // absent changes nothing.
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    const int index = combo->findData(tag);
    if (model && index >= 0)
        model->item(index)->setEnabled(enabled);
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A number that counts only once the user confirms it: Return, a step of the arrows, or the window closing
// after it was typed. Leaving the field (the window losing focus among others) confirms nothing: typing 120
// passes through 1 and 12, which are settings of their own.
class ConfirmedSpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;
    // Called with the field's new value in place. Empty until whenConfirmed() sets it.
    std::function<void()> onConfirmed;

    // The arrow buttons, the arrow keys and the wheel all arrive here. The base class steps first
    // so that the callback reads the new number.
    void stepBy(int steps) override
    {
        QSpinBox::stepBy(steps);
        confirm();
    }
    // What was typed and not yet confirmed is confirmed now.
    void confirmTyped()
    {
        if (m_typed)
            confirm();
    }
    // Shows the stored number, unless the user is typing another one into the field: reading the controls
    // back (the window brought forward, another control's change) must not replace it, or closing would
    // store the replaced number. A disabled field has no typing to keep.
    void showStored(int stored)
    {
        if (m_typed && isEnabled())
            return;
        // setValue() sends valueChanged but does not reach onConfirmed, so showing a stored number
        // does not store it again.
        m_typed = false;
        setValue(stored);
    }
    // Forgets the typing without touching the displayed number; the caller replaces that itself,
    // or closing would no longer store it.
    void dropTyped() { m_typed = false; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The base class handles the key first, so that on Return the value already reflects the
        // text when confirm() reads it.
        QSpinBox::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            confirm();
        else if (!event->text().isEmpty() || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
            m_typed = true;
    }

private:
    void confirm()
    {
        // Cleared before the callback, which may lead back into code that shows stored values;
        // with the mark still set, showStored() would keep the old typing. A disabled field loses
        // its mark too but stores nothing.
        m_typed = false;
        if (onConfirmed && isEnabled())
            onConfirmed();
    }

    // True from the first typed or deleted character until the number is confirmed, dropped or
    // replaced by the stored one.
    bool m_typed = false;
};

// The result is a plain number field until whenConfirmed() gives it a place to store to.
ConfirmedSpinBox* numberField(QWidget* parent, const char* name, int minimum, int maximum,
                              const QString& suffix = {}, const QString& suffixOfOne = {})
{
    auto* field = new ConfirmedSpinBox(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setRange(minimum, maximum);
    field->setSuffix(suffix);
    // The unit agrees with its number: "1 minute", "5 minutes".
    if (!suffixOfOne.isEmpty()) {
        const auto agree = [field, suffix, suffixOfOne](int value) {
            field->setSuffix(value == 1 ? suffixOfOne : suffix);
        };
        QObject::connect(field, &QSpinBox::valueChanged, field, agree);
        // valueChanged is not sent for the number the field starts with, so its suffix is set once
        // by hand.
        agree(field->value());
    }
    return field;
}

// `store` receives each confirmed number.
void whenConfirmed(QSpinBox* field, const std::function<void(int)>& store)
{
    // The header knows these fields as QSpinBox because the derived class is local to this file.
    // The cast holds as long as each field passed in was made by numberField().
    auto* confirmed = static_cast<ConfirmedSpinBox*>(field);
    // The lambda lives inside the field it points to, so the pointer can't outlast its target. A
    // second call replaces the first callback.
    confirmed->onConfirmed = [confirmed, store] { store(confirmed->value()); };
}

void showStored(QSpinBox* field, qint64 stored)
{
    // The number is narrowed to int and then clamped to the field's range; what is displayed can
    // therefore differ from what is stored.
    static_cast<ConfirmedSpinBox*>(field)->showStored(static_cast<int>(stored));
}

// Shows the stored text, unless the user has typed into the (enabled) field and not yet confirmed it.
void showStored(QLineEdit* field, const QString& stored, bool enabled)
{
    // Applied even when the text is kept. A field being disabled gives up its typing and takes the
    // stored text below.
    field->setEnabled(enabled);
    if (field->isModified() && enabled)
        return;
    // setText() also clears the modified mark, so the field counts as untouched and later calls
    // can refresh it.
    field->setText(stored);
}

QLineEdit* textField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

// Adds a titled box to the page and returns its form. The box gets its parent from the page's
// layout, and controls added to the form move into the box, whatever parent they were created
// with.
QFormLayout* section(QVBoxLayout* page, const QString& title)
{
    auto* box = new QGroupBox(title);
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    page->addWidget(box);
    return form;
}

// A page scrolls where the screen is smaller than it (a small screen, a large scale) instead of squeezing
// its texts; the tab is the scroll area, named after the page.
void addScrolledPage(QTabWidget* pages, QWidget* page, const QString& name, const QString& title)
{
    auto* scroll = new QScrollArea(pages);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the width and height of the window; otherwise it would keep its own
    // size inside the area.
    scroll->setWidgetResizable(true);
    // The page's controls are the tab stops, not the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(page);
    pages->addTab(scroll, title);
}

QVBoxLayout* newPage(QTabWidget* pages, const char* name, const QString& title)
{
    auto* page = new QWidget;
    // The tab's scroll area takes the plain name, so the page inside gets a suffix: "startupPage"
    // holds "startupPageContents". Lookups by name then stay unambiguous.
    page->setObjectName(QString::fromLatin1(name) + QStringLiteral("Contents"));
    auto* layout = new QVBoxLayout(page);
    addScrolledPage(pages, page, QString::fromLatin1(name), title);
    return layout;
}

// The three Word entries of the office popup. They decide whether the Word comparison and the
// footer popup can be used.
bool isWordSuite(qint64 suite)
{
    return suite == 11 || suite == 12 || suite == 13;
}

// The window's own colour swatch in the colour button.
QIcon swatch(const QColor& color)
{
    QPixmap pixmap(28, 14);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so 28 by 14
    // is reduced to 27 by 13 to keep the right and bottom edges inside the pixmap.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

} // namespace

const QStringList& PreferencesWindow::interfaceLayoutPrefixes()
{
    // Beginnings of the keys under which layouts are stored, used by resetInterfaceLayouts(). The
    // trailing spaces and the colon belong to the match, which keeps other keys with a similar
    // start out of it.
    static const QStringList prefixes = {
        QStringLiteral("NSWindow Frame "), QStringLiteral("NSSplitView Subview Frames "),
        QStringLiteral("NSTableView "), QStringLiteral("NSToolbar "), QStringLiteral("ContentViewColumns:")};
    return prefixes;
}

const QString& PreferencesWindow::testMailAddress()
{
    static const QString address = QStringLiteral("test@vellox.example");
    return address;
}

void PreferencesWindow::setAdminUser(bool admin)
{
    // A window that is already open shows the change at its next setupControls().
    s_adminUser = admin;
}

bool PreferencesWindow::isAdminUser()
{
    return s_adminUser;
}

namespace {

// Where the window's size and place are kept; a frame key, so Reset Window Layouts removes it too.
const QString kFrameKey = QStringLiteral("NSWindow Frame Preferences");

} // namespace

// A dialog-type window stays above the window it belongs to (a click there does not hide it) and is not
// modal.
PreferencesWindow::PreferencesWindow(const Platform::Services& services, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_services(services)
{
    setObjectName(QStringLiteral("preferencesWindow"));
    setWindowTitle(tr("Preferences"));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("preferencePages"));
    layout->addWidget(m_pages, 1);
    // Build order is tab order. setupControls() uses the controls of all pages without null
    // checks, so every page has to exist before the window is shown for the first time.
    buildStartupPage();
    buildLocalCopiesPage();
    buildDocumentsPage();
    buildDisplayPage();
    m_personalValues = new PersonalValuesPage(services, m_pages);
    addScrolledPage(m_pages, m_personalValues, QStringLiteral("personalValuesPage"), tr("Personal Values"));
    // After the picker has closed, the window comes forward again and re-reads its controls.
    connect(m_personalValues, &PersonalValuesPage::pickerEnded, this, [this] { showWindow(); });

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(tr("Help"), this);
    help->setObjectName(QStringLiteral("helpButton"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setShortcut(QKeySequence::Close);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(help, &QPushButton::clicked, this, [this] { onHelp(); });
    connect(close, &QPushButton::clicked, this, [this] {
        // Ends an edit in progress, so its field is stored first.
        setFocus();
        this->close();
    });
    // The pages scroll: a wheel turned past "Recent documents kept" or "File monitor" must not change them.
    Gui::keepWheelForScrolling(this);
    NorvikLog(3, "PreferenceController: Window did load");
}

PreferencesWindow::~PreferencesWindow() = default;

void PreferencesWindow::showPageOf(const QWidget* widget)
{
    // Accepts a tab's scroll area as well as any control inside it. A widget outside the pages
    // leaves the current tab alone.
    for (int i = 0; i < m_pages->count(); ++i)
        if (m_pages->widget(i) == widget || m_pages->widget(i)->isAncestorOf(widget))
            m_pages->setCurrentIndex(i);
}

void PreferencesWindow::setValue(const QString& key, const QVariant& value)
{
    // Without a store the window still works but keeps nothing.
    if (m_services.userDefaults)
        m_services.userDefaults->setValue(key, value);
}

// ---- Pages ------------------------------------------------------------------------------------------------

void PreferencesWindow::buildStartupPage()
{
    // The handlers use `activated` and `clicked`, which are sent for user actions and not for
    // changes made by code. setupControls() can therefore set popups and boxes without writing
    // them back.
    QVBoxLayout* page = newPage(m_pages, "startupPage", tr("Start-up"));
    // The layout's parent is the page's contents widget, which the controls are created in.
    QWidget* owner = page->parentWidget();
    QFormLayout* startup = section(page, tr("Start-up and connection"));
    m_startupAction = popup(owner, "startupAction",
                            {{QT_TR_NOOP("Select no server"), 0},
                             {QT_TR_NOOP("Select the last server used"), 1},
                             {QT_TR_NOOP("Always select this server"), 2}});
    m_startupName = textField(owner, "startupConnection");
    m_selectServerAction = popup(owner, "selectServerAction",
                                 {{QT_TR_NOOP("Connect at once when the login is saved"), 0},
                                  {QT_TR_NOOP("Always show the login window"), 1}});
    m_kerberosServer = textField(owner, "kerberosServer");
    m_disableRememberPassword =
        checkBox(owner, "disableRememberPassword", tr("Do not allow remembering passwords"));
    m_autoReconnect =
        checkBox(owner, "autoReconnect", tr("Reconnect automatically when the connection is lost"));
    m_clientTimeoutBox = checkBox(owner, "clientTimeoutBox", tr("Lock the window after"));
    // 0 stands for no lock, and the box beside it is ticked for any other number.
    m_clientTimeout = numberField(owner, "clientTimeout", 0, 9999, tr(" minutes"), tr(" minute"));
    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(m_clientTimeoutBox);
    timeoutRow->addWidget(m_clientTimeout);
    timeoutRow->addStretch(1);
    startup->addRow(tr("At start-up:"), m_startupAction);
    startup->addRow(tr("Start-up server:"), m_startupName);
    startup->addRow(tr("Selecting a server:"), m_selectServerAction);
    startup->addRow(tr("Kerberos server:"), m_kerberosServer);
    startup->addRow(QString(), m_disableRememberPassword);
    startup->addRow(QString(), m_autoReconnect);
    startup->addRow(tr("Inactivity:"), timeoutRow);

    QFormLayout* admin = section(page, tr("Logging and administration"));
    // The lower the tag, the more is logged.
    m_logging = popup(owner, "logging",
                      {{QT_TR_NOOP("Everything"), 1},
                       {QT_TR_NOOP("Debugging"), 3},
                       {QT_TR_NOOP("Information"), 5},
                       {QT_TR_NOOP("Warnings"), 7},
                       {QT_TR_NOOP("Errors only"), 9}});
    // Programs the server names by an absolute or "~/" path run only from these folders.
    m_trustedProgramFolders = textField(owner, "trustedProgramFolders");
    m_trustedProgramFolders->setPlaceholderText(tr("Folders separated by \":\""));
    m_trustedProgramFolders->setToolTip(
        tr("Scripts and programs the server names outside its own folder run only from these folders"));
    m_lockPreferences = checkBox(owner, "lockPreferences", tr("Lock preferences (administrators only)"));
    m_defaultsButton = new QPushButton(tr("Restore Defaults"), owner);
    m_defaultsButton->setObjectName(QStringLiteral("restoreDefaults"));
    m_resetInterfaceButton = new QPushButton(tr("Reset Window Layouts"), owner);
    m_resetInterfaceButton->setObjectName(QStringLiteral("resetUserInterface"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_defaultsButton);
    buttons->addWidget(m_resetInterfaceButton);
    buttons->addStretch(1);
    admin->addRow(tr("Log messages:"), m_logging);
    admin->addRow(tr("Trusted program folders:"), m_trustedProgramFolders);
    admin->addRow(QString(), m_lockPreferences);
    admin->addRow(QString(), buttons);
    page->addStretch(1);

    connect(m_startupAction, &QComboBox::activated, this,
            [this] { setValue(Gui::VelLoxKey_ActionOnStartup, tagOf(m_startupAction)); });
    // Texts count once the user is done with them, not per keystroke.
    connect(m_startupName, &QLineEdit::editingFinished, this, [this] {
        // Stored first and then marked unmodified, so that later re-reads may replace the text
        // with the stored one.
        setValue(Gui::VelLoxKey_StartupConnection, m_startupName->text());
        m_startupName->setModified(false);
    });
    // Leaving the field confirms nothing: a half-typed "/" would trust every program on the machine.
    connect(m_trustedProgramFolders, &QLineEdit::returnPressed, this, [this] { storeTrustedFolders(); });
    connect(m_selectServerAction, &QComboBox::activated, this,
            [this] { setValue(Gui::VelLoxKey_ActionOnSelectServer, tagOf(m_selectServerAction)); });
    connect(m_disableRememberPassword, &QCheckBox::clicked, this,
            [this](bool checked) { setValue(Gui::VelLoxKey_DisableRememberPassword, checked); });
    connect(m_autoReconnect, &QCheckBox::clicked, this,
            [](bool checked) { PreferenceController::setAutoReconnectEnabled(checked); });
    // Ticking starts with one minute, which the user can then raise; unticking stores 0. The
    // clicked state is turned into minutes so that one key holds both the switch and the time.
    connect(m_clientTimeoutBox, &QCheckBox::clicked, this,
            [this](bool checked) { changeClientTimeout(checked ? 1 : 0); });
    whenConfirmed(m_clientTimeout, [this](int minutes) {
        if (!m_settingUp)
            changeClientTimeout(minutes);
    });
    // The new level is in the store before updateLogLevel() runs.
    connect(m_logging, &QComboBox::activated, this, [this] {
        setValue(Gui::VelLoxKey_Logging, tagOf(m_logging));
        Gui::updateLogLevel();
    });
    // The box is disabled for other users, and the handler checks once more in case the right was
    // withdrawn while the window was open. A re-read follows because the lock changes which
    // controls are enabled on several pages.
    connect(m_lockPreferences, &QCheckBox::clicked, this, [this](bool checked) {
        if (!s_adminUser)
            return;
        setValue(Gui::VelLoxKey_LockPreferences, checked);
        setupControls();
    });
    connect(m_defaultsButton, &QPushButton::clicked, this, [this] { onDefault(); });
    connect(m_resetInterfaceButton, &QPushButton::clicked, this, [this] { resetUserInterface(); });
}

void PreferencesWindow::buildLocalCopiesPage()
{
    QVBoxLayout* page = newPage(m_pages, "localCopiesPage", tr("Local Copies"));
    QWidget* owner = page->parentWidget();
    QFormLayout* clean = section(page, tr("Local copies"));
    m_cleanOnUpload = checkBox(owner, "cleanOnUpload", tr("After adding documents"));
    m_cleanOnCheckin = checkBox(owner, "cleanOnCheckin", tr("After checking in"));
    m_cleanOnCancelCheckout = checkBox(owner, "cleanOnCancelCheckout", tr("After undoing a check-out"));
    m_cleanOnDisconnect = checkBox(owner, "cleanOnDisconnect", tr("When disconnecting"));
    m_askOnOverwrite = popup(owner, "askOnOverwrite",
                             {{QT_TR_NOOP("Ask before replacing a changed local copy"), 1},
                              {QT_TR_NOOP("Replace it without asking"), 2}});
    clean->addRow(tr("Delete local copies:"), m_cleanOnUpload);
    clean->addRow(QString(), m_cleanOnCheckin);
    clean->addRow(QString(), m_cleanOnCancelCheckout);
    clean->addRow(QString(), m_cleanOnDisconnect);
    clean->addRow(tr("Downloading:"), m_askOnOverwrite);

    QFormLayout* monitor = section(page, tr("Monitoring and transfers"));
    // The last tag is kMonitorNewFiles, the choice that brings up the exclude list.
    m_monitorOption = popup(owner, "monitorOption",
                            {{QT_TR_NOOP("Do not monitor"), 0},
                             {QT_TR_NOOP("Changes to checked out files only"), 1},
                             {QT_TR_NOOP("Changes and new files"), 12}});
    m_monitorLabel = new QLabel(tr("Exclude List:"), owner);
    m_monitorLabel->setObjectName(QStringLiteral("monitorLabel"));
    m_monitorText = textField(owner, "monitorText");
    m_monitorText->setPlaceholderText(tr("*.tmp, ~*"));
    m_supportDownload = checkBox(owner, "supportDownload", tr("Offer downloading copies of documents"));
    m_runDefaultApplications =
        checkBox(owner, "runDefaultApplications", tr("Open downloaded documents with their application"));
    m_allowDragOut = checkBox(owner, "allowDragOut", tr("Allow dragging documents out of the window"));
    m_dropTimeout = numberPopup(owner, "dropTimeout", {10, 60, 90, 120, 180});
    monitor->addRow(tr("File monitor:"), m_monitorOption);
    monitor->addRow(m_monitorLabel, m_monitorText);
    monitor->addRow(QString(), m_supportDownload);
    monitor->addRow(QString(), m_runDefaultApplications);
    monitor->addRow(QString(), m_allowDragOut);
    monitor->addRow(tr("Wait for dropped files (seconds):"), m_dropTimeout);

    QFormLayout* quickLook = section(page, tr("Quick Look"));
    m_quicklookEmail = checkBox(owner, "quicklookEmail", tr("Preview e-mail documents in Quick Look"));
    m_qlCacheDays = numberField(owner, "qlCacheDays", 0, 3650, tr(" days"), tr(" day"));
    m_qlMaxMegabytes = numberField(owner, "qlMaxMegabytes", 0, 100000, tr(" MB"));
    m_cleanQlCache = new QPushButton(tr("Empty Cache"), owner);
    m_cleanQlCache->setObjectName(QStringLiteral("cleanQlCache"));
    quickLook->addRow(QString(), m_quicklookEmail);
    quickLook->addRow(tr("Keep previews for:"), m_qlCacheDays);
    quickLook->addRow(tr("Largest document previewed:"), m_qlMaxMegabytes);
    quickLook->addRow(QString(), m_cleanQlCache);
    page->addStretch(1);

    // Pairs each box with its key so that one loop can connect all four.
    const std::pair<QCheckBox*, const QString*> cleans[] = {
        {m_cleanOnUpload, &Gui::VelLoxKey_CleanOnUpload},
        {m_cleanOnCheckin, &Gui::VelLoxKey_CleanOnCheckin},
        {m_cleanOnCancelCheckout, &Gui::VelLoxKey_CleanOnCancelCheckout},
        {m_cleanOnDisconnect, &Gui::VelLoxKey_CleanOnDisconnect}};
    // The settings are stored as the numbers 2 and 0, not as true and false. Each lambda takes its
    // own copy of the key string and so needs nothing from this local table later.
    for (const auto& [box, key] : cleans)
        connect(box, &QCheckBox::clicked, this,
                [this, key = *key](bool checked) { setValue(key, checked ? 2 : 0); });
    connect(m_askOnOverwrite, &QComboBox::activated, this,
            [this] { setValue(Gui::VelLoxKey_AskOnOverwrite, tagOf(m_askOnOverwrite)); });
    // setupMonitorControls() shows or hides the exclude list to match the new choice.
    connect(m_monitorOption, &QComboBox::activated, this, [this] {
        setValue(Gui::VelLoxKey_MonitorOption, tagOf(m_monitorOption));
        setupMonitorControls();
    });
    // Fires when the field is left as well as on Return, so unlike the trusted folders this text
    // needs no explicit confirmation.
    connect(m_monitorText, &QLineEdit::editingFinished, this, [this] {
        setValue(Gui::VelLoxKey_MonitorExcludes, m_monitorText->text());
        m_monitorText->setModified(false);
    });
    connect(m_supportDownload, &QCheckBox::clicked, this,
            [this](bool checked) { setValue(Gui::VelLoxKey_SupportDownload, checked); });
    connect(m_runDefaultApplications, &QCheckBox::clicked, this,
            [this](bool checked) { setValue(Gui::VelLoxKey_RunDefaultApplications, checked); });
    // The notification goes out after the value is stored, so a listener that reads the setting on
    // receipt finds the new one.
    connect(m_allowDragOut, &QCheckBox::clicked, this, [this](bool checked) {
        setValue(Gui::VelLoxKey_AllowDragOut, checked);
        if (m_services.notificationCenter)
            m_services.notificationCenter->post({PreferenceController::notificationDragOut(), this, {}});
    });
    connect(m_dropTimeout, &QComboBox::activated, this,
            [this] { setValue(Gui::VelLoxKey_DropTimeOut, tagOf(m_dropTimeout)); });
    connect(m_quicklookEmail, &QCheckBox::clicked, this,
            [this](bool checked) { setValue(Gui::VelLoxKey_QuicklookEmail, checked); });
    // 7 days are stored as 7 * 86400 = 604800 seconds. 0 stays 0.
    whenConfirmed(m_qlCacheDays, [this](int days) {
        if (!m_settingUp)
            setValue(Gui::VelLoxKey_QuickLookCacheTime, static_cast<qint64>(days) * kSecondsPerDay);
    });
    // The product is computed in 64 bits: the field's maximum of 100000 gives 100000000000 bytes,
    // which does not fit a 32-bit int.
    whenConfirmed(m_qlMaxMegabytes, [this](int megabytes) {
        if (!m_settingUp)
            setValue(Gui::VelLoxKey_QuickLookMaxFileSize, static_cast<qint64>(megabytes) * kBytesPerMegabyte);
    });
    connect(m_cleanQlCache, &QPushButton::clicked, this, [this] { cleanQlCache(); });
}

void PreferencesWindow::buildDocumentsPage()
{
    QVBoxLayout* page = newPage(m_pages, "documentsPage", tr("Documents"));
    QWidget* owner = page->parentWidget();
    QFormLayout* office = section(page, tr("Documents and comparison"));
    // Tags 11 to 13 are the ones isWordSuite() accepts; the others disable the footer popup.
    m_officeSuite = popup(owner, "officeSuite",
                          {{QT_TR_NOOP("Automatic"), 1},
                           {QT_TR_NOOP("None"), 0},
                           {QT_TR_NOOP("Word documents (2008 format)"), 11},
                           {QT_TR_NOOP("Word documents (2011 format)"), 12},
                           {QT_TR_NOOP("Word documents (2016 format)"), 13},
                           {QT_TR_NOOP("Another word processor"), 100}});
    m_wordComparer = popup(owner, "documentComparer",
                           {{QT_TR_NOOP("Automatic"), 1},
                            {QT_TR_NOOP("Word document comparison"), 10},
                            {QT_TR_NOOP("Comparison tool"), 101},
                            {QT_TR_NOOP("None"), 0}});
    m_alt1Comparer =
        popup(owner, "alt1Comparer", {{QT_TR_NOOP("None"), 0}, {QT_TR_NOOP("Comparison tool"), 101}});
    m_fileType1Comparer = textField(owner, "fileType1Comparer");
    m_fileType1Comparer->setPlaceholderText(tr("pdf, txt"));
    m_comparerPath = textField(owner, "externalComparerPath");
    m_masterTemplates = new QPlainTextEdit(owner);
    m_masterTemplates->setObjectName(QStringLiteral("masterDocumentTemplates"));
    m_masterTemplates->setFixedHeight(90);
    m_defaultNameFromMaster =
        checkBox(owner, "defaultNameFromMaster", tr("Name new documents after their master document"));
    m_suppressAskForTags =
        checkBox(owner, "suppressAskForTags", tr("Do not ask for tags when only a comment is entered"));
    office->addRow(tr("Office documents:"), m_officeSuite);
    office->addRow(tr("Compare documents with:"), m_wordComparer);
    office->addRow(tr("Other comparer:"), m_alt1Comparer);
    office->addRow(tr("Used for file types:"), m_fileType1Comparer);
    office->addRow(tr("Comparison tool:"), m_comparerPath);
    office->addRow(tr("Master templates:"), m_masterTemplates);
    office->addRow(QString(), m_defaultNameFromMaster);
    office->addRow(QString(), m_suppressAskForTags);

    QFormLayout* mail = section(page, tr("Mail and footers"));
    // Filled by hand instead of through popup(), because this setting is stored as a word and not
    // as a tag. Here the index tells the two entries apart.
    m_mailAutomation = new QComboBox(owner);
    m_mailAutomation->setObjectName(QStringLiteral("mailAutomation"));
    m_mailAutomation->addItems({QStringLiteral("None"), QStringLiteral("Mail")});
    // Changes only what the user reads. The handler goes by index, so the translated text does not
    // reach the store.
    m_mailAutomation->setItemText(1, tr("Mail (the desktop's mail program)"));
    m_testMail = new QPushButton(tr("Create Test Email"), owner);
    m_testMail->setObjectName(QStringLiteral("testEmail"));
    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(m_mailAutomation, 1);
    mailRow->addWidget(m_testMail);
    m_footerType = popup(
        owner, "footerType",
        {{QT_TR_NOOP("No footer"), 0}, {QT_TR_NOOP("Standard footer"), 1}, {QT_TR_NOOP("Custom footer"), 2}});
    m_customFooter = textField(owner, "customFooter");
    m_appendFooter = checkBox(owner, "appendFooter", tr("Keep the document's own footer after it"));
    m_footerPageNumber = checkBox(owner, "footerPageNumber", tr("Add page numbers"));
    m_footerColor = new QPushButton(tr("Colour..."), owner);
    m_footerColor->setObjectName(QStringLiteral("footerColor"));
    mail->addRow(tr("Send mail with:"), mailRow);
    mail->addRow(tr("Footer:"), m_footerType);
    mail->addRow(tr("Custom footer:"), m_customFooter);
    mail->addRow(QString(), m_appendFooter);
    mail->addRow(QString(), m_footerPageNumber);
    mail->addRow(tr("Footer colour:"), m_footerColor);
    page->addStretch(1);

    // Stored before changeOfficeSuite(), which asks PreferenceController for the suite and not the
    // popup.
    connect(m_officeSuite, &QComboBox::activated, this, [this] {
        setValue(Gui::VelLoxKey_OfficeSuite, tagOf(m_officeSuite));
        changeOfficeSuite();
    });
    connect(m_wordComparer, &QComboBox::activated, this,
            [this] { setValue(Gui::VelLoxKey_DocumentComparer, tagOf(m_wordComparer)); });
    // The file types matter only when another comparer is chosen; setupControls() applies the same
    // condition.
    connect(m_alt1Comparer, &QComboBox::activated, this, [this] {
        setValue(Gui::VelLoxKey_Alt1Comparer, tagOf(m_alt1Comparer));
        m_fileType1Comparer->setEnabled(tagOf(m_alt1Comparer) != 0);
    });
    connect(m_fileType1Comparer, &QLineEdit::editingFinished, this, [this] { storeFileTypesAndFooter(); });
    // The field must be unmodified before the re-read, or showStored() would keep the untrimmed
    // text. The re-read also checks whether the tool can be found and enables the comparison tool
    // entries in both popups accordingly.
    connect(m_comparerPath, &QLineEdit::editingFinished, this, [this] {
        setValue(Gui::VelLoxKey_ExternalComparerPath, m_comparerPath->text().trimmed());
        m_comparerPath->setModified(false);
        setupControls();
    });
    // textChanged is sent for setPlainText() too, so the flag is what keeps setupControls() from
    // storing. Typed text is stored at every change, with no confirmation step.
    connect(m_masterTemplates, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingUp)
            setValue(Gui::VelLoxKey_MasterDocumentTemplates, m_masterTemplates->toPlainText());
    });
    connect(m_defaultNameFromMaster, &QCheckBox::clicked, this,
            [this](bool checked) { setValue(Gui::VelLoxKey_DefaultDocumentNameFromMaster, checked); });
    connect(m_suppressAskForTags, &QCheckBox::clicked, this,
            [this](bool checked) { setValue(Gui::VelLoxKey_SuppressAskWhenCommentOnly, checked); });
    // The test button follows the stored setting as read back, not the index just chosen.
    connect(m_mailAutomation, &QComboBox::activated, this, [this](int index) {
        // The stored value is the item's own name, which the accessors read.
        setValue(Gui::VelLoxKey_MailAutomation, index == 0 ? QStringLiteral("None") : QStringLiteral("Mail"));
        m_testMail->setEnabled(PreferenceController::mailAutomation() != 0);
    });
    connect(m_testMail, &QPushButton::clicked, this, [this] { onTestEMail(); });
    connect(m_footerType, &QComboBox::activated, this, [this] {
        setValue(Gui::VelLoxKey_FooterType, tagOf(m_footerType));
        changeFooterType();
    });
    connect(m_customFooter, &QLineEdit::editingFinished, this, [this] { storeFileTypesAndFooter(); });
    connect(m_appendFooter, &QCheckBox::clicked, this,
            [this](bool checked) { setValue(Gui::VelLoxKey_AppendFooter, checked); });
    connect(m_footerPageNumber, &QCheckBox::clicked, this,
            [this](bool checked) { setValue(Gui::VelLoxKey_FooterAddPageNumber, checked); });
    // The dialog does not block the window. Each colour tried in it is stored and shown in the
    // button at once, and there is no way back to the earlier colour through this handler. It
    // deletes itself when closed.
    connect(m_footerColor, &QPushButton::clicked, this, [this] {
        auto* dialog = new QColorDialog(PreferenceController::footerTextColor(), this);
        dialog->setObjectName(QStringLiteral("footerColorDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
            PreferenceController::setFooterTextColor(color);
            setupFooterColor();
        });
        dialog->show();
    });
}

void PreferencesWindow::buildDisplayPage()
{
    QVBoxLayout* page = newPage(m_pages, "displayPage", tr("Display"));
    QWidget* owner = page->parentWidget();
    QFormLayout* display = section(page, tr("Display and navigation"));
    // Shared by both popups below. The entries carry the stored numbers, so their grouping on
    // screen does not follow the numeric order.
    const std::initializer_list<Item> actions = {{QT_TR_NOOP("Info (Default Checkout)"), 3},
                                                 {QT_TR_NOOP("Info (Default Download)"), 4},
                                                 {nullptr, kSeparator},
                                                 {QT_TR_NOOP("Ask (Default Checkout)"), 1},
                                                 {QT_TR_NOOP("Ask (Default Download)"), 2},
                                                 {nullptr, kSeparator},
                                                 {QT_TR_NOOP("Checkout"), 10},
                                                 {QT_TR_NOOP("Download"), 11},
                                                 {QT_TR_NOOP("Quicklook"), 12},
                                                 {nullptr, kSeparator},
                                                 {QT_TR_NOOP("Ignore"), 0}};
    m_doubleClickAction = popup(owner, "doubleClickAction", actions);
    m_openLinkAction = popup(owner, "openLinkAction", actions);
    auto* dates = new QHBoxLayout;
    // The group makes the buttons exclusive and uses the stored number as button id, so idClicked
    // delivers just what is to be stored.
    m_showDates = new QButtonGroup(this);
    m_showDates->setObjectName(QStringLiteral("showDates"));
    const std::pair<const char*, int> dateChoices[] = {{QT_TR_NOOP("Formatted"), 0},
                                                       {QT_TR_NOOP("As stored"), 1}};
    for (const auto& [title, tag] : dateChoices) {
        auto* button = new QRadioButton(tr(title), owner);
        button->setObjectName(QStringLiteral("showDates%1").arg(tag));
        m_showDates->addButton(button, tag);
        dates->addWidget(button);
    }
    dates->addStretch(1);
    m_detailLines = numberField(owner, "detailLines", 1, 50);
    m_hiliteCheckedout = checkBox(owner, "hiliteCheckedoutItems", tr("Highlight checked-out items"));
    m_favouritesInTab = checkBox(owner, "favouritesInTab", tr("Open favourites in a new tab"));
    m_searchesInTab = checkBox(owner, "searchesInTab", tr("Open searches in a new tab"));
    m_alternateRows = checkBox(owner, "alternateRowStyle", tr("Alternate row colours"));
    m_recentDocuments = numberField(owner, "recentDocuments", 0, 100);
    // The number argument is ignored because storeRecentDocumentsSize() reads the field itself and
    // also compares it with the stored limit.
    whenConfirmed(m_recentDocuments, [this](int) { storeRecentDocumentsSize(); });
    m_maxTabs = numberPopup(owner, "maxTabs", {10, 15, 20, 25});
    auto* widths = new QHBoxLayout;
    m_minColumnWidth = new QButtonGroup(this);
    m_minColumnWidth->setObjectName(QStringLiteral("minColumnWidth"));
    const std::pair<const char*, int> widthChoices[] = {
        {QT_TR_NOOP("Data"), 0}, {QT_TR_NOOP("Header"), 1}, {QT_TR_NOOP("Header and sort arrow"), 2}};
    for (const auto& [title, tag] : widthChoices) {
        auto* button = new QRadioButton(tr(title), owner);
        button->setObjectName(QStringLiteral("minColumnWidth%1").arg(tag));
        m_minColumnWidth->addButton(button, tag);
        widths->addWidget(button);
    }
    widths->addStretch(1);
    display->addRow(tr("Double-click on a document:"), m_doubleClickAction);
    display->addRow(tr("Opening a link to a document:"), m_openLinkAction);
    display->addRow(tr("Dates:"), dates);
    display->addRow(tr("Lines shown per value:"), m_detailLines);
    display->addRow(QString(), m_hiliteCheckedout);
    display->addRow(QString(), m_favouritesInTab);
    display->addRow(QString(), m_searchesInTab);
    display->addRow(QString(), m_alternateRows);
    display->addRow(tr("Recent documents kept:"), m_recentDocuments);
    display->addRow(tr("Most tabs:"), m_maxTabs);
    display->addRow(tr("Smallest column width fits:"), widths);

    QFormLayout* search = section(page, tr("Search"));
    m_quickSearchHelper = popup(owner, "quickSearchHelper",
                                {{QT_TR_NOOP("No suggestions"), 0},
                                 {QT_TR_NOOP("Suggest matches while typing"), 1},
                                 {QT_TR_NOOP("Always suggest matches"), 2}});
    m_searchTimeout =
        numberField(owner, "searchTimeout", kSearchTimeoutMin, kSearchTimeoutMax, tr(" seconds"));
    // Typing alone stores nothing: the value goes when editing ends or a step is taken.
    m_searchResultCount = numberPopup(owner, "searchResultCount", {250, 500, 750, 1000, 2000, 5000});
    search->addRow(tr("Quick search:"), m_quickSearchHelper);
    search->addRow(tr("Search time limit:"), m_searchTimeout);
    search->addRow(tr("Most results:"), m_searchResultCount);

    QFormLayout* clipboard = section(page, tr("Copy link to clipboard"));
    // The object names are also the keys of m_clipboard. onClipboardButton() and setupControls()
    // look them up with at(), so a renamed or dropped entry has to be changed there too.
    const std::pair<const char*, const char*> buttons[] = {
        {"clipboardUniversal", QT_TR_NOOP("Web link")},
        {"clipboardLocal", QT_TR_NOOP("Client link")},
        {"clipboardID", QT_TR_NOOP("By ID")},
        {"clipboardPath", QT_TR_NOOP("By path")},
        {"clipboardSimple", QT_TR_NOOP("Plain URL")},
        {"clipboardRTF", QT_TR_NOOP("Rich text")},
        {"clipboardHTML", QT_TR_NOOP("HTML")},
        {"clipboardChooseFormat", QT_TR_NOOP("Ask each time")}};
    for (const auto& [name, title] : buttons) {
        QCheckBox* box = checkBox(owner, name, tr(title));
        m_clipboard[QString::fromLatin1(name)] = box;
        // By the time `clicked` arrives the box has already changed, so the handler reads the new
        // state of all boxes.
        connect(box, &QCheckBox::clicked, this, [this, box] { onClipboardButton(box); });
    }
    // Lays several boxes out side by side for one form row; the boxes must already be in
    // m_clipboard.
    const auto row = [this](std::initializer_list<const char*> names) {
        auto* layout = new QHBoxLayout;
        for (const char* name : names)
            layout->addWidget(m_clipboard.at(QString::fromLatin1(name)));
        layout->addStretch(1);
        return layout;
    };
    clipboard->addRow(tr("Link kind:"), row({"clipboardUniversal", "clipboardLocal"}));
    clipboard->addRow(tr("Link to:"), row({"clipboardID", "clipboardPath"}));
    clipboard->addRow(tr("Format:"),
                      row({"clipboardSimple", "clipboardRTF", "clipboardHTML", "clipboardChooseFormat"}));
    page->addStretch(1);

    connect(m_doubleClickAction, &QComboBox::activated, this,
            [this] { PreferenceController::setActionOnDoubleClick(tagOf(m_doubleClickAction)); });
    connect(m_openLinkAction, &QComboBox::activated, this,
            [this] { PreferenceController::setActionOnOpenLink(tagOf(m_openLinkAction)); });
    connect(m_showDates, &QButtonGroup::idClicked, this,
            [this](int tag) { setValue(Gui::VelLoxKey_ShowDates, tag); });
    whenConfirmed(m_detailLines, [this](int lines) {
        if (!m_settingUp)
            setValue(Gui::VelLoxKey_DetailLines, lines);
    });
    connect(m_hiliteCheckedout, &QCheckBox::clicked, this,
            [this](bool checked) { setValue(Gui::VelLoxKey_HiliteCheckedoutItems, checked); });
    connect(m_favouritesInTab, &QCheckBox::clicked, this,
            [](bool checked) { PreferenceController::setFavouritesInTab(checked); });
    connect(m_searchesInTab, &QCheckBox::clicked, this,
            [](bool checked) { PreferenceController::setSearchesInTab(checked); });
    connect(m_alternateRows, &QCheckBox::clicked, this,
            [](bool checked) { PreferenceController::setAlternateRowStyle(checked); });
    connect(m_maxTabs, &QComboBox::activated, this,
            [this] { PreferenceController::setMaxTabCount(tagOf(m_maxTabs)); });
    connect(m_minColumnWidth, &QButtonGroup::idClicked, this,
            [](int tag) { PreferenceController::setMinColumnWidth(tag); });
    connect(m_quickSearchHelper, &QComboBox::activated, this,
            [this] { setValue(Gui::VelLoxKey_QuickSearch_Helper, tagOf(m_quickSearchHelper)); });
    whenConfirmed(m_searchTimeout, [this](int seconds) {
        if (!m_settingUp)
            PreferenceController::setSearchTimeout(seconds);
    });
    connect(m_searchResultCount, &QComboBox::activated, this,
            [this] { setValue(Gui::VelLoxKey_SearchResultCount, tagOf(m_searchResultCount)); });
}

// ---- Setting up -------------------------------------------------------------------------------------------

QSize PreferencesWindow::naturalSize() const
{
    // The pages as wide and tall as their contents: a scroll area asks for only part of its page.
    QSize content;
    // Takes the largest width and the largest height separately: pages of 400 by 900 and 600 by
    // 500 give 600 by 900. The size starts out invalid, so the first page always enlarges it.
    for (int i = 0; i < m_pages->count(); ++i)
        if (auto* area = qobject_cast<QScrollArea*>(m_pages->widget(i)); area && area->widget())
            content = content.expandedTo(area->widget()->sizeHint());
    const QSize areaHint = m_pages->currentWidget() ? m_pages->currentWidget()->sizeHint() : QSize();
    // What the window needs around the pages: its own hint minus the part that comes from the
    // current tab's scroll area.
    const QSize chrome = sizeHint() - areaHint;
    // Room for the vertical scroll bar, which a tall page shows on a small screen.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return content + chrome + QSize(bar, 0);
}

void PreferencesWindow::placeOnFirstShow()
{
    // exchange() returns the earlier value, so the placing happens on the first call only. Later
    // calls leave the window where the user has put it.
    if (std::exchange(m_placed, true))
        return;
    QWidget* opener = parentWidget();
    const QByteArray saved = m_services.userDefaults ? m_services.userDefaults->dataValue(kFrameKey) : QByteArray();
    // A frame that can be restored ends the placing. Without one, the size is worked out below.
    if (Gui::WindowPlacement::restoreFrame(this, saved, opener))
        return;
    // A size set by whoever made the window stands; else every page fits without scrolling sideways.
    if (!testAttribute(Qt::WA_Resized))
        resize(naturalSize());
    // The natural size may exceed a small screen, so the window is finally fitted into the area
    // available at the opener, or at itself when it has none.
    Gui::WindowPlacement::fitInto(this, Gui::WindowPlacement::availableArea(opener ? opener : this));
}

void PreferencesWindow::showWindow()
{
    // Placed before show(), so the window appears in its final position. The controls are re-read
    // on each call, also when the window was already visible.
    placeOnFirstShow();
    show();
    raise();
    activateWindow();
    setupControls();
}

void PreferencesWindow::setupControls()
{
    // Stays up until all controls are set. Some setters send signals that reach storing handlers,
    // and those return early while it is true.
    m_settingUp = true;
    // The lock disables controls but does not hide their values. Controls that get no
    // setEnabled(unlocked) below stay usable while it is on.
    const bool unlocked = !PreferenceController::preferencesLocked();
    Platform::UserDefaults* store = m_services.userDefaults;
    // Reads the raw setting. Without a store it gives an invalid value, which turns into 0 or an
    // empty text.
    const auto stored = [store](const QString& key) { return store ? store->value(key) : QVariant(); };

    // Documents and comparison.
    selectTag(m_officeSuite, stored(Gui::VelLoxKey_OfficeSuite).toInt());
    // Without the tool its entries are greyed in both popups, while a stored choice of it is still
    // shown.
    const bool toolPresent = PreferenceController::comparisonToolInstalled();
    setTagEnabled(m_wordComparer, kComparerExternal, toolPresent);
    setTagEnabled(m_alt1Comparer, kComparerExternal, toolPresent);
    selectTag(m_wordComparer, stored(Gui::VelLoxKey_DocumentComparer).toInt());
    selectTag(m_alt1Comparer, PreferenceController::alt1Comparer());
    // Enabled by the same rule as in the popup's handler: some other comparer must be chosen.
    showStored(m_fileType1Comparer, PreferenceController::fileType1Comparer(),
               PreferenceController::alt1Comparer() != 0);
    showStored(m_comparerPath, PreferenceController::kaleidoscopeApp(), true);

    // Footer.
    selectTag(m_footerType, PreferenceController::footerType());
    showStored(m_customFooter, stored(Gui::VelLoxKey_CustomFooter).toString(), m_customFooter->isEnabled());
    setupFooterColor();
    m_appendFooter->setChecked(PreferenceController::appendFooter());
    m_footerPageNumber->setChecked(PreferenceController::footerAddPageNumber());
    // Settles which footer controls are enabled. Because m_settingUp is up, it does not write the
    // default footer text.
    changeOfficeSuite();

    // Start-up and connection.
    m_defaultsButton->setEnabled(unlocked);
    selectTag(m_startupAction, PreferenceController::actionOnStartup());
    m_startupAction->setEnabled(unlocked);
    showStored(m_startupName, PreferenceController::startupConnection(), unlocked);
    selectTag(m_selectServerAction, PreferenceController::actionOnSelectServer());
    m_selectServerAction->setEnabled(unlocked);
    // A field keeps what the user typed into it until it is confirmed: reading the controls back (the window
    // brought forward again, another page's change) must not undo the typing.
    showStored(m_kerberosServer, PreferenceController::kerberosServer(), unlocked);
    // The store holds a list, the field one line: "/opt/a" and "/opt/b" appear as "/opt/a:/opt/b".
    // storeTrustedFolders() splits it again.
    showStored(m_trustedProgramFolders,
               stored(Gui::ServerProgramRunner::TrustedFoldersKey).toStringList().join(QLatin1Char(':')),
               unlocked);
    // The setting is read as a permission and the box shows the prohibition, hence the negation.
    m_disableRememberPassword->setChecked(!PreferenceController::canRememberPassword());
    m_disableRememberPassword->setEnabled(unlocked);
    m_lockPreferences->setChecked(!unlocked);
    // Depends on the administrator flag and not on `unlocked`; otherwise nobody could lift the
    // lock once it is set.
    m_lockPreferences->setEnabled(s_adminUser);

    // Local copies and monitoring.
    const std::pair<QCheckBox*, bool> cleans[] = {
        {m_cleanOnUpload, PreferenceController::cleanOnUpload()},
        {m_cleanOnCheckin, PreferenceController::cleanOnCheckin()},
        {m_cleanOnCancelCheckout, PreferenceController::cleanOnCancelCheckout()},
        {m_cleanOnDisconnect, PreferenceController::cleanOnDisconnect()}};
    for (const auto& [box, value] : cleans) {
        box->setChecked(value);
        box->setEnabled(unlocked);
    }
    selectTag(m_askOnOverwrite, PreferenceController::askOnOverwrite());
    m_askOnOverwrite->setEnabled(unlocked);
    selectTag(m_logging, PreferenceController::logMessagesLevel());
    m_logging->setEnabled(unlocked);
    selectTag(m_monitorOption, PreferenceController::monitorOption());
    m_monitorOption->setEnabled(unlocked);
    // Comes before setupMonitorControls(), which takes this enabled state to decide whether typed
    // text may stay in the field.
    m_monitorText->setEnabled(unlocked);
    setupMonitorControls();

    // Actions and transfers.
    selectTag(m_doubleClickAction, PreferenceController::actionOnDoubleClick());
    m_doubleClickAction->setEnabled(unlocked);
    selectTag(m_openLinkAction, PreferenceController::actionOnOpenLink());
    m_openLinkAction->setEnabled(unlocked);
    m_supportDownload->setChecked(PreferenceController::canDownload());
    m_supportDownload->setEnabled(unlocked);
    m_runDefaultApplications->setChecked(PreferenceController::runDefaultApplication());
    m_runDefaultApplications->setEnabled(unlocked);
    m_quicklookEmail->setChecked(PreferenceController::quicklookEmail());
    m_allowDragOut->setChecked(PreferenceController::allowDragOut());
    m_allowDragOut->setEnabled(unlocked);
    // Any stored number other than 0 selects the second button.
    if (QAbstractButton* button = m_showDates->button(PreferenceController::showDates() != 0 ? 1 : 0))
        button->setChecked(true);
    showStored(m_detailLines, PreferenceController::maxLinesShownInDetails());

    // Clipboard.
    const ClipboardOptions options = PreferenceController::clipboardOptions();
    m_clipboard.at(QStringLiteral("clipboardUniversal"))
        ->setChecked(options.scope() & ClipboardOptions::ScopeUniversal);
    m_clipboard.at(QStringLiteral("clipboardLocal"))
        ->setChecked(options.scope() & ClipboardOptions::ScopeLocal);
    m_clipboard.at(QStringLiteral("clipboardID"))
        ->setChecked(options.pathType() & ClipboardOptions::PathTypeID);
    m_clipboard.at(QStringLiteral("clipboardPath"))
        ->setChecked(options.pathType() & ClipboardOptions::PathTypePath);
    m_clipboard.at(QStringLiteral("clipboardSimple"))
        ->setChecked(options.format() & ClipboardOptions::FormatURL);
    m_clipboard.at(QStringLiteral("clipboardRTF"))
        ->setChecked(options.format() & ClipboardOptions::FormatRTF);
    m_clipboard.at(QStringLiteral("clipboardHTML"))
        ->setChecked(options.format() & ClipboardOptions::FormatHTML);
    m_clipboard.at(QStringLiteral("clipboardChooseFormat"))->setChecked(options.askForFormat());

    // Inactivity lock: the minutes field is locked with the checkbox, so a fixed time cannot be typed over.
    const qint64 minutes = PreferenceController::clientTimeoutMinutes();
    m_clientTimeoutBox->setChecked(minutes != 0);
    m_clientTimeoutBox->setEnabled(unlocked);
    // Set before showStored(), which keeps typing only in an enabled field. A lock switched on
    // while the user types therefore brings the stored minutes back.
    m_clientTimeout->setEnabled(unlocked);
    showStored(m_clientTimeout, minutes);
    m_clientTimeout->setButtonSymbols(minutes != 0 && unlocked ? QAbstractSpinBox::UpDownArrows
                                                               : QAbstractSpinBox::NoButtons);

    // Display.
    m_hiliteCheckedout->setChecked(PreferenceController::hiliteCheckedoutItems());
    m_favouritesInTab->setChecked(PreferenceController::favouritesInTab());
    m_searchesInTab->setChecked(PreferenceController::searchesInTab());
    m_alternateRows->setChecked(PreferenceController::alternateRowStyle());
    showStored(m_recentDocuments, PreferenceController::recentDocumentsSize());
    selectTag(m_maxTabs, PreferenceController::maxTabCount());
    // A stored number without a button gives null, and the group then keeps the button it had.
    if (QAbstractButton* button =
            m_minColumnWidth->button(static_cast<int>(PreferenceController::minColumnWidth())))
        button->setChecked(true);
    selectTag(m_quickSearchHelper, PreferenceController::qsHelper());
    // Any other stored program counts as the desktop's mail program.
    m_mailAutomation->setCurrentIndex(PreferenceController::mailAutomation() != 0 ? 1 : 0);
    m_testMail->setEnabled(PreferenceController::mailAutomation() != 0);

    // Quick Look and transfers.
    m_qlCacheDays->setEnabled(unlocked);
    m_qlMaxMegabytes->setEnabled(unlocked);
    // Whole-number division rounds down: 100000 seconds are shown as 1 day. The stored value
    // changes only if the user confirms a number in the field.
    showStored(m_qlCacheDays, PreferenceController::qlCacheTimeSeconds() / kSecondsPerDay);
    showStored(m_qlMaxMegabytes, PreferenceController::qlMaxFileSize() / kBytesPerMegabyte);
    m_autoReconnect->setChecked(PreferenceController::autoReconnectEnabled());
    selectTag(m_dropTimeout, PreferenceController::dropTimeOutSeconds());

    // Documents, search and the personal values.
    m_masterTemplates->setPlainText(PreferenceController::masterDocumentsWhichAreTemplates());
    m_defaultNameFromMaster->setChecked(PreferenceController::defaultDocumentNameFromMasterDocument());
    m_suppressAskForTags->setChecked(PreferenceController::suppressAskForTagsWhenCommentOnly());
    m_suppressAskForTags->setEnabled(unlocked);
    showStored(m_searchTimeout, PreferenceController::searchTimeoutSeconds());
    selectTag(m_searchResultCount, PreferenceController::searchResultCount());
    // Lowered before the personal values are set up; that page guards its table with a flag of its
    // own.
    m_settingUp = false;
    m_personalValues->setupMyValues();
}

void PreferencesWindow::setupMonitorControls()
{
    // Judged by the popup, so it must already show the current choice. The exclude list is hidden,
    // not merely disabled, for the other choices.
    const bool newFiles = tagOf(m_monitorOption) == kMonitorNewFiles;
    showStored(m_monitorText, PreferenceController::monitorText(), m_monitorText->isEnabled());
    m_monitorLabel->setVisible(newFiles);
    m_monitorText->setVisible(newFiles);
}

void PreferencesWindow::setupFooterColor()
{
    const QColor color = PreferenceController::footerTextColor();
    m_footerColor->setIcon(swatch(color));
    QPalette palette = m_customFooter->palette();
    // The custom footer text is drawn in its own colour while it can be edited and in grey
    // otherwise, so this must run again after the field is enabled or disabled.
    palette.setColor(QPalette::Text, m_customFooter->isEnabled() ? color : QColor(Qt::gray));
    m_customFooter->setPalette(palette);
}

void PreferencesWindow::changeOfficeSuite()
{
    const bool word = isWordSuite(PreferenceController::officeSuite());
    // The comparison entry and the footer popup are available with the Word suites only. Greying
    // the entry does not change a comparer chosen earlier.
    setTagEnabled(m_wordComparer, kComparerWord, word);
    m_footerType->setEnabled(word);
    // The footer fields depend on whether the footer popup is enabled, so they are worked out
    // after it.
    changeFooterType();
}

void PreferencesWindow::changeFooterType()
{
    const int type = tagOf(m_footerType);
    const bool popupEnabled = m_footerType->isEnabled();
    // The text field needs both a usable popup and the custom type; the box for the document's own
    // footer accepts any type but none.
    m_customFooter->setEnabled(popupEnabled && type == kFooterCustom);
    m_appendFooter->setEnabled(popupEnabled && type != 0);
    m_footerColor->setEnabled(type != 0);
    m_footerPageNumber->setEnabled(type != 0);
    // Fills in a default when the user picks the custom footer, and leaves everything as it is
    // during a re-read. Field and store are checked separately, because either can be empty while
    // the other is not.
    if (type == kFooterCustom && !m_settingUp) {
        if (m_customFooter->text().isEmpty())
            m_customFooter->setText(Gui::defaultFooterString);
        // setText() leaves the field unmodified, so storeFileTypesAndFooter() would pass over the
        // default; it is stored directly here.
        if (m_services.userDefaults &&
            m_services.userDefaults->stringValue(Gui::VelLoxKey_CustomFooter).isEmpty())
            setValue(Gui::VelLoxKey_CustomFooter, Gui::defaultFooterString);
    }
    // Last, because the text colour depends on the enabled state just set.
    setupFooterColor();
}

// The one path for both the box and the field, so that the stored number, the tick, the shown
// minutes and the arrows stay in step. 0 turns the lock off and removes the arrows.
void PreferencesWindow::changeClientTimeout(int minutes)
{
    setValue(Gui::VelLoxKey_ClientTimeout, minutes);
    // The earlier state is put back at the end instead of false, so a call made during
    // setupControls() would not lower the flag too soon.
    const bool wasSettingUp = m_settingUp;
    m_settingUp = true;
    m_clientTimeoutBox->setChecked(minutes != 0);
    // Without this, a number typed and then overruled by the box would be confirmed at closing.
    // Typing 30 and unticking the box has to leave 0.
    static_cast<ConfirmedSpinBox*>(m_clientTimeout)->dropTyped();
    m_clientTimeout->setValue(minutes);
    m_clientTimeout->setButtonSymbols(minutes > 0 ? QAbstractSpinBox::UpDownArrows
                                                  : QAbstractSpinBox::NoButtons);
    m_settingUp = wasSettingUp;
}

// ---- Actions ----------------------------------------------------------------------------------------------

void PreferencesWindow::onClipboardButton(QAbstractButton* clicked)
{
    const auto on = [this](const char* name) {
        return m_clipboard.at(QString::fromLatin1(name))->isChecked();
    };
    const QString name = clicked->objectName();
    // Built from the boxes as they stand after the click, not from the stored options, so all
    // eight are stored together.
    ClipboardOptions options;
    options.setScope((on("clipboardUniversal") ? ClipboardOptions::ScopeUniversal : 0) |
                     (on("clipboardLocal") ? ClipboardOptions::ScopeLocal : 0));
    options.setPathType((on("clipboardID") ? ClipboardOptions::PathTypeID : 0) |
                        (on("clipboardPath") ? ClipboardOptions::PathTypePath : 0));
    options.setFormat((on("clipboardSimple") ? ClipboardOptions::FormatURL : 0) |
                      (on("clipboardRTF") ? ClipboardOptions::FormatRTF : 0) |
                      (on("clipboardHTML") ? ClipboardOptions::FormatHTML : 0));
    options.setAskForFormat(on("clipboardChooseFormat"));
    // Asking for the format is a separate switch that can't empty one of the three sets, so it
    // needs no replacement. For the others, unticking "By ID" when it stands alone selects "By
    // path", and unticking a lone "Rich text" selects "Plain URL".
    if (name != QLatin1String("clipboardChooseFormat")) {
        // A set never becomes empty: the neighbour of the button just unticked takes its place.
        if (options.format() == 0)
            options.setFormat(name == QLatin1String("clipboardHTML")  ? ClipboardOptions::FormatRTF
                              : name == QLatin1String("clipboardRTF") ? ClipboardOptions::FormatURL
                                                                      : ClipboardOptions::FormatHTML);
        if (options.pathType() == 0)
            options.setPathType(name == QLatin1String("clipboardPath") ? ClipboardOptions::PathTypeID
                                                                       : ClipboardOptions::PathTypePath);
        if (options.scope() == 0)
            options.setScope(name == QLatin1String("clipboardLocal") ? ClipboardOptions::ScopeUniversal
                                                                     : ClipboardOptions::ScopeLocal);
    }
    PreferenceController::setClipboardOptions(options);
    // Shows a replacement chosen above as ticked, which the click itself did not do.
    setupControls();
}

void PreferencesWindow::onDefault()
{
    if (Platform::UserDefaults* store = m_services.userDefaults) {
        // The keys are removed, not overwritten, so later reads fall back to the defaults.
        // Settings without an entry in this map, such as saved layouts not listed there, are left
        // alone.
        const QVariantMap& defaults = PreferenceController::defaultPreferences();
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            store->remove(it.key());
    }
    // The defaults replace what was typed too.
    for (auto* field : findChildren<QLineEdit*>())
        field->setModified(false);
    // ConfirmedSpinBox has no Q_OBJECT macro, so findChildren() is asked for its base class and
    // the cast picks out the right fields.
    for (auto* field : findChildren<QSpinBox*>())
        if (auto* confirmed = dynamic_cast<ConfirmedSpinBox*>(field))
            confirmed->dropTyped();
    // Comes after the marks are cleared; a field still marked as typed would keep its text instead
    // of showing the default.
    setupControls();
}

void PreferencesWindow::resetUserInterface()
{
    // The work is in a function that takes the store as an argument and so needs no window.
    resetInterfaceLayouts(m_services.userDefaults);
}

void PreferencesWindow::resetInterfaceLayouts(Platform::UserDefaults* store)
{
    // Without a store there are no saved layouts to remove.
    if (!store)
        return;
    // Each removal is heard by the open windows, which take their first layout at once.
    for (const QString& prefix : interfaceLayoutPrefixes())
        for (const QString& key : store->keys(prefix))
            store->remove(key);
}

void PreferencesWindow::cleanQlCache()
{
    // The cache is emptied in any case; only the message depends on the alert service.
    Gui::QuickLookController::cleanup();
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Informational;
    request.title = tr("Cache Cleanup");
    request.message = tr("The Quick Look Cache was successfully cleared");
    request.buttons = {tr("Done")};
    request.objectName = QStringLiteral("cacheCleanupAlert");
    m_services.alerts->run(request);
}

void PreferencesWindow::onTestEMail()
{
    // The logo goes as a picture file from the user's private temporary folder.
    QString logo;
    const QString folder = Gui::OCUtils::userTemporaryFolder();
    // Without a temporary folder the mail is still created, just with no picture.
    if (!folder.isEmpty()) {
        logo = QDir(folder).filePath(QStringLiteral("vellox.png"));
        // If the picture can't be written, its path is dropped so that the mail does not name a
        // file that is not there.
        if (!QIcon(QStringLiteral(":/vellox/logo")).pixmap(128, 128).save(logo, "PNG"))
            logo.clear();
    }
    // Opens the mail with the fixed test address and, when there is one, the logo as the single
    // attachment.
    Gui::MailScripter::openMailToAddress(
        m_services, {testMailAddress()}, tr("Attached file from VelLox"),
        tr("I am sending you the attached file(s)....") + QStringLiteral("\n\n") +
            tr("If \"Create Test Email\" works you should see a logo here (or as an attachment)..."),
        logo.isEmpty() ? QStringList() : QStringList{logo});
}

void PreferencesWindow::onHelp()
{
    Gui::GotoHelpPage::withPath(
        m_services,
        QString::fromLatin1(Gui::GotoHelpPage::Preferences.data(), Gui::GotoHelpPage::Preferences.size()),
        QString());
}

QString PreferencesWindow::warningOnDisconnect() const
{
    // Only the personal values wait for an Apply button, so they alone can give a warning here.
    return m_personalValues->warningOnDisconnect();
}

void PreferencesWindow::storeRecentDocumentsSize()
{
    // The recents list is cut to the limit at once, and saved: only a confirmed number is one.
    if (m_settingUp || m_recentDocuments->value() == PreferenceController::recentDocumentsSize())
        return;
    // Reached only for a number that differs from the stored limit, so confirming the same number
    // again does not touch the list.
    PreferenceController::setRecentDocumentsSize(m_recentDocuments->value());
}

void PreferencesWindow::storeFileTypesAndFooter()
{
    // Only what the user changed: an untouched field keeps the stored value, whatever the field shows.
    if (m_settingUp)
        return;
    // Serves the editingFinished signal of both fields and the closing of the window, so it checks
    // for itself which of the two was changed. A disabled field is not stored.
    if (m_fileType1Comparer->isModified() && m_fileType1Comparer->isEnabled())
        setValue(Gui::VelLoxKey_FileType1Comparer, m_fileType1Comparer->text());
    // Cleared even if nothing was stored, so typing in a field that has since been disabled does
    // not turn up at a later call.
    m_fileType1Comparer->setModified(false);
    if (m_customFooter->isModified() && m_customFooter->isEnabled())
        setValue(Gui::VelLoxKey_CustomFooter, m_customFooter->text());
    m_customFooter->setModified(false);
}

void PreferencesWindow::storeClosingFields()
{
    // Typed numbers first: each passes through its confirmed handler just as if Return had been
    // pressed. The fields are looked up by base class because ConfirmedSpinBox has no Q_OBJECT.
    for (auto* field : findChildren<QSpinBox*>())
        if (auto* confirmed = dynamic_cast<ConfirmedSpinBox*>(field))
            confirmed->confirmTyped();
    storeFileTypesAndFooter();
    // setupControls() enables the start-up, Kerberos and trusted folder fields together, so this
    // one field tells whether the preferences are locked. When they are, none of the three is
    // stored.
    if (!m_startupName->isEnabled())
        return;
    setValue(Gui::VelLoxKey_StartupConnection, m_startupName->text());
    // The Kerberos field has no handler of its own; its text is stored here, when the window
    // closes.
    setValue(Gui::VelLoxKey_KerberosServer, m_kerberosServer->text());
    m_kerberosServer->setModified(false);
    // Last, since it may put a question to the user, and by then the other fields are already
    // stored.
    askToStoreTrustedFolders();
}

QString PreferencesWindow::trustedFoldersRefusal(const QStringList& folders)
{
    // The first folder that fails decides the message, and an empty result means that all are
    // accepted. An empty list is accepted too.
    for (const QString& folder : folders) {
        // Only "~/" counts as the home folder. A bare "~" or "~name/bin" starts with neither
        // accepted form and is refused below.
        const bool home = folder.startsWith(QLatin1String("~/"));
        if (!home && !folder.startsWith(QLatin1Char('/')))
            return tr("\"%1\" is not a full path: a trusted program folder starts with \"/\" or \"~/\".")
                .arg(folder);
        // mid(1) drops the "~" and keeps the slash, so "~/bin" becomes the home path followed by
        // "/bin". Cleaning resolves "." and "..", so "/usr/.." is recognised as "/" and refused
        // like it.
        const QString path = QDir::cleanPath(home ? QDir::homePath() + folder.mid(1) : folder);
        if (path == QLatin1String("/"))
            return tr("\"%1\" is the whole disk: every program on the computer would run. Name the folders "
                      "that hold the programs.")
                .arg(folder);
    }
    return {};
}

// Returns true only when the list was stored; askToStoreTrustedFolders() relies on that to decide
// whether the field must go back to the old text.
bool PreferencesWindow::storeTrustedFolders()
{
    if (m_settingUp || !m_trustedProgramFolders->isEnabled())
        return false;
    QStringList folders;
    // Blank parts are skipped and the rest trimmed: " /opt/a : :/opt/b" gives "/opt/a" and
    // "/opt/b". An empty field stores an empty list.
    for (const QString& folder : m_trustedProgramFolders->text().split(QLatin1Char(':')))
        if (!folder.trimmed().isEmpty())
            folders << folder.trimmed();
    if (const QString refusal = trustedFoldersRefusal(folders); !refusal.isEmpty()) {
        if (m_services.alerts) {
            Platform::AlertRequest request;
            request.title = tr("The trusted program folders were not changed.");
            request.message = refusal;
            request.objectName = QStringLiteral("trustedFoldersRefusedAlert");
            m_services.alerts->run(request);
        }
        // The field stays modified, so the user can correct the text, and a re-read of the
        // controls does not replace it.
        return false;
    }
    // The folders are stored as typed, "~/" included; the expanded path served only for the check.
    setValue(Gui::ServerProgramRunner::TrustedFoldersKey, folders);
    m_trustedProgramFolders->setModified(false);
    return true;
}

void PreferencesWindow::askToStoreTrustedFolders()
{
    // Folders confirmed with Return are no longer modified, so the question comes only for text
    // left unconfirmed.
    if (!m_trustedProgramFolders->isModified() || !m_trustedProgramFolders->isEnabled())
        return;
    // Joined in the same way as in setupControls(), so that it can go straight back into the
    // field.
    const QString stored =
        m_services.userDefaults
            ? m_services.userDefaults->value(Gui::ServerProgramRunner::TrustedFoldersKey).toStringList().join(
                  QLatin1Char(':'))
            : QString();
    // Stays false without an alert service: when nobody can be asked, the typed folders are not
    // taken over.
    bool trust = false;
    if (m_services.alerts) {
        // What was typed but never confirmed with Return is a question, not a setting: it may be half a path.
        Platform::AlertRequest request;
        request.title = tr("Trust programs in the folders you typed?");
        request.message = tr("\"Trusted program folders\" reads \"%1\", which you did not confirm with Return. "
                             "Programs the server names run from these folders.")
                              .arg(m_trustedProgramFolders->text());
        request.buttons = {tr("Don't Trust"), tr("Trust")};
        // Return and Escape both choose button 0, "Don't Trust". Accepting takes a deliberate
        // choice of button 1.
        request.defaultButton = 0;
        request.escapeButton = 0;
        request.objectName = QStringLiteral("trustedFoldersQuestion");
        trust = m_services.alerts->run(request).button == 1;
    }
    // Also reached after a "Trust" if the folders are refused. Either way the field returns to the
    // stored list, so a window opened again does not show folders that are not in force.
    if (!trust || !storeTrustedFolders()) {
        m_trustedProgramFolders->setText(stored);
        m_trustedProgramFolders->setModified(false);
    }
}

void PreferencesWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window only when no control took it: an open drop-down closes first, as in a
    // dialog. A window shortcut would close the whole window from inside the list.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // close() leads to closeEvent(), so Escape stores pending fields just as the Close button
        // does.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreferencesWindow::closeEvent(QCloseEvent* event)
{
    // The colour dialog is a separate window that does not block this one, so it can still be open
    // here and is closed along with it.
    for (auto* dialog : findChildren<QColorDialog*>())
        dialog->close();
    // Done while the fields still hold what was typed, and before the frame is saved, because it
    // may put up an alert.
    storeClosingFields();
    // placeOnFirstShow() reads this back for the next window that is made; this one keeps its
    // place while it exists.
    if (m_services.userDefaults)
        m_services.userDefaults->setValue(kFrameKey, saveGeometry());
    // The close is accepted whatever the user answered about the trusted folders.
    event->accept();
}

} // namespace VelLox::App
