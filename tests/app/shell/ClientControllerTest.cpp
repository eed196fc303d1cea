#include "app/shell/ClientController.h"
#include "app/shell/TabCloseButton.h"
#include "app/shell/ClientToolBarController.h"
#include "app/shell/MainWindowSuite.h"

#include "app/browser/ContentOutlineView.h"
#include "app/configmenus/ConfigMenus.h"
#include "app/configmenus/QuickSearchController.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/connection/HeartbeatManager.h"
#include "app/connection/KeychainSecretStore.h"
#include "app/connection/ServerList.h"
#include "app/connection/UnlockPopup.h"
#include "app/dragdrop/PasteboardCopy.h"
#include "app/masters/CreateDocumentFromMaster.h"
#include "app/masters/DocumentTemplatesController.h"
#include "app/prefs/PreferencesWindow.h"
#include "app/reports/ReportController.h"
#include "guilib/QueueGate.h"
#include "app/search/AdvancedSearchController.h"
#include "app/search/SearchDataSource.h"
#include "app/tags/ChooseColumnsController.h"
#include "app/tags/SetTagsController.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "app/sidebar/SidebarSections.h"
#include "davclient/client/ClientConfig.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/client/ClientMOVE.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCriteria.h"
#include "davlib/Extension.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/DavGuiAction.h"
#include "guilib/history/Location.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/monitor/LocalFileMonitor.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/search/SearchResults.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "guilib/transfer/ComplexPutInvoker.h"
#include "guilib/userstate/FavouritesManager.h"
#include "guilib/userstate/TabPersistence.h"
#include "guilib/userstate/UserStateManagers.h"
#include "guilib/widgets/ImageToolbarItem.h"
#include "guilib/widgets/ValidatableToolbarItem.h"
#include "guilib/widgets/WindowPlacement.h"
#include "netlib/HttpClientConnection.h"
#include "platform/IniUserDefaults.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/QtNotificationCenter.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/MemoryKeychain.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/QtTestHelpers.h"

#include "qtsupport/RecordingNotifications.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"
#include <QCheckBox>
#include <QAccessible>
#include <QComboBox>
#include <QAbstractItemView>
#include <QAbstractButton>
#include <QLineEdit>
#include <QScopeGuard>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/dragdrop/PasteboardCopy.h"
#include "qtsupport/MemoryPasteboard.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <functional>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

namespace VelLox::App {
namespace {

namespace fs = std::filesystem;
using Gui::PreferenceController;

// Writes a local file for an upload; false when it cannot be written whole.
bool writeLocalFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A command that answers YES and counts its runs.
class AlwaysAction : public Gui::DavGuiAction
{
public:
    AlwaysAction(Gui::GuiActionController* controller, int* runs)
        : DavGuiAction("Always", controller), m_runs(runs)
    {
    }
    bool can() override { return true; }
    void invoke() override { ++*m_runs; }

private:
    int* m_runs;
};

// The main window against the emulator, with the requests it made.
class ShellTest : public Test::MainWindowSuite
{
protected:
    // The application's own sidebar sections for the tabs a login makes, taken away again when the result
    // goes out of scope.
    static auto withSidebarSections()
    {
        installSidebarSections();
        return qScopeGuard([] {
            SidebarNavigationViewController::setSectionFactory({});
            SidebarServices::instance() = {};
        });
    }
    // Signs in, waits for the login's reads and activates the window: its tab, or none where that failed.
    SidebarNavigationViewController* signedInActiveTab()
    {
        ClientController& main = window();
        login();
        if (!main.selectedServer()->nonBlockingWaitAllWithWarnAfter(20) || !activateWindow())
            return nullptr;
        return main.selectedTab();
    }
    // Signs in with reconnecting on and the heartbeat's intervals given.
    void loginWithHeartbeat(HeartbeatIntervals intervals)
    {
        m_test.userDefaults().setValue(QStringLiteral("AutoReconnnect"), true);
        ClientOptions options;
        options.arguments = {QStringLiteral("vellox")};
        options.secretStore = m_store;
        options.timing.heartbeat = intervals;
        m_window.emplace(m_services, options);
        m_window->show();
        login();
    }
    // Signs in with reconnecting on (online ticks an hour apart, offline ones `offline` apart) and returns
    // once the heartbeat has found the server and the login's reads are done.
    void loginOnline(std::chrono::milliseconds offline)
    {
        loginWithHeartbeat({std::chrono::hours(1), offline});
        const auto heartbeat = m_window->session().heartbeat();
        ASSERT_TRUE(heartbeat);
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] { return heartbeat->onlineStatus() == HeartbeatManager::Online; }, std::chrono::seconds(10)));
        ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    }
    // Add Server with the emulator again under another name, while the first server stays connected.
    static void addSecondServer(ClientController& main, VelLox::Test::ScriptedAlerts& alerts)
    {
        const auto first = main.selectedServer();
        main.onAddServer();
        ConnectDialogController& sheet = main.connectDialog();
        ASSERT_TRUE(sheet.isVisible());
        const auto line = [&sheet](const char* name) { return sheet.findChild<QLineEdit*>(QString::fromLatin1(name)); };
        line("nameField")->setText(QStringLiteral("Second"));
        line("hostField")->setText(QStringLiteral("127.0.0.1"));
        line("loginField")->setText(QStringLiteral("alice"));
        line("passwordField")->setText(QStringLiteral("alice"));
        if (auto* ssl = sheet.findChild<QCheckBox*>(QStringLiteral("sslBox")); ssl->isChecked())
            ssl->click();
        if (auto* port = sheet.findChild<QCheckBox*>(QStringLiteral("defaultPortBox")); port->isChecked())
            port->click();
        line("portField")->setText(QString::number(s_emulator->port()));
        alerts.answer({0, false, {}});
        auto* connect = sheet.findChild<QPushButton*>(QStringLiteral("connectButton"));
        ASSERT_TRUE(connect->isEnabled());
        connect->click();
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] { return main.selectedServer() && main.selectedServer() != first && main.isConnected(); },
            std::chrono::seconds(30)));
    }
    // The server waits that long before it reads the next request of that method on that path.
    static void stall(const char* method, const char* path, int seconds)
    {
        VelLox::Test::Emulator::Fault slow;
        slow.action = "stall";
        slow.method = method;
        slow.path = path;
        slow.seconds = seconds;
        s_emulator->addFault(slow);
    }
    // Adds the local files and folders to the shown folder, as a drop does, with no tags asked.
    static std::shared_ptr<Gui::ComplexPutInvoker> startAdd(ClientController& main, const QStringList& paths,
                                                            Gui::ComplexPutInvoker::Handler ended)
    {
        Gui::GuiActionController* pane = main.controllerWithFocus();
        EXPECT_NE(pane, nullptr);
        if (!pane)
            return nullptr;
        auto invoker = std::make_shared<Gui::ComplexPutInvoker>(*pane, paths, main.currentFolder());
        invoker->setTagPrompt(
            [](const Gui::CheckinTagRequest&) { return Properties::PropPatchProperties(); });
        invoker->invokeWithCompletionHandler(std::move(ended));
        return invoker;
    }
    // Waits for the answer on master documents that each login and refresh ask for in the background.
    static bool answeredOnMasters(const CreateDocumentFromMaster& create)
    {
        return VelLox::Test::waitUntil([&] { return create.supported().has_value(); },
                                       std::chrono::seconds(20));
    }
    QStringList methods() const
    {
        QStringList seen;
        for (const auto& request : s_emulator->requests())
            seen << QString::fromStdString(request.method + " " + request.target);
        return seen;
    }
};

TEST_F(ShellTest, StartUpFollowsArgumentsServersAndPreferences)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        int servers;
        int actionOnStartup;
        QString startupConnection;
        bool preselected;
        bool sheetOpens;
        bool sheetForNew;
        bool moved;
    };
    const Case cases[] = {
        {"noauto in mixed case", {"vellox", "NoAuto"}, 1, 1, "One", false, false, false, true},
        {"no saved server", {"vellox"}, 0, 1, "", false, true, true, false},
        {"ActionOnStartup 0", {"vellox"}, 1, 0, "One", false, false, false, false},
        {"unknown StartupConnection", {"vellox"}, 2, 1, "Gone", false, false, false, false},
        {"saved start-up server", {"vellox"}, 2, 1, "two", false, true, false, false},
        {"server already selected", {"vellox"}, 1, 1, "One", true, false, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "VelLox");
        m_test.userDefaults().setValue(QStringLiteral("ActionOnStartup"), row.actionOnStartup);
        m_test.userDefaults().setValue(QStringLiteral("StartupConnection"), row.startupConnection);
        ClientController& main = window(row.arguments);
        const QStringList names = {QStringLiteral("One"), QStringLiteral("Two")};
        for (int i = 0; i < row.servers; ++i)
            addServer(names[i]);
        if (row.preselected)
            main.setSelectedServer(main.serverList().objectAtIndex(0));
        const QPoint before = main.pos();
        main.doStartup();
        EXPECT_EQ(main.connectDialog().isVisible(), row.sheetOpens);
        if (row.sheetOpens) {
            const auto chosen = main.connectDialog().server();
            EXPECT_EQ(chosen && main.serverList().getServerWithName(chosen->connectionName()) == chosen,
                      !row.sheetForNew);
            main.connectDialog().onCancel();
        }
        EXPECT_EQ(main.pos() - before, row.moved ? QPoint(100, 100) : QPoint(0, 0));
        if (!row.preselected) {
            EXPECT_TRUE(main.isLogoVisible());
            EXPECT_FALSE(main.isServerStatusConnected());
        }
        main.setSelectedServer(nullptr);
        m_window.reset();
    }
}

TEST_F(ShellTest, LoginShowsContentsTabBottomBarAndLogoutSavesTabs)
{
    ClientController& main = window();
    login();
    VelLox::Test::grabToPng(&main, QStringLiteral("connected-window"));
    EXPECT_FALSE(main.isLogoVisible());
    EXPECT_TRUE(main.isServerStatusConnected());
    EXPECT_EQ(main.findChild<QLabel*>(QStringLiteral("bottomServerNameLabel"))->text(), "127.0.0.1");
    EXPECT_EQ(main.findChild<QLabel*>(QStringLiteral("bottomUserNameLabel"))->text(), "alice");
    ASSERT_EQ(main.tabs().size(), 1);
    EXPECT_EQ(main.tabBar()->tabText(0), "Contents");
    // The tab's listing reads the folder once the tab is shown.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return !methods().filter(QRegularExpression("^PROPFIND .*/Contents/$")).isEmpty(); }, 5000));
    // ...and shows its rows in a list that takes the tab's height.
    auto* list = main.findChild<ContentOutlineView*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([list] { return list->model() && list->model()->rowCount() >= 2; }, 5000));
    EXPECT_GE(list->model()->columnCount(), 3) << "Name, Size and Modified";
    EXPECT_TRUE(list->isVisible());
    EXPECT_GT(list->height(), main.height() / 2);
    VelLox::Test::grabToPng(&main, QStringLiteral("connected-window-rows"));
    const QString tabsFile = qobject_cast<Gui::TabPersistence*>(
                                 main.selectedServer()->manager(Gui::GuiDavClient::Manager::TabPersistence))
                                 ->filePath();

    EXPECT_TRUE(main.shutdown());
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    EXPECT_TRUE(main.isLogoVisible());
    EXPECT_EQ(main.windowTitle(), "VelLox Client");
    EXPECT_TRUE(QFileInfo::exists(tabsFile));
    EXPECT_FALSE(methods().filter(QRegularExpression("^LOGOUT ")).isEmpty())
        << methods().join('\n').toStdString();
}

// While a refresh runs the bottom bar keeps its fields where they were (the busy line takes the status
// message's room), and the selection count comes back when it ends.
TEST_F(ShellTest, ARefreshKeepsTheBottomBarsLayoutAndGivesBackTheSelectionCount)
{
    ClientController& main = window();
    login();
    auto* list = main.findChild<ContentOutlineView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->model() && list->model()->rowCount() >= 2; }, 5000));
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    auto* status = main.findChild<QLabel*>(QStringLiteral("statusMessage"));
    ASSERT_TRUE(QTest::qWaitFor([status] { return status->isVisible() && status->text() == "1 selected"; }, 5000))
        << status->text().toStdString();
    auto* user = main.findChild<QLabel*>(QStringLiteral("bottomUserNameLabel"));
    auto* progress = main.findChild<QLabel*>(QStringLiteral("mainProgressText"));
    const int userAt = user->x();

    s_emulator->addFault({.action = "hold", .method = "PROPFIND", .path = "/Contents/", .seconds = 2});
    std::optional<int> userDuring;
    bool busyShown = false;
    QTimer::singleShot(500, &main, [&] {
        busyShown = progress->isVisible() && progress->text() == "Refreshing...";
        userDuring = user->x();
    });
    main.menuAction(QStringLiteral("onRefresh"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return userDuring.has_value(); }, 10000));
    EXPECT_TRUE(busyShown);
    EXPECT_EQ(*userDuring, userAt) << "the bottom bar's fields moved while the busy line showed";
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->isHidden(); }, 10000));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "1 selected");
    EXPECT_EQ(user->x(), userAt);
}

// A listing held by a slow server is given up at the disconnect: the logout goes out at once, not after
// the listing, and the given-up listing reports no failure.
TEST_F(ShellTest, DisconnectGivesUpARunningListingAndLogsOutAtOnce)
{
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    ASSERT_TRUE(server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->isEmpty(); }, 10000));
    stall("PROPFIND", "/Contents/", 60);
    s_emulator->clearRequests();
    const std::size_t alertsBefore = m_test.alerts().requests().size();
    server->forceChildUpdate(main.currentFolder());
    // The listing's request is on the wire, held by the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->client()->getConnection()->isFree(); }, 10000));

    main.disconnectServer(server);
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    EXPECT_FALSE(methods().filter(QRegularExpression("^LOGOUT ")).isEmpty())
        << methods().join('\n').toStdString();
    EXPECT_TRUE(methods().filter(QRegularExpression("^PROPFIND .*/Contents/$")).isEmpty())
        << "the logout did not wait for the listing";
    EXPECT_EQ(m_test.alerts().requests().size(), alertsBefore);
    s_emulator->clearFaults();
}

// An upload under way when the user disconnects is the user's work, not a listing: the disconnect lets it
// end, and the logout goes out after it.
TEST_F(ShellTest, DisconnectLetsAnUploadUnderWayEndBeforeTheLogout)
{
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    ASSERT_TRUE(server);
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString path = local.filePath(QStringLiteral("late.bin"));
    ASSERT_TRUE(writeLocalFile(path, QByteArray(1 << 20, 'l')));
    stall("PUT", "/Contents/late.bin", 2);
    s_emulator->clearRequests();
    std::optional<bool> ended;
    const auto invoker = startAdd(main, {path}, [&ended](bool complete) { ended = complete; });
    ASSERT_TRUE(invoker);
    // The upload's request is on the wire, held by the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->client()->getConnection()->isFree(); }, 10000));
    ASSERT_FALSE(ended.has_value());

    main.disconnectServer(server);
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    EXPECT_EQ(ended, std::optional<bool>(true));
    const QStringList seen = methods();
    const qsizetype put = seen.indexOf(QRegularExpression("PUT .*/late\\.bin"));
    const qsizetype logout = seen.indexOf(QRegularExpression("LOGOUT .*"));
    EXPECT_GE(put, 0) << seen.join('\n').toStdString();
    EXPECT_GT(logout, put) << seen.join('\n').toStdString();
    EXPECT_TRUE(fs::exists(s_emulator->repository() / "tree/Contents/late.bin"));
    s_emulator->clearFaults();
}

// The main thread's poster as the process has it at the quit: it forwards calls until it ends, as when the
// services go; a call posted after that would have reached a destroyed poster, and is kept here instead.
class EndingPoster : public Platform::MainThread
{
public:
    explicit EndingPoster(Platform::MainThread& real) : m_real(real) {}
    void post(Call call) override
    {
        if (!keptAfterEnd(call))
            m_real.post(std::move(call));
    }
    void postAfter(std::chrono::milliseconds delay, Call call) override
    {
        if (!keptAfterEnd(call))
            m_real.postAfter(delay, std::move(call));
    }
    bool isMainThread() const override { return m_real.isMainThread(); }
    void end()
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    bool reachedAfterEnd()
    {
        std::lock_guard lock(m_mutex);
        return !m_late.empty();
    }

private:
    bool keptAfterEnd(Call& call)
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            m_late.push_back(std::move(call));
        return m_ended;
    }

    Platform::MainThread& m_real;
    std::mutex m_mutex;
    bool m_ended = false;
    // Let go on the main thread, with the poster.
    std::vector<Call> m_late;
};

