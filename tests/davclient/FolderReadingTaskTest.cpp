/*
 * Reads folders and single objects from the emulator through tasks: copying a tree to disk,
 * handing a folder to a callback, and finding an object or its address by id. Most tests prepare
 * the server below base, run a task, and then compare the recorder's events, the planned
 * sub-tasks, the files on disk or the requests sent. Because requests and faults are kept by the
 * shared emulator, tests that count requests clear them after their preparation. Not-found is
 * treated apart from failure throughout: copying, folder and object tasks finish without a result,
 * while the task that turns an id into an address fails.
 */
#include "davclient/tasks/GetDavObjectTask.h"
#include "davclient/tasks/GetFolderContentsTask.h"
#include "davclient/tasks/GetFolderTask.h"
#include "davclient/tasks/IDtoURLTask.h"

#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/RefreshManager.h"
#include "support/TempDir.h"
#include "support/client/ServerSession.h"

#include "common/FileInfo.h"
#include "common/System.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"

#include <cryptopp/filters.h>
#include <gmock/gmock.h>

using namespace VelLox;
using namespace VelLox::DavClient;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using VelLox::Test::Emulator;
using VelLox::Test::readFile;
using VelLox::Test::TempDir;

namespace {

namespace Names = WebDAV::PropertyNames;

class FolderReadingTaskTest : public VelLox::Test::ServerSession
{
protected:
    FolderReadingTaskTest() : ServerSession(documentTasks()) {}
    // The sub-tasks' descriptions, with the local folder's path cut to what lies below `local`.
    static std::vector<std::string> plan(const GetFolderContentsTask& task, const FileName& local)
    {
        std::vector<std::string> lines;
        for (const auto& sub : task.getTasks()) {
            std::string text = sub->getDescription();
            // Replaces the temporary folder's path, which differs from run to run, by a fixed
            // word. Descriptions without the path, such as "Downloading d.txt", pass through
            // unchanged.
            if (const auto at = text.find(local.str()); at != std::string::npos)
                text.replace(at, local.str().size(), "<local>");
            lines.push_back(text);
        }
        return lines;
    }

    // Takes a path below base, written with a trailing slash.
    void mkcol(const std::string& relative)
    {
        ClientMKCOL::send(client->getConnection(), url(base + relative));
    }

