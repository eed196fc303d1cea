/*
 * Runs the client's main window, from building its pages, menus and bottom bar to the last logout
 * before the process ends. One server is selected at a time: the login sheet reports to
 * connectDialogEnded, which hands the server to setSelectedServer, and that restores the tabs
 * saved for it. disconnectServer goes the other way and must save tabs and lists and clean local
 * copies before clearServer resets the selection, after which the logout runs on a thread of its
 * own. The tab bar and the stacked pages beneath it share one index order, which the tab methods
 * keep in step. Quitting passes through shutdown, which a running transfer or unsaved changes can
 * hold up. An event filter on the whole application serves tab hover, drops, the mouse's history
 * buttons and late window activation.
 */
#include "app/history/DavObjectMenuController.h"
#include "app/history/GuiAction_history.h"
#include "app/history/HistoryCommands.h"
#include "app/shell/ClientController.h"

#include "app/admin/GuiAction_permissions.h"
#include "app/browser/DetailController.h"
#include "app/browser/ViewPaneController.h"
#include "app/commands/DocumentCommands.h"
#include "app/configmenus/ConfigMenus.h"
#include "app/configmenus/QuickSearchController.h"
#include "app/connection/ReconnectingBanner.h"
#include "app/connection/ServerList.h"
#include "app/details/DetailTabDetails.h"
#include "app/dragdrop/DragDropCommands.h"
#include "app/dragdrop/PasteboardCopy.h"
#include "app/extensions/ExtensionContextMenu.h"
#include "app/folders/GuiAction_editFolder.h"
#include "app/folders/GuiAction_makeFolder.h"
#include "app/importprofiles/ImportProfilesCommand.h"
#include "app/mailimport/EmailImportManager.h"
#include "app/masters/CreateDocumentFromMaster.h"
#include "app/masters/GuiAction_createFromMaster.h"
#include "app/search/SearchDataSource.h"
#include "app/shell/ClientToolBarController.h"
#include "app/shell/LinkHandler.h"
#include "app/shell/TabCloseButton.h"
#include "app/shell/LinkWindow.h"
#include "app/tagdefs/MetatagCommand.h"
#include "app/tags/TagCommands.h"
#include "app/templates/TemplateMaintenanceController.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/bridge/StringVelloxUtils.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/monitor/LocalFileMonitor.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/quicklook/QuickLookController.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "guilib/userstate/ServerStoredList.h"
#include "guilib/userstate/TabPersistence.h"
#include "guilib/widgets/ValidatableToolbarItem.h"
#include "guilib/widgets/ColorCategories.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/SpokenNames.h"
#include "guilib/widgets/StandardKeys.h"
#include "guilib/widgets/WidgetImages.h"
#include "guilib/widgets/WindowPlacement.h"
#include "platform/Alerts.h"
#include "platform/BlockedWindowClose.h"
#include "platform/MainThread.h"
#include "platform/ModalGate.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>

// The shell's images live in this static library: registered before the window needs them.
static void initShellImages()
{
    // Qt's macro declares the resource function in the scope it is used in, so this helper has to
    // stay outside the namespaces; within one the link would fail.
    Q_INIT_RESOURCE(shell);
}

namespace VelLox::App {

using Gui::GuiDavClient;
using Gui::GuiDavFolderPtr;
using Gui::GuiDavObjectPtr;
using Gui::PreferenceController;

namespace {

// The secure-connection mark: a padlock drawn in the label's text colour at its font's height, as no font
// on the desktop need have a padlock character.
QPixmap padlock(const QWidget& label)
{
    // The drawing below uses a 16 by 16 grid, scaled to the font's height. With a height of 20 and
    // a pixel ratio of 2 the pixmap holds 40 by 40 device pixels, counts as 20 by 20 for the
    // painter once the ratio is set, and each grid unit becomes 1.25 wide. The ratio has to be set
    // before the painter opens the pixmap.
    const int side = label.fontMetrics().height();
    const qreal ratio = label.devicePixelRatioF();
    QPixmap pixmap(qRound(side * ratio), qRound(side * ratio));
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 16.0, side / 16.0);
    const QColor ink = label.palette().color(QPalette::WindowText);
    painter.setPen(QPen(ink, 1.8));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of an ellipse
    // whose middle lies at y = 6. The two short lines carry its ends down to 7.5, just inside the
    // body that starts at 7, so that no gap shows between them.
    painter.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
    painter.drawLine(QPointF(4.5, 6), QPointF(4.5, 7.5));
    painter.drawLine(QPointF(11.5, 6), QPointF(11.5, 7.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
    return pixmap;
}

// Where the pointer is in a hover or a mouse move event.
QPoint pointerPosition(const QEvent* event)
{
    // Whatever is not a mouse move is read as a hover event, so callers may pass nothing but these
    // two kinds; eventFilter does so for HoverEnter, HoverMove and MouseMove alone.
    if (event->type() == QEvent::MouseMove)
        return static_cast<const QMouseEvent*>(event)->position().toPoint();
    return static_cast<const QHoverEvent*>(event)->position().toPoint();
}

// Under the prefix the interface reset removes.
const QString kWindowFrameKey = QStringLiteral("NSWindow Frame MainWindow");
// The frame of a first start, within the screen.
constexpr QSize kDefaultFrameSize(1000, 640);
// Interval in milliseconds at which waitForBackgroundDisconnects looks again whether the logouts
// have ended.
constexpr int kPollMs = 20;

// Puts a question to the user and returns once it is answered. The answer's `button` is an index
// into `buttons`, and so is `keepingButton`: Remove Server passes {Remove Server, Cancel} with 1,
// so that Escape and Return both cancel, while the pending-changes question has its harmless
// button first and keeps the default 0.
Platform::AlertAnswer alert(const Platform::Services& services, const QString& objectName,
                            const QString& title, const QString& message, const QStringList& buttons = {},
                            Platform::AlertStyle style = Platform::AlertStyle::Warning, int keepingButton = 0)
{
    Platform::AlertRequest request;
    request.style = style;
    request.title = title;
    request.message = message;
    request.buttons = buttons;
    // `keepingButton` leaves things as they are (OK, Cancel Shutdown, Cancel): Escape, the close button and
    // Return give it.
    request.escapeButton = keepingButton;
    request.defaultButton = keepingButton;
    request.objectName = objectName;
    return services.alerts->run(request);
}

// The object name is also the selector in the style sheet that updateServerStatusIndicator sets;
// under another name the dot would lose its colour.
QFrame* statusDot(QWidget* parent)
{
    auto* dot = new QFrame(parent);
    dot->setObjectName(QStringLiteral("bottomServerStatusView"));
    dot->setFixedSize(12, 12);
    return dot;
}

} // namespace

// What the link handler asks of the main window.
class ClientLinkWindow : public LinkWindow
{
public:
    // An adapter that lets the link handler work against LinkWindow instead of the whole
    // controller. It keeps no state of its own, so each answer is the window's at the moment of
    // the call.
    explicit ClientLinkWindow(ClientController& window) : m_window(window) {}

    QString connectingTo() const override { return m_window.connectingTo(); }
    GuiDavClient* selectedServer() const override { return m_window.davClient(); }
    // Looks for a saved connection of that name first and then for a server whose own name matches
    // without regard to case. When two connections lead to servers of the same name, the first in
    // list order wins. The result is the connection name, which selectServer takes, or an empty
    // string when nothing matches.
    QString savedServerNamed(const QString& name) const override
    {
        if (const auto server = m_window.serverList().getServerWithName(name))
            return server->connectionName();
        for (int i = 0; i < m_window.serverList().count(); ++i) {
            const auto server = m_window.serverList().objectAtIndex(i);
            if (server && server->serverName().compare(name, Qt::CaseInsensitive) == 0)
                return server->connectionName();
        }
        return {};
    }
    // A name that is no longer in the list gives a null server, for which onSelectServer merely
    // sets the toolbar's choice back to the present one.
    void selectServer(const QString& connectionName) override
    {
        m_window.onSelectServer(m_window.serverList().getServerWithName(connectionName));
    }
    std::int32_t currentAction() const override { return m_window.currentAction(); }
    SidebarNavigationViewController* selectedTab() const override { return m_window.selectedTab(); }
    QWidget* window() const override { return &m_window; }

private:
    // A plain reference: the window owns this adapter through m_linkWindow and so outlives it.
    ClientController& m_window;
};

// The order of the steps matters. The connect dialog needs the server list and the link handler
// needs its window adapter. The commands are registered before buildMenus, which reads their
// shortcuts, and the toolbar and menus come after buildWindow has made the pages. Calls that run
// during construction therefore have to allow for a missing toolbar, configuration menu or menu
// action.
ClientController::ClientController(const Platform::Services& services, ClientOptions options)
    : m_services(services), m_options(std::move(options)), m_appName(tr("VelLox Client")),
      m_commands(services)
{
    NorvikLog(3, "ClientController::init");
    // Every control of the client's windows has a name a screen reader says.
    Gui::SpokenNames::install();
    initShellImages();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(m_appName);
    m_serverList = std::make_unique<ServerList>(services);
    m_connectDialog = std::make_unique<ConnectDialogController>(
        services, *m_serverList, m_options.secretStore, this, m_options.signOn);
    m_quickLook = std::make_unique<Gui::QuickLookController>(services);
    m_session = std::make_unique<SessionController>(services, *this, m_options.timing);
    m_linkWindow = std::make_unique<ClientLinkWindow>(*this);
    m_linkHandler = std::make_unique<LinkHandler>(services, *m_linkWindow);
    m_commands.setPrecondition([this](const QString& identifier) { return commandPrecondition(identifier); });
    // The shell's own commands come last: its Refresh is the window's whole refresh.
    Gui::registerDocumentCommands(m_commands);
    registerTagCommands(m_commands);
    registerDragDropCommands(m_commands);
    GuiAction_makeFolder::registerWith(m_commands);
    GuiAction_editFolder::registerWith(m_commands);
    TemplateMaintenanceController::registerWith(m_commands, services);
    registerShellCommands();
    GuiAction_permissions::registerWith(m_commands, services);
    // The server and the focused controller are passed as functions instead of values, since both
    // change many times while this object lives.
    m_createDocument = std::make_unique<CreateDocumentFromMaster>(
        services, CreateDocumentFromMaster::Window{[this] { return m_selectedServer.get(); },
                                                   [this] { return controllerWithFocus(); }, this});
    GuiAction_createFromMaster::registerWith(m_commands, *m_createDocument);
    connect(m_createDocument.get(), &CreateDocumentFromMaster::supportKnown, this, [this](bool supported) {
        // menuAction gives null for an identifier the menus do not hold, which is so for this one
        // until buildMenus has run further down.
        if (QAction* item = menuAction(QStringLiteral("onCreateDocument")))
            item->setVisible(supported && isConnected());
        // The Create button was disabled while the answer was awaited.
        validateToolbarSoon();
    });
    MetatagCommand::registerWith(
        m_commands, services, this, [this] { return m_selectedServer; }, [this] { return controllerWithFocus(); });
    ImportProfilesCommand::registerWith(
        m_commands, services, this, [this] { return m_selectedServer; }, [this] { return controllerWithFocus(); },
        [this] {
            // The command is registered before the configuration menus are created at the end of
            // the constructor, so the pointer is tested at the time of the call.
            if (m_configMenus)
                m_configMenus->refreshImportMenu();
        });
    registerHistoryCommands(m_commands);
    m_history = std::make_unique<HistoryWindowHolder>();
    m_history->registerWith(
        m_commands, [this] { return controllerWithFocus(); }, [this] { validateToolbar(); });
    m_menuController = std::make_unique<DavObjectMenuController>(services, &m_commands);
    // Every detail pane made from now on shows the "Details" tab.
    DetailController::setTabFactory(&DetailTabDetails::makeTabs);
    // Tabs opened on a saved view or a search show search results.
    SearchDataSource::registerWithTabs();
    buildWindow();
    // One sheet for every run the window's commands start; a quit waiting for a run goes on after it.
    m_progressWindow = std::make_unique<Gui::ProgressWindowController>(services, this);
    // The check is put off to the next pass of the event loop, so that it runs after the progress
    // window has finished reporting its end. It does nothing unless a quit is waiting, which makes
    // it harmless after ordinary runs.
    m_progressWindow->setFinishObserver(
        [this] { QTimer::singleShot(0, this, [this] { quitIfTransferEnded(); }); });
    m_progressWindow->setQuitRequest([this] { onExit(); });
    // The close box asks what Quit asks while a run's sheet holds the window; Qt alone drops that request.
    m_blockedClose = std::make_unique<Platform::BlockedWindowClose>(this, [this] {
        if (m_progressWindow->isRunning())
            onExit();
    });
    m_toolbar = std::make_unique<ClientToolBarController>(services, *this);
    addToolBar(Qt::TopToolBarArea, m_toolbar->toolbar());
    buildMenus();
    // The login sheet, the first window a person meets, holds the keys while it is open; Quit still acts.
    if (QAction* quit = menuAction(QStringLiteral("onExit")))
        m_connectDialog->addAction(quit);
    // Created after the toolbar and the menu bar. The search shortcut, the extension menu and the
    // import command reach the configuration menus through this pointer when they are used.
    m_configMenus = new ConfigMenus(*this);
    // Ctrl+F, as in a file manager, types into the toolbar's search field. A window too narrow for even the
    // field keeps it in the toolbar's overflow: Ctrl+F then shows it in a popup under the toolbar, which
    // gives it back once closed (Return, Escape, a click elsewhere), rather than unfolding the toolbar over
    // the tabs.
    auto* find = new QAction(tr("Search"), this);
    find->setObjectName(QStringLiteral("focusSearchField"));
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        QLineEdit* field = m_configMenus->quickSearch().searchField();
        if (!field || !field->isEnabled())
            return;
        if (!field->isVisible())
            m_toolbar->popUpHiddenItem(QStringLiteral("search"));
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
    addAction(find);
    m_extensionMenu = std::make_unique<ExtensionContextMenu>([this]() -> Gui::ClientExtensionFactory* {
        return m_configMenus ? &m_configMenus->extensions() : nullptr;
    });
    m_menuController->setExtension(m_extensionMenu.get());
    // Changed preferences take effect while the window is open instead of at the next start. The
    // defaults service may be absent; then nothing is watched here and no stored frame is read
    // below.
    if (services.userDefaults)
        connect(services.userDefaults, &Platform::UserDefaults::changed, this, [this](const QString& key) {
            if (key == Gui::VelLoxKey_ClipboardLinkOptions)
                refreshCopyLinkMenus();
            if (key == PreferenceController::autoReconnectEnabledKey() && m_selectedServer)
                m_session->enableHeartbeat(PreferenceController::autoReconnectEnabled());
            // A lock turned on (or its minutes changed) counts from now: the clock was started at login
            // with the old minutes, and a user who then leaves the desk gives no input to restart it.
            if (key == Gui::VelLoxKey_ClientTimeout && m_session->inactivityController().enabled())
                m_session->inactivityController().restartTimer();
            // Reset Window Layouts: the window takes its first frame now, and a quit stores that one.
            if (key == kWindowFrameKey && !m_services.userDefaults->hasStoredValue(key))
                applyDefaultFrame();
        });
    setupDockIcon();
    checkNotificationSettings();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
        else
            NorvikLog(3, "applicationDidResignActive");
    });
    // Set before the stored frame, which replaces it. Without the defaults service this size
    // simply stays.
    resize(kDefaultFrameSize);
    if (services.userDefaults) {
        // Saved on another screen, the frame may be larger than this one or lie beyond it.
        Gui::WindowPlacement::restoreFrame(this, services.userDefaults->dataValue(kWindowFrameKey));
    }
    // A filter on the application sees the events of all widgets, which the history buttons and
    // late activation need, as they can arrive at one of many objects. eventFilter therefore runs
    // very often and has to leave quickly for events that do not concern it.
    qApp->installEventFilter(this);
}

