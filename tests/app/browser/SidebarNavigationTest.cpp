/*
 * Drives sidebar tabs against an emulated WebDAV server and checks what they show, select,
 * remember and report to their window. Tests register fake sections first, then make a tab, which
 * takes its sections from a factory shared by the process. They act through row selection, mouse
 * events or posted notifications and compare the result with the records of the fakes. Row numbers
 * given to selectRows() count the headers too, so the first entry of the first section is row 1.
 */
#include "app/browser/SidebarNavigationViewController.h"

#include "FakeSection.h"
#include "FakeWindow.h"
#include "GuiSession.h"
#include "app/browser/SidePanelModel.h"
#include "app/browser/ViewPaneController.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/search/SavedSearch.h"
#include "davlib/WebDavNames.h"
#include "guilib/browser/DummyContentPaneController.h"
#include "guilib/history/Location.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/SidePanelOutlineView.h"
#include "platform/IniUserDefaults.h"
#include "platform/NotificationCenter.h"
#include "platform/QtNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "support/client/CachedTreeBuilder.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QTreeView>

#include <QAbstractItemView>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;
using Test::FakeSection;
using Test::FakeWindow;

// Sets up a session with the folders A, B and C and makes tabs on request. Sections have to be
// added before the tab that should show them, since a tab receives them when it is made.
class SidebarNavigationTest : public Gui::Test::GuiSession
{
protected:
    void SetUp() override
    {
        // The session comes first: the preferences below point into its services.
        GuiSession::SetUp();
        PreferenceController::setDefaults(&services.userDefaults());
        // A main window made by an earlier test of this process leaves its search layer installed.
        SidebarNavigationViewController::setSearchDataSourceFactory({});
        mkcol(base + "A/");
        mkcol(base + "B/");
        mkcol(base + "C/");
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // its three folders.
        ASSERT_TRUE(settle());
    }
    void TearDown() override
    {
        // The testers watch models that belong to the tabs, so they go first. The tabs follow
        // while the session's connection and notification centre still exist.
        testers.clear();
        tabs.clear();
        // The section factory captures this fixture, so it must not stay installed once the
        // fixture is gone.
        SidebarNavigationViewController::setSectionFactory({});
        SidebarNavigationViewController::setSearchDataSourceFactory({});
        PreferenceController::setDefaults(nullptr);
        GuiSession::TearDown();
    }

    // A tab as the main window makes one: delegate, connection, then its view.
    SidebarNavigationViewController& makeTab()
    {
        auto tab = std::make_unique<SidebarNavigationViewController>(services.services());
        tab->setDelegate(&window);
        tab->setDavClient(gui.get());
        tab->view()->resize(800, 500);
        // Watches the model through the whole test and aborts on the first inconsistent row or
        // index change, even one no expectation looks at.
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            tab->sidePanelModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        tabs.push_back(std::move(tab));
        // The tab lives on the heap, so this reference stays valid when a later makeTab() makes
        // the vector grow.
        return *tabs.back();
    }
    GuiDavFolderPtr cached(const std::string& name)
    {
        auto found = folder(base + name);
        // Asks for the folder's children too, so the folder is not a fresh one when a tab shows
        // it. Tests about the first reading use folder() instead.
        gui->ensureChildUpdate(found);
        return found;
    }

    // Sections made for every new tab, in this order.
    std::shared_ptr<FakeSection> addSection(const QString& title, const QStringList& names)
    {
        QList<GuiDavFolderPtr> folders;
        // Names come without the slash that marks a collection: "A" becomes "A/" below the base.
        for (const QString& name : names)
            folders << cached(name.toStdString() + "/");
        auto section = std::make_shared<FakeSection>(title, gui.get(), folders);
        sections.append(section);
        // Each call installs an equal factory again. It reads the list when a tab is made, so
        // sections added later reach later tabs only, and tabs of one test share the same section
        // objects.
        SidebarNavigationViewController::setSectionFactory(
            [this](GuiDavClient*, SidebarNavigationViewController&) {
                // The list is copied item by item because a QList of derived pointers does not
                // convert to one of base pointers.
                QList<std::shared_ptr<SidePanelSectionDataSource>> list;
                for (const auto& section : sections)
                    list.append(section);
                return list;
            });
        return section;
    }
    static QString shownName(SidebarNavigationViewController& tab)
    {
        // Gives an empty string both for a tab that shows nothing and for a source without a root
        // object.
        const auto root = tab.dataSource() ? tab.dataSource()->rootDavObject() : nullptr;
        return root ? root->baseName() : QString();
    }
    // Sends neither a sender nor data. Tests check the outcome right after it without waiting, so
    // they rely on the observers running within the call.
    void post(const QString& name) { services.notificationCenter().post({name, nullptr, {}}); }

