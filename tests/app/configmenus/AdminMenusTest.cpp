#include "app/configmenus/AdminCommands.h"
#include "app/configmenus/ConfigMenus.h"
#include "app/configmenus/QuickSearchController.h"

#include "app/admin/ChangePasswordController.h"
#include "app/admin/EmailServerConfigController.h"
#include "app/browser/ContentOutlineView.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/connection/KeychainSecretStore.h"
#include "app/connection/ServerList.h"
#include "app/mailimport/EmailImportManager.h"
#include "app/mailimport/EmailImportPasswords.h"
#include "app/prefs/PreferencesWindow.h"
#include "app/reports/ReportController.h"
#include "app/search/SavedSearchListViewController.h"
#include "app/search/SearchViewToolbarItem.h"
#include "app/shell/ClientController.h"
#include "app/shell/ClientToolBarController.h"
#include "app/shell/MainWindowSuite.h"
#include "davclient/client/ClientConfig.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/ContentPaneDataSource.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/userstate/UserStateManagers.h"
#include "guilib/widgets/ScrollablePopoverViewController.h"
#include "guilib/widgets/ValidatableToolbarItem.h"
#include "guilib/widgets/WindowPlacement.h"
#include "platform/IniUserDefaults.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/MemoryKeychain.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingProcesses.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace VelLox::App {
namespace {

using Gui::PreferenceController;
using VelLox::Test::waitUntil;

class AdminMenusTest : public Test::MainWindowSuite
{
protected:
    AdminMenusTest() { window(); }

    // Runs the password sheet with these entries when it comes up, then waits for the outcome's alert.
    void changePassword(const QString& current, const QString& next)
    {
        QTimer::singleShot(100, [this, current, next] {
            auto* sheet = m_window->configMenus().commands().changePasswordController();
            ASSERT_TRUE(sheet);
            sheet->userCurrentPasswordEdit()->setText(current);
            sheet->userPasswordEdit()->setText(next);
            sheet->userPasswordVerifyEdit()->setText(next);
            sheet->updateButtons();
            VelLox::Test::grabToPng(sheet, QStringLiteral("change-password-sheet"));
            sheet->okButton()->click();
        });
        m_window->configMenus().commands().onChangePassword();
    }

