#pragma once

#include "app/connection/ConnectDialogController.h"
#include "app/connection/SessionController.h"
#include "app/connection/SessionWindow.h"
#include "app/connection/UnlockPopup.h"
#include "app/browser/SidebarNavigationDelegate.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/prefs/PreferencesClient.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <boost/logic/tribool.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTabBar;
class QToolButton;

class QIcon;

namespace VelLox::DavClient {
class ISecretStore;
}

namespace VelLox::Platform {
class BlockedWindowClose;
}

namespace VelLox::Gui {
class GuiDavClient;
class ProgressWindowController;
class QuickLookController;
} // namespace VelLox::Gui

namespace VelLox::App {

class ClientToolBarController;
class ConfigMenus;
class DavObjectMenuController;
class ExtensionContextMenu;
class HistoryWindowHolder;
class EmailImportManager;
class CreateDocumentFromMaster;
class LinkHandler;
class LinkWindow;
class ReconnectingBanner;
class ServerList;
class ViewPaneController;

// What the process gives the main window: its arguments, where passwords go, single sign-on, and the
// heartbeat's and lock's timing (tests shorten them).
struct ClientOptions
{
    QStringList arguments;
    std::shared_ptr<DavClient::ISecretStore> secretStore;
    SignOnSettings signOn;
    SessionTiming timing;
};

// The main window and its controller: tabs of the selected server, the logo while none is connected, the
// bottom bar, the menus and the toolbar, the login sheet, the connection's life from login to logout, the
// dispatch and validation of every command and the ordered shutdown. One per process. Main thread.
class ClientController : public QMainWindow,
                         public SessionWindow,
                         public SidebarNavigationDelegate,
                         public Gui::PreferencesClient
{
    Q_OBJECT

public:
    // The logout at shutdown is waited for this long at most.
    static constexpr int s_logoutLimitMs = 10000;
    // Protocol level this client speaks; servers below get a warning.
    static constexpr unsigned s_protocolLevel = 8;

    ClientController(const Platform::Services& services, ClientOptions options);
    ~ClientController() override;

    const Platform::Services& services() const { return m_services; }
    Gui::CommandRegistry& commands() { return m_commands; }
    ServerList& serverList() { return *m_serverList; }
    ConnectDialogController& connectDialog() { return *m_connectDialog; }
    ClientToolBarController& toolbar() { return *m_toolbar; }
    // The menus from the server's configuration folders and the administration and tool commands.
    ConfigMenus& configMenus() { return *m_configMenus; }
    SessionController& session() { return *m_session; }
    QString appName() const { return m_appName; }

    // Start-up: crash monitoring, then the start-up step queued for the next pass of the event loop
    // that is not inside a modal loop.
    void applicationDidFinishLaunching();
    // The user came back to the client: a heartbeat tests the connection now, not at its next tick.
    void applicationDidBecomeActive();
    void doStartup();
    // Runs `work` once the start-up step has run and the login sheet it opened has closed (at once when
    // both hold), outside any modal loop: a question asked beside the sheet takes what is typed into it.
    void afterLoginSheet(std::function<void()> work);

    // Every road out (Quit, window close, session end, a termination signal): the pending-changes
    // question, tabs saved, pending favourites and recents written, logout started. False when the user
    // chose to stay; the event loop is then not stopped. While a transfer runs, the quit waits for it on
    // its progress sheet, which offers to stop it or to take the quit back, and goes on by itself once the
    // transfer has ended (false until then); `stopTransfer` stops it at once, for the roads where nobody
    // is there to answer.
    bool shutdown(bool stopTransfer = false);
    // A quit waits for the running transfer.
    bool isQuitWaiting() const { return m_quitWaiting; }
    // The progress sheet every run of the window shares.
    Gui::ProgressWindowController& progressWindow() const { return *m_progressWindow; }
    // Serves events until every logout started in the background has ended, at most `limitMs`; true when
    // all ended.
    bool waitForBackgroundDisconnects(int limitMs = s_logoutLimitMs);
    // True once the logout of `server`, given up by that wait, has ended. Its connection is then kept for the
    // rest of the process: the main thread that should let it go may have gone.
    static bool abandonedLogoutEnded(const Gui::GuiDavClient& server);
    void onExit();
    // The frame of a first start: normal state, the default size within the screen, in its middle.
    void applyDefaultFrame();

    // Connection life.
    std::shared_ptr<Gui::GuiDavClient> selectedServer() const override { return m_selectedServer; }
    Gui::GuiDavClient* davClient() const { return m_selectedServer.get(); }
    void onSelectServer(const std::shared_ptr<Gui::GuiDavClient>& server);
    void onAddServer();
    void onRemoveServer();
    // False when the user cancelled in the pending-changes question.
    bool onDisconnectServer();
    void connectDialogEnded(int result);
    void startupSteps();
    void runAfterLoginSheet();
    // The icon the application takes after a login: the server's "vellox.png" from the local copy of its
    // configuration images under `localRoot`, or the standard one when that cannot be read.
    static QIcon serverIcon(const QString& localRoot);
    // The number on the application's icon: the changed working copies while the monitor watches them, and
    // the new local files too when it watches those.
    static int badgeCount(qint64 monitorOption, qint64 changed, qint64 created);
    // A drag over the tab bar: the content pane of the tab under `position`, or null.
    ViewPaneController* paneOfTabAt(const QPoint& position) const;
    // Logs which build runs on which system, once the log level is set: a crash report's log says so.
    static void logInitialized();
    void setSelectedServer(const std::shared_ptr<Gui::GuiDavClient>& server);
    void disconnectServer(const std::shared_ptr<Gui::GuiDavClient>& server) override;
    void connectionRenewed() override;
    void askForNewPassword(const std::shared_ptr<Gui::GuiDavClient>& server, const QString& reason) override;
    void rememberTrustedCertificate(const std::shared_ptr<Gui::GuiDavClient>& server,
                                    const QString& fingerprint) override;
    void clearServer(const std::shared_ptr<Gui::GuiDavClient>& server);
    void handleServerError(QObject* sender, const QVariantMap& userInfo);
    // Removes what disconnect may remove of the local working copies when the preference asks for it.
    void cleanOnDisconnectIfDesired();
    void removeMailAccountCopies(const Gui::GuiDavClient& server);
    // True when something stays under `path`: checked-out or new files, links, unreadable parts.
    bool filesRemainingAfterRecursivelyCleaningPath(const QString& path);
    void enableAllPanes();
    void disableAllPanes();
    bool isConnected() const;
    bool canDisconnectServer() const { return isConnected(); }
    QStringList& pendingGetURLs();
    // The connection name of the server whose login sheet is open; empty when none is.
    QString connectingTo() const { return m_connectingTo; }
    // x-vellox links from the command line or another process, opened once signed in.
    void openLinks(const QStringList& links);
    // Shows the window in front, restored when it was minimized: for what the desktop hands over (a link,
    // a file) while the client runs.
    void bringForward();
    LinkHandler& linkHandler() { return *m_linkHandler; }
    // Create Document from Master: the first run after connecting downloads the master folders.
    void onCreateDocument();
    void runCreateDocument();
    CreateDocumentFromMaster& createDocument() { return *m_createDocument; }
    // The e-mail import manager of the selected connection, made after each login; it answers whether the
    // server supports the e-mail import windows. Menu commands may replace it with a fresh one.
    EmailImportManager* emailImportManager() const;
    void setEmailImportManager(EmailImportManager* manager);
    bool isEmailImportSupported() const;
    bool isEmailPasswordSupported() const;
    DavObjectMenuController& menuController() { return *m_menuController; }
    HistoryWindowHolder& historyWindow() { return *m_history; }
    // The pending-changes text the preferences window reports (empty when nothing is unapplied), and how
    // that window comes forward when the user keeps the connection to finish the changes.
    void setPendingChangesProvider(std::function<QString()> provider, std::function<void()> bringForward = {})
    {
        m_pendingChanges = std::move(provider);
        m_bringPendingChangesForward = std::move(bringForward);
    }

    // Tabs.
    SidebarNavigationViewController* createTab();
    SidebarNavigationViewController* addServerTab() override;
    SidebarNavigationViewController* addFolderTab(const Gui::GuiDavFolderPtr& folder) override;
    SidebarNavigationViewController* addFolderTab(const Gui::GuiDavFolderPtr& folder, const Gui::GuiDavObjectPtr& object);
    SidebarNavigationViewController* addTabWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource) override;
    SidebarNavigationViewController* addTabWithLocationHistory(const Gui::LocationHistory& history);
    bool canCreateTab() const override;
    void clearTabs();
    void saveTabs();
    void restoreTabs();
    void onCloseOtherTabs(int keep);
    void closeTab(int index);
    SidebarNavigationViewController* selectedTab() const;
    QList<SidebarNavigationViewController*> tabs() const;
    QTabBar* tabBar() const { return m_tabBar; }
    bool shouldSaveTabs() const { return m_shouldSaveTabs; }

