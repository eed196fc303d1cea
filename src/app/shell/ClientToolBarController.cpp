/*
 * Builds and runs the client's toolbar: which buttons exist, which of them show, how they fit the
 * width and what a click does. buildItems makes the items and keeps them by identifier in m_items,
 * addItem takes in items made elsewhere, and showItems puts the chosen identifiers into the bar in
 * order. Command buttons ask ClientController whether a command can run and dispatch it there.
 * showItems fills m_shown and m_shownActions in step, and arrangeForWidth reads them by the same
 * index to decide what overflows. The server chooser, compare, paste and copy link share
 * m_dropDownMenu, so each clears it before filling it. The chosen layout and display mode live in
 * the user defaults when that service is present.
 */
#include "app/shell/ClientToolBarController.h"

#include "app/connection/ServerList.h"
#include "app/dragdrop/DragDropCommands.h"
#include "app/share/ClipboardMenuGenerator.h"
#include "app/shell/ClientController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/StringVelloxUtils.h"
#include "guilib/history/Location.h"
#include "guilib/widgets/ImageToolbarItem.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/WidgetImages.h"
#include "platform/Alerts.h"
#include "platform/ModalGate.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadedNotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace VelLox::App {

using Gui::ValidatableToolbarItem;
namespace MenuItems = Gui::MenuItems;