    QString lastAlert()
    {
        const auto& asked = m_test.alerts().requests();
        return asked.empty() ? QString() : asked.back().objectName;
    }
};

// Two items on one key would leave one of them unreachable from the keyboard; the preferences need a key
// that Linux desktops leave unbound. Items spell "Email" as the windows they open do.
TEST_F(AdminMenusTest, MenuShortcutsAreUniqueAndPreferencesHaveOne)
{
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    std::map<QString, QString> owners;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* item : menu->actions()) {
            if (item->menu()) {
                walk(item->menu());
                continue;
            }
            // One spelling for one thing: the mail windows' titles say "Email", so do their items.
            EXPECT_FALSE(item->text().contains(QLatin1String("E-mail"))) << item->text().toStdString();
            const QString key = item->shortcut().toString(QKeySequence::PortableText);
            if (key.isEmpty())
                continue;
            const auto [owner, added] = owners.emplace(key, item->text());
            EXPECT_TRUE(added) << key.toStdString() << ": " << owner->second.toStdString() << " and "
                               << item->text().toStdString();
        }
    };
    for (QAction* top : m_window->menuBar()->actions())
        if (top->menu())
            walk(top->menu());
    ASSERT_TRUE(owners.count(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(owners[QStringLiteral("Ctrl+,")], QStringLiteral("Preferences..."));
}

TEST_F(AdminMenusTest, AdministrationFollowsTheLoginReply)
{
    const QString tool = QStringLiteral("/bin/true");
    m_test.userDefaults().setValue(AdminCommands::backupToolKey(), tool);
    const QStringList adminOnly = {"onGroupUser", "onImportProfiles", "onEmailServerConfig", "onOpenBackup",
                                   "onShowEveryFolder"};
    for (const auto& [user, admin] :
         {std::pair{QStringLiteral("admin"), true}, {QStringLiteral("alice"), false}}) {
        login(user, user);
        for (const QString& identifier : adminOnly)
            EXPECT_EQ(m_window->validate(identifier), admin)
                << identifier.toStdString() << " " << user.toStdString();
        // The checker names no tool: disabled for everyone.
        EXPECT_FALSE(m_window->validate(QStringLiteral("onOpenChecker")));
        EXPECT_TRUE(m_window->validate(QStringLiteral("onChangePassword")));
        EXPECT_TRUE(m_window->validate(QStringLiteral("onPreferences")));
        // A shortcut goes through the same validation as the menu.
        m_window->dispatch(QStringLiteral("onEmailServerConfig"));
        auto* mailSettings = m_window->findChild<EmailServerConfigController*>();
        EXPECT_EQ(mailSettings && mailSettings->isVisible(), admin) << user.toStdString();
        if (auto* dialog = m_window->findChild<EmailServerConfigController*>())
            dialog->close();
        const auto started = m_test.processes().calls().size();
        m_window->dispatch(QStringLiteral("onOpenBackup"));
        EXPECT_EQ(m_test.processes().calls().size() - started, admin ? 1u : 0u);
        m_window->disconnectServer(m_window->selectedServer());
        ASSERT_TRUE(m_window->waitForBackgroundDisconnects());
    }
}

// Backup is for administrators: hidden, not merely disabled, for anyone else.
TEST_F(AdminMenusTest, BackupIsHiddenForUsersWhoAreNoAdministrators)
{
    m_test.userDefaults().setValue(AdminCommands::backupToolKey(), QStringLiteral("/bin/true"));
    for (const auto& [user, admin] :
         {std::pair{QStringLiteral("alice"), false}, {QStringLiteral("admin"), true}}) {
        login(user, user);
        m_window->validateToolbar();
        auto* backup = m_window->findChild<QAction*>(QStringLiteral("onOpenBackup"));
        ASSERT_TRUE(backup);
        EXPECT_EQ(backup->isVisible(), admin) << user.toStdString();
        m_window->disconnectServer(m_window->selectedServer());
        ASSERT_TRUE(m_window->waitForBackgroundDisconnects());
    }
}

// An import item whose window has been let go (the menu refresh made none) says so instead of doing nothing.
TEST_F(AdminMenusTest, AnImportItemWithoutItsWindowSaysImportingIsNotAvailable)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    const auto before = m_test.alerts().requests().size();
    m_test.alerts().answer({0, false, {}});
    m_window->configMenus().commands().onImport(nullptr, QStringLiteral("Invoices"));
    ASSERT_EQ(m_test.alerts().requests().size(), before + 1);
    const auto& shown = m_test.alerts().requests().back();
    EXPECT_EQ(shown.title, "Logic Error");
    EXPECT_EQ(shown.message, "Importing Not Available");
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
}

