/*
 * Fills a menu with one item per command and runs the command behind the item that is picked.
 * updateMenu clears the menu and hands each fresh command to addItemToMenu, which hangs it on the
 * item through a child object, sets the enabled state and connects the trigger. A pick ends in
 * onMenuItem, which asks the command again before invoking it. The calls for a command's title,
 * state and invocation go through GuardedGuiAction with the services held here. The two static
 * functions at the end work on titles alone: they find the sorted place, or the submenu, for an
 * extra item.
 */
#include "app/history/DavObjectMenuController.h"

#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkin.h"
#include "app/commands/GuiAction_checkout.h"
#include "app/commands/GuiAction_get.h"
#include "app/commands/GuiAction_remove.h"
#include "app/commands/GuiAction_rename.h"
#include "app/commands/GuiAction_restore.h"
#include "app/commands/SmallCommands.h"
#include "app/history/FooterStampCommands.h"
#include "app/history/GuiAction_compare.h"
#include "app/history/GuiAction_compareStart.h"
#include "app/history/GuiAction_createEmail.h"
#include "app/history/GuiAction_history.h"
#include "app/history/GuiAction_print.h"
#include "app/history/MenuExtension.h"
#include "app/movecopy/GuiAction_duplicate.h"
#include "app/share/ClipboardMenuGenerator.h"
#include "app/share/GuiAction_createShare.h"
#include "app/share/SubscribeCommands.h"
#include "app/tags/GuiAction_propset.h"
#include "guilib/bridge/StringVelloxUtils.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/DavGuiAction.h"
#include "guilib/commands/GuardedGuiAction.h"
#include "guilib/widgets/MenuItems.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// The object name that ties CommandHolder to commandOf: the constructor sets it and the lookup
// searches for it, so both must use this constant.
const char* const s_commandHolder = "velloxMenuCommand";

// Keeps an item's command as long as the item.
class CommandHolder : public QObject
{
public:
    // The item is the parent, so Qt deletes the holder with the item, and the item's share in the
    // command goes with it.
    CommandHolder(QAction* item, std::shared_ptr<GuiAction> command) : QObject(item), command(std::move(command))
    {
        setObjectName(QString::fromLatin1(s_commandHolder));
    }
    // The shared reference that commandOf borrows from: it hands out the raw pointer, valid only
    // while the item or another owner keeps the command.
    std::shared_ptr<GuiAction> command;
};

// A command another part of the application has not registered yet: its title, never enabled.
class AbsentGuiAction : public DavGuiAction
{
public:
    using DavGuiAction::DavGuiAction;
    bool can() override { return false; }
    void invoke() override {}
};