    // Serves documents and folders alike; the caller picks the property, DocumentID for the one
    // and FolderID for the other.
    std::string id(const std::shared_ptr<DavObject>& object, const std::string& name)
    {
        return object->getPropertyString(name);
    }
};

TEST_F(FolderReadingTaskTest, TreeIsCopiedDepthFirstWithFolderBeforeItsDocuments)
{
    put("d.txt", "dee");
    mkcol("B/");
    put("B/e.txt", "eee");
    TempDir dir;
    const FileName local((dir.path() / "A").string());
    auto task = GetFolderContentsTask::create(client, collection(base), local);

    run(task);

    EXPECT_EQ(recorder->events().back(), "complete");
    // The order matters: a folder must exist locally before its files are written, and the
    // folder's own documents come before its subfolder B.
    EXPECT_THAT(plan(*task, local), ElementsAre("Create Folder: <local>", "Downloading d.txt",
                                                "Create Folder: <local>/B", "Downloading e.txt"));
    EXPECT_EQ(readFile(local.str() + "/d.txt"), "dee");
    EXPECT_EQ(readFile(local.str() + "/B/e.txt"), "eee");
}

TEST_F(FolderReadingTaskTest, OnlyMissingOrChangedDocumentsAreDownloaded)
{
    put("one.txt", "1");
    put("two.txt", "2");
    put("three.txt", "3");
    TempDir dir;
    const FileName local((dir.path() / "copy").string());
    run(GetFolderContentsTask::create(client, collection(base), local));
    // Removes one file from a complete copy, so the second run has one reason to download.
    System::deleteFile(FileName(local.str() + "/two.txt"));
    s_emulator->clearRequests();

    auto again = GetFolderContentsTask::create(client, collection(base), local);
    run(again);

    // The folder step is planned although the folder is already there; the two untouched documents
    // are neither planned nor requested.
    EXPECT_THAT(plan(*again, local), ElementsAre("Create Folder: <local>", "Downloading two.txt"));
    EXPECT_THAT(sent(), ElementsAre("GET " + served("two.txt")));
}

TEST_F(FolderReadingTaskTest, ServerNamesStayInsideTheLocalFolder)
{
    auto listed = collection(base);
    // Names no real folder listing should hold, kept in the freshly read cached folder.
    listed->createDocument("../escape.txt");
    listed->createCollection("..")->setChildUpdateDone();
    TempDir dir;
    const FileName local((dir.path() / "copy").string());
    // The server has no document of the invented name, so a forced 200 lets its download go
    // through and the local name can be examined.
    Emulator::Fault ok = fault("status", "GET", "", 200);
    ok.times = 0;
    s_emulator->addFault(ok);

    run(GetFolderContentsTask::create(client, listed, local));

    EXPECT_EQ(recorder->events().back(), "complete");
    // The slash becomes %2F, which turns "../escape.txt" into one plain file name inside the copy.
    // A name that is just ".." has its dots encoded instead, giving %2E%2E.
    EXPECT_TRUE(System::isFile(FileName(local.str() + "/..%2Fescape.txt")));
    EXPECT_TRUE(System::isDir(FileName(local.str() + "/%2E%2E")));
    // Where the unencoded name would have led: "copy/../escape.txt" is the file beside the copy.
    EXPECT_FALSE(FileInfo(FileName((dir.path() / "escape.txt").string())).exists());
}

TEST_F(FolderReadingTaskTest, EmptyFolderPlansOnlyItsLocalFolder)
{
    TempDir dir;
    const FileName local((dir.path() / "empty").string());
    auto task = GetFolderContentsTask::create(client, collection(base), local);

    run(task);

    EXPECT_THAT(plan(*task, local), ElementsAre("Create Folder: <local>"));
    EXPECT_TRUE(System::isDir(local));
}

TEST_F(FolderReadingTaskTest, MissingPathCompletesWithNothingDone)
{
    TempDir dir;
    const FileName local((dir.path() / "nothing").string());
    auto task = GetFolderContentsTask::create(client, UrlName(base + "nowhere/"), local);

    // A missing folder is no error: progress runs to its end and the task completes. Callers can
    // tell this from a real copy only by folderFound().
    EXPECT_THAT(record(task)->events(), ElementsAre("progress 0/100", "progress 100/100", "complete"));

    EXPECT_THAT(task->getTasks(), IsEmpty());
    EXPECT_FALSE(FileInfo(local).exists());
    EXPECT_FALSE(task->folderFound());
}

// A folder its parent lists whose own listing is refused or gone is as absent as one never listed; a
// server failure still fails the task.
TEST_F(FolderReadingTaskTest, ForbiddenOrGoneListingEndsQuietlyAsNotFound)
{
    mkcol("locked/");
    put("locked/inside.txt", "inside");
    const struct
    {
        int status;
        // True only for 500: the other three statuses mean that the folder can't be seen, which
        // ends the task without an error.
        bool fails;
    } cases[] = {{403, false}, {404, false}, {410, false}, {500, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // A new folder for each case, so a file left by one could not show up in the next.
        TempDir dir;
        const FileName local((dir.path() / "copy").string());
        ASSERT_TRUE(collection(base + "locked/"));
        s_emulator->clearFaults();
        addFault("status", "PROPFIND", base + "locked/", c.status, 0);
        auto task = GetFolderContentsTask::create(client, UrlName(base + "locked/"), local);
        task->setTimeout(0);

        const auto events = record(task)->events();

        // The search from position 0 tests whether the last event begins with "error"; the result
        // is then compared with what the case expects.
        EXPECT_EQ(events.back().rfind("error", 0) == 0, c.fails) << events.back();
        // Holds for the 500 as well, so a false answer alone doesn't say whether the folder is
        // missing or the server failed.
        EXPECT_FALSE(task->folderFound());
        EXPECT_FALSE(FileInfo(FileName(local.str() + "/inside.txt")).exists());
    }
    s_emulator->clearFaults();
    // With the faults gone the same path is found, so the earlier refusals are not remembered by
    // the client.
    auto task = GetFolderContentsTask::create(client, UrlName(base + "locked/"), FileName());
    run(task);
    EXPECT_TRUE(task->folderFound());
}

TEST_F(FolderReadingTaskTest, PathTaskFindsFolderAndTakesItsWorkingPath)
{
    put("d.txt", "dee");
    // An empty local name makes the task use the client's own working path for the folder, which
    // is where getLocalPath() looks below.
    auto task = GetFolderContentsTask::create(client, UrlName(base), FileName());

    run(task);

    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_EQ(readFile(client->getLocalPath(document("d.txt")).str()), "dee");
}

TEST_F(FolderReadingTaskTest, FailedDownloadEndsTheTaskWithItsError)
{
    put("a.txt", "a");
    put("b.txt", "b");
    TempDir dir;
    const FileName local((dir.path() / "copy").string());
    s_emulator->addFault(fault("status", "GET", base + "a.txt", 500));

    run(GetFolderContentsTask::create(client, collection(base), local));

    const auto events = recorder->events();
    // Compares only the kind of event and the code; the message after it is left open.
    EXPECT_EQ(events.back().substr(0, 8), "error 2 ");
    // The failed download is a sub-task of the copy, yet the monitor must hear of the failure just
    // once.
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const auto& e) { return e.rfind("error", 0) == 0; }),
        1);
    // Shows that the remaining download is dropped once a.txt has failed.
    EXPECT_FALSE(FileInfo(FileName(local.str() + "/b.txt")).exists());
}