// Copy Link has nothing to copy without a selection; the print items keep their "..." when their menu is
// validated; a single selected document names no folder for "@{selectedfolder}" reports.
TEST_F(AdminMenusTest, SelectionRulesOfCopyLinkPrintAndTheReportsFolder)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    auto* tab = m_window->selectedTab();
    ASSERT_TRUE(tab);
    auto* pane = tab->contentViewController();
    const auto rowNamed = [&](const QString& name) {
        auto& rows = pane->rows();
        for (int row = 0; row < rows.rowCount({}); ++row) {
            const QModelIndex index = rows.index(row, 0, {});
            if (const auto object = rows.davObjectForIndex(index); object && object->baseName() == name)
                return index;
        }
        return QModelIndex();
    };
    const auto selectRow = [&](const QString& name) {
        ASSERT_TRUE(waitUntil([&] { return rowNamed(name).isValid(); }));
        pane->contentPane()->selectionModel()->select(rowNamed(name), QItemSelectionModel::ClearAndSelect |
                                                                          QItemSelectionModel::Rows);
        ASSERT_TRUE(waitUntil([&] { return pane->selectedObjects().size() == 1; }));
    };
    tab->showFolder(m_window->selectedServer()->contentsFolder(), nullptr, 0);
    ASSERT_TRUE(waitUntil([&] { return rowNamed(QStringLiteral("Projects")).isValid(); }));
    pane->contentPane()->selectionModel()->clearSelection();
    EXPECT_FALSE(m_window->validate(QStringLiteral("onCopyLinkToClipboard")));
    selectRow(QStringLiteral("Projects"));
    EXPECT_TRUE(m_window->validate(QStringLiteral("onCopyLinkToClipboard")));
    AdminCommands& commands = m_window->configMenus().commands();
    EXPECT_TRUE(commands.pathForReports().startsWith(QStringLiteral("/Contents/Projects")))
        << commands.pathForReports().toStdString();

    const auto projects = pane->rows().davObjectForIndex(rowNamed(QStringLiteral("Projects")));
    tab->showFolder(projects->asCollection(), nullptr, 0);
    selectRow(QStringLiteral("plan.txt"));
    EXPECT_TRUE(commands.pathForReports().isEmpty()) << commands.pathForReports().toStdString();
    for (const auto& [identifier, text] :
         {std::pair{"onPrint", "Print..."}, {"onPrintSpecial", "Print Special..."}}) {
        QAction* item = m_window->menuAction(QString::fromLatin1(identifier));
        ASSERT_TRUE(item) << identifier;
        QMenu* menu = nullptr;
        for (QObject* owner : item->associatedObjects())
            if (auto* shown = qobject_cast<QMenu*>(owner))
                menu = shown;
        ASSERT_TRUE(menu) << identifier;
        Q_EMIT menu->aboutToShow();
        EXPECT_EQ(item->text(), QString::fromLatin1(text));
    }
}

// A report row's double-click opens a new tab on the document's folder with the document selected; the
// tab the report ran from keeps its folder, and with no tab open one is made.
TEST_F(AdminMenusTest, AReportRowOpensANewTabOnItsFolder)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    AdminCommands& commands = m_window->configMenus().commands();
    for (const bool withTab : {true, false}) {
        SCOPED_TRACE(withTab ? "a tab open" : "no tab open");
        if (!withTab)
            while (!m_window->tabs().isEmpty())
                m_window->closeTab(0);
        const auto before = m_window->tabs().size();
        SidebarNavigationViewController* previous = m_window->selectedTab();
        const auto shownBefore =
            previous && previous->dataSource() ? previous->dataSource()->rootDavObject() : nullptr;
        commands.gotoUrl(QStringLiteral("/Contents/Projects/plan.txt"));
        ASSERT_EQ(m_window->tabs().size(), before + 1);
        SidebarNavigationViewController* opened = m_window->selectedTab();
        ASSERT_TRUE(opened);
        EXPECT_NE(opened, previous);
        EXPECT_TRUE(opened->isActive());
        ASSERT_TRUE(opened->dataSource() && opened->dataSource()->rootDavObject());
        EXPECT_EQ(opened->dataSource()->rootDavObject()->baseName(), QStringLiteral("Projects"));
        auto* pane = opened->contentViewController();
        EXPECT_TRUE(waitUntil([&] {
            const auto selected = pane->selectedObjects();
            return selected.size() == 1 && selected.first()->baseName() == QStringLiteral("plan.txt");
        }));
        if (previous && shownBefore)
            EXPECT_EQ(previous->dataSource()->rootDavObject()->url(), shownBefore->url());
    }
}