    FakeWindow window;
    QList<std::shared_ptr<FakeSection>> sections;
    std::vector<std::unique_ptr<SidebarNavigationViewController>> tabs;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_F(SidebarNavigationTest, TabIsASidebarBesideTheContentPaneWhereOnlyTheSidebarCollapses)
{
    SidebarNavigationViewController& tab = makeTab();
    QSplitter* split = tab.splitView();
    ASSERT_EQ(split->count(), 2);
    EXPECT_EQ(split->widget(0), static_cast<QWidget*>(tab.panelOutlineView()));
    EXPECT_EQ(split->widget(1), tab.contentViewController()->view());
    EXPECT_TRUE(split->isCollapsible(0));
    EXPECT_FALSE(split->isCollapsible(1));
    EXPECT_EQ(tab.panelOutlineView()->minimumWidth(), 150);
    EXPECT_EQ(tab.panelOutlineView()->maximumWidth(), 320);
    EXPECT_EQ(tab.title(), "N/A");
    EXPECT_TRUE(tab.hasCloseButton());
    EXPECT_EQ(tab.sidePanelModel()->rowCount(), 0);

    tab.view()->show();
    // The splitter has no useful sizes before its first layout, so the width is read only after
    // the window has been laid out.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return split->sizes().at(0) > 0; }));
    const int sidebar = split->sizes().at(0);
    EXPECT_GE(sidebar, 150);
    EXPECT_LE(sidebar, 320);
    // A wider window widens the content pane only.
    tab.view()->resize(1200, 500);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return split->widget(1)->width() > 800; }));
    EXPECT_EQ(split->sizes().at(0), sidebar);

    // Dragging the divider keeps the sidebar within its limits, and the position is kept for new tabs.
    QSplitterHandle* handle = split->handle(1);
    // Sends the events straight to the handle. The held buttons are passed separately, because a
    // release names the left button as its cause while no button is down any more.
    const auto send = [handle](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, {0, 10}, Qt::LeftButton);
    // Pulling 600 points to the right asks for far more than the sidebar's maximum, so the width
    // must stop at 320.
    send(QEvent::MouseMove, {600, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {600, 10}, Qt::NoButton);
    EXPECT_EQ(split->sizes().at(0), 320);
    const QVariantList saved =
        services.userDefaults()
            .value(QStringLiteral("NSSplitView Subview Frames SidebarNavigationDivider"))
            .toList();
    // One value for each side of the splitter; the first is the sidebar's width.
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.at(0).toInt(), 320);
    SidebarNavigationViewController& second = makeTab();
    // A splitter has sizes of its own once laid out in a window.
    second.view()->resize(1200, 500);
    second.view()->show();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return second.splitView()->widget(1)->width() > 800; }));
    EXPECT_EQ(second.splitView()->sizes().at(0), 320);
    VelLox::Test::grabToPng(tab.view(), "tab-empty-sidebar");

    // A double-click on the divider collapses the sidebar only.
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(0, 10));
    // Collapsing goes past the minimum width of 150 down to zero, which dragging within the limits
    // does not.
    EXPECT_EQ(split->sizes().at(0), 0);
    EXPECT_GT(split->sizes().at(1), 0);
}