// A logout the quit's wait gave up on ends after the main thread's services have gone: it posts nothing to
// them, and keeps its connection.
TEST_F(ShellTest, ALogoutGivenUpAtTheQuitTouchesNothingOfTheMainThreadWhenItEnds)
{
    EndingPoster poster(m_test.mainThread());
    m_services.mainThread = &poster;
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    ASSERT_TRUE(server);
    VelLox::Test::Emulator::Fault hold = fault("hold", "LOGOUT", "", 200, 60);
    s_emulator->addFault(hold);
    const VelLox::Test::LogCapture log;

    main.disconnectServer(server);
    // The logout is on the wire, held by the server.
    ASSERT_TRUE(VelLox::Test::waitUntil([] { return s_emulator->faults() == "[]"; }));
    EXPECT_FALSE(main.waitForBackgroundDisconnects(50));
    EXPECT_TRUE(log.coreContains("Logout did not end within 50 ms"));
    // The quit goes on: the window, then the services.
    m_window.reset();
    poster.end();
    s_emulator->releaseHeld();
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] { return poster.reachedAfterEnd() || ClientController::abandonedLogoutEnded(*server); }));
    EXPECT_FALSE(poster.reachedAfterEnd());
    EXPECT_TRUE(ClientController::abandonedLogoutEnded(*server));
    EXPECT_FALSE(methods().filter(QRegularExpression("^LOGOUT ")).isEmpty())
        << methods().join('\n').toStdString();
}

// After a login the application wears the server's image from the local copy of its configuration folder;
// without a readable one, the standard icon.
TEST_F(ShellTest, TheServersImageBecomesTheApplicationIcon)
{
    // The application's icon is the process's: the next test gets it back as it was.
    struct KeepIcon
    {
        QIcon icon = QApplication::windowIcon();
        ~KeepIcon() { QApplication::setWindowIcon(icon); }
    } keep;
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    ASSERT_TRUE(server);
    const QString root = server->localPath().toLocalFile();
    const QImage standard = QIcon(":/vellox/logo").pixmap(32, 32).toImage();
    EXPECT_EQ(QApplication::windowIcon().pixmap(32, 32).toImage(), standard);
    ASSERT_TRUE(QDir(root).mkpath("VelLoxConfig/Images"));
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(root + "/VelLoxConfig/Images/vellox.png"));
    EXPECT_EQ(ClientController::serverIcon(root).pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::red));
    // The next login finds the image in the local copy.
    main.disconnectServer(server);
    ASSERT_TRUE(main.waitForBackgroundDisconnects());
    loginTo(server);
    EXPECT_EQ(QApplication::windowIcon().pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::red));
    QFile(root + "/VelLoxConfig/Images/vellox.png").resize(3);
    EXPECT_EQ(ClientController::serverIcon(root).pixmap(32, 32).toImage(), standard) << "unreadable";
    EXPECT_EQ(ClientController::serverIcon(QString()).pixmap(32, 32).toImage(), standard);
}

TEST_F(ShellTest, CancelShutdownKeepsTheConnection)
{
    ClientController& main = window();
    login();
    main.setPendingChangesProvider([] { return QStringLiteral("Personal values were not applied."); });
    m_test.alerts().answer({0, false, {}});
    EXPECT_FALSE(main.shutdown());
    EXPECT_TRUE(main.isConnected());
    EXPECT_FALSE(main.isLogoVisible());
    EXPECT_EQ(m_test.alerts().requests().back().buttons, QStringList({"Cancel Shutdown", "Ignore Changes"}));
    {
        // Escape and the window's close button cancel the shutdown: only Ignore Changes drops the changes.
        const auto ending = VelLox::Test::endingAnswers(m_test.alerts().requests().back());
        EXPECT_EQ(ending.escape, 0);
        EXPECT_EQ(ending.close, 0);
    }

    m_test.alerts().answer({1, false, {}});
    EXPECT_TRUE(main.shutdown());
    EXPECT_FALSE(main.isConnected());
}

// An upload the server holds back runs under the window's own progress sheet, which shows on the window
// with a cancel button and the bytes sent. A quit then waits on the sheet: "Don't Quit" takes it back and
// the upload goes on; Quit pressed on the sheet and "Stop and Quit" stop the upload and end the session.
// The local file is what it was, and the server keeps nothing of the upload.
TEST_F(ShellTest, QuitDuringAnUploadWaitsOnTheSheetAndCanStopItOrStay)
{
    ClientController& main = window();
    login();
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString path = local.filePath(QStringLiteral("held.bin"));
    const QByteArray content(8 << 20, 'h');
    ASSERT_TRUE(writeLocalFile(path, content));
    stall("PUT", "/Contents/held.bin", 20);
    std::optional<bool> ended;
    const auto invoker = startAdd(main, {path}, [&ended](bool complete) { ended = complete; });
    ASSERT_TRUE(invoker);

    ASSERT_EQ(main.progressController(), &main.progressWindow());
    QWidget* sheet = main.progressWindow().window();
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->isVisible(); }, 10000));
    EXPECT_EQ(sheet->parentWidget(), &main);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    auto* dontQuit = sheet->findChild<QPushButton*>(QStringLiteral("dontQuitButton"));
    auto* quitText = sheet->findChild<QLabel*>(QStringLiteral("quitTextField"));
    ASSERT_TRUE(cancel && dontQuit && quitText);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("titleTextField"))->text(), "Adding files");
    EXPECT_TRUE(QTest::qWaitFor(
        [sheet] {
            return sheet->findChild<QLabel*>(QStringLiteral("countTextField"))->text().endsWith("of 8 MB");
        },
        10000));

    const int height = sheet->height();
    EXPECT_FALSE(main.shutdown());
    EXPECT_TRUE(main.isQuitWaiting());
    EXPECT_TRUE(quitText->isVisible());
    EXPECT_TRUE(dontQuit->isVisible());
    EXPECT_EQ(cancel->text(), "Stop and Quit");
    EXPECT_GT(sheet->height(), height) << "the sheet makes room for the quit's line";
    dontQuit->click();
    EXPECT_FALSE(main.isQuitWaiting());
    EXPECT_FALSE(quitText->isVisible());
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_EQ(sheet->height(), height) << "no empty line is left where the quit's line was";
    QTest::qWait(300);
    EXPECT_TRUE(sheet->isVisible()) << "the upload goes on";
    EXPECT_TRUE(main.isConnected());
    EXPECT_FALSE(ended.has_value());

    // The sheet has the keys while it is up: Quit pressed there asks for the quit.
    sheet->findChild<QAction*>(QStringLiteral("quitAction"))->trigger();
    EXPECT_TRUE(main.isQuitWaiting());
    cancel->click();
    // The stopped run ends, its sheet goes, then the quit goes on and disconnects.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ended.has_value() && !sheet->isVisible() && !main.isConnected(); }, 15000))
        << ended.has_value() << sheet->isVisible() << main.isConnected();
    EXPECT_FALSE(*ended);
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    EXPECT_FALSE(methods().filter(QRegularExpression("^LOGOUT ")).isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == content) << "the local file is unchanged";
    EXPECT_FALSE(fs::exists(s_emulator->repository() / "tree" / "Contents" / "held.bin"));
}

// A quit during a download waits for it and, the files being in, for the box that says where they are:
// once that box is closed the session ends, as the sheet promised.
TEST_F(ShellTest, QuitDuringADownloadEndsTheSessionOnceItsCompletedBoxCloses)
{
    m_test.userDefaults().setValue(Gui::VelLoxKey_SupportDownload, true);
    ClientController& main = window();
    login();
    const auto projects = main.selectedServer()->davObjectFromUrlIfExists(QStringLiteral("/Contents/Projects/"));
    ASSERT_TRUE(projects);
    ViewPaneController* pane = main.selectedTab()->contentViewController();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        if (pane->selectedObjects().isEmpty())
            pane->selectDavObject(projects);
        return !pane->selectedObjects().isEmpty();
    }));
    VelLox::Test::Emulator::Fault held;
    held.action = "hold";
    held.method = "GET";
    held.path = "/Contents/Projects/plan.txt";
    held.seconds = 30;
    s_emulator->addFault(held);
    // The ended login sheet still holds the focus on the offscreen platform: the main window is made active.
    QApplication::setActiveWindow(&main);
    QAction* download = main.menuAction(QStringLiteral("onView"));
    ASSERT_TRUE(download && main.validateMenuItem(download));
    download->trigger();
    QWidget* sheet = main.progressWindow().window();
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->isVisible(); }, 10000));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return s_emulator->faults() == "[]"; }));

    EXPECT_FALSE(main.shutdown());
    EXPECT_TRUE(main.isQuitWaiting());
    s_emulator->releaseHeld();
    QPointer<QDialog> box;
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        box = main.findChild<QDialog*>(QStringLiteral("DownloadCompletedDialog"));
        return box && box->isVisible();
    }, std::chrono::seconds(20)));
    QTest::qWait(200);
    EXPECT_TRUE(main.isConnected()) << "the box is read before the session ends";
    EXPECT_TRUE(main.isQuitWaiting());
    box->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !main.isConnected(); }, std::chrono::seconds(15)));
    EXPECT_FALSE(main.isQuitWaiting());
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    EXPECT_FALSE(methods().filter(QRegularExpression("^LOGOUT ")).isEmpty());
}

TEST_F(ShellTest, CancelledLoginReportsIgnoredLinks)
{
    ClientController& main = window();
    main.pendingGetURLs() << QStringLiteral("x-vellox://127.0.0.1/Contents/A")
                          << QStringLiteral("x-vellox://127.0.0.1/B");
    m_test.alerts().answer({0, false, {}});
    main.connectDialogEnded(0);
    ASSERT_EQ(m_test.alerts().requests().size(), 1u);
    EXPECT_EQ(m_test.alerts().requests().back().title, "Requests ignored");
    EXPECT_EQ(m_test.alerts().requests().back().style, Platform::AlertStyle::Informational);
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "2 request(s) have been ignored by cancelling the login");
    EXPECT_TRUE(main.pendingGetURLs().isEmpty());
}

// Del in the sidebar on a favourite asks to remove the favourite: the main window's Move to Trash, which
// holds the key and acts on the content pane's selection, never hears it.
TEST_F(ShellTest, DeleteKeyInTheSidebarAsksToRemoveTheFavourite)
{
    const auto sections = withSidebarSections();
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    auto* favourites = qobject_cast<Gui::FavouritesManager*>(server->favourites());
    ASSERT_TRUE(favourites);
    const auto projects = server->davObjectFromUrlIfExists(QStringLiteral("/Contents/Projects/"));
    ASSERT_TRUE(projects);
    favourites->addDavObject(projects);
    SidebarNavigationViewController* tab = main.selectedTab();
    ASSERT_TRUE(tab);
    QModelIndex favourite;
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        for (int section = 0; section < tab->enabledSections().size(); ++section)
            if (tab->enabledSections().at(section)->title() == QStringLiteral("Favourites") &&
                tab->enabledSections().at(section)->itemCount() == 1)
                favourite = tab->sidePanelModel()->index(0, 0, tab->sidePanelModel()->index(section, 0));
        return favourite.isValid();
    }));
    // Something selected in the content pane, where Move to Trash would act.
    ViewPaneController* pane = tab->contentViewController();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        if (pane->selectedObjects().isEmpty())
            pane->selectDavObject(projects);
        return !pane->selectedObjects().isEmpty();
    }));
    // The main window's shortcuts act only while it is the active window. The ended login sheet, hidden,
    // still holds the focus on the offscreen platform; the sheet being its own, the main window counts
    // itself active, and activateWindow asks for nothing: it is made the active window outright.
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_EQ(QApplication::activeWindow(), &main);
    auto* outline = tab->panelOutlineView();
    outline->selectionModel()->select(favourite,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outline->setFocus();
    const auto before = m_test.alerts().requests().size();
    m_test.alerts().answer({1, false, {}});
    QTest::keyClick(outline, Qt::Key_Delete);
    ASSERT_EQ(m_test.alerts().requests().size(), before + 1);
    EXPECT_EQ(m_test.alerts().requests().back().title, "Remove from Favourites?");
    EXPECT_EQ(favourites->items().size(), 1);
    m_test.alerts().answer({0, false, {}});
    QTest::keyClick(outline, Qt::Key_Delete);
    EXPECT_TRUE(favourites->items().isEmpty());
}

// A favourite the user adds while the stored list cannot be read is not silently lost when the user chooses
// Disconnect: the logout reads the list once more and, refused again, says which list stays unsaved.
TEST_F(ShellTest, DisconnectFromTheMenuNamesTheFavouritesARefusedReadHeldBack)
{
    s_emulator->addFault({.method = "GET",
                          .path = "/Home/alice/.settings/favourites.xml",
                          .status = 500,
                          .times = 0,
                          .keep = {}});
    const auto clear = qScopeGuard([] { s_emulator->clearFaults(); });
    for (int answers = 0; answers < 4; ++answers)
        m_test.alerts().answer({});
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    ASSERT_TRUE(server);
    auto* favourites = qobject_cast<Gui::FavouritesManager*>(server->favourites());
    ASSERT_TRUE(favourites);
    const auto& asked = m_test.alerts().requests();
    const auto unsaved = [&] {
        return std::count_if(asked.begin(), asked.end(),
                             [](const auto& request) { return request.objectName == "unsavedAtCloseAlert"; });
    };
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !asked.empty(); })) << "the refused read was not told";
    const auto projects = server->davObjectFromUrlIfExists(QStringLiteral("/Contents/Projects/"));
    ASSERT_TRUE(projects);
    favourites->addDavObject(projects);
    ASSERT_TRUE(server->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_EQ(unsaved(), 0);

    QAction* disconnect = nullptr;
    for (QAction* top : main.menuBar()->actions()) {
        if (!top->menu())
            continue;
        Q_EMIT top->menu()->aboutToShow();
        for (QAction* item : top->menu()->actions())
            if (item->text().remove('&') == QStringLiteral("Disconnect"))
                disconnect = item;
    }
    ASSERT_TRUE(disconnect && disconnect->isEnabled());
    disconnect->trigger();
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    ASSERT_EQ(unsaved(), 1) << "the held favourite went with the connection, untold";
    EXPECT_NE(asked.back().message.indexOf("favourites"), -1) << asked.back().message.toStdString();
    EXPECT_TRUE(main.isLogoVisible());
}

