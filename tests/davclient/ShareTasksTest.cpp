/*
 * Runs the tasks that list, create, update and delete share links against an emulated server, and
 * checks both what a task returns and which requests it sent. The listing tests start the emulator
 * on a copy of the sample repository into which share records have been written beforehand. The
 * editing tests make their shares through the tasks themselves and delete them again, because the
 * listings there expect exact counts. A task is run first; its outcome is then read through the
 * recorder, and its traffic from the emulator's request list.
 */
#include "support/client/ServerSession.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/tasks/ShareTasks.h"
#include "davlib/WebDavNames.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::Test::Emulator;
using VelLox::WebDAV::VelloxShare;

namespace {

// Ids of objects in the sample repository. The listing has to put them into shares that were
// stored with an empty or an outdated id.
const std::string s_planId = "35969BFB-3C5F-484A-9E88-67F78459D0B6";
const std::string s_projectsId = "3D48916D-D1CC-461D-A61D-1B50EDEE357A";
const std::string s_kickoffId = "F4BC3F34-E698-40F0-8F4E-0F9EE0966E97";
const std::string s_tagsId = "2196178D-32E0-42B3-8F7F-4F4823469A39";

// Title and url are built from the hash, so h1 gives "T h1", and all rights are off. The arguments
// go into the JSON unescaped, so they must not hold quotes or backslashes.
std::string shareJson(const std::string& user, const std::string& hash, const std::string& path,
                      const std::string& id)
{
    return R"({"title": "T )" + hash + R"(", "url": "http://x/share/)" + hash + R"(", "hash": ")" + hash +
           R"(", "user": ")" + user + R"(", "recipient": "r@example.com", "path": ")" + path +
           R"(", "id": ")" + id +
           R"(", "expires": "", "update": "0", "add": "0", "history": "0", "has-password": "0", "password": ""})";
}

// The sample repository with share links stored by an older server: some without object ids, one whose
// object is gone, one whose path holds a blank and is stored unencoded.
class ListSharesTaskTest : public VelLox::Test::ServerSession
{
protected:
    static void SetUpTestSuite()
    {
        namespace fs = std::filesystem;
        s_folder = std::make_unique<VelLox::Test::TempDir>("shares");
        // The tests work on a copy, so the sample in the source tree stays as it is.
        const fs::path repository = s_folder->path() / "repository";
        fs::copy(fs::path(VelLox::Test::sourceDir()) / "tests/emulator/sample/repository", repository,
                 fs::copy_options::recursive);
        std::string state = VelLox::Test::readFile(repository / "state.json");
        // Alice gets five shares: h1, h2 and h4 have no id, h3 points to a missing object, and h5
        // has an id that is not the one of its object. Bob gets a single share that has an id, so
        // his listing takes the path without a check.
        const std::string shares =
            "\"shares\": [" + shareJson("alice", "h1", "/Contents/Projects/plan.txt", "") + "," +
            shareJson("alice", "h2", "/Contents/Projects/", "") + "," +
            shareJson("alice", "h3", "/Contents/Gone.txt", "OLD-ID") + "," +
            shareJson("alice", "h4", "/VelLoxConfig/MetaTags/Project tags.xml", "") + "," +
            shareJson("alice", "h5", "/Contents/Projects/Meetings/kickoff.txt", "STALE") + "," +
            shareJson("bob", "b1", "/Contents/Gone.txt", "B-ID") + "]";
        // The replacement needs the empty list in exactly this spelling. If the sample is
        // formatted differently, the assertion ends the setup before an emulator is started with
        // the wrong data.
        const auto at = state.find("\"shares\": []");
        ASSERT_NE(at, std::string::npos);
        state.replace(at, std::string("\"shares\": []").size(), shares);
        // The changed state has to be on disk before the emulator starts on this folder.
        s_folder->write("repository/state.json", state);
        Emulator::Options options;
        options.repository = repository;
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        // The base class is torn down first, so that the folder is removed only after the session
        // that was started on it has ended.
        ServerSession::TearDownTestSuite();
        s_folder.reset();
    }

    // Keeps the order of the list, so comparing the result also checks that the shares come back
    // in the order in which they were listed.
    std::vector<std::pair<std::string, std::string>> pathsAndIds(const ShareList& shares)
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& share : shares)
            out.emplace_back(share.path, share.id);
        return out;
    }

    static inline std::unique_ptr<VelLox::Test::TempDir> s_folder;
};