namespace {

// Narrow enough that the default set and the search field fit the window's first width, 1000 pixels.
constexpr QSize kButtonSize{52, 54};
// Room beside a button's label.
constexpr int kLabelPadding = 6;
constexpr QSize kIconSize{24, 24};

// One button of the table: identifier, label, tool tip, image and the window command it runs.
struct Record
{
    // Key of the item in m_items and the word written to the stored layout. Renaming one makes
    // showItems pass over it in layouts saved under the old name.
    const char* identifier;
    // Held untranslated; buildItems passes it through tr when it makes the button.
    const char* label;
    const char* toolTip;
    const char* image;
    // Null where one command name is not enough. Such a record needs its own validate function and
    // its own click handler in buildItems, because the default check in addButton refuses an empty
    // command.
    const char* command;
};

// The entries of the paste button's menu, each with its move-or-copy choice.
struct PasteEntry
{
    const char* title;
    // pasteCommandForType turns this number into the name of the command the entry dispatches, and
    // the number also goes along as the menu action's data.
    unsigned type;
};

const PasteEntry kPasteEntries[] = {
    {QT_TR_NOOP("All Versions"), 1},
    {QT_TR_NOOP("Latest Version"), 2},
    {QT_TR_NOOP("Move"), 3},
};

// In the order the toolbar makes them.
const Record kRecords[] = {
    {"newfolder", QT_TRANSLATE_NOOP("ClientToolBarController", "New Folder"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Create a New Folder"), "new-folder", "onNewFolder"},
    {"checkin", QT_TRANSLATE_NOOP("ClientToolBarController", "Check-In"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Check-In file(s) to confirm changes"), "checkin",
     "onCheckin"},
    {"checkout", QT_TRANSLATE_NOOP("ClientToolBarController", "Check-Out"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Check-Out file(s) to edit"), "checkout", "onCheckout"},
    {"quicklook", QT_TRANSLATE_NOOP("ClientToolBarController", "Quick Look"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Quick Look file(s)"), "quicklook", "onQuicklook"},
    {"adddocument", QT_TRANSLATE_NOOP("ClientToolBarController", "Add"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Add file(s) to folder"), "adddocument", "onAddDocument"},
    {"createdocument", QT_TRANSLATE_NOOP("ClientToolBarController", "Create"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Create Document from Template"), "createdocument",
     "onCreateDocument"},
    {"versionhistory", QT_TRANSLATE_NOOP("ClientToolBarController", "Versions"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Show Version History"), "version-history",
     "onVersionHistory"},
    // The menu's name for the command, "Mail as Attachment", is the item's name in the tooltip, the
    // customize list and the overflow menu; the button shows its first word, which keeps the default set
    // within a 1024-pixel window.
    {"mailattachment", QT_TRANSLATE_NOOP("ClientToolBarController", "Mail"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Mail as Attachment: send the documents as email attachments"),
     "email-as-attachment", "onEmailAsAttachment"},
    {"action", QT_TRANSLATE_NOOP("ClientToolBarController", "Action"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Action Menu"), "action", nullptr},
    {"addtags", QT_TRANSLATE_NOOP("ClientToolBarController", "Update Tags"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Update Document Tags"), "toolbar_addtags",
     "onEditDocumentProperties"},
    {"copyLink", QT_TRANSLATE_NOOP("ClientToolBarController", "Copy link"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Copy link to Clipboard"), "copy-link",
     "onCopyLinkToClipboard"},
    {"print", QT_TRANSLATE_NOOP("ClientToolBarController", "Print"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Print"), "print", "onPrint"},
    {"printSpecial", QT_TRANSLATE_NOOP("ClientToolBarController", "Print Special"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Print Special"), "print-special", "onPrintSpecial"},
    {"compare", QT_TRANSLATE_NOOP("ClientToolBarController", "Compare"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Compare"), "compare", nullptr},
    {"advancedSearch", QT_TRANSLATE_NOOP("ClientToolBarController", "Advanced Search"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Advanced Search"), "advanced-search", "onNewQuery"},
    {"moveToTrash", QT_TRANSLATE_NOOP("ClientToolBarController", "Move to Trash"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Move to Trash"), "move-to-trash", "onDelete"},
    {"rename", QT_TRANSLATE_NOOP("ClientToolBarController", "Rename"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Rename"), "rename", "onRename"},
    {"duplicate", QT_TRANSLATE_NOOP("ClientToolBarController", "Duplicate"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Duplicate"), "duplicate", "onDuplicate"},
    {"copy", QT_TRANSLATE_NOOP("ClientToolBarController", "Copy"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Copy"), "copy", "copy"},
    {"paste", QT_TRANSLATE_NOOP("ClientToolBarController", "Paste"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Paste"), "paste", nullptr},
    {"subscribeUnsubscribe", QT_TRANSLATE_NOOP("ClientToolBarController", "Subscribe"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Subscribe"), "subscribe", nullptr},
    {"permissions", QT_TRANSLATE_NOOP("ClientToolBarController", "Permissions"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Permissions"), "permissions", "onPermissions"},
    {"refresh", QT_TRANSLATE_NOOP("ClientToolBarController", "Refresh"),
     QT_TRANSLATE_NOOP("ClientToolBarController", "Refresh"), "refresh", "onRefresh"},
};

// Used when only the icon shows. The label needs no room then, so buttons of this mode share one
// square size whatever their text.
constexpr QSize kIconOnlySize{40, 40};

// The choices of the toolbar's context menu, by display mode.
struct ModeEntry
{
    const char* title;
    int mode;
};

const ModeEntry kModeEntries[] = {
    {QT_TRANSLATE_NOOP("ClientToolBarController", "Icon and Text"), ClientToolBarController::IconAndLabel},
    {QT_TRANSLATE_NOOP("ClientToolBarController", "Icon Only"), ClientToolBarController::IconOnly},
};

// Sets both the look and the fixed size for a display mode. It can be called again on the same
// button: each mode sets its own style and size, so nothing of the former mode is left when the
// user switches or a label changes.
void styleButton(QToolButton* button, const QString& label, int mode)
{
    // Set in icon-only mode too, where the style hides it, so that the button still has its text.
    button->setText(label);
    button->setIconSize(kIconSize);
    button->setAutoRaise(true);
    if (mode == ClientToolBarController::IconOnly) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(kIconOnlySize);
        return;
    }
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The label may widen the button but never narrow it below the standard width. A label 40
    // pixels wide asks for 46 and gets 52; one 70 pixels wide gets 76.
    const int width = std::max(kButtonSize.width(), button->fontMetrics().horizontalAdvance(label) + kLabelPadding);
    button->setFixedSize(width, kButtonSize.height());
}

} // namespace

// The space at the end of the literal separates the prefix from the identifier. Changing either
// part makes the bar start from the default layout, since the stored one is no longer found.
QString ClientToolBarController::layoutKey()
{
    return QStringLiteral("NSToolbar Configuration ") + toolbarIdentifier();
}

// Kept apart from the layout key, so removing a layout to return to the default leaves the display
// mode as the user set it.
QString ClientToolBarController::displayModeKey()
{
    return QStringLiteral("NSToolbar Display Mode ") + toolbarIdentifier();
}

// The bar's order from left to right. The flexible space and the search field must stay the last
// two: customize inserts extra buttons two places before the end and relies on them being there.
// Not every name has an item from buildItems ("download", "searchviews" and "search" have none);
// showItems passes over such a name until addItem registers its item.
QStringList ClientToolBarController::defaultItemIdentifiers()
{
    NorvikLog(3, "toolbarDefaultItemIdentifier");
    return {QStringLiteral("back"),           separatorIdentifier(),
            QStringLiteral("chooseserver"),   spaceIdentifier(),
            QStringLiteral("newfolder"),      QStringLiteral("checkin"),
            QStringLiteral("checkout"),       QStringLiteral("download"),
            QStringLiteral("quicklook"),      QStringLiteral("adddocument"),
            QStringLiteral("createdocument"), QStringLiteral("versionhistory"),
            QStringLiteral("mailattachment"), QStringLiteral("searchviews"),
            QStringLiteral("addtags"),        QStringLiteral("refresh"),
            flexibleSpaceIdentifier(),        QStringLiteral("search")};
}

// What the customize dialog may offer. The search field is left out on purpose of the arrangement
// code: a default identifier that is not in this list cannot be unchecked, so customize always
// puts it back.
QStringList ClientToolBarController::allowedItemIdentifiers()
{
    NorvikLog(3, "toolbarAllowedItemIdentifiers");
    return {QStringLiteral("back"),
            QStringLiteral("chooseserver"),
            QStringLiteral("newfolder"),
            QStringLiteral("checkin"),
            QStringLiteral("checkout"),
            QStringLiteral("download"),
            QStringLiteral("quicklook"),
            QStringLiteral("adddocument"),
            QStringLiteral("createdocument"),
            QStringLiteral("versionhistory"),
            QStringLiteral("mailattachment"),
            QStringLiteral("searchviews"),
            QStringLiteral("addtags"),
            QStringLiteral("refresh"),
            QStringLiteral("copyLink"),
            QStringLiteral("print"),
            QStringLiteral("printSpecial"),
            QStringLiteral("compare"),
            QStringLiteral("advancedSearch"),
            QStringLiteral("moveToTrash"),
            QStringLiteral("rename"),
            QStringLiteral("duplicate"),
            QStringLiteral("copy"),
            QStringLiteral("paste"),
            QStringLiteral("subscribeUnsubscribe"),
            QStringLiteral("permissions"),
            spaceIdentifier(),
            separatorIdentifier(),
            flexibleSpaceIdentifier()};
}

// The order of steps matters. The display mode is read before buildItems, because styleButton
// sizes each new button by it, and the items must exist before showItems can look them up. The
// observers come last, since their handlers fill m_dropDownMenu.
ClientToolBarController::ClientToolBarController(const Platform::Services& services, ClientController& client)
    : m_services(services), m_client(client)
{
    m_toolbar = new QToolBar(tr("Toolbar"));
    m_toolbar->setObjectName(toolbarIdentifier());
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Without this policy the bar would not emit customContextMenuRequested, and the menu below
    // would never open.
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The overflow's button shows only a chevron: it says what it opens.
    if (auto* more = m_toolbar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(tr("More toolbar items"));
        more->setToolTip(tr("More toolbar items"));
    }
    connect(m_toolbar, &QToolBar::customContextMenuRequested, this, [this](const QPoint& at) {
        // Shown without a loop of its own; the menu goes when it closes.
        auto* menu = new QMenu(m_toolbar);
        menu->setObjectName(QStringLiteral("toolbarContextMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const ModeEntry& entry : kModeEntries) {
            QAction* choice = menu->addAction(tr(entry.title));
            choice->setCheckable(true);
            // The menu is made anew for each request, so the check mark and the enabled state are
            // those of the moment it opens.
            choice->setChecked(entry.mode == m_displayMode);
            choice->setEnabled(m_enabled);
            MenuItems::connect(choice, this, [this, mode = entry.mode] { onToolbarMode(mode); });
        }
        menu->addSeparator();
        QAction* customizing = menu->addAction(tr("Customize Toolbar..."));
        customizing->setEnabled(m_enabled);
        MenuItems::connect(customizing, this, [this] { customize(); });
        menu->popup(m_toolbar->mapToGlobal(at));
    });
    m_dropDownMenu = new QMenu(m_toolbar);
    m_dropDownMenu->setObjectName(QStringLiteral("dropDownMenu"));
    if (m_services.userDefaults) {
        // Only a stored IconOnly changes the mode. A missing or unknown value leaves m_displayMode
        // as it was initialised.
        const int stored = m_services.userDefaults->value(displayModeKey()).toInt();
        if (stored == IconOnly)
            m_displayMode = IconOnly;
    }
    buildItems();
    // Lets eventFilter see the bar's resize and layout events, which is how arrangeForWidth gets
    // run after the first showing.
    m_toolbar->installEventFilter(this);
    showItems(storedItemIdentifiers());
    if (auto* center = m_services.threadedNotificationCenter) {
        // Both observers rebuild the server menu, so it follows the list even when servers are
        // added or removed somewhere else than through this bar.
        center->addObserver(
            this,
            [this](const Platform::Notification& notification) {
                NorvikLog(3, "onAddServer");
                refreshServers();
                setSelectedServer(notification.object);
            },
            ServerList::EVENT_addServer(), nullptr);
        center->addObserver(
            this,
            [this](const Platform::Notification&) {
                NorvikLog(3, "onDelServer");
                refreshServers();
            },
            ServerList::EVENT_delServer(), nullptr);
    }
}

// The observers' handlers capture this object, so they have to be taken out before it goes.
ClientToolBarController::~ClientToolBarController()
{
    if (m_services.threadedNotificationCenter)
        m_services.threadedNotificationCenter->removeObserver(this);
}

// Makes an image item, styles its button for the current mode and registers it under its
// identifier; it does not put it into the bar, which is the work of showItems. A second item under
// the same identifier would take the first one's place in m_items.
void ClientToolBarController::addButton(const QString& identifier, const QString& label,
                                        const QString& toolTip, const QString& image, const QString& command,
                                        std::function<bool()> validate)
{
    Gui::ToolbarItemRow row;
    row.identifier = identifier;
    row.label = label;
    row.toolTip = toolTip;
    row.imageName = image;
    // The default check asks the client about the command and needs the bar enabled. With an empty
    // command it is always false, so a button without a command must bring a check of its own or
    // it can never be used.
    if (!validate)
        validate = [this, command] { return m_enabled && !command.isEmpty() && m_client.validate(command); };
    row.validate = std::move(validate);
    auto* item = Gui::ImageToolbarItem::createWithData(row, this);
    // Only a button with a single command can give that command's reason for being disabled.
    if (!command.isEmpty())
        item->setReasonFunc([this, command] { return m_client.disabledReason(command); });
    styleButton(item->button(), label, m_displayMode);
    m_items[identifier] = item;
    // Connected here, before buildItems adds the button's own handler. Qt runs slots in the order
    // they were connected, so the click is logged before the command starts.
    logClicks(item);
}

void ClientToolBarController::logClicks(ValidatableToolbarItem* item)
{
    // Before the item's own command, under the label it shows at the time (Subscribe or Unsubscribe).
    connect(item, &QAction::triggered, this, [item] { toolbarItemClicked(item->text()); });
}

void ClientToolBarController::toolbarItemClicked(const QString& label)
{
    NorvikLog(3, "toolbar clicked: {}", label);
}

// Counts the registered items, whether they show or not. Spaces and separators are not among them.
int ClientToolBarController::count() const
{
    NorvikLog(3, "toolbar count {}", m_items.size());
    return static_cast<int>(m_items.size());
}

// Fills m_items once, from the constructor. The Back/Forward item and the server chooser are made
// by hand and the rest come from kRecords; inside the loop, identifiers that need more than a
// plain dispatch get their own check, click handler or both.
void ClientToolBarController::buildItems()
{
    // Back and Forward, each with the menu of the places one or more steps away.
    auto* back = new ValidatableToolbarItem(QStringLiteral("back"), this);
    // One item holds both buttons, so that Back and Forward move, show and hide together in the
    // bar.
    auto* segments = new QWidget;
    auto* segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    m_backHistoryMenu = new QMenu(tr("Previous Locations"), segments);
    m_backHistoryMenu->setObjectName(QStringLiteral("backHistoryMenu"));
    m_fwdHistoryMenu = new QMenu(tr("Next Locations"), segments);
    m_fwdHistoryMenu->setObjectName(QStringLiteral("forwardHistoryMenu"));
    QToolButton* segmentButtons[2];
    const char* names[] = {"backButton", "forwardButton"};
    const QString arrows[] = {QStringLiteral("back"), QStringLiteral("forward")};
    QMenu* menus[] = {m_backHistoryMenu, m_fwdHistoryMenu};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QToolButton(segments);
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setIcon(Gui::WidgetImages::icon(arrows[i]));
        button->setToolTip(i == 0 ? tr("Back") : tr("Forward"));
        button->setMenu(menus[i]);
        // A short click goes one step; holding the button down opens its menu of places.
        button->setPopupMode(QToolButton::DelayedPopup);
        button->setAutoRaise(true);
        button->setFixedSize(32, 32);
        // The menu is filled only when it is about to open, so it shows the history as it is then
        // and needs no update after each move.
        connect(menus[i], &QMenu::aboutToShow, this, [this, menu = menus[i]] { menuNeedsUpdate(menu); });
        connect(button, &QToolButton::clicked, this, [this, i, back] {
            // A click on an inner button does not trigger the item's action, so logClicks would
            // not see it and the click is logged by hand. Both directions are logged under the
            // item's text, Back.
            toolbarItemClicked(back->text());
            if (i == 0)
                m_client.onBack();
            else
                m_client.onForward();
            // A step changes what can be reached in both directions, so the buttons are checked
            // again at once.
            m_client.validateToolbar();
        });
        segmentsLayout->addWidget(button);
        segmentButtons[i] = button;
    }
    back->setDefaultWidget(segments);
    back->setText(tr("Back"));
    // The bar shows the two segments; the icon is what the customize list shows for the item.
    back->setIcon(Gui::WidgetImages::icon(arrows[0]));
    back->setToolTip(tr("Back/Forward"));
    // The two buttons are enabled one by one, and the item counts as usable when either is. With
    // somewhere to go back to and nothing ahead, Back is enabled, Forward is not, and the item
    // stays enabled.
    back->setValidateFunc([this, backButton = segmentButtons[0], forwardButton = segmentButtons[1]] {
        const bool canBack = m_enabled && m_client.canBack();
        const bool canForward = m_enabled && m_client.canForward();
        backButton->setEnabled(canBack);
        forwardButton->setEnabled(canForward);
        return canBack || canForward;
    });
    m_items[back->identifier()] = back;

    // The chooser has no command name; what a click does depends on the server list and the
    // connection, so onChoseServerButtonAction decides. It can be used whenever the bar is
    // enabled.
    addButton(QStringLiteral("chooseserver"), tr("Connect"), QString(), QStringLiteral("connect-colour"),
              QString(), [this] { return m_enabled; });
    connect(m_items.at(QStringLiteral("chooseserver")), &QAction::triggered, this,
            [this] { onChoseServerButtonAction(); });

    for (const Record& record : kRecords) {
        const QString identifier = QString::fromLatin1(record.identifier);
        // A null command in the table becomes an empty string, which addButton and the last branch
        // of this loop test for.
        const QString command = record.command ? QString::fromLatin1(record.command) : QString();
        std::function<bool()> validate;
        if (identifier == QLatin1String("subscribeUnsubscribe"))
            validate = [this] {
                // Either command makes the button usable. The label is brought up to date here as
                // well, even when neither can run, because this check is what runs when the
                // selection's state is looked at again.
                const bool can = m_enabled && (m_client.validate(QStringLiteral("onSubscribe")) ||
                                               m_client.validate(QStringLiteral("onUnSubscribe")));
                relabelSubscribe(item(QStringLiteral("subscribeUnsubscribe")));
                return can;
            };
        else if (identifier == QLatin1String("compare"))
            validate = [this] {
                // The button opens a menu of two commands, so one that can run is enough to enable
                // it.
                return m_enabled && (m_client.validate(QStringLiteral("onCompare")) ||
                                     m_client.validate(QStringLiteral("onCompareStart")));
            };
        else if (identifier == QLatin1String("paste"))
            validate = [this] { return m_enabled && m_client.validate(QStringLiteral("paste")); };
        else if (identifier == QLatin1String("action"))
            validate = [this] { return m_enabled; };
        addButton(identifier, tr(record.label), tr(record.toolTip), QString::fromLatin1(record.image),
                  command, validate);
        auto* button = m_items.at(identifier);
        if (identifier == QLatin1String("mailattachment")) {
            // Changes the item's own text after addButton has put the short label on the button.
            // The overflow entry is set up again so that it takes the long name.
            button->setText(tr("Mail as Attachment"));
            button->setupOverflowMenuItem();
        }
        if (identifier == QLatin1String("action"))
            connect(button, &QAction::triggered, this, [this] { onNotSupported(); });
        else if (identifier == QLatin1String("subscribeUnsubscribe"))
            connect(button, &QAction::triggered, this, [this] {
                // Chosen at the click, not when the label was last set: if unsubscribing is
                // possible it is done, otherwise the click subscribes.
                m_client.dispatch(m_client.validate(QStringLiteral("onUnSubscribe"))
                                      ? QStringLiteral("onUnSubscribe")
                                      : QStringLiteral("onSubscribe"));
            });
        else if (identifier == QLatin1String("compare"))
            connect(button, &QAction::triggered, this, [this, identifier] {
                // The menu is shared with the other drop-down buttons, so whatever one of them
                // left there goes first.
                m_dropDownMenu->clear();
                MenuItems::connect(m_dropDownMenu->addAction(tr("Start New Compare")), this,
                                   [this] { m_client.dispatch(QStringLiteral("onCompareStart")); });
                MenuItems::connect(
                    m_dropDownMenu->addAction(Gui::VelloxUtils::escapeMnemonic(m_client.commands().title(
                        QStringLiteral("onCompare"), m_client.controllerFor(QStringLiteral("onCompare"))))),
                    this, [this] { m_client.dispatch(QStringLiteral("onCompare")); });
                showMenu(static_cast<Gui::ImageToolbarItem*>(item(identifier))->button());
            });
        else if (identifier == QLatin1String("paste"))
            connect(button, &QAction::triggered, this, [this, identifier] {
                m_dropDownMenu->clear();
                // Each entry runs the paste of its own choice.
                for (const PasteEntry& paste : kPasteEntries) {
                    QAction* entry = m_dropDownMenu->addAction(tr(paste.title));
                    entry->setData(paste.type);
                    // Worked out now and captured by value, so each entry keeps its own command
                    // after the loop has moved on.
                    const QString command = pasteCommandForType(paste.type);
                    entry->setObjectName(command);
                    entry->setEnabled(m_enabled);
                    MenuItems::connect(entry, this, [this, command] { m_client.dispatch(command); });
                }
                showMenu(static_cast<Gui::ImageToolbarItem*>(item(identifier))->button());
            });
        else if (identifier == QLatin1String("copyLink"))
            // One link choice copies at once; several are offered as a menu.
            connect(button, &QAction::triggered, this, [this, identifier] {
                // Asked again at the click, since the state may have changed since the button was
                // last checked.
                if (!m_client.validate(QStringLiteral("onCopyLinkToClipboard")))
                    return;
                m_dropDownMenu->clear();
                const Gui::ClipboardMenuGenerator generator(
                    [this] { return m_client.controllerFor(QStringLiteral("onCopyLinkToClipboard")); });
                // The generator fills the shared menu and tells whether there is one to show;
                // otherwise nothing is opened.
                if (generator.toolbarAction(m_dropDownMenu))
                    showMenu(static_cast<Gui::ImageToolbarItem*>(item(identifier))->button());
            });
        else if (identifier == QLatin1String("createdocument"))
            // Queued, so that the button's own event ends before the template read starts.
            connect(button, &QAction::triggered, this, [this, command] {
                // Tied to this object, so the call is dropped if the controller is gone before the
                // event loop gets to it.
                QTimer::singleShot(0, this, [this, command] { m_client.dispatch(command); });
            });
        else if (!command.isEmpty())
            connect(button, &QAction::triggered, this, [this, command] { m_client.dispatch(command); });
    }
}

// Null for an identifier that has no registered item, which includes spaces and separators.
// showItems, customize and validateVisibleItems rely on that to tell buttons from the rest.
ValidatableToolbarItem* ClientToolBarController::item(const QString& identifier) const
{
    const auto found = m_items.find(identifier);
    return found == m_items.end() ? nullptr : found->second;
}

// An empty stored list means the same as none: the default is shown, so the bar can never come up
// empty from the defaults.
QStringList ClientToolBarController::storedItemIdentifiers() const
{
    const QStringList stored =
        m_services.userDefaults ? m_services.userDefaults->stringListValue(layoutKey()) : QStringList();
    return stored.isEmpty() ? defaultItemIdentifiers() : stored;
}

// Shows the layout and remembers it, unlike showItems, which only shows. What is stored is
// m_shown, so identifiers without an item at this moment are not written; items made elsewhere
// should be registered with addItem before this is called.
void ClientToolBarController::setItemIdentifiers(const QStringList& identifiers)
{
    showItems(identifiers);
    if (!m_services.userDefaults)
        return;
    // Set back to the default, the bar forgets its own layout: a stored one would come back at the next
    // start as if it were still customised.
    if (identifiers == defaultItemIdentifiers())
        m_services.userDefaults->remove(layoutKey());
    else
        m_services.userDefaults->setValue(layoutKey(), m_shown);
}

// Rebuilds the bar from scratch. m_shown and m_shownActions get one entry each per identifier
// accepted, so the same index means the same item in both; arrangeForWidth depends on this.
// Identifiers without an item are skipped without an error.
void ClientToolBarController::showItems(const QStringList& identifiers)
{
    // Clearing a QToolBar takes its actions out but does not delete them. The items live on in
    // m_items and are used again, while the spacers were made just for the last layout and have to
    // be deleted here.
    m_toolbar->clear();
    qDeleteAll(m_spacers);
    m_spacers.clear();
    m_shown.clear();
    m_shownActions.clear();
    for (const QString& identifier : identifiers) {
        QAction* shown = nullptr;
        if (identifier == spaceIdentifier() || identifier == separatorIdentifier()) {
            // Space and separator look alike in the bar: both become a toolbar separator, though
            // m_shown keeps the name each was given.
            shown = m_toolbar->addSeparator();
            m_spacers << shown;
        } else if (identifier == flexibleSpaceIdentifier()) {
            auto* spring = new QWidget;
            // Takes up the free width, which pushes what follows it to the right end.
            spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            shown = m_toolbar->addWidget(spring);
            m_spacers << shown;
        } else if (ValidatableToolbarItem* found = item(identifier)) {
            // A widget shown in the popup stays there until the popup closes.
            if (!m_itemPopup || !found->defaultWidget() || found->defaultWidget()->parent() != m_itemPopup)
                m_toolbar->addAction(found);
            // Listed as shown even while the popup holds its widget, so that eventFilter puts it
            // back when the popup closes.
            shown = found;
        } else {
            continue;
        }
        m_shown << identifier;
        m_shownActions << shown;
    }
    // Runs only after both lists are complete, since it measures all of them together.
    arrangeForWidth();
    validateVisibleItems();
}

// These are given their room before the others in arrangeForWidth and are never sent to the
// overflow, however narrow the bar gets.
bool ClientToolBarController::keptInBar(const QString& identifier)
{
    return identifier == QLatin1String("back") || identifier == QLatin1String("chooseserver") ||
           identifier == QLatin1String("search");
}

// Puts the actions that fit first and the overflowing ones last, because QToolBar sends what does
// not fit at its end to the overflow. It measures, picks what stays, builds the wanted order and
// then moves only what is out of place.
void ClientToolBarController::arrangeForWidth()
{
    QLayout* layout = m_toolbar->layout();
    if (m_arranging || !layout)
        return;
    // Moving actions can bring layout events back here through eventFilter; the flag stops a
    // second run inside the first and is reset on leaving.
    const QScopedValueRollback<bool> arranging(m_arranging, true);
    // As the bar's layout counts: each item at its least width, the spacing between them, and the
    // chevron's room once anything overflows.
    const int margin = layout->contentsMargins().left();
    const int spacing = layout->spacing();
    const int chevron = m_toolbar->style()->pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, m_toolbar);
    const int space = m_toolbar->width() - 2 * margin;
    QList<int> widths;
    int whole = 0;
    for (QAction* action : std::as_const(m_shownActions)) {
        // An action whose widget is not in the bar, such as one held by the popup, gets the width
        // -1 and is left out of the sums and of the order below.
        QWidget* widget = m_toolbar->widgetForAction(action);
        const int index = widget ? layout->indexOf(widget) : -1;
        const int width = index >= 0 ? layout->itemAt(index)->minimumSize().width() : -1;
        widths << width;
        if (width >= 0)
            whole += (whole > 0 ? spacing : 0) + width;
    }
    QList<bool> inBar(m_shownActions.size(), true);
    // Example with a space of 300, spacing 2 and a chevron of 12: back 64, three buttons of 52 and
    // search 100 make 328, too much. The kept two take 166, and the limit is 300 - 12 - 2 = 286.
    // The first button brings it to 220, the second to 274; the third would reach 328 and
    // overflows.
    if (whole > space) {
        int used = 0;
        int count = 0;
        for (qsizetype i = 0; i < m_shown.size(); ++i)
            if (widths[i] >= 0 && keptInBar(m_shown[i]))
                used += (count++ > 0 ? spacing : 0) + widths[i];
        // The others from the left while they fit; from the first that does not, the rest overflow.
        bool full = false;
        for (qsizetype i = 0; i < m_shown.size(); ++i) {
            if (widths[i] < 0 || keptInBar(m_shown[i]))
                continue;
            const int more = (count > 0 ? spacing : 0) + widths[i];
            // Once set it stays set, so a narrow button after the first that does not fit
            // overflows too, and the overflow keeps the layout's order without gaps.
            full = full || used + more > space - chevron - spacing;
            inBar[i] = !full;
            if (!full) {
                used += more;
                ++count;
            }
        }
    }
    QList<QAction*> desired;
    QList<bool> kept;
    // Two passes: first what stays in the bar, then what overflows, each in the layout's order. In
    // the example above that gives back, first, second, search, third.
    for (const bool wanted : {true, false})
        for (qsizetype i = 0; i < m_shownActions.size(); ++i)
            if (widths[i] >= 0 && inBar[i] == wanted) {
                desired << m_shownActions[i];
                kept << keptInBar(m_shown[i]);
            }
    // Also ends the chain of events: a move causes another layout request, and the next run finds
    // the order already right and touches nothing.
    if (m_toolbar->actions() == desired)
        return;
    // Only the others move, each before the action that follows it: a kept widget (the search field, maybe
    // with the keys) is never taken out of the bar.
    for (qsizetype j = desired.size() - 1; j >= 0; --j) {
        if (kept[j])
            continue;
        // Read again on each turn, as the move before may have shifted the positions. Going from
        // the end, the action that should follow has already been handled.
        const QList<QAction*> now = m_toolbar->actions();
        const qsizetype at = now.indexOf(desired[j]);
        QAction* next = j + 1 < desired.size() ? desired[j + 1] : nullptr;
        // Inserting an action the bar already has moves it, and a null next puts it at the end.
        if ((at + 1 < now.size() ? now[at + 1] : nullptr) != next)
            m_toolbar->insertAction(next, desired[j]);
    }
}

// Two jobs: rearranging the bar when its size or content changes, and taking the widget back when
// the popup closes. The events are only watched and passed on to the base class.
bool ClientToolBarController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_toolbar && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        arrangeForWidth();
    else if (watched == m_itemPopup && event->type() == QEvent::Hide)
        QTimer::singleShot(0, this, [this, popup = m_itemPopup] {
            // Runs after the hide event has ended, so the widget is not pulled out of the popup
            // while that is still closing. The popup may be gone by then.
            if (!popup)
                return;
            // Back into the bar, at its place in the layout.
            for (QWidget* widget : popup->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                for (const auto& [identifier, found] : m_items)
                    if (found->defaultWidget() == widget) {
                        widget->hide();
                        // Without this the widget, as the popup's child, would be deleted together
                        // with it.
                        widget->setParent(nullptr);
                        if (m_shown.contains(identifier))
                            m_toolbar->addAction(found);
                    }
            popup->deleteLater();
            // addAction put the item at the end of the bar; this moves it to its place.
            arrangeForWidth();
        });
    return QObject::eventFilter(watched, event);
}

// Shows an item that has no room in the bar in a small popup below it. Returns null if the
// identifier has no item with a widget, if the widget can already be seen in the window, or if the
// open popup holds another one; asked again for the same item, it returns the open popup.
QWidget* ClientToolBarController::popUpHiddenItem(const QString& identifier)
{
    ValidatableToolbarItem* found = item(identifier);
    QWidget* widget = found ? found->defaultWidget() : nullptr;
    if (!widget)
        return nullptr;
    if (m_itemPopup && m_itemPopup->isVisible())
        return widget->parent() == m_itemPopup ? m_itemPopup.data() : nullptr;
    if (widget->isVisible() && widget->window() == m_toolbar->window())
        return nullptr;
    // The bar lets go of the widget while the popup holds it.
    m_toolbar->removeAction(found);
    auto* popup = new QFrame(m_toolbar, Qt::Popup);
    m_itemPopup = popup;
    popup->setObjectName(QStringLiteral("toolbarItemPopup"));
    popup->setFrameShape(QFrame::StyledPanel);
    // The hide event seen through this filter is what brings the widget back into the bar.
    popup->installEventFilter(this);
    auto* layout = new QHBoxLayout(popup);
    layout->setContentsMargins(6, 6, 6, 6);
    // Makes the widget a child of the popup, which is how showItems and eventFilter know that it
    // is there.
    layout->addWidget(widget);
    widget->show();
    // A field is done with once it has run what was typed.
    if (auto* field = qobject_cast<QLineEdit*>(widget))
        connect(field, &QLineEdit::returnPressed, popup, &QWidget::close);
    popup->adjustSize();
    // At least 260 wide but never wider than the bar: a popup of 180 becomes 260, or 200 over a
    // bar of 200.
    popup->resize(std::min(std::max(popup->width(), 260), m_toolbar->width()), popup->height());
    // Under the bar's right end, where its chevron is.
    const QPoint corner = m_toolbar->mapToGlobal(QPoint(m_toolbar->width(), m_toolbar->height()));
    // Right edges line up unless that would start left of the bar. With the bar at 100 and 1000
    // wide, a popup of 260 starts at 1100 - 260 = 840.
    const int left = std::max(m_toolbar->mapToGlobal(QPoint()).x(), corner.x() - popup->width());
    popup->move(left, corner.y());
    popup->show();
    widget->setFocus(Qt::PopupFocusReason);
    return popup;
}

// Registers an item made outside buildItems. The layout is shown again from the stored one, not
// from m_shown, because m_shown left this identifier out while it had no item.
void ClientToolBarController::addItem(ValidatableToolbarItem* item)
{
    // Items made elsewhere show their label under the image like the bar's own buttons.
    if (auto* image = qobject_cast<Gui::ImageToolbarItem*>(item))
        styleButton(image->button(), image->iconText(), m_displayMode);
    m_items[item->identifier()] = item;
    logClicks(item);
    showItems(storedItemIdentifiers());
}

// Opens the dialog and returns at once; the choice is applied later, in the finished handler.
// Identifiers without an item, such as the spaces, get no row.
QDialog* ClientToolBarController::customize()
{
    // One at a time: asked again, the open one comes to the front.
    if (m_customizeDialog) {
        m_customizeDialog->raise();
        m_customizeDialog->activateWindow();
        return m_customizeDialog;
    }
    // A sheet on the window, opened without a loop of its own; OK applies the choice.
    auto* dialog = new QDialog(m_toolbar->window());
    m_customizeDialog = dialog;
    dialog->setObjectName(QStringLiteral("customizeToolbarDialog"));
    dialog->setWindowTitle(tr("Customize Toolbar"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(tr("Choose the buttons the toolbar shows:"), dialog));
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("allowedItems"));
    for (const QString& identifier : allowedItemIdentifiers()) {
        ValidatableToolbarItem* found = item(identifier);
        if (!found)
            continue;
        auto* row =
            new QListWidgetItem(found->icon(), found->text().isEmpty() ? identifier : found->text(), list);
        row->setData(Qt::UserRole, identifier);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(m_shown.contains(identifier) ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Only sets the check marks. Nothing reaches the bar until OK, so Cancel still leaves it as it
    // was.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, dialog, [list] {
        const QStringList defaults = defaultItemIdentifiers();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(defaults.contains(list->item(i)->data(Qt::UserRole).toString())
                                             ? Qt::Checked
                                             : Qt::Unchecked);
    });
    layout->addWidget(buttons);
    dialog->resize(320, 420);
    connect(dialog, &QDialog::finished, this, [this, dialog, list](int result) {
        // Closed with the window or by Escape: the dialog goes, whatever the answer.
        dialog->deleteLater();
        if (result != QDialog::Accepted)
            return;
        QStringList chosen;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                chosen << list->item(i)->data(Qt::UserRole).toString();
        // Chosen buttons keep the default's arrangement; the search field stays at the end.
        QStringList arranged;
        const QStringList offered = allowedItemIdentifiers();
        // A default identifier stays if it was checked, if it was never offered (the search
        // field), or if it has no item and so no row (the spaces, or an item not registered yet).
        // With just the default buttons checked, the result equals the default and
        // setItemIdentifiers removes the stored layout.
        for (const QString& identifier : defaultItemIdentifiers())
            if (chosen.contains(identifier) || !offered.contains(identifier) || !item(identifier))
                arranged << identifier;
        for (const QString& identifier : chosen)
            if (!arranged.contains(identifier))
                arranged.insert(arranged.size() - 2, identifier);
        setItemIdentifiers(arranged);
    });
    dialog->open();
    return dialog;
}

// Only the chooser changes at once. The other checks read m_enabled and follow the next time they
// are run.
void ClientToolBarController::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (auto* chooser = item(QStringLiteral("chooseserver")))
        chooser->setEnabled(enabled);
}

// Takes only the two known modes and ignores any other value. The buttons' new fixed sizes cause a
// layout request, and through it eventFilter fits the bar to its width again.
void ClientToolBarController::onToolbarMode(int mode)
{
    if (mode != IconAndLabel && mode != IconOnly)
        return;
    m_displayMode = mode;
    for (const auto& [identifier, item] : m_items)
        if (auto* image = qobject_cast<Gui::ImageToolbarItem*>(item))
            styleButton(image->button(), image->iconText(), mode);
    if (m_services.userDefaults)
        m_services.userDefaults->setValue(displayModeKey(), mode);
}

// Items left out of the layout are not checked here; showItems calls this, so an item added to the
// bar is checked as it appears.
void ClientToolBarController::validateVisibleItems()
{
    for (const QString& identifier : m_shown)
        if (ValidatableToolbarItem* found = item(identifier))
            found->validate();
}

// Called from the subscribe button's own check, so the label follows whether unsubscribing is
// possible. The item must be an image item, as addButton makes it.
void ClientToolBarController::relabelSubscribe(ValidatableToolbarItem* subscribe)
{
    auto* button = static_cast<Gui::ImageToolbarItem*>(subscribe)->button();
    const QString label =
        m_client.validate(QStringLiteral("onUnSubscribe")) ? tr("Unsubscribe") : tr("Subscribe");
    subscribe->setText(label);
    // Set along with the text, since onToolbarMode takes the button's label from the icon text and
    // would otherwise bring the former one back.
    subscribe->setIconText(label);
    ValidatableToolbarItem::setOwnToolTip(subscribe, label);
    // The two labels differ in length, so the button's width is worked out again.
    styleButton(button, label, m_displayMode);
    button->setToolTip(label);
}

// ---- Server chooser ---------------------------------------------------------------------------------------

void ClientToolBarController::refreshServers()
{
    m_dropDownMenu->clear();
    ServerList& servers = m_client.serverList();
    if (m_client.isConnected()) {
        QAction* logout = m_dropDownMenu->addAction(tr("Log me out"));
        logout->setObjectName(QStringLiteral("logMeOut"));
        // One past the last index, so it cannot be taken for a server: with three servers the
        // entries carry 0 to 2 and this one 3.
        logout->setData(servers.count());
        MenuItems::connect(logout, this, [this, logout = QPointer<QAction>(logout)] {
            if (logout)
                onChooseServer(logout);
        });
        m_dropDownMenu->addSeparator();
    }
    if (servers.count() < 2)
        return;
    const auto selected = m_client.selectedServer();
    // The last server in the list comes first in the menu, but the data is still the index in the
    // list, which onChooseServer uses to look it up.
    for (int i = servers.count() - 1; i >= 0; --i) {
        const auto server = servers.objectAtIndex(i);
        QAction* entry =
            m_dropDownMenu->addAction(Gui::VelloxUtils::escapeMnemonic(server->connectionName()));
        entry->setData(i);
        // Marks the entry as a server's; onChooseServer takes no server from an entry without it.
        entry->setProperty("server", QVariant::fromValue(static_cast<QObject*>(server.get())));
        entry->setCheckable(true);
        entry->setChecked(m_client.isConnected() && selected &&
                          selected->serverName() == server->connectionName());
        // An entry the list has replaced since the menu was shown chooses nothing.
        MenuItems::connect(entry, this, [this, entry = QPointer<QAction>(entry)] {
            if (entry)
                onChooseServer(entry);
        });
    }
}

// With two or more servers the menu asks which; with none or one the click alone says enough, and
// a null entry tells onChooseServer so.
void ClientToolBarController::onChoseServerButtonAction()
{
    refreshServers();
    if (m_client.serverList().count() < 2) {
        onChooseServer(nullptr);
        return;
    }
    showMenu(static_cast<Gui::ImageToolbarItem*>(item(QStringLiteral("chooseserver")))->button());
}

// With an entry it acts on the menu choice; with null it acts on a plain click: no server leads to
// adding one, a single server is connected or disconnected in turn, and with more nothing happens.
void ClientToolBarController::onChooseServer(QAction* entry)
{
    NorvikLog(3, "onChooseServer");
    ServerList& servers = m_client.serverList();
    if (entry) {
        NorvikLog(3, "chooserServerPopup: {}", entry->text());
        const int tag = entry->data().toInt();
        std::shared_ptr<Gui::GuiDavClient> server;
        if (tag >= 0 && tag < servers.count() && entry->property("server").value<QObject*>())
            server = servers.objectAtIndex(tag);
        m_client.onSelectServer(server);
        // The log-out entry. With three servers it carries 3, which is no index, so the server
        // stays null; the client is told that none is selected and is then disconnected.
        if (servers.count() > 1 && !server && tag == servers.count() && m_client.isConnected())
            m_client.onDisconnectServer();
        return;
    }
    if (servers.count() == 0) {
        m_client.onAddServer();
        return;
    }
    if (servers.count() == 1) {
        if (m_client.isConnected()) {
            m_client.onDisconnectServer();
            return;
        }
        const auto server = servers.objectAtIndex(0);
        NorvikLog(3, "chooserServerButton: {}", server->serverName());
        m_client.onSelectServer(server);
    }
}

// An empty title means not connected. The title's words are not shown here: only whether there is
// one decides the label, the icon and whether the tool tip is used.
void ClientToolBarController::setServersTitle(const QString& title, const QString& toolTip)
{
    auto* chooser = static_cast<Gui::ImageToolbarItem*>(item(QStringLiteral("chooseserver")));
    const bool connected = !title.isEmpty();
    const QString label = connected ? tr("Disconnect") : tr("Connect");
    chooser->setText(label);
    chooser->setIconText(label);
    chooser->setToolTip(connected ? toolTip : QString());
    chooser->button()->setToolTip(connected ? toolTip : QString());
    chooser->button()->setIcon(
        Gui::WidgetImages::icon(connected ? QStringLiteral("connect") : QStringLiteral("connect-colour")));
    // Disconnect and Connect differ in width, so the size is worked out again for the new label.
    styleButton(chooser->button(), label, m_displayMode);
}

void ClientToolBarController::setSelectedServer(QObject* server)
{
    if (!server)
        return;
    NorvikLog(3, "TBsetSelectedServer::chooseServerPopup");
    NorvikLog(3, "TBsetSelectedServer::chooseServerPopup done");
}

// Opens below the button, four pixels in from its left edge, and returns without waiting for a
// choice. An empty menu is not shown.
void ClientToolBarController::showMenu(QToolButton* button)
{
    if (m_dropDownMenu->isEmpty())
        return;
    m_dropDownMenu->popup(button->mapToGlobal(QPoint(4, button->height())));
}

// ---- History ----------------------------------------------------------------------------------------------

void ClientToolBarController::menuNeedsUpdate(QMenu* menu)
{
    // Cleared before the history is asked for, so without a history the menu is empty and does not
    // show old places.
    menu->clear();
    const Gui::LocationHistory* history = m_client.locationHistory();
    if (!history)
        return;
    const bool back = menu == m_backHistoryMenu;
    const QList<Gui::LocationPtr> locations =
        back ? history->previousLocations() : history->forwardLocations();
    // Read from the end: places stored as A, B, C are listed as C, B, A.
    for (auto it = locations.crbegin(); it != locations.crend(); ++it) {
        const Gui::LocationPtr location = *it;
        QAction* entry = menu->addAction(Gui::VelloxUtils::escapeMnemonic(location->displayName()));
        MenuItems::connect(entry, this, [this, location, back] {
            // Asked for again at the click, since the history may have gone or been replaced while
            // the menu was open.
            const Gui::LocationHistory* current = m_client.locationHistory();
            if (!current)
                return;
            auto& editable = const_cast<Gui::LocationHistory&>(*current);
            if (back)
                editable.backTo(location);
            else
                editable.forwardTo(location);
            // Comes after the history has moved to the place, and before the check that enables
            // Back and Forward by the new position.
            m_client.gotoLocationHistory(location);
            m_client.validateToolbar();
        });
    }
}

// What the Action button does. Unlike the user defaults and the notification center, the alerts
// service has to be present here.
void ClientToolBarController::onNotSupported()
{
    Platform::AlertRequest request;
    request.title = tr("VelLox Alert");
    request.message = tr("Sorry, this function is not yet supported");
    request.buttons = {tr("OK")};
    request.objectName = QStringLiteral("notSupportedAlert");
    m_services.alerts->run(request);
}

} // namespace VelLox::App