// A file dragged onto a tab goes to that tab's content pane, as onto the folder it shows: the tab that is
// not selected takes it as well.
TEST_F(ShellTest, ATabTakesAFileDroppedOnIt)
{
    ClientController& main = window();
    login();
    ASSERT_NE(main.addServerTab(), nullptr);
    ASSERT_GE(main.tabs().size(), 2);
    main.tabBar()->setCurrentIndex(1);
    QTabBar* bar = main.tabBar();
    const QPoint onFirst = bar->tabRect(0).center();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dropped.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("dropped");
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(onFirst, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(onFirst, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_TRUE(move.isAccepted()) << "the tab does not take the file";
    EXPECT_NE(main.paneOfTabAt(onFirst), nullptr);
    EXPECT_EQ(main.paneOfTabAt(onFirst), main.tabs().at(0)->contentViewController());
}

// The start-up line says which build runs on which system, so that a crash report's log tells.
TEST(ShellStartUp, TheStartUpLineNamesTheBuildAndTheSystem)
{
    VelLox::Test::LogCapture log;
    ClientController::logInitialized();
    bool found = false;
    for (const auto& line : log.core())
        found = found || (line.text.find("Initialized com.vellox.client, Version ") != std::string::npos &&
                          line.text.find(", Linux ") != std::string::npos);
    EXPECT_TRUE(found);
}

// A link left queued (the connection was busy when it came) opens at the next Refresh.
TEST_F(ShellTest, RefreshOpensQueuedLinks)
{
    ClientController& main = window();
    login();
    main.pendingGetURLs() << QStringLiteral("x-vellox://127.0.0.1/Contents/Projects/");
    main.dispatch(QStringLiteral("onRefresh"));
    EXPECT_TRUE(main.pendingGetURLs().isEmpty()) << "the queued link stayed queued";
    EXPECT_TRUE(VelLox::Test::waitUntil([&] {
        SidebarNavigationViewController* tab = main.selectedTab();
        const auto root = tab && tab->dataSource() ? tab->dataSource()->rootDavObject() : nullptr;
        return root && root->baseName() == QLatin1String("Projects");
    }));
}

TEST_F(ShellTest, ServerErrorsWhileConnectedOrAfterTheConnectionDropped)
{
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    const QVariantMap plain{{Gui::DavClientErrorKey_TITLE, "Upload failed"},
                            {Gui::DavClientErrorKey_DESCRIPTION, "The folder is full"},
                            {Gui::DavClientErrorKey_TECHINFO, "507 Insufficient Storage"}};
    const auto before = m_test.alerts().requests().size();
    // Details chosen: a second alert with the technical text.
    m_test.alerts().answer({1, false, {}});
    m_test.alerts().answer({0, false, {}});
    main.handleServerError(server.get(), plain);
    ASSERT_EQ(m_test.alerts().requests().size(), before + 2);
    EXPECT_EQ(m_test.alerts().requests()[before].title, "Upload failed");
    EXPECT_EQ(m_test.alerts().requests()[before].buttons, QStringList({"OK", "Details"}));
    EXPECT_EQ(m_test.alerts().requests()[before + 1].message, "507 Insufficient Storage");
    // Another connection's error is not this window's business.
    main.handleServerError(&main, plain);
    EXPECT_EQ(m_test.alerts().requests().size(), before + 2);
}

// The errors of a selected server whose connection dropped. The tab restored for it reads its folder with the
// remembered password, which makes the connection live: the test waits for that read and drops the
// connection itself, so the errors arrive with the connection down whatever the read's timing.
TEST_F(ShellTest, LostConnectionErrorsByCode)
{
    struct Case
    {
        const char* name;
        int code;
        int http;
        bool alert;
        QString detailsStart;
    };
    const Case cases[] = {
        {"network error", 9, 0, false, {}},
        {"code 2 with 401", 2, 401, false, {}},
        {"code 1 with 401", 1, 401, true, "The most likely causes are:\n* The Server has timed you out"},
        {"other error", 1, 500, true, "Broken\n\ntech"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ClientController& main = window();
        const auto server = addServer(QStringLiteral("Dropped"));
        main.setSelectedServer(server);
        // The tab asks for its read once its activation has been served.
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        ASSERT_TRUE(server->nonBlockingWaitAllWithWarnAfter(20));
        std::atomic<bool> dropped = false;
        server->client()->getConnection()->asyncDisconnect(
            [&](const boost::system::error_code&) { dropped = true; });
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return dropped.load(); }));
        ASSERT_FALSE(main.isConnected());
        const auto before = m_test.alerts().requests().size();
        if (row.alert) {
            m_test.alerts().answer({1, false, {}});
            m_test.alerts().answer({0, false, {}});
        }
        main.handleServerError(server.get(), {{Gui::DavClientErrorKey_DAVCLIENTERRORCODE, row.code},
                                              {Gui::DavClientErrorKey_HTTPERRORCODE, row.http},
                                              {Gui::DavClientErrorKey_DESCRIPTION, "Broken"},
                                              {Gui::DavClientErrorKey_TECHINFO, "tech"}});
        const auto& asked = m_test.alerts().requests();
        ASSERT_EQ(asked.size(), before + (row.alert ? 2 : 0));
        if (row.alert) {
            EXPECT_EQ(asked[before].title, "You have lost your connection.");
            // Escape and the window's close button answer OK, not Details.
            const auto ending = VelLox::Test::endingAnswers(asked[before]);
            EXPECT_EQ(ending.escape, 0);
            EXPECT_EQ(ending.close, 0);
            EXPECT_TRUE(asked[before + 1].message.startsWith(row.detailsStart))
                << asked[before + 1].message.toStdString();
            EXPECT_EQ(main.selectedServer(), nullptr);
            EXPECT_EQ(main.findChild<QLabel*>(QStringLiteral("statusMessage"))->text(), "Error!");
        } else {
            EXPECT_EQ(main.selectedServer(), server);
        }
        main.setSelectedServer(nullptr);
        m_window.reset();
    }
}

TEST_F(ShellTest, TabLimitRestoreCloseOthersAndEmptyDataSource)
{
    m_test.userDefaults().setValue(QStringLiteral("MaxTabCount"), 15);
    ClientController& main = window();
    login();
    while (main.tabs().size() < 15)
        ASSERT_NE(main.addServerTab(), nullptr);
    m_test.alerts().answer({0, false, {}});
    EXPECT_EQ(main.addServerTab(), nullptr);
    EXPECT_EQ(m_test.alerts().requests().back().title, "Unable to add any more tabs");
    EXPECT_EQ(m_test.alerts().requests().back().message,
              "You already have 15 tabs open and cannot open any more without closing some first");
    EXPECT_EQ(main.tabs().size(), 15);
    VelLox::Test::grabToPng(&main, QStringLiteral("tabs"));

    // Twenty saved tabs come back as fifteen, silently, the first selected.
    auto* persistence = qobject_cast<Gui::TabPersistence*>(
        main.selectedServer()->manager(Gui::GuiDavClient::Manager::TabPersistence));
    ASSERT_NE(persistence, nullptr);
    QList<Gui::LocationHistoryPtr> saved;
    const auto contents = main.selectedServer()->contentsFolder();
    for (int i = 0; i < 20; ++i) {
        auto history = std::make_shared<Gui::LocationHistory>();
        history->pushLocation(Gui::Location::locationWithFolder(contents));
        saved << history;
    }
    persistence->setTabs(saved);
    const auto alertsBefore = m_test.alerts().requests().size();
    main.restoreTabs();
    EXPECT_EQ(main.tabs().size(), 15);
    EXPECT_EQ(m_test.alerts().requests().size(), alertsBefore);
    EXPECT_EQ(main.tabBar()->currentIndex(), 0);
    EXPECT_TRUE(main.tabs().front()->isActive());

    // Close Other Tabs on the third of five.
    while (main.tabs().size() > 5)
        main.closeTab(main.tabs().size() - 1);
    SidebarNavigationViewController* third = main.tabs().at(2);
    main.onCloseOtherTabs(2);
    ASSERT_EQ(main.tabs().size(), 1);
    EXPECT_EQ(main.tabs().front(), third);

    // The selected tab with nothing left to show goes.
    main.tabBar()->setCurrentIndex(0);
    main.addServerTab();
    ASSERT_EQ(main.tabs().size(), 2);
    SidebarNavigationViewController* shown = main.selectedTab();
    ASSERT_TRUE(shown->isActive());
    main.sidebarDataSourceChanged(shown, nullptr);
    EXPECT_EQ(main.tabs().size(), 1);
    EXPECT_FALSE(main.tabs().contains(shown));
}

// With searches in a new tab, a search opens on the folder the tab shows, not on a folder selected in it;
// at the tab limit it goes nowhere: the tab shown keeps its folder.
TEST_F(ShellTest, ASearchInANewTabTakesTheTabsFolderAndNothingHappensAtTheLimit)
{
    m_test.userDefaults().setValue(QStringLiteral("MaxTabCount"), 3);
    ClientController& main = window();
    login();
    Gui::PreferenceController::setSearchesInTab(true);
    const auto guard = qScopeGuard([] { Gui::PreferenceController::setSearchesInTab(false); });
    SidebarNavigationViewController* first = main.selectedTab();
    ASSERT_TRUE(first);
    ViewPaneController* pane = first->contentViewController();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->container() && pane->rows().rowCount() > 0; }));
    const auto shown = pane->container();
    const auto projects = main.selectedServer()->davObjectFromUrl(QStringLiteral("/Contents/Projects/"));
    ASSERT_TRUE(projects);
    pane->selectDavObject(projects);
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] { return pane->selectedObjects().size() == 1 && pane->selectedObjects().front()->url() == projects->url(); }));
    QLineEdit* field = main.configMenus().quickSearch().searchField();
    field->setText(QStringLiteral("plan"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return main.tabs().size() == 2; }));
    SidebarNavigationViewController* searched = main.selectedTab();
    ASSERT_NE(searched, first);
    ASSERT_TRUE(searched->contentViewController()->container());
    EXPECT_EQ(searched->contentViewController()->container()->url(), shown->url());

    ASSERT_NE(main.addServerTab(), nullptr);
    ASSERT_EQ(main.tabs().size(), 3);
    SidebarNavigationViewController* last = main.selectedTab();
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] { return last->dataSource() && !last->dataSource()->isSearch(); }));
    const auto asked = m_test.alerts().requests().size();
    m_test.alerts().answer({0, false, {}});
    field->setText(QStringLiteral("budget"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(m_test.alerts().requests().size(), asked + 1);
    EXPECT_EQ(m_test.alerts().requests().back().title, "Unable to add any more tabs");
    EXPECT_EQ(main.tabs().size(), 3);
    EXPECT_EQ(main.selectedTab(), last);
    EXPECT_FALSE(last->dataSource()->isSearch()) << "the search replaced the tab shown";
}

TEST_F(ShellTest, ATabShowsItsCloseButtonOnlyWhileThePointerIsOverIt)
{
    ClientController& main = window();
    login();
    ASSERT_NE(main.addServerTab(), nullptr);
    QTabBar* bar = main.tabBar();
    ASSERT_EQ(bar->count(), 2);
    const auto shown = [bar] {
        QList<bool> visible;
        for (int index = 0; index < bar->count(); ++index)
            visible << static_cast<TabCloseButton*>(bar->tabButton(index, QTabBar::RightSide))->isShown();
        return visible;
    };
    QCursor::setPos(main.mapToGlobal(QPoint(-500, -500)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_EQ(shown(), (QList<bool>{false, false}));

    const QPoint second = bar->tabRect(1).center();
    QHoverEvent hover(QEvent::HoverMove, second, bar->mapToGlobal(second), second);
    QApplication::sendEvent(bar, &hover);
    EXPECT_EQ(shown(), (QList<bool>{false, true}));
    VelLox::Test::grabToPng(&main, QStringLiteral("tab-close-button-on-hover"));

    // Leaving the bar hides it again; a tab added meanwhile shows none.
    QApplication::sendEvent(bar, &leave);
    EXPECT_EQ(shown(), (QList<bool>{false, false}));
    ASSERT_NE(main.addServerTab(), nullptr);
    EXPECT_EQ(shown(), (QList<bool>{false, false, false}));
}

// A short name on an inactive tab: the button the pointer brings up has a place of its own beside the name,
// so a click on the name selects the tab and does not close it; a click on the button closes it.
TEST_F(ShellTest, AShortTabsCloseButtonLeavesItsNameToClick)
{
    ClientController& main = window();
    login();
    ASSERT_NE(main.addServerTab(), nullptr);
    QTabBar* bar = main.tabBar();
    bar->setCurrentIndex(0);
    bar->setTabText(1, QStringLiteral("A"));
    QCoreApplication::processEvents();
    // Where the name is drawn: after the tab's left padding.
    const int nameWidth = bar->fontMetrics().horizontalAdvance(QStringLiteral("A"));
    const QPoint name(bar->tabRect(1).left() + bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar) / 2 +
                          nameWidth / 2,
                      bar->tabRect(1).center().y());
    QHoverEvent hover(QEvent::HoverMove, name, bar->mapToGlobal(name), name);
    QApplication::sendEvent(bar, &hover);
    const QPointer<TabCloseButton> close = qobject_cast<TabCloseButton*>(bar->tabButton(1, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isShown());
    VelLox::Test::grabToPng(bar, QStringLiteral("short-tab-close-button"));
    EXPECT_GE(bar->tabRect(1).width(), close->width() + nameWidth + 4)
        << "the tab has no room for both its name and its close button";
    EXPECT_FALSE(close->geometry().contains(name)) << "the close button covers the tab's name";

    // Through the window, as a person clicks: the widget under the point takes it.
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, bar->mapTo(&main, name));
    ASSERT_EQ(bar->count(), 2) << "a click on the name closed the tab";
    EXPECT_EQ(bar->currentIndex(), 1);
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return bar->count() == 1; })) << "the close button left the tab";
}

// While the inactivity lock is up the window shows nothing of the session: the title bar names no folder and
// the status bar is hidden; both come back with the right password.
TEST_F(ShellTest, TheLockHidesTheFolderInTheTitleAndTheStatusBar)
{
    ClientController& main = window();
    login();
    ASSERT_EQ(main.windowTitle(), "Contents");
    auto* bottom = main.findChild<QWidget*>(QStringLiteral("bottomBox"));
    ASSERT_NE(bottom, nullptr);
    ASSERT_TRUE(bottom->isVisibleTo(&main));
    main.session().onUserInactive(main.session().inactivityController());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return main.session().unlockWindow() != nullptr; }));
    UnlockPopup* popup = main.session().unlockWindow();
    EXPECT_EQ(main.windowTitle(), main.appName()) << "the locked window's title";
    EXPECT_TRUE(main.windowFilePath().isEmpty());
    EXPECT_FALSE(bottom->isVisibleTo(&main)) << "the status bar is readable under the lock";
    // A folder shown again meanwhile (a refresh) stays out of the title.
    main.updateTitleWithDavObject(main.selectedServer()->contentsFolder());
    EXPECT_EQ(main.windowTitle(), main.appName());

    popup->findChild<QLineEdit*>(QStringLiteral("passwordTextField"))->setText(QStringLiteral("alice"));
    popup->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return main.session().unlockWindow() == nullptr; }));
    EXPECT_EQ(main.windowTitle(), "Contents");
    EXPECT_TRUE(bottom->isVisibleTo(&main));
    main.session().inactivityController().setEnabled(false);
}

// An Advanced Search tab's column chooser lists the columns its table shows; the window that adds a column
// names the search results, not a folder.
TEST_F(ShellTest, ASearchTabsColumnChooserListsWhatItsTableShows)
{
    ClientController& main = window();
    login();
    main.dispatch(QStringLiteral("onNewQuery"));
    SidebarNavigationViewController* tab = main.selectedTab();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return tab->dataSource() && tab->dataSource()->isSearch(); }));
    auto source = std::dynamic_pointer_cast<SearchDataSource>(tab->dataSource());
    ASSERT_TRUE(source);
    AdvancedSearchController* panel = source->searchControls();
    ViewPaneController* pane = tab->contentViewController();
    const auto headers = [&] {
        QStringList names;
        const QAbstractItemModel* model = pane->contentPane()->model();
        for (int column = 0; column < model->columnCount(); ++column)
            if (const QString name = model->headerData(column, Qt::Horizontal).toString(); !name.isEmpty())
                names << name;
        return names;
    };
    const auto chosen = [&] {
        QStringList names;
        for (const auto& definition : panel->defController().columns().items())
            names << definition->displayName();
        return names;
    };
    ASSERT_FALSE(chosen().isEmpty());
    EXPECT_EQ(headers(), chosen()) << "the chooser lists other columns than the table shows";

    panel->onChooseColumns();
    auto* sheet = main.findChild<ChooseColumnsController*>();
    ASSERT_NE(sheet, nullptr);
    auto* list = sheet->findChild<SetTagsController*>();
    ASSERT_NE(list, nullptr);
    // The window that adds a column is about the search.
    list->onAddOrDeleteTag(0);
    auto* adding = sheet->findChild<Gui::TemplateMaintenancePopupController*>();
    ASSERT_NE(adding, nullptr);
    EXPECT_EQ(adding->windowTitle(), "Add Column to the Search Results...");
    adding->reject();
    delete adding;
    sheet->reject();
}

// The status bar's busy line shows while a search runs, not over a new, empty query that nothing runs.
TEST_F(ShellTest, TheBusyLineShowsOnlyWhileTheSearchRuns)
{
    ClientController& main = window();
    login();
    auto* busy = main.findChild<QProgressBar*>(QStringLiteral("mainProgressIndicator"));
    ASSERT_NE(busy, nullptr);
    SidebarNavigationViewController* tab = main.selectedTab();
    ViewPaneController* pane = tab->contentViewController();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->container() && !busy->isVisibleTo(&main); }));
    main.dispatch(QStringLiteral("onNewQuery"));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return tab->dataSource() && tab->dataSource()->isSearch(); }));
    auto source = std::dynamic_pointer_cast<SearchDataSource>(tab->dataSource());
    ASSERT_TRUE(source);
    QCoreApplication::processEvents();
    EXPECT_FALSE(source->searchResults()->hasStarted());
    EXPECT_FALSE(busy->isVisibleTo(&main)) << "the empty query shows a busy line";
    VelLox::Test::grabToPng(&main, QStringLiteral("empty-advanced-search"));

    AdvancedSearchController* panel = source->searchControls();
    auto criteria = DavClient::SavedSearch::create();
    criteria->addCriteria(WebDAV::PropertyNames::QuickSearch,
                          DavClient::QuickSearchCriteriaData::create("plan"));
    panel->setSearchCriteria(criteria);
    ASSERT_TRUE(panel->runButton()->isEnabled());
    QTest::mouseClick(panel->runButton(), Qt::LeftButton);
    if (source->searchResults()->isRunning())
        EXPECT_TRUE(busy->isVisibleTo(&main)) << "the running search shows no busy line";
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] { return source->searchResults()->hasStarted() && !source->searchResults()->isRunning(); }));
    EXPECT_FALSE(busy->isVisibleTo(&main)) << "the busy line stays after the search";
}

