/*
 * Runs LocalFileMonitor on a real local folder and an emulated WebDAV server, and checks which
 * files it lists as new, which check-outs it counts, which orphans it moves and when it notifies.
 * The fixture empties the folder, registers an observer, starts the monitor on a connection and
 * waits until its searches and checks are over. Later changes on disk reach the monitor only when
 * a test delivers a folder event by hand; the last test uses inotify instead. The request log and
 * the faults belong to the shared emulator, so tests clear the log just before the part they
 * count.
 */
#include "guilib/monitor/LocalFileMonitor.h"

#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/userstate/UserStateSession.h"
#include "platform/IniUserDefaults.h"
#include "platform/InotifyFileEvents.h"
#include "platform/NotificationCenter.h"
#include "platform/QtMainThread.h"
#include "platform/QtNotificationCenter.h"
#include "qtsupport/DrivenFileEvents.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingWorkspace.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace VelLox::Gui {
namespace {

namespace fs = std::filesystem;
using Test::waitUntil;

// Kept in seconds. write() multiplies it by a time_t, so the product isn't limited to the range of
// int.
constexpr int s_day = 86'400;

class LocalFileMonitorTest : public UserStateSession
{
protected:
    // The base class comes first because it provides the connection whose local path becomes the
    // root. The root is then emptied, or files of an earlier test would show up as new. The
    // observer is in place before a monitor exists, so notifications from its very first start are
    // counted too.
    void SetUp() override
    {
        UserStateSession::SetUp();
        root = fs::path(connection->localPath().toLocalFile().toStdString());
        fs::remove_all(root);
        fs::create_directories(root);
        platforms.test.notificationCenter().addObserver(
            &observer, LocalFileMonitor::notificationName(), nullptr,
            [this](const Platform::Notification& notification) {
                ++notifications;
                // The counts have to be read inside the handler: for the notification sent while
                // the monitor is being destroyed there is no later chance. A sender of another
                // type gives null here and leaves lastCounts alone.
                if (auto* from = qobject_cast<LocalFileMonitor*>(notification.object.data()))
                    lastCounts = {from->checkedoutCount(), from->filesCreatedCount()};
            });
    }
    void TearDown() override
    {
        // Left to the member's destructor, the monitor would outlive the base class's TearDown.
        // The observer and the counters are still alive here, so a last notification can land in
        // them.
        monitor.reset();
        UserStateSession::TearDown();
    }

    // A local file below the root, its mode and its age in days.
    void write(const std::string& relative, const std::string& content = "local", mode_t mode = 0644,
               int daysOld = 0)
    {
        // The order matters: the content is written while the file still has its default mode,
        // since a mode of 0444 could refuse the opening for writing, and the age is set last
        // because writing renews the modification time. With daysOld 3 both times become now minus
        // 259200 seconds.
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
        ::chmod(path.c_str(), mode);
        if (daysOld > 0) {
            const timespec then{::time(nullptr) - static_cast<time_t>(daysOld) * s_day, 0};
            const timespec times[2] = {then, then};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }
    // Gives the path without a trailing slash, the form used for events and packages. An empty
    // relative name would otherwise end in one, because fs::path appends a separator for it.
    QString folder(const std::string& relative) const
    {
        QString path = QString::fromStdString((root / relative).string());
        while (path.endsWith('/'))
            path.chop(1);
        return path;
    }
    // The new monitor is built before the assignment destroys a previous one. A test that must not
    // have both at once resets the member first.
    void start(GuiDavClient& on)
    {
        monitor = std::make_unique<LocalFileMonitor>(on);
        monitor->start();
        settle();
    }
    // Waits for both the searches on the server and the checks of local files, then gives queued
    // events one more round. The ASSERT returns only from this helper: after a timeout the test
    // goes on with its failure recorded.
    void settle()
    {
        ASSERT_TRUE(waitUntil([this] { return !monitor->isSearching() && !monitor->isChecking(); },
                              std::chrono::seconds(20)));
        QCoreApplication::processEvents();
    }
    // Reports a folder, not the file that changed, just as the monitor is told of changes, and
    // returns when the check it sets off is over.
    void event(const std::string& relative, bool recurse = false)
    {
        platforms.test.fileEvents().deliver({{folder(relative), recurse}});
        settle();
    }
    QStringList created() const { return monitor->filesCreated(); }

    fs::path root;
    QObject observer;
    int notifications = 0;
    // No real count is negative, so -1 shows that no notification from a monitor has come yet.
    std::pair<std::int64_t, qsizetype> lastCounts{-1, -1};
    std::unique_ptr<LocalFileMonitor> monitor;
};

// Each row of the table is one file and whether it counts as new. All of them lie on disk together
// before the monitor starts, so the rows also test each other: order of the list, packages and
// folder names that begin alike.
TEST_F(LocalFileMonitorTest, EdgeCasesAsATable)
{
    struct Case
    {
        std::string path;
        mode_t mode;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"Contents/Projects/new-report.txt", 0644, true},
        {"Contents/Projects/read-only.txt", 0444, false},
        {"Contents/Projects/PLAN.TXT", 0644, false}, // on the server as plan.txt: tracked, not new
        {".hidden.txt", 0644, false},
        {"~lock.docx", 0644, false},
        {"draft.TMP", 0644, false},
        {".cache/inside.txt", 0644, false},
        {"VelLoxConfig/config.txt", 0644, false},
        {"Trash/thrown.txt", 0644, false},
        {"Bundle.pkgx/inside.txt", 0644, false},
        {"Nowhere/file 10.txt", 0644, true},
        {"Nowhere/file 9.txt", 0644, true},
        {"A/x.txt", 0644, true},
        {"AB/y.txt", 0644, true},
    };
    for (const auto& c : cases)
        write(c.path, "local", c.mode);
    // Has to be known before the start. With it the folder is listed as one new item and the file
    // inside it isn't; without it, inside.txt would be judged as an ordinary file.
    platforms.test.workspace().packagePaths << folder("Bundle.pkgx");
    start(*connection);
    QStringList expected = {"Bundle.pkgx"}; // a package itself can be new
    for (const auto& c : cases)
        if (c.listed)
            expected << QString::fromStdString(c.path);
    // By file name, numbers by value.
    EXPECT_EQ(created(), QStringList({"Bundle.pkgx", "Nowhere/file 9.txt", "Nowhere/file 10.txt",
                                      "Contents/Projects/new-report.txt", "A/x.txt", "AB/y.txt"}));
    // Ties the literal list above to the table: five rows are marked as listed, and the package
    // makes six. A row added to the table without extending the list fails here.
    EXPECT_EQ(created().size(), expected.size());