// A tab in the background (a restored tab) reads its folder only once it is shown.
TEST_F(SidebarNavigationTest, ABackgroundTabReadsItsFolderOnceShown)
{
    mkcol(base + "D/");
    upload(base + "D/d.txt", "d");
    SidebarNavigationViewController& tab = makeTab();
    // Cleared after the upload and the making of the tab, so the counts below cover only what
    // showing the folder causes.
    s_emulator->clearRequests();
    // Uses folder() because cached() would ask for the children itself and spoil the count.
    tab.showFolder(folder(base + "D/"), nullptr, 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(childReads(base + "D/"), 0);
    tab.setIsActive(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(childReads(base + "D/"), 1);
    // The read has been answered by now, but the rows are still waited for rather than expected at
    // once.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return tab.contentViewController()->rows().rowCount() == 1; }));
}

TEST_F(SidebarNavigationTest, TitleAndBusyStateReachTheWindowBySignals)
{
    SidebarNavigationViewController& tab = makeTab();
    QSignalSpy titles(&tab, &SidebarNavigationViewController::titleChanged);
    QSignalSpy busy(&tab, &SidebarNavigationViewController::isProcessingChanged);
    tab.showFolder(cached("A/"), nullptr, 0);
    EXPECT_EQ(tab.title(), "A");
    ASSERT_GE(titles.count(), 1);
    EXPECT_EQ(titles.last().at(0).toString(), "A");
    ASSERT_EQ(window.shown.size(), 1);
    EXPECT_EQ(window.shown.first(), tab.dataSource());

    tab.showProgress("Loading...");
    EXPECT_TRUE(tab.isProcessing());
    tab.hideProgress();
    EXPECT_FALSE(tab.isProcessing());
    ASSERT_GE(busy.count(), 2);
    // Showing the folder may have sent busy signals as well, so the pair from showProgress() and
    // hideProgress() is looked up from the end: true, then false.
    EXPECT_TRUE(busy.at(busy.count() - 2).at(0).toBool());
    EXPECT_FALSE(busy.last().at(0).toBool());
}

TEST_F(SidebarNavigationTest, StatusOfAnInactiveTabReachesTheWindowOnceItIsActive)
{
    SidebarNavigationViewController& tab = makeTab();
    // Drops what making the tab may have logged, so the log holds only the calls below.
    window.log.clear();
    tab.showProgressStatus("3 selected", "");
    EXPECT_FALSE(window.log.contains("status 3 selected"));
    // The busy indicator is passed at once, active or not.
    tab.showProgress("Loading...");
    EXPECT_TRUE(window.log.contains("busy Loading..."));
    tab.setIsActive(true);
    // Activating the tab hands over the status it had held back, and nothing may be logged after
    // it.
    EXPECT_EQ(window.log.last(), "status 3 selected");
    tab.showProgressStatus("4 selected", "");
    EXPECT_EQ(window.log.last(), "status 4 selected");
}

TEST_F(SidebarNavigationTest, EnabledSectionsAreShownInTheirOrderExpanded)
{
    addSection("Folders", {"A", "B"});
    // Switching the section off after adding it still works, because the tab made below gets this
    // same object and asks it then.
    addSection("Hidden", {"C"})->enabled = false;
    addSection("Others", {"C"});
    SidebarNavigationViewController& tab = makeTab();
    // A disabled section stays known to the tab, so a later notification can bring it in; it is
    // only left out of the model.
    ASSERT_EQ(tab.availableSections().size(), 3);
    ASSERT_EQ(tab.enabledSections().size(), 2);
    const SidePanelModel& model = *tab.sidePanelModel();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), "Folders");
    EXPECT_EQ(model.index(1, 0).data().toString(), "Others");
    EXPECT_EQ(model.index(1, 0, model.index(0, 0)).data().toString(), "B");
    // Rows as the user sees them: a header, its items, the next header, ...
    EXPECT_EQ(tab.rowOfItem(tab.enabledSections().at(0).get(), 0), 1);
    // The rows are Folders 0, A 1, B 2, Others 3 and C 4; the disabled section takes no row.
    EXPECT_EQ(tab.rowOfItem(tab.enabledSections().at(1).get(), 0), 4);
    // Headers are never selected.
    tab.selectRows({0, 3});
    // Rows 0 and 3 are the two headers, so nothing of the request remains.
    EXPECT_TRUE(tab.selectedRows().isEmpty());
    // A caption too long for the sidebar is cut in its middle, so its end stays readable.
    auto* outline = tab.view()->findChild<QAbstractItemView*>(QStringLiteral("panelOutlineView"));
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->textElideMode(), Qt::ElideMiddle);
    VelLox::Test::grabToPng(tab.view(), "tab-fake-sections");
}

TEST_F(SidebarNavigationTest, RowStandingForTheShownDataSourceIsSelectedAndTheCurrentRowWins)
{
    auto folders = addSection("Folders", {"A", "B"});
    auto others = addSection("Others", {"B"});
    auto shares = addSection("Shares", {"C"});
    // Takes effect for the tab made next: C can be listed here without its row being selected when
    // C is shown.
    shares->autoSelect = false;
    SidebarNavigationViewController& tab = makeTab();

    // Choosing an entry shows its folder.
    tab.selectRows({1});
    // Rows from here on: Folders 0, A 1, B 2, Others 3, B 4, Shares 5, C 6.
    EXPECT_EQ(shownName(tab), "A");
    EXPECT_EQ(folders->log, QStringList{"open 0"});
    EXPECT_EQ(tab.selectedRows(), QList<int>{1});

    struct Case
    {
        const char* what;
        std::function<void()> act;
        QString shown;
        QList<int> selected;
    };
    const Case cases[] = {
        // Two sections list B: the earlier one's row.
        {"shown elsewhere", [&] { tab.showFolder(cached("B/"), nullptr, 0); }, "B", {2}},
        // The later row, chosen by the user, stays selected.
        {"later row chosen",
         [&] {
             tab.showFolder(cached("A/"), nullptr, 0);
             tab.selectRows({4});
         },
         "B",
         {4}},
        // A folder no auto-selecting entry stands for leaves nothing selected.
        {"not listed", [&] { tab.showFolder(cached("C/"), nullptr, 0); }, "C", {}},
    };
    // The cases run on one tab and build on each other, so their order matters: the second starts
    // from the selection the first left.
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(shownName(tab), c.shown) << c.what;
        EXPECT_EQ(tab.selectedRows(), c.selected) << c.what;
    }
    // Showing C by other means must neither select the entry in Shares nor open it.
    EXPECT_TRUE(shares->log.isEmpty());
    // Five changes in all: A by row 1, then B, A again, B by row 4, and C.
    EXPECT_EQ(window.shown.size(), 5);
}