// Every control of the signed-in main window a person can reach has a name a screen reader says: the
// lists, the sidebar, the buttons of the detail bar, Back and Forward, the quick search, the connection
// lamp; a combo box is named for what it chooses, not after its value.
TEST_F(ShellTest, EveryControlOfTheMainWindowHasAName)
{
    ClientController& main = window();
    login();
    QCoreApplication::processEvents();
    QStringList unnamed;
    for (QWidget* widget : main.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&main) || widget->window() != &main)
            continue;
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             widget->objectName() == QLatin1String("bottomServerStatusView");
        if (!control || qobject_cast<QAbstractItemView*>(widget->parentWidget()))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        auto* combo = qobject_cast<QComboBox*>(widget);
        if (name.trimmed().isEmpty() || (combo && name == combo->currentText()))
            unnamed << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                       widget->objectName());
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

TEST_F(ShellTest, TitlesFollowTheShownFolder)
{
    ClientController& main = window();
    login();
    EXPECT_EQ(main.windowTitle(), "Contents");
    main.updateTitleWithDavObject(main.selectedServer()->root());
    EXPECT_EQ(main.windowTitle(), "VelLox Client - 127.0.0.1");
    main.updateTitleWithDavObject(nullptr);
    EXPECT_EQ(main.windowTitle(), "VelLox Client - 127.0.0.1");
}

TEST_F(ShellTest, ValidationMasterSwitchSheetAndTrashTitle)
{
    ClientController& main = window();
    login();
    int runs = 0;
    for (const char* identifier : {"onDelete", "onRename", "onView", "onCheckout"})
        main.commands().add(
            Gui::Command{identifier, identifier, {}, [&runs](Gui::GuiActionController* controller) {
                             return std::make_shared<AlwaysAction>(controller, &runs);
                         }});
    QAction* remove = main.menuAction(QStringLiteral("onDelete"));
    QAction* rename = main.menuAction(QStringLiteral("onRename"));
    EXPECT_TRUE(main.validateMenuItem(remove));
    EXPECT_EQ(remove->text(), "Move to Trash");
    EXPECT_TRUE(main.validateMenuItem(rename));

    // The reconnection banner turns the master switch off: every validated item is disabled.
    main.setReconnectingVisible(true);
    main.setToolbarEnabled(false);
    for (const char* identifier : {"onDelete", "onRename", "onView", "onCheckout", "onRefresh", "onBack"})
        EXPECT_FALSE(main.validateMenuItem(main.menuAction(QString::fromLatin1(identifier)))) << identifier;
    main.dispatch(QStringLiteral("onDelete"));
    EXPECT_EQ(runs, 0);
    VelLox::Test::grabToPng(&main, QStringLiteral("banner"));
    main.setToolbarEnabled(true);
    main.setReconnectingVisible(false);

    // An open sheet holds every command.
    QDialog sheet(&main);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    EXPECT_FALSE(main.validateMenuItem(rename));
    sheet.hide();
    EXPECT_TRUE(main.validateMenuItem(rename));

    // A command without a registration stays disabled; a shortcut runs only a validated command.
    EXPECT_FALSE(main.validateMenuItem(main.menuAction(QStringLiteral("onCheckin"))));
    main.dispatch(QStringLiteral("onRename"));
    EXPECT_EQ(runs, 1);
}

// Advanced Search is offered only to a user whom the server lets run advanced queries: in the menu, on the
// toolbar and through the search field's menu, which goes through the same validation.
TEST_F(ShellTest, AdvancedSearchFollowsTheUsersQueryRight)
{
    ClientController& main = window();
    for (const auto& [user, allowed] : {std::pair{"alice", true}, std::pair{"viewer", false}}) {
        login(QString::fromLatin1(user), QString::fromLatin1(user));
        QAction* item = main.menuAction(QStringLiteral("onNewQuery"));
        ASSERT_NE(item, nullptr) << "the main menu has no Advanced Search item";
        EXPECT_EQ(main.validateMenuItem(item), allowed) << user;
        auto* button = main.toolbar().item(QStringLiteral("advancedSearch"));
        ASSERT_NE(button, nullptr);
        button->validate();
        EXPECT_EQ(button->isEnabled(), allowed) << user;
        main.dispatch(QStringLiteral("onNewQuery"));
        const auto searching = [&] {
            SidebarNavigationViewController* tab = main.selectedTab();
            return tab && tab->dataSource() && tab->dataSource()->isSearch();
        };
        if (allowed) {
            EXPECT_TRUE(VelLox::Test::waitUntil(searching)) << user;
        } else {
            QCoreApplication::processEvents();
            EXPECT_FALSE(searching()) << user;
        }
        main.onDisconnectServer();
        main.waitForBackgroundDisconnects();
    }
}

// The application's icon carries the number of changed working copies, and of new local files too while the
// monitor watches those; it follows the notifications of the connection's file monitor and nothing else.
TEST_F(ShellTest, TheIconCountsChangedAndNewLocalFiles)
{
    EXPECT_EQ(ClientController::badgeCount(12, 3, 2), 5);
    EXPECT_EQ(ClientController::badgeCount(1, 3, 2), 3);
    EXPECT_EQ(ClientController::badgeCount(0, 3, 2), 0);

    ClientController& main = window();
    login();
    auto* monitor = qobject_cast<Gui::LocalFileMonitor*>(
        main.selectedServer()->manager(Gui::GuiDavClient::Manager::LocalFileMonitor));
    ASSERT_NE(monitor, nullptr);
    const QString name = Gui::LocalFileMonitor::notificationName();
    m_test.notifications().badge = -1;
    m_test.notificationCenter().post({name, &main, {}});
    EXPECT_EQ(m_test.notifications().badge, -1) << "a notification of something else set the count";
    m_test.notificationCenter().post({name, monitor, {}});
    EXPECT_EQ(m_test.notifications().badge,
              ClientController::badgeCount(PreferenceController::monitorOption(), monitor->changedCount(),
                                           monitor->filesCreatedCount()));
}

// The window's Refresh makes the next Create Document from Master read the master folders from the server
// again, so that masters added or removed there since the first run are offered as they are now.
TEST_F(ShellTest, RefreshMakesTheNextMasterDocumentRunReadTheMastersAgain)
{
    ClientController& main = window();
    login();
    CreateDocumentFromMaster& create = main.createDocument();
    // The command is offered once the login's question on master documents has been answered.
    ASSERT_TRUE(answeredOnMasters(create));
    create.onCreateDocument();
    ASSERT_TRUE(
        VelLox::Test::waitUntil([&] { return !create.downloadProcessor(); }, std::chrono::seconds(20)));
    ASSERT_FALSE(create.documentTemplatesNeeded());
    if (DocumentTemplatesController* chooser = create.docTemplatesController();
        chooser && chooser->isVisible())
        chooser->onClose();

    main.dispatch(QStringLiteral("onRefresh"));
    EXPECT_TRUE(create.documentTemplatesNeeded()) << "the next run would offer the masters read before";
}

// The create-document item follows the server's answer on master documents, asked at each login without
// holding the window, and is hidden once disconnected.
TEST_F(ShellTest, CreateDocumentItemIsShownExactlyWhileTheServerKeepsMasters)
{
    ClientController& main = window();
    auto* item = main.findChild<QAction*>(QStringLiteral("onCreateDocument"));
    ASSERT_TRUE(item);
    auto* menu = qobject_cast<QMenu*>(item->associatedObjects().value(0));
    ASSERT_TRUE(menu);
    CreateDocumentFromMaster& create = main.createDocument();
    const auto answered = [&] { return answeredOnMasters(create); };

    login();
    ASSERT_TRUE(answered());
    EXPECT_TRUE(item->isVisible());
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(item->isVisible());
    Q_EMIT menu->aboutToHide();

    main.disconnectServer(main.selectedServer());
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(item->isVisible()) << "offered while disconnected";
    Q_EMIT menu->aboutToHide();

    // The administrator moves the masters away, and back at the end: the server is shared by the suite.
    auto admin = std::make_shared<Net::HttpClientConnection>();
    admin->init(Net::URL(s_emulator->baseUrl()), "admin", "admin", true);
    const Net::URL masters(s_emulator->baseUrl() + "VelLoxConfig/MasterDocuments/");
    const Net::URL away(s_emulator->baseUrl() + "VelLoxConfig/MastersAway/");
    DavClient::ClientMOVE::send(admin, masters, away);
    const auto restore = qScopeGuard([&] { DavClient::ClientMOVE::send(admin, away, masters); });
    login();
    ASSERT_TRUE(answered());
    EXPECT_FALSE(item->isVisible()) << "offered by a server without master documents";
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(item->isVisible());
    Q_EMIT menu->aboutToHide();
}

// The toolbar's Create button waits for the background answer on master documents: disabled while that
// answer is held at the server, without the validation or a run asking the server itself, and enabled by
// the answer's arrival alone.
TEST_F(ShellTest, TheCreateButtonFollowsTheAnswerOnMastersWithoutAskingItself)
{
    ClientController& main = window();
    ClientToolBarController& toolbar = main.toolbar();
    auto* create = toolbar.item(QStringLiteral("createdocument"));
    ASSERT_TRUE(create);
    ASSERT_TRUE(toolbar.itemIdentifiers().contains("createdocument"));
    CreateDocumentFromMaster& masters = main.createDocument();
    const auto answered = [&] { return answeredOnMasters(masters); };
    login();
    ASSERT_TRUE(answered());
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return create->isEnabled(); }, std::chrono::seconds(10)));

    // An answer from what the connection already holds changes no object: its arrival alone validates.
    masters.refreshDocumentTemplates();
    main.validateToolbar();
    EXPECT_FALSE(create->isEnabled()) << "offered while the answer was awaited";
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return create->isEnabled(); }, std::chrono::seconds(10)))
        << "the answer did not validate the button again";

    // The next question reads the masters folder again, and the server holds that read.
    const auto folder =
        main.selectedServer()->client()->findKnownCollection(Extension::getDocumentTemplatesFolderUrl());
    ASSERT_TRUE(folder);
    folder->setNeedUpdate();
    s_emulator->addFault(
        fault("hold", "PROPFIND", Extension::getDocumentTemplatesFolderUrl().str(), 200, 60));
    const auto release = qScopeGuard([] { s_emulator->releaseHeld(); });
    main.dispatch(QStringLiteral("onRefresh"));
    ASSERT_FALSE(masters.supported().has_value());
    main.validateToolbar();
    EXPECT_FALSE(masters.supported().has_value()) << "the validation asked the server itself";
    EXPECT_FALSE(create->isEnabled()) << "offered before the server said it keeps masters";
    masters.onCreateDocument();
    EXPECT_FALSE(masters.supported().has_value()) << "the run asked the server itself";
    EXPECT_FALSE(masters.downloadProcessor());

    // Released until answered: a release that comes before the read has reached the server holds nothing.
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] {
            s_emulator->releaseHeld();
            return masters.supported().has_value();
        },
        std::chrono::seconds(20)));
    EXPECT_TRUE(masters.supported().value());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return create->isEnabled(); }, std::chrono::seconds(10)))
        << "the answer did not validate the button again";
}

// Each press of a toolbar item is logged with the label it shows, and the count of the toolbar's items is
// logged when asked for.
TEST_F(ShellTest, ToolbarClicksAndTheItemCountAreLogged)
{
    m_test.userDefaults().setValue(QStringLiteral("Logging"), 3);
    ClientController& main = window();
    ClientToolBarController& toolbar = main.toolbar();
    VelLox::Test::LogCapture log;
    auto* chooser = static_cast<Gui::ImageToolbarItem*>(toolbar.item(QStringLiteral("chooseserver")));
    ASSERT_TRUE(chooser && chooser->button()->isEnabled());
    QTest::mouseClick(chooser->button(), Qt::LeftButton);
    EXPECT_TRUE(log.coreContains("toolbar clicked: Connect"));
    ASSERT_TRUE(main.connectDialog().isVisible()) << "the click did not reach the chooser";
    main.connectDialog().onCancel();

    const int items = toolbar.count();
    EXPECT_GT(items, 20);
    EXPECT_TRUE(log.coreContains(fmt::format("toolbar count {}", items)));
}

// Under a dark palette the toolbar's drawings and the start screen's "VelLox" word are drawn in light inks:
// the dark blue strokes were lost on the dark toolbar, the word on the black window.
TEST_F(ShellTest, ToolbarDrawingsAndTheLogoStandOutOnADarkPalette)
{
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    // The mean lightness of the picture's drawn pixels, 0 to 1.
    const auto inkLightness = [](const QImage& picture, const QRect& part) {
        double sum = 0;
        int drawn = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                if (colour.alpha() > 128) {
                    sum += colour.lightnessF();
                    ++drawn;
                }
            }
        return drawn ? sum / drawn : 1.0;
    };
    {
        ClientController& main = window();
        auto* bar = main.findChild<QToolBar*>();
        ASSERT_TRUE(bar);
        int checked = 0;
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            // The toolbar's own overflow arrow is the style's.
            if (button->icon().isNull() || !button->isVisibleTo(&main) ||
                button->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const QImage picture = button->icon().pixmap(button->iconSize()).toImage();
            EXPECT_GE(inkLightness(picture, picture.rect()), 0.5) << button->objectName().toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 5);
        auto* logo = main.findChild<QLabel*>(QStringLiteral("logo"));
        ASSERT_TRUE(logo);
        const QImage picture = logo->pixmap().toImage();
        // The word under the square: the lowest sixth of the picture.
        const QRect word(0, picture.height() * 5 / 6, picture.width(), picture.height() / 6);
        EXPECT_GE(inkLightness(picture, word), 0.5);
        VelLox::Test::grabToPng(&main, QStringLiteral("main-window-dark"));
    }
}

// Coming back to the client tests the connection at once rather than at the heartbeat's next tick, which
// here is an hour away.
TEST_F(ShellTest, ComingBackToTheClientTestsTheConnection)
{
    loginWithHeartbeat({std::chrono::hours(1), std::chrono::hours(1)});
    const auto heartbeat = m_window->session().heartbeat();
    ASSERT_TRUE(heartbeat);
    ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    heartbeat->setOnlineStatus(HeartbeatManager::Offline);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return heartbeat->onlineStatus() == HeartbeatManager::Online; },
                                        std::chrono::seconds(10)))
        << "the connection was not tested when the client became active";
}

// Add Server while a server stays connected: the new login is watched by a heartbeat of its own (the first
// server's would show its banner over the new tabs and its Exit would leave the new server) and its reports
// are listed from its own connection.
TEST_F(ShellTest, AddServerWhileConnectedWatchesAndListsTheNewServer)
{
    loginWithHeartbeat({std::chrono::hours(1), std::chrono::hours(1)});
    ClientController& main = *m_window;
    const auto first = main.selectedServer();
    ASSERT_TRUE(main.session().heartbeat());
    ASSERT_EQ(main.session().heartbeat()->connection(), first);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return main.configMenus().reportListing() != nullptr; },
                                        std::chrono::seconds(20)));

    addSecondServer(main, m_test.alerts());
    ASSERT_FALSE(HasFatalFailure());
    const auto second = main.selectedServer();
    ASSERT_TRUE(main.session().heartbeat());
    EXPECT_EQ(main.session().heartbeat()->connection(), second) << "the first server's heartbeat stayed";
    EXPECT_TRUE(VelLox::Test::waitUntil(
        [&] {
            const ReportController* listing = main.configMenus().reportListing();
            return listing && listing->connection() == second.get();
        },
        std::chrono::seconds(20)))
        << "the reports are listed from the first server";
    first->disconnect();
}

