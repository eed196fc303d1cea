/*
 * Runs searches against a local server emulator and checks what listeners receive: the objects
 * found, the final status and its reason text. A test builds a SavedSearch, wraps it in a
 * SearchClient with a Recorder attached, starts it on the client's queue and waits for the queue
 * to drain before reading the Recorder. The emulator is shared by the whole suite, while the
 * client and Recorder are new for each test. Faults injected into the emulator produce the stalled
 * and failing requests.
 */
#include "davclient/search/SearchClient.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"

#include "SearchLogCapture.h"
#include "common/ByteSource.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"
#include "support/Emulator.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::Test::Emulator;

namespace {

// How many items the emulator answers beyond the asked limit, as a server may.
constexpr int Overrun = 3;

// Server paths of sample documents, used both as expected results and to look up the client's own
// object for a path.
const std::string Plan = "/Contents/Projects/plan.txt";
const std::string Budget = "/Contents/Projects/budget.csv";
const std::string Kickoff = "/Contents/Projects/Meetings/kickoff.txt";
const std::string Invoice = "/Contents/Finance/invoice-2024.txt";

// Copies the text into a shared buffer, so the source does not depend on the string's lifetime.
// The size leaves out any terminating null.
std::shared_ptr<ByteSource> sourceOf(const std::string& text)
{
    std::shared_ptr<unsigned char[]> bytes(new unsigned char[text.size()]);
    std::copy(text.begin(), text.end(), bytes.get());
    return std::make_shared<ByteSource>(bytes, text.size());
}

// Collects the callbacks of a search. They may arrive on another thread than the one reading them,
// so each access takes the mutex, and the getters return copies that can be walked without the
// lock.
class Recorder : public SearchClient::Listener
{
public:
    void onResult(const std::shared_ptr<DavObject>& object) override
    {
        std::lock_guard lock(m_mutex);
        m_objects.push_back(object);
    }
    void onFinish(const SearchClientStatus& status) override
    {
        std::lock_guard lock(m_mutex);
        m_finishes.push_back(status);
        m_changed.notify_all();
    }
    std::vector<std::shared_ptr<DavObject>> objects() const
    {
        std::lock_guard lock(m_mutex);
        return m_objects;
    }
    std::vector<SearchClientStatus> finishes() const
    {
        std::lock_guard lock(m_mutex);
        return m_finishes;
    }
    bool waitFinished(std::chrono::seconds limit)
    {
        std::unique_lock lock(m_mutex);
        // The predicate looks at the stored list, so a finish that came before the call is not
        // missed and a spurious wakeup is ignored. A limit of zero turns the wait into a plain
        // poll.
        return m_changed.wait_for(lock, limit, [&] { return !m_finishes.empty(); });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<DavObject>> m_objects;
    std::vector<SearchClientStatus> m_finishes;
};

// Holds one emulator for the suite and a fresh client and recorder per test. Tests that upload
// files do so below the home folder, outside the default scope /Contents/, so the fixed results
// and counts expected there stay valid.
class SearchClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<VelLox::Test::TempDir>();
        auto users = VelLox::Test::readFile(std::filesystem::path(VelLox::Test::emulatorScript()).parent_path() / "sample" /
                                            "users.json");
        const std::string anchor = "\"settings\": {";
        // Inserts the setting right behind the opening brace, giving "settings": {"searchOverrun":
        // 3, and then the old content. The trailing comma requires that the object already has a
        // member, and the anchor must match the sample's spacing exactly.
        users.insert(users.find(anchor) + anchor.size(),
                     "\"searchOverrun\": " + std::to_string(Overrun) + ",");
        Emulator::Options options;
        options.users = s_dir->write("users.json", users);
        std::string why;
        s_emulator = Emulator::start(options, why);
        ASSERT_TRUE(s_emulator) << why;
    }
    static void TearDownTestSuite()
    {
        // The emulator goes first because the users file it was started with lies in the directory
        // removed next.
        s_emulator.reset();
        s_dir.reset();
    }