TEST_F(FolderReadingTaskTest, DescriptionsAndNames)
{
    mkcol("Images/");
    auto images = collection(base + "Images/");
    // None of these tasks is run; only their texts are compared. The description uses the last
    // part of the path, however the folder was given, while toString() shows the full address for
    // a folder object and the bare path for a path.
    auto fromFolder = GetFolderContentsTask::create(client, images, FileName("/tmp/x"));
    auto fromPath =
        GetFolderContentsTask::create(client, UrlName("/VelLoxConfig/Images/"), FileName("/tmp/x"));
    auto fromNothing = GetFolderContentsTask::create(client, UrlName(), FileName("/tmp/x"));

    EXPECT_EQ(fromFolder->getDescription(), "Preparing your workspace Images");
    EXPECT_EQ(fromPath->getDescription(), "Preparing your workspace Images");
    EXPECT_EQ(fromFolder->toString(), "Get \"" + client->getUrl(images).toString() + "\"");
    EXPECT_EQ(fromPath->toString(), "Get \"/VelLoxConfig/Images/\"");
    // An empty path leaves nothing to quote, so a general text takes its place.
    EXPECT_EQ(fromNothing->toString(), "Get Folder Contents");
    // A null client is refused on creation, not first when the task runs.
    EXPECT_THROW(GetFolderContentsTask::create(nullptr, UrlName("/"), FileName()), Exception);
}

TEST_F(FolderReadingTaskTest, FolderTaskHandsFolderOrNothingToItsCallback)
{
    mkcol("Sub/");
    std::vector<std::shared_ptr<DavCollection>> found;
    // Collects by reference, which works because run() returns only after the task has finished.
    auto callback = [&found](const std::shared_ptr<DavCollection>& f) { found.push_back(f); };

    run(GetFolderTask::create(client, UrlName(base + "Sub/"), callback));
    run(GetFolderTask::create(client, UrlName(base + "Missing/"), callback));

    // The callback is called for the missing folder too, with a null pointer, so callers must
    // check it.
    ASSERT_EQ(found.size(), 2u);
    ASSERT_TRUE(found[0]);
    EXPECT_EQ(found[0]->getBaseFilename(), "Sub");
    EXPECT_FALSE(found[1]);
}

TEST_F(FolderReadingTaskTest, ObjectIsFoundByIdOrElseByPath)
{
    mkcol("Sub/");
    auto doc = put("d.txt", "dee");
    const std::string documentId = id(doc, Names::DocumentID);
    const std::string folderId = id(collection(base + "Sub/"), Names::FolderID);

    // An empty expectName means that no object is expected.
    struct Case
    {
        std::string id, path, expectName;
        bool folder;
    } cases[] = {
        {documentId, "/nowhere", "d.txt", false},       {folderId, "/nowhere", "Sub", true},
        {"no-such-id", base + "d.txt", "d.txt", false}, {"", base + "Sub/", "Sub", true},
        {"", base + "missing.txt", "", false},
    };
    for (const auto& c : cases) {
        auto task = GetDavObjectTask::create(client, c.id, UrlName(c.path));
        run(task);
        auto object = task->getDavObject();
        if (c.expectName.empty()) {
            EXPECT_FALSE(object) << c.path;
            continue;
        }
        ASSERT_TRUE(object) << c.id << " " << c.path;
        EXPECT_EQ(object->getBaseFilename(), c.expectName);
        EXPECT_EQ(object->isCollection(), c.folder);
    }
}

