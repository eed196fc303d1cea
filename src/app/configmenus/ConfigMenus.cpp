#include "app/configmenus/ConfigMenus.h"

#include "app/admin/ChangePasswordController.h"
#include "app/browser/ContentOutlineView.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/configmenus/AdminCommands.h"
#include "app/configmenus/ConfigMenuBuilder.h"
#include "app/extensions/ClientExtensionFactory.h"
#include "app/extensions/GuiAction_clientExtension.h"
#include "app/importprofiles/ImportController.h"
#include "app/masters/CreateDocumentFromMaster.h"
#include "app/prefs/PreferencesWindow.h"
#include "app/reports/ReportController.h"
#include "app/search/SearchViewToolbarItem.h"
#include "app/shell/ClientController.h"
#include "app/shell/ClientToolBarController.h"
#include "davclient/client/DavDocument.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "davlib/Extension.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PersonalValuesFile.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/scripts/ClientScriptController.h"
#include "guilib/transfer/GetFolderContentsProcessor.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/ValidatableToolbarItem.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace VelLox::App {

using Gui::PreferenceController;

namespace {

QString folderUrl(const UrlName& url)
{
    return QString::fromStdString(url.str());
}

} // namespace

ConfigMenus::ConfigMenus(ClientController& window)
    : QObject(&window), m_window(window), m_services(window.services()),
      m_extensions(std::make_unique<Gui::ClientExtensionFactory>(window.services()))
{
    // An extension that writes is offered only where a document may be created.
    m_extensions->setCanCreateDocument([this](Gui::GuiActionController* controller) {
        return m_window.toolbar().enabled() && m_window.createDocument().canCreateDocument(controller);
    });
    m_commands = new AdminCommands(window);
    // The personal merge values ask the window for the connection.
    PreferenceController::setClientController(&window);
    m_commands->registerCommands();
    m_quickSearch = new QuickSearchController(m_services, *this, this);
    auto* searchItem = new Gui::ValidatableToolbarItem(QStringLiteral("search"), this);
    searchItem->setDefaultWidget(m_quickSearch->searchField());
    searchItem->setText(tr("Quick Search"));
    searchItem->setValidateFunc([this] { return m_window.toolbar().enabled() && m_window.isConnected(); });
    m_window.toolbar().addItem(searchItem);
    SearchShellWindow shellWindow;
    shellWindow.selectedServer = [this] { return m_window.davClient(); };
    shellWindow.selectedTab = [this] { return m_window.selectedTab(); };
    shellWindow.addFolderTab = [this](const Gui::GuiDavFolderPtr& folder) {
        return m_window.addFolderTab(folder);
    };
    shellWindow.toolbarEnabled = [this] { return m_window.toolbar().enabled(); };
    shellWindow.window = &m_window;
    m_searchShell = new SearchShell(m_services, std::move(shellWindow), this);
    m_searchViewsItem = new SearchViewToolbarItem(m_searchShell, this);
    connect(m_quickSearch, &QuickSearchController::savedSearchesChanged, m_searchViewsItem,
            &SearchViewToolbarItem::onItemAdded);
    m_window.toolbar().addItem(m_searchViewsItem);
    m_toolsMenu = addMenu(tr("&Tools"), QStringLiteral("ToolsMenu"),
                          {{"onChangePassword", QT_TR_NOOP("Change Password...")},
                           {nullptr, nullptr},
                           {"onPreferences", QT_TR_NOOP("Preferences...")},
                           {"onCheckForUpdates", QT_TR_NOOP("Check for Updates...")},
                           {"onOpenWindow", QT_TR_NOOP("New Window")},
                           {"onAddToPlaces", QT_TR_NOOP("Add to File Manager Places")}});
    // The server's menus lead the Tools menu; each stays hidden until its folder offers something.
    const auto serverMenu = [this](const QString& title, const QString& name, QAction* before) {
        auto* menu = new QMenu(title, m_toolsMenu);
        menu->setObjectName(name);
        QAction* item = menu->menuAction();
        item->setObjectName(name + QStringLiteral("Item"));
        m_toolsMenu->insertAction(before, item);
        item->setVisible(false);
        return item;
    };
    QAction* first = m_toolsMenu->actions().value(0);
    m_importItem = serverMenu(tr("Import"), QStringLiteral("importMenu"), first);
    m_reportsItem = serverMenu(tr("Reports"), QStringLiteral("reportsMenu"), first);
    m_addinsItem = serverMenu(tr("Add-ins"), QStringLiteral("addinsMenu"), first);
    connect(m_addinsItem->menu(), &QMenu::aboutToShow, this, &ConfigMenus::validateAddIns);
    m_toolsMenu->insertSeparator(first);

    // Items another part of the client has not registered stay disabled: nothing answers for them.
    m_adminMenu = addMenu(tr("&Administration"), QStringLiteral("AdministrationMenu"),
                          {{"onGroupUser", QT_TR_NOOP("Users and Groups...")},
                           {"onImportProfiles", QT_TR_NOOP("Import Profiles...")},
                           {"onEmailImportManager", QT_TR_NOOP("Email Import...")},
                           {"onEmailImportPasswords", QT_TR_NOOP("Email Account Passwords...")},
                           {"onEmailServerConfig", QT_TR_NOOP("Outgoing Mail...")},
                           {nullptr, nullptr},
                           {"onOpenBackup", QT_TR_NOOP("Backup...")},
                           {"onOpenChecker", QT_TR_NOOP("Checker...")}});
}

