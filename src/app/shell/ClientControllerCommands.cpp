// The main window's command dispatch and validation.
#include "app/browser/ViewPaneController.h"
#include "app/history/GuiAction_history.h"
#include "app/masters/CreateDocumentFromMaster.h"
#include "app/shell/ClientController.h"
#include "app/shell/ClientToolBarController.h"
#include "app/shell/LinkHandler.h"
#include "app/configmenus/ConfigMenus.h"
#include "app/reports/ReportController.h"
#include "app/share/ClipboardMenuGenerator.h"
#include "davclient/client/DavCollection.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QSet>
#include <QDialog>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <map>

namespace VelLox::App {

using Gui::PreferenceController;

namespace {

enum class Search { Any, NotWhileSearching, SelectionWhileSearching };

// The conditions a command must meet before it is asked itself.
struct CommandRule
{
    bool toolbar = false;   // the master switch
    bool connected = false; // a connected server is selected
    Search search = Search::Any;
    bool askCommand = true; // false: the conditions alone decide
    bool inTrash = false;   // the current folder is in the trash
    bool selection = false; // at least one object is selected
};

const std::map<QString, CommandRule>& commandRules()
{
    static const std::map<QString, CommandRule> rules = {
        {"onAddDocument", {true, true, Search::NotWhileSearching}},
        {"onCheckin", {true, true, Search::SelectionWhileSearching}},
        {"onCheckout", {true, true, Search::SelectionWhileSearching}},
        {"onView", {true}},
        {"copy", {false, true}},
        {"paste", {false, true}},
        {"onPasteWithType", {false, true}},
        {"pasteLatestVersion", {false, true}},
        {"pasteMove", {false, true}},
        {"copyDownload", {false, true}},
        {"onNewFolder", {true, true}},
        {"onCreateDocument", {true, true, Search::NotWhileSearching}},
        {"onEditFolderProperties", {true, true}},
        {"onTemplates", {true, true}},
        {"onEditDocumentProperties", {true}},
        {"onCancelCheckout", {true, true}},
        {"onDelete", {}},
        {"onRename", {}},
        {"onDuplicate", {}},
        {"onVersionHistory", {true}},
        {"onSubscribe", {}},
        {"onUnSubscribe", {}},
        {"onOpenInTab", {true}},
        {"onShowInFinder", {true}},
        {"onPermissions", {true}},
        {"onEmailAsAttachment", {true}},
        {"onEmptyMyTrash", {true, true}},
        {"onRestoreTrash", {true, false, Search::Any, false, true}},
        {"onAddFavourite", {}},
        {"onCompareStart", {}},
        {"onCompare", {}},
        {"onPrint", {true}},
        {"onPrintSpecial", {true}},
        {"onCreateShare", {false, true}},
        {"onCopyLinkToClipboard", {false, true, Search::Any, true, false, true}},
        {"onRefresh", {true, true, Search::NotWhileSearching, false}},
        {"onQuicklook", {true}},
        {"onNewTab", {true, true}},
        {"onCloseOtherTabs", {true, true}},
        {"onDisconnectServer", {false, true}},
        {"onRemoveServer", {false, false}},
    };
    return rules;
}

// Items that stay usable whatever the window's state.
bool alwaysEnabled(const QString& identifier)
{
    return identifier == QLatin1String("onExit") || identifier == QLatin1String("onAddServer") ||
           identifier == QLatin1String("onCustomizeToolbar");
}

} // namespace

void ClientController::registerShellCommands()
{
    const auto own = [this](const QString& identifier, const QString& title, std::function<void()> perform,
                            std::function<bool()> can = {}) {
        m_commands.add(
            identifier, title, {}, [can](Gui::GuiActionController*) { return !can || can(); },
            [perform](Gui::GuiActionController*) { perform(); });
    };
    own(QStringLiteral("onRefresh"), tr("Refresh"), [this] { onRefresh(); });
    own(
        QStringLiteral("onBack"), tr("Back"), [this] { onBack(); }, [this] { return canBack(); });
    own(
        QStringLiteral("onForward"), tr("Forward"), [this] { onForward(); }, [this] { return canForward(); });
    own(
        QStringLiteral("onNewQuery"), tr("Advanced Search"), [this] { onNewQuery(); },
        [this] { return canNewQuery(); });
    own(QStringLiteral("onAddServer"), tr("Add Server..."), [this] { onAddServer(); });
    own(
        QStringLiteral("onRemoveServer"), tr("Remove Server"), [this] { onRemoveServer(); },
        [this] { return m_selectedServer != nullptr; });
    own(QStringLiteral("onDisconnectServer"), tr("Disconnect"), [this] { onDisconnectServer(); });
    own(QStringLiteral("onExit"), tr("Quit"), [this] { onExit(); });
    own(QStringLiteral("onNewTab"), tr("New Tab"), [this] { addServerTab(); });
    own(
        QStringLiteral("onCloseOtherTabs"), tr("Close Other Tabs"),
        [this] { onCloseOtherTabs(m_tabBar->currentIndex()); }, [this] { return m_tabBar->count() > 1; });
    own(QStringLiteral("onCustomizeToolbar"), tr("Customize Toolbar..."), [this] { m_toolbar->customize(); });
    own(
        QStringLiteral("onViewAdminFolders"), tr("Show Administrator Folders"),
        [this] {
            if (!isConnected())
                return;
            m_blnAdminFoldersHidden = !m_blnAdminFoldersHidden;
            m_menuItemViewAdminFolder->setChecked(!m_blnAdminFoldersHidden);
            postVisibilityNotification();
        },
        [this] { return m_selectedServer && canShowAdminFolders(); });
    own(
        QStringLiteral("onShowEveryFolder"), tr("Show Every Folder"),
        [this] {
            if (!isConnected())
                return;
            // The item's check mark was flipped by the trigger itself.
            postVisibilityNotification();
        },
        [this] { return m_selectedServer && m_selectedServer->isAdminUser(); });
}

bool ClientController::commandPrecondition(const QString& identifier) const
{
    const auto& rules = commandRules();
    const auto found = rules.find(identifier);
    if (found == rules.end())
        return true;
    const CommandRule& rule = found->second;
    if (rule.toolbar && !toolbarEnabled())
        return false;
    if (rule.connected && !isConnected())
        return false;
    if (rule.inTrash && !currentFolderIsTrash())
        return false;
    if (rule.selection) {
        auto* focus = controllerFor(identifier);
        if (!focus || focus->selectedObjects().isEmpty())
            return false;
    }
    switch (rule.search) {
    case Search::Any:
        break;
    case Search::NotWhileSearching:
        if (showingSearchResults())
            return false;
        break;
    case Search::SelectionWhileSearching:
        if (showingSearchResults()) {
            auto* focus = controllerFor(identifier);
            if (!focus || focus->selectedObjects().isEmpty())
                return false;
        }
        break;
    }
    return true;
}

Gui::GuiActionController* ClientController::controllerWithFocus() const
{
    // The version window, while it is open: the menu bar lives in the main window.
    if (Gui::GuiActionController* history = m_history ? m_history->focusedController() : nullptr)
        return history;
    SidebarNavigationViewController* tab = selectedTab();
    return tab ? tab->actionController() : nullptr;
}

Gui::GuiActionController* ClientController::controllerFor(const QString& identifier) const
{
    // The versions window's own buttons: while it is open these act on its versions. New Folder, Add or
    // Check-Out mean nothing there, and greyed in the main window they would say nothing of why.
    static const QSet<QString> onVersions = {"onView",     "onPrint",   "onPrintSpecial", "onEmailAsAttachment",
                                             "onQuicklook", "onCompare", "onCompareStart"};
    if (onVersions.contains(identifier))
        return controllerWithFocus();
    SidebarNavigationViewController* tab = selectedTab();
    return tab ? tab->actionController() : nullptr;
}

bool ClientController::showingSearchResults() const
{
    SidebarNavigationViewController* tab = selectedTab();
    const auto dataSource = tab ? tab->dataSource() : nullptr;
    return dataSource && dataSource->isSearch() && toolbarEnabled();
}

Gui::GuiDavFolderPtr ClientController::currentFolder() const
{
    // The versions window has no folder: the folder is the tab's.
    SidebarNavigationViewController* tab = selectedTab();
    auto* focus = tab ? tab->actionController() : nullptr;
    return focus ? focus->singleCollectionOrContainer() : nullptr;
}

bool ClientController::currentFolderIsTrash() const
{
    const auto folder = currentFolder();
    return folder && folder->isInTrashHierarchy();
}

bool ClientController::validate(const QString& identifier)
{
    if (identifier == QLatin1String("onCheckout") && toolbarEnabled())
        m_quotaExceededIcon->setVisible(PreferenceController::showQuotaExceeded());
    if (!m_commands.contains(identifier))
        return false;
    const auto found = commandRules().find(identifier);
    if (found != commandRules().end() && !found->second.askCommand)
        return commandPrecondition(identifier);
    return m_commands.can(identifier, controllerFor(identifier));
}

QString ClientController::disabledReason(const QString& identifier) const
{
    // Commands that act on the selected objects and on nothing else.
    static const QSet<QString> onSelection = {
        "onCheckin", "onCheckout",        "onCancelCheckout", "onView",       "onQuicklook",
        "onVersionHistory", "onEditDocumentProperties", "onDelete", "onRename", "onDuplicate",
        "copy",      "copyDownload",      "onEmailAsAttachment", "onPrint",   "onPrintSpecial",
        "onCompareStart", "onCopyLinkToClipboard", "onShowInFinder", "onSubscribe", "onCreateShare"};
    // Commands that write into the folder shown.
    static const QSet<QString> intoFolder = {"onNewFolder", "onAddDocument", "onCreateDocument",
                                             "paste",       "pasteMove",     "pasteLatestVersion",
                                             "onPasteWithType"};
    static const QSet<QString> forAdministrators = {"onTemplates",  "onMetatags",         "onEditFolderProperties",
                                                    "onPermissions", "onViewAdminFolders", "onShowEveryFolder"};
    if (alwaysEnabled(identifier))
        return {};
    if (!isConnected())
        return tr("Log in to a server first");
    if (commandsHeld())
        return tr("Wait until the running task or the open sheet ends");
    auto* focus = controllerFor(identifier);
    const bool nothingSelected = !focus || focus->selectedObjects().isEmpty();
    if (const auto found = commandRules().find(identifier); found != commandRules().end()) {
        const CommandRule& rule = found->second;
        if (rule.inTrash && !currentFolderIsTrash())
            return tr("Only in the trash");
        if (rule.search == Search::NotWhileSearching && showingSearchResults())
            return tr("Not in search results: open a folder first");
        if ((rule.selection || (rule.search == Search::SelectionWhileSearching && showingSearchResults())) &&
            nothingSelected)
            return tr("Nothing is selected");
    }
    if (forAdministrators.contains(identifier) && !(m_selectedServer && m_selectedServer->isAdminUser()))
        return tr("Only administrators can use this command");
    if (identifier == QLatin1String("onEmailAsAttachment") && !PreferenceController::mailAutomationSupported())
        return tr("No mail program is chosen (Preferences)");
    if (intoFolder.contains(identifier)) {
        const auto folder = currentFolder();
        if (folder && !folder->hasPermission(DavClient::Permissions::Write))
            return tr("The folder is read-only for you");
    }
    if (onSelection.contains(identifier) && nothingSelected)
        return tr("Nothing is selected");
    // Commands that write the selected objects: a place the user may only read is the reason.
    static const QSet<QString> writeSelection = {"onCheckout", "onCheckin", "onDelete", "onRename"};
    if (writeSelection.contains(identifier) && focus)
        for (const Gui::GuiDavObjectPtr& object : focus->selectedObjects()) {
            const auto parent = object->parent();
            if (parent && !parent->hasPermission(DavClient::Permissions::Write))
                return tr("The folder is read-only for you");
            if (!object->hasPermission(DavClient::Permissions::Write))
                return object->isCollection() ? tr("The folder is read-only for you")
                                              : tr("The document is read-only for you");
        }
    return {};
}

bool ClientController::servesEveryWindow(const QString& identifier)
{
    return identifier == QLatin1String("onQuicklook") || identifier == QLatin1String("onPrint") ||
           identifier == QLatin1String("onPrintSpecial");
}

bool ClientController::validateMenuItem(QAction* item)
{
    const QString identifier = item->objectName();
    NorvikLog(3, "ValidateMenuItem: {}", item->text());
    if (alwaysEnabled(identifier))
        return true;
    if (commandsHeld())
        return false;
    if (servesEveryWindow(identifier)) {
        // Only Quick Look's title follows the selection; the print items keep their "...".
        if (identifier == QLatin1String("onQuicklook") && m_commands.contains(identifier))
            item->setText(m_commands.title(identifier, controllerFor(identifier)));
        return validate(identifier);
    }
    const QWidget* active = QApplication::activeWindow();
    if (active && active != this && active->window() != this && active->parentWidget() != this)
        return false;
    if (identifier == QLatin1String("onDelete"))
        item->setText(currentFolderIsTrash() ? tr("Delete") : tr("Move to Trash"));
    // One command, one name: the menu item reads as the command's own title, which the object menu shows
    // (and which follows the selection); an item that asks before it acts keeps its "...".
    if (identifier != QLatin1String("onDelete") && m_commands.contains(identifier)) {
        const QString ellipsis = QStringLiteral("...");
        QString title = m_commands.title(identifier, controllerFor(identifier));
        // The menus write the ellipsis as three dots: a title with the one-character form keeps the
        // menu's, instead of showing both.
        if (title.endsWith(QChar(0x2026)))
            title.chop(1);
        if (item->text().endsWith(ellipsis) && !title.endsWith(ellipsis))
            title += ellipsis;
        item->setText(title);
    }
    if (identifier == QLatin1String("onViewAdminFolders"))
        item->setChecked(!m_blnAdminFoldersHidden);
    if (identifier == QLatin1String("onCreateDocument")) {
        const bool shown = isConnected() && m_createDocument->supported() == true;
        item->setVisible(shown);
        if (!shown)
            return false;
    }
    // Shown only while the server supports them; enabled when shown.
    if (identifier == QLatin1String("onEmailImportManager") || identifier == QLatin1String("onEmailImportPasswords")) {
        const bool shown = identifier == QLatin1String("onEmailImportManager") ? isEmailImportSupported()
                                                                               : isEmailPasswordSupported();
        item->setVisible(shown);
        return shown;
    }
    return validate(identifier);
}

bool ClientController::commandsHeld() const
{
    if (!toolbarEnabled())
        return true;
    // A sheet on the window holds every command until it ends.
    for (const QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            return true;
    return false;
}

void ClientController::dispatch(const QString& identifier)
{
    NorvikLog(3, "{}", identifier);
    if (alwaysEnabled(identifier)) {
        m_commands.perform(identifier, controllerFor(identifier));
        return;
    }
    // These keys reach every window; a report window has its own rows, and nothing to print.
    if (servesEveryWindow(identifier))
        if (auto* report = qobject_cast<ReportController*>(QApplication::activeWindow())) {
            if (identifier == QLatin1String("onQuicklook"))
                report->onQuicklook();
            else
                NorvikLog(3, "{} not run: the report window prints nothing", identifier);
            return;
        }
    // A shortcut reaches here without its menu having been validated; the master switch holds all.
    if (!toolbarEnabled()) {
        NorvikLog(3, "{} not run: a run holds the toolbar", identifier);
        return;
    }
    if (!validate(identifier)) {
        NorvikLog(3, "{} not run: not valid for the selection", identifier);
        // A key whose command cannot act says why, as its greyed menu item does.
        if (const QString why = disabledReason(identifier); !why.isEmpty()) {
            const QAction* item = menuAction(identifier);
            const QString name = item ? QString(item->text()).remove(QLatin1Char('&')) : identifier;
            const QString text = tr("%1: %2").arg(name.endsWith(QStringLiteral("...")) ? name.chopped(3) : name, why);
            showProgressStatus(text, text);
        }
        return;
    }
    m_commands.perform(identifier, controllerFor(identifier));
    validateToolbar();
}

void ClientController::validateToolbarSoon()
{
    // Many objects change at the end of one run: one validation once they all have.
    if (m_validationQueued)
        return;
    m_validationQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_validationQueued = false;
        validateToolbar();
    });
}