// Takes the window apart while its members still exist. The application's signals and the
// observers go first, because the later steps close windows and serve events, and a handler called
// then would reach half-dismantled state. A server still selected is merely unregistered here;
// logging out is the work of disconnectServer.
ClientController::~ClientController()
{
    NorvikLog(3, "ClientController dealloc");
    disconnect(qApp, nullptr, this, nullptr);
    if (m_services.notificationCenter)
        m_services.notificationCenter->removeObserver(this);
    if (m_selectedServer) {
        m_selectedServer->unregisterForObjectChange(this);
        m_selectedServer->unregisterForErrorNotification(this);
    }
    m_history->close();
    // Waits in an event loop, since the logout threads hand their connections back through the
    // main thread.
    waitForBackgroundDisconnects();
    clearTabs();
}

// ---- The window -------------------------------------------------------------------------------------------

void ClientController::buildWindow()
{
    // The central widget stacks three pages over the bottom bar: the start logo, the tabs and the
    // reconnecting banner. showWantedPage decides which one is in front.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pages = new QStackedWidget(central);
    m_pages->setObjectName(QStringLiteral("pages"));

    m_splashView = new QWidget(m_pages);
    m_splashView->setObjectName(QStringLiteral("splashView"));
    auto* splashLayout = new QVBoxLayout(m_splashView);
    auto* logo = new QLabel(m_splashView);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(Gui::WidgetImages::icon(QStringLiteral("logo")).pixmap(240, 240));
    logo->setAlignment(Qt::AlignCenter);
    splashLayout->addStretch();
    splashLayout->addWidget(logo);
    splashLayout->addStretch();

    m_tabsPage = new QWidget(m_pages);
    m_tabsPage->setObjectName(QStringLiteral("tabsPage"));
    auto* tabsLayout = new QVBoxLayout(m_tabsPage);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    // The bar holds just the tab headings; the contents are pages of m_tabView. Heading i belongs
    // to page i, and each method that adds, moves or removes one must do the same to the other.
    // The controller of a tab is stored in the heading's tab data.
    m_tabBar = new QTabBar(m_tabsPage);
    m_tabBar->setObjectName(QStringLiteral("tabBar"));
    // Each tab gets its own close button (TabCloseButton), which follows the pointer (eventFilter).
    m_tabBar->setAttribute(Qt::WA_Hover);
    m_tabBar->setMouseTracking(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setMovable(true);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setElideMode(Qt::ElideRight);
    m_tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* addTab = new QToolButton(m_tabsPage);
    addTab->setObjectName(QStringLiteral("addTabButton"));
    addTab->setText(QStringLiteral("+"));
    addTab->setToolTip(tr("New Tab"));
    addTab->setAutoRaise(true);
    // The title's path menu: the shown folder and every folder above it.
    auto* pathButton = new QToolButton(m_tabsPage);
    pathButton->setObjectName(QStringLiteral("pathButton"));
    pathButton->setToolTip(tr("Enclosing folders"));
    pathButton->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    pathButton->setAutoRaise(true);
    pathButton->setPopupMode(QToolButton::InstantPopup);
    auto* pathMenu = new QMenu(pathButton);
    pathMenu->setObjectName(QStringLiteral("pathMenu"));
    pathButton->setMenu(pathMenu);
    // Filled anew at each opening, since the path depends on the tab and folder shown at that
    // moment.
    connect(pathMenu, &QMenu::aboutToShow, this, [this, pathMenu] { fillPathMenu(pathMenu); });
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 4, 0);
    barRow->addWidget(pathButton);
    barRow->addWidget(m_tabBar, 1);
    barRow->addWidget(addTab);
    m_tabView = new QStackedWidget(m_tabsPage);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    tabsLayout->addLayout(barRow);
    tabsLayout->addWidget(m_tabView, 1);

    m_reconnectingHolder = new ReconnectingBanner(m_pages);
    m_reconnectingHolder->setObjectName(QStringLiteral("reconnectingHolder"));
    connect(m_reconnectingHolder, &ReconnectingBanner::cancelReconnect, this,
            [this] { m_session->onCancelReconnect(); });

    m_pages->addWidget(m_splashView);
    m_pages->addWidget(m_tabsPage);
    m_pages->addWidget(m_reconnectingHolder);
    layout->addWidget(m_pages, 1);
    // Has to follow the adding of the pages: it ends in disableAllPanes, which brings the logo
    // page to the front. The toolbar does not exist yet at this point, which showLogo tests for.
    buildBottomBar();
    layout->addWidget(m_bottomBox);
    setCentralWidget(central);

    connect(addTab, &QToolButton::clicked, this, [this] {
        NorvikLog(3, "addServerTab");
        addServerTab();
    });
    // Server objects and files dropped on a tab go to that tab's content pane, as onto its shown folder.
    m_tabBar->setAcceptDrops(true);
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) { tabSelected(index); });
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, [this](int index) { closeTab(index); });
    // The bar has already moved its heading, so the page follows. Dragging tab 2 to the front
    // takes page 2 out and puts it back at 0. Taking a page out can change which one the stack
    // shows, so the current index is copied from the bar again afterwards.
    connect(m_tabBar, &QTabBar::tabMoved, this, [this](int from, int to) {
        QWidget* moved = m_tabView->widget(from);
        m_tabView->removeWidget(moved);
        m_tabView->insertWidget(to, moved);
        m_tabView->setCurrentIndex(m_tabBar->currentIndex());
    });
    connect(m_tabBar, &QTabBar::customContextMenuRequested, this, [this](const QPoint& at) {
        const int index = m_tabBar->tabAt(at);
        // A click beside the last tab hits none and gives -1, for which no menu opens.
        if (index < 0)
            return;
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("tabContextMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The menu stays open while tabs may come and go: the clicked tab is found again when chosen.
        const QPointer<QObject> clicked = m_tabBar->tabData(index).value<QObject*>();
        QAction* closeOthers = menu->addAction(tr("Close Other Tabs"));
        // The only tab has no others to close: greyed, as the File menu's item is.
        closeOthers->setEnabled(m_tabBar->count() > 1);
        Gui::MenuItems::connect(closeOthers, this, [this, clicked] {
            // The guarded pointer turns null when the tab's controller is deleted, and the loop
            // then ends at once without closing anything. Otherwise the search yields the tab's
            // present index, which may differ from the one that was clicked.
            for (int i = 0; clicked && i < m_tabBar->count(); ++i)
                if (m_tabBar->tabData(i).value<QObject*>() == clicked) {
                    onCloseOtherTabs(i);
                    return;
                }
        });
        menu->popup(m_tabBar->mapToGlobal(at));
    });
    m_pages->setCurrentWidget(m_splashView);
}

void ClientController::buildBottomBar()
{
    m_bottomBox = new QFrame(this);
    m_bottomBox->setObjectName(QStringLiteral("bottomBox"));
    m_bottomBox->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(m_bottomBox);
    row->setContentsMargins(8, 3, 8, 3);
    m_bottomServerStatusView = statusDot(m_bottomBox);
    m_bottomServerLabel = new QLabel(tr("Server:"), m_bottomBox);
    m_bottomServerLabel->setObjectName(QStringLiteral("bottomServerLabel"));
    m_bottomServerNameLabel = new QLabel(m_bottomBox);
    m_bottomServerNameLabel->setObjectName(QStringLiteral("bottomServerNameLabel"));
    m_bottomUserLabel = new QLabel(tr("User:"), m_bottomBox);
    m_bottomUserLabel->setObjectName(QStringLiteral("bottomUserLabel"));
    m_bottomUserNameLabel = new QLabel(m_bottomBox);
    m_bottomUserNameLabel->setObjectName(QStringLiteral("bottomUserNameLabel"));
    m_sslModeView = new QLabel(m_bottomBox);
    m_sslModeView->setObjectName(QStringLiteral("sslModeView"));
    m_mainProgressIndicator = new QProgressBar(m_bottomBox);
    m_mainProgressIndicator->setObjectName(QStringLiteral("mainProgressIndicator"));
    // A range from 0 to 0 makes Qt show a moving busy bar without a percentage, as the length of
    // the work is not known.
    m_mainProgressIndicator->setRange(0, 0);
    m_mainProgressIndicator->setFixedWidth(80);
    m_mainProgressIndicator->setMaximumHeight(12);
    m_mainProgressIndicator->setTextVisible(false);
    m_mainProgressText = new QLabel(m_bottomBox);
    m_mainProgressText->setObjectName(QStringLiteral("mainProgressText"));
    m_statusMessage = new QLabel(m_bottomBox);
    m_statusMessage->setObjectName(QStringLiteral("statusMessage"));
    m_quotaExceededIcon = new QToolButton(m_bottomBox);
    m_quotaExceededIcon->setObjectName(QStringLiteral("quotaExceededIcon"));
    m_quotaExceededIcon->setText(tr("Download quota exceeded"));
    m_quotaExceededIcon->setAutoRaise(true);
    connect(m_quotaExceededIcon, &QToolButton::clicked, this, [this] {
        // Clicking the notice dismisses it in the preference as well as on screen, so that code
        // reading the preference does not bring it straight back.
        PreferenceController::setShowQuotaExceeded(false);
        m_quotaExceededIcon->hide();
    });
    row->addWidget(m_bottomServerStatusView);
    row->addWidget(m_bottomServerLabel);
    row->addWidget(m_bottomServerNameLabel);
    row->addSpacing(12);
    row->addWidget(m_bottomUserLabel);
    row->addWidget(m_bottomUserNameLabel);
    row->addWidget(m_sslModeView);
    row->addSpacing(12);
    row->addWidget(m_mainProgressIndicator);
    row->addWidget(m_mainProgressText);
    row->addWidget(m_statusMessage, 1);
    // Takes the room of a hidden status message, so that the fields before it stay where they are.
    row->addStretch();
    row->addWidget(m_quotaExceededIcon);
    m_mainProgressIndicator->hide();
    m_mainProgressText->hide();
    m_statusMessage->hide();
    m_quotaExceededIcon->hide();
    disableAllPanes();
}