// Add Server while a read of the first server's reports folder is still under way (held behind the first
// connection's queue): the menu never offers the first server's reports on the new one, neither at the
// login nor once the first read ends; it lists the new server's own.
TEST_F(ShellTest, AddServerWhileTheFirstServersReportsAreReadListsOnlyTheNewOnes)
{
    ClientController& main = window();
    login();
    ConfigMenus& menus = main.configMenus();
    const auto first = main.selectedServer();
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] { return menus.reportListing() && !menus.reportsReadOutstanding() && menus.reportsItem()->isVisible(); },
        std::chrono::seconds(20)));
    auto gate = std::make_unique<VelLox::Test::QueueGate>(*first);
    main.validateToolbar();
    ASSERT_TRUE(menus.reportsReadOutstanding());
    addSecondServer(main, m_test.alerts());
    ASSERT_FALSE(HasFatalFailure());
    const auto second = main.selectedServer();
    const auto notTheFirsts = [&] {
        const ReportController* listing = menus.reportListing();
        return !menus.reportsItem()->isVisible() || (listing && listing->connection() == second.get());
    };
    // The new login has let go of the first server's listing once that listing is gone.
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] { return !menus.reportListing() || menus.reportListing()->connection() != first.get(); },
        std::chrono::seconds(20)));
    EXPECT_TRUE(notTheFirsts()) << "the first server's reports at the new login";
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] {
            const ReportController* listing = menus.reportListing();
            return listing && listing->connection() == second.get() && menus.reportsItem()->isVisible();
        },
        std::chrono::seconds(20)))
        << "the new server's reports are not listed while the first server's read waits";
    gate.reset();
    ASSERT_TRUE(first->nonBlockingWaitAllWithWarnAfter(20));
    QCoreApplication::processEvents();
    EXPECT_TRUE(notTheFirsts()) << "the first server's read, ended, took the menu";
    EXPECT_FALSE(menus.reportFiles().isEmpty());
    first->disconnect();
}

// A request the network cut turns the status dot and shows the banner at once, not at the heartbeat's next
// tick (here an hour away); once the server answers again the banner goes and the bottom bar no longer
// tells of the loss.
TEST_F(ShellTest, ACutRequestShowsTheLossAtOnceAndTheReconnectionClearsIt)
{
    loginOnline(std::chrono::milliseconds(100));
    ASSERT_FALSE(HasFatalFailure());
    ClientController& main = *m_window;
    const auto server = main.selectedServer();
    const auto heartbeat = main.session().heartbeat();
    ASSERT_TRUE(main.isServerStatusConnected());
    auto* status = main.findChild<QLabel*>(QStringLiteral("statusMessage"));

    s_emulator->pauseListening(6);
    m_test.alerts().answer({0, false, {}});
    // The core reports a request the network cut; the connection has not noticed yet.
    server->onUpdateError(DavClient::DavClientException(DavClient::NetworkError, "Connection refused", ""));
    ASSERT_TRUE(
        VelLox::Test::waitUntil([&] { return !main.isServerStatusConnected(); }, std::chrono::seconds(5)))
        << "the status dot stayed green after a request the network cut";
    EXPECT_TRUE(main.isReconnectingVisible());
    EXPECT_EQ(status->text(), "There was a problem with the network connection to the VelLox server");

    ASSERT_TRUE(
        VelLox::Test::waitUntil([&] { return !main.isReconnectingVisible(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(main.isServerStatusConnected());
    EXPECT_TRUE(status->isHidden() || status->text().isEmpty()) << status->text().toStdString();
}

// A server restarted since the last request knows the login no more: the refresh's read is refused, the
// heartbeat signs in again at its first try, and the refused read goes out again, so the one F5 shows what
// the server holds. A second reader refused on another thread, whose report comes after the new login,
// leaves that login working.
TEST_F(ShellTest, ARestartedServersRefusedRefreshIsSentAgainAfterTheNewLogin)
{
    loginOnline(std::chrono::milliseconds(200));
    ASSERT_FALSE(HasFatalFailure());
    ClientController& main = *m_window;
    const auto server = main.selectedServer();
    const auto heartbeat = main.session().heartbeat();
    m_test.alerts().answer({0, false, {}});

    s_emulator->forgetLogins();
    s_emulator->clearRequests();
    const auto readsOfContents = [&](int status) {
        int count = 0;
        for (const auto& request : s_emulator->requests())
            if (request.method == "PROPFIND" && request.target == "/Contents/" && request.status == status)
                ++count;
        return count;
    };
    QAction* refresh = main.menuAction(QStringLiteral("onRefresh"));
    ASSERT_TRUE(refresh && main.validateMenuItem(refresh));
    refresh->trigger();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return readsOfContents(207) > 0; }, std::chrono::seconds(20)))
        << "the refused read was not sent again: " << methods().join('\n').toStdString();
    EXPECT_GT(readsOfContents(401), 0) << "the restart was not met";
    EXPECT_TRUE(main.isConnected());
    EXPECT_FALSE(main.isReconnectingVisible());

    // The second reader's refusal reported late: the new login stays, and the next read reaches the server.
    server->client()->getConnection()->asyncDisconnectAfterRefusal([](const boost::system::error_code&) {});
    s_emulator->clearRequests();
    refresh->trigger();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return readsOfContents(207) > 0; }, std::chrono::seconds(20)))
        << "the login was stopped by the late refusal: " << methods().join('\n').toStdString();
    EXPECT_EQ(readsOfContents(401), 0);
}

// The password was changed in another client: the server refuses this one's requests and its new login.
// The login sheet comes over the window saying why, with the password field empty (the refused password
// is not sent again), and once the current one is given the window goes on with its tabs as they were.
TEST_F(ShellTest, APasswordChangedElsewhereIsAskedForOverTheWindow)
{
    loginOnline(std::chrono::milliseconds(200));
    ASSERT_FALSE(HasFatalFailure());
    ClientController& main = *m_window;
    const auto server = main.selectedServer();
    const auto heartbeat = main.session().heartbeat();
    const QString tabBefore = main.windowTitle();

    VelLox::Test::Emulator::Fault refused;
    refused.status = 401;
    refused.times = 0;
    s_emulator->addFault(refused);
    QAction* refresh = main.menuAction(QStringLiteral("onRefresh"));
    ASSERT_TRUE(refresh && main.validateMenuItem(refresh));
    refresh->trigger();
    ConnectDialogController& sheet = main.connectDialog();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return sheet.isVisible(); }, std::chrono::seconds(20)))
        << "no login sheet after the refusals";
    EXPECT_EQ(sheet.reason(), "The server no longer accepts the password of alice. It may have been changed "
                              "elsewhere: enter the current password to go on.");
    auto* password = sheet.findChild<QLineEdit*>(QStringLiteral("passwordField"));
    ASSERT_TRUE(password);
    EXPECT_TRUE(password->text().isEmpty());
    for (const auto& request : m_test.alerts().requests())
        EXPECT_NE(request.objectName, "connectionLost") << "the Retry/Exit question came";

    s_emulator->clearFaults();
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("alice"));
    m_test.alerts().answer({0, false, {}});
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return main.isConnected() && !sheet.isVisible(); },
                                        std::chrono::seconds(30)));
    EXPECT_EQ(main.selectedServer()->connectionName(), server->connectionName());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return main.windowTitle() == tabBefore; }, std::chrono::seconds(10)))
        << main.windowTitle().toStdString() << " after the new password, " << tabBefore.toStdString() << " before";
    EXPECT_TRUE(sheet.reason().isEmpty() || !sheet.isVisible());
}

TEST_F(ShellTest, ToolbarChooserIdentifiersAndMasterSwitch)
{
    EXPECT_EQ(ClientToolBarController::defaultItemIdentifiers().size(), 18);
    EXPECT_EQ(ClientToolBarController::allowedItemIdentifiers().size(), 29);
    EXPECT_FALSE(ClientToolBarController::allowedItemIdentifiers().contains("action"));
    EXPECT_FALSE(ClientToolBarController::allowedItemIdentifiers().contains("search"));

    ClientController& main = window();
    ClientToolBarController& toolbar = main.toolbar();
    EXPECT_EQ(toolbar.item(QStringLiteral("download")), nullptr);
    EXPECT_FALSE(toolbar.itemIdentifiers().contains("download"));
    VelLox::Test::grabToPng(toolbar.toolbar(), QStringLiteral("toolbar"));

    // No server: the button opens the add-server sheet.
    toolbar.onChoseServerButtonAction();
    ASSERT_TRUE(main.connectDialog().isVisible());
    EXPECT_EQ(main.serverList().getServerWithName(main.connectDialog().server()->connectionName()), nullptr);
    main.connectDialog().onCancel();

    // One server: the button opens its sheet.
    const auto one = addServer(QStringLiteral("One"));
    toolbar.onChoseServerButtonAction();
    ASSERT_TRUE(main.connectDialog().isVisible());
    EXPECT_EQ(main.connectDialog().server(), one);
    main.connectDialog().onCancel();

    // Two servers: a menu, last saved first, and no "Log me out" while not connected.
    addServer(QStringLiteral("Two"));
    toolbar.refreshServers();
    QStringList titles;
    for (QAction* entry : toolbar.dropDownMenu()->actions())
        titles << entry->text();
    EXPECT_EQ(titles, QStringList({"Two", "One"}));

    // The master switch disables every button and the chooser.
    toolbar.setEnabled(false);
    toolbar.validateVisibleItems();
    for (const QString& identifier : toolbar.itemIdentifiers()) {
        if (auto* item = toolbar.item(identifier)) {
            EXPECT_FALSE(item->isEnabled()) << identifier.toStdString();
        }
    }
}

// A long add shows what it has made while it runs: the listing of the receiving folder gains the new
// folder while an upload the server holds back keeps the run going. Cancel then ends the run once.
TEST_F(ShellTest, ALongAddShowsTheNewFolderInTheListingWhileItRuns)
{
    ClientController& main = window();
    login();
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString folder = local.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/later")));
    for (const QString& name :
         {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("later/held.txt")})
        ASSERT_TRUE(writeLocalFile(folder + QLatin1Char('/') + name, name.toUtf8()));
    stall("PUT", "/Contents/batch/later/held.txt", 20);
    // The suite's server is shared: what the add made goes again, once the window has signed out. The run's
    // end queues re-reads of the new folder: removed under a client still reading it, it would be reported
    // "Not Found".
    const auto removeAdded = qScopeGuard([this] {
        signOut();
        auto alice = std::make_shared<Net::HttpClientConnection>();
        alice->init(Net::URL(s_emulator->baseUrl()), "alice", "alice", true);
        DavClient::ClientDELETE::send(alice, Net::URL(s_emulator->baseUrl() + "Contents/batch/"));
    });
    auto* list = main.findChild<ContentOutlineView*>();
    ASSERT_NE(list, nullptr);
    const auto listed = [list](const QString& name) {
        QAbstractItemModel* model = list->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(QStringLiteral("Projects")); }, 10000));
    ASSERT_FALSE(listed(QStringLiteral("batch")));
    int ends = 0;
    std::optional<bool> ended;
    const auto invoker = startAdd(main, {folder}, [&](bool complete) {
        ++ends;
        ended = complete;
    });
    ASSERT_TRUE(invoker);
    QWidget* sheet = main.progressWindow().window();
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->isVisible(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed(QStringLiteral("batch")); }, 15000))
        << "the new folder is not listed while the add runs";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(ended.has_value()) << "the held upload keeps the run going";
    VelLox::Test::grabToPng(&main, QStringLiteral("long-add-listing"));
    // The end of the cancelled run names the file it did not send.
    m_test.alerts().answer({0, false, {}});
    sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value() && !sheet->isVisible(); }, 15000));
    EXPECT_FALSE(*ended);
    EXPECT_EQ(ends, 1);
    ASSERT_FALSE(m_test.alerts().requests().empty());
    EXPECT_TRUE(m_test.alerts().requests().back().message.contains("held.txt: not sent, the upload was cancelled"))
        << m_test.alerts().requests().back().message.toStdString();
}

// The toolbar's context menu offers its display modes, the current one ticked, off with the master switch;
// the mode chosen restyles every button and is kept for the next start.
TEST_F(ShellTest, ToolbarContextMenuChoosesTheDisplayMode)
{
    m_test.userDefaults().setValue(ClientToolBarController::displayModeKey(), 2);
    ClientController& main = window();
    ClientToolBarController& toolbar = main.toolbar();
    QToolBar* bar = toolbar.toolbar();
    const auto button = [&toolbar](const char* identifier) {
        return static_cast<Gui::ImageToolbarItem*>(toolbar.item(QString::fromLatin1(identifier)))->button();
    };
    EXPECT_EQ(toolbar.displayMode(), ClientToolBarController::IconOnly);
    EXPECT_EQ(button("refresh")->toolButtonStyle(), Qt::ToolButtonIconOnly);
    const auto openMenu = [bar] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), bar->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(bar, &event);
        QMenu* menu = bar->findChild<QMenu*>(QStringLiteral("toolbarContextMenu"));
        std::map<QString, QAction*> entries;
        if (menu)
            for (QAction* entry : menu->actions())
                entries[entry->text()] = entry;
        return std::make_pair(menu, entries);
    };

    toolbar.setEnabled(false);
    auto [disabledMenu, disabled] = openMenu();
    ASSERT_TRUE(disabledMenu);
    ASSERT_TRUE(disabled.count("Icon and Text") && disabled.count("Icon Only"));
    EXPECT_FALSE(disabled["Icon and Text"]->isEnabled());
    EXPECT_FALSE(disabled["Icon Only"]->isEnabled());
    ASSERT_TRUE(disabled.count("Customize Toolbar..."));
    EXPECT_FALSE(disabled["Customize Toolbar..."]->isEnabled())
        << "the palette is offered with the toolbar off";
    disabledMenu->close();
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [bar] { return !bar->findChild<QMenu*>(QStringLiteral("toolbarContextMenu")); }));
    toolbar.setEnabled(true);

    auto [menu, entries] = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(entries["Icon Only"]->isChecked());
    EXPECT_FALSE(entries["Icon and Text"]->isChecked());
    ASSERT_TRUE(entries["Icon and Text"]->isEnabled());
    EXPECT_TRUE(entries["Customize Toolbar..."]->isEnabled());
    entries["Icon and Text"]->trigger();
    menu->close();
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&toolbar] { return toolbar.displayMode() == ClientToolBarController::IconAndLabel; }));
    for (const char* identifier : {"refresh", "chooseserver", "checkin"})
        EXPECT_EQ(button(identifier)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << identifier;
    EXPECT_EQ(m_test.userDefaults().value(ClientToolBarController::displayModeKey()).toInt(), 1);
}

// The toolbar's paste menu runs each entry's own choice, without asking at the pointer: "All Versions"
// copies with the history (VERSION-CONTROL), "Latest Version" copies the document (COPY), "Move" moves it.
TEST_F(ShellTest, ToolbarPasteMenuRunsEachEntrysChoice)
{
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    ClientToolBarController& toolbar = main.toolbar();
    for (const char* folder : {"/Contents/", "/Contents/Projects/", "/Contents/Projects/Meetings/"})
        server->ensureChildUpdate(server->davObjectFromUrl(QString::fromLatin1(folder)));
    // The paste button is not in the default layout: shown, it is validated with the others.
    toolbar.setItemIdentifiers(toolbar.itemIdentifiers() << QStringLiteral("paste"));
    Gui::ValidatableToolbarItem* paste = toolbar.item(QStringLiteral("paste"));
    ASSERT_TRUE(paste);
    struct Case
    {
        const char* entry;
        const char* command;
        const char* source;
        const char* method;
        const char* target;
    };
    const Case cases[] = {
        {"All Versions", "paste", "/Contents/Projects/plan.txt", "VERSION-CONTROL", "/Contents/plan.txt"},
        {"Latest Version", "pasteLatestVersion", "/Contents/Projects/budget.csv", "COPY",
         "/Contents/Projects/budget.csv"},
        {"Move", "pasteMove", "/Contents/Projects/Meetings/kickoff.txt", "MOVE",
         "/Contents/Projects/Meetings/kickoff.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto source = server->davObjectFromUrl(QString::fromLatin1(c.source));
        ASSERT_TRUE(source);
        Platform::PasteboardItems items;
        items.davObjects << QUrl(source->url());
        m_test.pasteboard().setItems(items);
        main.validateToolbar();
        ASSERT_TRUE(paste->isEnabled());
        paste->trigger();
        QAction* entry = nullptr;
        for (QAction* each : toolbar.dropDownMenu()->actions())
            if (each->text() == QLatin1String(c.entry))
                entry = each;
        ASSERT_TRUE(entry && entry->isEnabled());
        EXPECT_EQ(entry->objectName(), c.command);
        s_emulator->clearRequests();
        entry->trigger();
        toolbar.dropDownMenu()->hide();
        const auto sent = [&] {
            for (const auto& request : s_emulator->requests())
                if (request.method == c.method && request.target.find(c.target) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(VelLox::Test::waitUntil(sent, std::chrono::seconds(20)))
            << methods().join('\n').toStdString();
        EXPECT_TRUE(server->nonBlockingWaitAllWithWarnAfter(20));
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(top->objectName() == QLatin1String("moveCopyMenu") && top->isVisible())
                << "the paste asked at the pointer";
        for (const auto& request : s_emulator->requests())
            EXPECT_TRUE(request.method != "MOVE" || std::string(c.method) == "MOVE") << request.target;
    }
    EXPECT_FALSE(fs::exists(s_emulator->repository() / "tree" / "Contents/Projects/Meetings/kickoff.txt"));
    EXPECT_TRUE(fs::exists(s_emulator->repository() / "tree" / "Contents/kickoff.txt"));
    EXPECT_TRUE(fs::exists(s_emulator->repository() / "tree" / "Contents/budget.csv"));
    EXPECT_TRUE(fs::exists(s_emulator->repository() / "tree" / "Contents/Projects/plan.txt"));
}

// Customize Toolbar opens a sheet without a loop of its own: the call returns with the dialog shown, OK
// applies the ticked buttons, Escape keeps the layout, and either way the dialog goes.
TEST_F(ShellTest, CustomizeToolbarOpensWithoutBlockingAndAppliesOnOK)
{
    ClientController& main = window();
    ClientToolBarController& toolbar = main.toolbar();
    const QStringList before = toolbar.itemIdentifiers();
    ASSERT_FALSE(before.contains("rename"));

    QPointer<QDialog> dialog = toolbar.customize();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(m_test.modalGate().isOpen());
    EXPECT_EQ(toolbar.customize(), dialog) << "asked again, the open dialog is the one";
    VelLox::Test::grabToPng(dialog, QStringLiteral("customizeToolbar"));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("allowedItems"));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == QLatin1String("rename"))
            list->item(i)->setCheckState(Qt::Checked);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !dialog; })) << "the dialog stayed after Escape";
    EXPECT_EQ(toolbar.itemIdentifiers(), before);

    dialog = toolbar.customize();
    ASSERT_TRUE(dialog);
    list = dialog->findChild<QListWidget*>(QStringLiteral("allowedItems"));
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == QLatin1String("rename"))
            list->item(i)->setCheckState(Qt::Checked);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !dialog; })) << "the dialog stayed after OK";
    EXPECT_TRUE(toolbar.itemIdentifiers().contains("rename"));
    EXPECT_EQ(toolbar.itemIdentifiers().last(), "search");
    EXPECT_EQ(m_test.userDefaults().stringListValue(ClientToolBarController::layoutKey()),
              toolbar.itemIdentifiers());
}

