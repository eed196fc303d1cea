/*
 * Exercises the sidebar of a browser tab, from the badge geometry of a single row up to the real
 * sections working against the server emulator. The early tests build a view or call a static
 * helper on its own. The later ones share a fixture that installs the section factory and the
 * SidebarServices hooks, makes tabs on the session's client and takes those process-wide settings
 * down again. They act through the tab's or a section's own entry points (menus, drops, the delete
 * key, notifications) and then look at titles, alerts, logged requests or what a replaced hook was
 * given. Client work and many commands end on a later turn of the event loop, so checks follow
 * settle() or a bounded wait.
 */
#include "app/sidebar/SidebarSections.h"
#include "../browser/FakeWindow.h"
#include "../share/SubscriptionsOnly.h"
#include "GuiSession.h"
#include "app/browser/SidePanelModel.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/movecopy/CopyPopupMenu.h"
#include "app/share/CreateShareDialogController.h"
#include "app/sidebar/FavouritesSidebarSection.h"
#include "app/sidebar/IndicatingTableCellView.h"
#include "app/sidebar/LocalFileSections.h"
#include "app/sidebar/ServerSidebarSection.h"
#include "app/sidebar/SharesSideBarSection.h"
#include "app/sidebar/SimpleGuiActionController.h"
#include "app/sidebar/SubscriptionsSideBarSection.h"
#include "common/FunctionTask.h"
#include "davclient/client/ClientMOVE.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/ShareTasks.h"
#include "davlib/VelloxShare.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/commands/ProxyGuiActionController.h"
#include "guilib/monitor/LocalFileMonitor.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/userstate/FavouritesManager.h"
#include "guilib/userstate/SharesManager.h"
#include "guilib/userstate/UserStateManagers.h"
#include "guilib/widgets/ChangedIndicator.h"
#include "guilib/widgets/NumberIndicatorRoundedRect.h"
#include "guilib/widgets/SidePanelOutlineView.h"
#include "platform/IniUserDefaults.h"
#include "platform/Pasteboard.h"
#include "platform/QtNotificationCenter.h"
#include "qtsupport/DrivenFileEvents.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

// The first pixel past the widget, so that touching edges compare equal to a plain x() or width. A
// badge at x 190 that is 30 wide gives 220, the width of its row, where QRect::right() would give
// 219.
int rightEdge(const QWidget* widget)
{
    return widget->x() + widget->width();
}

// ---- Row view -----------------------------------------------------------------------------------------------

TEST(IndicatingTableCellViewTest, FolderStyleLinesUpCaptionChangedAndTotalBadgesFromTheRight)
{
    // The view is not shown in this test, and isVisible() is false for the children of a window
    // that is not shown. The badges are therefore asked for isHidden(), which reports only whether
    // they themselves were hidden.
    IndicatingTableCellView view;
    view.resize(220, 22);
    view.setStringValue(QStringLiteral("Checked Out"));
    // A new view shows the total badge with 0 and no changed badge.
    EXPECT_FALSE(view.totalCountIndicator()->isHidden());
    EXPECT_TRUE(view.changedCountIndicator()->isHidden());
    // The total badge ends flush with the row's 220 pixels, with no margin on the right.
    EXPECT_EQ(rightEdge(view.totalCountIndicator()), 220);

    view.setTotalCount(12);
    view.setChangedCount(3);
    ASSERT_FALSE(view.changedCountIndicator()->isHidden());
    EXPECT_EQ(rightEdge(view.totalCountIndicator()), 220);
    // Places are handed out from the right with gaps of 3. If the total badge were 24 wide it
    // would start at 196, the changed badge would end at 193, and one 20 wide would start at 173,
    // so that the caption ends at 170. The widths depend on the digits, which is why the check is
    // relative and not on fixed positions.
    EXPECT_EQ(rightEdge(view.changedCountIndicator()), view.totalCountIndicator()->x() - 3);
    EXPECT_EQ(rightEdge(view.textField()), view.changedCountIndicator()->x() - 3);
    EXPECT_TRUE(view.changedStatusIndicator()->isHidden());

    // A section that swaps the hiding shows the changed badge even at 0 and no total at 0.
    view.changedCountIndicator()->setHideIfZero(false);
    // Both hiding flags are turned round before the counts go to 0, so the zeros are judged by the
    // new rule.
    view.totalCountIndicator()->setHideIfZero(true);
    view.setTotalCount(0);
    view.setChangedCount(0);
    EXPECT_TRUE(view.totalCountIndicator()->isHidden());
    EXPECT_FALSE(view.changedCountIndicator()->isHidden());
    // A hidden badge gives up its place: the changed badge moves out to 220 instead of staying 3
    // pixels left of where the total stood.
    EXPECT_EQ(rightEdge(view.changedCountIndicator()), 220);
    EXPECT_EQ(rightEdge(view.textField()), view.changedCountIndicator()->x() - 3);
}

TEST(IndicatingTableCellViewTest, DocumentStylesShowADotOnlyWhenChangedOrAsTheSectionSays)
{
    IndicatingTableCellView view;
    view.resize(200, 22);
    view.setStringValue(QStringLiteral("Plan.docx"));
    view.setStyle(IndicatingTableCellView::Plain);
    // The caption's width with neither dot nor badge beside it is the measure for the other styles
    // below. It is taken at a row width of 200 and holds only as long as the row is not resized.
    const int fullWidth = view.textField()->width();
    view.setStyle(IndicatingTableCellView::Document);
    EXPECT_TRUE(view.changedStatusIndicator()->isHidden());
    EXPECT_TRUE(view.totalCountIndicator()->isHidden());
    EXPECT_EQ(view.textField()->width(), fullWidth);
    view.setChangedCount(1);
    EXPECT_FALSE(view.changedStatusIndicator()->isHidden());
    // With a count of 1 the caption gives up 19 pixels, of which the dot itself takes 8 and the
    // space around it 11.
    EXPECT_EQ(view.textField()->width(), fullWidth - 19);
    EXPECT_EQ(view.changedStatusIndicator()->size(), QSize(8, 8));

    // The changed count is still 1 from above, so a rule that went by the count would bring the
    // dot back. In this style the section decides: a dot hidden by hand has to stay hidden through
    // layoutContents(), and the caption gets its 19 pixels back.
    view.setStyle(IndicatingTableCellView::SharedDocument);
    view.changedStatusIndicator()->hide();
    view.layoutContents();
    EXPECT_TRUE(view.changedStatusIndicator()->isHidden());
    EXPECT_EQ(view.textField()->width(), fullWidth);

    // Unknown styles leave the badges as they were.
    view.setStyle(4);
    EXPECT_TRUE(view.totalCountIndicator()->isHidden());

    // Set, cleared and set again: a null icon leaves imageView() null, so callers have to test it,
    // and a later icon must bring an image view back.
    view.setImage(QIcon(QStringLiteral(":/sidebar/favourites")));
    ASSERT_TRUE(view.imageView());
    view.setImage(QIcon());
    EXPECT_FALSE(view.imageView());
    view.setImage(QIcon(QStringLiteral(":/sidebar/favourites")));
    EXPECT_TRUE(view.imageView());
}

// ---- Small pieces -------------------------------------------------------------------------------------------

TEST(SharesSideBarSectionTest, ExpiryIsJudgedAgainstUtcToTheSecond)
{
    // The moment is given in UTC explicitly, so the result does not depend on the time zone of the
    // machine that runs the test. The share's expiry is a boost ptime, which carries no zone, and
    // is read as UTC.
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);
    // Makes a share that expires the given number of seconds from noon: at(-1) ends at 11:59:59
    // and is over, at(1) ends at 12:00:01 and still holds. One second either way is enough to
    // catch a comparison by minute or by day.
    const auto at = [](int seconds) {
        WebDAV::VelloxShare share;
        share.expires = boost::posix_time::ptime(boost::gregorian::date(2026, 3, 1),
                                                 boost::posix_time::hours(12) + boost::posix_time::seconds(seconds));
        return share;
    };
    EXPECT_TRUE(SharesSideBarSection::isExpired(at(-1), now));
    EXPECT_FALSE(SharesSideBarSection::isExpired(at(1), now));
    EXPECT_FALSE(SharesSideBarSection::isExpired(WebDAV::VelloxShare{}, now)) << "no expiry never expires";
}