void ClientController::buildMenus()
{
    // One row describes one menu item. Its identifier serves as the action's object name, as the
    // key in m_menuActions and as the command given to dispatch, so it must match the registered
    // command exactly. The titles are marked for translation here and translated when the menus
    // are built below.
    struct Item
    {
        const char* identifier; // null: a separator
        const char* title;
        QKeySequence shortcut;
        bool checkable = false;
    };
    struct Menu
    {
        const char* title;
        std::vector<Item> items;
    };
    const std::vector<Menu> menus = {
        {QT_TR_NOOP("&File"),
         {{"onAddServer", QT_TR_NOOP("Add Server..."), {}},
          {"onRemoveServer", QT_TR_NOOP("Remove Server"), {}},
          {"onDisconnectServer", QT_TR_NOOP("Disconnect"), {}},
          {nullptr, nullptr, {}},
          {"onNewTab", QT_TR_NOOP("New Tab"), QKeySequence(QStringLiteral("Ctrl+T"))},
          {"onCloseOtherTabs", QT_TR_NOOP("Close Other Tabs"), {}},
          {nullptr, nullptr, {}},
          {"onAddDocument", QT_TR_NOOP("Add Existing File(s)..."), {}},
          {"onNewFolder", QT_TR_NOOP("New Folder"), QKeySequence(QStringLiteral("Ctrl+Shift+N"))},
          {"onCreateDocument", QT_TR_NOOP("Create Document from Master..."), {}},
          {"onTemplates", QT_TR_NOOP("Templates..."), {}},
          {nullptr, nullptr, {}},
          {"onExit", QT_TR_NOOP("Quit"), Gui::standardKey(QKeySequence::Quit)}}},
        {QT_TR_NOOP("&Edit"),
         {{"copy", QT_TR_NOOP("Copy"), QKeySequence::Copy},
          {"paste", QT_TR_NOOP("Paste"), QKeySequence::Paste},
          {"copyDownload", QT_TR_NOOP("Copy Documents to Clipboard"), {}},
          {"onDuplicate", QT_TR_NOOP("Duplicate"), {}},
          {"onRename", QT_TR_NOOP("Rename"), {}},
          {"onDelete", QT_TR_NOOP("Move to Trash"), QKeySequence::Delete},
          {nullptr, nullptr, {}},
          {"onEmptyMyTrash", QT_TR_NOOP("Empty My Trash"), {}},
          {"onRestoreTrash", QT_TR_NOOP("Restore from Trash"), {}},
          {nullptr, nullptr, {}},
          {"onMetatags", QT_TR_NOOP("Tag Definitions..."), {}}}},
        {QT_TR_NOOP("&Document"),
         {{"onView", QT_TR_NOOP("Download"), QKeySequence(QStringLiteral("Ctrl+D"))},
          {"onCheckout", QT_TR_NOOP("Check-Out to Edit (Lock)"), QKeySequence(QStringLiteral("Ctrl+E"))},
          {"onCheckin", QT_TR_NOOP("Check-In to Confirm Changes"), QKeySequence(QStringLiteral("Ctrl+K"))},
          {"onCancelCheckout", QT_TR_NOOP("Undo Lock (Discard Changes)"), {}},
          {nullptr, nullptr, {}},
          {"onQuicklook", QT_TR_NOOP("Quick Look"), QKeySequence(QStringLiteral("Ctrl+Y"))},
          {"onVersionHistory", QT_TR_NOOP("Version History"), {}},
          {"onEditDocumentProperties", QT_TR_NOOP("Update Document Tags..."), {}},
          {"onEditFolderProperties", QT_TR_NOOP("Edit Folder Properties..."), {}},
          {"onPermissions", QT_TR_NOOP("Permissions..."), {}},
          {nullptr, nullptr, {}},
          {"onEmailAsAttachment", QT_TR_NOOP("Mail as Attachment"), {}},
          {"onCompareStart", QT_TR_NOOP("Start New Compare"), {}},
          {"onCompare", QT_TR_NOOP("Compare"), {}},
          {"onPrint", QT_TR_NOOP("Print..."), QKeySequence::Print},
          {"onPrintSpecial", QT_TR_NOOP("Print Special..."), {}},
          {nullptr, nullptr, {}},
          {"onAddFavourite", QT_TR_NOOP("Add to Favourites"), {}},
          {"onSubscribe", QT_TR_NOOP("Subscribe"), {}},
          {"onUnSubscribe", QT_TR_NOOP("Unsubscribe"), {}},
          {"onCreateShare", QT_TR_NOOP("Share..."), {}},
          {"onCopyLinkToClipboard", QT_TR_NOOP("Copy link to Clipboard"), {}}}},
        {QT_TR_NOOP("&View"),
         {{"onBack", QT_TR_NOOP("Back"), QKeySequence::Back},
          {"onForward", QT_TR_NOOP("Forward"), QKeySequence::Forward},
          {"onRefresh", QT_TR_NOOP("Refresh"), QKeySequence::Refresh},
          {"onOpenInTab", QT_TR_NOOP("Open in New Tab"), {}},
          {"onShowInFinder", QT_TR_NOOP("Show in File Manager"), {}},
          {nullptr, nullptr, {}},
          {"onNewQuery", QT_TR_NOOP("Advanced Search"), {}},
          {nullptr, nullptr, {}},
          {"onViewAdminFolders", QT_TR_NOOP("Show Administrator Folders"), {}, true},
          {"onShowEveryFolder", QT_TR_NOOP("Show Every Folder"), {}, true},
          {nullptr, nullptr, {}},
          {"onCustomizeToolbar", QT_TR_NOOP("Customize Toolbar..."), {}}}},
    };
    for (const Menu& description : menus) {
        QMenu* menu = menuBar()->addMenu(tr(description.title));
        // Made from the untranslated title, so that the name is the same in each language: "&File"
        // gives "FileMenu".
        menu->setObjectName(QString::fromLatin1(description.title).remove(QLatin1Char('&')) +
                            QStringLiteral("Menu"));
        Gui::MenuItems::scrollWhenTaller(menu);
        for (const Item& row : description.items) {
            if (!row.identifier) {
                menu->addSeparator();
                continue;
            }
            const QString identifier = QString::fromLatin1(row.identifier);
            QAction* action = menu->addAction(tr(row.title));
            action->setObjectName(identifier);
            const Gui::Command* command = m_commands.find(identifier);
            // A shortcut registered with the command wins over the one in the table, which counts
            // only where the command is unknown or brings none.
            action->setShortcut(command && !command->shortcut.isEmpty() ? command->shortcut : row.shortcut);
            // The menu bar is the main window's: these keys would be dead in the version history window.
            if (servesEveryWindow(identifier))
                action->setShortcutContext(Qt::ApplicationShortcut);
            action->setCheckable(row.checkable);
            m_menuActions[identifier] = action;
            connect(action, &QAction::triggered, this, [this, identifier] { dispatch(identifier); });
        }
        // Qt has no menu validation of its own: items are validated when their menu opens. A closed menu's
        // items stay enabled, so that their keys reach `dispatch`, which validates against the selection
        // of that moment: a state left from the last opening would keep a key dead or act on a stale one.
        // A greyed item says why in its tooltip and status tip.
        menu->setToolTipsVisible(true);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            for (QAction* action : menu->actions())
                if (!action->isSeparator()) {
                    const bool enabled = validateMenuItem(action);
                    action->setEnabled(enabled);
                    Gui::ValidatableToolbarItem::showReason(action, enabled ? QString() : disabledReason(action->objectName()));
                }
        });
        connect(menu, &QMenu::aboutToHide, this, [menu] {
            for (QAction* action : menu->actions()) {
                action->setEnabled(true);
                Gui::ValidatableToolbarItem::showReason(action, QString());
            }
        });
    }
    // `at` throws when the key is missing, so removing either of these two rows from the table, or
    // renaming it, would make the constructor fail.
    m_menuItemViewAdminFolder = m_menuActions.at(QStringLiteral("onViewAdminFolders"));
    m_menuItemShowEveryFolder = m_menuActions.at(QStringLiteral("onShowEveryFolder"));
    // Setting a check mark from code emits `toggled` but not `triggered`, so neither of these
    // lines dispatches the command behind the item.
    m_menuItemShowEveryFolder->setChecked(false);
    m_menuItemViewAdminFolder->setChecked(!m_blnAdminFoldersHidden);
}

// Gives null for an identifier without a menu item and before buildMenus has run; callers test for
// it.
QAction* ClientController::menuAction(const QString& identifier) const
{
    const auto found = m_menuActions.find(identifier);
    return found == m_menuActions.end() ? nullptr : found->second;
}

// ---- Start-up and shut-down -------------------------------------------------------------------------------

void ClientController::logInitialized()
{
    // The build's version stands for both the marketing and the build number.
    const QString version = QStringLiteral(VELLOX_VERSION);
    NorvikLog(5, "Initialized {}, Version {} ({}), Linux {} ({})", QStringLiteral("com.vellox.client"),
              version, version, QSysInfo::kernelVersion(), QSysInfo::prettyProductName());
}

// Changed files count as soon as monitoring is on, newly created ones just for option 12. With 3
// changed and 2 created files, option 0 gives 0, option 12 gives 5 and another non-zero option
// gives 3. The sum is held between 0 and the largest int, so the narrowing at the end cannot wrap.
int ClientController::badgeCount(qint64 monitorOption, qint64 changed, qint64 created)
{
    constexpr qint64 monitorNewFiles = 12;
    qint64 count = monitorOption != 0 ? changed : 0;
    if (monitorOption == monitorNewFiles)
        count += created;
    return int(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max()));
}

// Keeps the number on the application's icon in step with the file monitor. Both services are
// needed, and without either the badge is left alone. The destructor removes the observer.
void ClientController::setupDockIcon()
{
    if (!m_services.notificationCenter || !m_services.notifications)
        return;
    m_services.notificationCenter->addObserver(
        this, Gui::LocalFileMonitor::notificationName(), nullptr, [this](const Platform::Notification& note) {
            const auto* monitor = qobject_cast<const Gui::LocalFileMonitor*>(note.object.data());
            // The notification carries its sender as a plain object, which may be missing or of
            // another type; such a one is passed over.
            if (!monitor)
                return;
            const int count = badgeCount(PreferenceController::monitorOption(), monitor->changedCount(),
                                         monitor->filesCreatedCount());
            m_services.notifications->setBadgeCount(count, [this](const QString& error) {
                // The monitor can report often, so a desktop that cannot show badges is written to
                // the log once per window and not at each change.
                if (error.isEmpty() || m_badgeErrorLogged)
                    return;
                m_badgeErrorLogged = true;
                NorvikLog(7, "Unable to set badge icon: {}", error);
            });
        });
}

void ClientController::checkNotificationSettings()
{
    if (!m_services.notifications)
        return;
    // The callback captures nothing and only logs, so it does no harm when the answer arrives
    // after the window has gone.
    m_services.notifications->requestAuthorization([](bool granted, const QString& error) {
        const char* answer = granted ? "Granted" : "Denied";
        // A desktop without a notification service is no failure of the client's.
        if (!error.isEmpty())
            NorvikLog(5, "Notifications were {}: ({})", answer, error);
        else
            NorvikLog(5, "Notifications were {}", answer);
    });
}

void ClientController::applicationDidFinishLaunching()
{
    NorvikLog(3, "applicationDidFinishLaunching");
    // The start-up step waits for the next pass of the event loop that is not inside a modal loop.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [this, attempt, guard = QPointer<ClientController>(this)] {
        if (!guard)
            return;
        // While a modal loop is running the gate is closed, and the step looks again every 50 ms.
        // Without a gate it runs on the first pass.
        if (m_services.modalGate && !m_services.modalGate->isOpen()) {
            QTimer::singleShot(50, this, *attempt);
            return;
        }
        doStartup();
    };
    QTimer::singleShot(0, this, *attempt);
}

// Tests the connection as soon as the user comes back to the client, instead of leaving a loss to
// be found at the next regular check.
void ClientController::applicationDidBecomeActive()
{
    NorvikLog(3, "applicationDidBecomeActive");
    // Its members go before the window's own connections do: a window closing while the controller is
    // torn down makes the application active again.
    if (!m_session)
        return;
    if (const auto& heartbeat = m_session->heartbeat())
        heartbeat->testConnection();
}

// The flag is set after the steps, which may themselves open the login sheet. Work queued earlier
// through afterLoginSheet is held back by the flag until then, and the last line gives it its
// first chance to run.
void ClientController::doStartup()
{
    startupSteps();
    m_startupDone = true;
    runAfterLoginSheet();
}

// Queues work that must not start beneath the login sheet. Even when nothing stands in the way it
// runs on a later pass of the event loop, never within this call, and pieces of work run in the
// order they were added.
void ClientController::afterLoginSheet(std::function<void()> work)
{
    m_afterLoginSheet.push_back(std::move(work));
    runAfterLoginSheet();
}

// Called whenever one of the conditions may have changed: after start-up, when work is added, when
// the login sheet ends and when the modal gate opens. It returns quietly if something still
// blocks, relying on the next of these calls.
void ClientController::runAfterLoginSheet()
{
    if (!m_startupDone || m_afterLoginSheet.empty())
        return;
    // Checked on a later pass: the sheet's end handler runs before the sheet has gone.
    QTimer::singleShot(0, this, [this] {
        // With the sheet still open nothing needs to be scheduled, as connectDialogEnded calls
        // this method again when the sheet ends.
        if (m_afterLoginSheet.empty() || m_connectDialog->isVisible())
            return;
        if (m_services.modalGate && !m_services.modalGate->isOpen()) {
            QObject::connect(m_services.modalGate, &Platform::ModalGate::opened, this,
                             &ClientController::runAfterLoginSheet, Qt::SingleShotConnection);
            return;
        }
        // The queue is emptied before the work starts. A piece of work that calls afterLoginSheet
        // then adds to a fresh list and not to the one being walked through.
        for (auto& work : std::exchange(m_afterLoginSheet, {}))
            work();
    });
}

