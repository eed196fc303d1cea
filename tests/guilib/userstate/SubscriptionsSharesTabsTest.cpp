/*
 * Drives the subscription list, the share list and the saved tabs of a logged-in connection
 * against the emulated server. The fixture records the name of the notifications it observes, so a
 * test can check both what a list holds and how often a change was announced. A test prepares
 * server state with direct requests, lets a manager fetch or edit, serves events until the
 * notifications or the request log show the outcome, and then compares titles and counts. The tab
 * tests build on the same fixture, saving through one connection and reading back through another.
 * The last test lets the connection make its managers itself and then drop them.
 */
#include "common/FileName.h"
#include "common/FunctionTask.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/tasks/ShareTasks.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/history/LocationHistory.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/monitor/LocalFileMonitor.h"
#include "guilib/userstate/FavouritesManager.h"
#include "guilib/userstate/RecentsManager.h"
#include "guilib/userstate/SharesManager.h"
#include "guilib/userstate/SubscriptionsManager.h"
#include "guilib/userstate/TabPersistence.h"
#include "guilib/userstate/UserStateManagers.h"
#include "guilib/userstate/UserStateSession.h"
#include "netlib/URL.h"
#include "platform/IniUserDefaults.h"
#include "platform/QtNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace VelLox::Gui {
namespace {

using Test::waitUntil;

class UserListsTest : public UserStateSession
{
protected:
    void SetUp() override
    {
        // The base logs the connection in first; the observer is added after that, so recording
        // starts with a connection already in place.
        UserStateSession::SetUp();
        // Three names go into one list, so a test either counts by name or clears the list just
        // before the step it measures.
        for (const QString& name : {SubscriptionsManager::notificationName(),
                                    SharesManager::notificationName(), LocalFileMonitor::notificationName()})
            platforms.test.notificationCenter().addObserver(
                &observer, name, nullptr, [this](const Platform::Notification& n) { posted << n.name; });
    }
    // Stores the setting on the server with a PROPPATCH and tells no SubscriptionsManager about
    // it, so a list learns of it by fetching. The number travels as decimal text, and 0 ends a
    // subscription.
    void subscribe(const std::string& path, int settings)
    {
        Net::URL url = connection->client()->getURL();
        url.setPath(path);
        DavClient::ClientPROPPATCH request(connection->client()->getConnection(), url);
        request.setString("VELLOX:/EmailNotification", std::to_string(settings));
        request.send();
    }
    GuiDavObjectPtr object(const std::string& path)
    {
        // The parent folder is read first so that the lookup finds the object in the connection's
        // cache. Searching from size() - 2 steps over a closing slash:
        // "/Contents/Projects/Meetings/" and "/Contents/Projects/plan.txt" both give
        // "/Contents/Projects/".
        read(*connection, path.substr(0, path.rfind('/', path.size() - 2) + 1));
        return connection->davObjectFromUrl(QString::fromStdString(path));
    }
    static QStringList titles(const SubscriptionsManager& list)
    {
        QStringList titles;
        for (const auto& item : list.items())
            titles << item->title();
        return titles;
    }
    static QStringList titles(const SharesManager& list)
    {
        QStringList titles;
        for (const auto& share : *list.items())
            titles << QString::fromStdString(share.title);
        return titles;
    }
    // Serves events until the background work and its posted results are done.
    static void settle(const std::function<bool()>& done)
    {
        // The result of the wait is dropped, so a timeout after ten seconds shows up as a failed
        // expectation in the caller and not here.
        waitUntil(done, std::chrono::seconds(10));
        QCoreApplication::processEvents();
    }