ConfigMenus::~ConfigMenus()
{
    if (PreferenceController::clientController() == &m_window)
        PreferenceController::setClientController(nullptr);
}

ImportController* ConfigMenus::importController() const
{
    return m_importController;
}

QMenu* ConfigMenus::addMenu(const QString& title, const QString& name,
                            const std::vector<std::pair<const char*, const char*>>& items)
{
    QMenu* menu = m_window.menuBar()->addMenu(title);
    menu->setObjectName(name);
    Gui::MenuItems::scrollWhenTaller(menu);
    for (const auto& [identifier, text] : items) {
        if (!identifier) {
            menu->addSeparator();
            continue;
        }
        const QString id = QString::fromLatin1(identifier);
        QAction* action = menu->addAction(tr(text));
        action->setObjectName(id);
        if (const Gui::Command* command = m_window.commands().find(id))
            action->setShortcut(command->shortcut);
        // A window-wide shortcut reaches the command through the same validation as the menu.
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, [this, id] { m_window.dispatch(id); });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The server's submenus answer for no command of their own, but hold with the window's commands.
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                action->setEnabled(action->menu() ? !m_window.commandsHeld()
                                                  : m_window.validateMenuItem(action));
    });
    // Closed, the items stay enabled: their keys are validated by `dispatch` when pressed.
    connect(menu, &QMenu::aboutToHide, this, [menu] {
        for (QAction* action : menu->actions())
            if (!action->menu())
                action->setEnabled(true);
    });
    return menu;
}

void ConfigMenus::refreshAfterLogin()
{
    m_quickSearch->setSelectedServer(m_window.davClient());
    refreshImportMenu();
    // A login while another server stayed connected (Add Server) must not list, nor run, that server's
    // reports: what was read of them goes, and a read of them still under way no longer counts.
    forgetReports();
    refreshReportsMenu();
    refreshExtensionsMenu();
    refreshScripts();
    m_window.refreshCopyLinkMenus();
    refreshPreferenceXML();
}

void ConfigMenus::clear()
{
    if (PreferencesWindow* window = m_commands->preferencesWindow())
        window->close();
    // What was loaded of the personal values belongs to the connection that ends.
    PreferenceController::setClientController(&m_window);
    m_quickSearch->setSelectedServer(nullptr);
    forgetReports();
    m_extensions->clear();
    retireImportController();
    for (QAction* item : {m_importItem, m_addinsItem}) {
        ConfigMenuBuilder::clear(item->menu());
        item->setVisible(false);
    }
    m_shownImportTypes.reset();
}