// A right-click on an entry asks for its menu: the tab stays on its folder and the selection as it was.
TEST_F(SidebarNavigationTest, RightClickOnAnEntryLeavesTheTabsFolder)
{
    auto folders = addSection("Folders", {"A", "B"});
    SidebarNavigationViewController& tab = makeTab();
    tab.view()->resize(700, 400);
    tab.view()->show();
    tab.selectRows({1});
    ASSERT_EQ(shownName(tab), "A");
    auto* outline = tab.view()->findChild<QTreeView*>(QStringLiteral("panelOutlineView"));
    ASSERT_TRUE(outline);
    // Second entry under the first header, which is row 2 in the counting of selectRows().
    const QModelIndex b = outline->model()->index(1, 0, outline->model()->index(0, 0));
    ASSERT_TRUE(b.isValid());
    const QPoint at = outline->visualRect(b).center();
    // A simulated click brings no context menu event with it, so the event is sent separately to
    // complete what a real right-click does.
    QTest::mouseClick(outline->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, outline->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(outline->viewport(), &menu);
    EXPECT_EQ(shownName(tab), "A") << "the right-click showed the entry's folder";
    EXPECT_EQ(tab.selectedRows(), QList<int>{1});
    // The one entry comes from selecting row 1; a second would mean that the right-click opened B.
    EXPECT_EQ(folders->log, QStringList{"open 0"});
    // The section adds no entries of its own here, so the test does not insist on a menu and only
    // closes one that is there.
    if (auto* shown = tab.view()->findChild<QMenu*>(QStringLiteral("SidebarMenu")))
        shown->hide();
    // A left click still shows it.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(shownName(tab), "B");
}

// The question a menu's command asks is about the entry the menu was opened on: while it stands, that entry
// is the highlighted row and the selected one is not; answered, the selection shows again.
TEST_F(SidebarNavigationTest, TheQuestionOfAnEntrysMenuHighlightsThatEntry)
{
    auto folders = addSection("Folders", {"A", "B", "C"});
    SidebarNavigationViewController& tab = makeTab();
    tab.view()->resize(700, 400);
    tab.view()->show();
    tab.selectRows({1});
    auto* outline = tab.view()->findChild<QTreeView*>(QStringLiteral("panelOutlineView"));
    ASSERT_TRUE(outline);
    const QModelIndex header = outline->model()->index(0, 0);
    // Counts entries below the header, unlike selectRows(): 0 is A, 1 is B and 2 is C.
    const auto rowAt = [&](int row) { return outline->visualRect(outline->model()->index(row, 0, header)); };
    // A row's colour at its right end, where no text is drawn.
    const auto shade = [&](const QImage& image, int row) {
        const QRect rect = rowAt(row);
        return image.pixel(outline->viewport()->width() - 3, rect.center().y());
    };
    const auto grab = [&] { return outline->viewport()->grab().toImage(); };
    const QImage resting = grab();
    // C is neither selected nor asked about in this test, so its colour serves as the
    // unhighlighted one.
    const QRgb plain = shade(resting, 2);
    ASSERT_NE(shade(resting, 0), plain) << "the selected row A is not drawn highlighted";

    QImage asked;
    // The section calls this while the menu is built. The action then takes its picture from
    // inside the command, the moment at which a real command would be asking its question.
    folders->menu = [&](QMenu* menu, int) {
        Gui::MenuItems::connect(menu->addAction(QStringLiteral("Unsubscribe")), &tab,
                                [&] { asked = grab(); });
    };
    const QPoint at = rowAt(1).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, outline->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(outline->viewport(), &event);
    auto* menu = tab.view()->findChild<QMenu*>(QStringLiteral("SidebarMenu"));
    ASSERT_TRUE(menu && menu->isVisible());
    menu->actions().first()->trigger();
    menu->hide();
    // The command need not have run when trigger() returns, so the test waits for the picture.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !asked.isNull(); }));
    EXPECT_NE(shade(asked, 1), plain) << "the entry asked about, B, is not the highlighted row";
    EXPECT_EQ(shade(asked, 0), plain) << "another row, A, is drawn highlighted";
    // Only the drawing moves to B; the tab's selection and folder stay with A throughout.
    EXPECT_EQ(tab.selectedRows(), QList<int>{1});
    EXPECT_EQ(shownName(tab), "A");

    // Takes a new picture on each call, so it can be polled until B has lost its highlight.
    const auto answered = [&] { return shade(grab(), 1) == plain; };
    ASSERT_TRUE(VelLox::Test::waitUntil(answered));
    EXPECT_NE(shade(grab(), 0), plain);

    // A menu put away with nothing chosen leaves the highlight where the selection is.
    QCoreApplication::sendEvent(outline->viewport(), &event);
    // Looks at the menu pointer found earlier, so the test expects the tab to use the same menu
    // object again.
    ASSERT_TRUE(menu->isVisible());
    // B is highlighted as soon as its menu is open, before any command is chosen.
    EXPECT_NE(shade(grab(), 1), plain);
    menu->hide();
    ASSERT_TRUE(VelLox::Test::waitUntil(answered));
    EXPECT_NE(shade(grab(), 0), plain);
}

TEST_F(SidebarNavigationTest, EntriesOfASectionOpeningInTabsLeaveThisTabAsItIs)
{
    addSection("Folders", {"A"});
    addSection("Favourites", {"B"})->inTab = true;
    SidebarNavigationViewController& tab = makeTab();
    SidebarNavigationViewController& other = makeTab();
    // Answers the request with a tab made beforehand, as a window that opens a new one would.
    window.newTab = [&] { return &other; };
    tab.selectRows({1});
    // Rows are Folders 0, A 1, Favourites 2 and B 3, so this chooses the entry that opens in a
    // tab.
    tab.selectRows({3});
    ASSERT_EQ(window.newTabs.size(), 1);
    EXPECT_EQ(window.newTabs.first()->rootDavObject()->baseName(), "B");
    EXPECT_EQ(shownName(tab), "A");
    // Row 3 was chosen last, yet the selection has to return to the row of the folder this tab
    // still shows.
    EXPECT_EQ(tab.selectedRows(), QList<int>{1});
}

TEST_F(SidebarNavigationTest, ObjectChangeRebuildsTheSectionsHoldingItWithoutMovingTheSelection)
{
    auto folders = addSection("Folders", {"A", "B"});
    auto others = addSection("Others", {"A"});
    auto unrelated = addSection("Unrelated", {"C"});
    SidebarNavigationViewController& tab = makeTab();
    tab.selectRows({2});
    ASSERT_EQ(shownName(tab), "B");
    const auto shown = tab.dataSource();
    // Remembered because making the selection has already reported a change; the rebuild must add
    // none.
    const int changes = int(window.shown.size());

    // Entries were added at the sources; only the sections holding A hear of it.
    folders->folders.append(cached("C/"));
    // All three sections get a new entry behind the tab's back, so the row counts tell which of
    // them were read again.
    others->folders.append(cached("B/"));
    unrelated->folders.append(cached("B/"));
    gui->onDavObjectChanged(cached("A/"));
    const SidePanelModel& model = *tab.sidePanelModel();
    // Folders holds A and goes from two rows to three.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return model.rowCount(model.index(0, 0)) == 3; }));
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 2);
    // Unrelated has two folders by now but does not hold A, so its model keeps the one row it had.
    EXPECT_EQ(model.rowCount(model.index(2, 0)), 1);
    EXPECT_EQ(tab.selectedRows(), QList<int>{2});
    EXPECT_EQ(tab.dataSource(), shown);
    // Rebuilding the rows and selecting row 2 again must not count as the user choosing it, which
    // would show B anew.
    EXPECT_EQ(window.shown.size(), changes);

    // Changes without an object, or from another connection, are dropped.
    const qsizetype before = model.rowCount(model.index(2, 0));
    QObject probe;
    // The right sender, but no object in the data.
    tab.onDavClientChange({GuiDavClient::objectChangedNotification(), gui.get(), {}});
    // C is an entry of Unrelated, so only the foreign sender keeps this change from concerning
    // that section.
    tab.onDavClientChange(
        {GuiDavClient::objectChangedNotification(),
         &probe,
         {{GuiDavClient::davObjectKey(), QVariant::fromValue<GuiDavObjectPtr>(cached("C/"))}}});
    EXPECT_EQ(model.rowCount(model.index(2, 0)), before);
}