    void SetUp() override
    {
        // Ends the test here if the emulator did not start, before the null pointer is used.
        ASSERT_TRUE(s_emulator);
        // Removes faults an earlier test left behind; the server error test, for one, does not
        // clear its own.
        s_emulator->clearFaults();
        client = WebDavClient::create(WebDavClient::NoLocalFiles);
        client->setConnection(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
    }

    // Attaches whatever recorder is current at the time of the call. A loop that wants separate
    // results must therefore replace the recorder before it makes the next search.
    std::shared_ptr<SearchClient> makeSearch(const std::shared_ptr<SavedSearch>& search,
                                             const std::string& scope = "/Contents/")
    {
        auto searchClient = SearchClient::create(client.get(), client->getCollection(scope), search);
        searchClient->addListener(recorder);
        return searchClient;
    }

    // Runs the search to its end on the client's queue.
    SearchClientStatus run(const std::shared_ptr<SavedSearch>& search,
                           const std::string& scope = "/Contents/")
    {
        // The test's own pointer to the search ends with this statement, so from here the queued
        // job alone has to carry it through to onFinish.
        makeSearch(search, scope)->start();
        client->waitAll();
        const auto finishes = recorder->finishes();
        // A gtest ASSERT cannot be used in a function that returns a value. If no finish arrived,
        // the default status returned below reads as Failed, so callers expecting Finished fail
        // too.
        EXPECT_EQ(finishes.size(), 1u);
        return finishes.empty() ? SearchClientStatus() : finishes.back();
    }

    // The server paths of the results, sorted.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> found;
        for (const auto& object : recorder->objects())
            found.push_back(client->getUrl(object).getPath());
        std::sort(found.begin(), found.end());
        return found;
    }