TEST(CheckinNewFileActionTest, ServerFolderIsTheEncodedFolderPartBetweenSlashes)
{
    // The path comes in relative, without a leading slash. The file name is dropped, a slash is
    // put in front and the one before the name is kept. In the second case the space becomes %20
    // while the slashes stay as they are, since they separate the folders of the address.
    EXPECT_EQ(CheckinNewFileAction::serverFolderPath(QStringLiteral("Contents/Projects/Plan.docx")),
              QStringLiteral("/Contents/Projects/"));
    EXPECT_EQ(CheckinNewFileAction::serverFolderPath(QStringLiteral("Contents/Big Projects/Plan.docx")),
              QStringLiteral("/Contents/Big%20Projects/"));
}

TEST(SimpleGuiActionControllerTest, FixedSelectionAndUnsupportedOperationsAreNoOps)
{
    // The client is null and the selection holds null entries, which is not the same as an empty
    // selection: `two` still reports 2 selected objects. The calls below have to manage without a
    // client.
    SimpleGuiActionController one(nullptr, {nullptr});
    SimpleGuiActionController two(nullptr, {nullptr, nullptr});
    EXPECT_EQ(two.singleSelectedObjectOnly(), nullptr);
    EXPECT_EQ(two.selectedObjects().size(), 2);
    EXPECT_FALSE(one.canCreateTab());
    EXPECT_EQ(one.singleCollectionOrContainer(), nullptr);
    // Nothing here may throw through the event loop.
    EXPECT_NO_THROW(one.forceRefresh());
    EXPECT_NO_THROW(one.showProgress(QStringLiteral("x")));
    EXPECT_NO_THROW(one.showDavObject(nullptr));
    // What this controller cannot do it reports by its result, false or null, so a caller has to
    // check for a missing task runner before using it.
    EXPECT_FALSE(one.addFolderTab(nullptr));
    EXPECT_EQ(one.dragTaskRunner(), nullptr);
}

// ---- A tab with the real sections, against the emulator -----------------------------------------------------

class SidebarSectionsTest : public Gui::Test::GuiSession
{
protected:
    // The base fixture comes first because the steps after it build on its services.
    // PreferenceController is handed a pointer to this test's defaults, not a copy of its own
    // making, which is why TearDown() has to take it back.
    void SetUp() override
    {
        GuiSession::SetUp();
        PreferenceController::setDefaults(&services.userDefaults());
        installSidebarSections();
    }
    // The order matters. The testers watch models that belong to the tabs, and the tabs hold a
    // plain pointer to the session's client, so testers go first, then tabs, and the session last.
    // Resetting SidebarServices also drops hooks that tests replaced with lambdas capturing their
    // own locals by reference; left in place, they would refer to variables that are gone.
    void TearDown() override
    {
        testers.clear();
        tabs.clear();
        SidebarNavigationViewController::setSectionFactory({});
        SidebarServices::instance() = {};
        GuiDavClient::setManagerFactory({});
        PreferenceController::setDefaults(nullptr);
        GuiSession::TearDown();
    }

    // The tab belongs to `tabs`. The returned reference stays good when further tabs are added,
    // because the vector moves its unique_ptrs and not the tabs. The view gets a fixed size, so
    // that widths do not depend on the screen.
    SidebarNavigationViewController& makeTab()
    {
        auto tab = std::make_unique<SidebarNavigationViewController>(services.services());
        tab->setDelegate(&window);
        tab->setDavClient(gui.get());
        tab->view()->resize(820, 520);
        // In Fatal mode a broken model rule, such as a row inserted without its signals, stops the
        // run at the call that broke it rather than showing up later as a wrong title.
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            tab->sidePanelModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        tabs.push_back(std::move(tab));
        return *tabs.back();
    }
    // Lists the enabled sections only. The position in this list is also the section's row at the
    // top level of the side panel model, and tests pass it to index(row, 0) as such. It is good
    // only until the enabled sections change.
    static QStringList sectionTitles(SidebarNavigationViewController& tab)
    {
        QStringList titles;
        for (const auto& section : tab.enabledSections())
            titles << section->title();
        return titles;
    }
    // As with the sections, the position of a title here is the item's row below its header, which
    // is how tests find "Trash" without fixing its place.
    static QStringList itemTitles(const SidePanelSectionPtr& section)
    {
        QStringList titles;
        for (int i = 0; i < section->itemCount(); ++i)
            titles << section->itemForIndex(i)->title;
        return titles;
    }
    // Item rows are children of their section's header row. The tests pass 0 for the server
    // section and 1 for the favourites, which rests on the order checked in the first test of this
    // fixture.
    static QModelIndex itemIndex(SidebarNavigationViewController& tab, int section, int item)
    {
        return tab.sidePanelModel()->index(item, 0, tab.sidePanelModel()->index(section, 0));
    }
    // A file saved into the local copy of the test's server folder, with no server object yet; answers
    // its path relative to the local working folder.
    QString newLocalFile(const QString& name)
    {
        // The leading slash has to go, or QDir::filePath() would take the result for an absolute
        // path and leave the working folder out. With a base of "/Contents/T/" the answer is
        // "Contents/T/added.txt".
        const QString relative = QString::fromStdString(base).mid(1) + name;
        const QString local = QDir(gui->localPathOfDavObject(nullptr)).filePath(relative);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that has a result.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(local).path()));
        QFile file(local);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The text reaches the disk when `file` goes out of scope on return, so the caller finds a
        // finished file.
        file.write("new");
        return relative;
    }
    // A null object gives an empty name instead of being left out, so the list keeps its length.
    // Comparing it with a list of one name therefore also proves that exactly one object is there.
    static QStringList namesOf(const QList<GuiDavObjectPtr>& objects)
    {
        QStringList names;
        for (const auto& object : objects)
            names << (object ? object->baseName() : QString());
        return names;
    }
    // The managers are installed before the client is asked for its favourites. The cast gives
    // null if the client answers with another type or with nothing, so callers assert the result
    // first.
    FavouritesManager* favourites()
    {
        UserStateManagers::install();
        return qobject_cast<FavouritesManager*>(gui->favourites());
    }

    // The tabs keep a pointer to this window as their delegate. Being declared before them it is
    // destroyed after them, and the testers, declared last, go before the tabs whose models they
    // watch.
    App::Test::FakeWindow window;
    std::vector<std::unique_ptr<SidebarNavigationViewController>> tabs;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_F(SidebarSectionsTest, SectionsComeInOrderAndTheServerSectionFollowsTheDisplayableRule)
{
    services.userDefaults().setValue(PreferenceController::monitorOptionKey(), 1);
    SidebarNavigationViewController& tab = makeTab();
    const QStringList titles = sectionTitles(tab);
    // The first four sections and the last one have fixed places. What stands between them is left
    // open, apart from the new files, which must be absent while the option is 1.
    ASSERT_GE(titles.size(), 5);
    EXPECT_EQ(titles.mid(0, 4), (QStringList{QStringLiteral("VelLox"), QStringLiteral("Favourites"),
                                             QStringLiteral("Recent Documents"), QStringLiteral("Checked Out")}));
    EXPECT_EQ(titles.last(), QStringLiteral("Shares"));
    EXPECT_FALSE(titles.contains(QStringLiteral("Awaiting First Check In"))) << "new files are not monitored";
    // Monitoring new files shows them after the checked-out files, at the monitor's next notice.
    services.userDefaults().setValue(PreferenceController::monitorOptionKey(), 12);
    // The changed option is taken up when the monitor's notification arrives, so the test posts
    // one by hand. Index 4 is the fifth place, straight after the four sections checked above.
    services.notificationCenter().post({LocalFileMonitor::notificationName(), nullptr, {}});
    EXPECT_EQ(sectionTitles(tab).indexOf(QStringLiteral("Awaiting First Check In")), 4);

    const QStringList folders = itemTitles(tab.enabledSections().first());
    // Guards the access to at(2). The entry at 1 is not checked here; it is the user's home
    // folder, which carries the user's name.
    ASSERT_GE(folders.size(), 3);
    EXPECT_EQ(folders.at(0), QStringLiteral("Contents"));
    EXPECT_EQ(folders.at(2), QStringLiteral("Trash"));
    EXPECT_FALSE(folders.contains(QStringLiteral("All Home"))) << folders.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(folders.contains(QStringLiteral("All Trash")));

    // Shown administrator folders bring the headers of every user's folders.
    window.adminHidden = false;
    window.everyFolder = true;
    // The two flags are plain fields of the fake window, and changing them tells the tab nothing.
    // The list is built anew on this notification.
    services.notificationCenter().post({SidebarNavigationViewController::visibilityChangedNotificationName(),
                                        nullptr, {}});
    const QStringList all = itemTitles(tab.enabledSections().first());
    EXPECT_TRUE(all.contains(QStringLiteral("All Home"))) << all.join(QLatin1Char(',')).toStdString();
    EXPECT_LT(all.indexOf(QStringLiteral("Trash")), all.indexOf(QStringLiteral("All Home")));
    // indexOf() answers -1 for a missing title, so this line also fails if "All Trash" is not
    // listed at all.
    EXPECT_LT(all.indexOf(QStringLiteral("All Home")), all.indexOf(QStringLiteral("All Trash")));
    VelLox::Test::grabToPng(tab.view(), QStringLiteral("sidebar-tab"));
}