TEST_F(ListSharesTaskTest, BatchReadFillsMissingIdsAndDropsSharesOfGoneObjects)
{
    auto task = run(ListSharesTask::create(client));
    ASSERT_TRUE(completed()) << recorder->lastError().what();

    // The path with a blank is matched although the server's href is encoded.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"/Contents/Projects/plan.txt", s_planId},
        {"/Contents/Projects/", s_projectsId},
        {"/VelLoxConfig/MetaTags/Project tags.xml", s_tagsId},
        {"/Contents/Projects/Meetings/kickoff.txt", s_kickoffId}};
    EXPECT_EQ(pathsAndIds(task->getShares()), expected);
    EXPECT_EQ(task->getShares().front().hash, "h1");
    EXPECT_EQ(task->getShares().front().recipient, "r@example.com");

    // One batch request covers the whole list. Once any share lacks an id, the shares that have
    // one are read too, which is why Gone.txt and kickoff.txt are also looked for in the body.
    EXPECT_EQ(sent(), (std::vector<std::string>{"LISTSHARES /", "BPROPFIND /"}));
    const auto batch = s_emulator->requests().back();
    for (const std::string href :
         {"/Contents/Projects/plan.txt", "/Contents/Projects/", "/Contents/Gone.txt",
          "/VelLoxConfig/MetaTags/Project%20tags.xml", "/Contents/Projects/Meetings/kickoff.txt"})
        EXPECT_NE(batch.body.find(">" + href + "<"), std::string::npos) << href << "\n" << batch.body;
    for (const std::string name : {"displayname", "documentid", "folderid"})
        EXPECT_NE(batch.body.find(name), std::string::npos) << name;

    // The shared objects are in the cache with the properties just read.
    auto plan = client->findKnownDocument(UrlName("/Contents/Projects/plan.txt"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->getPropertyString(WebDAV::PropertyNames::DocumentID), s_planId);
    auto projects = client->findKnownCollection(UrlName("/Contents/Projects/"));
    ASSERT_TRUE(projects);
    EXPECT_EQ(projects->getPropertyString(WebDAV::PropertyNames::FolderID), s_projectsId);
}

TEST_F(ListSharesTaskTest, WithoutBatchReadEachShareIsReadInListOrder)
{
    // BPROPFIND is left out of the allowed verbs, so the task has to fall back to one PROPFIND per
    // share.
    auto verbs = std::set<std::string>{"PROPFIND", "LISTSHARES"};
    client->setAllowedVerbs(verbs);
    auto task = run(ListSharesTask::create(client));
    ASSERT_TRUE(completed()) << recorder->lastError().what();

    const std::vector<std::pair<std::string, std::string>> expected{
        {"/Contents/Projects/plan.txt", s_planId},
        {"/Contents/Projects/", s_projectsId},
        {"/VelLoxConfig/MetaTags/Project tags.xml", s_tagsId},
        {"/Contents/Projects/Meetings/kickoff.txt", s_kickoffId}};
    EXPECT_EQ(pathsAndIds(task->getShares()), expected);
    // The request for Gone.txt stands in the middle of the sequence: its failure drops that share,
    // but neither stops the reads after it nor fails the task.
    EXPECT_EQ(sent(), (std::vector<std::string>{"LISTSHARES /", "PROPFIND /Contents/Projects/plan.txt",
                                                "PROPFIND /Contents/Projects/", "PROPFIND /Contents/Gone.txt",
                                                "PROPFIND /VelLoxConfig/MetaTags/Project%20tags.xml",
                                                "PROPFIND /Contents/Projects/Meetings/kickoff.txt"}));
    for (const auto& request : s_emulator->requests())
        if (request.method == "PROPFIND") {
            // Depth 1 is expected for documents as well as for folders.
            EXPECT_EQ(request.header("Depth"), "1");
        }
}

TEST_F(ListSharesTaskTest, SharesThatAllHaveIdsOrNoSharesCostOneRequest)
{
    // bob's one share has an id: it is kept unchecked although its object is gone.
    for (const auto& [login, count] :
         std::vector<std::pair<std::string, std::size_t>>{{"bob", 1}, {"viewer", 0}}) {
        SCOPED_TRACE(login);
        auto other = signIn(login);
        // Cleared after signing in, so that the comparison below sees only what the task sends.
        s_emulator->clearRequests();
        auto task = run(ListSharesTask::create(other), other);
        ASSERT_TRUE(completed()) << recorder->lastError().what();
        EXPECT_EQ(task->getShares().size(), count);
        EXPECT_EQ(sent(), std::vector<std::string>{"LISTSHARES /"});
    }
}