    // Title and bottom bar.
    void updateTitleWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource);
    void updateTitleWithDavObject(const Gui::GuiDavObjectPtr& object);
    void showLogo(bool show) override;
    void setLocked(bool locked) override;
    bool isLogoVisible() const;
    void showProgress(const QString& text) override;
    void hideProgress() override;
    void showProgressStatus(const QString& text, const QString& tooltip) override;
    void updateServerStatusIndicator(bool connected) override;
    bool isServerStatusConnected() const { return m_statusConnected; }
    void setBottomBarServerName(const QString& serverName, const QString& userName);

    // SessionWindow.
    bool isReconnectingVisible() const override;
    void setReconnectingVisible(bool visible) override;
    void showWantedPage();
    void setupDockIcon();
    void checkNotificationSettings();
    void setToolbarEnabled(bool enabled) override;
    void beginSheet(QDialog& sheet) override;

    // Commands.
    Gui::GuiActionController* controllerWithFocus() const;
    // The controller a command of the menus and the toolbar acts on: the open version history window for
    // what it can do with versions, the shown tab for the rest.
    Gui::GuiActionController* controllerFor(const QString& identifier) const;
    bool toolbarEnabled() const;
    // While a run holds the toolbar or a sheet is on the window, no command of its menus may run.
    bool commandsHeld() const;
    bool showingSearchResults() const;
    Gui::GuiDavFolderPtr currentFolder() const;
    bool currentFolderIsTrash() const;
    // The enabled state of the command with this identifier as the menus and the toolbar see it.
    bool validate(const QString& identifier);
    // Validation of a menu item: the window-wide conditions, then `validate`; also updates titles.
    bool validateMenuItem(QAction* item);
    // Why the command is disabled now, in words the user can act on (nothing selected, not logged in, a
    // read-only folder, no mail program, administrators only); empty when there is no such reason.
    QString disabledReason(const QString& identifier) const;
    // Items that stay enabled while another window of the client is the active one (they act on the
    // version history window's versions while it is open); their keys work from every window.
    static bool servesEveryWindow(const QString& identifier);
    // Runs the command when it validates now (a shortcut reaches here without a menu being shown).
    void dispatch(const QString& identifier);
    void validateToolbar() override;
    // Once the events queued now have been handled; calls in between make one validation.
    void validateToolbarSoon();
    QAction* menuAction(const QString& identifier) const;
    bool canShowAdminFolders() const;
    bool adminFoldersHidden() const override;
    bool showEveryFolder() const override;
    void onRefresh();
    void onBack();
    void onForward();
    // Advanced Search: the selected tab offers a new search without running it; the quick-search field empties.
    void onNewQuery();
    bool canBack() const;
    bool canForward() const;
    // Advanced searches are offered only to users the server lets run them.
    bool canNewQuery() const;
    void gotoLocationHistory(const Gui::LocationPtr& location);
    const Gui::LocationHistory* locationHistory() const;
    void postVisibilityNotification();

    // SidebarNavigationDelegate.
    void onSelectContentObjects(const QList<Gui::GuiDavObjectPtr>& objects) override;
    void updateContextMenu(QMenu* menu, Gui::GuiActionController* controller) override;
    void onQuicklook(QObject* sender) override;
    Gui::QuickLookController* quickLookController() const override;
    Gui::ProgressMonitor* progressController() const override;
    void sidebarDataSourceChanged(SidebarNavigationViewController* tab, const Gui::ContentPaneDataSourcePtr& dataSource) override;
    void setQuickSearchText(const QString& text) override;
    std::int32_t currentAction() const override { return m_currentAction; }
    void setCurrentAction(std::int32_t action) override;
    QWidget* mainWindow() const override { return const_cast<ClientController*>(this); }

    // PreferencesClient.
    Gui::GuiDavClient* selectedConnection() const override { return m_selectedServer.get(); }
    QWidget* preferencesParentWindow() const override { return const_cast<ClientController*>(this); }
    Gui::ProgressMonitor* focusedProgressController() const override;
    // The main menu's copy-link item follows the clipboard preference: one entry, or a submenu of choices.
    void refreshCopyLinkMenus() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A hidden window made active hands the keys to the visible window it belongs to.
    void handActivationOnFromHidden(QObject* watched);
    // `at` in the tab bar's coordinates.
    void showCloseButtonOfTabAt(QPoint at);