// The right-click menus of the toolbar and of the tabs are shown without a loop of their own: the request
// returns with the menu open, its entry works from there, and closing the menu removes it. A tab closed while
// the menu is open does not shift which tab the menu was opened on.
TEST_F(ShellTest, ToolbarAndTabMenusOpenWithoutALoopOfTheirOwn)
{
    ClientController& main = window();
    login();
    ClientToolBarController& toolbar = main.toolbar();

    Q_EMIT toolbar.toolbar()->customContextMenuRequested(QPoint(5, 5));
    QPointer<QMenu> menu = toolbar.toolbar()->findChild<QMenu*>(QStringLiteral("toolbarContextMenu"));
    ASSERT_TRUE(menu && menu->isVisible());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().back()->text(), "Customize Toolbar...");
    menu->actions().back()->trigger();
    QPointer<QDialog> dialog = toolbar.customize();
    ASSERT_TRUE(dialog && dialog->isVisible());
    menu->close();
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !menu; })) << "the closed menu stayed";
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !dialog; }));

    // The only tab has no others to close.
    QTabBar* only = main.tabBar();
    ASSERT_EQ(only->count(), 1);
    Q_EMIT only->customContextMenuRequested(only->tabRect(0).center());
    menu = main.findChild<QMenu*>(QStringLiteral("tabContextMenu"));
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_FALSE(menu->actions().front()->isEnabled()) << "Close Other Tabs is offered on the only tab";
    menu->close();
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !menu; })) << "the closed menu stayed";

    ASSERT_NE(main.addServerTab(), nullptr);
    ASSERT_NE(main.addServerTab(), nullptr);
    ASSERT_EQ(main.tabs().size(), 3);
    SidebarNavigationViewController* second = main.tabs().at(1);
    QTabBar* bar = main.tabBar();
    Q_EMIT bar->customContextMenuRequested(bar->tabRect(1).center());
    menu = main.findChild<QMenu*>(QStringLiteral("tabContextMenu"));
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_TRUE(menu->actions().front()->isEnabled());
    main.closeTab(0);
    ASSERT_EQ(main.tabs().size(), 2);
    menu->actions().front()->trigger();
    // Menu items run after the menu's own event.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(main.tabs().size(), 1);
    EXPECT_EQ(main.tabs().front(), second);
    menu->close();
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !menu; })) << "the closed menu stayed";
}

TEST_F(ShellTest, StoredToolbarLayoutKeepsTheSearchFieldAcrossAStart)
{
    // The quick-search field is added after the toolbar has applied the stored layout.
    const QStringList layout = {"back", "refresh", ClientToolBarController::flexibleSpaceIdentifier(),
                                "search"};
    m_test.userDefaults().setValue(ClientToolBarController::layoutKey(), layout);
    ClientController& main = window();
    EXPECT_EQ(main.toolbar().itemIdentifiers(), layout);
    EXPECT_EQ(m_test.userDefaults().stringListValue(ClientToolBarController::layoutKey()), layout);
}

TEST_F(ShellTest, CleaningKeepsWorkingCopiesAndNeverFollowsLinks)
{
    ClientController& main = window();
    const fs::path root = fs::path(std::getenv("XDG_CACHE_HOME")) / "clean-test";
    const fs::path outside = fs::path(std::getenv("XDG_CACHE_HOME")) / "clean-outside";
    fs::remove_all(root);
    fs::remove_all(outside);
    fs::create_directories(root / "Viewed" / "Deep");
    fs::create_directories(root / "Edited");
    fs::create_directories(root / "Finder");
    fs::create_directories(outside);
    const auto write = [](const fs::path& file, bool writable) {
        std::ofstream(file) << "x";
        fs::permissions(file,
                        writable ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::owner_read);
    };
    write(root / "Viewed" / "Deep" / "copy.pdf", false);
    write(root / "Edited" / "draft.docx", true);
    write(root / "Finder" / ".DS_Store", true);
    write(outside / "precious.txt", false);
    fs::create_directory_symlink(outside, root / "Linked");

    EXPECT_TRUE(main.filesRemainingAfterRecursivelyCleaningPath(QString::fromStdString(root.string())));
    EXPECT_FALSE(fs::exists(root / "Viewed"));
    EXPECT_TRUE(fs::exists(root / "Edited" / "draft.docx"));
    EXPECT_FALSE(fs::exists(root / "Finder"));
    EXPECT_TRUE(fs::is_symlink(root / "Linked"));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    fs::remove_all(root);
    fs::remove_all(outside);
}

// Disconnecting removes the viewed copies of any name (accents, "%", blanks), keeps a read-only copy of a
// document checked out to the user, and says on screen what it could not remove.
TEST_F(ShellTest, DisconnectCleansCopiesOfAnyNameAndSaysWhatStays)
{
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    ASSERT_TRUE(server);
    const auto plan = server->client()->getDocument("/Contents/Projects/plan.txt");
    ASSERT_TRUE(plan);
    const auto alice = std::make_shared<Net::HttpClientConnection>();
    alice->init(Net::URL(s_emulator->baseUrl()), "alice", "alice", true);
    const Net::URL planUrl(s_emulator->baseUrl() + "Contents/Projects/plan.txt");
    DavClient::ClientCHECKOUT::send(alice, planUrl);
    const auto unlock = qScopeGuard([&] {
        try {
            DavClient::ClientUNCHECKOUT::send(alice, planUrl);
        } catch (const std::exception&) {
        }
    });
    server->forceFullUpdate(Gui::GuiDavObject::createWithObject(plan));
    ASSERT_TRUE(server->nonBlockingWaitAllWithWarnAfter(10));
    ASSERT_TRUE(server->isObjectCheckedOutToUs(Gui::GuiDavObject::createWithObject(plan)));

    const fs::path projects =
        fs::path(server->localPathOfDavObject(server->root()).toStdString()) / "Contents" / "Projects";
    fs::create_directories(projects / "Caf\xC3\xA9 notes");
    const auto readOnly = [](const fs::path& file) {
        std::ofstream(file) << "viewed";
        fs::permissions(file, fs::perms::owner_read);
    };
    readOnly(projects / "caf\xC3\xA9.txt");
    readOnly(projects / "100% done.txt");
    readOnly(projects / "Caf\xC3\xA9 notes" / "r\xC3\xA9sum\xC3\xA9.txt");
    readOnly(projects / "zz last.txt");
    readOnly(projects / "plan.txt");
    const auto removeCopies = qScopeGuard([&] {
        std::error_code ignored;
        fs::remove(projects / "plan.txt", ignored);
    });

    // A copy the system will not let go (an immutable file): the cleaning says so on screen.
    const fs::path stuck = projects / "stuck.txt";
    readOnly(stuck);
    bool immutable = false;
    if (const int fd = ::open(stuck.c_str(), O_RDONLY); fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
    }
    const auto mutableAgain = qScopeGuard([&] {
        if (const int fd = ::open(stuck.c_str(), O_RDONLY); fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd);
        }
        std::error_code ignored;
        fs::remove(stuck, ignored);
    });
    if (!immutable)
        fs::remove(stuck);
    const std::size_t before = m_test.alerts().requests().size();
    if (immutable)
        m_test.alerts().answer({0, false, {}});

    main.onDisconnectServer();
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    for (const char* gone : {"caf\xC3\xA9.txt", "100% done.txt", "Caf\xC3\xA9 notes", "zz last.txt"})
        EXPECT_FALSE(fs::exists(projects / gone)) << gone;
    EXPECT_TRUE(fs::exists(projects / "plan.txt")) << "checked out to alice";
    if (!immutable) {
        EXPECT_EQ(m_test.alerts().requests().size(), before);
        GTEST_SKIP() << "no immutable files here: the alert of what stays is not shown";
    }
    ASSERT_EQ(m_test.alerts().requests().size(), before + 1);
    const Platform::AlertRequest& told = m_test.alerts().requests().back();
    EXPECT_EQ(told.title, "Local Copies Not Removed");
    EXPECT_TRUE(told.message.contains("1 local copy")) << told.message.toStdString();
    EXPECT_TRUE(told.message.contains("stuck.txt")) << told.message.toStdString();
    EXPECT_TRUE(fs::exists(stuck));
}

TEST_F(ShellTest, DisconnectRemovesTheTemporaryFolderButNotWhatALinkPointsTo)
{
    ClientController& main = window();
    const QString folder = Gui::OCUtils::getTemporaryFolderName();
    ASSERT_FALSE(folder.isEmpty());
    const fs::path path(folder.toStdString());
    EXPECT_EQ(fs::status(path.parent_path().parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    const fs::path outside = fs::path(std::getenv("XDG_CACHE_HOME")) / "tmp-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "x";
    fs::create_directories(path.parent_path());
    fs::remove_all(path);
    fs::create_directory_symlink(outside, path);

    main.disconnectServer(nullptr);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    fs::create_directories(path / "sub");
    std::ofstream(path / "sub" / "file") << "x";
    main.disconnectServer(nullptr);
    EXPECT_FALSE(fs::exists(path));
    fs::remove_all(outside);
}

// What was copied from a server goes with its disconnect: the clipboard's items and the copy folder of files
// given to other programs.
TEST_F(ShellTest, DisconnectClearsWhatWasCopiedFromTheServer)
{
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    ASSERT_TRUE(server);
    const QUrl folder = PasteboardCopy::createCacheFolderForClient(server.get());
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(QDir(folder.toLocalFile()).exists());
    Platform::PasteboardItems items;
    items.files.append(QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath("plan.txt")));
    items.davObjects.append(QUrl(QStringLiteral("http://127.0.0.1/Contents/plan.txt")));
    m_test.pasteboard().setItems(items);

    main.disconnectServer(server);
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    EXPECT_TRUE(m_test.pasteboard().items().files.isEmpty());
    EXPECT_TRUE(m_test.pasteboard().items().davObjects.isEmpty());
    EXPECT_FALSE(QDir(folder.toLocalFile()).exists());
    EXPECT_TRUE(PasteboardCopy::copyFolder().isEmpty());
}

// Reset Window Layouts: the window, its sidebar and its details take their first layout at once, and the next
// quit stores that frame, not the one the user had.
TEST_F(ShellTest, ResetWindowLayoutsTakesTheFirstLayoutNowAndAtTheNextStart)
{
    ClientController& main = window();
    login();
    SidebarNavigationViewController* tab = main.selectedTab();
    ASSERT_TRUE(tab);
    // The user's own layout, stored as the window stores it: a frame smaller than the first one, on the
    // screen (the first frame is as large as the screen allows).
    const QRect area = Gui::WindowPlacement::availableArea(&main);
    main.setGeometry(QRect(area.topLeft() + QPoint(30, 40), area.size() / 2));
    const QRect moved = main.geometry();
    tab->splitView()->setSizes({tab->initialSidebarWidth() + 90, 300});
    tab->contentViewController()->showDetails(true);
    ASSERT_TRUE(tab->contentViewController()->detailsVisible());
    QVariantList sizes;
    for (int size : tab->splitView()->sizes())
        sizes.append(size);
    m_test.userDefaults().setValue(SidebarNavigationViewController::autosaveKey(), sizes);
    m_test.userDefaults().setValue(QStringLiteral("NSWindow Frame MainWindow"), main.saveGeometry());

    PreferencesWindow::resetInterfaceLayouts(&m_test.userDefaults());
    QCoreApplication::processEvents();
    const QRect reset = main.geometry();
    EXPECT_NE(reset, moved);
    EXPECT_GT(reset.width(), moved.width());
    EXPECT_TRUE(Gui::WindowPlacement::availableArea(&main).contains(reset));
    EXPECT_EQ(tab->splitView()->sizes().value(0), tab->initialSidebarWidth());
    EXPECT_FALSE(tab->contentViewController()->detailsVisible());
    EXPECT_FALSE(m_test.userDefaults().hasStoredValue(SidebarNavigationViewController::autosaveKey()));

    // The quit stores the first frame: a window made from it has the first size.
    EXPECT_TRUE(main.shutdown());
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    QWidget restored;
    ASSERT_TRUE(restored.restoreGeometry(
        m_test.userDefaults().dataValue(QStringLiteral("NSWindow Frame MainWindow"))));
    EXPECT_EQ(restored.geometry().size(), reset.size());
}

// A frame kept from a larger screen, or from a screen to the right that is no longer there, opens whole
// inside this screen's available area.
TEST_F(ShellTest, AKeptFrameLargerThanTheScreenOrBeyondItOpensInsideIt)
{
    const QRect area = Gui::WindowPlacement::availableArea(nullptr);
    struct Case
    {
        const char* why;
        QRect saved;
    };
    const std::vector<Case> cases = {
        {"larger than the screen", QRect(area.topLeft(), area.size() + QSize(400, 280))},
        {"at twice the screen's width", QRect(0, 0, area.width() * 2, area.height() * 2)},
        {"beyond the right edge", QRect(area.right() + 4000, area.top() + 40, 700, 500)},
        {"above and left of the screen", QRect(area.left() - 3000, area.top() - 2000, 700, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QWidget keeper;
        keeper.setGeometry(c.saved);
        m_test.userDefaults().setValue(QStringLiteral("NSWindow Frame MainWindow"), keeper.saveGeometry());
        ClientController& main = window();
        QCoreApplication::processEvents();
        EXPECT_TRUE(area.contains(main.geometry()))
            << main.x() << "," << main.y() << " " << main.width() << "x" << main.height() << " outside "
            << area.width() << "x" << area.height();
        m_window.reset();
    }
}

// Work held for after the login sheet (the crash-report question) waits for the start-up step and for the
// sheet it opened to close, then runs once; held later, it runs at once.
TEST_F(ShellTest, WorkAfterTheLoginSheetWaitsForTheSheetToClose)
{
    ClientController& main = window();
    int ran = 0;
    main.afterLoginSheet([&ran] { ++ran; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0) << "ran before the start-up step";
    main.doStartup();
    ASSERT_TRUE(main.connectDialog().isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0) << "ran beside the login sheet";
    main.connectDialog().onCancel();
    ASSERT_TRUE(VelLox::Test::waitUntil([&ran] { return ran == 1; }));
    main.afterLoginSheet([&ran] { ++ran; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&ran] { return ran == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
}

TEST_F(ShellTest, LogoGrab)
{
    ClientController& main = window();
    main.doStartup();
    main.connectDialog().onCancel();
    EXPECT_TRUE(main.isLogoVisible());
    VelLox::Test::grabToPng(&main, QStringLiteral("logo"));
    VelLox::Test::grabToPng(main.findChild<QWidget*>(QStringLiteral("bottomBox")),
                            QStringLiteral("bottom-bar"));
}

// The tabs open at logout come back at the next login, each on its folder: a second tab on the home
// folder as well as Contents; the one in front at logout (the new one) is in front again.
TEST_F(ShellTest, SavedTabsComeBackAtTheNextLogin)
{
    ClientController& main = window();
    login();
    const auto server = main.selectedServer();
    const auto home = server->homeFolder();
    ASSERT_TRUE(home);
    ASSERT_NE(main.addFolderTab(home), nullptr);
    ASSERT_EQ(main.tabs().size(), 2);
    QStringList before;
    for (SidebarNavigationViewController* tab : main.tabs())
        before << tab->locationHistory().currentLocation()->folder()->path();
    const int front = main.tabBar()->currentIndex();
    ASSERT_TRUE(main.onDisconnectServer());
    ASSERT_TRUE(main.waitForBackgroundDisconnects());

    m_test.alerts().answer({0, false, {}});
    main.onSelectServer(server);
    auto* connect = main.connectDialog().findChild<QPushButton*>(QStringLiteral("connectButton"));
    ASSERT_TRUE(connect && connect->isEnabled());
    connect->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return main.isConnected() && main.tabs().size() > 0; }));
    QStringList after;
    for (SidebarNavigationViewController* tab : main.tabs())
        after << tab->locationHistory().currentLocation()->folder()->path();
    EXPECT_EQ(after, before);
    EXPECT_EQ(main.tabBar()->currentIndex(), front);
}

// The search a tab shows at logout comes back at the next login as that search on its folder: a new query
// typed and run (the tab's history held the empty query it was opened on, a plain folder place) as well as a
// quick search.
TEST_F(ShellTest, ASearchTabComesBackAsASearchAtTheNextLogin)
{
    ClientController& main = window();
    // A new query given its criterion in its panel, and the panel's Run clicked.
    const auto queryAndRun = [&](SidebarNavigationViewController* tab) {
        main.dispatch(QStringLiteral("onNewQuery"));
        auto source = std::dynamic_pointer_cast<SearchDataSource>(tab->dataSource());
        ASSERT_TRUE(source);
        AdvancedSearchController* panel = source->searchControls();
        auto criteria = DavClient::SavedSearch::create();
        criteria->addCriteria(WebDAV::PropertyNames::QuickSearch,
                              DavClient::QuickSearchCriteriaData::create("plan"));
        panel->setSearchCriteria(criteria);
        ASSERT_TRUE(panel->runButton()->isEnabled());
        QTest::mouseClick(panel->runButton(), Qt::LeftButton);
    };
    const auto quickSearch = [](SidebarNavigationViewController* tab) {
        tab->onQuickSearch(QStringLiteral("plan"));
    };
    std::shared_ptr<Gui::GuiDavClient> server;
    for (const auto& [road, start] :
         {std::pair<const char*, std::function<void(SidebarNavigationViewController*)>>{"new query",
                                                                                        queryAndRun},
          {"quick search", quickSearch}}) {
        SCOPED_TRACE(road);
        if (server)
            loginTo(server);
        else
            login();
        server = main.selectedServer();
        SidebarNavigationViewController* tab = main.selectedTab();
        ASSERT_NE(tab, nullptr);
        start(tab);
        auto source = std::dynamic_pointer_cast<SearchDataSource>(tab->dataSource());
        ASSERT_TRUE(source);
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] { return source->searchResults()->hasStarted() && !source->searchResults()->isRunning(); }));
        const auto current = tab->locationHistory().currentLocation();
        ASSERT_TRUE(current);
        ASSERT_TRUE(current->search()) << "the tab's history holds a plain folder place";
        const size_t criteria = current->search()->getCriteria().size();
        source.reset();

        ASSERT_TRUE(main.onDisconnectServer());
        ASSERT_TRUE(main.waitForBackgroundDisconnects());
        loginTo(server);
        ASSERT_EQ(main.tabs().size(), 1);
        SidebarNavigationViewController* restored = main.tabs().at(0);
        ASSERT_TRUE(restored->dataSource());
        EXPECT_TRUE(restored->dataSource()->isSearch());
        const auto location = restored->locationHistory().currentLocation();
        ASSERT_TRUE(location && location->search());
        EXPECT_EQ(location->search()->getCriteria().size(), criteria);
        ASSERT_TRUE(main.onDisconnectServer());
        ASSERT_TRUE(main.waitForBackgroundDisconnects());
    }
}