// Decides what the window begins with, and the first case that applies wins: links from the
// command line, the "noauto" argument, the Add Server sheet for an empty list, and last the
// connection named in the preferences. If none applies, the start logo stays.
void ClientController::startupSteps()
{
    if (m_selectedServer) {
        NorvikLog(3, "Skipping {} because selectedServer already set", "doStartup");
        return;
    }
    bool noauto = false;
    // Counting starts at 1 because the first argument is the program's own name. The word may
    // stand anywhere among the others, in upper or lower case.
    for (qsizetype i = 1; i < m_options.arguments.size(); ++i)
        noauto =
            noauto || m_options.arguments.at(i).compare(QStringLiteral("noauto"), Qt::CaseInsensitive) == 0;
    disableAllPanes();
    showLogo(true);
    // Links on the command line choose the server themselves.
    const QStringList links =
        Platform::SingleInstance::parseArguments(m_options.arguments.mid(1)).links;
    if (!links.isEmpty()) {
        openLinks(links);
        return;
    }
    if (noauto) {
        NorvikLog(3, "will cascade...");
        move(pos() + QPoint(100, 100));
        return;
    }
    if (m_serverList->count() == 0) {
        onAddServer();
        return;
    }
    if (PreferenceController::actionOnStartup() == 0)
        return;
    // A startup connection that has since been removed from the list gives null, and the client
    // stays on the start page.
    if (const auto server = m_serverList->getServerWithName(PreferenceController::startupConnection()))
        onSelectServer(server);
}

// Reached from the close box and from onExit alike. After onExit the flag m_shutDown is already
// set, so the work is not done twice. If shutdown refuses, because a transfer runs or the user
// cancelled, the event is ignored and the window stays open.
void ClientController::closeEvent(QCloseEvent* event)
{
    if (m_shutDown || shutdown()) {
        event->accept();
        QCoreApplication::quit();
        return;
    }
    event->ignore();
}

// close() comes back through closeEvent, which accepts at once because shutdown has succeeded by
// then.
void ClientController::onExit()
{
    if (shutdown()) {
        close();
        QCoreApplication::quit();
    }
}

// Returns true once nothing stands against ending the process, and does so again on later calls.
// False means that the window must stay: either a transfer is running and the quit has been noted
// for its end, or the user chose Cancel Shutdown. The frame is stored after the disconnect, so a
// cancelled quit writes none.
bool ClientController::shutdown(bool stopTransfer)
{
    if (m_shutDown)
        return true;
    if (m_progressWindow->isRunning()) {
        waitForTransferBeforeQuit(stopTransfer);
        return false;
    }
    // A modal dialog must end before the window can go; the user is asked again then.
    if (!onDisconnectServer())
        return false;
    m_shutDown = true;
    if (m_services.userDefaults)
        m_services.userDefaults->setValue(kWindowFrameKey, saveGeometry());
    Gui::QuickLookController::cleanup();
    NorvikLog(5, "Terminating: {}", QStringLiteral("com.vellox.client"));
    return true;
}

// Notes the quit and returns; nothing blocks here. The progress window's finish observer later
// calls quitIfTransferEnded, which carries it out. The function handed over clears the note again
// if the user takes the quit back. With `stopTransfer` the run is cancelled as well, and its end
// leads to the quit by the same path.
void ClientController::waitForTransferBeforeQuit(bool stopTransfer)
{
    // Asking to quit several times during one transfer logs a single line.
    if (!m_quitWaiting)
        NorvikLog(5, "The quit waits for the running transfer");
    m_quitWaiting = true;
    m_progressWindow->setQuitWaiting([this] {
        NorvikLog(5, "The quit was taken back");
        m_quitWaiting = false;
        m_progressWindow->setQuitWaiting(nullptr);
    });
    if (stopTransfer)
        m_progressWindow->onCancelPressed();
}

// Carries out a quit that waited for a transfer. It is called after each run and returns at once
// if no quit was noted or if another run has started in the meantime, whose end will call it
// again.
void ClientController::quitIfTransferEnded()
{
    if (!m_quitWaiting || m_progressWindow->isRunning())
        return;
    m_progressWindow->setQuitWaiting(nullptr);
    // What the run opened at its end (the downloaded files, a question) is answered first; the quit that
    // was promised follows once it has closed.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        NorvikLog(5, "The quit waits for the dialog the transfer opened");
        // Both kinds of window lead back to this check, a dialog by its `finished` signal and
        // another widget by its destruction. m_quitWaiting stays set meanwhile, so a transfer
        // started from that dialog is waited for as well.
        auto again = [this] { QTimer::singleShot(0, this, [this] { quitIfTransferEnded(); }); };
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            connect(dialog, &QDialog::finished, this, again, Qt::SingleShotConnection);
        else
            connect(modal, &QObject::destroyed, this, again, Qt::SingleShotConnection);
        return;
    }
    // Cleared before onExit, which goes through shutdown and can set it anew if a transfer is
    // running again.
    m_quitWaiting = false;
    onExit();
}

// Gives favourites and recent items a last chance to reach the server and then waits for the
// remaining jobs. It has to run while the connection is still open, so disconnectServer calls it
// before clearing anything.
void ClientController::flushUserState()
{
    if (!m_selectedServer)
        return;
    QList<Gui::ServerStoredList*> lists;
    for (const auto which : {GuiDavClient::Manager::Favourites, GuiDavClient::Manager::Recents})
        if (auto* list = qobject_cast<Gui::ServerStoredList*>(m_selectedServer->manager(which)))
            lists << list;
    // Taken before the flush, so that the test below can tell whether the user gave up a wait
    // during it. In that case `||` stops at its first operand: the second wait is skipped and the
    // notice about unfinished work appears straight away.
    const int stops = m_selectedServer->stoppedWaits();
    Gui::ServerStoredList::flushBeforeClose(*m_selectedServer, lists);
    // The saves run on the job queue, as do uploads and check-ins under way: let them end before the
    // logout stops it. The listings there were given up already and hold nothing. Asked once: "No" to the
    // lists' wait is the answer for this one too.
    if (m_selectedServer->isConnected() &&
        (m_selectedServer->stoppedWaitingSince(stops) || !m_selectedServer->nonBlockingWaitAllWithWarnAfter(0)))
        m_selectedServer->tellStoppedWaiting(
            tr("Logging out"), tr("what was still under way on the server (a save of your favourites or recent "
                                  "items, an upload, a check-in) is stopped by the logout and may not have been "
                                  "done."));
}

namespace {

// The connections of given-up logouts. Never destroyed: their threads may still end while the process's
// statics go.
struct KeptConnections
{
    // Guards the list, to which logout threads add and which the main thread searches in
    // abandonedLogoutEnded.
    std::mutex mutex;
    std::vector<std::shared_ptr<GuiDavClient>> connections;
};

KeptConnections& keptConnections()
{
    static auto* kept = new KeptConnections;
    return *kept;
}

} // namespace

// Three flags under one mutex settle who lets the connection go. Normally the thread sets
// `finished` and posts its reference to the main thread, which drops it and sets `released`. If
// waitForBackgroundDisconnects gave up first, it has set `abandoned`, and the thread puts its
// reference into the kept list instead.
void ClientController::startBackgroundDisconnect(const std::shared_ptr<GuiDavClient>& server)
{
    // The logout runs on a thread of its own so that the window does not wait for the server; the
    // connection object goes back to the main thread to be let go there.
    auto state = std::make_shared<DisconnectState>();
    auto* mainThread = m_services.mainThread;
    std::thread thread([held = server, state, mainThread]() mutable {
        // An exception leaving a thread's function would end the whole process. A failed logout is
        // therefore logged and then treated like a finished one, so that waiting code is not held
        // up by it.
        try {
            held->disconnect();
        } catch (const std::exception& error) {
            NorvikLog(7, "Disconnect failed: {}", error.what());
        }
        // Under the lock the wait gives up with: once it has, the poster may be destroyed, and a Qt object
        // must not be destroyed on this thread.
        std::lock_guard lock(state->mutex);
        state->finished = true;
        // The kept list's mutex is taken while the state's is held. No code here takes them the
        // other way round, which rules out a deadlock; new code has to keep to that order.
        if (state->abandoned) {
            auto& kept = keptConnections();
            std::lock_guard keptLock(kept.mutex);
            kept.connections.push_back(std::move(held));
            return;
        }
        // Moving the reference into the posted function leaves the thread with none. On the main
        // thread it is dropped before the lock is taken, so a possibly long destructor does not
        // run under the mutex, and `released` is set when the drop is done.
        mainThread->post([state, last = std::move(held)]() mutable {
            last.reset();
            std::lock_guard released(state->mutex);
            state->released = true;
        });
    });
    m_disconnects.push_back({std::move(thread), std::move(state)});
}

