// Copies (with all versions, latest only) and moves between two folders: the request each sends, the
// cache after success, and the re-reads each refusal status calls for.
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/RefreshManager.h"
#include "support/client/ServerSession.h"

#include "davclient/tasks/CopyTask.h"
#include "davclient/tasks/MoveTask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <mutex>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

using TaskFactory = std::function<std::shared_ptr<MonitoredTask>(const std::shared_ptr<WebDavClient>&,
                                                                 const std::shared_ptr<DavObject>&,
                                                                 const std::shared_ptr<DavCollection>&)>;

// Gives the tests a source and a destination folder on the server, and two helpers: one records
// how cached objects look while a folder is re-read, the other checks which re-reads follow a
// refused request.
class CopyMoveTaskTest : public VelLox::Test::ServerSession
{
protected:
    CopyMoveTaskTest() : ServerSession(namespaceTasks()) {}
    void SetUp() override
    {
        // The base set-up goes first because the two folders are created through the session it
        // prepares.
        ServerSession::SetUp();
        mkcol(base + "src/");
        mkcol(base + "dst/");
    }

    // What `describe` says of each object every time `folder` is read again, collected in `seen`: the state
    // in which a row listed from the cache between the move and the destination's re-read shows them.
    struct Sightings
    {
        // Guards `seen`, which the listener fills and the test body reads; the listener may run on
        // another thread than the test.
        std::mutex mutex;
        std::vector<std::string> seen;
    };
    boost::signals2::connection watchReReads(const std::shared_ptr<DavCollection>& watched,
                                             const std::vector<std::shared_ptr<DavObject>>& objects,
                                             std::function<std::string(const DavObject&)> describe,
                                             Sightings& sightings)
    {
        // The watched folder, the objects and `describe` are copied into the listener, but
        // `sightings` is held by reference. The caller must remove the returned connection before
        // its Sightings goes out of scope.
        return client->addListener(
            [=, &sightings](const std::shared_ptr<DavObject>& object, const DavClientException&) {
                // Compared by identity, so re-reads of other folders add nothing to the list.
                if (object != watched)
                    return;
                std::lock_guard lock(sightings.mutex);
                // One re-read adds one entry per object, in the order of `objects`. Two watched
                // objects and two re-reads therefore give four entries.
                for (const auto& moved : objects)
                    sightings.seen.push_back(describe(*moved));
            });
    }

    // The request of each refusal is answered with the status; `conflict` is what a 409 re-reads.
    void expectRefusalReReads(const TaskFactory& make, const std::string& method,
                              const std::string& faultPath, const std::vector<std::string>& conflict)
    {
        // The caller must already have uploaded `doc.txt` to the source folder, since it is looked
        // up there for each status.
        const std::string src = base + "src/", dst = base + "dst/", doc = src + "doc.txt";
        struct Case
        {
            int status;
            // The requests expected after the refused one, in this order. They go where the cache
            // may be out of date: 404 means the source is gone, so the source folder is listed
            // again; 412 means the target name is taken, so the destination is; 423 means a lock,
            // so the document itself is read. A 500 tells nothing, so both folders are listed.
            std::vector<std::string> reReads;
        } cases[] = {
            {403, {properties(src), properties(dst)}},
            {404, {children(src)}},
            {409, conflict},
            {412, {children(dst)}},
            {423, {properties(doc)}},
            {500, {children(src), children(dst)}},
        };
        for (const auto& c : cases) {
            // A new recorder per status keeps lastError from showing the error of the case before.
            recorder = std::make_shared<DavClient::Test::TaskRecorder>();
            const auto object = document(src, "doc.txt");
            const auto destination = folder(dst);
            // The fault is tied to one method and path, so the re-reads that follow with other
            // methods get real answers. It is set after the look-ups and just before the run.
            addFault("status", method, faultPath, c.status);
            run(make(client, object, destination));
            EXPECT_EQ(recorder->lastError().m_code, HttpError) << c.status;
            auto requests = sent();
            // Stops here on an empty list, as front() and erase() below need at least one request.
            ASSERT_FALSE(requests.empty()) << c.status;
            EXPECT_EQ(requests.front().substr(0, method.size()), method) << c.status;
            // The refused request is checked by its method alone and then dropped, so that the
            // rest can be compared exactly with the re-reads.
            requests.erase(requests.begin());
            EXPECT_EQ(requests, c.reReads) << c.status;
            // A refused task must leave the object under its old parent. For a move this shows
            // that relinking waits for the server's success.
            EXPECT_EQ(object->getParent(), folder(src)) << c.status;
        }
    }
};