TEST_F(SidebarSectionsTest, TheSidebarStartsWideEnoughForEverySectionTitle)
{
    // Set before the tab is made, so that the longest title is already among the sections when the
    // sidebar first chooses its width.
    services.userDefaults().setValue(PreferenceController::monitorOptionKey(), 12);
    SidebarNavigationViewController& tab = makeTab();
    tab.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.view()));
    const int row = sectionTitles(tab).indexOf(QStringLiteral("Awaiting First Check In"));
    ASSERT_GE(row, 0);
    // Each header row shows a widget of its own, set on the index. The cast gives null both for a
    // row without a widget and for a widget of another kind.
    auto* cell = qobject_cast<IndicatingTableCellView*>(
        tab.panelOutlineView()->indexWidget(tab.sidePanelModel()->index(row, 0)));
    ASSERT_TRUE(cell);
    auto* caption = qobject_cast<QLabel*>(cell->textField());
    ASSERT_TRUE(caption);
    // The label elides again at every resize; the last one leaves the whole title.
    const QString title = QStringLiteral("Awaiting First Check In");
    EXPECT_TRUE(
        QTest::qWaitFor([caption, &title] { return caption->width() > 0 && caption->text() == title; }, 3000))
        << caption->text().toStdString() << " in " << caption->width();
    EXPECT_TRUE(caption->toolTip().isEmpty());
    // Room for the title must not be bought by going beyond the sidebar's upper limit.
    EXPECT_LE(tab.panelOutlineView()->width(), SidebarNavigationViewController::SidebarMaximumWidth);
    VelLox::Test::grabToPng(tab.view(), QStringLiteral("sidebar-long-titles"));
}

// The sidebar takes its width when the badges still read 0 and its list is short: new files found
// afterwards, a badge of two digits and a list that needs its scroll bar, must leave the heading whole.
TEST_F(SidebarSectionsTest, TheNewFilesHeadingStaysWholeWhenItsBadgeGrows)
{
    // The factory has to be in place before initDuringConnection() runs, since the managers the
    // client gets then come from it. Naming only the monitor keeps the other managers from sending
    // requests or filling sections of their own.
    GuiDavClient::setManagerFactory(
        Gui::Test::managerOnly<LocalFileMonitor>(GuiDavClient::Manager::LocalFileMonitor));
    services.userDefaults().setValue(PreferenceController::monitorOptionKey(), 12);
    gui->startTask(std::make_shared<FunctionTask>([this] { gui->initDuringConnection(); }));
    ASSERT_TRUE(settle());
    auto* monitor = qobject_cast<LocalFileMonitor*>(gui->manager(GuiDavClient::Manager::LocalFileMonitor));
    ASSERT_TRUE(monitor);
    monitor->start();
    // The monitor works in two stages, and either may still be running when the other has ended. A
    // count is worth reading only when both are idle.
    const auto idle = [monitor] { return !monitor->isSearching() && !monitor->isChecking(); };
    ASSERT_TRUE(VelLox::Test::waitUntil(idle));
    // The starting point has to be 0. A file left in the working folders by an earlier test would
    // widen the badge before the sidebar takes its width.
    ASSERT_EQ(monitor->filesCreatedCount(), 0);

    SidebarNavigationViewController& tab = makeTab();
    // Lower than the usual 520, so that twelve more rows overflow the list, yet high enough that
    // it starts without a scroll bar, as asserted below.
    tab.view()->resize(820, 320);
    tab.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.view()));
    ASSERT_FALSE(tab.panelOutlineView()->verticalScrollBar()->isVisible());
    const QString title = QStringLiteral("Awaiting First Check In");
    // Looks the row's widget up at each use instead of keeping a pointer, because a refresh of the
    // section may move the row or replace its widget. It gives null while the section is not
    // listed.
    const auto heading = [&tab, &title]() -> IndicatingTableCellView* {
        const int row = sectionTitles(tab).indexOf(title);
        return row < 0 ? nullptr
                       : qobject_cast<IndicatingTableCellView*>(
                             tab.panelOutlineView()->indexWidget(tab.sidePanelModel()->index(row, 0)));
    };
    ASSERT_TRUE(heading());

    const QString workingFolder = gui->localPathOfDavObject(folder(base));
    ASSERT_TRUE(QDir().mkpath(workingFolder));
    // The local folders outlive the test; the next test's monitor must not find these files.
    const auto removeFiles = qScopeGuard([&workingFolder] { QDir(workingFolder).removeRecursively(); });
    constexpr int created = 12;
    for (int i = 0; i < created; ++i) {
        QFile file(QDir(workingFolder).filePath(QStringLiteral("new %1.txt").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("new");
    }
    // The event is fed in by hand after all twelve files are written and closed, so the monitor
    // does not meet a half-filled folder.
    services.fileEvents().deliver({{workingFolder, false}});
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return idle() && monitor->filesCreatedCount() == created; }));
    // The badge and then the scroll bar are waited for before the caption is read. Both take width
    // from it, and a caption read earlier would be whole simply because nothing had grown yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heading() && heading()->changedCount() == created; }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&tab] { return tab.panelOutlineView()->verticalScrollBar()->isVisible(); }, 3000));
    auto* caption = qobject_cast<QLabel*>(heading()->textField());
    ASSERT_TRUE(caption);
    EXPECT_TRUE(QTest::qWaitFor([caption, &title] { return caption->text() == title; }, 3000))
        << caption->text().toStdString() << " in " << caption->width() << " beside the badge of " << created;
    VelLox::Test::grabToPng(tab.view(), QStringLiteral("sidebar-new-files-badge"));
}

TEST_F(SidebarSectionsTest, RealWindowTabWithItsSidebar)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    services.userDefaults().setValue(PreferenceController::monitorOptionKey(), 12);
    SidebarNavigationViewController& tab = makeTab();
    tab.view()->setWindowTitle(QStringLiteral("VelLox"));
    tab.view()->resize(900, 520);
    tab.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.view()));
    // Being exposed means only that the window may be drawn. The pause lets pending layout and
    // painting finish before the width is read and the picture taken.
    QTest::qWait(200);
    EXPECT_GE(tab.panelOutlineView()->width(), SidebarNavigationViewController::SidebarMinimumWidth);
    EXPECT_FALSE(VelLox::Test::grabToPng(tab.view(), QStringLiteral("RealWindow-sidebar-tab")).isEmpty());
}