// Returns true when all started logouts have ended, at once if there are none. The loop must serve
// events, because `released` is set by a function posted to this very thread; simply joining would
// leave that function unrun. Other handlers can run during the wait, so callers have to be ready
// for that.
bool ClientController::waitForBackgroundDisconnects(int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    // Past the limit, a connection already handed back is still let go: its release is queued.
    const auto waiting = [this, &clock, limitMs] {
        const bool inTime = clock.elapsed() < limitMs;
        return std::any_of(m_disconnects.begin(), m_disconnects.end(), [inTime](const Disconnect& d) {
            std::lock_guard lock(d.state->mutex);
            // With a limit of 5000 ms, a logout still running after 6 seconds no longer holds the
            // loop. One that has finished but whose connection has not yet been let go does, since
            // its release is already queued and will arrive shortly.
            return !d.state->released && (inTime || d.state->finished);
        });
    };
    while (waiting()) {
        QEventLoop loop;
        QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    bool allEnded = true;
    for (Disconnect& disconnect : m_disconnects) {
        bool finished = false;
        {
            std::lock_guard lock(disconnect.state->mutex);
            finished = disconnect.state->finished;
            // Decided under the same lock in which the thread sets `finished`. The thread thus
            // either finished before and has posted its reference, or it finds `abandoned` set and
            // does not post any more.
            disconnect.state->abandoned = !finished;
        }
        // The thread holds the lock from setting `finished` until it has posted, so joining it
        // here takes no noticeable time. A thread left running is detached: it owns its shared
        // state and ends by way of the kept list without needing this window.
        if (finished)
            disconnect.thread.join();
        else {
            NorvikLog(7, "Logout did not end within {} ms", limitMs);
            disconnect.thread.detach();
            allEnded = false;
        }
    }
    m_disconnects.clear();
    return allEnded;
}

// Tells whether a logout that was given up has ended after all. Comparing addresses is enough,
// because connections in the list are never destroyed and their addresses cannot be used again.
bool ClientController::abandonedLogoutEnded(const GuiDavClient& server)
{
    auto& kept = keptConnections();
    std::lock_guard lock(kept.mutex);
    return std::any_of(kept.connections.begin(), kept.connections.end(),
                       [&server](const auto& connection) { return connection.get() == &server; });
}

// ---- Connection life --------------------------------------------------------------------------------------

void ClientController::onSelectServer(const std::shared_ptr<GuiDavClient>& server)
{
    // Choosing the present server again does nothing, so its session is not interrupted. A null
    // server means that there was nothing valid to choose, and the toolbar's list is set back to
    // what is really selected.
    if (server && server == m_selectedServer)
        return;
    if (!server) {
        m_toolbar->setSelectedServer(m_selectedServer.get());
        return;
    }
    // The old session ends before the login sheet opens, so cancelling that sheet leaves the
    // client without a server and not with the earlier one.
    if (m_selectedServer)
        disconnectServer(m_selectedServer);
    // Read by the link handler through connectingTo to learn which server the open sheet is for.
    // connectDialogEnded clears it whatever the outcome.
    m_connectingTo = server->connectionName();
    m_connectDialog->showWindowWithServer(
        server, [this](ConnectDialogController&, int result) { connectDialogEnded(result); });
}

void ClientController::onAddServer()
{
    NorvikLog(3, "addServer");
    m_connectingTo.clear();
    m_connectDialog->showWindowWithServer(
        nullptr, [this](ConnectDialogController&, int result) { connectDialogEnded(result); });
}

void ClientController::onRemoveServer()
{
    NorvikLog(3, "Remove Server");
    if (!m_selectedServer)
        return;
    const auto answer = alert(
        m_services, QStringLiteral("removeServerAlert"), tr("Remove Server"),
        tr("Are you sure you want to remove the server?  This will disconnect it and remove it from the "
           "list of servers"),
        {tr("Remove Server"), tr("Cancel")}, Platform::AlertStyle::Warning, 1);
    // Index 0 is the Remove Server button; everything else leaves the server in the list.
    if (answer.button != 0)
        return;
    // A reference of its own, since disconnectServer resets m_selectedServer and the list still
    // needs the object afterwards.
    const auto server = m_selectedServer;
    disconnectServer(server);
    m_serverList->removeServer(server);
}

QIcon ClientController::serverIcon(const QString& localRoot)
{
    // With an empty root the path would be relative and could pick up an image from the current
    // directory, so the built-in logo is taken then, just as when the server's image is missing or
    // cannot be read.
    const QPixmap image(QDir(localRoot).filePath(QStringLiteral("VelLoxConfig/Images/vellox.png")));
    if (localRoot.isEmpty() || image.isNull())
        return QIcon(QStringLiteral(":/vellox/logo"));
    return QIcon(image);
}

// Result 1 means signed in; the rest counts as cancelled. After a login, setSelectedServer
// restores the tabs, and after that come the notifications, title, preferences and configuration
// menus, which refer to the new server. After a cancelled login, waiting links are dropped and the
// toolbar's choice is set back.
void ClientController::connectDialogEnded(int result)
{
    NorvikLog(3, "connectDialogEnded {}", result);
    runAfterLoginSheet();
    m_connectingTo.clear();
    if (result == 1) {
        showLogo(false);
        const auto previous = m_selectedServer;
        m_blnAdminFoldersAvailable =
            previous && previous->isAdminUser() ? boost::logic::tribool(true) : boost::logic::indeterminate;
        const auto server = m_connectDialog->server();
        if (server)
            QApplication::setWindowIcon(serverIcon(server->localPath().toLocalFile()));
        PreferenceController::setShowQuotaExceeded(false);
        setSelectedServer(server);
        m_createDocument->connectionEstablished();
        if (server) {
            // The toolbar follows what a finished run changed (a check-out turns Check-In on).
            server->registerForObjectChange(this,
                                            [this](const Platform::Notification&) { validateToolbarSoon(); });
            // Both registrations carry this window as their key and last until clearServer or the
            // destructor removes them.
            server->registerForErrorNotification(this, [this](const Platform::Notification& notification) {
                handleServerError(notification.object, notification.userInfo);
            });
            m_toolbar->setServersTitle(
                server->userName(),
                tr("Server: %1\nUsername: %2").arg(server->serverName(), server->userName()));
            setBottomBarServerName(server->serverName(), server->userName());
            PreferenceController::setLocalPath(server->localPath().toLocalFile());
            PreferenceController::setCompareStart(QString());
            PreferenceController::refreshDateFormat();
            PreferenceController::setReportsSupported(true);
            // Probes in the background whether the server supports the e-mail import windows.
            setEmailImportManager(new EmailImportManager(m_services, server.get(), this, controllerWithFocus()));
        }
        // Must follow setBottomBarServerName, which turns the status dot to "not connected"; this
        // call turns it to "connected". In the other order the dot would show the wrong state for
        // the whole session.
        enableAllPanes();
        if (server)
            m_configMenus->refreshAfterLogin();
        if (m_tabBar->count() > 0) {
            // The tab the restored tabs put in front stays there (the first when none was).
            m_tabBar->setCurrentIndex(std::max(0, m_tabBar->currentIndex()));
            // Setting the index to the one already current emits no signal, so the tab is made
            // active explicitly.
            if (SidebarNavigationViewController* tab = selectedTab())
                tab->setIsActive(true);
        }
        if (PreferenceController::autoReconnectEnabled())
            m_session->enableHeartbeat(true);
        // Links that chose this server open once it is signed in.
        if (!m_linkHandler->pendingGetURLs().isEmpty() && server)
            QTimer::singleShot(0, m_linkHandler.get(), &LinkHandler::processGURLrequests);
    } else {
        // The links were waiting for this login. The number is read for the message before the
        // queue is cleared.
        if (!m_linkHandler->pendingGetURLs().isEmpty()) {
            alert(m_services, QStringLiteral("requestsIgnoredAlert"), tr("Requests ignored"),
                  tr("%1 request(s) have been ignored by cancelling the login")
                      .arg(m_linkHandler->pendingGetURLs().size()),
                  {tr("OK")}, Platform::AlertStyle::Informational);
            m_linkHandler->clearPendingGetURLs();
        }
        m_toolbar->setSelectedServer(m_selectedServer.get());
    }
    validateToolbar();
}

// The one place that changes m_selectedServer. Beyond the window title it acts just on a real
// change, so disconnectServer can call it again after clearServer without clearing the tabs a
// second time. With a null server the same steps empty the tabs, the padlock and the Quick Look
// panel.
void ClientController::setSelectedServer(const std::shared_ptr<GuiDavClient>& server)
{
    NorvikLog(3, "setSelectedServer::entering");
    setWindowTitle(m_appName);
    if (server != m_selectedServer) {
        m_selectedServer = server;
        m_toolbar->setSelectedServer(server.get());
        // Needs the new m_selectedServer, from which the tabs are read and on which they open. The
        // old server's tabs are closed here too, which is why they must have been saved by now.
        restoreTabs();
        if (server && server->isSecure() && server->isConnected())
            m_sslModeView->setPixmap(padlock(*m_sslModeView));
        else
            m_sslModeView->clear();
        m_sslModeView->setToolTip(server && server->isSecure() ? tr("Secure connection")
                                                               : tr("Plain connection"));
        // Takes the earlier server's objects out of the panel. An exception from the panel is
        // ignored, as it must not stop the change of server halfway.
        try {
            m_quickLook->setSelectedObjects({}, server.get());
        } catch (...) {
        }
        // A level of 0 is not known yet: nothing to warn about.
        if (server && server->isConnected() && server->protocolVersion() > 0 &&
            server->protocolVersion() <= s_protocolLevel - 1) {
            // Reached when the server's level is known and below the client's. If the client's
            // level were 10, a server at 9 would bring the message, while 10 or 0 would not.
            NorvikLog(
                5,
                "The user connected to an old version of VelLox Server that only supports protocol level {}. "
                "This client supports level {}.",
                server->protocolVersion(), s_protocolLevel);
            alert(m_services, QStringLiteral("oldServerAlert"),
                  tr("You have connected to an old version of VelLox Server."),
                  tr("Some features may not be available until your server is updated to a newer version."),
                  {tr("OK")}, Platform::AlertStyle::Informational);
        }
        m_session->selectedServerChanged();
        refreshCopyLinkMenus();
    }
    NorvikLog(3, "setSelectedServer::exiting OK");
}

// Returns false when the user prefers to go back to unsaved changes, and shutdown then stops the
// quit. In the other cases it returns true, also when no server was selected, and leaves the
// bottom bar without old messages.
bool ClientController::onDisconnectServer()
{
    NorvikLog(3, "disconnectServer");
    if (m_selectedServer) {
        // The hook may be unset, and it describes the unsaved work in words fit for the question;
        // an empty text means that there is nothing to ask about.
        const QString pending = m_pendingChanges ? m_pendingChanges() : QString();
        if (!pending.isEmpty()) {
            const auto answer = alert(m_services, QStringLiteral("pendingChangesAlert"), tr("VelLox"),
                                      pending, {tr("Cancel Shutdown"), tr("Ignore Changes")});
            if (answer.button == 0) {
                m_toolbar->setSelectedServer(m_selectedServer.get());
                if (m_bringPendingChangesForward)
                    m_bringPendingChangesForward();
                return false;
            }
        }
        saveTabs();
        // The tabs have just been saved, and the flag keeps disconnectServer from saving them a
        // second time. restoreTabs sets it again with the next server.
        m_shouldSaveTabs = false;
        disconnectServer(m_selectedServer);
    }
    m_statusBeforeProgress.reset();
    hideProgress();
    m_statusMessage->hide();
    return true;
}

void ClientController::connectionRenewed()
{
    m_createDocument->connectionEstablished();
    // A folder opened while the server was away was never read: each tab reads what it shows again.
    for (SidebarNavigationViewController* tab : tabs()) {
        if (Gui::GuiActionController* content = tab->actionController())
            content->forceRefresh();
    }
}

void ClientController::askForNewPassword(const std::shared_ptr<GuiDavClient>& server, const QString& reason)
{
    // A refusal can arrive after the user has moved on to another server. It is ignored then, as
    // it no longer concerns the session on screen.
    if (!server || server != m_selectedServer)
        return;
    NorvikLog(5, "The server refused the password of {}: asked again", server->userName());
    // The tabs are kept, to come back once the new password has signed in.
    saveTabs();
    m_shouldSaveTabs = false;
    // The argument may refer to m_selectedServer itself, which the disconnect resets, while the
    // sheet still needs the object to sign in again.
    const std::shared_ptr<GuiDavClient> kept = server;
    disconnectServer(kept);
    m_connectingTo = kept->connectionName();
    m_connectDialog->showWindowForNewPassword(
        kept, reason, [this](ConnectDialogController&, int result) { connectDialogEnded(result); });
}

void ClientController::rememberTrustedCertificate(const std::shared_ptr<GuiDavClient>& server,
                                                  const QString& fingerprint)
{
    if (server)
        m_serverList->replaceCertificateFingerprint(*server, fingerprint);
}

// Ends the session in a fixed order. Tabs and lists are saved while the connection works, local
// copies are cleaned while the selected server can still tell what is checked out, and after that
// clearServer drops the selection and the logout starts in the background. A null server skips the
// parts that concern one and merely resets the window.
void ClientController::disconnectServer(const std::shared_ptr<GuiDavClient>& given)
{
    // Often the selected server itself, which clearServer resets: keep it alive here.
    const std::shared_ptr<GuiDavClient> server = given;
    // The saves below serve events: a drop's command waiting for them must not start on this connection.
    if (server) {
        server->markClosing();
        // The saves below wait for the job queue: a listing there must not hold them, nor the logout.
        if (server->isConnected())
            server->abandonListings();
    }
    // Stopped before the logout, which a connection test could otherwise take for a loss and try
    // to mend.
    m_session->enableHeartbeat(false);
    if (m_shouldSaveTabs)
        saveTabs();
    flushUserState();
    removeTemporaryFolder();
    if (server) {
        // Both clean-ups ask m_selectedServer which documents are checked out to the user, so they
        // have to come before clearServer resets it.
        cleanOnDisconnectIfDesired();
        removeMailAccountCopies(*server);
        clearServer(server);
        // clearServer has let go of the window's side, but the connection can still be signed in.
        // The thread started here ends that on the server; without a connection there is nothing
        // to log out of, and the password alone is reset.
        if (server->isConnected())
            startBackgroundDisconnect(server);
        else
            server->resetPassword();
    }
    setEmailImportManager(nullptr);
    setSelectedServer(nullptr);
    showLogo(true);
    m_statusBeforeProgress.reset();
    m_statusMessage->hide();
    hideProgress();
    m_toolbar->setServersTitle(QString(), QString());
    setWindowTitle(m_appName);
    validateToolbar();
}

// On a free area of 1920 by 1040 at the screen's origin, the default 1000 by 640 frame lands at
// (460, 200). A smaller screen is handled by the last step. A maximized or full-screen window is
// first made normal, so that the new geometry is the one on show.
void ClientController::applyDefaultFrame()
{
    if (isMaximized() || isFullScreen())
        showNormal();
    const QRect area = Gui::WindowPlacement::availableArea(this);
    QRect frame(QPoint(), kDefaultFrameSize);
    frame.moveCenter(area.center());
    setGeometry(frame);
    Gui::WindowPlacement::fitInto(this, area);
}

// Cuts the window's ties to the server without logging out. The notifications go before
// clearAfterDisconnect, so that nothing it sets off reaches this window. As m_selectedServer is
// reset near the end, the caller has to hold a reference of its own.
void ClientController::clearServer(const std::shared_ptr<GuiDavClient>& server)
{
    disableAllPanes();
    m_history->close();
    server->unregisterForObjectChange(this);
    server->unregisterForErrorNotification(this);
    server->clearAfterDisconnect();
    // What was copied from this server, and the copy folder of its files, goes with it.
    PasteboardCopy::clearPasteboard(m_services.pasteboard);
    m_configMenus->clear();
    setSelectedServer(nullptr);
    setWindowTitle(m_appName);
}

void ClientController::removeTemporaryFolder()
{
    // The process's folder under the private cache folder; a link found in its place is removed, never
    // followed, and so is the folder's own parent when someone replaced it with a link.
    const QString folder = Gui::OCUtils::getTemporaryFolderName();
    // An empty name means that there is no folder to remove; going on would work on an empty path.
    if (folder.isEmpty())
        return;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(folder.toStdString());
    const fs::file_status parent = fs::symlink_status(path.parent_path(), error);
    // With a link as the parent nothing is removed at all: the path would lead through the link to
    // a place that is not the client's own. The case is written to the log.
    if (fs::is_symlink(parent)) {
        NorvikLog(7, "disconnectServer: Warning: {} in remove temporary folder", "a linked folder");
        return;
    }
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status))
        return;
    // Removing a link deletes the link itself and leaves its target alone; a real folder goes with
    // all it contains.
    if (fs::is_symlink(status))
        fs::remove(path, error);
    else
        fs::remove_all(path, error);
    // Success is judged by the result too: the path is looked at again, and if something is still
    // there without an error code, its name stands in for the reason.
    if (error || fs::exists(fs::symlink_status(path))) {
        const QString reason = error ? QString::fromStdString(error.message()) : folder;
        NorvikLog(7, "disconnectServer: Warning: {} in remove temporary folder", reason);
        // The message box appears just when the logging preference is 3 or lower; otherwise the
        // warning stays in the log.
        if (m_services.userDefaults && m_services.userDefaults->intValue(Gui::VelLoxKey_Logging) <= 3)
            alert(m_services, QStringLiteral("temporaryFolderAlert"),
                  tr("Warning: unable to remove temporary folder..."), reason, {tr("OK")});
    }
}

void ClientController::removeMailAccountCopies(const Gui::GuiDavClient& server)
{
    // The mail import's account files hold the accounts' passwords in a reversible form, and signing in as an
    // administrator brings down every user's: none outlives the session, whatever the clean-up preference,
    // except a file checked out to this user for an edit.
    const QString email =
        QDir(server.localPathOfDavObject(nullptr)).filePath(QStringLiteral("VelLoxConfig/Sync/Email"));
    // The folder is tested for first because the clean-up also answers false for a path it cannot
    // open, and the log would then report a removal that never took place.
    if (QFileInfo(email).isDir() && !filesRemainingAfterRecursivelyCleaningPath(email))
        NorvikLog(5, "Local copies of the mail accounts removed");
}