    // The emulator's request log spans tests, so a caller that wants an exact count must clear it
    // first.
    std::size_t searchRequests() const
    {
        const auto requests = s_emulator->requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const Emulator::Request& r) { return r.method == "SEARCH"; });
    }

    // Picks the criteria class by kind, independently of the condition tag. An unknown kind
    // records a failure and yields a null pointer. Conditions that need no operand, such as "any"
    // or "date-this-week", are given an empty value.
    static std::shared_ptr<SearchCriteriaData> data(const std::string& kind, const std::string& condition,
                                                    const std::string& value)
    {
        auto c = SearchConditionFactory::create(condition);
        if (kind == "string")
            return StringSearchCriteriaData::create(c, value);
        if (kind == "integer")
            return IntegerSearchCriteriaData::create(c, value);
        if (kind == "decimal")
            return DecimalSearchCriteriaData::create(c, value);
        if (kind == "date")
            return DateSearchCriteriaData::create(c, value);
        if (kind == "content")
            return ContentSearchCriteriaData::create(c, value);
        ADD_FAILURE() << kind;
        return {};
    }

    static std::shared_ptr<SavedSearch> searchFor(const std::string& property,
                                                  const std::shared_ptr<SearchCriteriaData>& criteria)
    {
        auto search = SavedSearch::create();
        search->addCriteria(property, criteria);
        return search;
    }

    static inline std::unique_ptr<VelLox::Test::TempDir> s_dir;
    static inline std::unique_ptr<Emulator> s_emulator;
    std::shared_ptr<WebDavClient> client;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(SearchClientTest, ConditionsOfEachTypeFindTheMatchingObjects)
{
    struct Case
    {
        std::string property;
        std::string kind;
        std::string condition;
        std::string value;
        std::vector<std::string> expected;
    };
    // The size cases pin down the boundaries: both "at least 51" and "at most 51" find Budget and
    // Kickoff, so these are exactly 51 bytes, Invoice has 36 and Plan is larger. "PL" finding
    // plan.txt shows that case is ignored, and "_" finding nothing shows that it is taken
    // literally and not as a wildcard.
    const std::vector<Case> cases{
        {"VELLOX:/Customer", "string", "any", "", {Budget, Invoice, Kickoff, Plan}},
        {"DAV:/displayname", "string", "startswith", "PL", {Plan}},
        {"DAV:/displayname", "string", "endswith", ".csv", {Budget}},
        {"DAV:/displayname", "string", "contains", "voice", {Invoice}},
        {"DAV:/displayname", "string", "contains", "_", {}},
        {"VELLOX:/Customer", "string", "equals", "acme", {Kickoff, Plan}},
        {"DAV:/getcontentlength", "integer", "int-equals", "36", {Invoice}},
        {"DAV:/getcontentlength", "integer", "int-greater-equal", "51", {Budget, Kickoff, Plan}},
        {"DAV:/getcontentlength", "integer", "int-less-equal", "51", {Budget, Invoice, Kickoff}},
        {"DAV:/getcontentlength", "integer", "int-less", "51", {Invoice}},
        {"VELLOX:/Amount", "decimal", "float-equals", "1300", {Budget, Invoice}},
        {"VELLOX:/Amount", "decimal", "float-greater-equal", "1300.5", {}},
        {"VELLOX:/Amount", "decimal", "float-less-equal", "1300.0", {Budget, Invoice}},
        {"VELLOX:/Amount", "decimal", "float-less", "1300", {}},
        {"VELLOX:/DueDate", "date", "date-equals", "20240630", {Invoice}},
        {"VELLOX:/DueDate", "date", "date-on-after", "20250101", {Plan}},
        {"VELLOX:/DueDate", "date", "date-on-before", "20250415", {Invoice, Plan}},
        {"VELLOX:/content-search", "content", "content-all", "bridge phase", {Plan}},
        {"VELLOX:/content-search", "content", "content-any", "attendees paint", {Budget, Kickoff}},
        {"VELLOX:/content-search", "content", "content-phrase", "open the bridge", {Plan}},
        {"VELLOX:/content-search", "content", "content-phrase", "bridge open", {}},
        {"VELLOX:/content-search", "content", "content-advanced", "\"survey the site\"", {Plan}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property + " " + c.condition + " " + c.value);
        // Results pile up in a recorder, and run() expects exactly one finish, so each case needs
        // a new one.
        recorder = std::make_shared<Recorder>();
        const auto status = run(searchFor(c.property, data(c.kind, c.condition, c.value)));
        EXPECT_EQ(status.getStatus(), SearchClientStatus::Finished) << status.getReason();
        auto expected = c.expected;
        // The table is not in byte order: "Meetings" sorts before "budget.csv" because upper-case
        // letters come first. Both sides are sorted, so the order of delivery does not matter.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(paths(), expected);
        EXPECT_EQ(status.getResultCount(), static_cast<std::int64_t>(expected.size()));
    }
}

TEST_F(SearchClientTest, FileSizeAndQuickSearchCriteriaFindTheirObjects)
{
    // 0.05 KB is 51 bytes once cut to whole bytes.
    run(searchFor("DAV:/getcontentlength", FileSizeSearchCriteriaData::create(
                                               SearchConditionFactory::create("float-less"), "0.05", 1024)));
    // The cut matters: Budget and Kickoff are 51 bytes long, so "less than 51" leaves them out,
    // whereas an uncut 51.2 would let them in.
    EXPECT_EQ(paths(), std::vector<std::string>{Invoice});

    recorder = std::make_shared<Recorder>();
    run(searchFor(WebDAV::PropertyNames::QuickSearch, QuickSearchCriteriaData::create("KICK")));
    EXPECT_EQ(paths(), std::vector<std::string>{Kickoff});
}