// A favourite document moved on the server: the item shown from the cache is pointed at the new folder with
// the document selected, none of the old folder's rows stay under the new folder's name, and the pane that
// shows the item now is told (a favourite opened in a new tab is shown by that tab's pane, not by the pane
// it was made for).
TEST_F(SidebarSectionsTest, AMovedFavouriteIsShownInItsNewFolderByThePaneShowingIt)
{
    struct Told : VelLox::Gui::Test::DisplayingDelegate
    {
        // Notes the number of rows at the moment of the call. Counting them after the wait would
        // not do, because by then the new folder's rows may have come in and hidden that old ones
        // had been there.
        void onDataSourceChanged(ContentPaneDataSource* source) override
        {
            if (auto* item = dynamic_cast<FolderTreeViewItem*>(source))
                rowsWhenTold.push_back(item->childCount());
        }
        std::vector<int> rowsWhenTold;
    };
    mkcol(base + "A/");
    mkcol(base + "B/");
    upload(base + "A/plan.txt", "plan");
    upload(base + "A/other.txt", "other");
    // Both folders are read before the move, so the client has the document cached under A. That
    // gives the test the outdated state it needs.
    gui->ensureChildUpdate(folder(base + "A/"));
    gui->ensureChildUpdate(folder(base + "B/"));
    const GuiDavObjectPtr plan = object(base + "A/plan.txt");
    ASSERT_TRUE(plan);
    // The path is about to become wrong, so finding the document again rests on its id.
    ASSERT_FALSE(plan->velloxID().isEmpty());
    // Sent straight over the test's connection and not as a command of the client, as if somebody
    // else had moved the document. The client's cache still lists plan.txt and other.txt under A,
    // which the count of 2 below confirms.
    DavClient::ClientMOVE::send(connection, url(base + "A/plan.txt"), url(base + "B/plan.txt"));

    SidebarNavigationViewController& madeFor = makeTab();
    // The data source is made for this tab's pane, but `showing` later takes its place as
    // delegate. The news of the move has to go to the delegate of that later moment, not to the
    // one given here.
    const auto source = SideBarIDHelper::dataSourceWithDavObject(
        plan, gui.get(), madeFor.contentViewController(), services.services());
    const auto item = std::dynamic_pointer_cast<FolderTreeViewItem>(source);
    ASSERT_TRUE(item);
    // Fills in the two old rows on purpose. Without them the check for 0 rows below would pass
    // even if the change of folder cleared nothing.
    item->populateChildrenWithSortDescriptors({});
    ASSERT_EQ(item->childCount(), 2) << "the old folder, from the cache";
    Told showing;
    source->setDelegate(&showing);
    ASSERT_TRUE(
        VelLox::Test::waitUntil([&] { return !showing.rowsWhenTold.empty(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(item->davFolder()->isEqual(folder(base + "B/").get()));
    ASSERT_TRUE(item->selectedObject());
    EXPECT_TRUE(item->selectedObject()->isEqual(object(base + "B/plan.txt").get()));
    // Only the first notice counts. It must come with 0 rows, meaning that the old ones were
    // dropped before the pane was told; later notices may rightly come with the rows of B.
    EXPECT_EQ(showing.rowsWhenTold.front(), 0) << "the old folder's rows under the new name";
    // `showing` is destroyed before `source`, having been declared after it, so the source must
    // let go of it first.
    source->setDelegate(nullptr);
}

// "Add to VelLox" uploads the new file into its server folder, reads that folder again and shows the file
// there, selected.
TEST_F(SidebarSectionsTest, AddToVelLoxUploadsAndShowsTheNewFileInItsFolder)
{
    struct Recording : SimpleGuiActionController
    {
        using SimpleGuiActionController::SimpleGuiActionController;
        // The base class does nothing when asked to show an object. Keeping the object is how the
        // test learns both that the command got as far as showing it and which one it chose.
        void showDavObject(const GuiDavObjectPtr& object) override { shown = object; }
        GuiDavObjectPtr shown;
    };
    // Lets the upload go ahead without stopping to ask for a comment, a question this test has no
    // answer prepared for.
    services.userDefaults().setValue(VelLoxKey_SuppressAskWhenCommentOnly, true);
    // The folder is read before the new file exists, so the cached listing lacks it. The object
    // shown at the end can come only from a read after the upload.
    gui->ensureChildUpdate(folder(base));
    const QString relative = newLocalFile(QStringLiteral("added.txt"));
    // The selection is empty because the file has no object on the server yet. The action is told
    // about it by its relative path.
    auto controller = std::make_shared<Recording>(gui.get(), QList<GuiDavObjectPtr>{});
    auto action = std::make_shared<CheckinNewFileAction>(controller, QStringList{relative});
    action->invoke();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return controller->shown != nullptr; }));
    EXPECT_EQ(controller->shown->baseName(), QStringLiteral("added.txt"));
    // An object made up from the path alone might have no parent. Being attached to the right
    // folder shows that it comes from the folder's listing.
    ASSERT_TRUE(controller->shown->parent());
    EXPECT_TRUE(controller->shown->parent()->isEqual(folder(base).get()));
}

// The tab's list shows the added file, selected, once its own folder has been read again: a job queued
// behind that read, which the server holds, does not keep it waiting.
TEST_F(SidebarSectionsTest, AddToVelLoxShowsTheNewFileWhileALaterJobIsStillHeld)
{
    services.userDefaults().setValue(VelLoxKey_SuppressAskWhenCommentOnly, true);
    mkcol(base + "Other/");
    gui->ensureChildUpdate(folder(base));
    gui->ensureChildUpdate(folder(base + "Other/"));
    SidebarNavigationViewController& tab = makeTab();
    tab.view();
    // The pane starts on another folder, so that showing the added file requires a change of root,
    // and so that the root can tell whether the change has happened yet.
    tab.showFolder(folder(base + "Other/"), nullptr, 0);
    ViewPaneController* pane = tab.contentViewController();
    const QString relative = newLocalFile(QStringLiteral("added.txt"));

    // The command's own read of the folder after the upload waits at the server until a later job has been
    // queued behind it; that job is then held at the server until the end of the test. The upload queues a
    // read of the folder first (two requests, depth 0 and 1), ahead of the command's: the folder's requests
    // are held one at a time, so that the later job is queued only once the command's read has come, however
    // late the upload's end reaches the window. Polled by a timer, which also fires inside any wait the
    // command makes.
    constexpr int kUploadsOwnRequests = 2;
    int folderRequests = 0;
    // Set before the command starts, so that even the first read of the folder is caught.
    s_emulator->addFault(fault("hold", "PROPFIND", base, 200, 60));
    const auto other =
        std::dynamic_pointer_cast<DavClient::DavCollection>(folder(base + "Other/")->davObject());
    ASSERT_TRUE(other);
    // Shared with the job, which may outlive a failed test.
    const auto laterDone = std::make_shared<std::atomic<bool>>(false);
    bool laterQueued = false;
    bool shownBeforeTheRead = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A hold leaves the emulator's list once a request has met it. As long as the list still
        // names the folder no request has come, and there is nothing to do. The hold on "Other/"
        // set below contains the same text, but by then laterQueued ends the check first.
        if (laterQueued || s_emulator->faults().find(base) != std::string::npos)
            return;
        // Counts the reads as they arrive. The first makes it 1 and the second 2, both belonging
        // to the upload: each is released after a new hold is set, in that order, so that the next
        // one cannot slip through. The third makes it 3 and is the command's own read, at which
        // the later job is queued.
        if (++folderRequests <= kUploadsOwnRequests) {
            s_emulator->addFault(fault("hold", "PROPFIND", base, 200, 60));
            s_emulator->releaseHeld();
            return;
        }
        // Set before anything else is started, so that another tick of the timer cannot queue the
        // job twice.
        laterQueued = true;
        shownBeforeTheRead = pane->dataSource()->rootDavObject()->isEqual(folder(base).get());
        // In place before the job is started, so that its first request is held.
        s_emulator->addFault(fault("hold", "PROPFIND", base + "Other/", 200, 60));
        gui->startTask(std::make_shared<FunctionTask>([webdav = gui->client(), other, laterDone] {
            webdav->getRefreshManager()->runChildUpdate(other, 0);
            *laterDone = true;
        }));
        // Lets go what is held at this moment, the command's read. The job comes after it in the
        // queue and runs into the hold just set.
        s_emulator->releaseHeld();
    });
    poll.start();
    auto action = std::make_shared<CheckinNewFileAction>(ProxyGuiActionController::create(pane, {}),
                                                         QStringList{relative});
    action->invoke();
    const bool shown = VelLox::Test::waitUntil(
        [&] { return namesOf(pane->selectedObjects()) == QStringList{QStringLiteral("added.txt")}; },
        std::chrono::seconds(30));
    poll.stop();
    // Read before the faults are cleared and the queue is drained, because after that the job has
    // ended in either case and the flag would say nothing about the order.
    const bool laterStillHeld = !*laterDone;
    const GuiDavObjectPtr root = pane->dataSource()->rootDavObject();
    s_emulator->clearFaults();
    ASSERT_TRUE(settle());
    // The assertions come after settle(), since an earlier return would leave the test with a job
    // still held at the server.
    ASSERT_TRUE(laterQueued) << "the folder was not read again after the upload";
    EXPECT_FALSE(shownBeforeTheRead);
    EXPECT_TRUE(shown) << "the new file was not shown";
    EXPECT_TRUE(laterStillHeld) << "the new file was shown only once the later job had ended";
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isEqual(folder(base).get()));
}