// Removes the local copies under Contents and the home folder if the preference asks for it.
// Keeping files is normal and only logged; what the user is told about is the list
// m_cleanupFailures, which the recursive clean-up fills with copies that should have gone.
void ClientController::cleanOnDisconnectIfDesired()
{
    if (!m_selectedServer || !PreferenceController::cleanOnDisconnect())
        return;
    NorvikLog(5, "Starting cleanup");
    m_cleanupFailures.clear();
    const QString localRoot = m_selectedServer->localPathOfDavObject(m_selectedServer->root());
    const QString contents = QDir(localRoot).filePath(QStringLiteral("Contents"));
    try {
        bool remaining = filesRemainingAfterRecursivelyCleaningPath(contents);
        // The call stands before `|| remaining` on purpose. Written the other way round, a file
        // left under Contents would end the expression early and the home folder would not be
        // cleaned at all.
        if (const auto home = m_selectedServer->homeFolder())
            remaining =
                filesRemainingAfterRecursivelyCleaningPath(m_selectedServer->localPathOfDavObject(home)) ||
                remaining;
        if (remaining)
            NorvikLog(5, "Cleanup Completed... Files Remaining");
        else
            NorvikLog(5, "Cleanup Completed");
    } catch (const std::exception& error) {
        NorvikLog(9, "Cleanup exception: {}", error.what());
        m_cleanupFailures << QString::fromUtf8(error.what());
    }
    if (m_cleanupFailures.isEmpty())
        return;
    // Copies that should have gone are still there: the user decides what becomes of them.
    const qsizetype count = m_cleanupFailures.size();
    // At most five names are listed. With 7 failures the message shows five lines and "and 2
    // more"; with 3 it shows just those three.
    QStringList shown = m_cleanupFailures.mid(0, 5);
    if (count > shown.size())
        shown << tr("\u2026 and %1 more").arg(count - shown.size());
    alert(m_services, QStringLiteral("cleanupFailedAlert"), tr("Local Copies Not Removed"),
          (count == 1 ? tr("1 local copy that disconnecting removes could not be removed. It is still in %1:")
                            .arg(localRoot)
                      : tr("%1 local copies that disconnecting removes could not be removed. They are still "
                           "in %2:")
                            .arg(count)
                            .arg(localRoot)) +
              QStringLiteral("\n\n") + shown.join(QLatin1Char('\n')),
          {tr("OK")});
    m_cleanupFailures.clear();
}

// Deletes what it may below `path`, but not `path` itself, and returns true if something was kept.
// Writable files, check-outs of the user and copies that failed to go count as kept. Each kept
// file keeps all the folders above it, since the result travels up through the recursion.
bool ClientController::filesRemainingAfterRecursivelyCleaningPath(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(fs::path(path.toStdString()), error);
    // A folder that does not exist or cannot be opened counts as having nothing left.
    if (error)
        return false;
    // A downloaded copy is read-only, but a document checked out to the user is kept whatever its mode.
    const QString root =
        m_selectedServer ? m_selectedServer->localPathOfDavObject(m_selectedServer->root()) : QString();
    const auto checkedOutToUs = [&](const QString& file) {
        // A file outside the server's local root has no counterpart on the server, so no lookup is
        // tried.
        if (!m_selectedServer || root.isEmpty() || !file.startsWith(root))
            return false;
        // A working copy is named by the server's decoded names: the lookup takes the encoded path.
        const QString serverPath =
            QLatin1Char('/') + Gui::OCUtils::urlEncodePath(QDir(root).relativeFilePath(file));
        const auto document = m_selectedServer->client()->findKnownDocument(serverPath.toStdString());
        // A document the client does not know gives null and so counts as not checked out; a
        // read-only copy of it is removed. With the root /home/u/srv, the file
        // /home/u/srv/Contents/plan.pdf is looked up as /Contents/plan.pdf.
        return document &&
               m_selectedServer->isObjectCheckedOutToUs(Gui::GuiDavObject::createWithObject(document));
    };
    // Writes the failure to the log with its full path and to the list for the user with the bare
    // file name and the reason.
    const auto failed = [this](const QString& file, const std::string& reason) {
        NorvikLog(7, "Cleanup: {} stays: {}", file, reason);
        m_cleanupFailures << QStringLiteral("%1 (%2)").arg(QFileInfo(file).fileName(), QString::fromStdString(reason));
    };
    bool remaining = false;
    for (const fs::directory_entry& entry : entries) {
        const fs::file_status status = entry.symlink_status(error);
        const QString file = QString::fromStdString(entry.path().string());
        // A link is not followed and does not count as remaining. If nothing else keeps its
        // folder, it goes together with that folder, and its target is untouched.
        if (fs::is_symlink(status))
            continue;
        if (fs::is_directory(status)) {
            // A download leaves a package's folders read-only: their copies could not go otherwise.
            if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
            // The recursion has to come first. When it returns false, the folder holds nothing
            // worth keeping, merely links and Finder files, so removing it whole is allowed.
            if (filesRemainingAfterRecursivelyCleaningPath(file)) {
                remaining = true;
                continue;
            }
            NorvikLog(5, "Removing folder:{}", file);
            if (fs::remove_all(entry.path(), error); error) {
                failed(file, error.message());
                remaining = true;
            }
            continue;
        }
        // The macOS Finder's own file must not keep an otherwise empty folder alive, so it is
        // skipped without counting; it disappears when its folder is removed.
        if (entry.path().filename() == ".DS_Store")
            continue;
        // The owner's write bit is the first test. A file of mode 0644 is kept without asking
        // further, while one of 0444 looks like a plain download and goes unless the server's data
        // say that it is checked out to the user.
        const bool writable = (status.permissions() & fs::perms::owner_write) != fs::perms::none;
        bool keep = writable;
        if (!keep) {
            // A copy whose document cannot be looked up is kept: it may be a check-out of the user's.
            try {
                keep = checkedOutToUs(file);
            } catch (const std::exception& lookup) {
                failed(file, lookup.what());
                keep = true;
            }
        }
        if (keep) {
            remaining = true;
            continue;
        }
        NorvikLog(5, "Removing file:{}", file);
        if (fs::remove(entry.path(), error); error) {
            failed(file, error.message());
            remaining = true;
        }
    }
    return remaining;
}

// Receives the errors that the server object reports and chooses between a message and the end of
// the session. It ignores errors from a server that is no longer selected, and those that come in
// while a message is open, so that one failure seen by several requests does not pile up dialogs.
void ClientController::handleServerError(QObject* sender, const QVariantMap& userInfo)
{
    NorvikLog(3, "handleServerError");
    if (m_showingServerError || !m_selectedServer || sender != m_selectedServer.get())
        return;
    if (m_selectedServer->isConnected()) {
        // A request the network cut has the heartbeat test now rather than at its next tick, up to 30 s
        // away: the status dot and the banner show the loss while the user reads the error.
        const std::shared_ptr<HeartbeatManager> heartbeat = m_session ? m_session->heartbeat() : nullptr;
        if (heartbeat &&
            userInfo.value(Gui::DavClientErrorKey_DAVCLIENTERRORCODE).toInt() == DavClient::NetworkError)
            heartbeat->testConnection();
        showServerError(userInfo);
    } else
        showLostConnection(userInfo);
}

// Shows an error that leaves the session intact. The description also goes to the bottom bar,
// where it can still be read after the dialog is closed. hideProgress comes first, as it may bring
// back an earlier status, which the new text then replaces.
void ClientController::showServerError(const QVariantMap& userInfo)
{
    const QString title = userInfo.value(Gui::DavClientErrorKey_TITLE).toString();
    const QString description = userInfo.value(Gui::DavClientErrorKey_DESCRIPTION).toString();
    const QString details = userInfo.value(Gui::DavClientErrorKey_TECHINFO).toString();
    hideProgress();
    showProgressStatus(description, QString());
    // Set for as long as the dialogs are open, because they serve events and handleServerError may
    // be called again meanwhile.
    m_showingServerError = true;
    QStringList buttons{tr("OK")};
    if (!details.isEmpty())
        buttons << tr("Details");
    const auto answer = alert(m_services, QStringLiteral("serverErrorAlert"),
                              title.isEmpty() ? tr("VelLox Error") : title, description, buttons);
    // The Details button exists just when there is technical information, so index 1 cannot be
    // returned without a text to show.
    if (answer.button == 1)
        alert(m_services, QStringLiteral("detailsAlert"), tr("Details"), details, {tr("OK")});
    m_showingServerError = false;
}

void ClientController::showLostConnection(const QVariantMap& userInfo)
{
    const int code = userInfo.value(Gui::DavClientErrorKey_DAVCLIENTERRORCODE).toInt();
    const int http = userInfo.value(Gui::DavClientErrorKey_HTTPERRORCODE).toInt();
    // These combinations do not end the session here. The heartbeat is asked to test the
    // connection now and deals with the result, and the user sees no message. Code 2 with another
    // HTTP status goes on to the dialog below.
    if (code == 9 || (code == 2 && http == 401)) {
        if (const auto& heartbeat = m_session->heartbeat())
            heartbeat->testConnection();
        return;
    }
    const QString description = userInfo.value(Gui::DavClientErrorKey_DESCRIPTION).toString();
    const QString details = userInfo.value(Gui::DavClientErrorKey_TECHINFO).toString();
    NorvikLog(7, "{}", description);
    m_showingServerError = true;
    QStringList buttons{tr("OK")};
    if (!description.isEmpty())
        buttons << tr("Details");
    const auto answer =
        alert(m_services, QStringLiteral("lostConnectionAlert"), tr("You have lost your connection."),
              tr("You will be returned to the start screen and may continue by selecting a Server "
                 "from the drop-down list."),
              buttons);
    if (answer.button == 1) {
        // An HTTP status of 401 gets a list of likely causes in place of the server's own wording.
        // For other errors the description is shown, followed by the technical information after
        // an empty line if there is some.
        const QString text =
            http == 401
                ? tr("The most likely causes are:\n") +
                      tr("* The Server has timed you out after an extended period of inactivity\n") +
                      tr("* Someone else has logged on with your username\n") +
                      tr("* The Server has been restarted")
                : description + (details.isEmpty() ? QString() : QStringLiteral("\n\n%1").arg(details));
        alert(m_services, QStringLiteral("detailsAlert"), tr("Details"), text, {tr("OK")});
    }
    m_showingServerError = false;
    disconnectServer(m_selectedServer);
    hideProgress();
    // Must come after the disconnect, which hides the status message and would take this text
    // away.
    showProgressStatus(tr("Error!"), QString());
}

void ClientController::enableAllPanes()
{
    // The labels with the server's and user's names are not touched here: setBottomBarServerName
    // shows them, and just when they have a text.
    m_bottomBox->show();
    for (QWidget* widget : {static_cast<QWidget*>(m_bottomServerLabel),
                            static_cast<QWidget*>(m_bottomUserLabel), static_cast<QWidget*>(m_sslModeView)})
        widget->show();
    updateServerStatusIndicator(true);
}

// Puts the window into its state without a server: captions and names hidden, the dot on "not
// connected" and the logo in front. buildBottomBar, startupSteps and clearServer all use it.
void ClientController::disableAllPanes()
{
    m_bottomBox->show();
    for (QWidget* widget : {m_bottomServerLabel, m_bottomUserLabel, m_bottomServerNameLabel,
                            m_bottomUserNameLabel, static_cast<QLabel*>(m_sslModeView)})
        widget->hide();
    updateServerStatusIndicator(false);
    if (m_pages)
        showLogo(true);
}

bool ClientController::isConnected() const
{
    // A server can be selected without being connected, as during a reconnect, so both conditions
    // are needed.
    return m_selectedServer && m_selectedServer->isConnected();
}

// ---- Links ---------------------------------------------------------------------------------------------

QStringList& ClientController::pendingGetURLs()
{
    return m_linkHandler->pendingGetURLs();
}