private:
    // Drag and drop events of the tab bar; true when handled.
    bool dropOnTab(QEvent* event);
    void buildWindow();
    void buildBottomBar();
    void buildMenus();
    void registerShellCommands();
    bool commandPrecondition(const QString& identifier) const;
    void setTabTitle(SidebarNavigationViewController* tab, const QString& title);
    void fillPathMenu(QMenu* menu);
    void tabSelected(int index);
    int indexOfTab(const SidebarNavigationViewController* tab) const;
    void flushUserState();
    void startBackgroundDisconnect(const std::shared_ptr<Gui::GuiDavClient>& server);
    void removeTemporaryFolder();
    void showServerError(const QVariantMap& userInfo);
    void showLostConnection(const QVariantMap& userInfo);
    void waitForTransferBeforeQuit(bool stopTransfer);
    void quitIfTransferEnded();

    Platform::Services m_services;
    ClientOptions m_options;
    QString m_appName;
    Gui::CommandRegistry m_commands;
    std::unique_ptr<ServerList> m_serverList;
    std::unique_ptr<ConnectDialogController> m_connectDialog;
    std::unique_ptr<SessionController> m_session;
    std::unique_ptr<Gui::QuickLookController> m_quickLook;
    std::unique_ptr<Gui::ProgressWindowController> m_progressWindow;
    std::unique_ptr<Platform::BlockedWindowClose> m_blockedClose;
    std::unique_ptr<ClientToolBarController> m_toolbar;
    std::unique_ptr<CreateDocumentFromMaster> m_createDocument;
    ConfigMenus* m_configMenus = nullptr;
    std::unique_ptr<ExtensionContextMenu> m_extensionMenu;
    std::unique_ptr<DavObjectMenuController> m_menuController;
    std::unique_ptr<HistoryWindowHolder> m_history;

    std::shared_ptr<Gui::GuiDavClient> m_selectedServer;
    QString m_connectingTo;
    bool m_startupDone = false;
    std::vector<std::function<void()>> m_afterLoginSheet;
    std::unique_ptr<LinkWindow> m_linkWindow;
    std::unique_ptr<LinkHandler> m_linkHandler;
    QPointer<EmailImportManager> m_emailImportManager;
    std::function<QString()> m_pendingChanges;
    std::function<void()> m_bringPendingChangesForward;
    std::int32_t m_currentAction = 0;
    bool m_showingServerError = false;
    // What the cleaning at disconnect could not remove, with the reason, for the alert that says so.
    QStringList m_cleanupFailures;
    bool m_canActivateTabs = true;
    bool m_shouldSaveTabs = false;
    bool m_blnAdminFoldersHidden = true;
    // Worked out on the first question after a login.
    mutable boost::logic::tribool m_blnAdminFoldersAvailable = false;
    bool m_shutDown = false;
    bool m_quitWaiting = false;
    bool m_statusConnected = false;
    bool m_validationQueued = false;
    bool m_badgeErrorLogged = false;

    // The window shows the banner while it is up, else the logo while it is wanted, else the tabs: the
    // banner going must not uncover tabs that the logo hides (the inactivity lock).
    bool m_logoWanted = true;
    // While the inactivity lock is up: the title and file path the window takes back when it comes down.
    std::optional<std::pair<QString, QString>> m_titleWhileLocked;
    bool m_reconnectingWanted = false;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_splashView = nullptr;
    QWidget* m_tabsPage = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_tabView = nullptr;
    ReconnectingBanner* m_reconnectingHolder = nullptr;
    QFrame* m_bottomBox = nullptr;
    QFrame* m_bottomServerStatusView = nullptr;
    QLabel* m_bottomServerLabel = nullptr;
    QLabel* m_bottomServerNameLabel = nullptr;
    QLabel* m_bottomUserLabel = nullptr;
    QLabel* m_bottomUserNameLabel = nullptr;
    QLabel* m_sslModeView = nullptr;
    QProgressBar* m_mainProgressIndicator = nullptr;
    QLabel* m_mainProgressText = nullptr;
    QLabel* m_statusMessage = nullptr;
    // What the status message said when a busy line replaced it.
    std::optional<std::pair<QString, QString>> m_statusBeforeProgress;
    QToolButton* m_quotaExceededIcon = nullptr;
    QAction* m_menuItemShowEveryFolder = nullptr;
    QAction* m_menuItemViewAdminFolder = nullptr;
    std::map<QString, QAction*> m_menuActions;

    // Logouts running in the background, joined once they have ended. A logout the wait gave up on runs on
    // after the main thread's services have gone: it must touch none of them.
    struct DisconnectState
    {
        std::mutex mutex;
        bool finished = false; // the logout has ended and its connection was handed on
        bool released = false; // the main thread has let the connection go
        bool abandoned = false;
    };
    struct Disconnect
    {
        std::thread thread;
        std::shared_ptr<DisconnectState> state;
    };
    std::vector<Disconnect> m_disconnects;
};

} // namespace VelLox::App