// The title as the user reads it: "R&&D" in the item becomes "R&D" here, so it can be compared
// with a title that was never escaped. A single "&" is left as it is.
QString plainText(const QAction* item)
{
    return QString(item->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

DavObjectMenuController::DavObjectMenuController(const Platform::Services& services, CommandRegistry* registry,
                                                 QObject* parent)
    : QObject(parent), m_services(services), m_registry(registry)
{
}

DavObjectMenuController::~DavObjectMenuController() = default;

// Makes the command registered under the identifier. Without a registry, an entry or a make
// function, or when making yields null, the result is an AbsentGuiAction carrying the given title.
// The result is therefore never null, and updateMenu can use it unchecked.
std::shared_ptr<GuiAction> DavObjectMenuController::registered(const QString& identifier, const QString& title,
                                                               GuiActionController* controller) const
{
    const Command* command = m_registry ? m_registry->find(identifier) : nullptr;
    std::shared_ptr<GuiAction> made;
    if (command && command->make)
        made = GuardedGuiAction::create([&] { return command->make(controller); }, m_services);
    return made ? made : std::make_shared<AbsentGuiAction>(title, controller);
}

// Adds an item for the command, which must not be null. The connected lambda holds its own shared
// reference, so a pick can still run the command after the menu has been cleared and the item with
// its holder is gone.
QAction* DavObjectMenuController::addItemToMenu(QMenu* menu, const std::shared_ptr<GuiAction>& command)
{
    const QString title = GuardedGuiAction::title(*command, m_services, QString());
    // A command's title is already its menu text, with the "&" of a name doubled.
    QAction* item = menu->addAction(title);
    // Must come before validateMenuItem, which finds the command through this holder: without it
    // the item would be greyed. The item owns the holder, so the pointer need not be kept.
    new CommandHolder(item, command);
    item->setEnabled(validateMenuItem(item));
    // After the menu's own event: the command may ask modally, and the menu goes when it closes.
    MenuItems::connect(item, this, [this, command] { onMenuItem(command.get()); });
    return item;
}

void DavObjectMenuController::addSeparatorToMenu(QMenu* menu)
{
    menu->addSeparator();
}

// Gives null for a null item and for one without a holder, such as a separator or a submenu's
// entry. The cast rests on the object name alone, as CommandHolder declares no Q_OBJECT for
// qobject_cast to use, so no other direct child of an item may carry that name.
GuiAction* DavObjectMenuController::commandOf(QAction* item) const
{
    auto* holder = item ? item->findChild<QObject*>(QString::fromLatin1(s_commandHolder), Qt::FindDirectChildrenOnly)
                        : nullptr;
    return holder ? static_cast<CommandHolder*>(holder)->command.get() : nullptr;
}

// An item without a command counts as one that cannot act.
bool DavObjectMenuController::validateMenuItem(QAction* item) const
{
    GuiAction* command = commandOf(item);
    return command && GuardedGuiAction::can(*command, m_services);
}

void DavObjectMenuController::onMenuItem(QAction* item)
{
    onMenuItem(commandOf(item));
}

void DavObjectMenuController::onMenuItem(GuiAction* command)
{
    // The state may have changed since the menu opened.
    if (command && GuardedGuiAction::can(*command, m_services))
        GuardedGuiAction::invoke(*command, m_services);
}

// Builds the whole menu anew; a null menu is ignored. The order of the calls is the order on
// screen, and submenu states are set after their entries exist, because they depend on them.
void DavObjectMenuController::updateMenu(QMenu* menu, GuiActionController* controller)
{
    if (!menu)
        return;
    menu->clear();
    // clear() removes the entries, but the submenus remain children of the menu and would pile up
    // with each rebuild. deleteLater leaves their deletion to the event loop, in case one is still
    // handling an event.
    for (QMenu* old : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    const auto add = [this, menu](const std::shared_ptr<GuiAction>& command) { return addItemToMenu(menu, command); };
    const auto submenu = [menu](const QString& title, const QString& name) {
        QMenu* sub = menu->addMenu(title);
        sub->setObjectName(name);
        return sub;
    };
    // Used for titles passed to registered(), which show only while the command is absent; a
    // command that is made brings its own title.
    const auto title = [](const char* english) { return DavGuiAction::localized(english); };

    add(std::make_shared<GuiAction_openInTab>(controller));
    addSeparatorToMenu(menu);
    add(GuiAction_explore::createWithController(controller));
    add(GuiAction_quicklook::createWithController(controller));
    ClipboardMenuGenerator(controller).generateSubMenu(menu);
    add(GuiAction_createShare::createWithController(controller));
    add(GuiAction_addFavourites::createWithController(controller));
    add(GuiAction_print::createWithController(controller));
    add(GuiAction_printSpecial::createWithController(controller));
    QMenu* compare = submenu(QStringLiteral("Compare"), QStringLiteral("compareMenu"));
    addItemToMenu(compare, GuiAction_compareStart::createWithController(controller));
    addItemToMenu(compare, GuiAction_compare::createWithController(controller));
    addSeparatorToMenu(menu);
    QMenu* add_new = submenu(QStringLiteral("New"), QStringLiteral("newMenu"));
    addItemToMenu(add_new, GuiAction_addDocuments::createWithController(controller));
    addItemToMenu(add_new, registered(CreateFromMasterId, title("Create Document from Master"), controller));
    addItemToMenu(add_new, registered(MakeFolderId, title("New Folder"), controller));
    addSeparatorToMenu(menu);
    add(GuiAction_rename::createWithController(controller));
    addSeparatorToMenu(menu);
    add(registered(EditFolderId, title("Edit Folder Properties"), controller));
    addSeparatorToMenu(menu);
    add(GuiAction_get::createWithController(controller));
    add(GuiAction_propset::createWithController(controller));
    add(GuiAction_checkout::createWithController(controller));
    add(GuiAction_cancelCheckout::createWithController(controller));
    add(GuiAction_checkin::createWithController(controller));
    addSeparatorToMenu(menu);
    add(GuiAction_duplicate::createWithController(controller));
    add(GuiAction_history::createWithController(controller));
    addSeparatorToMenu(menu);
    add(GuiAction_remove::createWithController(controller));
    add(GuiAction_restore::createWithController(controller));
    addSeparatorToMenu(menu);
    add(registered(CopyId, title("Copy"), controller));
    add(registered(CopyDownloadId, QStringLiteral("Copy Documents to Clipboard"), controller));
    // A Qt item with a submenu has no action of its own: the ask-first paste is the submenu's first entry,
    // and the parent is enabled by it.
    const auto askFirst = registered(PasteId, QStringLiteral("Paste"), controller);
    QMenu* paste = submenu(QStringLiteral("Paste"), QStringLiteral("pasteMenu"));
    // Follows the ask-first command alone, unlike Compare and New below, which are enabled as soon
    // as one of their entries is.
    paste->menuAction()->setEnabled(GuardedGuiAction::can(*askFirst, m_services));
    addItemToMenu(paste, askFirst);
    addItemToMenu(paste, registered(PasteAllVersionsId, QStringLiteral("Paste All Versions"), controller));
    addItemToMenu(paste, registered(PasteLatestVersionId, QStringLiteral("Paste Latest Version"), controller));
    addItemToMenu(paste, registered(PasteMoveId, QStringLiteral("Move"), controller));
    addSeparatorToMenu(menu);
    add(GuiAction_createEmail::createWithController(controller));
    add(GuiAction_cfgEmail::createWithController(controller));
    add(GuiAction_clearEmail::createWithController(controller));
    addSeparatorToMenu(menu);
    add(registered(PermissionsId, title("Permissions"), controller));
    addSeparatorToMenu(menu);
    // A submenu none of whose commands can act (New on a folder in the trash) is greyed as they are.
    for (QMenu* sub : {compare, add_new}) {
        // Read after both submenus are filled. An empty list counts as nothing enabled. A
        // separator is an enabled action to Qt, so one added to either submenu would keep it from
        // being greyed.
        const QList<QAction*> items = sub->actions();
        sub->menuAction()->setEnabled(
            std::any_of(items.begin(), items.end(), [](const QAction* item) { return item->isEnabled(); }));
    }
    // Runs last, so the extension finds the finished menu and its items survive the clearing
    // above.
    if (m_extension)
        m_extension->addExtraItems(menu, controller);
}

// Expects the items before the first separator to be sorted already. With "Copy" and "Move"
// present, "Lock" gets 1, the index of "Move"; a title equal to an existing one goes after it.
// Without a separator or a greater title the result is the item count, meaning the end.
int DavObjectMenuController::alphabeticalPlace(const QString& title, QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->isSeparator() || plainText(items[i]).compare(title, Qt::CaseInsensitive) > 0)
            return i;
    }
    return int(items.size());
}

// Walks the path one segment per call. The last segment is the item's own title and gets no
// submenu: "/Tools/Export/" is trimmed to "Tools/Export" and yields the submenu "Tools", while
// "Export" yields the menu passed in.
QMenu* DavObjectMenuController::findOrCreateParent(const QString& path, QMenu* menu)
{
    // Trimmed again at each level, so a doubled slash makes no empty submenu: "A//B" leaves "/B"
    // as the rest, which becomes "B" in the next call.
    QString trimmed = path;
    while (trimmed.startsWith(QLatin1Char('/')))
        trimmed.remove(0, 1);
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return menu;
    const QString head = trimmed.left(slash);
    const QString rest = trimmed.mid(slash + 1);
    const QList<QAction*> items = menu->actions();
    // The end of the menu, unless the loop meets a separator or a greater title first.
    int place = int(items.size());
    for (int i = 0; i < items.size(); ++i) {
        QAction* item = items[i];
        if (item->isSeparator()) {
            place = i;
            break;
        }
        const QString text = plainText(item);
        // Only an item that has a submenu matches; a plain item of the same title is passed over
        // and the new submenu goes after it. The search stops at the first greater title, so an
        // existing submenu is found only while the items are kept sorted.
        if (item->menu() && text.compare(head, Qt::CaseInsensitive) == 0)
            return findOrCreateParent(rest, item->menu());
        if (text.compare(head, Qt::CaseInsensitive) > 0) {
            place = i;
            break;
        }
    }
    // Escaped for display, and plainText undoes it when the next path looks for the same name. As
    // a child of the menu, the submenu is also removed by the cleanup in updateMenu.
    auto* sub = new QMenu(Gui::VelloxUtils::escapeMnemonic(head), menu);
    // A null action makes insertMenu append.
    QAction* before = place < items.size() ? items[place] : nullptr;
    menu->insertMenu(before, sub);
    return findOrCreateParent(rest, sub);
}

} // namespace VelLox::App