void ClientController::bringForward()
{
    // Minimized, the window stayed on the task bar while a link's question stood alone on the desktop.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

void ClientController::openLinks(const QStringList& links)
{
    m_linkHandler->openLinks(links);
}

void ClientController::setCurrentAction(std::int32_t action)
{
    m_currentAction = action;
    // A command that ended lets the queued links open.
    if (action == 0 && !m_linkHandler->pendingGetURLs().isEmpty())
        QTimer::singleShot(0, m_linkHandler.get(), &LinkHandler::processGURLrequests);
}

// ---- Tabs -------------------------------------------------------------------------------------------------

bool ClientController::canCreateTab() const
{
    return m_tabBar->count() < PreferenceController::maxTabCount();
}

// Makes a tab and its page but does not bring it to the front, which is left to the callers, as
// restoreTabs adds several and picks one at the end. At the tab limit it tells the user and
// returns null, so each caller tests the result.
SidebarNavigationViewController* ClientController::createTab()
{
    if (!canCreateTab()) {
        alert(m_services, QStringLiteral("tabLimitAlert"), tr("Unable to add any more tabs"),
              tr("You already have %1 tabs open and cannot open any more without closing some first")
                  .arg(PreferenceController::maxTabCount()));
        return nullptr;
    }
    auto* tab = new SidebarNavigationViewController(m_services, this);
    tab->setDelegate(this);
    tab->setDavClient(m_selectedServer.get());
    QWidget* view = tab->view();
    view->setProperty("shellTab", QVariant::fromValue(static_cast<QObject*>(tab)));
    int index = -1;
    {
        // The tab item is added without being selected: keep the current one current.
        const QSignalBlocker block(m_tabBar);
        index = m_tabBar->addTab(QString());
        m_tabView->addWidget(view);
        if (m_tabBar->count() == 1)
            m_tabView->setCurrentIndex(0);
        // Stored as a QObject pointer because a QVariant gives back just the type it was made
        // from. Readers ask for QObject* and then cast to the controller.
        m_tabBar->setTabData(index, QVariant::fromValue(static_cast<QObject*>(tab)));
        auto* close = new TabCloseButton(m_tabBar);
        close->setObjectName(QStringLiteral("tabCloseButton"));
        // The button moves with its tab: its index is looked up at the click.
        connect(close, &QAbstractButton::clicked, this, [this, close] {
            for (int i = 0; i < m_tabBar->count(); ++i)
                if (m_tabBar->tabButton(i, QTabBar::RightSide) == close) {
                    closeTab(i);
                    return;
                }
        });
        m_tabBar->setTabButton(index, QTabBar::RightSide, close);
    }
    // The only tab is the current one: it becomes active, so that the title and status follow it.
    if (m_tabBar->count() == 1)
        tabSelected(index);
    // Adding a tab can slide the bar beneath a resting pointer, for which no mouse event comes, so
    // the hover state is worked out from the cursor.
    showCloseButtonOfTabAt(m_tabBar->mapFromGlobal(QCursor::pos()));
    connect(tab, &SidebarNavigationViewController::titleChanged, this, [this, tab](const QString& title) {
        setTabTitle(tab, title);
        // The window is named after what the active tab shows: a rename from elsewhere renames both.
        if (tab->isActive())
            updateTitleWithDataSource(tab->dataSource());
    });
    return tab;
}

void ClientController::setTabTitle(SidebarNavigationViewController* tab, const QString& title)
{
    const int index = indexOfTab(tab);
    if (index < 0)
        return;
    // Without the escape a tab bar takes an ampersand as the mark of a keyboard mnemonic, and a
    // folder called "R&D" would read "RD".
    m_tabBar->setTabText(index, Gui::VelloxUtils::escapeMnemonic(title));
    const auto dataSource = tab->dataSource();
    m_tabBar->setTabToolTip(index, dataSource ? dataSource->tooltip() : QString());
}

int ClientController::indexOfTab(const SidebarNavigationViewController* tab) const
{
    // Tabs can be dragged and closed, so an index is good just for the moment. The tab is found by
    // its stored controller, and -1 says that it has been closed.
    for (int i = 0; i < m_tabBar->count(); ++i)
        if (m_tabBar->tabData(i).value<QObject*>() == tab)
            return i;
    return -1;
}

QList<SidebarNavigationViewController*> ClientController::tabs() const
{
    QList<SidebarNavigationViewController*> list;
    for (int i = 0; i < m_tabBar->count(); ++i)
        if (auto* tab = qobject_cast<SidebarNavigationViewController*>(m_tabBar->tabData(i).value<QObject*>()))
            list << tab;
    return list;
}

SidebarNavigationViewController* ClientController::selectedTab() const
{
    const int index = m_tabBar->currentIndex();
    return index < 0 ? nullptr : qobject_cast<SidebarNavigationViewController*>(m_tabBar->tabData(index).value<QObject*>());
}

SidebarNavigationViewController* ClientController::addFolderTab(const GuiDavFolderPtr& folder, const GuiDavObjectPtr& object)
{
    SidebarNavigationViewController* tab = createTab();
    if (!tab)
        return nullptr;
    // The folder is shown before the tab comes to the front, because tabSelected takes the
    // window's title from the tab's data source.
    tab->showFolder(folder, object, 0);
    m_tabBar->setCurrentIndex(indexOfTab(tab));
    return tab;
}

SidebarNavigationViewController* ClientController::addFolderTab(const GuiDavFolderPtr& folder)
{
    return addFolderTab(folder, nullptr);
}

SidebarNavigationViewController* ClientController::addTabWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource)
{
    SidebarNavigationViewController* tab = createTab();
    if (!tab)
        return nullptr;
    tab->showDataSource(dataSource);
    m_tabBar->setCurrentIndex(indexOfTab(tab));
    return tab;
}

// The tab is left in the background. restoreTabs opens one per saved history and selects the right
// one when all are there.
SidebarNavigationViewController* ClientController::addTabWithLocationHistory(const Gui::LocationHistory& history)
{
    SidebarNavigationViewController* tab = createTab();
    if (tab)
        tab->setLocationHistory(history);
    return tab;
}

SidebarNavigationViewController* ClientController::addServerTab()
{
    if (!m_selectedServer)
        return nullptr;
    return addFolderTab(m_selectedServer->contentsFolder());
}

// Takes a tab apart in a fixed order. It is made inactive and marked closed while it is still in
// the bar, since tabSelected can no longer find it afterwards. The page is fetched before the
// heading goes, as the index would then mean the neighbour.
void ClientController::closeTab(int index)
{
    auto* tab = qobject_cast<SidebarNavigationViewController*>(m_tabBar->tabData(index).value<QObject*>());
    NorvikLog(3, "tabClosed");
    // A closed tab leaves nothing of its own behind in the window, such as its search's text.
    if (tab && tab->isActive())
        tab->setIsActive(false);
    if (tab)
        tab->setIsClosed(true);
    QWidget* view = m_tabView->widget(index);
    m_tabBar->removeTab(index);
    m_tabView->removeWidget(view);
    // Deleted later instead of at once: the call can come from a signal of this very tab, as when
    // sidebarDataSourceChanged closes it, and the object has to survive until that returns.
    if (tab)
        tab->deleteLater();
    // Removing the heading may already have selected a neighbour while the closed page was still
    // in the stack. Closing tab 0 of 3 selects index 0, at that moment still the old page. Now
    // that the page is gone the index is applied again.
    m_tabView->setCurrentIndex(m_tabBar->currentIndex());
}

// Activation is switched off meanwhile. Otherwise closing the front tab would make its neighbour
// active, with title and toolbar following, just before that one is closed as well.
void ClientController::clearTabs()
{
    m_canActivateTabs = false;
    while (m_tabBar && m_tabBar->count() > 0)
        closeTab(m_tabBar->count() - 1);
    m_canActivateTabs = true;
}

// `keep` must be the index of an open tab. It is turned into the controller first, because indexes
// shift as tabs go. Running from the end means that closing a tab does not move those still to be
// looked at.
void ClientController::onCloseOtherTabs(int keep)
{
    SidebarNavigationViewController* kept = qobject_cast<SidebarNavigationViewController*>(m_tabBar->tabData(keep).value<QObject*>());
    for (int i = m_tabBar->count() - 1; i >= 0; --i)
        if (m_tabBar->tabData(i).value<QObject*>() != kept)
            closeTab(i);
}

// Stores each tab's history, in bar order, together with the index of the front tab. It has to run
// while both the tabs and the server are there; without a server or its tab store it does nothing.
void ClientController::saveTabs()
{
    if (!m_selectedServer)
        return;
    auto* persistence =
        qobject_cast<Gui::TabPersistence*>(m_selectedServer->manager(GuiDavClient::Manager::TabPersistence));
    if (!persistence)
        return;
    QList<Gui::LocationHistoryPtr> histories;
    for (SidebarNavigationViewController* tab : tabs())
        histories << std::make_shared<Gui::LocationHistory>(tab->locationHistory());
    persistence->save(histories, m_tabBar ? m_tabBar->currentIndex() : -1);
}

// Replaces the open tabs with those saved for the selected server, or leaves none when there is no
// server. Activation stays off until the end, so that just the final front tab becomes active and
// not each one in passing.
void ClientController::restoreTabs()
{
    clearTabs();
    if (!m_selectedServer)
        return;
    m_canActivateTabs = false;
    auto* persistence =
        qobject_cast<Gui::TabPersistence*>(m_selectedServer->manager(GuiDavClient::Manager::TabPersistence));
    const QList<Gui::LocationHistoryPtr> saved =
        persistence ? persistence->tabs() : QList<Gui::LocationHistoryPtr>();
    int restored = 0;
    int active = 0;
    for (qsizetype index = 0; index < saved.size(); ++index) {
        const auto& history = saved.at(index);
        // Entries without a location are left out, and so are those beyond the tab limit. Testing
        // the limit here avoids the message createTab would otherwise show for each of them.
        if (!history || !history->currentLocation() || !canCreateTab())
            continue;
        NorvikLog(3, "Adding restored tab: {}", history->currentLocation()->displayName());
        if (addTabWithLocationHistory(*history)) {
            // The saved index counts skipped entries, the bar's does not. If entry 1 of 0 to 3 is
            // skipped and entry 2 was in front, it is the second tab in the bar, so `active`
            // becomes 1.
            if (persistence && index == persistence->activeTab())
                active = m_tabBar->count() - 1;
            ++restored;
        }
    }
    if (restored == 0)
        addServerTab();
    m_canActivateTabs = true;
    if (m_tabBar->count() > 0) {
        // The tab that was in front at the last disconnect is in front again.
        active = std::clamp(active, 0, m_tabBar->count() - 1);
        m_tabBar->setCurrentIndex(active);
        // Called directly because setCurrentIndex emits nothing when the index is already current,
        // as with a single tab. By now activation is allowed again, which the tab needs to become
        // active.
        tabSelected(active);
    }
    // Set once the tabs are complete, so that a later disconnect saves them and not a
    // half-restored row.
    m_shouldSaveTabs = true;
}

// Brings the tab at `index` to the front. The tab left is made inactive first, so that two are not
// active at once. With -1, when the last tab has gone, the work ends there.
void ClientController::tabSelected(int index)
{
    NorvikLog(3, "tabView:didSelectTabViewItem:");
    for (SidebarNavigationViewController* tab : tabs())
        if (tab->isActive() && indexOfTab(tab) != index)
            tab->setIsActive(false);
    if (index < 0)
        return;
    m_tabView->setCurrentIndex(index);
    auto* tab = qobject_cast<SidebarNavigationViewController*>(m_tabBar->tabData(index).value<QObject*>());
    // While tabs are being restored or cleared in bulk the page alone is switched; title, toolbar
    // and the tab's own activation wait.
    if (!m_canActivateTabs || !tab)
        return;
    updateTitleWithDataSource(tab->dataSource());
    tab->setIsActive(true);
    // An open panel goes on with the tab now shown, not the one left.
    if (m_selectedServer && m_quickLook->isVisible() && !(m_history && m_history->focusedController()))
        if (Gui::GuiActionController* pane = tab->actionController())
            m_quickLook->setSelectedObjects(pane->selectedObjects(), m_selectedServer.get());
    validateToolbar();
}

// Follows the active tab when it moves to another place; a background tab must not change the
// window's title. A null data source means that the tab has nothing left to show, and it is
// closed.
void ClientController::sidebarDataSourceChanged(SidebarNavigationViewController* tab,
                                                const Gui::ContentPaneDataSourcePtr& dataSource)
{
    if (!tab->isActive())
        return;
    if (dataSource) {
        updateTitleWithDataSource(dataSource);
        setTabTitle(tab, tab->title());
    } else {
        const int index = indexOfTab(tab);
        if (index >= 0)
            closeTab(index);
    }
    validateToolbar();
}

// ---- Title and bottom bar ---------------------------------------------------------------------------------

void ClientController::fillPathMenu(QMenu* menu)
{
    menu->clear();
    SidebarNavigationViewController* tab = selectedTab();
    const auto dataSource = tab ? tab->dataSource() : nullptr;
    GuiDavObjectPtr object = dataSource ? dataSource->rootDavObject() : nullptr;
    // Walks from the shown object up through its parents, so the menu lists the nearest folder
    // first and the topmost last. A tab whose source has no root object gives an empty menu, and
    // an object that is not a folder appears greyed.
    for (; object; object = object->parent()) {
        const auto folder = object->asCollection();
        QAction* item = menu->addAction(Gui::VelloxUtils::escapeMnemonic(object->displayName()));
        item->setEnabled(folder != nullptr);
        Gui::MenuItems::connect(item, this, [this, folder] {
            NorvikLog(3, "titleChanged: {}", folder ? folder->path() : QString());
            // The tab is looked up when the item is chosen, so the folder opens in the tab that is
            // then in front.
            if (SidebarNavigationViewController* shown = selectedTab(); shown && folder)
                shown->showFolder(folder, nullptr, 0);
        });
    }
}

void ClientController::showCloseButtonOfTabAt(QPoint at)
{
    // The position is in the tab bar's coordinates. A point outside the bar matches no tab, and
    // all the close buttons are hidden.
    const int hovered = m_tabBar->rect().contains(at) ? m_tabBar->tabAt(at) : -1;
    for (int index = 0; index < m_tabBar->count(); ++index)
        if (auto* close = qobject_cast<TabCloseButton*>(m_tabBar->tabButton(index, QTabBar::RightSide)))
            close->setShown(index == hovered);
}