TEST_F(CopyMoveTaskTest, DeepCopyPutsTheTargetUnderVersionControlFromTheSource)
{
    upload(base + "src/doc.txt", "one");
    // The second upload between checkout and checkin makes a second version. The source then has
    // two, which is the count the copy must show at the end.
    checkout(base + "src/doc.txt");
    upload(base + "src/doc.txt", "two");
    ClientCHECKIN::send(client->getConnection(), url(base + "src/doc.txt"));
    const auto doc = document(base + "src/", "doc.txt");
    const auto dst = folder(base + "dst/");
    const auto task = DeepCopyTask::create(client, doc, dst);
    EXPECT_EQ(task->getDescription(), "Copying doc.txt");
    EXPECT_EQ(task->getFullDescription(false), "Copy all versions of " +
                                                   url(base + "src/doc.txt").toString() + " to " +
                                                   url(base + "dst/").toString());
    EXPECT_EQ(task->toString(), "DeepCopy \"" + url(base + "src/doc.txt").toString() + "\" to \"" +
                                    url(base + "dst/").toString() + "\"");

    run(task);
    EXPECT_EQ(recorder->events().back(), "complete");
    // The request goes to the address that is to be created, not to the source; the source is
    // named in the request body. The destination is then listed again so that the new document
    // enters the cache.
    EXPECT_EQ(sent(), (std::vector<std::string>{"VERSION-CONTROL " + target(base + "dst/doc.txt"),
                                                children(base + "dst/")}));
    EXPECT_NE(last("VERSION-CONTROL").body.find(url(base + "src/doc.txt").toString()), std::string::npos);
    const auto copy = dst->findDocumentByName("doc.txt");
    ASSERT_TRUE(copy);
    // Listing the folder brings in the document but not its history, so the versions are fetched
    // separately before they are counted.
    client->getRefreshManager()->runVersionsUpdate(copy, 0);
    EXPECT_EQ(copy->getChildCount(), 2u);
}

TEST_F(CopyMoveTaskTest, ShallowCopyOfAFolderNeverOverwrites)
{
    mkcol(base + "src/Projects/");
    upload(base + "src/Projects/a.txt");
    const auto projects = folder(base + "src/")->findCollectionByName("Projects");
    const auto dst = folder(base + "dst/");
    const auto task = ShallowCopyTask::create(client, projects, dst);
    EXPECT_EQ(task->getFullDescription(false), "Copy latest versions of " +
                                                   url(base + "src/Projects/").toString() + " to " +
                                                   url(base + "dst/").toString());
    EXPECT_EQ(task->toString(), "ShallowCopy \"" + url(base + "src/Projects/").toString() + "\" to \"" +
                                    url(base + "dst/").toString() + "\"");

    run(task);
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"COPY " + target(base + "src/Projects/"), children(base + "dst/")}));
    const auto copy = last("COPY");
    // The header names the full target, made of the destination folder and the source's own name,
    // and keeps the closing slash of a folder.
    EXPECT_EQ(copy.header("Destination"), url(base + "dst/Projects/").toString());
    // "F" tells the server to refuse with 412 rather than replace something that already has the
    // target name.
    EXPECT_EQ(copy.header("Overwrite"), "F");
    EXPECT_TRUE(dst->findCollectionByName("Projects"));

    // A second copy meets the first: the server refuses, the destination is re-read.
    recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    // The same copy again now meets a taken name. The re-read of the destination alone matches the
    // 412 row of expectRefusalReReads.
    run(ShallowCopyTask::create(client, projects, dst));
    EXPECT_EQ(recorder->lastError().m_code, HttpError);
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"COPY " + target(base + "src/Projects/"), children(base + "dst/")}));
}