void ClientController::validateToolbar()
{
    if (m_toolbar)
        m_toolbar->validateVisibleItems();
    // The reports menu's placeholders follow the selection.
    if (m_configMenus && isConnected())
        m_configMenus->refreshReportsMenu();
    // Backup is for administrators only: hidden, not merely disabled, for everyone else.
    if (auto* backup = findChild<QAction*>(QStringLiteral("onOpenBackup")))
        backup->setVisible(m_selectedServer && m_selectedServer->isAdminUser());
}

bool ClientController::canShowAdminFolders() const
{
    if (!toolbarEnabled())
        return false;
    if (m_blnAdminFoldersAvailable == true)
        return true;
    if (m_blnAdminFoldersAvailable == false)
        return false;
    if (!m_selectedServer)
        return false;
    const auto root = m_selectedServer->root();
    const auto folder = root ? root->davFolder() : nullptr;
    if (!folder)
        return false;
    for (const auto& child : folder->getChildren()) {
        if (!child || child->getBaseFilename() != "VelLoxConfig")
            continue;
        m_blnAdminFoldersAvailable = child->hasPermission(DavClient::Permissions::Admin);
    }
    return bool(m_blnAdminFoldersAvailable == true);
}

bool ClientController::adminFoldersHidden() const
{
    return m_blnAdminFoldersHidden || !m_selectedServer || !canShowAdminFolders();
}