TEST_F(SidebarSectionsTest, MenusFollowTheChosenEntriesOfOneSection)
{
    SidebarNavigationViewController& tab = makeTab();
    const auto server = tab.enabledSections().first();
    const int trash = itemTitles(server).indexOf(QStringLiteral("Trash"));
    ASSERT_GE(trash, 0);
    QMenu menu;
    // The same menu object is used throughout. One command here and none on Contents after it
    // shows that updateSidebarMenu() clears the old entries before it adds new ones.
    tab.updateSidebarMenu(&menu, itemIndex(tab, 0, trash));
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Empty My Trash"));
    tab.updateSidebarMenu(&menu, itemIndex(tab, 0, 0));
    EXPECT_TRUE(menu.isEmpty()) << "no commands on Contents";
    tab.updateSidebarMenu(&menu, tab.sidePanelModel()->index(0, 0));
    EXPECT_TRUE(menu.isEmpty()) << "a header alone";

    // Entries of two sections share no command.
    FavouritesManager* list = favourites();
    ASSERT_TRUE(list);
    list->addDavObject(folder(base));
    // The favourite was added to the manager behind the tab's back, so the section is told to read
    // its list again before its row is used.
    tab.refreshSection(tab.enabledSections().at(1)->dataSource().get());
    ASSERT_EQ(tab.enabledSections().at(1)->itemCount(), 1);
    // The plain Select flag adds to the selection instead of replacing it. After both calls Trash
    // and the favourite are chosen together, and the click lands inside that selection, so both
    // count.
    tab.panelOutlineView()->selectionModel()->select(itemIndex(tab, 0, trash), QItemSelectionModel::Select);
    tab.panelOutlineView()->selectionModel()->select(itemIndex(tab, 1, 0), QItemSelectionModel::Select);
    tab.updateSidebarMenu(&menu, itemIndex(tab, 1, 0));
    EXPECT_TRUE(menu.isEmpty());
    // A right click outside the selection takes that row alone.
    tab.panelOutlineView()->selectionModel()->select(itemIndex(tab, 1, 0), QItemSelectionModel::Deselect);
    // Trash is still selected at this point. The favourite offers its own two commands
    // nevertheless, because the clicked row lies outside the selection and stands alone.
    tab.updateSidebarMenu(&menu, itemIndex(tab, 1, 0));
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("Rename Favourite"));
    EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("Remove from Favourites"));
}

// The subscription list is read again whenever the server's objects change, so its order may move while a
// menu is open: the menu's commands act on the entry it was opened on.
TEST_F(SidebarSectionsTest, SubscriptionMenusActOnTheEntryTheyWereOpenedOn)
{
    for (const char* name : {"Alpha/", "Beta/", "Gamma/"})
        mkcol(base + name);
    GuiDavClient::setManagerFactory(Gui::Test::subscriptionsOnly());
    gui->startTask(std::make_shared<FunctionTask>([this] { gui->initDuringConnection(); }));
    ASSERT_TRUE(settle());
    auto* list = qobject_cast<SubscriptionsManager*>(gui->manager(GuiDavClient::Manager::Subscriptions));
    ASSERT_TRUE(list);
    list->addOrUpdate(folder(base + "Beta/"), 1);
    // Made directly on the client, without a tab, so that rows can be named by number and nothing
    // but the manager changes them.
    SubscriptionsSideBarSection section(gui.get());
    ASSERT_EQ(section.itemCount(), 1);

    QMenu both;
    list->addOrUpdate(folder(base + "Gamma/"), 1);
    section.updateContextMenu(&both, {0, 1}, nullptr, nullptr);
    EXPECT_TRUE(both.isEmpty()) << "two entries have no command in common";

    QList<GuiDavObjectPtr> acted;
    QStringList commands;
    // Makes a hook that notes its name and the objects it was given and returns null, so no real
    // command follows. `name` is copied because the parameter is gone once the hook is handed
    // back; the two lists are locals of the test and outlive the menus.
    const auto recording = [&](const QString& name) {
        return [&, name](GuiActionController* controller) -> std::shared_ptr<GuiAction> {
            commands << name;
            acted = controller->selectedObjects();
            return nullptr;
        };
    };
    SidebarServices::instance().unsubscribe = recording(QStringLiteral("unsubscribe"));
    SidebarServices::instance().editSubscription = recording(QStringLiteral("edit"));
    // The number is the position of the command in the menu: 0 is Unsubscribe and 1 is Edit
    // Subscriptions. Both rounds start from the same list with Beta in front.
    for (const int chosen : {0, 1}) {
        SCOPED_TRACE(chosen == 0 ? "Unsubscribe" : "Edit Subscriptions");
        ASSERT_EQ(section.titleForIndex(0), QStringLiteral("Beta"));
        QMenu menu;
        section.updateContextMenu(&menu, {0}, nullptr, nullptr);
        ASSERT_EQ(menu.actions().size(), 2);
        EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("Unsubscribe"));
        EXPECT_EQ(menu.actions().at(0)->toolTip(),
                  QStringLiteral("Unsubscribe from receiving email notifications about changes to this item"));
        EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("Edit Subscriptions"));
        EXPECT_EQ(menu.actions().at(1)->toolTip(),
                  QStringLiteral("Choose what kind of changes you want to receive email notifications about "
                                 "this item"));
        // Another session subscribed to a folder that sorts first, while the menu was open.
        list->addOrUpdate(folder(base + "Alpha/"), 1);
        // Alpha now holds row 0, the row the menu was opened on, and Beta has moved to row 1. A
        // command that remembered the row would act on Alpha; one that kept the entry still gets
        // Beta.
        ASSERT_EQ(section.titleForIndex(0), QStringLiteral("Alpha"));
        acted.clear();
        menu.actions().at(chosen)->trigger();
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !acted.isEmpty(); }));
        ASSERT_EQ(acted.size(), 1);
        EXPECT_EQ(acted.first()->baseName(), QStringLiteral("Beta"));
        EXPECT_EQ(commands.back(), chosen == 0 ? QStringLiteral("unsubscribe") : QStringLiteral("edit"));
        // Puts the list back, so that the next round finds Beta at row 0 again.
        list->remove(folder(base + "Alpha/"));
    }
}