TEST_F(CopyMoveTaskTest, CopyRefusalsReReadByStatus)
{
    upload(base + "src/doc.txt");
    const std::vector<std::string> bothFolders{properties(base + "src/"), properties(base + "dst/")};
    // The faults sit on different paths because the two copies address different resources: the
    // deep copy sends its request to the target, the shallow one to the source. Their re-reads are
    // the same for each status, including 409.
    expectRefusalReReads(&DeepCopyTask::create, "VERSION-CONTROL", base + "dst/doc.txt", bothFolders);
    expectRefusalReReads(&ShallowCopyTask::create, "COPY", base + "src/doc.txt", bothFolders);
}

TEST_F(CopyMoveTaskTest, MoveRelinksTheCachedObjectAndReReadsBothFolders)
{
    upload(base + "src/doc.txt");
    const auto src = folder(base + "src/");
    const auto doc = src->findDocumentByName("doc.txt");
    const auto dst = folder(base + "dst/");
    const auto task = MoveTask::create(client, doc, dst);
    EXPECT_EQ(task->getDescription(), "Moving doc.txt");
    EXPECT_EQ(task->getFullDescription(false),
              "Move " + url(base + "src/doc.txt").toString() + " to " + url(base + "dst/").toString());
    EXPECT_EQ(task->toString(), "Move \"" + url(base + "src/doc.txt").toString() + "\" to \"" +
                                    url(base + "dst/").toString() + "\"");

    run(task);
    EXPECT_EQ(recorder->events().back(), "complete");
    // The source is listed before the destination. Other tests here rely on this order to look at
    // the cache between the two.
    EXPECT_EQ(sent(), (std::vector<std::string>{"MOVE " + target(base + "src/doc.txt"),
                                                children(base + "src/"), children(base + "dst/")}));
    const auto move = last("MOVE");
    EXPECT_EQ(move.header("Destination"), url(base + "dst/doc.txt").toString());
    EXPECT_EQ(move.header("Overwrite"), "F");
    // The document must be gone from the old folder's cache and present in the new one under the
    // server's new address.
    EXPECT_FALSE(src->findDocumentByName("doc.txt"));
    const auto moved = dst->findDocumentByName("doc.txt");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->getUrl(), url(base + "dst/doc.txt"));
}

TEST_F(CopyMoveTaskTest, FolderMovesIntoTheTrashAndBackOut)
{
    mkcol(base + "src/Old/");
    upload(base + "src/Old/a.txt");
    const auto src = folder(base + "src/");
    const auto old = src->findCollectionByName("Old");
    // The trash lies outside the test's own base folder, so this move also crosses between two
    // separate branches of the tree.
    const auto trash = folder("/Trash/alice/");

    run(MoveTask::create(client, old, trash));
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_EQ(last("MOVE").header("Destination"), url("/Trash/alice/Old/").toString());
    EXPECT_FALSE(src->findCollectionByName("Old"));
    ASSERT_TRUE(trash->findCollectionByName("Old"));

    recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    // The folder is taken from the cached trash, so the move back starts from whatever address the
    // first move left on it.
    run(MoveTask::create(client, trash->findCollectionByName("Old"), src));
    EXPECT_EQ(recorder->events().back(), "complete");
    // The request is addressed to the place in the trash, which shows that the cached object no
    // longer carries its old address.
    EXPECT_EQ(last("MOVE").target, target("/Trash/alice/Old/"));
    EXPECT_EQ(last("MOVE").header("Destination"), url(base + "src/Old/").toString());
    const auto restored = src->findCollectionByName("Old");
    ASSERT_TRUE(restored);
    // The folder is read at its old place to show that its content came back along with it.
    EXPECT_TRUE(folder(base + "src/Old/")->findDocumentByName("a.txt"));
}