bool ClientController::showEveryFolder() const
{
    return m_selectedServer && m_selectedServer->isAdminUser() && m_menuItemShowEveryFolder->isChecked();
}

void ClientController::postVisibilityNotification()
{
    if (m_services.notificationCenter)
        m_services.notificationCenter->post({QStringLiteral("VL_VisibilityChanged"), nullptr, {}});
}

void ClientController::onRefresh()
{
    if (!isConnected())
        return;
    NorvikLog(3, "onRefresh");
    showProgress(tr("Refreshing..."));
    // Links that could not open earlier (the connection was busy) get another chance.
    m_linkHandler->processGURLrequests();
    if (!isConnected())
        return;
    m_selectedServer->setIsBusy(true);
    if (auto* focus = controllerWithFocus())
        focus->forceRefresh();
    if (!m_selectedServer->nonBlockingWaitAllWithWarnAfter(0)) {
        // The rest of the refresh would queue behind the read the user gave up on.
        if (m_selectedServer) {
            m_selectedServer->setIsBusy(false);
            m_selectedServer->tellStoppedWaiting(
                tr("Refresh"), tr("the folder was not read again, and the tag definitions, document templates "
                                  "and scripts were not refreshed. What is shown may be out of date."));
        }
        hideProgress();
        return;
    }
    if (m_selectedServer) {
        m_createDocument->refreshDocumentTemplates();
        m_selectedServer->setIsBusy(false);
        // Scripts that failed to load stop every upload until they are read again.
        m_configMenus->refreshScripts();
        PreferenceController::setCompareStart(QString());
        PreferenceController::refreshDateFormat();
        // The tag definitions are read afresh when next asked for.
        m_selectedServer->unsetTags();
    }
    refreshCopyLinkMenus();
    hideProgress();
}