// The lock hides the tabs behind the logo: a connection that drops and comes back meanwhile shows and then
// takes away its banner, and the tabs stay hidden until the password is given. Unlocked while the banner is
// up, the window keeps the banner and its held toolbar until the connection is back.
TEST_F(ShellTest, ReconnectionWhileLockedKeepsTheTabsHidden)
{
    ClientController& main = window();
    login();
    ASSERT_TRUE(main.tabBar()->isVisible());
    main.session().onUserInactive(main.session().inactivityController());
    QPointer<UnlockPopup> popup = main.session().unlockWindow();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(main.isLogoVisible());

    main.session().showReconnecting();
    EXPECT_TRUE(main.isReconnectingVisible());
    main.session().hideReconnecting();
    EXPECT_TRUE(main.isLogoVisible()) << "the connection coming back uncovered the locked window";
    EXPECT_FALSE(main.tabBar()->isVisible());

    main.session().showReconnecting();
    popup->findChild<QLineEdit*>(QStringLiteral("passwordTextField"))->setText(QStringLiteral("alice"));
    popup->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !main.session().unlockWindow(); }));
    EXPECT_TRUE(main.isReconnectingVisible()) << "unlocking hid the banner of a connection still down";
    EXPECT_FALSE(main.toolbar().enabled());
    main.session().hideReconnecting();
    EXPECT_TRUE(main.tabBar()->isVisible());
    EXPECT_TRUE(main.toolbar().enabled());
}

// While locked, the unlock sheet alone takes input: a click on the toolbar and the window's shortcuts do
// nothing; once unlocked, the same click works again.
TEST_F(ShellTest, RealWindowLockLeavesInputToTheUnlockSheetAlone)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    ClientController& main = window();
    login();
    ASSERT_TRUE(activateWindow());
    auto* refresh = main.toolbar().item(QStringLiteral("refresh"));
    ASSERT_NE(refresh, nullptr);
    QWidget* refreshButton = main.toolbar().toolbar()->widgetForAction(refresh);
    ASSERT_NE(refreshButton, nullptr);
    QSignalSpy refreshes(refresh, &QAction::triggered);
    QSignalSpy newTabs(main.menuAction(QStringLiteral("onNewTab")), &QAction::triggered);
    const int tabsBefore = static_cast<int>(main.tabs().size());

    main.session().onUserInactive(main.session().inactivityController());
    QPointer<UnlockPopup> popup = main.session().unlockWindow();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(popup->parentWidget(), &main);
    EXPECT_EQ(QApplication::activeModalWidget(), popup.data());
    ASSERT_TRUE(refreshButton->isVisible() && refreshButton->isEnabled());

    // Through the window, as the window system delivers a click (a click sent to the widget itself would
    // pass by the modality that the lock relies on).
    const QPoint onRefresh = refreshButton->mapTo(&main, refreshButton->rect().center());
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, onRefresh);
    QTest::keyClick(main.windowHandle(), Qt::Key_T, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.count(), 0) << "a click on the toolbar went through the lock";
    EXPECT_EQ(newTabs.count(), 0) << "a shortcut went through the lock";
    EXPECT_EQ(static_cast<int>(main.tabs().size()), tabsBefore);

    auto* password = popup->findChild<QLineEdit*>(QStringLiteral("passwordTextField"));
    ASSERT_NE(password, nullptr);
    password->setText(QStringLiteral("alice"));
    popup->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !main.session().unlockWindow(); }));
    ASSERT_TRUE(activateWindow());
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, onRefresh);
    EXPECT_EQ(refreshes.count(), 1) << "the click on the toolbar did not work after unlocking";
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
}

} // namespace
} // namespace VelLox::App

namespace VelLox::App {
namespace {

// The row of the list named `name`, -1 when none.
int rowNamed(const ContentOutlineView* list, const QString& name)
{
    const QAbstractItemModel* model = list->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name)
            return row;
    return -1;
}

// Clicks the row named `name` once it is listed.
void clickRow(ContentOutlineView* list, const QString& name)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed(list, name) >= 0; }, 10000)) << name.toStdString();
    const QRect rect = list->visualRect(list->model()->index(rowNamed(list, name), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// A lock of another user: alice may undo it only where she may administer the document, which is what the
// server lets her do; on a document of the shared folders Undo Lock is greyed, and the server refuses it.
TEST_F(ShellTest, UndoLockOfAnotherUsersCheckOutOnlyWhereTheUserAdministers)
{
    const auto as = [](const char* login) {
        auto connection = std::make_shared<Net::HttpClientConnection>();
        connection->init(Net::URL(s_emulator->baseUrl()), login, login, true);
        return connection;
    };
    const Net::URL budget(s_emulator->baseUrl() + "Contents/Projects/budget.csv");
    const auto bob = as("bob");
    DavClient::ClientCHECKOUT::send(bob, budget);
    const auto unlock = qScopeGuard([&] { DavClient::ClientUNCHECKOUT::send(bob, budget); });

    ClientController& main = window();
    login();
    auto* list = main.findChild<ContentOutlineView*>();
    ASSERT_NE(list, nullptr);
    QAction* undoLock = main.menuAction(QStringLiteral("onCancelCheckout"));
    const auto selectedIsBobs = [&] {
        const auto* controller = main.controllerWithFocus();
        const auto objects = controller ? controller->selectedObjects() : QList<Gui::GuiDavObjectPtr>();
        return objects.size() == 1 && objects.first()->isCheckedOut() &&
               !main.selectedServer()->isObjectCheckedOutToUs(objects.first());
    };

    clickRow(list, QStringLiteral("Projects"));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.windowTitle() == QLatin1String("Projects"); }, 10000));
    clickRow(list, QStringLiteral("budget.csv"));
    ASSERT_TRUE(QTest::qWaitFor(selectedIsBobs, 10000));
    EXPECT_FALSE(main.validateMenuItem(undoLock)) << "alice may not administer a document of Contents";
    EXPECT_THROW(DavClient::ClientUNCHECKOUT::send(as("alice"), budget), std::exception)
        << "the server refuses alice's undo of bob's lock there";

    // In her home folder alice administers what bob checked out there: the server lets her undo it.
    main.selectedTab()->showFolder(main.selectedServer()->davObjectFromUrl(QStringLiteral("/Home/alice/Details/"))
                                       ->asCollection(),
                                   nullptr, 0);
    clickRow(list, QStringLiteral("checked-out.txt"));
    ASSERT_TRUE(QTest::qWaitFor(selectedIsBobs, 10000));
    EXPECT_TRUE(main.validateMenuItem(undoLock));

    // Undoing it asks first, naming bob and what he loses by it; Return, Escape and the close box keep
    // his lock, and so does Cancel.
    const Net::URL held(s_emulator->baseUrl() + "Home/alice/Details/checked-out.txt");
    const auto relock = qScopeGuard([&] {
        try {
            DavClient::ClientCHECKOUT::send(bob, held);
        } catch (const std::exception&) {
        }
    });
    const auto undone = [&] { return !methods().filter(QRegularExpression("^UNCHECKOUT ")).isEmpty(); };
    s_emulator->clearRequests();
    const std::size_t before = m_test.alerts().requests().size();
    m_test.alerts().answer({2, false, {}});
    undoLock->trigger();
    ASSERT_EQ(m_test.alerts().requests().size(), before + 1);
    const Platform::AlertRequest asked = m_test.alerts().requests().back();
    EXPECT_EQ(asked.title, "Undo Another User's Lock?");
    EXPECT_TRUE(asked.message.contains("checked-out.txt")) << asked.message.toStdString();
    EXPECT_TRUE(asked.message.contains("(bob)")) << asked.message.toStdString();
    EXPECT_TRUE(asked.message.contains("can no longer be checked in")) << asked.message.toStdString();
    ASSERT_EQ(asked.buttons.value(2), "Cancel");
    const auto ending = VelLox::Test::endingAnswers(asked);
    EXPECT_EQ(ending.enter, 2);
    EXPECT_EQ(ending.escape, 2);
    EXPECT_EQ(ending.close, 2);
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(10));
    EXPECT_FALSE(undone()) << methods().join('\n').toStdString();
    EXPECT_TRUE(selectedIsBobs());
    // Skip keeps it too, and is no "Nothing Found!": that was the answer.
    m_test.alerts().answer({1, false, {}});
    undoLock->trigger();
    EXPECT_EQ(m_test.alerts().requests().size(), before + 2);
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(10));
    EXPECT_FALSE(undone()) << methods().join('\n').toStdString();

    m_test.alerts().answer({0, false, {}});
    undoLock->trigger();
    EXPECT_TRUE(QTest::qWaitFor(undone, 10000)) << methods().join('\n').toStdString();
}

// What the quick-search field's Down (with no list under it) asks of the window: the keys go to the tab's
// list, on its first row, so Return there opens what the user sees.
TEST_F(ShellTest, TheQuickSearchsDownEntersTheTabsList)
{
    ClientController& main = window();
    login();
    ASSERT_TRUE(activateWindow());
    auto* list = main.findChild<ContentOutlineView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return VelLox::App::rowNamed(list, QStringLiteral("Projects")) >= 0; }, 10000));
    list->clearSelection();
    list->clearFocus();
    main.configMenus().focusResults();
    EXPECT_TRUE(list->hasFocus());
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().first().row(), 0);
}

// Signing in as an administrator brings down every user's mail account files, passwords and all: none of
// them stays in the profile's local copies once the session ends.
TEST_F(ShellTest, OtherUsersMailAccountsDoNotOutliveTheSession)
{
    ClientController& main = window();
    login(QStringLiteral("VelLox admin"), QStringLiteral("admin"));
    const auto server = main.selectedServer();
    ASSERT_TRUE(server);
    const QString email = QDir(server->localPathOfDavObject(nullptr)).filePath(QStringLiteral("VelLoxConfig/Sync/Email"));
    const QString alices = QDir(email).filePath(QStringLiteral("alice/Work.emailsync.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(alices); }, 10000)) << alices.toStdString();
    main.disconnectServer(server);
    EXPECT_TRUE(main.waitForBackgroundDisconnects());
    EXPECT_FALSE(QFileInfo::exists(alices));
    EXPECT_FALSE(QFileInfo::exists(QDir(email).filePath(QStringLiteral("bob/Sales.emailsync.xml"))));
}

// A greyed command says why, in its tooltip and status tip, on the toolbar and in the menu: not logged in,
// nothing selected, no mail program; once it can act the reason goes and its own tooltip stays.
TEST_F(ShellTest, ADisabledCommandSaysWhyInItsTooltip)
{
    ClientController& main = window();
    ClientToolBarController& toolbar = main.toolbar();
    auto* checkout = qobject_cast<Gui::ImageToolbarItem*>(toolbar.item(QStringLiteral("checkout")));
    ASSERT_TRUE(checkout);
    auto* mailItem = main.findChild<QAction*>(QStringLiteral("onEmailAsAttachment"));
    ASSERT_TRUE(mailItem);
    auto* menu = qobject_cast<QMenu*>(mailItem->associatedObjects().value(0));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->toolTipsVisible());
    const auto menuTip = [&] {
        Q_EMIT menu->aboutToShow();
        const QStringList shown = {mailItem->isEnabled() ? "enabled" : "disabled", mailItem->toolTip(),
                                   mailItem->statusTip()};
        Q_EMIT menu->aboutToHide();
        return shown;
    };

    main.validateToolbar();
    EXPECT_FALSE(checkout->isEnabled());
    EXPECT_EQ(checkout->button()->toolTip(), "Check-Out file(s) to edit\nLog in to a server first");
    EXPECT_EQ(checkout->statusTip(), "Log in to a server first");
    EXPECT_EQ(menuTip(), QStringList({"disabled", "Mail as Attachment\nLog in to a server first",
                                      "Log in to a server first"}));
    EXPECT_EQ(mailItem->toolTip(), "Mail as Attachment") << "the reason stays after the menu closed";

    login();
    auto* list = main.findChild<ContentOutlineView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return VelLox::App::rowNamed(list, QStringLiteral("Projects")) >= 0; }, 10000));
    list->clearSelection();
    main.validateToolbar();
    EXPECT_FALSE(checkout->isEnabled());
    EXPECT_EQ(checkout->button()->toolTip(), "Check-Out file(s) to edit\nNothing is selected");
    EXPECT_EQ(menuTip(), QStringList({"disabled", "Mail as Attachment\nNothing is selected",
                                      "Nothing is selected"}));

    // A folder selected: mailing waits for a mail program; with one chosen the item acts and says nothing.
    const int projects = VelLox::App::rowNamed(list, QStringLiteral("Projects"));
    list->selectionModel()->select(list->model()->index(projects, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_test.userDefaults().setValue(QStringLiteral("MailAutomation"), QString());
    EXPECT_EQ(menuTip(), QStringList({"disabled", "Mail as Attachment\nNo mail program is chosen (Preferences)",
                                      "No mail program is chosen (Preferences)"}));
    m_test.userDefaults().setValue(QStringLiteral("MailAutomation"), QStringLiteral("Mail"));
    EXPECT_EQ(menuTip(), QStringList({"enabled", "Mail as Attachment", ""}));
}

// An added document whose name begins with "." is hidden by the list while administrator folders are
// hidden: the user is told at the end of the upload that it was added, and why it is not listed.
TEST_F(ShellTest, AnAddedDotNameThatTheListHidesIsTold)
{
    ClientController& main = window();
    login();
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString hidden = local.filePath(QStringLiteral(".settings-note.txt"));
    const QString shown = local.filePath(QStringLiteral("plain-note.txt"));
    ASSERT_TRUE(writeLocalFile(hidden, "hidden"));
    ASSERT_TRUE(writeLocalFile(shown, "shown"));
    std::optional<bool> ended;
    m_test.alerts().answer({0, false, {}});
    const auto invoker = startAdd(main, {hidden, shown}, [&ended](bool complete) { ended = complete; });
    ASSERT_TRUE(invoker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 20000));
    EXPECT_TRUE(*ended);
    EXPECT_TRUE(fs::exists(s_emulator->repository() / "tree/Contents/.settings-note.txt"));
    EXPECT_EQ(invoker->hiddenUploads(), QStringList{".settings-note.txt"});
    const auto& asked = m_test.alerts().requests();
    const auto told = std::find_if(asked.begin(), asked.end(), [](const Platform::AlertRequest& request) {
        return request.objectName == QLatin1String("hiddenUploadsAlert");
    });
    ASSERT_NE(told, asked.end());
    EXPECT_EQ(told->title, QStringLiteral("\u201C.settings-note.txt\u201D was added but is not listed"));
    EXPECT_EQ(told->message, QStringLiteral("Names beginning with \u201C.\u201D are hidden while administrator "
                                            "folders are hidden. Only an administrator can show such names."));
    EXPECT_EQ(told->style, Platform::AlertStyle::Informational);
    auto alice = std::make_shared<Net::HttpClientConnection>();
    alice->init(Net::URL(s_emulator->baseUrl()), "alice", "alice", true);
    for (const char* name : {"Contents/.settings-note.txt", "Contents/plain-note.txt"})
        DavClient::ClientDELETE::send(alice, Net::URL(s_emulator->baseUrl() + name));
}