// Edit Subscriptions on an entry whose folder was never opened: its properties, the e-mail setting among
// them, are read before the command looks at them, so a user with an address is not told she has none.
TEST_F(SidebarSectionsTest, EditSubscriptionsOnAFolderNeverOpenedReadsItFirst)
{
    mkcol(base + "Unopened/");
    GuiDavClient::setManagerFactory(Gui::Test::subscriptionsOnly());
    gui->startTask(std::make_shared<FunctionTask>([this] { gui->initDuringConnection(); }));
    ASSERT_TRUE(settle());
    auto* list = qobject_cast<SubscriptionsManager*>(gui->manager(GuiDavClient::Manager::Subscriptions));
    ASSERT_TRUE(list);
    // As the subscriptions list gives it: the object, none of its properties.
    const auto unopened = gui->davObjectFromUrl(QString::fromStdString(base + "Unopened/"));
    ASSERT_TRUE(unopened);
    // Proves the starting state. Had the property been known already, the check at the end would
    // pass without any reading.
    ASSERT_FALSE(DavClient::SMTPDavObjectHelper::hasEmailProp(unopened->davObject()));
    list->addOrUpdate(unopened, 1);
    SubscriptionsSideBarSection section(gui.get());
    ASSERT_EQ(section.itemCount(), 1);
    // Empty until the hook is called, so that "not called yet" is kept apart from "called, and the
    // setting was missing".
    std::optional<bool> setting;
    SidebarServices::instance().editSubscription = [&](GuiActionController* controller) -> std::shared_ptr<GuiAction> {
        const auto objects = controller->selectedObjects();
        // Looked up inside the hook, at the moment the command would use it. A look after the wait
        // could find a property that came in too late.
        setting = objects.size() == 1 && DavClient::SMTPDavObjectHelper::hasEmailProp(objects.first()->davObject());
        return nullptr;
    };
    QMenu menu;
    section.updateContextMenu(&menu, {0}, nullptr, nullptr);
    ASSERT_EQ(menu.actions().size(), 2);
    menu.actions().at(1)->trigger();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return setting.has_value(); }));
    EXPECT_TRUE(*setting) << "the command looked at a folder whose e-mail setting was never read";
}

// The tooltips of the local-file sections keep every component of a name with an accent or a "%": the
// checked-out document's server path is decoded once, a new file's local path not at all.
TEST_F(SidebarSectionsTest, LocalFileTooltipsKeepNamesWithAccentsAndPercentSigns)
{
    GuiDavClient::setManagerFactory(
        Gui::Test::managerOnly<LocalFileMonitor>(GuiDavClient::Manager::LocalFileMonitor));
    services.userDefaults().setValue(PreferenceController::monitorOptionKey(), 12);
    // "Café 100%.txt" as the server's addresses spell it.
    const std::string served = base + "Caf%C3%A9%20100%25.txt";
    upload(served, "checked out");
    // The document has to exist on the server before it can be checked out, and the check-out is
    // what puts it on the monitor's list.
    checkout(served);
    // The checked-out search of a later test finds every check-out of the server's.
    const auto undo = qScopeGuard([&] { DavClient::ClientUNCHECKOUT::send(connection, url(served)); });
    gui->startTask(std::make_shared<FunctionTask>([this] { gui->initDuringConnection(); }));
    ASSERT_TRUE(settle());
    auto* monitor = qobject_cast<LocalFileMonitor*>(gui->manager(GuiDavClient::Manager::LocalFileMonitor));
    ASSERT_TRUE(monitor);
    const auto document = object(served);
    ASSERT_TRUE(document);
    const QString workingFolder = QFileInfo(gui->localPathOfDavObject(document)).path();
    ASSERT_TRUE(QDir().mkpath(workingFolder));
    // %41 would decode to "A", so a path wrongly decoded would show "new 50A" here. The name makes
    // a mistake visible that a lone percent sign might not.
    QFile file(workingFolder + QStringLiteral("/new 50%41 \u00e9.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("new");
    // Closed by hand, since `file` stays in scope to the end of the test and the monitor starts
    // looking before that.
    file.close();
    monitor->start();
    // Both lists have to be filled, not just the searches ended, because each section below needs
    // one row to be asked for its tooltip.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        return !monitor->isSearching() && !monitor->isChecking() && !monitor->checkedOutItems().isEmpty() &&
               !monitor->filesCreated().isEmpty();
    }));

    // The last component follows a no-break space, an arrow and an ordinary space. The expected
    // names have no-break spaces in place of their own, so a line can break after an arrow but not
    // within a name.
    const QString arrow = QStringLiteral("\u00A0\u2192 ");
    CheckedOutSideBarSection checkedOut(gui.get());
    checkedOut.reload();
    ASSERT_EQ(checkedOut.itemCount(), 1);
    EXPECT_TRUE(checkedOut.tooltipForIndex(0).endsWith(arrow + QStringLiteral("Caf\u00e9\u00A0100%.txt")))
        << checkedOut.tooltipForIndex(0).toStdString();
    NewFilesSideBarSection created(gui.get(), services.services());
    created.reload();
    ASSERT_EQ(created.itemCount(), 1) << created.items().join(',').toStdString();
    EXPECT_TRUE(created.tooltipForIndex(0).endsWith(arrow + QStringLiteral("new\u00A050%41\u00A0\u00e9.txt")))
        << created.tooltipForIndex(0).toStdString();
}

// The "Checked Out" badge counts every document the section lists: also one the checked-out search cannot
// find (it leaves administrator folders out), whose working copy the file scan met first; in one folder and
// in two, and again after a restart of the monitor.
TEST_F(SidebarSectionsTest, CheckedOutBadgeCountsEveryListedDocument)
{
    GuiDavClient::setManagerFactory(
        Gui::Test::managerOnly<LocalFileMonitor>(GuiDavClient::Manager::LocalFileMonitor));
    services.userDefaults().setValue(PreferenceController::monitorOptionKey(), 12);
    mkcol(base + "One/");
    mkcol(base + "Admin/");
    // The property is set before the documents are uploaded, so the folder counts as an
    // administrator folder from the time they are checked out.
    DavClient::ClientPROPPATCH patch(connection, url(base + "Admin/"));
    patch.setString(WebDAV::PropertyNames::AdminFolder, "1");
    patch.send();
    // Two documents for each way of being found: those in One by the search, those in Admin by the
    // scan of local files alone. A badge that relied on the search would read 2 instead of 4.
    const std::vector<std::string> documents = {base + "One/a.txt", base + "One/b.txt", base + "Admin/c.txt",
                                                base + "Admin/d.txt"};
    for (const auto& path : documents) {
        upload(path, "working");
        checkout(path);
    }
    const auto undo = qScopeGuard([&] {
        for (const auto& path : documents)
            DavClient::ClientUNCHECKOUT::send(connection, url(path));
    });
    gui->startTask(std::make_shared<FunctionTask>([this] { gui->initDuringConnection(); }));
    ASSERT_TRUE(settle());
    for (const auto& path : documents) {
        const auto document = object(path);
        ASSERT_TRUE(document) << path;
        // The local copies are written before the monitor starts, since the scan must come across
        // them by itself. Their text is the same as on the server.
        const QString local = gui->localPathOfDavObject(document);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(local).path()));
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("working");
    }
    // Gives the count shown on the title and, through `rows`, the number of listed documents, both
    // from the same freshly loaded section. The title view has no parent to delete it here, so the
    // unique_ptr does. -1 stands for a view of another type, a value no real count has.
    const auto badge = [this](int& rows) {
        CheckedOutSideBarSection section(gui.get());
        section.reload();
        rows = section.itemCount();
        std::unique_ptr<QWidget> title(section.viewForTitle());
        auto* view = qobject_cast<IndicatingTableCellView*>(title.get());
        return view ? view->totalCountIndicator()->count() : -1;
    };
    for (int run = 0; run < 2; ++run) {
        // The second run is a restart: a new monitor on the same working copies.
        auto* monitor = qobject_cast<LocalFileMonitor*>(gui->manager(GuiDavClient::Manager::LocalFileMonitor));
        std::unique_ptr<LocalFileMonitor> restarted;
        // The first round uses the client's own monitor. The second makes one that knows nothing
        // yet of the same files and has to arrive at 4 again from the start.
        if (run == 1)
            restarted = std::make_unique<LocalFileMonitor>(*gui);
        LocalFileMonitor* running = run == 1 ? restarted.get() : monitor;
        ASSERT_TRUE(running);
        running->start();
        ASSERT_TRUE(VelLox::Test::waitUntil([&] {
            return !running->isSearching() && !running->isChecking() && running->checkedOutItems().size() == 4;
        })) << run
            << " checked out: " << running->checkedOutItems().size();
        // The list and the count are kept apart, and only the list was waited for. The count must
        // agree with it once the monitor is idle.
        EXPECT_EQ(running->checkedoutCount(), 4) << run;
        // The section is given nothing but the client and so shows the client's own monitor. The
        // restarted one is checked by its count alone.
        if (run == 0) {
            int rows = -1;
            EXPECT_EQ(badge(rows), 4);
            EXPECT_EQ(rows, 4);
        }
    }
}