void ConfigMenus::forgetReports()
{
    ++m_reportsRound;
    m_reportsRead.reset();
    m_reportListing.reset();
    m_reportFiles.clear();
    m_reportsServer.clear();
    ConfigMenuBuilder::clear(m_reportsItem->menu());
    m_reportsItem->setVisible(false);
    m_shownReports.reset();
}

// ---- Import -----------------------------------------------------------------------------------------------

void ConfigMenus::refreshImportMenu()
{
    const auto server = m_window.selectedServer();
    if (!server || !m_window.isConnected())
        return;
    // The window reads the profiles' working copies: they come down before the menu is rebuilt.
    QPointer<ConfigMenus> self(this);
    Gui::GetFolderContentsProcessor::runWithURL(folderUrl(Extension::getImportProfileFolderUrl()), *server,
                                                [self](Gui::TaskRunner&, bool failed) {
                                                    if (self && !failed)
                                                        self->updateImportMenu();
                                                });
}

void ConfigMenus::retireImportController()
{
    ImportController* old = m_importController.data();
    m_importController.clear();
    // The window whose profiles are being read is let go by updateImportMenu once the read returns.
    if (!old || old == m_readingImport)
        return;
    if (old->isVisible())
        connect(old, &QDialog::finished, old, &QObject::deleteLater);
    else
        old->deleteLater();
}

void ConfigMenus::updateImportMenu()
{
    // The profile reads below wait for the connection, and a listing completion may run inside them.
    if (m_readingImport) {
        m_importUpdateAgain = true;
        return;
    }
    QStringList types;
    do {
        m_importUpdateAgain = false;
        retireImportController();
        types.clear();
        if (m_window.isConnected() && m_window.controllerWithFocus()) {
            const QPointer<ImportController> reading =
                new ImportController(m_services, m_window.controllerWithFocus());
            m_importController = reading;
            m_readingImport = reading;
            types = reading->getProfileTypes();
            m_readingImport.clear();
            if (reading && m_importController != reading) {
                // Let go while it read (a disconnect): its call has returned.
                delete reading.data();
                types.clear();
            }
        }
    } while (m_importUpdateAgain);
    m_importItem->setVisible(!types.isEmpty());
    if (types.isEmpty())
        retireImportController();
    // The items run through whichever window is current: the menu is made again only for other types.
    if (m_shownImportTypes == types)
        return;
    m_shownImportTypes = types;
    ConfigMenuBuilder::fillImportMenu(m_importItem->menu(), types, [this](const QString& type) {
        m_commands->onImport(m_importController, type);
    });
}

// ---- Reports ----------------------------------------------------------------------------------------------

void ConfigMenus::refreshReportsMenu()
{
    const auto server = m_window.selectedServer();
    if (!server || !m_window.isConnected())
        return;
    if (m_reportsRead) {
        fillReportsMenu();
        return;
    }
    QPointer<ConfigMenus> self(this);
    const int round = ++m_reportsRound;
    auto read = Gui::GetFolderContentsProcessor::runWithURL(
        folderUrl(Extension::getReportsFolderUrl()), *server,
        [self, round, connection = QPointer<Gui::GuiDavClient>(server.get())](Gui::TaskRunner&, bool failed) {
            // A read of another login (the first server's, after Add Server) tells this one nothing.
            if (!self || self->m_reportsRound != round)
                return;
            self->m_reportsRead.reset();
            ++self->m_reportsRound;
            if (!connection || !self->m_window.isConnected() || self->m_window.selectedServer().get() != connection)
                return;
            // A failed read keeps what this server's last read listed, and shows nothing of another's.
            if (failed) {
                if (self->m_reportsServer != connection)
                    self->forgetReports();
                return;
            }
            self->m_reportsServer = connection;
            // The listing controller reads the mirrored folder once and never shows a window; it is made
            // again only after a connection ends or a listing finds no reports.
            if (!self->m_reportListing)
                self->m_reportListing =
                    std::make_unique<ReportController>(self->m_services, connection, self->m_commands);
            self->m_reportFiles = PreferenceController::areReportsSupported()
                                      ? self->m_reportListing->getReportsFiles()
                                      : QStringList();
            self->updateReportsMenu();
        },
        s_reportsTimeoutSeconds);
    // Unless it ended already, inside the call.
    if (m_reportsRound == round)
        m_reportsRead = std::move(read);
}