// The mail command has one name: the menu's "Mail as Attachment" is what its toolbar item's tooltip, the
// customize list and the overflow menu call it; the button shows "Mail", and at 1024 pixels the default
// toolbar shows every default item, Refresh too.
TEST_F(ShellTest, TheMailItemIsNamedAsTheMenuNamesItAndTheDefaultsFitAt1024)
{
    ClientController& main = window();
    main.resize(1024, 700);
    login();
    ClientToolBarController& toolbar = main.toolbar();
    auto* mail = qobject_cast<Gui::ImageToolbarItem*>(toolbar.item(QStringLiteral("mailattachment")));
    ASSERT_TRUE(mail);
    const QString menuName = main.findChild<QAction*>(QStringLiteral("onEmailAsAttachment"))->text();
    EXPECT_EQ(menuName, "Mail as Attachment");
    EXPECT_EQ(mail->text(), menuName);
    EXPECT_EQ(mail->button()->text(), "Mail");
    EXPECT_TRUE(mail->button()->toolTip().startsWith(menuName + ":")) << mail->button()->toolTip().toStdString();
    EXPECT_EQ(mail->menuFormRepresentation()->text(), menuName);
    // Restyled by a change of display mode, each button keeps the label it showed.
    toolbar.onToolbarMode(ClientToolBarController::IconOnly);
    toolbar.onToolbarMode(ClientToolBarController::IconAndLabel);
    EXPECT_EQ(mail->button()->text(), "Mail");
    auto* chooser = qobject_cast<Gui::ImageToolbarItem*>(toolbar.item(QStringLiteral("chooseserver")));
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->button()->text(), "Disconnect");

    QDialog* customize = toolbar.customize();
    ASSERT_TRUE(customize);
    auto* list = customize->findChild<QListWidget*>(QStringLiteral("allowedItems"));
    ASSERT_TRUE(list);
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    EXPECT_TRUE(names.contains(menuName)) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains("Attach"));
    customize->reject();

    QCoreApplication::processEvents();
    ASSERT_EQ(main.width(), 1024);
    QToolBar* bar = toolbar.toolbar();
    for (const QString& identifier : ClientToolBarController::defaultItemIdentifiers()) {
        Gui::ValidatableToolbarItem* item = toolbar.item(identifier);
        if (!item || identifier == ClientToolBarController::separatorIdentifier())
            continue;
        QWidget* shown = bar->widgetForAction(item);
        ASSERT_TRUE(shown) << identifier.toStdString();
        EXPECT_TRUE(shown->isVisible()) << identifier.toStdString() << " went into the overflow menu";
        EXPECT_LE(shown->geometry().right(), bar->width()) << identifier.toStdString();
    }
}

// The way back, the server chooser and the quick search keep their places however narrow the window: the
// other items go into the toolbar's overflow first, from the right, and the search field keeps a width that
// takes a few words. At the window's first size every default item shows, the search too.
TEST_F(ShellTest, TheQuickSearchKeepsItsPlaceWhileOtherItemsOverflowFirst)
{
    ClientController& main = window();
    login();
    QCoreApplication::processEvents();
    ASSERT_EQ(main.size(), QSize(1000, 640));
    ClientToolBarController& toolbar = main.toolbar();
    QToolBar* bar = toolbar.toolbar();
    auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more);
    const QStringList kept = {QStringLiteral("back"), QStringLiteral("chooseserver"), QStringLiteral("search")};
    struct Case
    {
        const char* name;
        int width;
        bool wholeSet;
        bool overflows;
    };
    const Case cases[] = {
        {"default items at the first size", 1000, false, false},
        {"default items at 760", 760, false, true},
        {"default items at 480", 480, false, true},
        {"every item at the first size", 1000, true, true},
        {"every item back at 1024 after 480", 1024, true, true},
    };
    for (const Case& shape : cases) {
        SCOPED_TRACE(shape.name);
        // Every item ticked in the customize list: the search field stays at the end.
        toolbar.setItemIdentifiers(shape.wholeSet ? ClientToolBarController::allowedItemIdentifiers()
                                                        << QStringLiteral("search")
                                                  : ClientToolBarController::defaultItemIdentifiers());
        main.resize(shape.width, 640);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() <= shape.width && bar->width() > shape.width - 40; }));
        QCoreApplication::processEvents();
        // Each item in the bar or behind the chevron, in the order of the layout.
        QStringList shown, hidden;
        for (const QString& identifier : toolbar.itemIdentifiers()) {
            Gui::ValidatableToolbarItem* item = toolbar.item(identifier);
            QWidget* widget = item ? bar->widgetForAction(item) : nullptr;
            if (!widget)
                continue;
            (widget->isVisible() ? shown : hidden) << identifier;
            if (widget->isVisible()) {
                EXPECT_GE(widget->geometry().left(), 0) << identifier.toStdString();
                EXPECT_LE(widget->geometry().right(), more->isVisible() ? more->geometry().left() : bar->width())
                    << identifier.toStdString() << " lies under the chevron";
            }
        }
        for (const QString& identifier : kept)
            EXPECT_TRUE(shown.contains(identifier))
                << identifier.toStdString() << " went into the overflow; shown: " << shown.join(',').toStdString();
        EXPECT_EQ(more->isVisible(), shape.overflows) << "hidden: " << hidden.join(',').toStdString();
        EXPECT_EQ(!hidden.isEmpty(), shape.overflows) << "hidden: " << hidden.join(',').toStdString();
        // The overflow takes the rightmost of the others: none shows after one that went.
        QStringList others;
        for (const QString& identifier : shown + hidden)
            if (!kept.contains(identifier))
                others << identifier;
        QStringList inOrder;
        for (const QString& identifier : toolbar.itemIdentifiers())
            if (others.contains(identifier))
                inOrder << identifier;
        const QStringList shownOthers = inOrder.mid(0, static_cast<int>(inOrder.size() - hidden.size()));
        for (const QString& identifier : shownOthers)
            EXPECT_TRUE(shown.contains(identifier))
                << identifier.toStdString() << " went into the overflow before those right of it; hidden: "
                << hidden.join(',').toStdString();
        QLineEdit* field = main.configMenus().quickSearch().searchField();
        EXPECT_TRUE(field->isVisible());
        EXPECT_GE(field->width(), 140);
        EXPECT_TRUE(field->isEnabled());
    }
}

// In a window too narrow even for the search field, Ctrl+F shows the field in a popup under the toolbar's
// chevron, holding the keys: typing goes into it and Return runs the quick search. The toolbar does not
// unfold over the tab bar, and once the popup goes the field is back in the toolbar's overflow.
TEST_F(ShellTest, CtrlFInAWindowTooNarrowForTheSearchFieldShowsItUnderTheToolbar)
{
    ClientController& main = window();
    login();
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(activateWindow());
    QToolBar* bar = main.toolbar().toolbar();
    QLineEdit* field = main.configMenus().quickSearch().searchField();
    auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more);
    // Narrower than the window lets itself be made with the standard fonts: the room the way back, the
    // server chooser and the field need is not there.
    main.setMinimumWidth(240);
    main.resize(240, 640);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() <= 240; }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(field->isVisible());
    ASSERT_TRUE(more->isVisible());
    const int barHeight = bar->height();
    auto* list = pane()->contentPane();
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(main.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible() && field->hasFocus(); }))
        << "focus: " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    const QPointer<QWidget> popup = field->window();
    EXPECT_NE(popup, &main);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    EXPECT_FALSE(more->isChecked()) << "the toolbar unfolded over the tab bar";
    EXPECT_EQ(bar->height(), barHeight);
    const QRect under = QRect(bar->mapToGlobal(QPoint()), bar->size());
    EXPECT_GE(popup->geometry().top(), under.bottom() - 1);
    EXPECT_LE(popup->geometry().top(), under.bottom() + 8);
    EXPECT_GE(popup->geometry().left(), main.geometry().left() - 1);
    EXPECT_GE(field->width(), 140);

    // The keys come as the keyboard's do, through the window in front.
    const auto typeIn = [&](auto key) { QTest::keyClick(popup->windowHandle(), key); };
    for (const char letter : std::string("plan"))
        typeIn(letter);
    EXPECT_EQ(field->text(), "plan");
    typeIn(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto source = pane() ? pane()->dataSource() : nullptr;
        return source && source->isSearch();
    }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->window() == &main; }));
    EXPECT_TRUE(!popup || !popup->isVisible());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(field->text(), "plan");

    // Escape first ends the search as in the toolbar, then closes the popup; the field goes back.
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(main.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus() && field->window() != &main; }));
    const QPointer<QWidget> again = field->window();
    QTest::keyClick(again->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
    EXPECT_NE(field->window(), &main);
    QTest::keyClick(again->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->window() == &main; }));
    EXPECT_FALSE(field->isVisible());

    // Where the window has room again, Ctrl+F finds the field in the toolbar itself.
    main.resize(1000, 640);
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(main.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible() && field->hasFocus(); }));
    EXPECT_EQ(field->window(), &main) << "the field shows in the toolbar where there is room";
}

// The home folder has one name: its sidebar entry, opened with a click, gives its tab the same title.
TEST_F(ShellTest, TheHomeFolderHasOneNameInTheSidebarAndItsTab)
{
    const auto sections = withSidebarSections();
    ClientController& main = window();
    SidebarNavigationViewController* tab = signedInActiveTab();
    ASSERT_TRUE(tab);
    auto* outline = tab->panelOutlineView();
    QModelIndex home;
    for (QModelIndex row = outline->model()->index(0, 0); row.isValid(); row = outline->indexBelow(row))
        if (row.data().toString().compare(QStringLiteral("alice"), Qt::CaseInsensitive) == 0)
            home = row;
    ASSERT_TRUE(home.isValid());
    EXPECT_EQ(home.data().toString(), "Alice");
    const QRect entry = outline->visualRect(home);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, entry.center());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        const auto root = tab->dataSource() ? tab->dataSource()->rootDavObject() : nullptr;
        return root && root->path() == QStringLiteral("/Home/alice/");
    }));
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(main.tabBar()->tabText(main.tabBar()->currentIndex()), home.data().toString());
}

// The arrow keys in the sidebar pass over entries without opening them: only the entry they rest on, or the
// one Return is pressed on, is read and shown; a click opens its entry at once.
TEST_F(ShellTest, SidebarArrowKeysOpenOnlyTheEntryTheyRestOn)
{
    const auto sections = withSidebarSections();
    ClientController& main = window();
    SidebarNavigationViewController* tab = signedInActiveTab();
    ASSERT_TRUE(tab);
    auto* outline = tab->panelOutlineView();
    const auto entry = [&](const QString& title) {
        for (QModelIndex row = outline->model()->index(0, 0); row.isValid(); row = outline->indexBelow(row))
            if (row.data().toString() == title)
                return row;
        return QModelIndex();
    };
    const auto listed = [&] {
        const auto root = tab->dataSource() ? tab->dataSource()->rootDavObject() : nullptr;
        return root ? root->path() : QString();
    };
    const auto read = [&](const QString& path) {
        return methods().contains(QStringLiteral("PROPFIND ") + path);
    };
    QStringList shown;
    // Each listing the pane shows.
    QObject::connect(&tab->contentViewController()->rows(), &QAbstractItemModel::modelReset, tab, [&] {
        if (shown.isEmpty() || shown.last() != listed())
            shown << listed();
    });
    const QModelIndex contents = entry(QStringLiteral("Contents"));
    ASSERT_TRUE(contents.isValid() && entry(QStringLiteral("Alice")).isValid() && entry(QStringLiteral("Trash")).isValid());
    ASSERT_EQ(listed(), QStringLiteral("/Contents/"));
    outline->selectionModel()->setCurrentIndex(contents, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outline->setFocus();
    ASSERT_EQ(listed(), QStringLiteral("/Contents/"));
    // Alice's folder changed on the server meanwhile: opening its entry reads it.
    const auto alice = main.selectedServer()->davObjectFromUrlIfExists(QStringLiteral("/Home/alice/"));
    ASSERT_TRUE(alice && alice->asCollection());
    alice->asCollection()->davFolder()->setNeedUpdate();
    s_emulator->clearRequests();
    shown.clear();

    // Down, Down: the entries are highlighted on the way, and Return opens the one reached.
    QTest::keyClick(outline, Qt::Key_Down);
    QTest::keyClick(outline, Qt::Key_Down);
    ASSERT_EQ(outline->currentIndex(), entry(QStringLiteral("Trash")));
    EXPECT_TRUE(outline->selectionModel()->isSelected(entry(QStringLiteral("Trash"))));
    EXPECT_EQ(listed(), QStringLiteral("/Contents/")) << "an entry passed over opened";
    QTest::keyClick(outline, Qt::Key_Return);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return listed().startsWith(QStringLiteral("/Trash/")); }))
        << listed().toStdString();
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    QCoreApplication::processEvents();
    EXPECT_FALSE(read(QStringLiteral("/Home/alice/"))) << methods().join('\n').toStdString();
    EXPECT_EQ(shown, QStringList{listed()}) << shown.join(", ").toStdString();
    EXPECT_TRUE(outline->hasFocus());

    // Up, and the keys rest: the entry they rest on opens by itself.
    shown.clear();
    QTest::keyClick(outline, Qt::Key_Up);
    EXPECT_TRUE(listed().startsWith(QStringLiteral("/Trash/")));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return listed() == QStringLiteral("/Home/alice/"); }))
        << listed().toStdString();
    ASSERT_TRUE(main.selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return read(QStringLiteral("/Home/alice/")); }))
        << methods().join('\n').toStdString();
    EXPECT_TRUE(outline->hasFocus());

    // A click opens its entry at once.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(contents).center());
    EXPECT_EQ(listed(), QStringLiteral("/Contents/"));
}

} // namespace
} // namespace VelLox::App