TEST_F(SidebarNavigationTest, SectionNotificationsRefreshTheirSections)
{
    auto folders = addSection("Folders", {"A"});
    folders->notification = "FolderNotification";
    auto checkedOut = addSection("Checked out", {"B"});
    checkedOut->notification = "LocalFiles";
    // Two sections listen to the same notification with this reaction, so one post has to serve
    // both.
    checkedOut->reaction = SidePanelSectionDataSource::NotificationReaction::ReloadLocalFiles;
    auto newFiles = addSection("New files", {"C"});
    newFiles->notification = "LocalFiles";
    newFiles->reaction = SidePanelSectionDataSource::NotificationReaction::ReloadLocalFiles;
    // Disabled when the tab is made, yet its notification must still be observed for it to appear
    // later.
    newFiles->enabled = false;
    addSection("Shares", {"C"});
    SidebarNavigationViewController& tab = makeTab();
    const SidePanelModel& model = *tab.sidePanelModel();
    // Three of the four sections are enabled at first.
    ASSERT_EQ(model.rowCount(), 3);

    folders->folders.append(cached("B/"));
    post("FolderNotification");
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 2);
    // Folders keeps the default reaction, Refresh: its rows are read again, but the source is not
    // asked to reload.
    EXPECT_TRUE(folders->log.filter("reload").isEmpty());

    // The new-files section appears between checked out and shares from the next notification on.
    newFiles->enabled = true;
    // The tab learns of the enabled flag only through this notification, as setting the field
    // tells it nothing.
    post("LocalFiles");
    ASSERT_EQ(model.rowCount(), 4);
    // The new section takes its place from the factory's order, not from the time it was enabled:
    // Folders, Checked out, New files, Shares.
    EXPECT_EQ(model.index(2, 0).data().toString(), "New files");
    EXPECT_EQ(checkedOut->log.filter("reload").size(), 1);
    // The section that has just appeared is reloaded along with the one already shown.
    EXPECT_EQ(newFiles->log.filter("reload").size(), 1);
}