ViewPaneController* ClientController::paneOfTabAt(const QPoint& position) const
{
    const int index = m_tabBar->tabAt(position);
    auto* tab = index < 0 ? nullptr
                          : qobject_cast<SidebarNavigationViewController*>(m_tabBar->tabData(index).value<QObject*>());
    return tab ? tab->contentViewController() : nullptr;
}

// Serves drags over the tab bar and returns true for the events it has dealt with, which keeps the
// bar's own handling away from them. A move is judged by the pane under the pointer: the action it
// returns is shown to the user, and IgnoreAction refuses the spot while the drag goes on.
bool ClientController::dropOnTab(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
        // Entering is allowed everywhere; each move says whether the tab under the pointer takes the drop.
        static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        ViewPaneController* pane = paneOfTabAt(move->position().toPoint());
        const Qt::DropAction action = pane ? pane->validateDrop(move->mimeData(), move->possibleActions(), {}, 0)
                                           : Qt::IgnoreAction;
        if (action == Qt::IgnoreAction) {
            move->ignore();
        } else {
            move->setDropAction(action);
            move->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        ViewPaneController* pane = paneOfTabAt(drop->position().toPoint());
        // The pane decides again at the drop itself, and a refusal tells the drag's source that
        // nothing was taken.
        if (pane && pane->acceptDrop(drop->mimeData(), {}, 0))
            drop->accept();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

// The three concerns are tested in turn. Drops on the tab bar and the mouse's history buttons are
// consumed; the hover handling and the window activation just look on and let the event reach its
// widget.
bool ClientController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_tabBar && watched == m_tabBar && dropOnTab(event))
        return true;
    // A tab shows its close button only while the pointer is over it; the pointer on the button itself
    // is still over the tab.
    if (m_tabBar && (watched == m_tabBar || (watched->isWidgetType() && watched->parent() == m_tabBar))) {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::MouseMove:
            // Events of the close buttons carry positions relative to the button. For them, and
            // for leaving, the pointer is taken from the screen and mapped to the bar, so moving
            // from a tab onto its button does not hide the button.
            if (watched == m_tabBar) {
                showCloseButtonOfTabAt(pointerPosition(event));
                break;
            }
            [[fallthrough]];
        case QEvent::HoverLeave:
        case QEvent::Leave:
            showCloseButtonOfTabAt(m_tabBar->mapFromGlobal(QCursor::pos()));
            break;
        default:
            break;
        }
    }
    // A window hidden just after the window manager gave it the keys (a sheet whose run ended at once) still
    // gets them when the focus arrives late: the keys typed in the window beneath went to the hidden one.
    if (event->type() == QEvent::WindowActivate)
        handActivationOnFromHidden(watched);
    // The mouse's Back and Forward buttons move in the selected tab's history, as a swipe would.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto button = static_cast<QMouseEvent*>(event)->button();
        // Limited to widgets of this window, so that dialogs and other windows keep these buttons.
        // The press is consumed even if there is nowhere to go, so that the widget beneath does
        // not act on it.
        if (widget && widget->window() == this && (button == Qt::BackButton || button == Qt::ForwardButton)) {
            NorvikLog(3, "swipe");
            if (button == Qt::BackButton && canBack())
                onBack();
            else if (button == Qt::ForwardButton && canForward())
                onForward();
            validateToolbar();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Climbs from the hidden window through its owners to the first visible one, and falls back on the
// main window. If that is hidden too, nothing is done.
void ClientController::handActivationOnFromHidden(QObject* watched)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow() || widget->isVisible())
        return;
    QWidget* owner = widget->parentWidget() ? widget->parentWidget()->window() : nullptr;
    while (owner && !owner->isVisible())
        owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
    if (!owner)
        owner = isVisible() ? this : nullptr;
    if (!owner)
        return;
    NorvikLog(3, "The hidden window {} was made active: the keys go to {}", widget->objectName(),
              owner->objectName());
    // Put off until the activation under way is over, and checked again then: the owner may have
    // been closed or hidden, may be active already, or a modal dialog may hold the keys.
    QTimer::singleShot(0, owner, [owner = QPointer<QWidget>(owner)] {
        if (owner && owner->isVisible() && QApplication::activeWindow() != owner &&
            !QApplication::activeModalWidget())
            owner->activateWindow();
    });
}

void ClientController::updateTitleWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource)
{
    updateTitleWithDavObject(dataSource ? dataSource->rootDavObject() : nullptr);
}

// A folder below the top gives the window its own name; the topmost object, or none, gives the
// application's name and the server's, such as "VelLox Client - Main" for a server called Main. In
// the second case the window keeps the file path it has.
void ClientController::updateTitleWithDavObject(const GuiDavObjectPtr& object)
{
    const QString server = m_selectedServer ? m_selectedServer->serverName() : QString();
    const bool inFolder = object && object->parent();
    const QString title = inFolder ? object->baseName() : QStringLiteral("%1 - %2").arg(m_appName, server);
    const QString path = inFolder ? object->path() : windowFilePath();
    // The lock keeps the folder out of the title bar; the window takes it when the lock comes down.
    if (m_titleWhileLocked) {
        *m_titleWhileLocked = {title, path};
        return;
    }
    setWindowFilePath(path);
    setWindowTitle(title);
}

// The stored title doubles as the lock's state: it has a value exactly while the window is locked,
// which makes a repeated call harmless. Title changes during the lock go into the stored pair, so
// unlocking shows the latest one. The bottom bar is hidden too, as it names the server and the
// user.
void ClientController::setLocked(bool locked)
{
    if (locked == m_titleWhileLocked.has_value())
        return;
    if (locked) {
        m_titleWhileLocked = std::pair{windowTitle(), windowFilePath()};
        setWindowFilePath(QString());
        setWindowTitle(m_appName);
    } else {
        const auto [title, path] = *std::exchange(m_titleWhileLocked, std::nullopt);
        setWindowFilePath(path);
        setWindowTitle(title);
    }
    m_bottomBox->setVisible(!locked);
}

// Asking for the logo also ends the reconnecting page and enables the toolbar again, since both
// belong to a session that is over. The toolbar is missing while the window is being built.
void ClientController::showLogo(bool show)
{
    m_logoWanted = show;
    if (show) {
        m_reconnectingWanted = false;
        if (m_toolbar)
            setToolbarEnabled(true);
    }
    showWantedPage();
}

bool ClientController::isLogoVisible() const
{
    return m_pages->currentWidget() == m_splashView;
}

bool ClientController::isReconnectingVisible() const
{
    return m_pages->currentWidget() == m_reconnectingHolder;
}

void ClientController::setReconnectingVisible(bool visible)
{
    // The connection is back: the error the bottom bar kept from its loss is no longer true.
    if (m_reconnectingWanted && !visible) {
        // Runs just when the banner was up and now goes. A repeated call with false leaves a newer
        // message alone.
        m_statusBeforeProgress.reset();
        m_statusMessage->clear();
        m_statusMessage->setToolTip(QString());
        m_statusMessage->hide();
    }
    m_reconnectingWanted = visible;
    showWantedPage();
}

// The banner comes before the logo and the logo before the tabs. As the two wishes are kept apart,
// taking the banner down uncovers whichever page was wanted beneath it without anyone having to
// remember it.
void ClientController::showWantedPage()
{
    QWidget* page = m_reconnectingWanted ? static_cast<QWidget*>(m_reconnectingHolder)
                    : m_logoWanted       ? m_splashView
                                         : m_tabsPage;
    m_pages->setCurrentWidget(page);
}

void ClientController::setToolbarEnabled(bool enabled)
{
    m_toolbar->setEnabled(enabled);
    validateToolbar();
}

bool ClientController::toolbarEnabled() const
{
    return m_toolbar && m_toolbar->enabled();
}

void ClientController::beginSheet(QDialog& sheet)
{
    // On the window and modal to the whole application: a parentless window-modal dialog blocks no window,
    // and the lock must hold the toolbar, the menus and every other window.
    if (sheet.parentWidget() != this)
        sheet.setParent(this, sheet.windowFlags() | Qt::Dialog);
    // Set before open(), which makes a dialog window-modal just if it has no modality yet. open()
    // returns at once, so the caller learns of the end through the dialog's signals.
    sheet.setWindowModality(Qt::ApplicationModal);
    sheet.open();
}

// Puts a busy line in place of the status message. A second call during the same work finds the
// message hidden already and so keeps the text saved by the first.
void ClientController::showProgress(const QString& text)
{
    // The tab's status (its selection count) is still true after the busy line: it comes back with
    // hideProgress.
    if (!m_statusMessage->isHidden())
        m_statusBeforeProgress = {m_statusMessage->text(), m_statusMessage->toolTip()};
    m_statusMessage->clear();
    m_statusMessage->setToolTip(QString());
    m_statusMessage->hide();
    m_mainProgressIndicator->show();
    m_mainProgressText->setText(text);
    m_mainProgressText->show();
}

// The saved status returns just if no newer message has appeared and the session is still
// connected; a selection count from a closed session would be wrong. It is dropped in either case,
// so a second call brings back nothing.
void ClientController::hideProgress()
{
    m_mainProgressIndicator->hide();
    m_mainProgressText->hide();
    if (m_statusBeforeProgress && m_statusMessage->isHidden() && isConnected()) {
        m_statusMessage->setText(m_statusBeforeProgress->first);
        m_statusMessage->setToolTip(m_statusBeforeProgress->second);
        m_statusMessage->show();
    }
    m_statusBeforeProgress.reset();
}

void ClientController::showProgressStatus(const QString& text, const QString& tooltip)
{
    // The new message outdates the saved one, which a later hideProgress must not put back.
    m_statusBeforeProgress.reset();
    m_statusMessage->setText(text);
    m_statusMessage->setToolTip(tooltip);
    m_statusMessage->show();
}

void ClientController::updateServerStatusIndicator(bool connected)
{
    m_statusConnected = connected;
    const QColor colour = connected ? Gui::vl_connectedStatusColor() : Gui::vl_disconnectedStatusColor();
    m_bottomServerStatusView->setStyleSheet(
        QStringLiteral("#bottomServerStatusView { background: %1; border-radius: 4px; }").arg(colour.name()));
    m_bottomServerStatusView->setToolTip(connected ? tr("Connected") : tr("Not connected"));
}

void ClientController::setBottomBarServerName(const QString& serverName, const QString& userName)
{
    // Starts from "not connected"; the caller reports the connection separately once the login is
    // complete.
    updateServerStatusIndicator(false);
    m_bottomUserNameLabel->setText(userName);
    m_bottomServerNameLabel->setText(serverName);
    m_bottomUserNameLabel->setVisible(!userName.isEmpty());
    m_bottomServerNameLabel->setVisible(!serverName.isEmpty());
}

// ---- The tabs' requests -----------------------------------------------------------------------------------

void ClientController::onSelectContentObjects(const QList<GuiDavObjectPtr>& objects)
{
    // While the versions window is the command controller the panel shows its versions.
    if (m_selectedServer && !(m_history && m_history->focusedController()))
        m_quickLook->setSelectedObjects(objects, m_selectedServer.get());
    validateToolbar();
}

void ClientController::updateContextMenu(QMenu* menu, Gui::GuiActionController* controller)
{
    m_menuController->updateMenu(menu, controller);
}

void ClientController::onQuicklook(QObject*)
{
    // The Quick Look command and the list's keys end here, through the pane, which has handed its own rows
    // over first. Dispatching the command again would come straight back.
    m_quickLook->toggle();
}

Gui::QuickLookController* ClientController::quickLookController() const
{
    return m_quickLook.get();
}

Gui::ProgressMonitor* ClientController::progressController() const
{
    return m_progressWindow.get();
}

// The window with the focus may show its progress in a place of its own, so its controller is
// asked first; without one the main window's sheet is used.
Gui::ProgressMonitor* ClientController::focusedProgressController() const
{
    Gui::GuiActionController* focused = controllerWithFocus();
    return focused ? focused->progressController() : progressController();
}

void ClientController::setQuickSearchText(const QString& text)
{
    if (m_configMenus)
        m_configMenus->quickSearch().setQuickSearch(text);
}

void ClientController::onNewQuery()
{
    if (!isConnected())
        return;
    NorvikLog(3, "onNewQuery");
    // The text of the toolbar's search field belongs to the earlier search and would not match the
    // empty query that opens.
    setQuickSearchText(QString());
    // No busy line: a new query runs nothing until Run, which shows its own while the search runs.
    if (SidebarNavigationViewController* tab = selectedTab())
        tab->setupSearch(nullptr, false);
}

EmailImportManager* ClientController::emailImportManager() const
{
    return m_emailImportManager.data();
}

// The outgoing manager is told to retire, as it may still be waiting for its server's answer.
// Passing the same one again does not retire it, and null, as at a disconnect, leaves none, so
// that both support questions below answer no.
void ClientController::setEmailImportManager(EmailImportManager* manager)
{
    if (m_emailImportManager && m_emailImportManager != manager)
        m_emailImportManager->retire();
    m_emailImportManager = manager;
}

bool ClientController::isEmailImportSupported() const
{
    return m_selectedServer && m_emailImportManager && m_emailImportManager->isSupported();
}

bool ClientController::isEmailPasswordSupported() const
{
    return m_selectedServer && m_emailImportManager && m_emailImportManager->isPasswordSupported();
}

void ClientController::onCreateDocument()
{
    m_createDocument->onCreateDocument();
}

void ClientController::runCreateDocument()
{
    m_createDocument->runCreateDocument();
}

} // namespace VelLox::App