// Closing the last tab and pressing "+" leaves a tab that is active: the window's title follows it.
TEST_F(AdminMenusTest, ATabAddedWithNoTabOpenBecomesActive)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    const auto projects = m_window->selectedServer()->davObjectFromUrl(QStringLiteral("/Contents/Projects/"));
    ASSERT_TRUE(projects);
    m_window->selectedTab()->showFolder(projects->asCollection(), nullptr, 0);
    ASSERT_TRUE(waitUntil([&] { return m_window->windowTitle() == QStringLiteral("Projects"); }));
    while (!m_window->tabs().isEmpty())
        m_window->closeTab(0);
    m_window->dispatch(QStringLiteral("onNewTab"));
    ASSERT_EQ(m_window->tabs().size(), 1);
    SidebarNavigationViewController* tab = m_window->selectedTab();
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->isActive());
    EXPECT_TRUE(waitUntil([&] { return m_window->windowTitle() == QStringLiteral("Contents"); }))
        << m_window->windowTitle().toStdString();
}

TEST_F(AdminMenusTest, PasswordChangeReportsItsOutcomeAndRemembersTheNewPassword)
{
    for (const QString& user : {QStringLiteral("alice"), QStringLiteral("admin")}) {
        login(user, user);
        const auto asked = m_test.alerts().requests().size();
        const QString next = user + QStringLiteral("-New1!");
        m_test.alerts().answer({0, false, {}});
        changePassword(user + QStringLiteral("x"), next);
        EXPECT_EQ(lastAlert(), "incorrectPasswordAlert");

        m_test.alerts().answer({0, false, {}});
        changePassword(user, next);
        ASSERT_TRUE(waitUntil([&] { return lastAlert() == QLatin1String("passwordChangedAlert"); }))
            << lastAlert().toStdString();
        // The remembered password is the new one.
        bool remembered = false;
        const auto config = DavClient::ClientConfig::create();
        for (const auto& entry : *config)
            remembered |=
                entry->getLogin() == user.toStdString() && entry->getPassword() == next.toStdString();
        EXPECT_TRUE(remembered) << user.toStdString();

        // The server takes the new password; the old one is put back for the other tests.
        m_test.alerts().answer({0, false, {}});
        changePassword(next, user);
        ASSERT_TRUE(waitUntil([&] {
            return m_test.alerts().requests().size() >= asked + 3 &&
                   lastAlert() == QLatin1String("passwordChangedAlert");
        }));
        m_window->disconnectServer(m_window->selectedServer());
        ASSERT_TRUE(m_window->waitForBackgroundDisconnects());
    }
}

TEST_F(AdminMenusTest, QuickSearchLooksUpFromTheThirdCharacterOneAtATime)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    // The sample server defines no content-search tag; a real server does.
    auto client = m_window->selectedServer()->client();
    auto definitions = client->getMetaTagDefList();
    definitions.add(WebDAV::PropertyNames::ContentSearch, "Content", Properties::StringPropertyType::create(),
                    false, true, true, true, false, "", "", "", 0, 0, 0);
    client->setMetaTagDefList(definitions);
    m_window->selectedServer()->unsetTags();
    QuickSearchController& search = m_window->configMenus().quickSearch();
    QLineEdit* field = search.searchField();
    field->setText(QStringLiteral("pr"));
    search.onSearch(true);
    EXPECT_EQ(search.lookupsStarted(), 0);
    field->setText(QStringLiteral("pro"));
    search.onSearch(true);
    EXPECT_EQ(search.lookupsStarted(), 1);
    field->setText(QStringLiteral("proj"));
    search.onSearch(true);
    EXPECT_EQ(search.lookupsStarted(), 1);
    // The answer for "pro" arrives, the text has changed: the last text is looked up.
    ASSERT_TRUE(waitUntil([&] { return search.lookupsStarted() == 2 && search.pattern().isEmpty(); }));
    ASSERT_TRUE(search.popover() && search.popover()->isVisible());
    VelLox::Test::grabToPng(search.popover(), QStringLiteral("quick-search-popover"));

    // The content choice reaches the tab as a search.
    search.onChooseQuickSearch(QString::fromStdString(WebDAV::PropertyNames::ContentSearch));
    ASSERT_TRUE(waitUntil([&] {
        auto* tab = m_window->selectedTab();
        return tab && tab->dataSource() && tab->dataSource()->isSearch();
    }));

    // Helper off: no lookups, the popover closes.
    m_test.userDefaults().setValue(Gui::VelLoxKey_QuickSearch_Helper, 0);
    field->setText(QStringLiteral("another"));
    search.onSearch(true);
    EXPECT_EQ(search.lookupsStarted(), 2);
    EXPECT_FALSE(search.popover()->isVisible());
}