TEST_F(ListSharesTaskTest, FailedCleaningFailsTheListingAndKeepsTheListAsListed)
{
    // The listing itself succeeds and only the batch read after it fails. The task then counts as
    // failed, yet it still holds all five shares as listed: h3 is not dropped and h1 has no id.
    addFault("status", "BPROPFIND", "", 500);
    auto task = run(ListSharesTask::create(client));
    ASSERT_TRUE(failed());
    EXPECT_EQ(recorder->lastError().m_code, HttpError);
    EXPECT_EQ(task->getShares().size(), 5u);
    EXPECT_EQ(task->getShares().front().id, "");
}

TEST_F(ListSharesTaskTest, RefusedListingFailsWithTheRequestName)
{
    for (int status : {403, 404, 500, 503}) {
        SCOPED_TRACE(status);
        addFault("status", "LISTSHARES", "", status);
        auto task = run(ListSharesTask::create(client));
        ASSERT_TRUE(failed());
        EXPECT_EQ(recorder->lastError().m_code, HttpError);
        // rfind from position 0 tests for a prefix: the message has to begin with the name of the
        // refused request.
        EXPECT_EQ(std::string(recorder->lastError().what()).rfind("LISTSHARES: ", 0), 0u)
            << recorder->lastError().what();
        EXPECT_TRUE(task->getShares().empty());
    }
}

// Share links made, changed and deleted on the sample repository.
class ShareEditTaskTest : public VelLox::Test::ServerSession
{
protected:
    // Leaves hash, url, id and user unset, since the server is expected to fill them in.
    static VelloxShare newShare(const std::string& path)
    {
        VelloxShare share;
        share.title = "For the customer";
        share.recipient = "customer@example.com";
        share.path = path;
        share.canAdd = true;
        return share;
    }

    ShareList listed()
    {
        auto task = run(ListSharesTask::create(client));
        // The ASSERT macros work only in functions returning void, so a failure is recorded here
        // and the list is returned all the same.
        EXPECT_TRUE(completed());
        return task->getShares();
    }
};

TEST_F(ShareEditTaskTest, CreatedShareComesBackCompletedByTheServerAndIsListed)
{
    VelloxShare share = newShare("/Contents/Projects/budget.csv");
    share.setRawPassword("secret");
    auto task = run(SetShareTask::create(client, share));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(task->toString(), "Set Share /Contents/Projects/budget.csv");

    const VelloxShare& made = task->getShare();
    EXPECT_FALSE(made.hash.empty());
    EXPECT_NE(made.url.find(made.hash), std::string::npos);
    // The request below carries an empty id, so this value can only come from the server's reply.
    EXPECT_EQ(made.id, "373A3C3F-C7BF-40D2-9F1A-B83850AA134E");
    EXPECT_EQ(made.user, "alice");
    EXPECT_TRUE(made.canAdd);
    EXPECT_TRUE(made.hasPassword);
    // The reply carries no password: the salted form sent stays.
    EXPECT_EQ(made.password, share.password);

    // Has to be read before listed() runs, because that sends a LISTSHARES, which would then be
    // the last request.
    const auto request = s_emulator->requests().back();
    EXPECT_EQ(request.method + " " + request.target, "SETSHARE /Contents/Projects/budget.csv");
    // The blank before each name makes it match a whole attribute: " password=" is not found
    // inside has-password. Of the password only the start is compared, as the rest depends on the
    // salt.
    for (const std::string attribute :
         {R"(<share )", R"( title="For the customer")", R"( recipient="customer@example.com")",
          R"( path="/Contents/Projects/budget.csv")", R"( id="")", R"( add="1")", R"( update="0")",
          R"( has-password="1")", R"( password="VL01)"})
        EXPECT_NE(request.body.find(attribute), std::string::npos) << attribute << "\n" << request.body;

    const auto shares = listed();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares.front().hash, made.hash);

    auto removal = run(DeleteShareTask::create(client, made));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_EQ(removal->toString(), "Delete Share /Contents/Projects/budget.csv");
    EXPECT_TRUE(listed().empty());
}

TEST_F(ShareEditTaskTest, PathWithBlankIsSentEncoded)
{
    auto task = run(SetShareTask::create(client, newShare("/VelLoxConfig/MetaTags/Project tags.xml")));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    // The share holds the path with a plain blank; only the request target is encoded. Deleting
    // goes through the same encoding, which is checked again below.
    EXPECT_EQ(s_emulator->requests().back().target, "/VelLoxConfig/MetaTags/Project%20tags.xml");
    EXPECT_EQ(task->getShare().id, s_tagsId);
    run(DeleteShareTask::create(client, task->getShare()));
    EXPECT_TRUE(completed());
    EXPECT_EQ(s_emulator->requests().back().target, "/VelLoxConfig/MetaTags/Project%20tags.xml");
}

