// The whole client tried as a user would: the real main window and its commands against the emulator
// with the sample repository, one step after another, each checked against the emulator's request log
// and the window, each grabbed to a PNG.
#include "app/shell/MainWindowSuite.h"

#include "app/admin/AddRemoveController.h"
#include "app/admin/CreateUserController.h"
#include "app/admin/GroupModel.h"
#include "app/admin/GroupUserDialog.h"
#include "app/admin/GroupUserDialogUsers.h"
#include "app/admin/PermissionsDialog.h"
#include "app/browser/ContentOutlineView.h"
#include "app/browser/PathBar.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/commands/PaneCommands.h"
#include "app/masters/DocumentTemplatesController.h"
#include "app/reports/ReportController.h"
#include "app/shell/ClientController.h"
#include "app/shell/ClientToolBarController.h"
#include "app/sidebar/IndicatingTableCellView.h"
#include "app/sidebar/SidebarSections.h"
#include "app/tagdefs/MetatagMaintenanceController.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/tags/GetNameDialogController.h"
#include "guilib/tags/TagEditController.h"
#include "guilib/tags/TagEditRow.h"
#include "guilib/transfer/CheckinDialog.h"
#include "guilib/widgets/ImageToolbarItem.h"
#include "guilib/widgets/SidePanelOutlineView.h"
#include "guilib/widgets/ValidatableToolbarItem.h"
#include "qtsupport/DirectDrag.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingPreview.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace VelLox::App {
namespace {

namespace fs = std::filesystem;
using VelLox::Test::waitUntil;

// Serving events this long is never why a step fails on a loaded machine.
constexpr std::chrono::seconds s_limit(60);

// One fixture object carries the whole road, so a step finds the window, the selection and the
// repository as the step before left them. The helpers act through clicks, keys and menu items and
// wait by serving events up to s_limit, since the client's answers arrive through the event loop.
// Those that return an AssertionResult tell on failure what was shown instead.
class Trial : public Test::MainWindowSuite
{
public:
    // Hides the static method of the same name in the base suite, so it has to call that one
    // itself. The commands and sections go in before the call, ahead of anything the base sets up.
    static void SetUpTestSuite()
    {
        // What the program's main installs before its window exists.
        installPaneCommands();
        installSidebarSections();
        MainWindowSuite::SetUpTestSuite();
    }

    // The window with the heartbeat and the inactivity lock's minute short enough for a road of steps.
    void open()
    {
        ClientOptions options;
        options.arguments = {QStringLiteral("vellox")};
        // The window works on the fixture's own services and secret store, not on some of its own.
        // A window opened after a restart therefore finds what the one before it had saved.
        options.secretStore = m_store;
        options.timing.heartbeat = {std::chrono::milliseconds(1000), std::chrono::milliseconds(500)};
        // A lock set to one minute comes after two seconds with this. The setting applies to a
        // window made by `restart` too, as that calls `open` again.
        options.timing.inactivityMinute = std::chrono::seconds(2);
        m_window.emplace(m_services, options);
        m_window->show();
    }
    // For "admin" the entry is named "VelLox admin". `signInAgain` finds the saved entry by this
    // name after a restart, so a change of the pattern here must be made in the step that calls it
    // too.
    void loginAs(const QString& user) { login(QStringLiteral("VelLox ") + user, user); }
    // The user quits and starts the client again: the window and its controller made anew, the stored
    // settings kept.
    void restart()
    {
        // The session is ended, and the disconnects running in the background are awaited, before
        // the window is destroyed. Otherwise work of the old session could still be under way
        // while the objects it uses go away.
        if (m_window->selectedServer())
            m_window->disconnectServer(m_window->selectedServer());
        m_window->waitForBackgroundDisconnects();
        // The old window is gone before the new one is made, so the two never exist side by side
        // and the new one has to start from what was stored, not from what the old one still held
        // in memory.
        m_window.reset();
        open();
    }
    // Signs in through the login sheet with the saved entry of that name, answering the welcome message.
    void signInAgain(const QString& name)
    {
        auto server = m_window->serverList().getServerWithName(name);
        ASSERT_TRUE(server) << name.toStdString();
        // The answer is queued before the action that leads to the question. The alert may be put
        // inside one of the calls below, and by then there is no chance left to supply an answer.
        // The same order holds wherever the road answers an alert.
        m_test.alerts().answer({0, false, {}});
        m_window->onSelectServer(server);
        auto* connect = m_window->connectDialog().findChild<QPushButton*>(QStringLiteral("connectButton"));
        ASSERT_TRUE(connect);
        // QPushButton::click does nothing on a disabled button and reports nothing either, so
        // without this wait the sign-in could be skipped unnoticed and the next wait would run to
        // its limit.
        ASSERT_TRUE(waitUntil([&] { return connect->isEnabled(); }, s_limit));
        connect->click();
        // The connection alone is not enough: showContentsAlone works on the tab list and needs a
        // tab that is there, so both are awaited before it is called.
        ASSERT_TRUE(waitUntil([&] { return m_window->isConnected() && !m_window->tabs().empty(); }, s_limit));
        showContentsAlone();
    }
    // The tabs kept for this server by an earlier session (another user's too: they are kept per server)
    // come back at a login; the steps after one start from Contents alone.
    void showContentsAlone()
    {
        // Closes from the end, so the index handed over is that of an existing tab, and stops when
        // one is left. With three tabs it closes index 2, then index 1.
        while (m_window->tabs().size() > 1)
            m_window->closeTab(m_window->tabs().size() - 1);
        m_window->tabBar()->setCurrentIndex(0);
        // The tab that is left may show another folder from the earlier session. It is sent to
        // Contents only then; a tab already there is left alone and the wait below ends at once.
        if (m_window->windowTitle() != QLatin1String("Contents"))
            m_window->selectedTab()->showFolder(m_window->selectedServer()->contentsFolder(), nullptr, 0);
        ASSERT_TRUE(waitUntil([&] { return m_window->windowTitle() == QLatin1String("Contents"); }, s_limit))
            << m_window->windowTitle().toStdString();
    }
    // Signs in as a user whose account asks for a one-time code: the password first, then the code the
    // authenticator shows.
    void loginWithCode(const QString& user)
    {
        auto server = addServer(QStringLiteral("VelLox ") + user, user);
        // "Two Factor Authentication": the account uses two-factor authentication.
        m_test.alerts().answer({0, false, {}});
        // The sign-in takes two rounds in the same sheet. The first click on Connect sends the
        // password; the sheet then stays up and shows the field for the code, and a second click
        // completes the sign-in.
        m_window->onSelectServer(server);
        ConnectDialogController& sheet = m_window->connectDialog();
        auto* connect = sheet.findChild<QPushButton*>(QStringLiteral("connectButton"));
        ASSERT_TRUE(connect && connect->isEnabled());
        connect->click();
        auto* code = sheet.findChild<QLineEdit*>(QStringLiteral("totpField"));
        ASSERT_TRUE(code);
        // The field exists from the start, so finding it proves nothing. Its becoming visible is
        // the sign that the first round is over and a code is wanted; typing before that would go
        // into a hidden field.
        ASSERT_TRUE(waitUntil([&] { return code->isVisible(); }, s_limit)) << shownDialogs().toStdString();
        code->setFocus();
        // The code is fetched right before it is typed, since a time-based code is good for a
        // short while only. A code taken at the start of the method could have run out by now.
        QTest::keyClicks(code, QString::fromStdString(s_emulator->totpCode(user.toStdString())));
        VelLox::Test::grabToPng(&sheet, QStringLiteral("login-code-sheet"));
        // Queued for the welcome message that follows the accepted code. The answer queued at the
        // top has gone to the notice about two-factor authentication by then.
        m_test.alerts().answer({0, false, {}});
        ASSERT_TRUE(waitUntil([&] { return connect->isEnabled(); }, s_limit));
        connect->click();
        ASSERT_TRUE(waitUntil([&] { return m_window->isConnected() && !m_window->tabs().empty(); }, s_limit));
        showContentsAlone();
    }
    ClientController& main() { return *m_window; }
    VelLox::Test::TestServices& services() { return m_test; }
    VelLox::Test::Emulator& emulator() { return *s_emulator; }