void ClientController::refreshCopyLinkMenus()
{
    // The item acts on whichever controller has the focus when it is chosen.
    Gui::ClipboardMenuGenerator([this] { return controllerFor(QStringLiteral("onCopyLinkToClipboard")); })
        .updateMenuItem(menuAction(QStringLiteral("onCopyLinkToClipboard")));
}

void ClientController::onBack()
{
    NorvikLog(3, "onBack");
    if (SidebarNavigationViewController* tab = selectedTab())
        tab->onBack();
}

void ClientController::onForward()
{
    NorvikLog(3, "onForward");
    if (SidebarNavigationViewController* tab = selectedTab())
        tab->onForward();
}

bool ClientController::canBack() const
{
    SidebarNavigationViewController* tab = selectedTab();
    return tab && tab->canGoBack();
}

bool ClientController::canForward() const
{
    SidebarNavigationViewController* tab = selectedTab();
    return toolbarEnabled() && tab && tab->canGoForward();
}

bool ClientController::canNewQuery() const
{
    return toolbarEnabled() && isConnected() && m_selectedServer->canAdvancedQuery();
}

void ClientController::gotoLocationHistory(const Gui::LocationPtr& location)
{
    if (SidebarNavigationViewController* tab = selectedTab())
        tab->gotoLocation(location);
}

const Gui::LocationHistory* ClientController::locationHistory() const
{
    SidebarNavigationViewController* tab = selectedTab();
    return tab ? &tab->locationHistory() : nullptr;
}

} // namespace VelLox::App