    // Serves as the identity under which the callback is registered; the recording itself is done
    // by the lambda.
    QObject observer;
    // Names in order of arrival, repeats included, which is what makes counting possible.
    QStringList posted;
};

TEST_F(UserListsTest, SubscriptionsListSortChangeAndFailure)
{
    // Subscribed in the reverse of title order, while the list is expected as Finance, Projects.
    subscribe("/Contents/Projects/", 3);
    subscribe("/Contents/Finance/", 1);
    SubscriptionsManager list(*connection);
    list.getFromServer();
    settle([&] { return posted.contains(SubscriptionsManager::notificationName()); });
    EXPECT_EQ(titles(list), QStringList({"Finance", "Projects"}));
    EXPECT_TRUE(connection->client()->isVerbAllowed("LISTNOTIFICATIONS"));

    // The rows run in order on one list, so an expected value builds on the rows before it. A
    // notification is due when membership changes: Meetings going to 2 adds it, 2 to 5 changes
    // nothing visible, 0 for the unlisted plan.txt has nothing to remove, and 0 for Finance takes
    // it out.
    struct Case
    {
        std::string path;
        std::uint16_t settings;
        QStringList expected;
        int notifications;
    };
    const std::vector<Case> cases = {
        {"/Contents/Projects/Meetings/", 2, {"Finance", "Meetings", "Projects"}, 1}, // added in title order
        {"/Contents/Projects/Meetings/", 5, {"Finance", "Meetings", "Projects"}, 0}, // non-zero to non-zero
        {"/Contents/Projects/plan.txt", 0, {"Finance", "Meetings", "Projects"}, 0},  // not listed: nothing
        {"/Contents/Finance/", 0, {"Meetings", "Projects"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.settings));
        // Without this the count would include notifications from the rows before.
        posted.clear();
        list.addOrUpdate(object(c.path), c.settings);
        QCoreApplication::processEvents();
        EXPECT_EQ(titles(list), c.expected);
        EXPECT_EQ(posted.count(SubscriptionsManager::notificationName()), c.notifications);
    }

    // A title that no longer matches its object is updated and the list fetched again.
    list.items().front()->setTitle("Old name");
    s_emulator->clearRequests();
    s_emulator->clearRequests();
    list.onDavObjectChanged();
    // Checked before any events are served, so the title has to be corrected within the call
    // itself; the fetched list arrives later.
    EXPECT_EQ(list.items().front()->title(), "Meetings");
    // The list fetched again is the server's: the entries changed above were never sent.
    const QStringList onServer = {"Finance", "Projects"};
    settle([&] { return titles(list) == onServer; });
    EXPECT_EQ(titles(list), onServer);
    // The log was emptied before the change, so the 1 is the refetch it set off and leaves out the
    // fetch at the start of the test.
    EXPECT_EQ(count("LISTNOTIFICATIONS"), 1);

    // A failed listing leaves the list alone and says nothing.
    const QStringList before = titles(list);
    s_emulator->addFault({.method = "LISTNOTIFICATIONS", .status = 503, .times = 0, .keep = {}});
    s_emulator->clearRequests();
    posted.clear();
    list.getFromServer();
    waitUntil([] { return count("LISTNOTIFICATIONS") > 0; });
    // The condition is never true, so this serves events for the full half second. That gives a
    // late notification or a changed list time to appear; checking straight after the request was
    // logged could pass too early.
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(titles(list), before);
    EXPECT_TRUE(posted.isEmpty());
    // The emulator is started for the suite and not for a single test, so what is stored on it can
    // outlast the test.
    subscribe("/Contents/Projects/", 0);
}

TEST_F(UserListsTest, SharesSortByTitleWithoutCaseAndEveryOutcomeNotifies)
{
    // Three shares with one path and different titles stay three entries. The task is run directly
    // here and not handed to the connection.
    for (const char* title : {"beta", "Alpha", "alpha 2"}) {
        WebDAV::VelloxShare share;
        share.title = title;
        share.path = "/Contents/Projects/plan.txt";
        DavClient::SetShareTask::create(connection->client(), share)->run();
    }
    SharesManager list(*connection);
    list.startRetrieve();
    settle([&] { return posted.contains(SharesManager::notificationName()); });
    EXPECT_EQ(titles(list), QStringList({"Alpha", "alpha 2", "beta"}));

    posted.clear();
    // A copy, so the entry in the list keeps its title until updateShare is given the new one.
    WebDAV::VelloxShare renamed = list.items()->at(0);
    renamed.title = "gamma";
    // Index 0 is "Alpha" before the call. As "gamma" the share sorts to the end and "alpha 2"
    // takes index 0, so an index must not be reused after an update.
    list.updateShare(0, &renamed);
    EXPECT_EQ(titles(list), QStringList({"alpha 2", "beta", "gamma"}));
    // No events are served in between, so the notification has to arrive before updateShare
    // returns.
    EXPECT_EQ(posted.size(), 1);

    struct Case
    {
        int object;
        bool fetches;
    };
    // The number under "object" in the notification decides whether the shares are fetched again:
    // 2 leaves the list as it is and 1 sends a LISTSHARES.
    for (const auto& c : {Case{2, false}, Case{1, true}}) {
        s_emulator->clearRequests();
        platforms.test.notificationCenter().post(
            {SharesManager::shareSheetNotificationName(), nullptr, {{"object", c.object}}});
        // For the row that does not fetch the condition holds at once, so this just serves the
        // events already queued.
        settle([c] { return !c.fetches || count("LISTSHARES") > 0; });
        EXPECT_EQ(count("LISTSHARES") > 0, c.fetches) << c.object;
    }
    // Waits until the server's titles have replaced the local ones, "Alpha" being back in front in
    // place of the local "gamma". The fetch has to be over before the record is cleared below, or
    // its notification would be mixed up with that of the failing fetch.
    settle([&] { return titles(list).size() == 3 && titles(list).front() == "Alpha"; });

    posted.clear();
    s_emulator->addFault({.method = "LISTSHARES", .status = 503, .times = 0, .keep = {}});
    list.startRetrieve();
    settle([&] { return !posted.isEmpty(); });
    EXPECT_EQ(posted, QStringList({SharesManager::notificationName()})) << "a failed fetch notifies too";
    EXPECT_EQ(titles(list).size(), 3);

    posted.clear();
    // Deleting index 0 moves the next share there, so the loop empties the list from the front.
    // Three shares give three notifications.
    while (!list.items()->empty())
        list.deleteShare(0);
    EXPECT_EQ(posted.size(), 3);
}

class TabPersistenceTest : public UserListsTest
{
protected:
    // The folder need not exist on the server. That is how the tests save "/Contents/Gone/", which
    // the next login then cannot find.
    LocationPtr at(const std::string& path, std::shared_ptr<DavClient::SavedSearch> search = {})
    {
        return Location::locationWithFolder(
            GuiDavFolder::createWithFolder(connection->client()->getCollection(path)), search);
    }
    std::string file() const { return tabs->filePath().toStdString(); }
    void SetUp() override
    {
        // The base comes first because TabPersistence is built on the connection it makes.
        UserListsTest::SetUp();
        tabs = std::make_unique<TabPersistence>(*connection);
        QDir().mkpath(QFileInfo(tabs->filePath()).path());
        // A file left by an earlier test would otherwise be read as this test's tabs.
        std::filesystem::remove(file());
    }
    // The tabs as the next login reads them: a fresh connection, whose cache knows no folder yet.
    QList<LocationHistoryPtr> nextLogin()
    {
        // The connection ends with this method, while the histories it read are handed on to the
        // caller.
        const auto next = connect("alice");
        return TabPersistence(*next).load();
    }
    std::unique_ptr<TabPersistence> tabs;
};

TEST_F(TabPersistenceTest, LayoutAndRestoreWithSearchesAndVanishedFolders)
{
    auto first = std::make_shared<LocationHistory>();
    first->setCurrentLocation(at("/Contents/"));
    auto second = std::make_shared<LocationHistory>();
    auto search = DavClient::SavedSearch::create();
    search->setName("Plans");
    search->setResultLimit(9999);
    second->setCurrentLocation(at("/Contents/Projects/", search));
    second->setPreviousLocations({at("/Contents/"), at("/Contents/Gone/")});
    second->setForwardLocations({at("/Contents/Finance/")});
    tabs->save({first, second});
    const std::string xml = VelLox::Test::readFile(file());
    // The text is cut at the second "<tab>", so that a "<back>" belonging to the second tab cannot
    // be found while looking at the first.
    const auto firstTab = xml.find("<tab>");
    const auto secondTab = xml.find("<tab>", firstTab + 1);
    ASSERT_NE(secondTab, std::string::npos) << xml;
    const std::string one = xml.substr(firstTab, secondTab - firstTab);
    EXPECT_EQ(one.find("<back>"), std::string::npos) << "a tab with only its location has no back";
    EXPECT_EQ(one.find("<forward>"), std::string::npos);
    const std::string two = xml.substr(secondTab);
    // The current location is written ahead of the back list, and the back list ahead of the
    // forward list.
    EXPECT_LT(two.find("<location path=\"/Contents/Projects/\">"), two.find("<back>")) << xml;
    EXPECT_LT(two.find("<back>"), two.find("<forward>"));
    EXPECT_NE(two.find("<search "), std::string::npos) << xml;

    // Set between saving and loading. The search was saved with a limit of 9999 and comes back
    // with 500, so the limit is taken from the user defaults at loading and not from the file.
    platforms.test.userDefaults().setValue("SearchResultCount", 500);
    const auto restored = nextLogin();
    ASSERT_EQ(restored.size(), 2);
    const auto& history = *restored.at(1);
    ASSERT_TRUE(history.currentLocation()->search());
    EXPECT_EQ(history.currentLocation()->search()->getName(), "Plans");
    EXPECT_EQ(history.currentLocation()->search()->getResultLimit(), 500);
    ASSERT_EQ(history.previousLocations().size(), 1) << "the vanished folder is left out";
    EXPECT_EQ(history.previousLocations().front()->folder()->path(), "/Contents/");
    EXPECT_EQ(history.forwardLocations().size(), 1);
    EXPECT_TRUE(tabs->tabs().isEmpty()) << "tabs are those read at connecting";

    auto gone = std::make_shared<LocationHistory>();
    gone->setCurrentLocation(at("/Contents/Gone/"));
    tabs->save({gone, first});
    EXPECT_EQ(nextLogin().size(), 1) << "a tab whose folder vanished is not restored";
}

// One server's tabs file serves every user who signs in to it: another user starts without the tabs the
// last one left (folders of their home that show empty to them), the same user gets them back.
TEST_F(TabPersistenceTest, TabsComeBackOnlyForTheUserWhoLeftThem)
{
    auto home = std::make_shared<LocationHistory>();
    home->setCurrentLocation(at("/Contents/Projects/"));
    tabs->save({home});
    const auto bob = connect("bob");
    // Both users get the same path, so the empty list below does not come from looking at a
    // different file.
    EXPECT_EQ(TabPersistence(*bob).filePath(), tabs->filePath());
    EXPECT_TRUE(TabPersistence(*bob).load().isEmpty());
    // Read after bob's load, which shows that his login left the saved tabs in place for alice.
    EXPECT_EQ(nextLogin().size(), 1);
}

TEST_F(TabPersistenceTest, MissingDamagedAndUnwritableFilesEndNothing)
{
    EXPECT_TRUE(tabs->load().isEmpty());
    auto first = std::make_shared<LocationHistory>();
    first->setCurrentLocation(at("/Contents/"));
    tabs->save({first, first});
    std::string xml = VelLox::Test::readFile(file());
    // The search finds the second tab, and 12 characters keep its 5-character tag and 7 more, so
    // the document breaks off inside that tab. The temporary stream closes at the end of the
    // statement, so the text is on disk before load() reads it.
    std::ofstream(file()) << xml.substr(0, xml.rfind("<tab>") + 12);
    EXPECT_EQ(tabs->load().size(), 0) << "a damaged document gives what its parser kept";
    // Well-formed this time, but with a root element that is not the one for tabs.
    std::ofstream(file()) << "<other/>";
    EXPECT_TRUE(tabs->load().isEmpty());

    std::filesystem::remove(file());
    std::filesystem::create_directories(file()); // a folder where the file should be
    tabs->save({first});
    EXPECT_TRUE(std::filesystem::is_directory(file()));
    // Frees the path again for a test that expects a plain file there.
    std::filesystem::remove_all(file());
}

TEST_F(UserListsTest, TheConnectionMakesEveryManagerAndDropsThemWithOneLastMonitorNotification)
{
    UserStateManagers::install();
    connection->startTask(std::make_shared<FunctionTask>([this] { connection->initDuringConnection(); }));
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(qobject_cast<RecentsManager*>(connection->manager(GuiDavClient::Manager::Recents)));
    EXPECT_TRUE(qobject_cast<FavouritesManager*>(connection->favourites()));
    EXPECT_TRUE(
        qobject_cast<SubscriptionsManager*>(connection->manager(GuiDavClient::Manager::Subscriptions)));
    EXPECT_TRUE(qobject_cast<SharesManager*>(connection->manager(GuiDavClient::Manager::Shares)));
    EXPECT_TRUE(qobject_cast<TabPersistence*>(connection->manager(GuiDavClient::Manager::TabPersistence)));
    auto* monitor =
        qobject_cast<LocalFileMonitor*>(connection->manager(GuiDavClient::Manager::LocalFileMonitor));
    ASSERT_TRUE(monitor);
    // Waits for the shares and for the monitor's search, so that no notification from starting up
    // arrives after the record is cleared and spoils the count of 1.
    settle([&] { return posted.contains(SharesManager::notificationName()) && !monitor->isSearching(); });
    EXPECT_GE(count("SEARCH"), 1);
    posted.clear();
    // The connection gives up its managers here, so the monitor pointer obtained above must not be
    // used past this call.
    connection->clearAfterDisconnect();
    EXPECT_EQ(posted.count(LocalFileMonitor::notificationName()), 1);
    EXPECT_EQ(connection->manager(GuiDavClient::Manager::LocalFileMonitor), nullptr);
    // The factory is static and would otherwise also serve connections made by later tests.
    GuiDavClient::setManagerFactory({});
}

} // namespace
} // namespace VelLox::Gui