    // "METHOD target" of every request since the log was last cleared.
    static QStringList requests()
    {
        QStringList seen;
        for (const auto& request : s_emulator->requests())
            seen << QString::fromStdString(request.method + " " + request.target);
        return seen;
    }
    // The method must match exactly, the target only in part, and the default empty part fits each
    // target. Targets are compared as they were sent, so a blank must be written as "%20". It
    // looks at the log once and does not wait; use `request` for something still on its way.
    static bool sent(const QString& method, const QString& targetPart = {})
    {
        for (const auto& request : s_emulator->requests())
            if (QString::fromStdString(request.method) == method &&
                QString::fromStdString(request.target).contains(targetPart))
                return true;
        return false;
    }
    // Waits for a request of that method whose target holds `targetPart`.
    static ::testing::AssertionResult request(const QString& method, const QString& targetPart = {})
    {
        // A request logged before this call counts as well, because the search starts at the last
        // clearing of the log. The road clears the log before each step, so a hit belongs to the
        // step at hand.
        if (waitUntil([&] { return sent(method, targetPart); }, s_limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no " << method.toStdString() << " " << targetPart.toStdString()
                                             << " among:\n"
                                             << requests().join('\n').toStdString();
    }

    // First link of a chain from the selected tab to its pane, its list and the list's model. Each
    // link hands on null when the one before is absent, so a condition inside waitUntil can ask
    // too early without harm and simply ask again. Nothing is cached, since a change of tab
    // changes the whole chain.
    ViewPaneController* pane()
    {
        SidebarNavigationViewController* tab = main().selectedTab();
        return tab ? tab->contentViewController() : nullptr;
    }
    ContentOutlineView* list()
    {
        ViewPaneController* shown = pane();
        return shown ? shown->contentPane() : nullptr;
    }
    QAbstractItemModel* model()
    {
        ContentOutlineView* view = list();
        return view ? view->model() : nullptr;
    }
    // Looks the column up by its header text at each call, so the helpers do not depend on which
    // columns are shown or in what order. Without a list, or without a "Name" header, it falls
    // back to column 0.
    int nameColumn()
    {
        QAbstractItemModel* rows = model();
        if (!rows)
            return 0;
        for (int column = 0; column < rows->columnCount(); ++column)
            if (rows->headerData(column, Qt::Horizontal).toString() == QLatin1String("Name"))
                return column;
        return 0;
    }
    // The names in the list, top to bottom.
    QStringList rowNames()
    {
        QStringList names;
        QAbstractItemModel* rows = model();
        if (!rows)
            return names;
        const int column = nameColumn();
        // The names are read from the view's model, so they come in the order shown, which the
        // sorting step relies on. Only top-level rows are walked, not the children of an opened
        // row.
        for (int row = 0; row < rows->rowCount(); ++row)
            names << rows->index(row, column).data().toString();
        return names;
    }
    bool showsRow(const QString& name) { return rowNames().contains(name); }
    // Gives the first row whose name matches exactly, or an invalid index. An index is good only
    // until the model changes, so callers wait for the row first and then fetch the index anew
    // right before using it.
    QModelIndex rowOf(const QString& name)
    {
        QAbstractItemModel* rows = model();
        if (!rows)
            return {};
        const int column = nameColumn();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->index(row, column).data().toString() == name)
                return rows->index(row, column);
        return {};
    }
    QStringList selectedNames()
    {
        QStringList names;
        if (ViewPaneController* shown = pane())
            for (const auto& object : shown->selectedObjects())
                names << object->baseName();
        return names;
    }
    // Clicks the row, as the user picks a document.
    void clickRow(const QString& name)
    {
        ASSERT_TRUE(waitUntil([&] { return rowOf(name).isValid(); }, s_limit))
            << name.toStdString() << " not among " << rowNames().join(", ").toStdString();
        ContentOutlineView* view = list();
        const QModelIndex row = rowOf(name);
        // The click goes to a point of the viewport. For a row scrolled out of sight that point
        // would lie outside it and hit nothing, so the row is brought into view before its
        // rectangle is taken.
        view->scrollTo(row);
        view->setFocus();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
        // Waits until this row and no other is selected. A command chosen next acts on the
        // selection, and would otherwise meet the one left by an earlier step.
        ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList{name}; }, s_limit))
            << "selected: " << selectedNames().join(", ").toStdString();
    }
    void doubleClickRow(const QString& name)
    {
        ASSERT_TRUE(waitUntil([&] { return rowOf(name).isValid(); }, s_limit)) << name.toStdString();
        ContentOutlineView* view = list();
        const QModelIndex row = rowOf(name);
        const QPoint at = view->visualRect(row).center();
        // The plain click comes first, as a user's double click begins with one, and selects the
        // row. Nothing is awaited afterwards, because what a double click leads to depends on the
        // row; the caller checks that.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // The menu-bar item of that command: the shell's own, or one the configuration menus added.
    QAction* menuItem(const QString& identifier)
    {
        // The window's own lookup comes first. Only an identifier it does not know is searched for
        // among the object names of the items in the menu bar.
        if (QAction* own = main().menuAction(identifier))
            return own;
        // Goes depth first through the submenus and returns the first item of that name. It takes
        // the menus as they stand and does not open them, so items that a menu adds when it is
        // about to show are found by menuItemWithData instead.
        std::function<QAction*(QMenu*)> walk = [&](QMenu* menu) -> QAction* {
            for (QAction* item : menu->actions()) {
                if (item->objectName() == identifier)
                    return item;
                if (item->menu())
                    if (QAction* found = walk(item->menu()))
                        return found;
            }
            return nullptr;
        };
        for (QAction* top : main().menuBar()->actions())
            if (top->menu())
                if (QAction* found = walk(top->menu()))
                    return found;
        return nullptr;
    }
    // Opens the item's menu as the user does (the window validates its items then) and chooses the item.
    void choose(const QString& identifier)
    {
        QAction* item = menuItem(identifier);
        ASSERT_NE(item, nullptr) << identifier.toStdString();
        // The item is enabled once what came before has settled (a finished command's sheet gone).
        const bool enabled = waitUntil(
            [&] {
                // An action may sit in several menus, and aboutToShow is what makes the window
                // update the state of its items. It is sent again in each round of the wait, so a
                // state that settles late is still seen; sent once, it would leave the item
                // disabled for good.
                for (QObject* owner : item->associatedObjects())
                    if (auto* menu = qobject_cast<QMenu*>(owner))
                        Q_EMIT menu->aboutToShow();
                return item->isEnabled();
            },
            s_limit);
        ASSERT_TRUE(enabled) << identifier.toStdString() << " is disabled; shown: " << shownDialogs().toStdString()
                             << "; selected: " << selectedNames().join(", ").toStdString();
        // Runs the command on the spot. If it opens a sheet with a modal loop of its own, this
        // line returns only when that sheet is closed, so whatever should happen in the sheet has
        // to be arranged with `whenShown` before `choose` is called.
        item->trigger();
    }
    // Clicks the toolbar button of that item, once it is enabled.
    void clickToolbar(const QString& identifier)
    {
        Gui::ValidatableToolbarItem* found = nullptr;
        const bool enabled = waitUntil(
            [&] {
                // Toolbar items get their state by validation, so it is run again in each round.
                // `found` is cleared as well: the validation may have changed the items, and a
                // pointer from the round before must not be mistaken for a hit.
                main().toolbar().validateVisibleItems();
                found = nullptr;
                for (QAction* item : main().toolbar().toolbar()->actions())
                    if (auto* validatable = qobject_cast<Gui::ValidatableToolbarItem*>(item);
                        validatable && validatable->identifier() == identifier && item->isVisible())
                        found = validatable;
                return found && found->isEnabled();
            },
            s_limit);
        ASSERT_TRUE(enabled) << identifier.toStdString() << (found ? " is disabled" : " is not on the toolbar");
        // Three ways to press the item, tried in order: an image item hands out its own button,
        // other items have a tool button on the bar carrying the identifier as object name, and an
        // item with neither is triggered as an action.
        if (auto* image = qobject_cast<Gui::ImageToolbarItem*>(found))
            image->button()->click();
        else if (auto* button = main().toolbar().toolbar()->findChild<QToolButton*>(identifier))
            button->click();
        else
            found->trigger();
    }
    // Gives the class name, a slash and the object name of each visible dialog. It serves failure
    // texts, and an empty result is how steps confirm that no dialog was left open.
    static QString shownDialogs()
    {
        QStringList names;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                names << QString::fromLatin1(dialog->metaObject()->className()) + "/" + dialog->objectName();
        return names.join(", ");
    }

    // The visible dialog of that object name or class, or null.
    static QDialog* shown(const QString& name)
    {
        // Qt reports a class name with its namespaces, so the class is compared by its ending:
        // "HistoryDialog" fits "A::HistoryDialog". A short ending such as "Dialog" would fit many
        // classes, so pass the whole name. Where two dialogs match, the first in Qt's widget list
        // is taken.
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->isVisible() &&
                (dialog->objectName() == name ||
                 QString::fromLatin1(dialog->metaObject()->className()).endsWith(name)))
                return dialog;
        }
        return nullptr;
    }
    // Runs `act` on the dialog once it is up and `ready` holds, from the event loop: a sheet may run a
    // modal loop of its own inside the command that opens it. The flag is set once acted.
    std::shared_ptr<bool> whenShown(const QString& name, std::function<void(QDialog&)> act,
                                    std::function<bool(QDialog&)> ready = {})
    {
        // Returns at once and leaves the work to a timer, which keeps firing inside a sheet's own
        // modal loop, where the caller's next line would not be reached. So call it before the
        // command that opens the dialog. The flag is shared because it is needed after this method
        // has returned.
        auto done = std::make_shared<bool>(false);
        // The window owns the timer, so one whose dialog never comes up polls on until the window
        // is destroyed and goes with it.
        auto* poll = new QTimer(&main());
        poll->setInterval(20);
        // Counts the rounds in which the dialog was up but not ready: 3000 rounds of 20 ms make
        // about 60 seconds, the same as s_limit. Rounds before the dialog shows up are not
        // counted.
        auto waited = std::make_shared<int>(0);
        // Everything is captured by value, as this method has long returned when the timer fires.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act, ready, done, waited] {
            QDialog* dialog = shown(name);
            if (!dialog)
                return;
            // One that never becomes ready is cancelled, instead of holding the road in its modal loop.
            if (ready && !ready(*dialog)) {
                if (++*waited < 3000)
                    return;
                ADD_FAILURE() << name.toStdString() << " never became ready";
                poll->stop();
                poll->deleteLater();
                dialog->reject();
                return;
            }
            // Stopped before acting, because `act` may serve events itself while it waits for
            // something. A timer still running would then fire inside it and act on the same
            // dialog a second time.
            poll->stop();
            poll->deleteLater();
            *done = true;
            // The flag is already set at this point, so `acted` tells that the dialog came up and
            // was ready, not that `act` has finished.
            act(*dialog);
        });
        poll->start();
        return done;
    }
    static ::testing::AssertionResult acted(const std::shared_ptr<bool>& done, const char* what)
    {
        // Needed only where a step wants to be sure of the dialog as such. Most steps drop the
        // flag, because their checks fail anyway when the sheet was not filled in.
        if (waitUntil([&] { return *done; }, s_limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << " never came up";
    }
    static ::testing::AssertionResult comesUp(const QString& name)
    {
        if (waitUntil([&] { return shown(name) != nullptr; }, s_limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name.toStdString() << " never came up";
    }
    // Closes a window as its close box does, and waits until it is gone.
    static ::testing::AssertionResult closeWindow(const QString& name)
    {
        // QPointer becomes null when the dialog is deleted, so the wait below works both for a
        // window that is destroyed on closing and for one that is merely hidden.
        QPointer<QDialog> watched(shown(name));
        if (!watched)
            return ::testing::AssertionFailure() << name.toStdString() << " is not shown";
        watched->close();
        if (waitUntil([&] { return !watched || !watched->isVisible(); }, s_limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name.toStdString() << " stays open";
    }

    // Waits until the window's title is `title` and its list holds `row`.
    ::testing::AssertionResult showsFolder(const QString& title, const QString& row)
    {
        // The title alone does not show that the listing has arrived; the row does. Choose a row
        // that the folder shown before does not have, otherwise an old list could satisfy the
        // wait.
        if (waitUntil([&] { return main().windowTitle() == title && showsRow(row); }, s_limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "title " << main().windowTitle().toStdString() << ", rows "
                                             << rowNames().join(", ").toStdString();
    }
    ::testing::AssertionResult listed(const QString& row, bool expected = true)
    {
        // With `expected` false it waits for the row to go. A list that has not been read yet
        // lacks the row too, so such a check says more after one for a row that must be there.
        if (waitUntil([&] { return showsRow(row) == expected; }, s_limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << row.toStdString() << (expected ? " missing" : " still shown")
                                             << " among " << rowNames().join(", ").toStdString();
    }
    // The working copy of the selected document.
    QString workingCopy()
    {
        // Needs a tab with a pane. The result is empty unless exactly one object is selected and a
        // server is chosen. The path does not promise a file, so callers test for that themselves.
        const auto selected = pane()->selectedObjects();
        if (selected.size() != 1 || !main().selectedServer())
            return {};
        return main().selectedServer()->localPathOfDavObject(selected.front());
    }
    // What the emulator keeps of the object at that repository path ("Contents/Projects/plan.txt"): its
    // state entry, empty when there is none.
    QJsonObject serverObject(const QString& path)
    {
        // Reads the emulator's state file anew at each call and does not go through the client, so
        // the checks do not rest on the code they check. A missing level in the JSON gives an
        // empty value instead of an error, and so does a file that does not parse; callers that
        // wait just ask again.
        QFile state(QString::fromStdString((s_emulator->repository() / "state.json").string()));
        if (!state.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(state.readAll()).object().value(QStringLiteral("objects")).toObject()
            .value(path).toObject();
    }
    // The text of a property the server keeps for the object ("{VELLOX:}Status"), without its element.
    QString serverProperty(const QString& path, const QString& name)
    {
        const QString element = serverObject(path).value(QStringLiteral("props")).toObject().value(name).toString();
        // The stored value is a whole XML element, and the text between the first '>' and the last
        // '<' is taken. With '>' at 2 and '<' at 7, mid(3, 4) cuts out the four letters between. A
        // self-closed element has its '<' before its '>' and gives an empty string.
        const qsizetype open = element.indexOf(QLatin1Char('>'));
        const qsizetype close = element.lastIndexOf(QLatin1Char('<'));
        return open >= 0 && close > open ? element.mid(open + 1, close - open - 1) : QString();
    }
    // The latest version's comment on the server.
    QString serverComment(const QString& path)
    {
        const QJsonArray versions = serverObject(path).value(QStringLiteral("versions")).toArray();
        return versions.isEmpty() ? QString() : versions.last().toObject().value(QStringLiteral("comment")).toString();
    }

    // The selected document, or null.
    Gui::GuiDavObjectPtr selectedObject()
    {
        const auto selected = pane() ? pane()->selectedObjects() : QList<Gui::GuiDavObjectPtr>();
        // Several selected objects count as none, so a caller does not act on one of them by
        // chance.
        return selected.size() == 1 ? selected.front() : nullptr;
    }

    // The row of a tag table whose name is `tag`, or -1.
    static int tagRow(const Gui::TagEditController& tags, const QString& tag)
    {
        const auto& rows = tags.tagRows();
        // The name is compared without regard to case. The number returned is the row that
        // valueEditor expects, and it holds only until the rows of the table change.
        for (int row = 0; row < rows.size(); ++row)
            if (rows[row]->tagName().compare(tag, Qt::CaseInsensitive) == 0)
                return row;
        return -1;
    }
    static QString tagNames(const Gui::TagEditController& tags)
    {
        QStringList names;
        for (const auto& row : tags.tagRows())
            names << row->tagName() + "=" + row->tagValue();
        return names.join(", ");
    }
    // Picks `value` in the pick list of that tag row, as the user chooses it in the popup.
    static ::testing::AssertionResult pick(Gui::TagEditController& tags, const QString& tag, const QString& value)
    {
        const int row = tagRow(tags, tag);
        QWidget* editor = row >= 0 ? tags.valueEditor(row) : nullptr;
        auto* popup = editor ? editor->findChild<QComboBox*>() : nullptr;
        if (!popup)
            return ::testing::AssertionFailure() << "no pick list for " << tag.toStdString() << " among "
                                                 << tagNames(tags).toStdString();
        // The value must be offered exactly as written. A value the list does not offer is
        // reported as a failure and not set, since a user could not choose it either.
        const int index = popup->findText(value, Qt::MatchExactly);
        if (index < 0)
            return ::testing::AssertionFailure() << value.toStdString() << " not offered for " << tag.toStdString();
        popup->setCurrentIndex(index);
        // setCurrentIndex does not emit `activated`, which Qt sends only when a user picks an
        // entry. It is emitted by hand, so code that listens for the user's choice learns of it.
        Q_EMIT popup->activated(index);
        return ::testing::AssertionSuccess();
    }
    // Presses OK of a check-in tags sheet; one whose OK is off is a failure, and cancelled.
    static void pressOk(Gui::CheckinDialog& sheet)
    {
        if (sheet.okButton()->isEnabled()) {
            sheet.okButton()->click();
            return;
        }
        ADD_FAILURE() << "OK is off: " << tagNames(*sheet.tagsController()).toStdString();
        // Cancelling ends the sheet, and with it a modal loop the command may be standing in. The
        // road then stops with this failure instead of hanging.
        sheet.onCancel();
    }
    // Types `text` into the tag row's text field.
    static ::testing::AssertionResult type(Gui::TagEditController& tags, const QString& tag, const QString& text)
    {
        const int row = tagRow(tags, tag);
        QWidget* editor = row >= 0 ? tags.valueEditor(row) : nullptr;
        // Three places are tried in turn: the editor itself, if it is one of the two kinds of text
        // field, then a plain text edit inside it, then a line edit inside it.
        QWidget* field = nullptr;
        if (editor)
            field = qobject_cast<QPlainTextEdit*>(editor) || qobject_cast<QLineEdit*>(editor)
                        ? editor
                        : static_cast<QWidget*>(editor->findChild<QPlainTextEdit*>());
        if (editor && !field)
            field = editor->findChild<QLineEdit*>();
        if (!field)
            return ::testing::AssertionFailure() << "no text field for " << tag.toStdString() << " among "
                                                 << tagNames(tags).toStdString();
        field->setFocus();
        // The keys go in at the cursor and nothing is cleared first, so this is meant for a row
        // that is still empty. Text already there would stay beside the new one.
        QTest::keyClicks(field, text);
        return ::testing::AssertionSuccess();
    }

    // The sidebar's outline.
    Gui::SidePanelOutlineView* sidebar()
    {
        // The outline belongs to the tab's view, so another tab has another one. It is fetched
        // anew for each use and is null while no tab with a view is selected.
        SidebarNavigationViewController* tab = main().selectedTab();
        return tab && tab->view() ? tab->view()->findChild<Gui::SidePanelOutlineView*>() : nullptr;
    }
    // What a sidebar row shows: its text, or that of the view drawn in its place (a section with a count).
    QString sidebarTitle(const QModelIndex& index)
    {
        // Calls sidebar() without testing it for null, so pass only an index that was just taken
        // from the outline's model.
        if (auto* view = qobject_cast<IndicatingTableCellView*>(sidebar()->indexWidget(index)))
            return view->stringValue();
        return index.data().toString();
    }
    QModelIndex sidebarRow(const QString& title)
    {
        Gui::SidePanelOutlineView* outline = sidebar();
        QAbstractItemModel* rows = outline ? outline->model() : nullptr;
        if (!rows)
            return {};
        // Looks at a row before its children and goes from top to bottom, so of two rows with the
        // same title the upper one is found. A document may stand both under the favourites and
        // under the recent ones; sidebarSection tells those apart.
        std::function<QModelIndex(const QModelIndex&)> walk = [&](const QModelIndex& parent) -> QModelIndex {
            for (int row = 0; row < rows->rowCount(parent); ++row) {
                const QModelIndex index = rows->index(row, 0, parent);
                if (sidebarTitle(index) == title)
                    return index;
                if (const QModelIndex found = walk(index); found.isValid())
                    return found;
            }
            return {};
        };
        return walk({});
    }
    QStringList sidebarTitles()
    {
        QStringList titles;
        Gui::SidePanelOutlineView* outline = sidebar();
        QAbstractItemModel* rows = outline ? outline->model() : nullptr;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            // The test of `rows` ends the first call at once when there is no outline, which gives
            // an empty list. The method is used in failure texts, where it must not fail itself.
            for (int row = 0; rows && row < rows->rowCount(parent); ++row) {
                titles << sidebarTitle(rows->index(row, 0, parent));
                walk(rows->index(row, 0, parent));
            }
        };
        walk({});
        return titles;
    }
    // Clicks the sidebar item of that title.
    void clickSidebar(const QString& title)
    {
        ASSERT_TRUE(waitUntil([&] { return sidebarRow(title).isValid(); }, s_limit))
            << title.toStdString() << " not among " << sidebarTitles().join(", ").toStdString();
        Gui::SidePanelOutlineView* outline = sidebar();
        const QModelIndex row = sidebarRow(title);
        outline->scrollTo(row);
        // Does not wait for the folder to open. The title that follows is not always that of the
        // row: "Trash" opens a folder called "alice". So the step checks with showsFolder.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(row).center());
    }
    // Opens the folders of `path` one after another from the folder shown, as the user double-clicks them.
    void openFolders(const QStringList& path)
    {
        for (const QString& folder : path) {
            doubleClickRow(folder);
            // Each folder has to be open before the next one is sought, as the rows come from the
            // list shown. A fatal failure here leaves only this helper, not the step that called
            // it; the road learns of it through HasFailure when the action has ended.
            ASSERT_TRUE(waitUntil([&] { return main().windowTitle() == folder; }, s_limit))
                << folder.toStdString() << " not opened; title " << main().windowTitle().toStdString();
        }
    }
    // The popup menu of that object name once it is shown, or null.
    static QMenu* shownMenu(const QString& name)
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible() && menu->objectName() == name)
                return menu;
        return nullptr;
    }
    // Chooses the item of that title in the popup menu of that name, once it comes up.
    static ::testing::AssertionResult chooseInPopup(const QString& name, const QString& title)
    {
        if (!waitUntil([&] { return shownMenu(name) != nullptr; }, s_limit))
            return ::testing::AssertionFailure() << name.toStdString() << " never came up";
        QMenu* menu = shownMenu(name);
        for (QAction* item : menu->actions())
            if (item->text() == title) {
                VelLox::Test::grabToPng(menu, name);
                item->trigger();
                // Triggering an action does not close its menu the way a click would, so the popup
                // is closed by hand. Left open, it would be found by the next call with the same
                // name.
                menu->close();
                return ::testing::AssertionSuccess();
            }
        return ::testing::AssertionFailure() << title.toStdString() << " not in " << name.toStdString();
    }
    // Drags the row `source` onto the row `target` of the list: the pane's drag hands its data over, which
    // is then dropped there.
    void dragRowOnto(const QString& source, const QString& target)
    {
        clickRow(source);
        // The count before the drag is kept because `dragged` may still hold the data of an
        // earlier one. Only a count one higher proves that this call started a drag.
        const int before = services().drag().drags;
        pane()->startDrag();
        ASSERT_EQ(services().drag().drags, before + 1) << "no drag started";
        ASSERT_NE(services().drag().dragged, nullptr);
        // startDrag has returned with the data recorded, so no drag loop is running and the drop
        // can be sent as separate events.
        dropOnRow(*services().drag().dragged, target);
    }
    // The pointer brings `data` over the row `target` of the list and lets go there.
    void dropOnRow(const QMimeData& data, const QString& target)
    {
        ContentOutlineView* view = list();
        const QModelIndex row = rowOf(target);
        ASSERT_TRUE(row.isValid()) << target.toStdString();
        const QPoint at = view->visualRect(row).center();
        // Both actions are offered, since the choice between copy and move is made later, in the
        // popup the drop brings up.
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // Qt hands moves and the drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &move);
        // The answer to the move tells whether the list takes this data over this row. A drop sent
        // after a refusal is something a real pointer could not do, so the helper stops here.
        ASSERT_TRUE(move.isAccepted()) << "the list refuses the drag over " << target.toStdString();
        QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &drop);
    }
    // The page and check box of each preference the road changes and expects back after a restart.
    static constexpr std::pair<const char*, const char*> s_changedPreferences[] = {
        {"startupPage", "autoReconnect"},
        {"localCopiesPage", "cleanOnDisconnect"},
        {"documentsPage", "suppressAskForTags"},
        {"displayPage", "alternateRowStyle"},
    };
    // Their states before the road changed them.
    static inline std::map<std::string, bool> s_preferencesBefore;
    // Nothing selected: commands act on the folder shown.
    void selectNothing()
    {
        list()->clearSelection();
        ASSERT_TRUE(waitUntil([&] { return selectedNames().isEmpty(); }, s_limit));
    }
    // The rows of that sidebar section.
    QStringList sidebarSection(const QString& section)
    {
        QStringList titles;
        const QModelIndex top = sidebarRow(section);
        // A section that is not there and one without rows both give an empty list, so
        // inSidebarSection can wait through either while the sidebar is being filled.
        QAbstractItemModel* rows = sidebar() ? sidebar()->model() : nullptr;
        for (int row = 0; rows && top.isValid() && row < rows->rowCount(top); ++row)
            titles << rows->index(row, 0, top).data().toString();
        return titles;
    }
    ::testing::AssertionResult inSidebarSection(const QString& section, const QString& title)
    {
        if (waitUntil([&] { return sidebarSection(section).contains(title); }, s_limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << title.toStdString() << " not in " << section.toStdString() << ": "
                                             << sidebarSection(section).join(", ").toStdString() << "; sidebar "
                                             << sidebarTitles().join(", ").toStdString();
    }
    // A folder outside the client's own, where the user keeps files of their own.
    static QString desk()
    {
        // Made at the first call and kept as a static, so the steps share one folder and a file
        // written in one is still there in another. QTemporaryDir removes it at the end of the
        // program.
        static QTemporaryDir folder;
        return folder.path();
    }
    // Looks into the emulator's tree on disk, where names stand as the user wrote them: "Phase 4 &
    // 5" here, "Phase%204%20%26%205" in the target of a request. It looks once, without waiting.
    bool onServer(const std::string& path) { return fs::exists(s_emulator->repository() / "tree" / path); }
    // The shown widget of that class and object name inside the main window, or null.
    template <class Widget>
    Widget* visible(const QString& name)
    {
        // Several widgets may carry the same object name, and findChild would return the first
        // whether it is shown or not. Here the visible one wins, which is the one a user could
        // click.
        for (Widget* widget : main().findChildren<Widget*>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // The shown top-level window of that object name, or null.
    static QWidget* topLevel(const QString& name)
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->objectName() == name)
                return widget;
        return nullptr;
    }
    // The menu-bar item of that name whose data is `data` (a report of the Reports menu), its menus
    // opened as the user opens them so that they are filled.
    QAction* menuItemWithData(const QString& identifier, const QString& data)
    {
        std::function<QAction*(QMenu*)> walk = [&](QMenu* menu) -> QAction* {
            // Sent before the items are walked, since a menu may fill itself in answer; walked
            // first, the new items would be missed. This holds for each submenu on the way down
            // too.
            Q_EMIT menu->aboutToShow();
            for (QAction* item : menu->actions()) {
                // The reports share one object name, so the data, here the report's title, tells
                // them apart. Both have to match.
                if (item->objectName() == identifier && item->data().toString() == data)
                    return item;
                if (item->menu())
                    if (QAction* found = walk(item->menu()))
                        return found;
            }
            return nullptr;
        };
        for (QAction* top : main().menuBar()->actions())
            if (top->menu())
                if (QAction* found = walk(top->menu()))
                    return found;
        return nullptr;
    }
    ::testing::AssertionResult serverHas(const std::string& path, bool expected = true)
    {
        // For a change still on its way to the server. With `expected` false it waits for the path
        // to vanish, whereas onServer looks just once.
        if (waitUntil([&] { return onServer(path) == expected; }, s_limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << path << (expected ? " is not" : " is still") << " on the server";
    }
};

// One step of the road: what the user does, then what must hold.
struct Step
{
    // Also the name of the step's PNG, the trace in failure texts and the word that skips the
    // step, so it must be unique and free of commas.
    const char* name;
    // Runs first and to its end. Sheets opened by its commands are handled inside it by watchers
    // set up beforehand. If it records a failure, the check is left out.
    std::function<void(Trial&)> action;
    std::function<void(Trial&)> check;
};

// The order is part of the test. Each step builds on what the ones before did to the repository,
// the window and the folder shown, so moving or changing one shifts what later ones expect. The
// plan's fourth version, for instance, is made at its check-in, and the copy, append and merge
// steps count on from there: 4, then 5, then 9.
const Step s_road[] = {
    {"log-in-alice",
     [](Trial& t) {
         // The window comes into being here, and later steps use it without making one. Only the
         // restart further down replaces it, so this step cannot be skipped.
         t.open();
         t.loginAs(QStringLiteral("alice"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("PROPFIND", "/Contents/"));
         EXPECT_TRUE(t.showsFolder("Contents", "Projects"));
         EXPECT_TRUE(t.main().isServerStatusConnected());
     }},
    {"browse-into-projects", [](Trial& t) { t.doubleClickRow(QStringLiteral("Projects")); },
     [](Trial& t) {
         EXPECT_TRUE(t.showsFolder("Projects", "plan.txt"));
         EXPECT_TRUE(t.listed("budget.csv"));
         EXPECT_TRUE(t.request("PROPFIND", "/Contents/Projects/"));
     }},
    {"sort-by-name-descending",
     [](Trial& t) {
         QHeaderView* header = t.list()->header();
         const int column = t.nameColumn();
         // The first click sorts by the column, the next one turns the order round.
         for (int clicks = 0; clicks < 2 && !(header->sortIndicatorSection() == column &&
                                             header->sortIndicatorOrder() == Qt::DescendingOrder);
              ++clicks) {
             // The middle of the column's header, in the coordinates of the header's viewport. A
             // press near an edge could start resizing the column instead of sorting by it.
             const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                             header->height() / 2);
             QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
         }
     },
     [](Trial& t) {
         QHeaderView* header = t.list()->header();
         EXPECT_EQ(header->sortIndicatorSection(), t.nameColumn());
         EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
         // The header shows the order and the pane keeps sort descriptors of its own, so both are
         // asked. The arrow alone would not prove that the rows were sorted.
         ASSERT_FALSE(t.pane()->sortDescriptors().isEmpty());
         EXPECT_FALSE(t.pane()->sortDescriptors().front().ascending);
         // The documents come in reverse order of their names.
         QStringList documents;
         // A dot in the name tells documents from folders in this sample. The folders are left out
         // because the step makes no statement on where they stand among the documents.
         for (const QString& name : t.rowNames())
             if (name.contains(QLatin1Char('.')))
                 documents << name;
         EXPECT_EQ(documents, QStringList({"plan.txt", "budget.csv"})) << t.rowNames().join(", ").toStdString();
     }},
    {"preview-plan",
     [](Trial& t) {
         t.clickRow(QStringLiteral("plan.txt"));
         // Nothing has to be arranged beforehand, as the preview is a service of the test and not
         // a dialog with its own loop. What it was given is read from it in the check.
         t.choose(QStringLiteral("onQuicklook"));
     },
     [](Trial& t) {
         auto& preview = t.services().preview();
         // A stand-in until the download is done, then the downloaded copy.
         EXPECT_TRUE(waitUntil(
             [&] {
                 return preview.isVisible() && preview.urls().size() == 1 &&
                        preview.urls().front().toLocalFile().endsWith(QLatin1String("plan.txt"));
             },
             s_limit))
             << (preview.urls().isEmpty() ? std::string("no item") : preview.urls().front().toString().toStdString());
         EXPECT_TRUE(t.request("GET", "plan.txt"));
         preview.hide();
     }},
    {"check-out-plan",
     [](Trial& t) {
         // The dialog that offers to open the working copy, when the preferences show it: closed.
         t.whenShown(QStringLiteral("DownloadCompletedDialog"), [](QDialog& dialog) { dialog.reject(); });
         t.clickRow(QStringLiteral("plan.txt"));
         t.choose(QStringLiteral("onCheckout"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("CHECKOUT", "plan.txt"));
         EXPECT_TRUE(waitUntil(
             [&] {
                 // The selection is read anew in each round, so a refresh of the list between two
                 // rounds does not leave the wait looking at an outdated object.
                 const auto selected = t.pane()->selectedObjects();
                 return selected.size() == 1 && selected.front()->isCheckedOutToUser(QStringLiteral("alice"));
             },
             s_limit));
         // The file is awaited apart from the checked-out state, as either may be there first. The
         // check-in step writes into this file.
         EXPECT_TRUE(waitUntil([&] { return QFile::exists(t.workingCopy()); }, s_limit)) << t.workingCopy().toStdString();
     }},
    {"version-history",
     [](Trial& t) {
         t.clickRow(QStringLiteral("plan.txt"));
         t.choose(QStringLiteral("onVersionHistory"));
     },
     [](Trial& t) {
         ASSERT_TRUE(t.comesUp(QStringLiteral("HistoryDialog")));
         QDialog* history = Trial::shown(QStringLiteral("HistoryDialog"));
         // The window holds a list of the same class as the main window's, so it is sought inside
         // the dialog; t.list() would give the main window's list.
         auto* versions = history->findChild<ContentOutlineView*>();
         ASSERT_NE(versions, nullptr);
         // The sample's versions and the one just checked in.
         EXPECT_TRUE(waitUntil([&] { return versions->model() && versions->model()->rowCount() >= 2; }, s_limit));
         VelLox::Test::grabToPng(history, QStringLiteral("version-history-window"));
         EXPECT_TRUE(Trial::closeWindow(QStringLiteral("HistoryDialog")));
     }},
    {"rename-budget",
     [](Trial& t) {
         t.clickRow(QStringLiteral("budget.csv"));
         t.whenShown(QStringLiteral("renameDialog"), [](QDialog& dialog) {
             auto& sheet = static_cast<Gui::GetNameDialogController&>(dialog);
             // Selected as a whole, so the typed name replaces what the field holds instead of
             // being added to it.
             sheet.nameEdit()->selectAll();
             QTest::keyClicks(sheet.nameEdit(), QStringLiteral("budget-2025.csv"));
             VelLox::Test::grabToPng(&dialog, QStringLiteral("rename-sheet"));
             sheet.okButton()->click();
         });
         t.choose(QStringLiteral("onRename"));
     },
     [](Trial& t) {
         // The rename goes out as a method of its own on the old target. The new name is looked
         // for on the server, and the list must show the new row and drop the old one, so the
         // request, its effect and the display are checked apart.
         EXPECT_TRUE(t.request("VelloxRename", "budget.csv"));
         EXPECT_TRUE(t.serverHas("Contents/Projects/budget-2025.csv"));
         EXPECT_FALSE(t.onServer("Contents/Projects/budget.csv"));
         EXPECT_TRUE(t.listed(QStringLiteral("budget-2025.csv")));
         EXPECT_TRUE(t.listed(QStringLiteral("budget.csv"), false));
     }},
    {"check-in-plan",
     [](Trial& t) {
         t.clickRow(QStringLiteral("plan.txt"));
         QFile copy(t.workingCopy());
         // Opened for appending, so the downloaded text stays and the new version differs from the
         // one checked out by one line.
         ASSERT_TRUE(copy.open(QIODevice::Append)) << copy.fileName().toStdString();
         copy.write("Phase four: paint the bridge.\n");
         // Closed before the check-in is chosen, so the line has reached the file and is not still
         // in the buffer of `copy` when the content is sent.
         copy.close();
         // The tags of the new version: ready once the document's tags are read and OK may be pressed.
         t.whenShown(
             QStringLiteral("CheckinDialog"),
             [](QDialog& dialog) {
                 // The cast rests on the name given to whenShown: only a dialog called or typed
                 // "CheckinDialog" gets here. With another name the cast must change too.
                 auto& sheet = static_cast<Gui::CheckinDialog&>(dialog);
                 Gui::TagEditController& tags = *sheet.tagsController();
                 EXPECT_TRUE(Trial::type(tags, QStringLiteral("DAV:/comment"), QStringLiteral("Fourth phase added")));
                 EXPECT_TRUE(Trial::pick(tags, QStringLiteral("Status"), QStringLiteral("In review")));
                 VelLox::Test::grabToPng(&dialog, QStringLiteral("check-in-sheet"));
                 Trial::pressOk(sheet);
             },
             [](QDialog& dialog) {
                 auto& sheet = static_cast<Gui::CheckinDialog&>(dialog);
                 // Both conditions count. Typing while the tags are still being read could go into
                 // rows that are about to be replaced, and a press on a disabled OK would do
                 // nothing.
                 return !sheet.isWaitingForRefresh() && sheet.okButton()->isEnabled();
             });
         t.choose(QStringLiteral("onCheckin"));
     },
     [](Trial& t) {
         const QString plan = QStringLiteral("Contents/Projects/plan.txt");
         EXPECT_TRUE(t.request("CHECKIN", "plan.txt"));
         // The comment is awaited first because it arrives with the new version. Once it is there,
         // the tags and the version count below can be read without waits of their own.
         EXPECT_TRUE(waitUntil([&] { return t.serverComment(plan) == QLatin1String("Fourth phase added"); }, s_limit))
             << t.serverComment(plan).toStdString();
         EXPECT_EQ(t.serverProperty(plan, QStringLiteral("{VELLOX:}Status")), QStringLiteral("In review"));
         // The customer was not touched in the sheet, so this shows that a check-in keeps the tags
         // the user leaves alone.
         EXPECT_EQ(t.serverProperty(plan, QStringLiteral("{VELLOX:}Customer")), QStringLiteral("Acme"));
         // The check-in makes the fourth version. The copy to Meetings and the later merge expect
         // this number, so a change to the sample's history has to be carried through to them.
         EXPECT_EQ(t.serverObject(plan).value(QStringLiteral("versions")).toArray().size(), 4);
         EXPECT_EQ(t.serverObject(plan).value(QStringLiteral("checked_out")).toString(), QString());
         // The row is no longer checked out.
         t.clickRow(QStringLiteral("plan.txt"));
         EXPECT_TRUE(waitUntil(
             [&] {
                 const auto plan = t.selectedObject();
                 return plan && !plan->isCheckedOut();
             },
             s_limit));
     }},
    {"duplicate-budget",
     [](Trial& t) {
         t.clickRow(QStringLiteral("budget-2025.csv"));
         t.choose(QStringLiteral("onDuplicate"));
     },
     [](Trial& t) {
         // A copy with its history: the new document is put under version control from the original.
         EXPECT_TRUE(t.request("VERSION-CONTROL", "budget-2025%20copy.csv"));
         EXPECT_TRUE(t.serverHas("Contents/Projects/budget-2025 copy.csv"));
         EXPECT_TRUE(t.onServer("Contents/Projects/budget-2025.csv"));
         EXPECT_TRUE(t.listed(QStringLiteral("budget-2025 copy.csv")));
         EXPECT_TRUE(t.listed(QStringLiteral("budget-2025.csv")));
         // The copy has the history and the tags of its original.
         const QString copy = QStringLiteral("Contents/Projects/budget-2025 copy.csv");
         // A plain upload of the content would leave one version. Two show that the history was
         // taken over.
         EXPECT_EQ(t.serverObject(copy).value(QStringLiteral("versions")).toArray().size(), 2);
         EXPECT_EQ(t.serverProperty(copy, QStringLiteral("{VELLOX:}Customer")), QStringLiteral("Globex"));
     }},
    {"move-copy-to-trash",
     [](Trial& t) {
         t.clickRow(QStringLiteral("budget-2025 copy.csv"));
         // "Yes" to the question whether it goes to the trash.
         t.services().alerts().answer({0, false, {}});
         t.choose(QStringLiteral("onDelete"));
     },
     [](Trial& t) {
         const auto& asked = t.services().alerts().requests();
         ASSERT_FALSE(asked.empty());
         // The road does not clear the list of alerts between steps, so it may hold questions from
         // earlier ones and the last is the one that counts here.
         EXPECT_EQ(asked.back().title, QStringLiteral("Are you sure you want to move 'budget-2025 copy.csv' to trash?"));
         EXPECT_TRUE(t.request("MOVE", "budget-2025%20copy.csv"));
         // The trash keeps the old path below a folder named after the user. The copy lies under
         // "Trash/alice/" followed by "Contents/Projects/", and the next step walks down that path
         // to fetch it back.
         EXPECT_TRUE(t.serverHas("Trash/alice/Contents/Projects/budget-2025 copy.csv"));
         EXPECT_FALSE(t.onServer("Contents/Projects/budget-2025 copy.csv"));
         EXPECT_TRUE(t.listed(QStringLiteral("budget-2025 copy.csv"), false));
         EXPECT_TRUE(t.listed(QStringLiteral("budget-2025.csv")));
     }},
    {"restore-copy-from-trash",
     [](Trial& t) {
         t.clickSidebar(QStringLiteral("Trash"));
         // The sidebar item leads straight to the user's own folder in the trash, hence the title
         // "alice". "Contents" is a row there because the old path is rebuilt below it.
         ASSERT_TRUE(t.showsFolder("alice", "Contents"));
         t.openFolders({QStringLiteral("Contents"), QStringLiteral("Projects")});
         t.clickRow(QStringLiteral("budget-2025 copy.csv"));
         t.choose(QStringLiteral("onRestoreTrash"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("MOVE", "budget-2025%20copy.csv"));
         EXPECT_TRUE(t.serverHas("Contents/Projects/budget-2025 copy.csv"));
         EXPECT_FALSE(t.onServer("Trash/alice/Contents/Projects/budget-2025 copy.csv"));
         // The list still shows the trash folder, from which the row must go. That the copy is
         // back in Projects is seen on the server here, and in the list at the start of the next
         // step.
         EXPECT_TRUE(t.listed(QStringLiteral("budget-2025 copy.csv"), false));
     }},
    {"new-folder",
     [](Trial& t) {
         t.clickSidebar(QStringLiteral("Contents"));
         ASSERT_TRUE(t.showsFolder("Contents", "Projects"));
         t.openFolders({QStringLiteral("Projects")});
         ASSERT_TRUE(t.listed(QStringLiteral("budget-2025 copy.csv")));
         // The name first; OK once the folder's tags and templates are read.
         t.whenShown(QStringLiteral("makeFolderDialog"), [](QDialog& dialog) {
             auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("nameEdit"));
             ASSERT_NE(name, nullptr);
             name->setFocus();
             name->selectAll();
             // The name holds blanks and an ampersand, which later steps meet again in three
             // forms: plain on the server's disk, percent-encoded in request targets and with the
             // ampersand doubled in the tab's text.
             QTest::keyClicks(name, QStringLiteral("Phase 4 & 5"));
         });
         // A second watcher on the same sheet. The first types as soon as the sheet is up; this
         // one presses OK only when the whole name is in the field and the button is on. So it
         // does not matter which of the two timers fires first.
         t.whenShown(
             QStringLiteral("makeFolderDialog"),
             [](QDialog& dialog) {
                 VelLox::Test::grabToPng(&dialog, QStringLiteral("new-folder-sheet"));
                 dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
             },
             [](QDialog& dialog) {
                 auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
                 auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("nameEdit"));
                 return ok && name && name->text() == QLatin1String("Phase 4 & 5") && ok->isEnabled();
             });
         t.choose(QStringLiteral("onNewFolder"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("MKCOL", "/Contents/Projects/Phase%204"));
         EXPECT_TRUE(t.serverHas("Contents/Projects/Phase 4 & 5"));
         // The path on disk could belong to a document as well; the state entry confirms that a
         // folder was made.
         EXPECT_TRUE(t.serverObject(QStringLiteral("Contents/Projects/Phase 4 & 5")).value(QStringLiteral("folder")).toBool());
         EXPECT_TRUE(t.listed(QStringLiteral("Phase 4 & 5")));
         // The new folder is selected.
         EXPECT_TRUE(waitUntil([&] { return t.selectedNames() == QStringList{QStringLiteral("Phase 4 & 5")}; }, s_limit))
             << t.selectedNames().join(", ").toStdString();
     }},
    {"open-new-folder", [](Trial& t) { t.doubleClickRow(QStringLiteral("Phase 4 & 5")); },
     [](Trial& t) {
         EXPECT_TRUE(waitUntil([&] { return t.main().windowTitle() == QLatin1String("Phase 4 & 5"); }, s_limit))
             << t.main().windowTitle().toStdString();
         EXPECT_TRUE(t.request("PROPFIND", "/Contents/Projects/Phase%204"));
         // Read, and empty.
         EXPECT_TRUE(waitUntil([&] { return !t.main().selectedTab()->isProcessing(); }, s_limit));
         // A list that has not been read is empty too, so this line means something only after the
         // wait for the end of processing above.
         EXPECT_TRUE(t.rowNames().isEmpty()) << t.rowNames().join(", ").toStdString();
         // The tab names the folder; its "&" is shown, not taken for a shortcut mark.
         QTabBar* tabs = t.main().tabBar();
         ASSERT_NE(tabs, nullptr);
         EXPECT_TRUE(waitUntil([&] { return tabs->tabText(tabs->currentIndex()) == QLatin1String("Phase 4 && 5"); },
                               s_limit))
             << tabs->tabText(tabs->currentIndex()).toStdString();
         // The path bar leads from the top to the folder shown.
         const auto path = [&] {
             // Built anew at each call, so the wait below sees the cells as they are in that round
             // and not as they were at the start.
             QStringList titles;
             for (const auto& cell : t.pane()->pathControl()->cells())
                 titles << cell.title;
             return titles;
         };
         EXPECT_TRUE(waitUntil([&] { return !path().isEmpty() && path().last() == QLatin1String("Phase 4 & 5"); },
                               s_limit))
             << path().join(" > ").toStdString();
     }},
    {"copy-plan-to-meetings",
     [](Trial& t) {
         t.clickSidebar(QStringLiteral("Contents"));
         ASSERT_TRUE(t.showsFolder("Contents", "Projects"));
         t.openFolders({QStringLiteral("Projects")});
         t.clickRow(QStringLiteral("plan.txt"));
         // The clipboard holds on to the document while other folders are opened, so the copy is
         // taken here and pasted two folders' reach away, as a user would do it.
         t.choose(QStringLiteral("copy"));
         t.openFolders({QStringLiteral("Meetings")});
         ASSERT_TRUE(t.listed(QStringLiteral("kickoff.txt")));
         // Without a selection the paste goes into the folder shown. A row left selected could
         // become its target instead.
         t.selectNothing();
         // Edit > Paste copies with every version, without asking how; the folder's mandatory tags are
         // not set by a copy, which the user is warned of: "Copy".
         t.services().alerts().answer({0, false, {}});
         t.choose(QStringLiteral("paste"));
     },
     [](Trial& t) {
         const auto& asked = t.services().alerts().requests();
         ASSERT_FALSE(asked.empty());
         // The title tells which question was asked. An answer alone would also be used up by
         // another alert that happened to come first.
         EXPECT_EQ(asked.back().title, QStringLiteral("Folder has Mandatory Meta Data"));
         EXPECT_EQ(asked.back().buttons, QStringList({"Copy", "Cancel"}));
         EXPECT_TRUE(t.serverHas("Contents/Projects/Meetings/plan.txt"));
         EXPECT_TRUE(t.onServer("Contents/Projects/plan.txt"));
         EXPECT_TRUE(t.listed(QStringLiteral("plan.txt")));
         EXPECT_TRUE(t.listed(QStringLiteral("kickoff.txt")));
         // The copy has the history of its original.
         EXPECT_TRUE(waitUntil(
             [&] {
                 return t.serverObject(QStringLiteral("Contents/Projects/Meetings/plan.txt"))
                            .value(QStringLiteral("versions")).toArray().size() == 4;
             },
             s_limit));
         // A copy with every version is put under version control from the original, with its tags.
         EXPECT_TRUE(t.request("VERSION-CONTROL", "/Meetings/plan.txt"));
         EXPECT_EQ(t.serverProperty(QStringLiteral("Contents/Projects/Meetings/plan.txt"),
                                    QStringLiteral("{VELLOX:}Customer")),
                   QStringLiteral("Acme"));
         // The original stays where it was.
         t.choose(QStringLiteral("onBack"));
         EXPECT_TRUE(t.showsFolder("Projects", "plan.txt"));
     }},
    {"move-kickoff-by-choice",
     [](Trial& t) {
         // Starts in Projects, where the check of the step before went back to. If that check
         // changes its last folder, this line no longer finds "Meetings".
         t.openFolders({QStringLiteral("Meetings")});
         t.clickRow(QStringLiteral("kickoff.txt"));
         t.choose(QStringLiteral("copy"));
         t.choose(QStringLiteral("onBack"));
         ASSERT_TRUE(t.showsFolder("Projects", "Phase 4 & 5"));
         t.openFolders({QStringLiteral("Phase 4 & 5")});
         t.selectNothing();
         // The toolbar's Paste asks how: copy all versions, the latest, or move.
         t.services().alerts().answer({0, false, {}});
         // Goes through the window's dispatch because this command brings up a popup in place of
         // pasting at once. It returns while the popup is open, so the choice can be made in the
         // next line.
         t.main().dispatch(QStringLiteral("onPasteWithType"));
         ASSERT_TRUE(Trial::chooseInPopup(QStringLiteral("moveCopyMenu"), QStringLiteral("Move")));
     },
     [](Trial& t) {
         // The new folder has the mandatory tags of its template, which a move does not set: "Move".
         EXPECT_TRUE(waitUntil([&] { return t.services().alerts().allAnswered(); }, s_limit));
         const auto& asked = t.services().alerts().requests();
         ASSERT_FALSE(asked.empty());
         EXPECT_EQ(asked.back().title, QStringLiteral("Folder has Mandatory Meta Data"));
         EXPECT_EQ(asked.back().buttons, QStringList({"Move", "Cancel"}));
         EXPECT_TRUE(t.request("MOVE", "/Meetings/kickoff.txt"));
         EXPECT_TRUE(t.serverHas("Contents/Projects/Phase 4 & 5/kickoff.txt"));
         // A move is complete only when the document has left its old place. That may be seen a
         // little later than the arrival at the new one, so its absence is awaited too.
         EXPECT_TRUE(t.serverHas("Contents/Projects/Meetings/kickoff.txt", false));
         EXPECT_TRUE(t.listed(QStringLiteral("kickoff.txt")));
         // Gone from the folder it came from.
         t.choose(QStringLiteral("onBack"));
         ASSERT_TRUE(t.showsFolder("Projects", "Meetings"));
         t.openFolders({QStringLiteral("Meetings")});
         // plan.txt stays in this folder, so seeing it proves that the list has been read. Only
         // then does the missing kickoff.txt show that the document is gone.
         EXPECT_TRUE(t.listed(QStringLiteral("plan.txt")));
         EXPECT_TRUE(t.listed(QStringLiteral("kickoff.txt"), false));
     }},
    {"paste-local-file",
     [](Trial& t) {
         t.choose(QStringLiteral("onBack"));
         ASSERT_TRUE(t.showsFolder("Projects", "Phase 4 & 5"));
         t.openFolders({QStringLiteral("Phase 4 & 5")});
         ASSERT_TRUE(t.listed(QStringLiteral("kickoff.txt")));
         const QString file = Trial::desk() + QStringLiteral("/site-visit.txt");
         QFile notes(file);
         ASSERT_TRUE(notes.open(QIODevice::WriteOnly)) << file.toStdString();
         notes.write("Site visit: the piers are sound.\n");
         // Closed so that the content is on disk before its URL goes on the clipboard; the paste
         // hands over a path, not the bytes.
         notes.close();
         // A file copied in the file manager: its URL on the clipboard.
         Platform::PasteboardItems items;
         items.urls = {QUrl::fromLocalFile(file)};
         t.services().pasteboard().setItems(items);
         t.selectNothing();
         // The new document's tags: the folder's mandatory customer first, then OK.
         t.whenShown(
             QStringLiteral("CheckinDialog"),
             [](QDialog& dialog) {
                 auto& sheet = static_cast<Gui::CheckinDialog&>(dialog);
                 Gui::TagEditController& tags = *sheet.tagsController();
                 // The folder asks for a customer, and a new document has none yet, so OK has to
                 // be off until one is typed. This is the only place on the road where the sheet's
                 // refusal is checked.
                 EXPECT_FALSE(sheet.okButton()->isEnabled()) << "OK before the mandatory tag is given";
                 EXPECT_TRUE(Trial::type(tags, QStringLiteral("Customer"), QStringLiteral("Initech")));
                 VelLox::Test::grabToPng(&dialog, QStringLiteral("paste-tags-sheet"));
                 Trial::pressOk(sheet);
             },
             [](QDialog& dialog) {
                 auto& sheet = static_cast<Gui::CheckinDialog&>(dialog);
                 // Unlike at the check-in of the plan, OK cannot be part of the condition: it
                 // stays off until the action has filled in the customer. Waiting for it would run
                 // into the limit, so the customer's row is awaited instead.
                 return !sheet.isWaitingForRefresh() &&
                        Trial::tagRow(*sheet.tagsController(), QStringLiteral("Customer")) >= 0;
             });
         t.choose(QStringLiteral("paste"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("PUT", "/Phase%204%20%26%205/site-visit.txt"));
         EXPECT_TRUE(t.serverHas("Contents/Projects/Phase 4 & 5/site-visit.txt"));
         EXPECT_TRUE(waitUntil(
             [&] {
                 return t.serverProperty(QStringLiteral("Contents/Projects/Phase 4 & 5/site-visit.txt"),
                                         QStringLiteral("{VELLOX:}Customer")) == QLatin1String("Initech");
             },
             s_limit));
         EXPECT_TRUE(t.listed(QStringLiteral("site-visit.txt")));
         EXPECT_TRUE(t.listed(QStringLiteral("kickoff.txt")));
         EXPECT_TRUE(QFile::exists(Trial::desk() + QStringLiteral("/site-visit.txt"))) << "the user's file is theirs";
     }},
    {"favourite-and-recents",
     [](Trial& t) {
         t.clickRow(QStringLiteral("site-visit.txt"));
         // The document pasted by the step before is still in the folder shown, so no folder has
         // to be opened first.
         t.choose(QStringLiteral("onAddFavourite"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.inSidebarSection(QStringLiteral("Favourites"), QStringLiteral("site-visit.txt")));
         // What was opened: the plan, checked out earlier.
         EXPECT_TRUE(t.inSidebarSection(QStringLiteral("Recent Documents"), QStringLiteral("plan.txt")));
         // A favourite once is enough.
         EXPECT_FALSE(t.main().validate(QStringLiteral("onAddFavourite")));
     }},
    {"quick-search-kickoff",
     [](Trial& t) {
         t.clickSidebar(QStringLiteral("Contents"));
         ASSERT_TRUE(t.showsFolder("Contents", "Projects"));
         auto* field = t.main().findChild<QLineEdit*>(QStringLiteral("quickSearchField"));
         ASSERT_NE(field, nullptr);
         field->setFocus();
         // As the user types, the server is asked for what matches; Return runs the search.
         QTest::keyClicks(field, QStringLiteral("kick"));
         // The popover is a top-level widget of its own, not a child to be found in the window.
         // The key clicks return before the server has answered, so its appearance is awaited.
         ASSERT_TRUE(waitUntil(
             [] {
                 for (QWidget* widget : QApplication::topLevelWidgets())
                     if (widget->objectName() == QLatin1String("quickSearchPopover") && widget->isVisible())
                         return true;
                 return false;
             },
             s_limit))
             << t.requests().join('\n').toStdString();
         for (QWidget* widget : QApplication::topLevelWidgets())
             if (widget->objectName() == QLatin1String("quickSearchPopover") && widget->isVisible())
                 VelLox::Test::grabToPng(widget, QStringLiteral("quick-search-popover"));
         // Sent to the field itself, so it arrives there although the popover is open.
         QTest::keyClick(field, Qt::Key_Return);
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("SEARCH"));
         EXPECT_TRUE(waitUntil([&] { return t.main().showingSearchResults(); }, s_limit));
         QTabBar* tabs = t.main().tabBar();
         EXPECT_TRUE(waitUntil([&] { return tabs->tabText(tabs->currentIndex()).contains(QLatin1String("\"kick\"")); },
                               s_limit))
             << tabs->tabText(tabs->currentIndex()).toStdString();
         // The moved document is found as itself, where it is now.
         ASSERT_TRUE(t.listed(QStringLiteral("kickoff.txt")));
         // Rows may be added as long as the search runs. The list can be compared as a whole only
         // when processing has ended; before that a second hit could still follow.
         EXPECT_TRUE(waitUntil([&] { return !t.main().selectedTab()->isProcessing(); }, s_limit));
         EXPECT_EQ(t.rowNames(), QStringList{QStringLiteral("kickoff.txt")});
         t.clickRow(QStringLiteral("kickoff.txt"));
         const auto found = t.selectedObject();
         ASSERT_TRUE(found);
         EXPECT_TRUE(found->decodedPath().contains(QLatin1String("/Phase 4 & 5/"))) << found->decodedPath().toStdString();
     }},
    {"save-search-as-view",
     [](Trial& t) {
         t.clickSidebar(QStringLiteral("Contents"));
         ASSERT_TRUE(t.showsFolder("Contents", "Projects"));
         // The search field's menu: Advanced Search.
         QAction* advanced = nullptr;
         // The menu hangs on the search field and not in the menu bar, so menuItem would not find
         // it. It is picked by its title among all widgets.
         for (QWidget* widget : QApplication::allWidgets())
             if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->title() == QLatin1String("Search Menu"))
                 for (QAction* item : menu->actions())
                     if (item->objectName() == QLatin1String("onNewQuery"))
                         advanced = item;
         ASSERT_NE(advanced, nullptr);
         advanced->trigger();
         // The condition: the customer is Acme.
         ASSERT_TRUE(waitUntil([&] { return t.visible<QToolButton>(QStringLiteral("tagPopup")) != nullptr; }, s_limit));
         QMenu* tags = t.visible<QToolButton>(QStringLiteral("tagPopup"))->menu();
         ASSERT_NE(tags, nullptr);
         // Removes the ampersand that marks a shortcut before comparing. An item with a submenu is
         // searched and not taken, even if it has the right title, since choosing it would pick no
         // tag.
         std::function<QAction*(QMenu*)> named = [&](QMenu* menu) -> QAction* {
             for (QAction* item : menu->actions()) {
                 if (QString(item->text()).remove(QLatin1Char('&')) == QLatin1String("Customer") && !item->menu())
                     return item;
                 if (item->menu())
                     if (QAction* found = named(item->menu()))
                         return found;
             }
             return nullptr;
         };
         QAction* name = named(tags);
         // The text behind an assertion is put together only when it fails, so the walk through
         // the menus that collects the titles costs nothing otherwise.
         ASSERT_NE(name, nullptr) << [&] {
             QStringList titles;
             std::function<void(QMenu*)> list = [&](QMenu* menu) {
                 for (QAction* item : menu->actions()) {
                     titles << item->text();
                     if (item->menu())
                         list(item->menu());
                 }
             };
             list(tags);
             return titles.join(", ").toStdString();
         }();
         name->trigger();
         ASSERT_TRUE(waitUntil([&] { return t.visible<QLineEdit>(QStringLiteral("valueEdit")) != nullptr; }, s_limit));
         QLineEdit* value = t.visible<QLineEdit>(QStringLiteral("valueEdit"));
         ASSERT_NE(value, nullptr);
         value->setFocus();
         QTest::keyClicks(value, QStringLiteral("Acme"));
         QPushButton* save = t.visible<QPushButton>(QStringLiteral("saveButton"));
         ASSERT_NE(save, nullptr);
         ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }, s_limit));
         // Arranged before the click on Save, as the name sheet may run its own loop inside that
         // click.
         t.whenShown(QStringLiteral("getSearchNameDialog"), [](QDialog& dialog) {
             auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("nameEdit"));
             ASSERT_NE(name, nullptr);
             name->setFocus();
             QTest::keyClicks(name, QStringLiteral("Acme & Co"));
             VelLox::Test::grabToPng(&dialog, QStringLiteral("view-name-sheet"));
             dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
         });
         save->click();
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("PUT", ".views/"));
         // The view is listed under Views; choosing it there runs its search in the tab.
         t.clickSidebar(QStringLiteral("Contents"));
         ASSERT_TRUE(t.showsFolder("Contents", "Projects"));
         t.clickToolbar(QStringLiteral("searchviews"));
         ASSERT_TRUE(waitUntil([] { return Trial::topLevel(QStringLiteral("savedSearchList")) != nullptr; }, s_limit));
         QWidget* views = Trial::topLevel(QStringLiteral("savedSearchList"));
         auto* table = views->findChild<QListView*>(QStringLiteral("savedSearchTable"));
         ASSERT_NE(table, nullptr);
         // Looks the row up anew at each use, because the table may be filled or changed while the
         // popover is open, which would spoil a kept index.
         const auto rowOfView = [&] {
             for (int row = 0; row < table->model()->rowCount(); ++row) {
                 const QModelIndex index = table->model()->index(row, 0);
                 if (index.data().toString() == QLatin1String("Acme & Co"))
                     return index;
             }
             return QModelIndex();
         };
         // The result is kept and tested after the picture is taken, so on a failure the PNG shows
         // what was listed instead.
         const bool listed = waitUntil([&] { return rowOfView().isValid(); }, s_limit);
         VelLox::Test::grabToPng(views, QStringLiteral("views-popover"));
         ASSERT_TRUE(listed) << [&] {
             QStringList rows;
             for (int row = 0; row < table->model()->rowCount(); ++row) {
                 const QModelIndex index = table->model()->index(row, 0);
                 auto* label = table->indexWidget(index) ? table->indexWidget(index)->findChild<QLabel*>() : nullptr;
                 rows << index.data().toString() + "/" + (label ? label->text() : QString());
             }
             return rows.join(", ").toStdString();
         }();
         // Emptied in the middle of the step, so a SEARCH found below was sent by the click on the
         // view and not while the view was being put together.
         t.emulator().clearRequests();
         QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(rowOfView()).center());
         EXPECT_TRUE(t.request("SEARCH"));
         EXPECT_TRUE(waitUntil([&] { return t.main().showingSearchResults(); }, s_limit));
         EXPECT_TRUE(waitUntil([&] { return !t.main().selectedTab()->isProcessing(); }, s_limit));
         QTabBar* tabs = t.main().tabBar();
         EXPECT_TRUE(waitUntil([&] { return tabs->tabText(tabs->currentIndex()).contains(QLatin1String("Acme && Co")); },
                               s_limit))
             << tabs->tabText(tabs->currentIndex()).toStdString();
         // The plan and its copy are found.
         EXPECT_TRUE(t.listed(QStringLiteral("plan.txt")));
     }},
    {"run-report",
     [](Trial& t) {
         QAction* report = t.menuItemWithData(QStringLiteral("onReports"), QStringLiteral("Documents by customer"));
         ASSERT_NE(report, nullptr);
         ASSERT_TRUE(report->isEnabled());
         report->trigger();
         ASSERT_TRUE(waitUntil([] { return Trial::topLevel(QStringLiteral("reportWindow")) != nullptr; }, s_limit));
         auto* window = Trial::topLevel(QStringLiteral("reportWindow"));
         auto* run = window->findChild<QPushButton*>(QStringLiteral("runButton"));
         ASSERT_NE(run, nullptr);
         // The report's parameters come up first, the customer filled in with its default; their Run runs it.
         ASSERT_TRUE(waitUntil([&] { return Trial::topLevel(QStringLiteral("parameterPanel")) != nullptr; }, s_limit));
         QWidget* parameters = Trial::topLevel(QStringLiteral("parameterPanel"));
         auto* customer = parameters->findChild<QLineEdit*>(QStringLiteral("parameter_customer"));
         ASSERT_NE(customer, nullptr);
         EXPECT_EQ(customer->text(), QStringLiteral("Acme"));
         VelLox::Test::grabToPng(parameters, QStringLiteral("report-parameters"));
         // Sought inside the parameter panel and by its text, because the report window has a run
         // button of its own that must not be taken for this one.
         QPushButton* go = nullptr;
         for (auto* button : parameters->findChildren<QPushButton*>())
             if (button->text() == QLatin1String("Run"))
                 go = button;
         ASSERT_NE(go, nullptr);
         go->click();
     },
     [](Trial& t) {
         // qobject_cast gives null both when no such window is shown and when it is of another
         // class, so the assertion covers the two.
         auto* window = qobject_cast<ReportController*>(Trial::topLevel(QStringLiteral("reportWindow")));
         ASSERT_NE(window, nullptr);
         EXPECT_TRUE(t.request("RUNREPORT"));
         // The status text ends this way once the run is over. The header and the rows are read
         // after it, without waits of their own.
         EXPECT_TRUE(waitUntil([&] { return window->statusText().endsWith(QLatin1String("rows found")); }, s_limit))
             << window->statusText().toStdString();
         // The header is the description with the parameter's placeholder replaced by its value.
         EXPECT_EQ(window->headerText(), QLatin1String("Documents of customer Acme"));
         // The plan and its copy in the meetings folder carry Acme.
         QStringList names;
         // Gathers the text of each cell, so the check does not depend on the column in which the
         // report puts the name.
         for (int row = 0; row < window->model().rowCount(); ++row)
             for (int column = 0; column < window->model().columnCount(); ++column)
                 names << window->model().index(row, column).data().toString();
         EXPECT_TRUE(names.contains(QStringLiteral("plan.txt"))) << names.join(", ").toStdString();
         VelLox::Test::grabToPng(window, QStringLiteral("report-window"));
         auto* close = window->findChild<QPushButton*>(QStringLiteral("closeButton"));
         ASSERT_NE(close, nullptr);
         close->click();
         EXPECT_TRUE(waitUntil([] { return Trial::topLevel(QStringLiteral("reportWindow")) == nullptr; }, s_limit));
     }},
    {"share-link",
     [](Trial& t) {
         t.clickSidebar(QStringLiteral("Contents"));
         ASSERT_TRUE(t.showsFolder("Contents", "Projects"));
         t.openFolders({QStringLiteral("Projects")});
         t.clickRow(QStringLiteral("plan.txt"));
         t.whenShown(
             QStringLiteral("CreateShareDialog"),
             [&t](QDialog& dialog) {
                 auto* recipient = dialog.findChild<QLineEdit*>(QStringLiteral("recipientTextField"));
                 ASSERT_NE(recipient, nullptr);
                 recipient->setFocus();
                 QTest::keyClicks(recipient, QStringLiteral("bob@example.com"));
                 VelLox::Test::grabToPng(&dialog, QStringLiteral("share-sheet"));
                 // "Created Share": Close.
                 t.services().alerts().answer({1, false, {}});
                 dialog.findChild<QPushButton*>(QStringLiteral("createButton"))->click();
             },
             [](QDialog& dialog) {
                 auto* create = dialog.findChild<QPushButton*>(QStringLiteral("createButton"));
                 return create && dialog.findChild<QLineEdit*>(QStringLiteral("recipientTextField"));
             });
         t.choose(QStringLiteral("onCreateShare"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("SETSHARE"));
         // The message comes after the server's reply. When the queued answer has been used, the
         // message has been put, and its title and text can be read.
         EXPECT_TRUE(waitUntil([&] { return t.services().alerts().allAnswered(); }, s_limit));
         const auto& asked = t.services().alerts().requests();
         ASSERT_FALSE(asked.empty());
         EXPECT_EQ(asked.back().title, QStringLiteral("Created Share"));
         // The link is on the clipboard, to be pasted into a message.
         const QString link = t.services().pasteboard().items().text;
         EXPECT_TRUE(link.startsWith(QLatin1String("http"))) << link.toStdString();
         // The message and the clipboard must carry the same link, otherwise the user would paste
         // something other than what was shown.
         EXPECT_TRUE(asked.back().message.contains(link));
         EXPECT_TRUE(waitUntil([] { return Trial::shown(QStringLiteral("CreateShareDialog")) == nullptr; }, s_limit));
     }},
    {"subscribe-to-folder",
     [](Trial& t) {
         t.choose(QStringLiteral("onBack"));
         ASSERT_TRUE(t.showsFolder("Contents", "Projects"));
         // The folder is picked as a row and not opened, so the command has it as its selection.
         t.clickRow(QStringLiteral("Projects"));
         t.whenShown(QStringLiteral("EmailNotificationDialog"), [](QDialog& dialog) {
             auto* files = dialog.findChild<QCheckBox*>(QStringLiteral("newFileButton"));
             ASSERT_NE(files, nullptr);
             files->click();
             VelLox::Test::grabToPng(&dialog, QStringLiteral("subscribe-sheet"));
             dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
         });
         t.choose(QStringLiteral("onSubscribe"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("PROPPATCH", "/Contents/Projects/"));
         // New files: the notification mask 1 is written to the folder.
         bool written = false;
         // Both texts have to stand in the body of one and the same request, and `|=` keeps a hit
         // when later requests do not match. The target alone would not tell which property was
         // written.
         for (const auto& request : t.emulator().requests())
             written |= request.method == "PROPPATCH" && request.body.find("EmailNotification") != std::string::npos &&
                        request.body.find(">1<") != std::string::npos;
         EXPECT_TRUE(written);
         EXPECT_TRUE(t.inSidebarSection(QStringLiteral("Subscriptions"), QStringLiteral("Projects")));
         // Subscribed once: the command now unsubscribes.
         t.clickRow(QStringLiteral("Projects"));
         // Validates the command without running it, so the folder stays subscribed. The wait
         // allows for the subscription to become known to the window first.
         EXPECT_TRUE(waitUntil([&] { return t.main().validate(QStringLiteral("onUnSubscribe")); }, s_limit));
     }},
    {"copy-meetings-by-drag",
     [](Trial& t) {
         t.clickSidebar(QStringLiteral("Contents"));
         ASSERT_TRUE(t.showsFolder("Contents", "Projects"));
         t.openFolders({QStringLiteral("Projects")});
         ASSERT_TRUE(t.listed(QStringLiteral("Phase 4 & 5")));
         // The folder dropped on another asks how; the destination's mandatory tags are not set by a copy.
         t.services().alerts().answer({0, false, {}});
         t.dragRowOnto(QStringLiteral("Meetings"), QStringLiteral("Phase 4 & 5"));
         ASSERT_TRUE(
             Trial::chooseInPopup(QStringLiteral("moveCopyMenu"), QStringLiteral("Copy All Versions")));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.serverHas("Contents/Projects/Phase 4 & 5/Meetings/plan.txt"));
         EXPECT_TRUE(t.onServer("Contents/Projects/Meetings/plan.txt")) << "a copy leaves the original";
         EXPECT_TRUE(waitUntil([&] { return t.services().alerts().allAnswered(); }, s_limit));
         t.openFolders({QStringLiteral("Phase 4 & 5")});
         EXPECT_TRUE(t.listed(QStringLiteral("Meetings")));
         t.choose(QStringLiteral("onBack"));
         EXPECT_TRUE(t.showsFolder("Projects", "Meetings"));
     }},
    {"drop-local-file-as-new-version",
     [](Trial& t) {
         t.openFolders({QStringLiteral("Meetings")});
         ASSERT_TRUE(t.listed(QStringLiteral("plan.txt")));
         // The name differs from that of the target. The content has to end up in plan.txt, so no
         // "plan-notes.txt" may appear on the server afterwards.
         const QString file = Trial::desk() + QStringLiteral("/plan-notes.txt");
         QFile notes(file);
         ASSERT_TRUE(notes.open(QIODevice::WriteOnly)) << file.toStdString();
         notes.write("Project plan\nPhase four: paint the bridge.\n");
         notes.close();
         // A file from the file manager dropped on a document of its kind: appended as its next version,
         // after the question and the tags of the check-in.
         t.services().alerts().answer({0, false, {}});
         t.whenShown(
             QStringLiteral("CheckinDialog"),
             [](QDialog& dialog) {
                 auto& sheet = static_cast<Gui::CheckinDialog&>(dialog);
                 EXPECT_TRUE(Trial::type(*sheet.tagsController(), QStringLiteral("DAV:/comment"),
                                         QStringLiteral("Phase four from my notes")));
                 VelLox::Test::grabToPng(&dialog, QStringLiteral("append-tags-sheet"));
                 Trial::pressOk(sheet);
             },
             [](QDialog& dialog) {
                 auto& sheet = static_cast<Gui::CheckinDialog&>(dialog);
                 return !sheet.isWaitingForRefresh() && sheet.okButton()->isEnabled();
             });
         // Lives only until this action returns, while the question about appending comes later.
         // The list must therefore have taken what it needs from it by the end of the drop.
         QMimeData data;
         data.setUrls({QUrl::fromLocalFile(file)});
         t.dropOnRow(data, QStringLiteral("plan.txt"));
     },
     [](Trial& t) {
         // The question comes once the drop has ended, not inside it.
         const auto& asked = t.services().alerts().requests();
         EXPECT_TRUE(waitUntil(
             [&] { return !asked.empty() && asked.back().title == QLatin1String("Appending to document"); },
             s_limit))
             << (asked.empty() ? std::string() : asked.back().title.toStdString());
         const QString plan = QStringLiteral("Contents/Projects/Meetings/plan.txt");
         EXPECT_TRUE(t.request("CHECKIN", "/Meetings/plan.txt"));
         // Five versions: the four that came with the copy from Projects and the one appended by
         // the drop.
         EXPECT_TRUE(waitUntil(
             [&] { return t.serverObject(plan).value(QStringLiteral("versions")).toArray().size() == 5; },
             s_limit));
         EXPECT_TRUE(waitUntil(
             [&] { return t.serverComment(plan) == QLatin1String("Phase four from my notes"); }, s_limit))
             << t.serverComment(plan).toStdString();
         EXPECT_EQ(t.serverProperty(plan, QStringLiteral("{VELLOX:}Customer")), QStringLiteral("Acme"));
         EXPECT_FALSE(t.onServer("Contents/Projects/Meetings/plan-notes.txt")) << "not a new document";
         EXPECT_TRUE(QFile::exists(Trial::desk() + QStringLiteral("/plan-notes.txt")))
             << "the user's file is theirs";
     }},
    {"merge-meetings-by-drag",
     [](Trial& t) {
         // Ends in Projects, where the two folders that take part in the drag are rows of the same
         // list.
         t.choose(QStringLiteral("onBack"));
         ASSERT_TRUE(t.showsFolder("Projects", "Meetings"));
         // The destination has a Meetings folder already: the copy merges into it once the user has been
         // told so and chose "Merge".
         t.services().alerts().answer({0, false, {}});
         t.dragRowOnto(QStringLiteral("Meetings"), QStringLiteral("Phase 4 & 5"));
         ASSERT_TRUE(
             Trial::chooseInPopup(QStringLiteral("moveCopyMenu"), QStringLiteral("Copy All Versions")));
     },
     [](Trial& t) {
         // The differing document is combined on the server: the destination's four versions, then the
         // source's five; the source keeps its own.
         EXPECT_TRUE(t.request("COMBINE", "/Meetings/plan.txt"));
         // No wait is needed: the merge goes to the server only after the user has agreed, and its
         // request has been seen above.
         EXPECT_TRUE(t.services().alerts().allAnswered());
         const auto& asked = t.services().alerts().requests();
         ASSERT_FALSE(asked.empty());
         EXPECT_EQ(asked.back().objectName, QLatin1String("mergeQuestion"));
         // The count of 1 is plan.txt. The copy in "Phase 4 & 5" was made before the notes were
         // appended to the one in Projects/Meetings, so the two no longer have the same content.
         EXPECT_EQ(asked.back().message,
                   QLatin1String("\"Meetings\" is already in \"Phase 4 & 5\": the two folders will be merged. Of "
                                 "what it holds, 1 document differs from its namesake there."));
         // The merged document stands at the destination of the drag. It had four versions from
         // the first copy, the source five since the append, so the history must hold 4 + 5 = 9.
         const QString merged = QStringLiteral("Contents/Projects/Phase 4 & 5/Meetings/plan.txt");
         EXPECT_TRUE(waitUntil(
             [&] { return t.serverObject(merged).value(QStringLiteral("versions")).toArray().size() == 9; },
             s_limit))
             << "versions: " << t.serverObject(merged).value(QStringLiteral("versions")).toArray().size();
         EXPECT_TRUE(t.onServer("Contents/Projects/Meetings/plan.txt"));
         EXPECT_FALSE(t.onServer("Contents/Projects/Phase 4 & 5/Meetings 2")) << "merged, not copied beside";
     }},
    {"new-folder-from-template",
     [](Trial& t) {
         t.clickSidebar(QStringLiteral("Contents"));
         ASSERT_TRUE(t.showsFolder("Contents", "Projects"));
         t.selectNothing();
         t.whenShown(
             QStringLiteral("makeFolderDialog"),
             [](QDialog& dialog) {
                 auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("nameEdit"));
                 name->setFocus();
                 name->selectAll();
                 QTest::keyClicks(name, QStringLiteral("Bridge project"));
                 auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabView"));
                 tabs->setCurrentWidget(dialog.findChild<QWidget*>(QStringLiteral("templateTab")));
                 auto* chooser = dialog.findChild<QComboBox*>(QStringLiteral("templatePopup"));
                 const int index = chooser->findText(QStringLiteral("Projects"));
                 ASSERT_GE(index, 0);
                 // As in `pick`, setting the index is not reported as a user's choice, so
                 // `activated` is sent by hand right after it.
                 chooser->setCurrentIndex(index);
                 Q_EMIT chooser->activated(index);
                 // The parent's tags may still be on their way; the pick outlasts their arrival.
                 auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
                 // Serves events inside the watcher, whose timer has already stopped. The result
                 // is not used, because the branch below asks the button itself and reports why it
                 // is off.
                 waitUntil([ok] { return ok->isEnabled(); }, s_limit);
                 VelLox::Test::grabToPng(&dialog, QStringLiteral("new-folder-template-sheet"));
                 if (ok->isEnabled())
                     ok->click();
                 else {
                     ADD_FAILURE() << "OK is off: " << ok->toolTip().toStdString();
                     // Closes the sheet on failure too. It may stand in a modal loop inside the
                     // command, and the road would not get on.
                     dialog.reject();
                 }
             },
             [](QDialog& dialog) {
                 auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
                 auto* chooser = dialog.findChild<QComboBox*>(QStringLiteral("templatePopup"));
                 // The template has to be on offer before the action starts, as the action looks
                 // it up once and stops if it is not there. OK is no part of the condition; the
                 // action waits for it after the pick.
                 return ok && chooser && chooser->findText(QStringLiteral("Projects")) >= 0;
             });
         t.choose(QStringLiteral("onNewFolder"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("MKCOL", "/Contents/Bridge%20project/"));
         // The template's folders come with it, and its tags.
         EXPECT_TRUE(t.serverHas("Contents/Bridge project/Contracts"));
         // The folder can be on the server before its tags are, so the customer is awaited and not
         // read at once.
         EXPECT_TRUE(waitUntil(
             [&] {
                 return t.serverProperty(QStringLiteral("Contents/Bridge project"), QStringLiteral("{VELLOX:}Customer")) ==
                        QLatin1String("Acme");
             },
             s_limit));
         EXPECT_TRUE(t.listed(QStringLiteral("Bridge project")));
         t.openFolders({QStringLiteral("Bridge project")});
         EXPECT_TRUE(t.listed(QStringLiteral("Contracts")));
     }},
    {"document-from-master",
     [](Trial& t) {
         // Starts in the folder that the check before has opened, and confirms this, since the new
         // document goes into the folder shown.
         ASSERT_TRUE(t.showsFolder("Bridge project", "Contracts"));
         t.selectNothing();
         // Pick the cover letter among the masters, name the copy, give the folder's mandatory status,
         // create.
         t.whenShown(
             QStringLiteral("documentTemplates"),
             [](QDialog& dialog) {
                 // The cast rests on the object name given to whenShown, so that name must belong
                 // to this class of dialog and no other.
                 auto& chooser = static_cast<DocumentTemplatesController&>(dialog);
                 // The folder is chosen before the master, because the master is given by its name
                 // alone.
                 chooser.selectFolder(chooser.localMasterRoot());
                 chooser.selectMaster(QStringLiteral("Cover letter.docx"));
                 QLineEdit* name = chooser.nameField();
                 name->setFocus();
                 name->selectAll();
                 // Typed without an extension. The server receives "Offer for Acme.docx", so the
                 // extension comes from the master, "Cover letter.docx".
                 QTest::keyClicks(name, QStringLiteral("Offer for Acme"));
                 VelLox::Test::grabToPng(&dialog, QStringLiteral("master-chooser"));
                 ASSERT_TRUE(chooser.nextButton()->isEnabled()) << name->toolTip().toStdString();
                 chooser.nextButton()->click();
                 // The second page belongs to the same dialog, so no new watcher is needed. It is
                 // awaited because the tag rows are used from here on.
                 ASSERT_TRUE(waitUntil([&] { return chooser.onTagsPage(); }, s_limit));
                 Gui::TagEditController& tags = *chooser.tagsController();
                 EXPECT_TRUE(
                     waitUntil([&] { return Trial::tagRow(tags, QStringLiteral("Status")) >= 0; }, s_limit))
                     << Trial::tagNames(tags).toStdString();
                 EXPECT_TRUE(Trial::pick(tags, QStringLiteral("Status"), QStringLiteral("Open")));
                 QComboBox* after = chooser.afterCreateMenu();
                 // With this choice no further action follows the creation, so nothing opens that
                 // the next steps would have to close.
                 after->setCurrentIndex(after->findText(QStringLiteral("Do nothing")));
                 VelLox::Test::grabToPng(&dialog, QStringLiteral("master-tags"));
                 if (waitUntil([&] { return chooser.createButton()->isEnabled(); }, s_limit))
                     chooser.createButton()->click();
                 else {
                     ADD_FAILURE() << "Create is off: " << Trial::tagNames(tags).toStdString();
                     // Closes the chooser when the document cannot be created, so a failed step
                     // does not leave it standing in the way.
                     chooser.onClose();
                 }
             },
             [](QDialog& dialog) {
                 auto& chooser = static_cast<DocumentTemplatesController&>(dialog);
                 return !chooser.objects().isEmpty() || chooser.treeView()->model()->rowCount() > 0;
             });
         t.choose(QStringLiteral("onCreateDocument"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.request("PUT", "/Bridge%20project/Offer%20for%20Acme.docx"));
         EXPECT_TRUE(waitUntil(
             [&] {
                 return t.serverProperty(QStringLiteral("Contents/Bridge project/Offer for Acme.docx"),
                                         QStringLiteral("{VELLOX:}Status")) == QLatin1String("Open");
             },
             s_limit));
         EXPECT_TRUE(t.listed(QStringLiteral("Offer for Acme.docx")));
         // The master itself stays as it was.
         EXPECT_FALSE(Trial::sent(QStringLiteral("PUT"), QStringLiteral("/MasterDocuments/")));
     }},
    {"log-in-tina-with-code",
     [](Trial& t) {
         // The same window serves one user after another. The session has to be over before the
         // next sign-in, or the connected state awaited there could still be that of the old one.
         t.choose(QStringLiteral("onDisconnectServer"));
         ASSERT_TRUE(waitUntil([&] { return !t.main().isConnected(); }, s_limit));
         t.loginWithCode(QStringLiteral("tina"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.main().isConnected());
         EXPECT_EQ(t.main().selectedServer()->userName(), QStringLiteral("tina"));
         EXPECT_TRUE(t.showsFolder("Contents", "Projects"));
         // The code was asked for: the sheet's question is the only alert besides the welcome.
         const auto& asked = t.services().alerts().requests();
         // Looks through all alerts and not just the last, because the welcome message follows the
         // notice about the code.
         bool askedForCode = false;
         for (const auto& request : asked)
             askedForCode |= request.title == QLatin1String("Two Factor Authentication");
         EXPECT_TRUE(askedForCode);
     }},
    {"administration-windows",
     [](Trial& t) {
         t.choose(QStringLiteral("onDisconnectServer"));
         ASSERT_TRUE(waitUntil([&] { return !t.main().isConnected(); }, s_limit));
         t.loginAs(QStringLiteral("admin"));
         ASSERT_TRUE(t.main().isConnected());
         t.choose(QStringLiteral("onGroupUser"));
     },
     [](Trial& t) {
         ASSERT_TRUE(Trial::comesUp(QStringLiteral("GroupUserDialog")));
         EXPECT_TRUE(t.request("VELLOXADMIN-2.0"));
         QDialog* users = Trial::shown(QStringLiteral("GroupUserDialog"));
         auto* tree = users->findChild<QTreeView*>();
         ASSERT_NE(tree, nullptr);
         // The window may be up before its data has arrived. A row in the tree shows that the
         // server's answer was taken in, and the picture is taken after that.
         EXPECT_TRUE(waitUntil([&] { return tree->model() && tree->model()->rowCount() > 0; }, s_limit));
         VelLox::Test::grabToPng(users, QStringLiteral("users-and-groups-window"));
         EXPECT_TRUE(Trial::closeWindow(QStringLiteral("GroupUserDialog")));

         // The templates of a folder.
         t.clickRow(QStringLiteral("Projects"));
         t.choose(QStringLiteral("onTemplates"));
         ASSERT_TRUE(Trial::comesUp(QStringLiteral("templateMaintenance")));
         QDialog* templates = Trial::shown(QStringLiteral("templateMaintenance"));
         auto* hierarchy = templates->findChild<QTreeView*>(QStringLiteral("templateHierarchy"));
         ASSERT_NE(hierarchy, nullptr);
         // Waits for rows for the same reason as with the users: the window alone does not show
         // that the templates were read.
         EXPECT_TRUE(waitUntil([&] { return hierarchy->model() && hierarchy->model()->rowCount() > 0; }, s_limit));
         VelLox::Test::grabToPng(templates, QStringLiteral("templates-window"));
         EXPECT_TRUE(Trial::closeWindow(QStringLiteral("templateMaintenance")));

         // The e-mail import window runs its own modal loop: looked at and closed from within it.
         const auto mailShown = t.whenShown(QStringLiteral("EmailImportManager"), [](QDialog& mail) {
             VelLox::Test::grabToPng(&mail, QStringLiteral("email-import-window"));
             mail.close();
         });
         // Returns only when the import window has been closed, which is the work of the watcher
         // set up above. Without it, this line would stand still in the window's loop.
         t.choose(QStringLiteral("onEmailImportManager"));
         EXPECT_TRUE(Trial::acted(mailShown, "the e-mail import window"));
         EXPECT_TRUE(waitUntil([] { return Trial::shown(QStringLiteral("EmailImportManager")) == nullptr; }, s_limit));
         // No dialog may be left for the steps that follow, since one that is still up can keep
         // menu commands disabled.
         EXPECT_TRUE(waitUntil([] { return Trial::shownDialogs().isEmpty(); }, s_limit)) << Trial::shownDialogs().toStdString();
     }},
// The administrator's windows at work: users and groups, a folder's permissions, the tag definitions.
#include "RoadAdministration.inc"
// An import profile, and local files imported through it.
#include "RoadImport.inc"
    {"preferences-kept-across-restart",
     [](Trial& t) {
         // On each page one choice a user turns over: reconnect by itself after a lost connection, clean the
         // local copies when disconnecting, no tags asked for a bare comment, alternate row colours.
         t.choose(QStringLiteral("onPreferences"));
         ASSERT_TRUE(waitUntil([] { return Trial::topLevel(QStringLiteral("preferencesWindow")) != nullptr; }, s_limit));
         QWidget* preferences = Trial::topLevel(QStringLiteral("preferencesWindow"));
         auto* pages = preferences->findChild<QTabWidget*>(QStringLiteral("preferencePages"));
         ASSERT_NE(pages, nullptr);
         for (const auto& [page, name] : Trial::s_changedPreferences) {
             // The page is brought to the front first, as a box on a page behind is not visible
             // and could not be clicked by a user.
             pages->setCurrentWidget(preferences->findChild<QWidget*>(QLatin1String(page)));
             auto* box = preferences->findChild<QCheckBox*>(QLatin1String(name));
             ASSERT_NE(box, nullptr) << name;
             ASSERT_TRUE(box->isVisible()) << name << " is not on " << page;
             const bool before = box->isChecked();
             // Kept in a static map because the check needs the values after the restart, when the
             // window and its controls have been made anew.
             Trial::s_preferencesBefore[name] = before;
             // Eight pixels from the left edge, on the box itself. The widget may be wider than
             // its text, and a click in its empty middle would not toggle it.
             QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
             ASSERT_NE(box->isChecked(), before) << name;
             VelLox::Test::grabToPng(preferences, QStringLiteral("preferences-%1").arg(QLatin1String(page)));
         }
         // Closed before the restart, so the search by name in the check finds the preferences of
         // the new window and not this one.
         preferences->close();
         t.restart();
         // The entry was saved by loginAs for "admin", which puts "VelLox " before the user's
         // name.
         t.signInAgain(QStringLiteral("VelLox admin"));
     },
     [](Trial& t) {
         EXPECT_TRUE(t.main().session().heartbeat() && t.main().session().heartbeat()->isRunning());
         // Looks at the list itself, so the stored choice must not only be kept but also take
         // effect in the new window.
         EXPECT_NE(t.list()->alternatingRowColors(), Trial::s_preferencesBefore["alternateRowStyle"]);
         t.choose(QStringLiteral("onPreferences"));
         ASSERT_TRUE(waitUntil([] { return Trial::topLevel(QStringLiteral("preferencesWindow")) != nullptr; }, s_limit));
         QWidget* preferences = Trial::topLevel(QStringLiteral("preferencesWindow"));
         for (const auto& [page, name] : Trial::s_changedPreferences) {
             auto* box = preferences->findChild<QCheckBox*>(QLatin1String(name));
             ASSERT_NE(box, nullptr) << name;
             // Each box was clicked once, so after the restart it must show the opposite of its
             // state before the step.
             EXPECT_NE(box->isChecked(), Trial::s_preferencesBefore[name])
                 << name << " on " << page << " was not kept";
         }
         preferences->close();
     }},
    {"lost-connection-and-recovery",
     [](Trial& t) {
         ASSERT_TRUE(t.main().isServerStatusConnected());
         // What the login started (the e-mail import probe, the restored tabs' listings) has ended: the pause
         // is met by the heartbeat alone, not by a read that would rightly report its failure.
         ASSERT_TRUE(t.main().selectedServer()->nonBlockingWaitAllWithWarnAfter(20));
         t.emulator().pauseListening(3);
         // The sign appears when the heartbeat finds no answer. The short interval set in `open`
         // makes this happen well within the limit.
         ASSERT_TRUE(waitUntil([&] { return t.main().isReconnectingVisible(); }, s_limit));
         EXPECT_FALSE(t.main().isServerStatusConnected());
         VelLox::Test::grabToPng(&t.main(), QStringLiteral("reconnecting"));
     },
     [](Trial& t) {
         // First the sign goes, then the status is back; both are awaited. The step itself does
         // nothing to reconnect, so the client has to do it alone.
         EXPECT_TRUE(waitUntil([&] { return !t.main().isReconnectingVisible(); }, s_limit));
         EXPECT_TRUE(waitUntil([&] { return t.main().isServerStatusConnected(); }, s_limit));
         EXPECT_TRUE(t.main().isConnected());
         EXPECT_TRUE(t.services().alerts().allAnswered());
         // Working again: the folder is read from the server.
         t.emulator().clearRequests();
         // The log was emptied just before, so the read found below was caused by this command and
         // answered over the recovered connection.
         t.choose(QStringLiteral("onRefresh"));
         EXPECT_TRUE(t.request("PROPFIND", "/Contents/"));
     }},
    {"inactivity-lock",
     [](Trial& t) {
         // Lock after a minute without input.
         t.choose(QStringLiteral("onPreferences"));
         ASSERT_TRUE(waitUntil([] { return Trial::topLevel(QStringLiteral("preferencesWindow")) != nullptr; }, s_limit));
         QWidget* preferences = Trial::topLevel(QStringLiteral("preferencesWindow"));
         auto* box = preferences->findChild<QCheckBox*>(QStringLiteral("clientTimeoutBox"));
         ASSERT_NE(box, nullptr);
         // The click falls on the box itself, near the left edge, as in the preferences step.
         QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
         ASSERT_TRUE(box->isChecked());
         preferences->close();
     },
     [](Trial& t) {
         // No input is sent before this line ends, since input would start the waiting time again.
         // With the minute of two seconds from `open`, the lock comes long before the limit.
         ASSERT_TRUE(waitUntil([] { return Trial::shown(QStringLiteral("UnlockPopup")) != nullptr; }, s_limit));
         QDialog* unlock = Trial::shown(QStringLiteral("UnlockPopup"));
         VelLox::Test::grabToPng(unlock, QStringLiteral("unlock-sheet"));
         auto* password = unlock->findChild<QLineEdit*>(QStringLiteral("passwordTextField"));
         ASSERT_NE(password, nullptr);
         // A wrong password keeps the lock.
         password->setFocus();
         QTest::keyClicks(password, QStringLiteral("wrong"));
         unlock->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
         EXPECT_TRUE(unlock->isVisible());
         // Emptied first, otherwise the right password would be typed behind the wrong one and
         // refused as well.
         password->clear();
         QTest::keyClicks(password, QStringLiteral("admin"));
         unlock->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
         EXPECT_TRUE(waitUntil([] { return Trial::shown(QStringLiteral("UnlockPopup")) == nullptr; }, s_limit));
         // The lock covers the window but does not end the session, so the client must still be
         // connected afterwards.
         EXPECT_TRUE(t.main().isConnected());
     }},
    {"log-out", [](Trial& t) { t.choose(QStringLiteral("onDisconnectServer")); },
     [](Trial& t) {
         EXPECT_TRUE(t.request("LOGOUT"));
         // The request shows that the server was told, this wait that the window took notice. One
         // could happen without the other, so both are checked.
         EXPECT_TRUE(waitUntil([&] { return !t.main().isConnected(); }, s_limit));
         EXPECT_TRUE(waitUntil([] { return Trial::shownDialogs().isEmpty(); }, s_limit)) << Trial::shownDialogs().toStdString();
     }},
    {"quit",
     [](Trial& t) {
         // Removed before quitting, so the value found afterwards was written by this quit and not
         // by the restart earlier on the road.
         t.services().userDefaults().remove(QStringLiteral("NSWindow Frame MainWindow"));
         t.choose(QStringLiteral("onExit"));
     },
     [](Trial& t) {
         EXPECT_TRUE(waitUntil([&] { return !t.main().isVisible(); }, s_limit));
         // The window's place is kept for the next start.
         EXPECT_TRUE(t.services().userDefaults().hasStoredValue(QStringLiteral("NSWindow Frame MainWindow")));
         EXPECT_TRUE(waitUntil([] { return Trial::shownDialogs().isEmpty(); }, s_limit)) << Trial::shownDialogs().toStdString();
     }},
};

// One test for the whole road and not one per step: googletest makes a new fixture for each test,
// and the window with its session would be lost between two steps.
TEST_F(Trial, Road)
{
    int number = 0;
    // Steps named in VELLOX_TRIAL_SKIP (comma-separated) are passed over, for working on a later one.
    const QStringList skipped =
        qEnvironmentVariable("VELLOX_TRIAL_SKIP").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const Step& step : s_road) {
        SCOPED_TRACE(step.name);
        // Counted before the skip, so the pictures keep their numbers whichever steps are left
        // out. A skipped step changes nothing, and later ones that build on it may fail for that
        // reason.
        ++number;
        if (skipped.contains(QLatin1String(step.name)))
            continue;
        // Emptied before the action, so the checks of a step are not satisfied by requests of an
        // earlier one.
        s_emulator->clearRequests();
        step.action(*this);
        // HasFailure also covers failures recorded in helpers and in watchers on sheets, whose
        // assertions leave only their own function. A check after a failed action would just add
        // failures that follow from the first.
        if (!HasFailure())
            step.check(*this);
        // Taken after a failure too, so the picture shows the window as the step left it. The
        // third step gives "03-sort-by-name-descending".
        VelLox::Test::grabToPng(&main(), QStringLiteral("%1-%2").arg(number, 2, 10, QLatin1Char('0')).arg(step.name));
        // Ends the road at the first step that fails, as the following ones start from a state
        // that was not reached.
        ASSERT_FALSE(HasFailure()) << "the road stops at " << step.name;
    }
}

} // namespace
} // namespace VelLox::App