TEST_F(SidebarNavigationTest, VisibilityChangeReloadsEverySectionAndLeavesAHiddenFolder)
{
    auto folders = addSection("Folders", {"A", "B"});
    auto others = addSection("Others", {"C"});
    SidebarNavigationViewController& tab = makeTab();
    // Administrator folders have to be visible at first, so that C can still be shown after it
    // becomes one below.
    window.adminHidden = false;

    // The shown folder stays displayable: selection and content stay.
    tab.selectRows({2});
    const auto shown = tab.dataSource();
    post(SidebarNavigationViewController::visibilityChangedNotificationName());
    EXPECT_EQ(folders->log.filter("reload").size(), 1);
    EXPECT_EQ(others->log.filter("reload").size(), 1);
    EXPECT_EQ(tab.selectedRows(), QList<int>{2});
    // The same data source object must remain; an equal new one would mean that the folder was
    // opened again.
    EXPECT_EQ(tab.dataSource(), shown);

    // An administrator folder is shown when administrator folders are switched off: row 1 is shown.
    DavClient::ClientPROPPATCH patch(connection, url(base + "C/"));
    // Marks C as an administrator folder on the server, just as another client could.
    patch.setString(WebDAV::PropertyNames::AdminFolder, "1");
    patch.send();
    // The tab judges C by the client's copy, so the new property has to be read back before the
    // folder is selected.
    gui->forceBasicUpdate(cached("C/"));
    ASSERT_TRUE(settle());
    // Rows are Folders 0, A 1, B 2, Others 3 and C 4.
    tab.selectRows({4});
    ASSERT_EQ(shownName(tab), "C");
    window.adminHidden = true;
    // The flag alone changes nothing; this notification makes the tab ask the window again and
    // leave C for the first entry.
    post(SidebarNavigationViewController::visibilityChangedNotificationName());
    EXPECT_EQ(tab.selectedRows(), QList<int>{1});
    EXPECT_EQ(shownName(tab), "A");
}

TEST_F(SidebarNavigationTest, ClosedTabLetsGoOfItsConnectionAndObservers)
{
    auto folders = addSection("Folders", {"A"});
    SidebarNavigationViewController& tab = makeTab();
    tab.setIsClosed(true);
    EXPECT_TRUE(tab.isClosed());
    // The pointer is cleared on closing, although the tab object itself lives on until TearDown().
    EXPECT_EQ(tab.davClient(), nullptr);
    post(SidebarNavigationViewController::visibilityChangedNotificationName());
    // The same notification reloads every section of an open tab, so an empty log shows that the
    // closed one no longer listens.
    EXPECT_TRUE(folders->log.filter("reload").isEmpty());
}