void ConfigMenus::updateReportsMenu()
{
    PreferenceController::setReportsSupported(!m_reportFiles.isEmpty());
    if (m_reportFiles.isEmpty())
        m_reportListing.reset();
    fillReportsMenu();
}

void ConfigMenus::fillReportsMenu()
{
    m_reportsItem->setVisible(!m_reportFiles.isEmpty());
    if (m_reportFiles.isEmpty())
        return;
    const auto entries =
        ConfigMenuBuilder::reports(m_reportFiles, m_commands->pathForReports(), m_commands->docForReports());
    // Every validation comes here: the menu is made again only when the folder or the selection's names
    // give other entries.
    if (m_shownReports == entries)
        return;
    m_shownReports = entries;
    ConfigMenuBuilder::fillReportsMenu(m_reportsItem->menu(), entries, [this](const QString& report) {
        if (m_window.isConnected())
            m_commands->onReports(report);
    });
}

// ---- Add-ins ----------------------------------------------------------------------------------------------

void ConfigMenus::refreshExtensionsMenu()
{
    const auto server = m_window.selectedServer();
    if (!server || !m_window.isConnected())
        return;
    QPointer<ConfigMenus> self(this);
    Gui::GetFolderContentsProcessor::runWithURL(folderUrl(Extension::getClientExtensionsFolderUrl()), *server,
                                                [self](Gui::TaskRunner&, bool failed) {
                                                    if (self && !failed)
                                                        self->updateExtensionsMenu();
                                                });
}

void ConfigMenus::updateExtensionsMenu()
{
    QMenu* menu = m_addinsItem->menu();
    menu->clear();
    m_extensions->clear();
    const auto server = m_window.selectedServer();
    const auto folder = server ? std::dynamic_pointer_cast<Gui::GuiDavFolder>(server->davObjectFromUrl(
                                     folderUrl(Extension::getClientExtensionsFolderUrl())))
                               : nullptr;
    QStringList paths;
    if (folder)
        for (const auto& document : folder->documents())
            if (document && Gui::ClientExtensionFactory::isDefinitionName(document->displayName()))
                paths << server->localPathOfDavObject(document);
    m_extensions->reload(paths);
    const auto addIns = m_extensions->addIns();
    for (int i = 0; i < addIns.size(); ++i) {
        QAction* item = menu->addAction(ConfigMenuBuilder::menuText(addIns.at(i)->title()));
        item->setObjectName(QStringLiteral("onInvoke"));
        Gui::MenuItems::connect(item, this, [this, i] { onInvoke(i); });
    }
    m_addinsItem->setVisible(!addIns.isEmpty());
}

void ConfigMenus::validateAddIns()
{
    const auto addIns = m_extensions->addIns();
    const QList<QAction*> items = m_addinsItem->menu()->actions();
    for (qsizetype i = 0; i < items.size() && i < addIns.size(); ++i) {
        addIns.at(i)->setController(m_window.controllerWithFocus());
        items.at(i)->setEnabled(m_window.isConnected() && !m_window.commandsHeld() &&
                                addIns.at(i)->isVisible());
    }
}

