// Every command the main window offers (the menu bar, the toolbar, the object context menu, the sidebar's
// menus) and the buttons of the version history window, for every kind of selection a user makes: each item
// that is enabled is triggered as its menu or button does, and within a few seconds the user must see
// something (a request to the server, a window, an alert or a menu, a change of the clipboard, the tab or the
// selection, a program started, a file written). An enabled item with none of these fails, named with its
// place and the selection. The desktop's programs are the real ones (xdg-email and xdg-open, with a recording
// mail program and file opener set as the defaults; lpr without a printer), so that a command line the real
// program refuses fails here too.
#include "app/shell/MainWindowSuite.h"
#include "app/shell/ShownWindows.h"

#include "app/browser/ContentOutlineView.h"
#include "app/browser/SidePanelModel.h"
#include "app/browser/ViewPaneController.h"
#include "app/history/GuiAction_history.h"
#include "app/history/HistoryDialog.h"
#include "app/masters/CreateDocumentFromMaster.h"
#include "app/shell/ClientToolBarController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/widgets/HistoryDialogDoubleButton.h"
#include "guilib/widgets/ImageToolbarItem.h"
#include "guilib/widgets/ValidatableToolbarItem.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "platform/QtAutomation.h"
#include "platform/QtProcesses.h"
#include "platform/XdgWorkspace.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/RecordingDesktop.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/RecordingNotifications.h"
#include "qtsupport/RecordingPreview.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

namespace VelLox::App {
namespace {

using namespace std::chrono_literals;

// How long an enabled command may take to show anything.
constexpr auto kShowLimit = 5s;

// Alerts answered as a cautious user does: with what Escape would press ("Cancel", "No", or the button the
// alert names for it), else the last button.
class CautiousAlerts : public Platform::Alerts
{
public:
    Platform::AlertAnswer run(const Platform::AlertRequest& request) override
    {
        asked.push_back(request);
        return answer(request);
    }
    void runSheet(QWidget*, const Platform::AlertRequest& request, Completion completion) override
    {
        asked.push_back(request);
        QTimer::singleShot(0, qApp, [completion = std::move(completion), given = answer(request)] {
            completion(given);
        });
    }
    std::vector<Platform::AlertRequest> asked;

private:
    static Platform::AlertAnswer answer(const Platform::AlertRequest& request)
    {
        if (request.escapeButton >= 0)
            return {request.escapeButton, false, {}};
        for (const char* escape : {"Cancel", "No"})
            if (const int found = int(request.buttons.indexOf(QLatin1String(escape))); found >= 0)
                return {found, false, {}};
        return {std::max(0, int(request.buttons.size()) - 1), false, {}};
    }
};

class CancelledFileDialogs : public Platform::FileDialogs
{
public:
    QStringList run(QWidget*, const Platform::FileDialogRequest&) override
    {
        ++asked;
        return {};
    }
    void runSheet(QWidget*, const Platform::FileDialogRequest&, Completion completion) override
    {
        ++asked;
        QTimer::singleShot(0, qApp, [completion = std::move(completion)] { completion({}); });
    }
    int asked = 0;
};

// The real process service, counting what it starts. A program named in `held` waits, once started, until
// the test lets it go: a run that lasts, as a print run on a slow print system does. The print command asks
// for a printer before anything else, so holding the question holds every run, printer or none.
class CountingProcesses : public Platform::Processes
{
public:
    Platform::ProcessResult run(const Platform::ProcessRequest& request) override
    {
        {
            std::unique_lock lock(m_mutex);
            ++m_started;
            if (request.program == held) {
                ++m_waiting;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_holding; });
                --m_waiting;
            }
        }
        return m_real.run(request);
    }
    bool startDetached(const Platform::ProcessRequest& request) override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_started;
        }
        // A second client is this program again: here the test's own executable, which must not run twice.
        if (QFileInfo(request.program).canonicalFilePath() ==
            QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
            return true;
        return m_real.startDetached(request);
    }
    int started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    void hold(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_holding = on;
        m_changed.notify_all();
    }
    QString held = QStringLiteral("lpstat");