// A found document in a folder whose name holds a blank and an ampersand comes back as that document, and
// its folder is not among the results.
TEST_F(SearchClientTest, ADocumentInAFolderWithAnAmpersandComesBackAsTheDocument)
{
    // Written percent-encoded, with %20 for the blank and %26 for the ampersand, since it goes
    // straight into URLs. The path of the found document is expected in the same encoded form.
    const std::string folder = "Home/alice/Phase%204%20%26%205/";
    // The folder has to exist before the upload, as WebDAV refuses a PUT whose parent collection
    // is missing.
    ClientMKCOL::send(client->getConnection(), Net::URL(s_emulator->baseUrl() + folder));
    ClientPUT::send(client->getConnection(), Net::URL(s_emulator->baseUrl() + folder + "ampersand-minutes.txt"),
                    sourceOf("minutes"), nullptr);
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        recorder = std::make_shared<Recorder>();
        auto search = searchFor(WebDAV::PropertyNames::QuickSearch, QuickSearchCriteriaData::create("ampersand-min"));
        search->setDepth(depth);
        run(search, "/Home/alice/");
        const auto objects = recorder->objects();
        ASSERT_FALSE(objects.empty());
        for (const auto& object : objects)
            EXPECT_FALSE(object->isCollection()) << client->getUrl(object).getPath();
        const auto document = objects.front()->toDocument();
        ASSERT_TRUE(document);
        EXPECT_EQ(client->getUrl(document).getPath(), "/" + folder + "ampersand-minutes.txt");
    }
}

TEST_F(SearchClientTest, RelativeDatesFindWhatChangedToday)
{
    const std::string folder = "/Home/alice/SearchDates/";
    ClientMKCOL::send(client->getConnection(), Net::URL(s_emulator->baseUrl() + folder.substr(1)));
    ClientPUT::send(client->getConnection(), Net::URL(s_emulator->baseUrl() + folder.substr(1) + "fresh.txt"),
                    sourceOf("fresh"), nullptr);
    // The file is uploaded just before, so its modification date lies in the current week and
    // month and in neither of the previous ones.
    const std::vector<std::pair<std::string, bool>> cases{{"date-this-week", true},
                                                          {"date-this-month", true},
                                                          {"date-last-week", false},
                                                          {"date-last-month", false}};
    for (const auto& [condition, found] : cases) {
        SCOPED_TRACE(condition);
        recorder = std::make_shared<Recorder>();
        auto search = searchFor("DAV:/getlastmodified", data("date", condition, ""));
        // Joined by the default AND. Without the name, the date condition could also match other
        // objects changed today.
        search->addCriteria("DAV:/displayname", data("string", "equals", "fresh.txt"));
        run(search, folder);
        EXPECT_EQ(paths(),
                  found ? std::vector<std::string>{folder + "fresh.txt"} : std::vector<std::string>{});
    }
}