    // A read-only file made writable counts once its folder is looked at again.
    fs::permissions(root / "Contents/Projects/read-only.txt", fs::perms::owner_write, fs::perm_options::add);
    event("Contents/Projects");
    EXPECT_TRUE(created().contains("Contents/Projects/read-only.txt"));

    // An event on "A" leaves the entries of its sibling "AB" alone.
    fs::remove(root / "A/x.txt");
    // The path of "A" is also the beginning of the path of "AB". Dropping old entries by comparing
    // plain text without the separator would take AB/y.txt away as well.
    event("A");
    EXPECT_FALSE(created().contains("A/x.txt"));
    EXPECT_TRUE(created().contains("AB/y.txt"));
    EXPECT_EQ(monitor->checkedoutCount(), 0);
}

// Follows two ways to a user's check-outs, the search by login and the one by full name, and
// counts the requests to see which were made. archer's check-out is there to be left out: a match
// on the name isn't enough, it must belong to the login.
TEST_F(LocalFileMonitorTest, CheckedOutSearchUsesTheFullNameTooAndCountsOnlyTheLoginsCheckOuts)
{
    put(*connection, "/Contents/Projects/alice-1.txt", "mine");
    checkOut(*connection, "/Contents/Projects/alice-1.txt");
    const auto archer = connect("archer");
    put(*archer, "/Contents/Projects/archer-1.txt", "namesake's");
    checkOut(*archer, "/Contents/Projects/archer-1.txt");
    // Clears the log after the preparations, so that the count below holds only the requests of
    // the monitor.
    s_emulator->clearRequests();
    start(*connection);
    EXPECT_EQ(count("SEARCH"), 2) << "the login finds nothing: alice's display name is her full name";
    ASSERT_EQ(monitor->checkedOutItems().size(), 1);
    EXPECT_EQ(monitor->checkedOutItems().front()->davObject()->baseName(), "alice-1.txt");
    EXPECT_EQ(monitor->checkedoutCount(), 1);

    // Deleting the working copy of a checked-out document keeps its entry.
    write("Contents/Projects/alice-1.txt");
    // The monitor has to see the working copy first. Only then is its removal a change that could
    // take the entry away.
    event("Contents/Projects");
    fs::remove(root / "Contents/Projects/alice-1.txt");
    event("Contents/Projects");
    EXPECT_EQ(monitor->checkedoutCount(), 1);

    // A user whose full name is the login is found by the first search alone.
    const auto carol = connect("carol");
    put(*carol, "/Contents/Projects/carol-1.txt", "hers");
    checkOut(*carol, "/Contents/Projects/carol-1.txt");
    // The old monitor goes before the log is cleared, so none of its requests can slip into the
    // count for carol.
    monitor.reset();
    s_emulator->clearRequests();
    start(*carol);
    EXPECT_EQ(count("SEARCH"), 1);
    EXPECT_EQ(monitor->checkedoutCount(), 1);
}

// The client knows carol by a full name the server does not show on her check-outs (she was renamed): the
// search by her login finds her check-out, and the one by the full name fails. What the first found stays.
class RenamedCarolServices : public DavClient::ClientServices
{
public:
    // Changes carol's entry only, in the list the real service has read; other users and the
    // groups pass through as they came.
    DavClient::UsersAndGroups readUsersAndGroups(const std::shared_ptr<DavClient::WebDavClient>& client) override
    {
        auto lists = ClientServices::readUsersAndGroups(client);
        for (auto& user : lists.users)
            if (user.getUsername() == "carol")
                user.setFullName("Carol Renamed");
        return lists;
    }
};

// The second search fails after the first has succeeded. A monitor that emptied its list on the
// failure, or filled it only after both searches, would lose carol's check-out.
TEST_F(LocalFileMonitorTest, AFailedFullNameSearchKeepsWhatTheLoginSearchFound)
{
    const auto carol = connect("carol");
    put(*carol, "/Contents/Projects/carol-kept.txt", "hers");
    checkOut(*carol, "/Contents/Projects/carol-kept.txt");
    // The new services take effect with the next reading of the user list, hence the explicit
    // call. The assertion after it makes sure that the two names differ, without which there would
    // be no second search to fail.
    carol->client()->setServices(std::make_shared<RenamedCarolServices>());
    carol->client()->retrieveUserList();
    ASSERT_EQ(carol->client()->fullNameForUser("carol"), "Carol Renamed");
    // skip = 1 lets the first SEARCH, the one by login, through and answers the next with 503.
    s_emulator->addFault({.method = "SEARCH", .status = 503, .skip = 1});
    s_emulator->clearRequests();
    start(*carol);
    // A fault that has been used up is no longer listed. Its absence proves that the second search
    // was really sent.
    EXPECT_EQ(s_emulator->faults().find("SEARCH"), std::string::npos) << "the full-name search was refused";
    // At least one rather than exactly one, since carol may hold check-outs from another test; the
    // document made here is then looked for by name.
    ASSERT_GE(monitor->checkedoutCount(), 1);
    const auto items = monitor->checkedOutItems();
    EXPECT_TRUE(std::any_of(items.cbegin(), items.cend(), [](const auto& item) {
        return item->davObject()->baseName() == "carol-kept.txt";
    }));
}

// A check-out's working copy written before the check-out reaches the monitor (a download's file event
// comes first) is found by the file check, and still counts in the totals the badges show.
TEST_F(LocalFileMonitorTest, AWorkingCopySeenBeforeItsCheckOutCountsInTheTotals)
{
    put(*connection, "/Contents/Projects/first.txt", "held");
    checkOut(*connection, "/Contents/Projects/first.txt");
    start(*connection);
    // Check-outs other tests of this process left on the server count too.
    const auto before = monitor->checkedOutItems().size();
    ASSERT_GE(before, 1u);
    ASSERT_EQ(monitor->checkedoutCount(), std::int64_t(before));
    // The check-out exists on the server before the file is written, but the monitor hears of the
    // folder only through the event. That makes the file check the first to meet the new working
    // copy.
    put(*connection, "/Contents/Projects/second.txt", "held");
    checkOut(*connection, "/Contents/Projects/second.txt");
    write("Contents/Projects/second.txt", "held");
    event("Contents/Projects");
    // The item may arrive after event() has returned, so the list is polled. The total must then
    // have grown with it, from before to before + 1.
    ASSERT_TRUE(waitUntil([&] { return monitor->checkedOutItems().size() == before + 1; }));
    EXPECT_EQ(monitor->checkedoutCount(), std::int64_t(before + 1));
    for (const auto& item : monitor->checkedOutItems())
        EXPECT_EQ(item->fileCount(), 1) << item->davObject()->baseName().toStdString();
}

// The limit is two days: old.txt at three days moves and keeps its path below the target,
// fresh.txt at one day stays. clash.txt is old enough too, but its place in the target is taken,
// so both copies stay as they are and the local one remains listed as new.
TEST_F(LocalFileMonitorTest, OldOrphansMoveWithoutReplacingAnything)
{
    VelLox::Test::TempDir target;
    auto& defaults = platforms.test.userDefaults();
    defaults.setValue("cleanOrphansAgeDays", 2);
    defaults.setValue("cleanOrphansFolder", QString::fromStdString(target.path().string()));
    write("Orphans/old.txt", "old", 0644, 3);
    write("Orphans/fresh.txt", "fresh", 0644, 1);
    write("Orphans/clash.txt", "clash", 0644, 3);
    target.write("Orphans/clash.txt", "keep me");
    start(*connection);
    EXPECT_FALSE(fs::exists(root / "Orphans/old.txt"));
    EXPECT_EQ(VelLox::Test::readFile(target.path() / "Orphans/old.txt"), "old");
    EXPECT_EQ(VelLox::Test::readFile(target.path() / "Orphans/clash.txt"), "keep me");
    EXPECT_TRUE(fs::exists(root / "Orphans/clash.txt"));
    EXPECT_EQ(created(), QStringList({"Orphans/clash.txt", "Orphans/fresh.txt"}));

    // No age or no folder: nothing moves.
    defaults.setValue("cleanOrphansAgeDays", 0);
    // At thirty days it would have moved under the earlier limit. The target folder is still set,
    // so the age of 0 alone keeps it here.
    write("Orphans/older.txt", "older", 0644, 30);
    event("Orphans");
    EXPECT_TRUE(fs::exists(root / "Orphans/older.txt"));
}

TEST_F(LocalFileMonitorTest, ExclusionsRescanAndTheOptionOnlyNotifies)
{
    write("Notes/a.log");
    write("Notes/b.txt");
    start(*connection);
    EXPECT_EQ(created(), QStringList({"Notes/a.log", "Notes/b.txt"}));
    const int before = notifications;
    // The piece after the comma is blank and must not act as a pattern: b.txt has to stay in the
    // list.
    platforms.test.userDefaults().setValue("MonitorExcludes", "*.log, ");
    // Lets the change of the setting reach the monitor before settle() looks at it. Otherwise
    // settle() could find it still idle and return before the rescan.
    QCoreApplication::processEvents();
    settle();
    EXPECT_EQ(created(), QStringList({"Notes/b.txt"}));
    EXPECT_GT(notifications, before);
    const int afterExclusions = notifications;
    platforms.test.userDefaults().setValue("MonitorOption", 1);
    QCoreApplication::processEvents();
    // Exactly one more, with the list unchanged and no settle() needed: this setting changes what
    // is shown, not what was found.
    EXPECT_EQ(notifications, afterExclusions + 1);
    EXPECT_EQ(created(), QStringList({"Notes/b.txt"}));
}

// An error from the server says nothing about whether the file exists there. Taking it for
// "missing" would list the file as new or, at five days old with a limit of one day, move it away
// as an orphan.
TEST_F(LocalFileMonitorTest, AFolderThatCannotBeReadKeepsTheFileUncheckedUntilTheNextEvent)
{
    platforms.test.userDefaults().setValue("cleanOrphansAgeDays", 1);
    platforms.test.userDefaults().setValue("cleanOrphansFolder", "$HOME/Orphaned");
    write("Contents/Finance/local-only.txt", "x", 0644, 5);
    s_emulator->addFault(
        {.method = "PROPFIND", .path = "/Contents/Finance/", .status = 503, .times = 0, .keep = {}});
    // The fault was added with times = 0 and so answers every PROPFIND of that folder until
    // clearFaults().
    start(*connection);
    EXPECT_TRUE(created().isEmpty()) << "not found is not what the server said";
    EXPECT_TRUE(fs::exists(root / "Contents/Finance/local-only.txt")) << "never moved as an orphan";
    s_emulator->clearFaults();
    // Switched off before the next event: now that the server can be asked, the file does count as
    // missing there and would be moved instead of listed.
    platforms.test.userDefaults().setValue("cleanOrphansAgeDays", 0);
    event("Contents/Finance");
    EXPECT_EQ(created(), QStringList({"Contents/Finance/local-only.txt"}));
}

// Whoever shows the counts learns of the end through the notification alone, so the destructor
// must send one more with both counts at zero. It has to come while the object is still a
// LocalFileMonitor, or the cast in the handler gives null and lastCounts keeps the old numbers.
TEST_F(LocalFileMonitorTest, DisconnectReadsZeroWithOneLastNotification)
{
    write("Gone/new.txt");
    start(*connection);
    ASSERT_EQ(monitor->filesCreatedCount(), 1);
    const int before = notifications;
    monitor.reset();
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(lastCounts, std::make_pair(std::int64_t(0), qsizetype(0)));
}

TEST_F(LocalFileMonitorTest, RealFileEventsBringANewFileIn)
{
    // Declared before the connection that uses it, so it is destroyed after that connection.
    Platform::InotifyFileEvents inotify(platforms.test.mainThread());
    auto services = platforms.test.services();
    services.fileEvents = &inotify;
    const auto live = connect("alice", services);
    monitor = std::make_unique<LocalFileMonitor>(*live);
    monitor->start();
    settle();
    // No event() follows: the news must come from the file system. The folder "Live" is new as
    // well, so noticing the folder alone isn't enough.
    write("Live/new.txt");
    EXPECT_TRUE(waitUntil([this] { return created().contains("Live/new.txt"); }, std::chrono::seconds(15)));
    // The monitor is a member and would outlive the connection and the file events, which are
    // locals of this test.
    monitor.reset();
}

} // namespace
} // namespace VelLox::Gui