// What a moved folder holds is at its new address as soon as the move is done, before the re-reads reach
// the destination: its rows may be listed and acted on from the cache in between. The old parent's
// re-read comes first, the destination's after it.
TEST_F(CopyMoveTaskTest, MovedFolderAndWhatItHoldsTakeTheirNewAddressesAtOnce)
{
    mkcol(base + "src/Old/");
    mkcol(base + "src/Old/Sub/");
    upload(base + "src/Old/a.txt");
    upload(base + "src/Old/Sub/b.txt");
    const auto src = folder(base + "src/");
    const auto old = src->findCollectionByName("Old");
    ASSERT_TRUE(old);
    // Called for its effect on the cache, with the result unused: the folder's children must be
    // known before `a` can be found in it. The next line does the same for the nested folder.
    folder(base + "src/Old/");
    const auto sub = folder(base + "src/Old/Sub/");
    const auto a = old->findDocumentByName("a.txt");
    const auto b = sub->findDocumentByName("b.txt");
    // Without both documents in the cache the descriptions below would use null pointers, so the
    // test stops here.
    ASSERT_TRUE(a && b);
    const auto dst = folder(base + "dst/");

    Sightings sightings;
    // The source is watched because it is re-read first. At that moment the destination has not
    // been listed, so new addresses can only come from the move itself.
    const auto listening = watchReReads(
        src, {old, sub, a, b}, [](const DavObject& moved) { return moved.getUrl().getPath(); }, sightings);
    run(MoveTask::create(client, old, dst));
    // Removed before `sightings` is read, and before it goes out of scope while the listener still
    // refers to it.
    client->removeListener(listening);
    EXPECT_EQ(recorder->events().back(), "complete");
    std::lock_guard lock(sightings.mutex);
    // Four entries for four objects also mean that the source was re-read exactly once. The nested
    // folder and its document must have changed as well, not just the folder that was moved.
    EXPECT_EQ(sightings.seen, (std::vector<std::string>{url(base + "dst/Old/").getPath(),
                                                        url(base + "dst/Old/Sub/").getPath(),
                                                        url(base + "dst/Old/a.txt").getPath(),
                                                        url(base + "dst/Old/Sub/b.txt").getPath()}));
}

