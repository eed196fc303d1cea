/*
 * Follows a search from its start to the message its owner receives, first without a connection
 * and then against an emulated server with a folder of 300 documents. Results arrive on a worker,
 * are handed to the main thread in batches by a listener and become rows of the result set. The
 * owner then hears a status message and a finish. Because this happens asynchronously, the tests
 * wait for the recorded finish before they look at rows. Stalls, a replacement and an early
 * destruction check that a search which is no longer wanted leaves nothing behind.
 */
#include "guilib/search/SearchResults.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "guilib/ConnectionSuite.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/search/SearchFinishData.h"
#include "guilib/search/SearchListener.h"
#include "guilib/search/SearchResultOwner.h"
#include "platform/MainThread.h"
#include "platform/QtMainThread.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/TestServices.h"
#include "support/TempDir.h"
#include "support/client/CachedTreeBuilder.h"
#include "support/TestPaths.h"

#include <boost/asio/error.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <utility>
#include <vector>

namespace VelLox::Gui {
namespace {

using DavClient::SavedSearch;
using DavClient::SearchClientStatus;

// What the owner heard, with the result set's flags at that moment.
struct RecordingOwner : SearchResultOwner
{
    void onSearchStatus(const QString& message) override
    {
        messages.push_back(message);
        // Sampled inside the callback, because a check after the wait could not tell whether the
        // flags were already cleared when the owner was told.
        stillRunning = results->isRunning() || results->isStopping();
    }
    void onSearchFinish() override { ++finishes; }

    // Must be set before a search starts, since onSearchStatus dereferences it.
    SearchResults* results = nullptr;
    QStringList messages;
    // Counted rather than flagged, so a second finish from a stale search would be noticed.
    int finishes = 0;
    bool stillRunning = false;
};

TEST(SearchFinishData, DescriptionAndCounts)
{
    // The description gives the plain count even when there is more. The "more than" wording
    // appears in the message sent to the owner.
    const SearchFinishData found(SearchClientStatus(250, true));
    EXPECT_TRUE(found.succeeded());
    EXPECT_EQ(found.resultCount(), 250);
    EXPECT_TRUE(found.hasMore());
    EXPECT_EQ(found.description(), "Found 250 files and folders");

    // When an error code is present, its system text is preferred to the given reason.
    const SearchFinishData socket(SearchClientStatus::failure(SearchClientStatus::Failed, "reason",
                                                              boost::asio::error::connection_reset));
    EXPECT_FALSE(socket.succeeded());
    EXPECT_EQ(socket.description().toStdString(),
              boost::system::error_code(boost::asio::error::connection_reset).message());

    // Without an error code the given text is the description.
    const SearchFinishData cancelled(
        SearchClientStatus::failure(SearchClientStatus::Cancelled, "Search cancelled"));
    EXPECT_EQ(cancelled.description(), "Search cancelled");
}

TEST(SearchResultsOffline, WithoutAConnectionTheOwnerHearsAtOnce)
{
    VelLox::Test::TestServices services;
    RecordingOwner owner;
    SearchResults results(&owner);
    // Needed before start(), because without a connection the owner is called from within it.
    owner.results = &results;
    results.start(nullptr, nullptr, SavedSearch::create());
    // No waiting comes before this check: both callbacks have run by the time start() returns.
    EXPECT_EQ(owner.messages, QStringList{"Not connected to a server"});
    EXPECT_EQ(owner.finishes, 1);
    // A search that could not run still counts as started, though not as running.
    EXPECT_TRUE(results.hasStarted());
    EXPECT_FALSE(results.isRunning());
    // An index outside the rows gives null and an unknown object gives -1, so callers can ask
    // without checking the count first.
    EXPECT_EQ(results.davObjectAtIndex(0), nullptr);
    EXPECT_EQ(results.rowForDavObject(nullptr), -1);
}

// An emulator whose sample repository has a folder of 300 documents.
class SearchResultsTest : public VelLox::Test::ConnectionSuite
{
protected:
    // Runs once for all tests of the class, which therefore share one emulator and one repository.
    // The sample is copied first, so the added documents do not end up in the original tree.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<VelLox::Test::TempDir>();
        const auto repository = s_folder->path() / "repository";
        std::filesystem::copy(std::filesystem::path(VelLox::Test::emulatorScript()).parent_path() / "sample" / "repository",
                              repository, std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(repository / "tree" / "Contents" / "Many");
        for (int i = 0; i < 300; ++i)
            s_folder->write(fmt::format("repository/tree/Contents/Many/doc{:03}.txt", i), "text");
        // The server answers 50 items beyond the asked limit: 300 for a search limited to 250.
        auto users = VelLox::Test::readFile(std::filesystem::path(VelLox::Test::emulatorScript()).parent_path() / "sample" /
                                            "users.json");
        // The setting is inserted right behind the opening brace, so the anchor has to match the
        // spacing in users.json exactly. The trailing comma joins it to the members that follow.
        const std::string anchor = "\"settings\": {";
        users.insert(users.find(anchor) + anchor.size(), "\"searchOverrun\": 50,");
        VelLox::Test::Emulator::Options options;
        options.repository = repository;
        options.users = s_folder->write("users.json", users);
        // Comes last, when the repository and the users file are complete.
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        // The emulator is shut down before the directory it works in is deleted.
        EmulatorSuite::TearDownTestSuite();
        s_folder.reset();
    }