TEST_F(FolderReadingTaskTest, ServerErrorOfIdLookupFailsObjectTask)
{
    // The path given below exists, so an empty result shows that a server error ends the task and
    // doesn't fall back to the path as an unknown id would.
    s_emulator->addFault(fault("status", "GUIDTOURL", "", 500));
    auto task = GetDavObjectTask::create(client, "some-id", UrlName(base));

    run(task);

    EXPECT_EQ(recorder->events().back().substr(0, 8), "error 2 ");
    EXPECT_FALSE(task->getDavObject());
}

TEST_F(FolderReadingTaskTest, IdLookupSendsTheIdAsTargetAndTellsUnknownIds)
{
    auto doc = put("d.txt", "dee");
    const std::string documentId = id(doc, Names::DocumentID);
    // Preparing the document sent requests of its own; without this, front() below would not be
    // the id lookup.
    s_emulator->clearRequests();

    EXPECT_EQ(Net::URL(urlFromVelLoxID(client, documentId)).getPath(), served("d.txt"));
    // An unknown id gives an empty string, whereas the server error below throws, so callers can
    // tell the two apart.
    EXPECT_EQ(urlFromVelLoxID(client, "no-such-id"), "");
    s_emulator->addFault(fault("status", "GUIDTOURL", "", 500));
    EXPECT_THROW(urlFromVelLoxID(client, documentId), Net::HttpResponseException);

    const auto requests = s_emulator->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, "GUIDTOURL");
    // The target is the bare id, with no slash before it.
    EXPECT_EQ(requests.front().target, documentId);
    EXPECT_EQ(requests.front().body, "");
}

TEST_F(FolderReadingTaskTest, IdLookupPercentEncodesTheIdInTheTarget)
{
    s_emulator->clearRequests();
    EXPECT_EQ(urlFromVelLoxID(client, "no such/id?x#y"), "");
    const auto requests = s_emulator->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "GUIDTOURL");
    // Left as they are, "/" would split the id, "?" would begin a query and "#" a fragment. The
    // space becomes %20 and the others %2f, %3f and %23, with lower-case hex digits.
    EXPECT_EQ(requests.back().target, "no%20such%2fid%3fx%23y");
}

TEST_F(FolderReadingTaskTest, IdToUrlTaskFailsForUnknownIdWithOneHttpError)
{
    auto doc = put("d.txt", "dee");
    auto known = std::make_shared<IDtoURLTask>(client, id(doc, Names::DocumentID));
    run(known);
    EXPECT_EQ(known->getUrl().getPath(), served("d.txt"));
    EXPECT_EQ(known->toString(), "IDtoURL");

    // The fixture's recorder already holds the events of the first task, so counting errors needs
    // a fresh one, and the steps of run() are done by hand.
    auto recorderOfUnknown = std::make_shared<DavClient::Test::TaskRecorder>();
    auto unknown = std::make_shared<IDtoURLTask>(client, "no-such-id");
    unknown->addMonitor(recorderOfUnknown);
    client->addTask(unknown);
    client->waitAll();
    const auto events = recorderOfUnknown->events();
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const auto& e) { return e.rfind("error", 0) == 0; }),
        1);
    // Unlike urlFromVelLoxID(), which returns an empty string, the task reports an unknown id as
    // an HTTP error.
    EXPECT_EQ(recorderOfUnknown->lastError().m_code, HttpError);
    EXPECT_EQ(unknown->getID(), "no-such-id");
}

TEST_F(FolderReadingTaskTest, NotConnectedClientFailsFolderAndObjectTasks)
{
    auto offline = WebDavClient::create(WebDavClient::KeepLocalFiles);
    // Names the server and the user but sends no login, so the client counts as not connected.
    offline->setConnection(url("/"), "alice", "alice", false);
    std::vector<std::shared_ptr<MonitoredTask>> tasks = {
        GetFolderTask::create(offline, UrlName("/Contents/"), [](const auto&) {}),
        GetDavObjectTask::create(offline, "", UrlName("/Contents/")),
    };
    for (const auto& task : tasks) {
        auto monitor = std::make_shared<DavClient::Test::TaskRecorder>();
        task->addMonitor(monitor);
        // Calls execute() directly and not through the client's queue, so the exception reaches
        // the test; the monitor must still have been told of the error.
        EXPECT_THROW(task->execute(), NotConnectedException);
        EXPECT_EQ(monitor->events().back(), "error 1 Not connected to server");
    }
}

} // namespace