TEST_F(SidebarSectionsTest, DeleteOnAFavouriteAsksAndCancelKeepsIt)
{
    FavouritesManager* list = favourites();
    ASSERT_TRUE(list);
    list->addDavObject(folder(base));
    SidebarNavigationViewController& tab = makeTab();
    ASSERT_EQ(tab.enabledSections().at(1)->itemCount(), 1);
    tab.panelOutlineView()->selectionModel()->select(itemIndex(tab, 1, 0), QItemSelectionModel::ClearAndSelect);

    // Answers are put ready before the key is handled, because the question is asked inside
    // handleDeleteKey(). Button 1 cancels and button 0, used further down, removes.
    services.alerts().answer({.button = 1});
    // True means that the key was taken, not that something was removed: a cancelled question
    // still uses it up.
    EXPECT_TRUE(tab.handleDeleteKey());
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().back().title, QStringLiteral("Remove from Favourites?"));
    EXPECT_EQ(list->items().size(), 1);

    services.alerts().answer({.button = 0});
    EXPECT_TRUE(tab.handleDeleteKey());
    EXPECT_TRUE(list->items().isEmpty());

    // Delete on an entry of a section without deleting is taken and does nothing; on a header it is not.
    tab.panelOutlineView()->selectionModel()->select(itemIndex(tab, 0, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(tab.handleDeleteKey());
    // Still the two questions from before. The key was taken without asking anything.
    EXPECT_EQ(services.alerts().requests().size(), 2u);
    tab.panelOutlineView()->selectionModel()->clearSelection();
    EXPECT_FALSE(tab.handleDeleteKey());
}

TEST_F(SidebarSectionsTest, DropsOpenFoldersAfterAHoverAndGoToTheirHandlers)
{
    upload(base + "Doc.txt");
    gui->ensureChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    SidebarNavigationViewController& tab = makeTab();
    const auto server = tab.enabledSections().first();
    const int trash = itemTitles(server).indexOf(QStringLiteral("Trash"));
    ASSERT_GE(trash, 0);
    QMimeData data;
    // The pasteboard format is one UTF-8 address to a line, each ended by a line break, even when
    // there is just one.
    data.setData(Platform::Pasteboard::davObjectMimeType(),
                 gui->urlOfDavObject(object(base + "Doc.txt")).toUtf8() + "\n");

    // Onto a folder entry: copy or move, and the entry opens after the hover.
    EXPECT_EQ(tab.validateDrop(&data, itemIndex(tab, 0, 0), -1), Qt::CopyAction | Qt::MoveAction);
    EXPECT_TRUE(tab.isDragTimerActive());
    tab.sidePanelDraggingExited(tab.panelOutlineView(), nullptr);
    EXPECT_FALSE(tab.isDragTimerActive());
    // Between entries nothing; without a move-copy handler a folder drop is refused.
    EXPECT_EQ(tab.validateDrop(&data, tab.sidePanelModel()->index(0, 0), 1), Qt::IgnoreAction);
    EXPECT_FALSE(tab.isDragTimerActive());
    // A copy of the installed hook, so that it can be taken out for one check and put back for the
    // next.
    const auto installed = SidebarServices::instance().moveCopy;
    ASSERT_TRUE(installed);
    SidebarServices::instance().moveCopy = {};
    EXPECT_FALSE(tab.acceptDrop(&data, Qt::MoveAction, itemIndex(tab, 0, 0), -1));

    // The installed move-copy asks how, at the drop point, before anything is sent (here onto the home
    // folder).
    SidebarServices::instance().moveCopy = installed;
    // The next drop goes to row 1, so the test first makes sure that this is the home folder.
    ASSERT_EQ(itemTitles(server).indexOf(QStringLiteral("Alice")), 1);
    EXPECT_TRUE(tab.acceptDrop(&data, Qt::MoveAction, itemIndex(tab, 0, 1), -1));
    // The menu appears on its own and is not handed back by acceptDrop(), so it is looked for
    // among the top-level windows. The cast of nullptr gives both returns the same type, which the
    // deduced result of the lambda needs.
    const auto openMenu = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<CopyPopupMenu*>(widget); menu && menu->isVisible())
                return menu;
        return static_cast<CopyPopupMenu*>(nullptr);
    };
    ASSERT_TRUE(QTest::qWaitFor([&openMenu] { return openMenu() != nullptr; }, 5000));
    QStringList methods;
    for (QAction* action : openMenu()->actions())
        if (!action->isSeparator())
            methods << action->text();
    EXPECT_EQ(methods, (QStringList{"Copy All Versions", "Copy Latest Version", "Move", "Cancel"}));
    openMenu()->hide();

    // A fake move-copy gets the drop with its target.
    GuiDavFolderPtr target;
    SidebarServices::instance().moveCopy = [&target](GuiActionController*, const QList<GuiDavObjectPtr>& objects,
                                                      const GuiDavFolderPtr& folder, const QMimeData*,
                                                      Qt::DropAction) {
        // The target is kept only if exactly one object came with the drop, so the assertion below
        // also proves that the address on the pasteboard was turned into an object.
        target = objects.size() == 1 ? folder : nullptr;
        return true;
    };
    EXPECT_TRUE(tab.acceptDrop(&data, Qt::MoveAction, itemIndex(tab, 0, 0), -1));
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isContentsHeader());

    // Favourites take what is not one yet, between entries or on the title.
    FavouritesManager* list = favourites();
    ASSERT_TRUE(list);
    tab.refreshSection(tab.enabledSections().at(1)->dataSource().get());
    EXPECT_EQ(tab.validateDrop(&data, tab.sidePanelModel()->index(1, 0), -1), Qt::LinkAction);
    EXPECT_TRUE(tab.acceptDrop(&data, Qt::LinkAction, tab.sidePanelModel()->index(1, 0), -1));
    // The favourite is added after acceptDrop() has returned. The refusal checked next is
    // meaningful only once it is in the list.
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->items().size() == 1; }, 3000));
    EXPECT_EQ(tab.validateDrop(&data, tab.sidePanelModel()->index(1, 0), -1), Qt::IgnoreAction)
        << "already a favourite";

    // A drop on "Trash" runs the remove command, after the drop has returned: its question and waits must not
    // run while the dragging view is still inside its drag.
    services.alerts().answer({.button = 0});
    bool dropping = true;
    bool servedInside = false;
    // Works as a probe. The timer is due at once but needs the event loop: if acceptDrop() ran
    // one, it would fire while `dropping` is still true. Otherwise it fires in settle() below,
    // when `dropping` is false, and leaves servedInside as it was.
    QTimer::singleShot(0, [&] { servedInside = dropping; });
    EXPECT_TRUE(tab.acceptDrop(&data, Qt::MoveAction, itemIndex(tab, 0, trash), -1));
    dropping = false;
    EXPECT_FALSE(servedInside) << "events were served inside the drop";
    ASSERT_TRUE(settle());
    const auto moved = [this] {
        // Accepts a move as well as a deletion, since the test is about the command being run and
        // not about how the server is asked to do it.
        for (const auto& request : s_emulator->requests())
            if ((request.method == "MOVE" || request.method == "DELETE") && request.target == served("Doc.txt"))
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(moved, 5000));
}