// Ctrl+F reaches the search field also when a narrow window keeps it in the toolbar's overflow, and the
// toolbar folds again once the keys are back in the window.
// Return in the quick-search field goes where a chosen view goes: with "Open searches in a new tab" on, a
// new tab runs the search and the tab the user was in keeps its folder.
TEST_F(AdminMenusTest, QuickSearchReturnOpensANewTabWhenSearchesGoInTabs)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    PreferenceController::setSearchesInTab(true);
    SidebarNavigationViewController* first = m_window->selectedTab();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return first->dataSource() && !first->dataSource()->isSearch(); }));
    const auto before = m_window->tabs().size();
    QLineEdit* field = m_window->configMenus().quickSearch().searchField();
    field->setText(QStringLiteral("plan"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m_window->tabs().size() == before + 1; }));
    SidebarNavigationViewController* searched = m_window->selectedTab();
    EXPECT_NE(searched, first);
    EXPECT_TRUE(waitUntil([&] { return searched->dataSource() && searched->dataSource()->isSearch(); }));
    EXPECT_FALSE(first->dataSource()->isSearch());
    PreferenceController::setSearchesInTab(false);
}

// In a narrow window other items go into the toolbar's overflow, not the search field: Ctrl+F gives it the keys
// with its text selected, without unfolding the toolbar, and does so again once the keys went elsewhere.
TEST_F(AdminMenusTest, CtrlFFindsTheSearchFieldInANarrowWindow)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    QLineEdit* field = m_window->configMenus().quickSearch().searchField();
    auto* more =
        m_window->toolbar().toolbar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more);
    m_window->resize(520, 480);
    m_window->activateWindow();
    ASSERT_TRUE(
        waitUntil([&] { return more->isVisible() && field->isVisible() && m_window->isActiveWindow(); }));
    field->setText(QStringLiteral("old"));
    m_window->selectedTab()->view()->setFocus();
    QAction* find = m_window->findChild<QAction*>(QStringLiteral("focusSearchField"));
    ASSERT_TRUE(find);
    find->trigger();
    ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->hasFocus(); }));
    EXPECT_EQ(field->selectedText(), "old");
    EXPECT_FALSE(more->isChecked()) << "the toolbar unfolded over the tab bar";
    EXPECT_EQ(field->window(), &*m_window);
    m_window->selectedTab()->view()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !field->hasFocus(); }));
    find->trigger();
    ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->hasFocus(); }));
}

TEST_F(AdminMenusTest, AdvancedSearchEmptiesTheFieldAndOffersANewSearchInTheTab)
{
    QLineEdit* field = m_window->configMenus().quickSearch().searchField();
    EXPECT_FALSE(m_window->validate(QStringLiteral("onNewQuery")));
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    // A pane hands the field its search's text.
    m_window->setQuickSearchText(QStringLiteral("plans"));
    EXPECT_EQ(field->text(), "plans");
    ASSERT_TRUE(m_window->validate(QStringLiteral("onNewQuery")));
    m_window->dispatch(QStringLiteral("onNewQuery"));
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        auto* tab = m_window->selectedTab();
        return tab && tab->dataSource() && tab->dataSource()->isSearch();
    }));
}