private:
    Platform::QtProcesses m_real;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    int m_waiting = 0;
    bool m_holding = false;
};

// What is selected when the commands run. Paths are names from the server's root.
enum class Selection {
    Nothing,            // Contents, no row
    Folder,             // Contents/Projects
    Document,           // Contents/Projects/budget.csv
    CheckedOut,         // Contents/Projects/plan.txt, checked out here with its working copy
    OtherUsers,         // Home/alice/Details/checked-out.txt, checked out by bob
    TwoDocuments,       // two of Home/alice/Reviews
    TwoCheckedOut,      // Home/alice/Details/first.txt and third.txt, checked out here
    Trash,              // the user's trash folder
    Home,               // the user's home folder
    Configuration,      // the configuration folder
    ReadOnlyDocument,   // Contents/Projects/Meetings/agenda.txt, the folder read-only for alice
    ReadOnlyCheckedOut, // Contents/Projects/Meetings/kickoff.txt there, checked out to alice earlier
};

const char* selectionName(Selection selection)
{
    static const char* names[] = {"nothing",
                                  "a folder",
                                  "a document",
                                  "a document checked out here",
                                  "a document checked out by another user",
                                  "two documents",
                                  "two documents checked out here",
                                  "the trash folder",
                                  "the home folder",
                                  "the configuration folder",
                                  "a document in a read-only folder",
                                  "a document checked out here in a read-only folder"};
    return names[int(selection)];
}

// Where a selection lies: a folder reached from one of the user's special folders by names, and the rows
// selected there.
enum class Base { Root, Contents, Home, HomeParent, TrashParent };

struct Place
{
    Base base;
    QStringList folder;
    QStringList rows;
    bool checkOut = false; // checked out through the client before the walk
};

Place placeOf(Selection selection)
{
    switch (selection) {
    case Selection::Nothing:
        return {Base::Contents, {}, {}};
    case Selection::Folder:
        return {Base::Contents, {}, {QStringLiteral("Projects")}};
    case Selection::Document:
        return {Base::Contents, {QStringLiteral("Projects")}, {QStringLiteral("budget.csv")}};
    case Selection::CheckedOut:
        return {Base::Contents, {QStringLiteral("Projects")}, {QStringLiteral("plan.txt")}, true};
    case Selection::OtherUsers:
        return {Base::Home, {QStringLiteral("Details")}, {QStringLiteral("checked-out.txt")}};
    case Selection::TwoDocuments:
        return {Base::Home,
                {QStringLiteral("Reviews")},
                {QStringLiteral("bridge-review.txt"), QStringLiteral("road-review.txt")}};
    case Selection::TwoCheckedOut:
        return {Base::Home, {QStringLiteral("Details")}, {QStringLiteral("first.txt"), QStringLiteral("third.txt")}, true};
    case Selection::Trash:
        return {Base::TrashParent, {}, {QStringLiteral("alice")}};
    case Selection::Home:
        return {Base::HomeParent, {}, {QStringLiteral("alice")}};
    case Selection::Configuration:
        return {Base::Root, {}, {QStringLiteral("VelLoxConfig")}};
    case Selection::ReadOnlyDocument:
        return {Base::Contents, {QStringLiteral("Projects"), QStringLiteral("Meetings")}, {QStringLiteral("agenda.txt")}};
    case Selection::ReadOnlyCheckedOut:
        return {Base::Contents, {QStringLiteral("Projects"), QStringLiteral("Meetings")}, {QStringLiteral("kickoff.txt")}};
    }
    return {};
}

enum class Scope { MenuBar, Toolbar, Context, Sidebar, History };

const char* scopeName(Scope scope)
{
    static const char* names[] = {"menu bar", "toolbar", "context menu", "sidebar menu", "version history window"};
    return names[int(scope)];
}

// Commands the walk does not trigger: they end what it walks through.
bool endsTheWalk(const QString& key)
{
    return key == QLatin1String("onExit") || key == QLatin1String("onDisconnectServer") ||
           key == QLatin1String("chooseserver") || key == QLatin1String("doneButton");
}