    void SetUp() override
    {
        ConnectionSuite::SetUp();
        // Links owner and result set for every test, before any of them starts a search.
        owner.results = &results;
    }

    // Delays only SEARCH requests, so other traffic on the connection is still answered promptly.
    static void stallSearches(double seconds)
    {
        VelLox::Test::Emulator::Fault stall;
        stall.action = "stall";
        stall.method = "SEARCH";
        stall.seconds = seconds;
        s_emulator->addFault(stall);
    }
    GuiDavObjectPtr folder(const std::string& path)
    {
        return GuiDavObject::createWithObject(connection->client()->getCollection(path));
    }
    // Returns false if the limit passes without a finish, so it also serves as a short wait while
    // a search is expected to be still running.
    bool finished(std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return VelLox::Test::waitUntil([&] { return owner.finishes > 0; }, limit);
    }

    static inline std::unique_ptr<VelLox::Test::TempDir> s_folder;
    // Declared before results, which takes its address. The result set is therefore destroyed
    // first and never outlives its owner.
    RecordingOwner owner;
    SearchResults results{&owner};
};

TEST_F(SearchResultsTest, SearchOf300IsLimitedTo250)
{
    results.start(connection.get(), folder("/Contents/Many/"), SavedSearch::create());
    EXPECT_TRUE(results.isRunning());
    ASSERT_TRUE(finished());
    // The server sends 300 items, 50 beyond the limit. The surplus is cut off at 250 rows and
    // survives only as hasMore and the words "more than".
    EXPECT_EQ(owner.messages, QStringList{"Found more than 250 files or folders"});
    EXPECT_EQ(results.count(), 250);
    EXPECT_TRUE(results.hasMore());
    EXPECT_TRUE(results.didSucceed());
    EXPECT_FALSE(owner.stillRunning);
    const auto last = results.davObjectAtIndex(249);
    ASSERT_TRUE(last);
    // The wrapper is a new one around the same object, so the lookup goes by the wrapped object
    // and not by the identity of the wrapper.
    EXPECT_EQ(results.rowForDavObject(GuiDavObject::createWithObject(last->davObject())), 249);
    // Valid rows are 0 to 249, so the count itself is already out of range.
    EXPECT_EQ(results.davObjectAtIndex(250), nullptr);
    EXPECT_EQ(results.rowForDavObject(folder("/Contents/")), -1);

    // Every row answers the keys of the connection's definitions as the search took them.
    ASSERT_TRUE(results.props());
    EXPECT_EQ(results.props()->count(), connection->propertyDefs().count());
    for (const auto& row : results.results())
        EXPECT_EQ(row.props(), results.props());
}

// Queues calls without running them, so the hand-overs can be counted and run at will.
struct QueueingMainThread : Platform::MainThread
{
    void post(Call call) override { calls.push_back(std::move(call)); }
    // The delay is dropped: delayed calls queue like all others and run when the test says so.
    void postAfter(std::chrono::milliseconds, Call call) override { calls.push_back(std::move(call)); }
    bool isMainThread() const override { return true; }
    void runAll()
    {
        // The list is emptied before the calls run, so a call that posts another neither disturbs
        // the loop nor runs in the same round.
        auto queued = std::exchange(calls, {});
        for (auto& call : queued)
            call();
    }
    std::vector<Call> calls;
};

TEST_F(SearchResultsTest, ResultsReachTheMainThreadInBatches)
{
    QueueingMainThread mainThread;
    SearchListener listener(mainThread, nullptr, 1);
    const auto object = connection->client()->getCollection("/Contents/");
    ASSERT_TRUE(object);
    // A thousand results before the main thread runs: one queued hand-over takes them all.
    for (int i = 0; i < 1000; ++i)
        listener.onResult(object);
    // The first result queues a call and the other 999 join the batch it will collect.
    EXPECT_EQ(mainThread.calls.size(), 1u);
    mainThread.runAll();
    // After it ran, the next result queues the next one; the finish is queued behind it.
    listener.onResult(object);
    // Joins the batch opened by the result before it, so no further call is queued.
    listener.onResult(object);
    listener.onFinish(SearchClientStatus(1002, false));
    EXPECT_EQ(mainThread.calls.size(), 2u);
    // One call for the first thousand results, one for the next two and one for the finish.
    EXPECT_EQ(listener.postedCalls(), 3u);
    mainThread.runAll();
}

TEST_F(SearchResultsTest, ResultsSortByADateTagOfTheConnection)
{
    // The date tag has to be known before the search starts, because the result set works with the
    // property definitions taken at that point.
    connection->runServingEvents([&] { connection->client()->retrieveMetaTags(); }, true);
    results.start(connection.get(), folder("/Contents/Many/"), SavedSearch::create());
    ASSERT_TRUE(finished());
    ASSERT_EQ(results.count(), 250);
    const auto due = results.props()->tagFromName("VELLOX:/DueDate");
    ASSERT_TRUE(due);
    // Later arrivals are due earlier; every fiftieth has no date, which counts as now: after every past date.
    QStringList expected;
    QStringList undated;
    // Goes from the last row to the first and gives each a minute more: row 249 is due at 00:00,
    // row 189 at 01:00 and row 1 at 04:08. Rows are thus visited in the order expected after
    // sorting.
    for (int row = 249; row >= 0; --row) {
        const auto object = results.davObjectAtIndex(row);
        if (row % 50 == 0) {
            // Prepending undoes the backward loop, so rows 0, 50, 100, 150 and 200 are expected in
            // their order of arrival. That holds only if the sort keeps equal rows in order.
            undated.prepend(object->baseName());
            continue;
        }
        VelLox::Test::CachedTreeBuilder::setValue(
            object->davObject(), "VELLOX:/DueDate",
            fmt::format("Tue, 05 Mar 2024 {:02}:{:02}:00 GMT", (249 - row) / 60, (249 - row) % 60));
        expected.append(object->baseName());
    }
    expected += undated;
    // Fetched before sorting, while the last arrival is still at index 249.
    const auto last = results.davObjectAtIndex(249);

    results.sortUsingDescriptors({{due->keyname(), true}});
    QStringList names;
    for (const auto& row : results.results())
        names.append(row.davObject()->baseName());
    EXPECT_EQ(names, expected);
    // The row lookup has to follow the new order: the object that was last is now first, and both
    // directions agree on it.
    EXPECT_EQ(results.rowForDavObject(last), 0);
    EXPECT_EQ(results.davObjectAtIndex(0), last);
}

TEST_F(SearchResultsTest, NothingFound)
{
    auto search = SavedSearch::create();
    // The folder is full, so it is the limit of zero that leaves nothing to show. An empty result
    // is a success with its own message, not a failure.
    search->setResultLimit(0);
    results.start(connection.get(), folder("/Contents/Many/"), search);
    ASSERT_TRUE(finished());
    EXPECT_EQ(owner.messages, QStringList{"No files or folders found"});
    EXPECT_TRUE(results.didSucceed());
    EXPECT_FALSE(results.hasMore());
}

TEST_F(SearchResultsTest, StopDuringAStall)
{
    // Much longer than the half second waited below, so the search is certain to be still open
    // when it is stopped.
    stallSearches(5);
    results.start(connection.get(), folder("/Contents/Many/"), SavedSearch::create());
    // Stopped while the server stalls: a stop before the request has gone out ends the search empty.
    EXPECT_FALSE(finished(std::chrono::milliseconds(500)));
    // The finish is delivered on the main thread, so each round asks for a stop and then waits
    // briefly to let it arrive.
    while (results.isRunning()) {
        results.stop();
        finished(std::chrono::milliseconds(50));
    }
    // However often stop() was called, the owner hears a single finish.
    ASSERT_EQ(owner.finishes, 1);
    EXPECT_FALSE(results.didSucceed()) << owner.messages.join("|").toStdString();
    EXPECT_FALSE(owner.stillRunning);
    EXPECT_FALSE(results.isStopping());
    EXPECT_EQ(results.count(), 0);
}

TEST_F(SearchResultsTest, ReplacedSearchResultsAndFinishAreDropped)
{
    results.start(connection.get(), folder("/Contents/Many/"), SavedSearch::create());
    // The first search ends on the worker while the main thread serves nothing: its results and finish
    // wait in the main thread's queue when the second search replaces it.
    connection->client()->waitAll();
    results.start(connection.get(), folder("/Contents/Projects/"), SavedSearch::create());
    ASSERT_TRUE(finished());
    // The condition never holds, so this simply keeps serving the main thread for 200 ms. A
    // leftover finish of the first search would arrive in that time and be counted.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(owner.finishes, 1);
    ASSERT_EQ(owner.messages.size(), 1);
    // The first search would have reported "more than 250", so the number gives away a stale
    // message.
    EXPECT_FALSE(owner.messages.front().contains("250"));
    EXPECT_LT(results.count(), 250);
    // Rows from the first search would lie under /Contents/Many/, so the paths show whether any
    // slipped in.
    for (const auto& row : results.results())
        EXPECT_TRUE(row.davObject()->decodedPath().startsWith("/Contents/Projects/"))
            << row.davObject()->decodedPath().toStdString();
}

TEST_F(SearchResultsTest, DestroyedWhileSearchingStopsTheSearch)
{
    // Keeps the request open past the end of the inner scope, so the result set is destroyed in
    // the middle of a search.
    stallSearches(1);
    {
        // Created without an owner, which a result set allows.
        SearchResults running;
        running.start(connection.get(), folder("/Contents/Many/"), SavedSearch::create());
    }
    // The client has to become idle even though nobody is left to receive the results.
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    // Gives calls still queued for the destroyed result set time to run, so one that touched it
    // would do so within this test.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
}

} // namespace
} // namespace VelLox::Gui