TEST_F(ShareEditTaskTest, UpdateSendsOnlyTheChangedRecord)
{
    // auto makes a copy here, so the record outlives the temporary task it is taken from.
    auto made = run(SetShareTask::create(client, newShare("/Contents/Projects/plan.txt")))->getShare();
    ASSERT_TRUE(completed());
    // Starting from the server's record keeps its hash. The server therefore changes the existing
    // share instead of adding one, and the listing below still finds exactly one.
    VelloxShare changed = made;
    changed.title = "Renamed link";
    changed.canAdd = false;
    s_emulator->clearRequests();

    auto task = run(UpdateShareTask::create(client, made, changed));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    // The update describes itself with the same text as a newly set share.
    EXPECT_EQ(task->toString(), "Set Share /Contents/Projects/plan.txt");
    EXPECT_EQ(task->getShare().title, "Renamed link");
    EXPECT_FALSE(task->getShare().canAdd);
    EXPECT_EQ(task->getUnchangedShare().title, "For the customer");
    ASSERT_EQ(s_emulator->requests().size(), 1u);
    EXPECT_NE(s_emulator->requests().front().body.find(R"(title="Renamed link")"), std::string::npos);

    const auto shares = listed();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares.front().title, "Renamed link");
    // The record from before the update still serves to delete the share: its title is outdated,
    // but its hash is the same.
    run(DeleteShareTask::create(client, made));
    EXPECT_TRUE(completed());
}

TEST_F(ShareEditTaskTest, RefusedSetShareFailsAndKeepsTheRecordAsGiven)
{
    struct Case
    {
        std::string user;
        std::string path;
        // With 0 no fault is added, and the refusal comes from the emulator's own checks on the
        // user or the path.
        int faultStatus;
        std::string method;
    };
    const std::vector<Case> cases{
        {"bob", "/Contents/Projects/plan.txt", 0, "SETSHARE"},     // bob may not share
        {"alice", "/Contents/Nothing.txt", 0, "SETSHARE"},         // no such object
        {"alice", "/Contents/Projects/plan.txt", 500, "SETSHARE"}, // server failure
        {"alice", "/Contents/Projects/plan.txt", 507, "SETSHARE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + " " + c.path + " " + std::to_string(c.faultStatus));
        auto on = signIn(c.user);
        if (c.faultStatus != 0)
            addFault("status", c.method, "", c.faultStatus);
        const VelloxShare given = newShare(c.path);
        auto task = run(SetShareTask::create(on, given), on);
        ASSERT_TRUE(failed());
        EXPECT_EQ(recorder->lastError().m_code, HttpError);
        EXPECT_EQ(std::string(recorder->lastError().what()).rfind("SETSHARE: ", 0), 0u);
        // The hash comes only from a successful reply, so an empty one together with the unchanged
        // title shows that the failure left the given record as it was.
        EXPECT_TRUE(task->getShare().hash.empty());
        EXPECT_EQ(task->getShare().title, given.title);
    }
}

TEST_F(ShareEditTaskTest, DeletingAnUnknownShareFailsWithTheRequestName)
{
    // The path exists and only the hash is unknown, so Not Found here refers to the share and not
    // to the document.
    VelloxShare unknown = newShare("/Contents/Projects/plan.txt");
    unknown.hash = "no-such-hash";
    run(DeleteShareTask::create(client, unknown));
    ASSERT_TRUE(failed());
    EXPECT_EQ(recorder->lastError().m_code, HttpError);
    EXPECT_EQ(std::string(recorder->lastError().what()).rfind("DELETESHARE: Not Found", 0), 0u)
        << recorder->lastError().what();
}

TEST_F(ShareEditTaskTest, EveryTaskNeedsAnOpenConnectionAndSendsNothingWithout)
{
    auto offline = notSignedIn();
    const VelloxShare share = newShare("/Contents/Projects/plan.txt");
    // The update gets the same record twice; its content does not matter, because no task may get
    // as far as sending. Holding all four as MonitoredTask lets one helper check them alike.
    const std::vector<std::shared_ptr<MonitoredTask>> tasks{
        ListSharesTask::create(offline), SetShareTask::create(offline, share),
        UpdateShareTask::create(offline, share, share), DeleteShareTask::create(offline, share)};
    expectEachNeedsAConnection(tasks, offline);
}

} // namespace