// Under another name, as a restore onto a taken name does: the one already there is untouched, and the moved
// object bears its new name and address as soon as the move is done, before the destination is read again.
TEST_F(CopyMoveTaskTest, MoveUnderAnotherNameLeavesTheNamesakeAlone)
{
    // The two contents tell the files apart later, when both lie in the destination under
    // different names.
    upload(base + "src/doc.txt", "moving");
    upload(base + "dst/doc.txt", "staying");
    mkcol(base + "src/Old/");
    mkcol(base + "dst/Old/");
    const auto src = folder(base + "src/");
    const auto dst = folder(base + "dst/");
    const auto doc = src->findDocumentByName("doc.txt");
    const auto old = src->findCollectionByName("Old");
    ASSERT_TRUE(doc && old);

    Sightings sightings;
    const auto listening = watchReReads(
        src, {doc, old},
        [](const DavObject& moved) { return moved.getBaseFilename() + " " + moved.getUrl().getPath(); },
        sightings);
    run(MoveTask::createUnderName(client, doc, dst, "doc 2.txt"));
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_EQ(last("MOVE").header("Destination"), url(base + "dst/doc 2.txt").toString());
    recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    // The new name is given without a slash; the Destination header must still end in one because
    // the object is a folder.
    run(MoveTask::createUnderName(client, old, dst, "Old 2"));
    client->removeListener(listening);
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_EQ(last("MOVE").header("Destination"), url(base + "dst/Old 2/").toString());
    {
        std::lock_guard lock(sightings.mutex);
        // Two objects and at least one re-read for each of the two moves give four entries or
        // more.
        ASSERT_GE(sightings.seen.size(), 4u);
        // During the first move the folder has not moved yet, so only the document's entry is
        // checked there. The folder's new name and address are read from the last entry, written
        // in the final re-read.
        EXPECT_EQ(sightings.seen[0], "doc 2.txt " + url(base + "dst/doc 2.txt").getPath());
        EXPECT_EQ(sightings.seen.back(), "Old 2 " + url(base + "dst/Old 2/").getPath());
    }
    const auto onServer = [](const std::string& path) {
        // The leading slash is cut off, so "/a/b" is appended as "a/b". Joining an absolute path
        // with std::filesystem would replace the repository path instead of extending it.
        return s_emulator->repository() / "tree" / path.substr(1);
    };
    const auto contentOf = [&onServer](const std::string& path) {
        // Binary mode keeps line endings as they are, so the text compares byte for byte.
        std::ifstream in(onServer(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(contentOf(base + "dst/doc.txt"), "staying");
    EXPECT_EQ(contentOf(base + "dst/doc 2.txt"), "moving");
    // The namesake folder is still in the destination, while the source folder has left its old
    // place on the server's disk.
    EXPECT_TRUE(std::filesystem::is_directory(onServer(base + "dst/Old/")));
    EXPECT_FALSE(std::filesystem::exists(onServer(base + "src/Old/")));
}

TEST_F(CopyMoveTaskTest, MoveOntoAnExistingNameIsRefusedAndNothingIsOverwritten)
{
    upload(base + "src/doc.txt", "moving");
    upload(base + "dst/doc.txt", "staying");
    const auto doc = document(base + "src/", "doc.txt");
    run(MoveTask::create(client, doc, folder(base + "dst/")));
    EXPECT_EQ(recorder->lastError().m_code, HttpError);
    // Only the destination is listed again, as for 412: the taken name there is what the cache may
    // have missed.
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"MOVE " + target(base + "src/doc.txt"), children(base + "dst/")}));
    EXPECT_EQ(doc->getParent(), folder(base + "src/"));
}

TEST_F(CopyMoveTaskTest, MoveRefusalsReReadByStatus)
{
    upload(base + "src/doc.txt");
    // On 409 a move lists the children of both folders, where the copies read the two folders'
    // properties.
    expectRefusalReReads(&MoveTask::create, "MOVE", base + "src/doc.txt",
                         {children(base + "src/"), children(base + "dst/")});
}

TEST_F(CopyMoveTaskTest, NotConnectedFailsBeforeAnyRequest)
{
    // A separate client that is not connected, so that the fixture's own connection stays as it
    // is. Its document and folder are made from their paths.
    auto offline = WebDavClient::create(WebDavClient::NoLocalFiles);
    offline->setConnection(url("/"), "alice", "alice", false);
    const auto doc = offline->getDocument(base + "src/doc.txt");
    const auto dst = offline->getCollection(base + "dst/");
    // Drops the requests of the set-up, so the check at the end covers the three tasks alone.
    s_emulator->clearRequests();
    for (const TaskFactory& make :
         std::vector<TaskFactory>{&DeepCopyTask::create, &ShallowCopyTask::create, &MoveTask::create}) {
        recorder = std::make_shared<DavClient::Test::TaskRecorder>();
        auto task = make(offline, doc, dst);
        // The steps are done by hand here because the tasks must be queued on the offline client,
        // and waitAll must return before the events are read.
        task->addMonitor(recorder);
        offline->addTask(task);
        offline->waitAll();
        EXPECT_EQ(recorder->events().back(), "error 1 Not connected to server") << task->toString();
    }
    EXPECT_TRUE(sent().empty());
    offline->closedown();
}

} // namespace