void ConfigMenus::onInvoke(int index)
{
    const auto addIns = m_extensions->addIns();
    if (index < 0 || index >= addIns.size() || !m_window.isConnected() || m_window.commandsHeld())
        return;
    const auto& extension = addIns.at(index);
    extension->setController(m_window.controllerWithFocus());
    // The selection may have changed since the menu was shown.
    if (!extension->isVisible())
        return;
    extension->invoke();
}

// ---- Scripts and the user's preferences document
// -----------------------------------------------------------

void ConfigMenus::refreshScripts()
{
    const auto server = m_window.selectedServer();
    if (!server)
        return;
    if (auto* scripts = qobject_cast<Gui::ClientScriptController*>(server->scriptController()))
        scripts->reset();
}

void ConfigMenus::refreshPreferenceXML()
{
    if (PreferencesWindow* window = m_commands->preferencesWindow())
        window->close();
    const auto server = m_window.selectedServer();
    const auto home = server ? server->homeFolder() : nullptr;
    if (!home || !m_window.isConnected())
        return;
    QPointer<Gui::GuiDavClient> connection(server.get());
    const QString path = Gui::OCUtils::joinPath(home->path(), Gui::PersonalValuesFile::fileName);
    // Asked once the login has finished: finding the document may wait for the server.
    QTimer::singleShot(0, this, [connection, path] {
        if (!connection || !connection->isConnected())
            return;
        const auto document =
            std::dynamic_pointer_cast<Gui::GuiDavDocument>(connection->davObjectFromUrlIfExists(path));
        if (!document || !connection)
            return;
        Gui::TaskRunner::runTask(DavClient::GetDocumentTask::create(
                                     connection->client(), document->davDocument(),
                                     FileName(connection->localPathOfDavObject(document).toStdString())),
                                 *connection, [](Gui::TaskRunner&, bool) {});
    });
}

// ---- Quick search -----------------------------------------------------------------------------------------

Gui::GuiDavClient* ConfigMenus::quickSearchServer() const
{
    return m_window.davClient();
}

Gui::GuiDavFolderPtr ConfigMenus::currentFolder() const
{
    return m_window.currentFolder();
}

bool ConfigMenus::adminFoldersHidden() const
{
    return m_window.adminFoldersHidden();
}

void ConfigMenus::onSearch(const std::shared_ptr<DavClient::SavedSearch>& search)
{
    // A view chosen here opens as one chosen from the views list: in a new tab when the preference asks.
    if (m_window.isConnected())
        m_searchShell->onSearch(search);
}

// Both go where a chosen view goes: in a new tab when the preference asks for one.
void ConfigMenus::onNewSearch(const std::shared_ptr<DavClient::SavedSearch>& search)
{
    if (SidebarNavigationViewController* tab =
            m_window.isConnected() ? m_searchShell->tabForSearch() : nullptr)
        tab->setupSearch(search, false);
}

void ConfigMenus::onQuickSearch(const QString& text)
{
    if (text.isEmpty())
        return;
    if (SidebarNavigationViewController* tab =
            m_window.isConnected() ? m_searchShell->tabForSearch() : nullptr)
        tab->onQuickSearch(text);
}

void ConfigMenus::onClearSearch()
{
    // The tab keeps what it shows; the field only lets go of its text.
}

void ConfigMenus::focusResults()
{
    SidebarNavigationViewController* tab = m_window.isConnected() ? m_window.selectedTab() : nullptr;
    ContentOutlineView* list = tab ? tab->contentViewController()->contentPane() : nullptr;
    if (!list || !list->model())
        return;
    list->setFocus(Qt::OtherFocusReason);
    // The keys arrive on a row, so the next Down or Return acts on what the user sees.
    if (!list->selectionModel()->hasSelection() && list->model()->rowCount() > 0)
        list->setCurrentIndex(list->model()->index(0, 0));
}

void ConfigMenus::onNewQuery()
{
    m_window.dispatch(QStringLiteral("onNewQuery"));
}

} // namespace VelLox::App