// A search tab closed takes its search's text out of the field: the field speaks for the tab now shown.
TEST_F(AdminMenusTest, ClosingASearchTabEmptiesTheSearchField)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    QLineEdit* field = m_window->configMenus().quickSearch().searchField();
    ASSERT_TRUE(m_window->addServerTab());
    ASSERT_EQ(m_window->tabBar()->count(), 2);
    m_window->dispatch(QStringLiteral("onNewQuery"));
    ASSERT_TRUE(waitUntil([&] {
        auto* tab = m_window->selectedTab();
        return tab && tab->dataSource() && tab->dataSource()->isSearch();
    }));
    m_window->setQuickSearchText(QStringLiteral("plans"));
    const int searching = m_window->tabBar()->currentIndex();
    QWidget* close = m_window->tabBar()->tabButton(searching, QTabBar::RightSide);
    if (!close)
        close = m_window->tabBar()->tabButton(searching, QTabBar::LeftSide);
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_window->tabBar()->count() == 1; }));
    EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();
}

TEST_F(AdminMenusTest, ValidationsKeepOneReportsReadOutstanding)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    ConfigMenus& menus = m_window->configMenus();
    ASSERT_TRUE(
        waitUntil([&] { return !menus.reportsReadOutstanding() && menus.reportsItem()->isVisible(); }));
    QMenu* reports = menus.reportsItem()->menu();
    ASSERT_FALSE(reports->actions().isEmpty());
    const QPointer<QAction> shown = reports->actions().first();
    const auto children = reports->children().size();
    // Fifty validations start one read; while it runs the menu follows the last listing, which has not
    // changed: it is not made again, and nothing piles up in it.
    for (int i = 0; i < 50; ++i)
        m_window->validateToolbar();
    EXPECT_TRUE(menus.reportsReadOutstanding());
    ASSERT_TRUE(waitUntil([&] { return !menus.reportsReadOutstanding(); }));
    EXPECT_TRUE(shown && reports->actions().first() == shown) << "rebuilt without a change";
    EXPECT_EQ(reports->children().size(), children);
    EXPECT_EQ(reports->actions().first()->text(), "Documents by customer");
    reports->popup(m_window->mapToGlobal(QPoint(40, 40)));
    VelLox::Test::grabToPng(reports, QStringLiteral("reports-menu"));
    reports->hide();
    // Choosing a report opens its window on that definition.
    QAction* first = reports->actions().first();
    first->trigger();
    ASSERT_TRUE(waitUntil([&] { return menus.commands().reportController() != nullptr; }));
    ReportController* report = menus.commands().reportController();
    ASSERT_TRUE(waitUntil([report] { return report->isVisible(); }));
    EXPECT_EQ(report->windowTitle(), first->data().toString());
    EXPECT_FALSE(report->definition().parameters.empty());
    report->close();
    // No add-ins and no import types on the sample server: both stay hidden.
    EXPECT_FALSE(menus.addinsItem()->isVisible());
    EXPECT_FALSE(menus.importItem()->isVisible());
}

// Both e-mail import commands bring the configuration up to date first, then run their window until it
// closes.
TEST_F(AdminMenusTest, EmailImportCommandsOpenTheirWindowsAfterReadingTheConfiguration)
{
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    ASSERT_TRUE(waitUntil([&] { return m_window->isEmailImportSupported(); }));
    for (const QString& identifier : QStringList{"onEmailImportManager", "onEmailImportPasswords"}) {
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_TRUE(m_window->validate(identifier));
        bool shown = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* manager = qobject_cast<EmailImportManager*>(top);
                auto* passwords = qobject_cast<EmailImportPasswords*>(top);
                if ((!manager && !passwords) || !top->isVisible())
                    continue;
                shown = true;
                if (manager)
                    manager->exitNow();
                else
                    passwords->exitNow();
            }
        });
        closer.start(50);
        const auto before = s_emulator->requests().size();
        m_window->dispatch(identifier);
        closer.stop();
        EXPECT_TRUE(shown);
        bool fetched = false;
        const auto requests = s_emulator->requests();
        for (auto i = before; i < requests.size(); ++i)
            fetched = fetched || requests[i].target.find("/VelLoxConfig/Sync/Email") != std::string::npos;
        EXPECT_TRUE(fetched);
    }
}