// Dragged onto the sidebar entry of the folder that already holds it, an item is refused as the content pane
// refuses it: the test's own folder lies in "Contents", and a move merged with itself would remove it whole.
// The drop goes to the real list, with the installed move-copy; another entry still takes it.
TEST_F(SidebarSectionsTest, AnItemDroppedOnTheEntryOfItsOwnFolderIsRefused)
{
    upload(base + "Doc.txt");
    gui->ensureChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    SidebarNavigationViewController& tab = makeTab();
    tab.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.view()));
    const auto server = tab.enabledSections().first();
    ASSERT_EQ(itemTitles(server).indexOf(QStringLiteral("Contents")), 0);
    ASSERT_EQ(itemTitles(server).indexOf(QStringLiteral("Alice")), 1);
    QMimeData data;
    // The dragged item is the test's folder itself, whose parent is Contents. The earlier drop
    // test drags a document inside it instead, for which Contents is a different folder.
    data.setData(Platform::Pasteboard::davObjectMimeType(), gui->urlOfDavObject(folder(base)).toUtf8() + "\n");
    auto* outline = tab.panelOutlineView();
    // Sends the three events a real drag would, to the viewport, where an item view receives them.
    // The centre of the row means onto the entry and not between two. The row's rectangle is of
    // use only after the window has been shown and laid out.
    const auto dropOn = [&](const QModelIndex& entry) {
        const QPoint at = outline->visualRect(entry).center();
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &drop);
        return drop.isAccepted();
    };
    const auto openMenu = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<CopyPopupMenu*>(widget); menu && menu->isVisible())
                return menu;
        return static_cast<CopyPopupMenu*>(nullptr);
    };
    const auto alertsBefore = services.alerts().requests().size();

    EXPECT_FALSE(dropOn(itemIndex(tab, 0, 0))) << "taken by the entry of its own folder";
    // An accepted drop opens its menu on a later turn of the event loop. Without this turn the
    // absence of a menu would prove nothing.
    QTest::qWait(0);
    EXPECT_EQ(openMenu(), nullptr) << "asked how to move it into where it is";
    ASSERT_TRUE(settle());
    // The fixture itself makes folders and uploads files, so the log is not expected to be empty.
    // It must merely hold none of the methods that would move, copy or remove something.
    for (const auto& request : s_emulator->requests())
        EXPECT_FALSE(request.method == "MOVE" || request.method == "DELETE" || request.method == "COPY")
            << request.method << " " << request.target;
    EXPECT_EQ(services.alerts().requests().size(), alertsBefore);

    // Onto another entry it goes on to the move-or-copy menu.
    EXPECT_TRUE(dropOn(itemIndex(tab, 0, 1)));
    ASSERT_TRUE(QTest::qWaitFor([&openMenu] { return openMenu() != nullptr; }, 5000));
    openMenu()->hide();
}

// A share's entry has a menu of its own: Edit Share... opens the sheet on that share, Copy Link puts its link
// on the clipboard.
TEST_F(SidebarSectionsTest, AShareEntryHasAMenuToEditItOrCopyItsLink)
{
    GuiDavClient::setManagerFactory(Gui::Test::managerOnly<SharesManager>(GuiDavClient::Manager::Shares));
    gui->startTask(std::make_shared<FunctionTask>([this] { gui->initDuringConnection(); }));
    ASSERT_TRUE(settle());
    auto* shares = qobject_cast<SharesManager*>(gui->manager(GuiDavClient::Manager::Shares));
    ASSERT_TRUE(shares);
    upload(base + "shared.txt");
    WebDAV::VelloxShare share;
    share.path = base + "shared.txt";
    share.title = "shared.txt";
    share.recipient = "bob@example.com";
    share.expires = boost::posix_time::second_clock::universal_time() + boost::posix_time::hours(24);
    gui->startTask(DavClient::SetShareTask::create(gui->client(), share));
    ASSERT_TRUE(settle());
    // The link is given by the server, so the list is read back after the share is made rather
    // than taken from the local record.
    shares->startRetrieve();
    // The entry of this share, among any others the suite's server holds.
    int index = -1;
    // Looks for the share by its path. The position found is then used as the row in the section,
    // which holds as long as the list is not read again in another order.
    ASSERT_TRUE(VelLox::Test::waitUntil([shares, &share, &index] {
        for (std::size_t at = 0; at < shares->items()->size(); ++at)
            if (shares->items()->at(at).path == share.path)
                index = int(at);
        return index >= 0;
    }));
    // A copy, so that the comparison does not depend on the manager's list staying as it is.
    const std::string link = shares->items()->at(std::size_t(index)).url;
    ASSERT_FALSE(link.empty());

    SidebarNavigationViewController& tab = makeTab();
    SharesSideBarSection section(gui.get(), &tab);
    std::string edited;
    // Replaces the hook that would open the real sheet, and keeps the link of the share it was
    // given. The link tells which share it was, even if others are listed.
    SidebarServices::instance().editShare = [&edited](GuiActionController*, const WebDAV::VelloxShare& opened,
                                                      std::function<void(int, const WebDAV::VelloxShare&)>) {
        edited = opened.url;
    };
    QMenu menu;
    section.updateContextMenu(&menu, {index}, nullptr, tab.actionController());
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("Edit Share..."));
    EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("Copy Link"));
    menu.actions().at(0)->trigger();
    ASSERT_TRUE(VelLox::Test::waitUntil([&edited] { return !edited.empty(); }));
    EXPECT_EQ(edited, link);
    menu.actions().at(1)->trigger();
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [this, &link] { return services.pasteboard().items().text == QString::fromStdString(link); }));
}

TEST_F(SidebarSectionsTest, ShareEntriesOpenTheShareSheetInEditModeOnACopyOfTheirRecord)
{
    SidebarNavigationViewController& tab = makeTab();
    const auto& edit = SidebarServices::instance().editShare;
    ASSERT_TRUE(edit);
    WebDAV::VelloxShare share;
    // No file is uploaded at this path, so what the sheet shows has to come from the record passed
    // to it.
    share.path = base + "missing.txt";
    share.id = "share-1";
    share.recipient = "bob@example.com";
    share.expires = boost::posix_time::second_clock::universal_time() + boost::posix_time::hours(24);
    std::optional<int> ended;
    WebDAV::VelloxShare returned;
    edit(tab.actionController(), share, [&](int code, const WebDAV::VelloxShare& result) {
        ended = code;
        returned = result;
    });
    CreateShareDialogController* sheet = nullptr;
    // The hook returns no sheet, so it is looked for among the visible top-level windows until it
    // has opened.
    ASSERT_TRUE(QTest::qWaitFor(
        [&sheet] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<CreateShareDialogController*>(widget);
                    found && found->isVisible())
                    sheet = found;
            return sheet != nullptr;
        },
        5000));
    EXPECT_TRUE(sheet->editMode());
    EXPECT_EQ(sheet->share().path, share.path);
    EXPECT_EQ(sheet->share().id, share.id);
    // Cancelling must still call back, with the code for it and with the record, so that the
    // caller learns that the sheet has ended. The callback writes to locals of this test, and for
    // that reason the test waits for it before it returns.
    sheet->onCancel();
    ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended.has_value(); }, 3000));
    EXPECT_EQ(*ended, CreateShareDialogController::Cancelled);
    EXPECT_EQ(returned.id, share.id);
}

} // namespace
} // namespace VelLox::App