// The displayable rule over a cached tree, without a server.
TEST_F(SidebarNavigationTest, DisplayableRule)
{
    // Folders such as /Home/ and / have no entry of their own, but the cases look them up as
    // parents of the listed paths.
    auto client = VelLox::Test::CachedTreeBuilder()
                      .add({{.path = "/Contents/Projects/plan.txt"},
                            {.path = "/Contents/.hidden/"},
                            {.path = "/Contents/.dot.txt"},
                            {.path = "/Contents/Admin/",
                             .properties = {{WebDAV::PropertyNames::AdminFolder, "1"}},
                             .rights = "r"},
                            {.path = "/Contents/Admin/Sub/"},
                            {.path = "/Contents/Admin/doc.txt"},
                            {.path = "/Contents/Writable/",
                             .properties = {{WebDAV::PropertyNames::AdminFolder, "1"}},
                             .rights = "rw"},
                            {.path = "/Home/alice/"},
                            {.path = "/Home/bob/"},
                            {.path = "/Trash/alice/"},
                            {.path = "/Trash/bob/"}})
                      .build();
    const auto object = [&](const std::string& path) {
        // The trailing slash decides whether the path is looked up as a collection or as a
        // document.
        if (path.back() == '/')
            return GuiDavObject::createWithObject(client->findKnownCollection(path));
        return GuiDavObject::createWithObject(client->findKnownDocument(path));
    };
    SidebarNavigationViewController& tab = makeTab();
    struct Case
    {
        const char* path;
        bool adminHidden;
        bool everyFolder;
        bool displayable;
    };
    // Sub carries no administrator property itself and is hidden through its parent. The
    // everyFolder flag opens the root and other homes, but not administrator folders or dot names:
    // those depend on adminHidden, so .hidden appears once that is false.
    const Case cases[] = {
        {"/Contents/Projects/", true, false, true},
        {"/Contents/Projects/plan.txt", true, false, true},
        {"/Contents/Admin/", true, false, false},
        {"/Contents/Admin/Sub/", true, false, false},
        {"/Contents/Admin/", true, true, false},
        // Shown administrator folders: only where the user may write.
        {"/Contents/Admin/", false, false, false},
        {"/Contents/Admin/Sub/", false, false, false},
        {"/Contents/Admin/doc.txt", false, false, false},
        {"/Contents/Writable/", false, false, true},
        {"/Contents/.hidden/", true, false, false},
        {"/Contents/.dot.txt", true, true, false},
        {"/Contents/.hidden/", false, false, true},
        {"/Home/alice/", true, false, true},
        {"/Home/bob/", true, false, false},
        {"/Trash/alice/", true, false, true},
        {"/Trash/bob/", true, false, false},
        {"/Home/", true, false, false},
        {"/Trash/", true, false, false},
        {"/", true, false, false},
        {"/Home/bob/", true, true, true},
        {"/", true, true, true},
    };
    for (const Case& c : cases) {
        // The tab asks the window on each call, so one tab serves all cases without being told of
        // the new flags.
        window.adminHidden = c.adminHidden;
        window.everyFolder = c.everyFolder;
        const auto found = object(c.path);
        // Stops at a path missing from the tree, which would otherwise pass for one that is not
        // displayable.
        ASSERT_TRUE(found) << c.path;
        EXPECT_EQ(tab.isObjectDisplayable(found), c.displayable)
            << c.path << " hidden " << c.adminHidden << " every " << c.everyFolder;
    }
    EXPECT_FALSE(tab.isObjectDisplayable(nullptr));
}

// A search listing as the search layer would make one: it records when it is started.
class FakeSearchSource : public DummyContentPaneController
{
public:
    FakeSearchSource(GuiDavFolderPtr folder, std::shared_ptr<DavClient::SavedSearch> search)
        : folder(std::move(folder)), search(std::move(search))
    {
    }
    QString title() const override { return QStringLiteral("Search"); }
    GuiDavObjectPtr rootDavObject() const override { return folder; }
    bool isSearch() const override { return true; }
    // Hands the folder and the search to the history, which is enough to build an equal listing
    // when the user comes back with Forward.
    std::shared_ptr<Location> asLocation() override { return std::make_shared<Location>(folder, search); }

    GuiDavFolderPtr folder;
    std::shared_ptr<DavClient::SavedSearch> search;
    // Set only by the second function of the search factory, which tells a started search from one
    // merely shown.
    bool started = false;
};

// Opening a place anew after Back ends the way forward, as in a file browser: Forward would otherwise lead
// back to where the user left, or, when the place opened is that one, stay enabled and go nowhere.
TEST_F(SidebarNavigationTest, APlaceOpenedAnewAfterBackEndsTheWayForward)
{
    SidebarNavigationViewController& tab = makeTab();
    // B is the very place Forward would lead to, C a different one; opening either has to end the
    // way forward. Both rounds use the same tab, so the second begins with the history of the
    // first.
    for (const char* opened : {"B/", "C/"}) {
        SCOPED_TRACE(opened);
        tab.showFolder(cached("A/"), nullptr, 0);
        tab.showFolder(cached("B/"), nullptr, 0);
        // Going back from B to A leaves B ahead, which the next two checks confirm before the real
        // step.
        tab.onBack();
        ASSERT_EQ(shownName(tab), "A");
        ASSERT_TRUE(tab.canGoForward());
        tab.showFolder(cached(opened), nullptr, 0);
        EXPECT_FALSE(tab.canGoForward()) << "Forward stays offered after a new place";
        // Back and Forward themselves keep the other way.
        tab.onBack();
        // The place opened anew was added behind A, so a single step back reaches A again.
        EXPECT_EQ(shownName(tab), "A");
        EXPECT_TRUE(tab.canGoForward());
        tab.onForward();
        // The base name has no slash, so one is added to compare it with the path that was opened.
        EXPECT_EQ(shownName(tab) + "/", QString::fromLatin1(opened));
    }
}