// A disconnect while the e-mail import window is open (here from an event the window's own loop serves)
// ends the window's run: the command returns, the modal gate opens again for the notifications it held,
// and the window goes once its run has returned. Deleted inside its run, the window left that loop
// serving events for ever.
TEST_F(AdminMenusTest, ADisconnectWhileTheEmailImportWindowIsOpenEndsItsRun)
{
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    ASSERT_TRUE(waitUntil([&] { return m_window->isEmailImportSupported(); }));
    QPointer<EmailImportManager> shown;
    bool aliveAfterDisconnect = false;
    QTimer disconnecter;
    QObject::connect(&disconnecter, &QTimer::timeout, [&] {
        if (shown)
            return;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* manager = qobject_cast<EmailImportManager*>(top); manager && manager->isVisible())
                shown = manager;
        if (!shown)
            return;
        m_window->disconnectServer(m_window->selectedServer());
        aliveAfterDisconnect = !shown.isNull();
    });
    disconnecter.start(50);
    m_window->dispatch(QStringLiteral("onEmailImportManager"));
    disconnecter.stop();
    ASSERT_TRUE(shown) << "the window was deleted inside its run";
    EXPECT_TRUE(aliveAfterDisconnect);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_FALSE(m_window->isConnected());
    EXPECT_TRUE(m_test.modalGate().isOpen()) << "the notifications stay held";
    EXPECT_TRUE(waitUntil([&] { return shown.isNull(); })) << "the window was never let go";
}

TEST_F(AdminMenusTest, TheViewsToolbarItemOpensTheSavedViewsListUnderItself)
{
    auto* item = m_window->toolbar().item(SearchViewToolbarItem::identifier());
    ASSERT_TRUE(item) << "the toolbar holds the views item";
    EXPECT_EQ(item, m_window->configMenus().searchViewsItem());
    EXPECT_TRUE(m_window->toolbar().itemIdentifiers().contains(SearchViewToolbarItem::identifier()));
    item->validate();
    EXPECT_FALSE(item->isEnabled()) << "not connected";

    login(QStringLiteral("alice"), QStringLiteral("alice"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*m_window));
    item->validate();
    ASSERT_TRUE(item->isEnabled());
    auto* views = m_window->configMenus().searchViewsItem();
    views->button()->click();
    SearchShell& shell = m_window->configMenus().searchShell();
    ASSERT_TRUE(shell.savedSearchList());
    ASSERT_TRUE(waitUntil([&shell] { return shell.isSavedSearchListVisible(); }));
    EXPECT_TRUE(views->button()->isChecked()) << "the button shows its list is open";
    VelLox::Test::grabToPng(shell.savedSearchList()->view(), QStringLiteral("views-list-from-toolbar"));
    shell.savedSearchList()->hide();

    m_window->disconnectServer(m_window->selectedServer());
    ASSERT_TRUE(m_window->waitForBackgroundDisconnects());
    item->validate();
    EXPECT_FALSE(item->isEnabled());
}

TEST_F(AdminMenusTest, RealWindowViewsListOpensUnderTheToolbarItem)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*m_window));
    auto* views = m_window->configMenus().searchViewsItem();
    views->validate();
    ASSERT_TRUE(views->isEnabled());
    QToolButton* button = views->button();
    ASSERT_TRUE(button->isVisible());
    button->click();
    SearchShell& shell = m_window->configMenus().searchShell();
    ASSERT_TRUE(waitUntil([&shell] { return shell.isSavedSearchListVisible(); }));
    QWidget* popover = shell.savedSearchList()->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    QTest::qWait(200);
    // Below the button and overlapping it sideways.
    const QRect under(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect shown = popover->frameGeometry();
    EXPECT_GE(shown.top(), under.bottom() - 4)
        << "popover at " << shown.top() << ", button ends " << under.bottom();
    EXPECT_TRUE(shown.left() <= under.right() && shown.right() >= under.left());
    EXPECT_FALSE(
        VelLox::Test::grabToPng(&*m_window, QStringLiteral("RealWindow-views-toolbar-item")).isEmpty());
    EXPECT_FALSE(VelLox::Test::grabToPng(popover, QStringLiteral("RealWindow-views-list")).isEmpty());
    shell.savedSearchList()->hide();
}