TEST_F(SearchClientTest, RevisionDepthDecidesWhetherVersionsComeBack)
{
    struct Case
    {
        std::int32_t depth;
        std::vector<std::string> versions;
    };
    // Depth 0 brings no versions, 1 the newest one and -1 all three. The document itself is found
    // each time, so the expected result count is one higher than the number of versions.
    const std::vector<Case> cases{{0, {}}, {1, {"3"}}, {-1, {"1", "2", "3"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        recorder = std::make_shared<Recorder>();
        auto search = searchFor("DAV:/displayname", data("string", "equals", "plan.txt"));
        search->setDepth(c.depth);
        const auto status = run(search);
        std::vector<std::string> versions;
        std::shared_ptr<DavDocument> document;
        for (const auto& object : recorder->objects()) {
            if (auto version = object->toDocumentVersion()) {
                versions.push_back(version->getVersionID().getName());
                // Compares pointers: the version must refer to the very object the client returns
                // for that path, not to an equal copy.
                EXPECT_EQ(version->getOwner(), client->getDocument(Plan));
                EXPECT_NE(client->getUrl(version).getPathAndParameters(), Plan);
            } else {
                document = object->toDocument();
            }
        }
        std::sort(versions.begin(), versions.end());
        // The current document also carries a version name; it still comes back as the document.
        EXPECT_EQ(versions, c.versions);
        ASSERT_TRUE(document);
        EXPECT_EQ(document, client->getDocument(Plan));
        EXPECT_EQ(document->getPropertyString(WebDAV::PropertyNames::Comment), "Third phase added");
        EXPECT_EQ(status.getResultCount(), static_cast<std::int64_t>(c.versions.size() + 1));
    }
}

TEST_F(SearchClientTest, ResultsAreCachedObjectsOfTheirKind)
{
    run(searchFor("DAV:/displayname", data("string", "startswith", "Meet")));
    const auto objects = recorder->objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_TRUE(objects[0]->isCollection());
    // Pointer equality again: the search must deliver the client's cached collection, not a second
    // object for the same folder.
    EXPECT_EQ(objects[0], client->getCollection("/Contents/Projects/Meetings/"));
}

TEST_F(SearchClientTest, ResultLimitStopsDeliveryAndTellsWhetherThereIsMore)
{
    // The empty "and" matches the seven objects below /Contents/.
    struct Case
    {
        std::int32_t limit;
        std::int64_t count;
        bool more;
        std::string reason;
    };
    // The server may send up to three objects too many. With limit 2, two are delivered and the
    // surplus shows that there is more; with limit 7, all seven fit and nothing is left. Limit 0
    // delivers none, so the reason says nothing was found although hasMore is true.
    const std::vector<Case> cases{
        {2, 2, true, "Found 2 files and folders"},
        {7, 7, false, "Found 7 files and folders"},
        {10, 7, false, "Found 7 files and folders"},
        {0, 0, true, "No files or folders found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        recorder = std::make_shared<Recorder>();
        auto search = SavedSearch::create();
        search->setResultLimit(c.limit);
        const auto status = run(search);
        EXPECT_EQ(status.getStatus(), SearchClientStatus::Finished);
        EXPECT_EQ(status.getResultCount(), c.count);
        EXPECT_EQ(static_cast<std::int64_t>(recorder->objects().size()), c.count);
        EXPECT_EQ(status.hasMore(), c.more);
        EXPECT_EQ(status.getReason(), c.reason);
        EXPECT_FALSE(status.getErrorCode());
    }
    // Looks at the last request sent, so the case with limit 0 must stay last in the table.
    EXPECT_NE(s_emulator->requests().back().body.find("nresults>0<"), std::string::npos)
        << "the limit is asked of the server";
}

TEST_F(SearchClientTest, EmptyReplyFinishesWithNothingFound)
{
    const auto status = run(searchFor("DAV:/displayname", data("string", "equals", "no such name")));
    EXPECT_EQ(status.getStatus(), SearchClientStatus::Finished);
    EXPECT_EQ(status.getResultCount(), 0);
    EXPECT_FALSE(status.hasMore());
    EXPECT_EQ(status.getReason(), "No files or folders found");
}

TEST_F(SearchClientTest, StopBeforeTheJobRunsSendsNothing)
{
    s_emulator->clearRequests();
    auto search = makeSearch(SavedSearch::create());
    // The stop comes before start and must not be forgotten by it. The search still reports one
    // finish, as Finished with no results and not as Cancelled, because no request was
    // interrupted.
    search->stop();
    search->start();
    client->waitAll();
    ASSERT_EQ(recorder->finishes().size(), 1u);
    const auto status = recorder->finishes().front();
    EXPECT_EQ(status.getStatus(), SearchClientStatus::Finished);
    EXPECT_EQ(status.getReason(), "No files or folders found");
    EXPECT_EQ(searchRequests(), 0u);
}

TEST_F(SearchClientTest, StopFromAnotherThreadEndsTheWaitingRequestAsCancelled)
{
    constexpr double StallSeconds = 60;
    Emulator::Fault stall;
    stall.action = "stall";
    stall.method = "SEARCH";
    stall.seconds = StallSeconds;
    s_emulator->addFault(stall);
    auto search = makeSearch(SavedSearch::create());
    search->start();
    // Asked again until it ends: a stop that comes before the request has taken the connection only sets
    // the flag.
    std::thread stopper([&] {
        while (!recorder->waitFinished(std::chrono::seconds(0))) {
            // A connection in use is the sign that the request is under way and can be
            // interrupted.
            if (!client->getConnection()->isFree())
                search->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Waits 50 of the 60 stalled seconds, so a finish within that time comes from the stop and not
    // from the stall running out.
    const bool finished = recorder->waitFinished(std::chrono::seconds(static_cast<int>(StallSeconds) - 10));
    // Joined before the ASSERT below, because leaving the test with a joinable std::thread would
    // terminate the program. The thread ends once a finish has been recorded.
    stopper.join();
    client->waitAll();
    ASSERT_TRUE(finished);
    const auto status = recorder->finishes().front();
    EXPECT_EQ(status.getStatus(), SearchClientStatus::Cancelled) << status.getReason();
    EXPECT_FALSE(status.getReason().empty());
    EXPECT_EQ(status.getResultCount(), 0);
    EXPECT_TRUE(recorder->objects().empty());
    s_emulator->clearFaults();
}

TEST_F(SearchClientTest, ServerErrorFailsTheSearchAndLogsOnce)
{
    Emulator::Fault refuse;
    refuse.method = "SEARCH";
    refuse.status = 500;
    s_emulator->addFault(refuse);
    // Must be in place before the search runs, so that it sees the error logged on the way.
    VelLox::DavClient::Test::SearchLogCapture log;
    const auto status = run(SavedSearch::create());
    EXPECT_EQ(status.getStatus(), SearchClientStatus::Failed);
    EXPECT_EQ(status.getReason(), "Search Failed");
    EXPECT_EQ(status.getResultCount(), 0);
    EXPECT_FALSE(status.hasMore());
    EXPECT_EQ(log.errors("Search request threw exception: ").size(), 1u);
}

TEST_F(SearchClientTest, ScopeThatDoesNotExistFailsTheSearch)
{
    // run() also checks that a failed search still reports exactly one finish.
    const auto status = run(SavedSearch::create(), "/Contents/Nowhere/");
    EXPECT_EQ(status.getStatus(), SearchClientStatus::Failed);
    EXPECT_TRUE(recorder->objects().empty());
}

TEST_F(SearchClientTest, ReleasedListenerIsSkippedAndAListenerIsHeldOnce)
{
    auto search = makeSearch(searchFor("DAV:/displayname", data("string", "equals", "plan.txt")));
    // makeSearch has already added this recorder. Were it held twice, the counts below would be 2
    // instead of 1.
    search->addListener(recorder);
    auto released = std::make_shared<Recorder>();
    search->addListener(released);
    auto removed = std::make_shared<Recorder>();
    search->addListener(removed);
    search->removeListener(removed);
    // Drops the test's last pointer to a listener that is still registered, so the search has to
    // cope with a listener that no longer exists.
    released.reset();
    search->start();
    client->waitAll();
    EXPECT_EQ(recorder->objects().size(), 1u);
    EXPECT_EQ(recorder->finishes().size(), 1u);
    EXPECT_TRUE(removed->finishes().empty());
}

TEST_F(SearchClientTest, DefaultStatusIsAFailureAndCountsFormTheReason)
{
    // A status nobody filled in must not pass for success, so it starts as Failed with a count of
    // 0.
    const SearchClientStatus none;
    EXPECT_EQ(none.getStatus(), SearchClientStatus::Failed);
    EXPECT_EQ(none.getResultCount(), 0);
    EXPECT_EQ(SearchClientStatus(250, true).getReason(), "Found 250 files and folders");
    EXPECT_EQ(SearchClientStatus(0, false).getReason(), "No files or folders found");
}

} // namespace