TEST_F(SidebarNavigationTest, QuickSearchReplacesTheFolderAndBackAndForwardReturn)
{
    SidebarNavigationViewController& tab = makeTab();
    // Without the search layer the tab offers no search.
    tab.showFolder(cached("A/"), nullptr, 0);
    tab.onQuickSearch("plan");
    EXPECT_EQ(tab.dataSource()->isSearch(), false);

    // The first function makes the listing and the second starts it. They are separate so that a
    // search can be shown without running.
    SidebarNavigationViewController::setSearchDataSourceFactory(
        {[](GuiDavClient*, const GuiDavFolderPtr& folder, ViewPaneController*,
            const std::shared_ptr<DavClient::SavedSearch>& search) {
             return std::make_shared<FakeSearchSource>(folder, search);
         },
         [](const ContentPaneDataSourcePtr& dataSource) {
             std::static_pointer_cast<FakeSearchSource>(dataSource)->started = true;
         }});
    // Clears the factory at the end of the body, also when a failed ASSERT leaves it early.
    const auto clearFactory =
        qScopeGuard([] { SidebarNavigationViewController::setSearchDataSourceFactory({}); });
    ASSERT_TRUE(SidebarNavigationViewController::canSearch());
    // An empty text starts no search even though the factory is installed, and the folder stays.
    tab.onQuickSearch("");
    EXPECT_FALSE(tab.dataSource()->isSearch());

    // Set before the search is made, since the limit is taken over into it; the check below finds
    // 40 there.
    services.userDefaults().setValue(QStringLiteral("SearchResultCount"), 40);
    tab.onQuickSearch("plan");
    auto search = std::dynamic_pointer_cast<FakeSearchSource>(tab.dataSource());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->folder->baseName(), "A");
    // A quick search is shown but not started by the tab, unlike setupSearch() with true further
    // down.
    EXPECT_FALSE(search->started);
    ASSERT_TRUE(search->search);
    EXPECT_EQ(search->search->getResultLimit(), 40);
    EXPECT_EQ(tab.title(), "Search");

    tab.onBack();
    EXPECT_FALSE(tab.dataSource()->isSearch());
    EXPECT_EQ(shownName(tab), "A");
    EXPECT_TRUE(tab.canGoForward());
    tab.onForward();
    auto again = std::dynamic_pointer_cast<FakeSearchSource>(tab.dataSource());
    ASSERT_TRUE(again);
    // Forward makes its listing from the stored location, so what must be the same is the search
    // object, not the listing.
    EXPECT_EQ(again->search, search->search);
    EXPECT_FALSE(tab.canGoForward());
    // Nowhere further to go: nothing happens.
    tab.onForward();
    EXPECT_EQ(tab.dataSource(), again);

    // A search started at once, on the folder shown.
    tab.onBack();
    // The step back before this matters: the search carries no other place here, so it applies to
    // the folder shown, A.
    tab.setupSearch(search->search, true);
    auto run = std::dynamic_pointer_cast<FakeSearchSource>(tab.dataSource());
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->started);

    // A view saved in a folder runs there whatever is shown; one whose folder is gone, in the folder shown.
    const struct
    {
        std::string scope;
        // B is shown by neither round beforehand, so finding it proves that the scope was
        // followed; Gone was never created, so that view falls back to A.
        QString runsIn;
    } scopes[] = {{base + "B/", "B"}, {base + "Gone/", "A"}};
    for (const auto& c : scopes) {
        SCOPED_TRACE(c.scope);
        // Each round starts from a search listing, the last one or that of the round before, and
        // one step back leads to A.
        tab.onBack();
        ASSERT_EQ(shownName(tab), "A");
        // Works on a copy, so that setting the scope leaves the earlier search, still held by the
        // history, unchanged.
        auto view = std::make_shared<DavClient::SavedSearch>(*search->search);
        view->setScope(c.scope);
        tab.setupSearch(view, true);
        auto scoped = std::dynamic_pointer_cast<FakeSearchSource>(tab.dataSource());
        ASSERT_TRUE(scoped);
        EXPECT_EQ(scoped->folder->baseName(), c.runsIn);
        EXPECT_TRUE(scoped->started);
    }
}

TEST_F(SidebarNavigationTest, RestoredHistoryShowsItsCurrentLocation)
{
    SidebarNavigationViewController& tab = makeTab();
    LocationHistory history;
    history.pushLocation(std::make_shared<Location>(cached("A/"), nullptr));
    // The location pushed last is the current one, so the restored tab has to open B and keep A
    // behind it.
    history.pushLocation(std::make_shared<Location>(cached("B/"), nullptr));
    tab.setLocationHistory(history);
    EXPECT_EQ(shownName(tab), "B");
    tab.onBack();
    EXPECT_EQ(shownName(tab), "A");
    EXPECT_FALSE(tab.canGoBack());
    // A is the oldest location, so another step back does nothing and leaves A shown.
    tab.onBack();
    EXPECT_EQ(shownName(tab), "A");
}

} // namespace
} // namespace VelLox::App