// Every window and popup opens inside the screen's available area, next to what opened it: the main window,
// Preferences, a report window and its parameter popup (under its button, not in the screen's corner). Also
// run on a small screen at scale factor 2 (app_smallscreen_realwindow).
TEST_F(AdminMenusTest, RealWindowSmallScreenWindowsAndPopupsOpenInsideTheScreen)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    // As the client does at its start: the placement first, then the main window.
    Gui::WindowPlacement::install();
    window();
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    const auto inside = [](const QWidget* window) {
        const QRect area = Gui::WindowPlacement::availableArea(window);
        const QRect frame = window->frameGeometry();
        if (area.contains(frame))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << " frame " << frame.x() << "," << frame.y() << " "
               << frame.width() << "x" << frame.height() << " outside " << area.x() << "," << area.y() << " "
               << area.width() << "x" << area.height();
    };
    // The window manager decorates and may move a window after it is mapped: its settled frame counts. On a
    // loaded machine it may take seconds to do so.
    const auto settlesInside = [&](const QWidget* window) {
        waitUntil([&] { return bool(inside(window)); }, std::chrono::seconds(30));
        return inside(window);
    };

    login(QStringLiteral("alice"), QStringLiteral("alice"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*m_window));
    EXPECT_TRUE(settlesInside(&*m_window));
    VelLox::Test::grabToPng(&*m_window, QStringLiteral("RealWindow-placement-main-x") + scale);

    m_window->dispatch(QStringLiteral("onPreferences"));
    PreferencesWindow* preferences = m_window->configMenus().commands().preferencesWindow();
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences));
    EXPECT_TRUE(settlesInside(preferences));
    VelLox::Test::grabToPng(preferences, QStringLiteral("RealWindow-placement-preferences-x") + scale);
    preferences->close();

    ASSERT_TRUE(waitUntil([this] {
        return !m_window->configMenus().reportsReadOutstanding() &&
               m_window->configMenus().reportsItem()->isVisible();
    }));
    m_window->configMenus().commands().onReports(QStringLiteral("Documents by customer"));
    QWidget* report = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("reportWindow") && window->isVisible())
            report = window;
    ASSERT_TRUE(report);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(report));
    EXPECT_TRUE(settlesInside(report));
    // The definition asks for its parameter first: the popup comes up under its button once the window is up.
    auto* panel = report->findChild<QWidget*>(QStringLiteral("parameterPanel"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([panel] { return panel->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const auto* button = report->findChild<QWidget*>(QStringLiteral("showParameters"));
    ASSERT_TRUE(button);
    const QRect under(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect popup = panel->frameGeometry();
    EXPECT_TRUE(inside(panel));
    EXPECT_TRUE(popup.top() >= under.bottom() - 2 || popup.bottom() <= under.top() + 2)
        << "popup at " << popup.top() << ", button " << under.top() << "-" << under.bottom();
    EXPECT_LE(std::abs(popup.left() - under.left()), popup.width()) << "beside its button";
    VelLox::Test::grabToPng(report, QStringLiteral("RealWindow-placement-report-x") + scale);
    VelLox::Test::grabToPng(panel, QStringLiteral("RealWindow-placement-report-parameters-x") + scale);
    panel->hide();
    report->close();
}

TEST_F(AdminMenusTest, PreferencesOpenNonModalAndCloseAtDisconnect)
{
    login(QStringLiteral("alice"), QStringLiteral("alice"));
    m_window->dispatch(QStringLiteral("onPreferences"));
    PreferencesWindow* window = m_window->configMenus().commands().preferencesWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_FALSE(PreferencesWindow::isAdminUser());
    m_window->disconnectServer(m_window->selectedServer());
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace VelLox::App