// Commands that change the selected objects for good: they run after every other command of the selection.
bool changesTheSelection(const QString& key)
{
    static const QStringList keys = {
        QStringLiteral("onCheckout"),          QStringLiteral("checkout"),
        QStringLiteral("onCheckin"),           QStringLiteral("checkin"),
        QStringLiteral("onCancelCheckout"),    QStringLiteral("Check-Out to Edit (Lock)"),
        QStringLiteral("Check-In to Confirm Changes"), QStringLiteral("Undo Lock (Discard Changes)"),
        QStringLiteral("Check-Out Folder Contents to Edit (Lock)"),
        QStringLiteral("Check-In Folder Contents to Confirm Changes"),
        QStringLiteral("promoteButton"),
    };
    return keys.contains(key);
}

// One item as the user meets it: a menu action, a toolbar button, a window's button.
struct Item
{
    QPointer<QAction> action;
    QPointer<QAbstractButton> button;
    bool enabled() const { return button ? button->isEnabled() && button->isVisible() : action && action->isEnabled(); }
    void trigger() const
    {
        if (button)
            button->click();
        else if (action)
            action->trigger();
    }
};

class CommandSweep : public Test::MainWindowSuite
{
protected:
    static void SetUpTestSuite()
    {
        s_repository = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_repository->isValid());
        prepareRepository(s_repository->path());
        if (HasFatalFailure())
            return;
        startServer();
    }
    static void startServer()
    {
        VelLox::Test::Emulator::Options options;
        options.repository = s_repository->path().toStdString();
        s_emulator.reset();
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        s_emulator.reset();
        s_repository.reset();
    }

    // The sample, with a folder alice may only read, holding a document of its own and one she checked
    // out before the folder became read-only for her.
    static void prepareRepository(const QString& target)
    {
        const std::filesystem::path sample =
            std::filesystem::path(VelLox::Test::emulatorScript()).parent_path() / "sample" / "repository";
        std::filesystem::copy(sample, target.toStdString(), std::filesystem::copy_options::recursive);
        QFile agenda(target + QStringLiteral("/tree/Contents/Projects/Meetings/agenda.txt"));
        ASSERT_TRUE(agenda.open(QIODevice::WriteOnly));
        agenda.write("Agenda\n");
        agenda.close();
        QFile state(target + QStringLiteral("/state.json"));
        ASSERT_TRUE(state.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(state.readAll()).object();
        state.close();
        QJsonObject objects = root.value(QStringLiteral("objects")).toObject();
        QJsonObject meetings = objects.value(QStringLiteral("Contents/Projects/Meetings")).toObject();
        meetings.insert(QStringLiteral("acl"),
                        QJsonObject{{QStringLiteral("*"), QJsonObject{{QStringLiteral("read"), true},
                                                                      {QStringLiteral("write"), false},
                                                                      {QStringLiteral("delete"), false},
                                                                      {QStringLiteral("admin"), false}}}});
        objects.insert(QStringLiteral("Contents/Projects/Meetings"), meetings);
        QJsonObject kickoff = objects.value(QStringLiteral("Contents/Projects/Meetings/kickoff.txt")).toObject();
        kickoff.insert(QStringLiteral("checked_out"), QStringLiteral("alice"));
        kickoff.insert(QStringLiteral("checked_out_date"), 1797246400.0);
        objects.insert(QStringLiteral("Contents/Projects/Meetings/kickoff.txt"), kickoff);
        root.insert(QStringLiteral("objects"), objects);
        ASSERT_TRUE(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write(QJsonDocument(root).toJson());
    }

    CommandSweep()
    {
        // A fresh server for every walk after the first: one walk's check-outs never meet another's.
        if (s_walks++ > 0)
            startServer();
        QFile::remove(placesPath());
        m_services.alerts = &m_alerts;
        m_services.fileDialogs = &m_files;
        m_services.processes = &m_processes;
        m_services.workspace = &m_workspace;
        m_services.automation = &m_automation;
        m_test.userDefaults().setValue(QStringLiteral("SupportDownload"), true);
        m_test.userDefaults().setValue(QStringLiteral("mailAutomationSupported"), true);
        // Opening a downloaded file goes to the desktop without the download's own report.
        m_test.userDefaults().setValue(QStringLiteral("RunDefaultApplications"), true);
    }
    ~CommandSweep() override
    {
        m_processes.hold(false);
        closeNewWindows();
        if (m_window && m_window->selectedServer())
            m_window->disconnectServer(m_window->selectedServer());
        if (m_window)
            m_window->waitForBackgroundDisconnects();
        m_window.reset();
    }

    // The file manager's places, where Add to File Manager Places writes.
    static QString placesPath()
    {
        return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/gtk-3.0/bookmarks");
    }

    void closeNewWindows() { m_watcher.closeAll(); }

    QString rowNames()
    {
        QStringList names;
        for (int row = 0; row < pane()->rows().rowCount({}); ++row)
            if (const auto object = pane()->rows().davObjectForIndex(pane()->rows().index(row, 0, {})))
                names << object->baseName();
        return names.join(QLatin1Char(','));
    }
    QString shownFolder()
    {
        const auto root = pane() && pane()->dataSource() ? pane()->dataSource()->rootDavObject() : nullptr;
        return root ? root->path() : QString();
    }

    void signIn()
    {
        window();
        login();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(
            VelLox::Test::waitUntil([&] { return m_window->createDocument().supported().has_value(); }, 30s));
        m_window->toolbar().setItemIdentifiers(ClientToolBarController::allowedItemIdentifiers());
    }

    // Shows the place's folder in the only tab and selects its rows; checks them out first where the
    // place says so.
    void select(Selection selection)
    {
        const Place place = placeOf(selection);
        while (m_window->tabs().size() > 1)
            m_window->closeTab(m_window->tabs().size() - 1);
        m_window->tabBar()->setCurrentIndex(0);
        auto* tab = m_window->selectedTab();
        ASSERT_NE(tab, nullptr);
        auto server = m_window->selectedServer();
        Gui::GuiDavFolderPtr base;
        switch (place.base) {
        case Base::Root:
            base = server->root() ? server->root()->asCollection() : nullptr;
            break;
        case Base::Contents:
            base = server->contentsFolder();
            break;
        case Base::Home:
            base = server->homeFolder();
            break;
        case Base::HomeParent:
            base = server->homeFolder() ? server->homeFolder()->parent() : nullptr;
            break;
        case Base::TrashParent:
            base = server->trashFolder() ? server->trashFolder()->parent() : nullptr;
            break;
        }
        ASSERT_TRUE(base) << "no folder to start from for " << selectionName(selection);
        const QString wanted = base->path() + place.folder.join(QLatin1Char('/')) +
                               (place.folder.isEmpty() ? QString() : QStringLiteral("/"));
        // A search's results are rooted at a folder too: the folder itself is listed afresh.
        if (shownFolder() != wanted || pane()->dataSource()->isSearch()) {
            tab->showFolder(base, nullptr, 0);
            for (const QString& name : place.folder) {
                ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(name).isValid(); }, 30s))
                    << "no " << name.toStdString() << " in " << shownFolder().toStdString();
                const auto object = pane()->rows().davObjectForIndex(rowNamed(name));
                tab->showFolder(object->asCollection(), nullptr, 0);
            }
        }
        auto* selectionModel = pane()->contentPane()->selectionModel();
        selectionModel->clearSelection();
        for (const QString& name : place.rows) {
            ASSERT_TRUE(VelLox::Test::waitUntil([&] { return rowNamed(name).isValid(); }, 30s))
                << "no " << name.toStdString() << " in " << shownFolder().toStdString() << ": "
                << rowNames().toStdString();
            selectionModel->select(rowNamed(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane()->selectedObjects().size() == place.rows.size(); }));
        if (place.checkOut && !m_checkedOut.contains(selection)) {
            m_checkedOut << selection;
            ASSERT_TRUE(m_window->validate(QStringLiteral("onCheckout")));
            m_window->dispatch(QStringLiteral("onCheckout"));
            ASSERT_TRUE(VelLox::Test::waitUntil(
                [this] {
                    closeNewWindows();
                    return m_window->validate(QStringLiteral("onCheckin"));
                },
                30s));
            ASSERT_TRUE(m_window->selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
            closeNewWindows();
        }
        if (selection == Selection::ReadOnlyCheckedOut && !m_checkedOut.contains(selection)) {
            // The edits made while the folder was still writable.
            m_checkedOut << selection;
            const QString copy = m_window->selectedServer()->localPathOfDavObject(pane()->selectedObjects().first());
            QDir().mkpath(QFileInfo(copy).absolutePath());
            QFile file(copy);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("Kick-off, with the edits\n");
        }
    }

    // The items of a place as the user sees them now: validated, visible, no submenu entries.
    std::map<QString, Item> collect(Scope scope)
    {
        std::map<QString, Item> found;
        const auto add = [&](QAction* action) {
            if (action->isSeparator() || action->menu() || !action->isVisible())
                return;
            QString key = action->objectName().isEmpty() ? QString(action->text()).remove(QLatin1Char('&'))
                                                         : action->objectName();
            while (found.count(key))
                key += QLatin1Char('+');
            found[key] = Item{action, nullptr};
        };
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            Q_EMIT menu->aboutToShow();
            for (QAction* action : menu->actions()) {
                if (action->menu() && action->isVisible())
                    walk(action->menu());
                add(action);
            }
        };
        switch (scope) {
        case Scope::MenuBar:
            for (QAction* top : m_window->menuBar()->actions())
                if (top->menu())
                    walk(top->menu());
            break;
        case Scope::Context: {
            m_contextMenu = std::make_unique<QMenu>();
            const auto selected = pane()->contentPane()->selectionModel()->selectedRows();
            pane()->menuNeedsUpdate(m_contextMenu.get(), selected.isEmpty() ? QModelIndex() : selected.first());
            walk(m_contextMenu.get());
            break;
        }
        case Scope::Sidebar: {
            // Each row of each section offers its menu.
            m_sidebarMenus.clear();
            auto* model = m_window->selectedTab()->sidePanelModel();
            for (int s = 0; s < model->rowCount({}); ++s) {
                const QModelIndex section = model->index(s, 0);
                for (int r = 0; r < model->rowCount(section); ++r) {
                    auto menu = std::make_unique<QMenu>();
                    m_window->selectedTab()->updateSidebarMenu(menu.get(), model->index(r, 0, section));
                    const QString row = model->index(r, 0, section).data().toString();
                    for (QAction* action : menu->actions()) {
                        if (action->isSeparator() || action->menu() || !action->isVisible())
                            continue;
                        found[row + QStringLiteral(": ") + QString(action->text()).remove(QLatin1Char('&'))] =
                            Item{action, nullptr};
                    }
                    m_sidebarMenus.push_back(std::move(menu));
                }
            }
            break;
        }
        case Scope::Toolbar:
            m_window->toolbar().validateVisibleItems();
            for (QAction* action : m_window->toolbar().toolbar()->actions()) {
                auto* item = qobject_cast<Gui::ValidatableToolbarItem*>(action);
                if (!item || !action->isVisible())
                    continue;
                if (item->identifier() == QLatin1String("back")) {
                    for (const char* name : {"backButton", "forwardButton"})
                        if (auto* button = m_window->toolbar().toolbar()->findChild<QToolButton*>(name))
                            found[QString::fromLatin1(name)] = Item{nullptr, button};
                    continue;
                }
                if (auto* image = qobject_cast<Gui::ImageToolbarItem*>(action))
                    found[item->identifier()] = Item{nullptr, image->button()};
                else
                    found[item->identifier()] = Item{action, nullptr};
            }
            break;
        case Scope::History:
            if (m_history) {
                for (auto* button : m_history->window()->findChildren<QAbstractButton*>()) {
                    const QString parent = button->parentWidget() ? button->parentWidget()->objectName() : QString();
                    QString key = button->objectName();
                    if (qobject_cast<Gui::HistoryDialogDoubleButton*>(button->parentWidget()))
                        key = parent + QLatin1Char('/') + button->accessibleName();
                    if (!key.isEmpty() && button->isVisible())
                        found[key] = Item{nullptr, button};
                }
            }
            break;
        }
        return found;
    }

    // What the user can see, as counts and texts that change when something happens.
    QStringList seen()
    {
        QStringList now;
        const auto count = [&](const char* what, qsizetype n) {
            now << QStringLiteral("%1=%2").arg(QLatin1String(what)).arg(n);
        };
        count("alerts", qsizetype(m_alerts.asked.size()));
        count("file panels", m_files.asked);
        count("windows", qsizetype(m_watcher.windows));
        count("menus", qsizetype(m_watcher.menus));
        count("requests", qsizetype(s_emulator->requests().size()));
        count("clipboard", m_test.pasteboard().changes);
        count("programs", m_processes.started());
        count("previews", m_test.preview().calls.size());
        count("help", m_test.help().calls.size());
        count("notifications", m_test.notifications().posted.size());
        count("desktop program log", m_desktop.receivedSize());
        count("file manager places", QFileInfo(placesPath()).size());
        now << QStringLiteral("title=") + m_window->windowTitle()
            << QStringLiteral("tabs=%1/%2").arg(m_window->tabs().size()).arg(m_window->tabBar()->currentIndex())
            << QStringLiteral("page=%1").arg(
                   m_window->findChild<QStackedWidget*>(QStringLiteral("pages"))->currentIndex())
            << QStringLiteral("folder=") + shownFolder();
        if (pane()) {
            QStringList selected;
            for (const auto& object : pane()->selectedObjects())
                selected << object->path();
            now << QStringLiteral("selection=") + selected.join(QLatin1Char(','))
                << QStringLiteral("rows=%1").arg(pane()->rows().rowCount({}));
        }
        if (auto* tab = m_window->selectedTab()) {
            now << QStringLiteral("history=%1%2")
                       .arg(tab->locationHistory().canGoBack())
                       .arg(tab->locationHistory().canGoForward());
            auto* model = tab->sidePanelModel();
            for (int i = 0; i < model->rowCount({}); ++i)
                count("sidebar rows", model->rowCount(model->index(i, 0)));
        }
        for (QAction* top : m_window->menuBar()->actions())
            if (top->menu())
                for (QAction* action : top->menu()->actions())
                    if (action->isCheckable())
                        now << action->objectName() + QStringLiteral("=%1").arg(action->isChecked());
        now << QStringLiteral("compare=") +
                   m_window->commands().title(QStringLiteral("onCompare"), m_window->controllerWithFocus());
        now << QStringLiteral("toolbar=") + m_window->toolbar().itemIdentifiers().join(QLatin1Char(','));
        return now;
    }
    // Alerts that say a desktop program refused what it was given: the real program's answer to a command
    // line the client should not have made.
    std::string refusals(size_t from)
    {
        std::string out;
        for (size_t i = from; i < m_alerts.asked.size(); ++i) {
            const Platform::AlertRequest& asked = m_alerts.asked[i];
            const QString text = asked.title + QLatin1Char('\n') + asked.message + QLatin1Char('\n') + asked.details;
            if (text.contains(QLatin1String("--help")) || text.contains(QLatin1String("argument missing")) ||
                text.contains(QLatin1String("does not exist")))
                out += " \"" + asked.title.toStdString() + ": " + asked.message.toStdString() + "\"";
        }
        return out;
    }

    // Waits until what a command started has ended and what it showed is closed.
    void settle()
    {
        if (auto server = m_window->selectedServer()) {
            EXPECT_TRUE(server->nonBlockingWaitAllWithWarnAfter(20));
        }
        EXPECT_TRUE(VelLox::Test::waitUntil(
            [this] {
                closeNewWindows();
                return QApplication::activeModalWidget() == nullptr;
            },
            30s))
            << "a modal window stayed open: "
            << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString()
                                                  : std::string());
        closeNewWindows();
    }

    // Triggers one enabled item and asks for something seen.
    void run(Scope scope, Selection selection, const QString& key, const Item& item)
    {
        const std::string where = std::string(scopeName(scope)) + " \"" + key.toStdString() + "\" with " +
                                  selectionName(selection);
        // Where a walk stands, for reading its log.
        std::cout << "[ sweep    ] " << where << std::endl;
        const QStringList before = seen();
        const size_t alertsBefore = m_alerts.asked.size();
        const int waitingBefore = m_processes.waiting();
        *m_watcher.running = true;
        item.trigger();
        // A menu item's work runs after the menu's own event: it belongs to the trigger.
        QCoreApplication::sendPostedEvents();
        *m_watcher.running = false;
        QStringList after = before;
        // A run that goes on (the print question still unanswered): the same item, asked afresh as the menus
        // ask it, must not start another meanwhile.
        VelLox::Test::waitUntil([&] { return seen() != before || m_processes.waiting() > waitingBefore; },
                                kShowLimit);
        if (m_processes.waiting() > waitingBefore) {
            auto again = collect(scope);
            const auto found = again.find(key);
            EXPECT_TRUE(found == again.end() || !found->second.enabled())
                << where << " stays enabled while its run goes on";
            m_processes.hold(false);
            VelLox::Test::waitUntil([&] { return m_processes.waiting() == 0; }, 10s);
            m_processes.hold(true);
        }
        const bool shown = VelLox::Test::waitUntil(
            [&] {
                after = seen();
                return after != before;
            },
            kShowLimit);
        EXPECT_TRUE(shown) << where << " is enabled and did nothing the user can see";
        settle();
        const std::string refused = refusals(alertsBefore);
        EXPECT_TRUE(refused.empty()) << where << ": the desktop program refused what it was given:" << refused;
    }

    // Every enabled item of the place with the selection, the selection made afresh before each; the items
    // that change the selected objects run last.
    void prepare(Scope scope, Selection selection)
    {
        if (scope == Scope::History)
            selectVersions(selection);
        else
            select(selection);
    }

    void walk(Scope scope, Selection selection)
    {
        prepare(scope, selection);
        if (HasFatalFailure())
            return;
        std::vector<QString> keys, last;
        for (const auto& [key, item] : collect(scope)) {
            if (endsTheWalk(key))
                continue;
            (changesTheSelection(key) ? last : keys).push_back(key);
        }
        keys.insert(keys.end(), last.begin(), last.end());
        for (const QString& key : keys) {
            prepare(scope, selection);
            if (HasFatalFailure())
                return;
            auto items = collect(scope);
            const auto found = items.find(key);
            if (found == items.end() || !found->second.enabled())
                continue;
            run(scope, selection, key, found->second);
            if (HasFatalFailure())
                return;
        }
    }

    void walkMainWindow(Selection selection)
    {
        if (!m_window) {
            signIn();
            if (HasFatalFailure())
                return;
            m_processes.hold(true);
        }
        for (Scope scope : {Scope::MenuBar, Scope::Toolbar, Scope::Context}) {
            walk(scope, selection);
            if (HasFatalFailure())
                return;
        }
    }

    // The history window of the selected document, its versions listed.
    void openHistory()
    {
        if (m_history && m_history->window()->isVisible())
            return;
        m_window->dispatch(QStringLiteral("onVersionHistory"));
        ASSERT_TRUE(VelLox::Test::waitUntil(
            [&] {
                m_history = dynamic_cast<HistoryDialog*>(m_window->historyWindow().focusedController());
                return m_history && m_history->viewPaneController().rows().rowCount({}) > 1;
            },
            30s))
            << "the version history window did not list the versions";
        m_ignored << m_history->window();
    }
    // With a document selected: its oldest version; with two (the same document's history): its two oldest.
    void selectVersions(Selection selection)
    {
        if (!m_history)
            return;
        auto* versions = m_history->viewPaneController().contentPane();
        const int rows = versions->model()->rowCount({});
        versions->selectionModel()->clearSelection();
        const int count = selection == Selection::TwoDocuments ? 2 : 1;
        for (int i = 0; i < count && rows - 1 - i >= 0; ++i)
            versions->selectionModel()->select(versions->model()->index(rows - 1 - i, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    VelLox::Test::RecordingDesktop m_desktop;
    CautiousAlerts m_alerts;
    CancelledFileDialogs m_files;
    CountingProcesses m_processes;
    Platform::XdgWorkspace m_workspace{m_processes};
    Platform::QtAutomation m_automation{m_test.mainThread(), m_processes};
    QList<QPointer<QWidget>> m_ignored;
    // A progress sheet shows a run and closes at its end.
    VelLox::App::Test::ShownWindows m_watcher{[this](QWidget* widget) {
                                     return (m_window && widget == &*m_window) || m_ignored.contains(widget) ||
                                            widget->objectName() == QLatin1String("progressWindow");
                                 },
                                 true};
    std::unique_ptr<QMenu> m_contextMenu;
    std::vector<std::unique_ptr<QMenu>> m_sidebarMenus;
    QList<Selection> m_checkedOut;
    QPointer<HistoryDialog> m_history;

    static inline std::unique_ptr<QTemporaryDir> s_repository;
    static inline int s_walks = 0;
};

TEST_F(CommandSweep, NothingAFolderOrTheSidebarRows)
{
    walkMainWindow(Selection::Nothing);
    walkMainWindow(Selection::Folder);
    walk(Scope::Sidebar, Selection::Nothing);
}

TEST_F(CommandSweep, ADocumentAndItsOldVersion)
{
    walkMainWindow(Selection::Document);
    if (HasFatalFailure())
        return;
    // The version history window of the same document: its oldest version, then its two oldest.
    select(Selection::Document);
    openHistory();
    walk(Scope::History, Selection::Document);
    walk(Scope::History, Selection::TwoDocuments);
}

TEST_F(CommandSweep, DocumentsCheckedOutHereOrByAnother)
{
    walkMainWindow(Selection::CheckedOut);
    walkMainWindow(Selection::OtherUsers);
}

TEST_F(CommandSweep, TwoDocumentsOrTwoCheckedOutHere)
{
    walkMainWindow(Selection::TwoDocuments);
    walkMainWindow(Selection::TwoCheckedOut);
}

TEST_F(CommandSweep, TheTrashHomeAndConfigurationFolders)
{
    walkMainWindow(Selection::Trash);
    walkMainWindow(Selection::Home);
    walkMainWindow(Selection::Configuration);
}

TEST_F(CommandSweep, DocumentsInAReadOnlyFolder)
{
    walkMainWindow(Selection::ReadOnlyDocument);
    walkMainWindow(Selection::ReadOnlyCheckedOut);
}

// In a folder alice may only read, the greyed Check-Out says so on the toolbar and in the menu, and its key
// (Ctrl+E) says so in the status bar instead of doing nothing.
TEST_F(CommandSweep, AReadOnlyFoldersGreyedCheckOutSaysWhy)
{
    signIn();
    ASSERT_FALSE(HasFatalFailure());
    select(Selection::ReadOnlyDocument);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(m_window->validate(QStringLiteral("onCheckout")));
    const QString readOnly = QStringLiteral("read-only");
    m_window->toolbar().validateVisibleItems();
    QAction* button = m_window->toolbar().item(QStringLiteral("checkout"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->toolTip().contains(readOnly)) << button->toolTip().toStdString();
    QAction* item = m_window->menuAction(QStringLiteral("onCheckout"));
    ASSERT_NE(item, nullptr);
    QMenu* menu = m_window->menuBar()->findChild<QMenu*>(QStringLiteral("DocumentMenu"));
    ASSERT_NE(menu, nullptr);
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_TRUE(item->statusTip().contains(readOnly)) << item->statusTip().toStdString();
    Q_EMIT menu->aboutToHide();

    ASSERT_TRUE(activateWindow());
    auto* list = m_window->selectedTab()->contentViewController()->contentPane();
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
    auto* status = m_window->findChild<QLabel*>(QStringLiteral("statusMessage"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return status->isVisible() && status->text().contains(readOnly); }))
        << "Ctrl+E said: " << status->text().toStdString();
}

} // namespace
} // namespace VelLox::App
