// Removal against the emulator: the delete-right test before anything is sent, the request sequence and
// the re-reads that follow success and refusal, and the folder removed only when found empty.
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/RefreshManager.h"
#include "support/client/ServerSession.h"

#include "davclient/tasks/RemoveTask.h"

#include <gtest/gtest.h>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

// Runs removal tasks in a session on the emulator. run() takes the task to its end, the recorder
// keeps what the task told its monitor, and sent() gives the requests. The expected lists hold
// only what the run itself causes, not the uploads and folder reads made before it.
class RemoveTaskTest : public VelLox::Test::ServerSession
{
protected:
    RemoveTaskTest() : ServerSession(namespaceTasks()) {}
};

TEST_F(RemoveTaskTest, RefusedWithoutTheDeleteRightBeforeAnyRequest)
{
    upload(base + "held.txt");
    // The checkout comes before the document is read, so the cached object already shows it when
    // the task tests the delete right.
    checkout(base + "held.txt");
    const auto held = document(base, "held.txt");
    const auto config = folder("/VelLoxConfig/");
    const auto ownHome = folder("/Home/alice/");
    struct Case
    {
        const char* what;
        std::shared_ptr<DavObject> object;
    } cases[] = {{"root", client->getRoot()},
                 {"configuration folder", config},
                 {"own home folder", ownHome},
                 {"checked-out document", held}};
    for (const auto& c : cases) {
        // A new recorder for each case, so that back() can't show the outcome of the case before.
        recorder = std::make_shared<DavClient::Test::TaskRecorder>();
        run(RemoveTask::create(client, c.object));
        EXPECT_EQ(recorder->events().back(), "error 6 Permission denied to delete") << c.what;
        // Nothing sent means the right is judged from the cached object alone; the server is not
        // asked.
        EXPECT_TRUE(sent().empty()) << c.what;
    }
}

TEST_F(RemoveTaskTest, DocumentLeavesItsFolderAndTheFolderIsReRead)
{
    upload(base + "gone.txt");
    // A second document shows that the re-read drops only the one that was deleted.
    upload(base + "kept.txt");
    const auto parent = folder(base);
    // Taken from the same parent object that is checked later, and held here so that the document
    // outlives its removal from the folder.
    const auto gone = parent->findDocumentByName("gone.txt");
    const auto task = RemoveTask::create(client, gone);
    EXPECT_EQ(task->getDescription(), "Deleting gone.txt");
    EXPECT_EQ(task->toString(), "Remove \"" + url(base + "gone.txt").toString() + "\"");

    run(task);
    EXPECT_EQ(recorder->events().back(), "complete");
    // Exactly one DELETE, then one read of the parent's children; the order matters, as a read
    // made first would still list the document.
    EXPECT_EQ(sent(), (std::vector<std::string>{"DELETE " + target(base + "gone.txt"), children(base)}));
    EXPECT_FALSE(parent->findDocumentByName("gone.txt"));
    EXPECT_TRUE(parent->findDocumentByName("kept.txt"));
    // The object still exists because this test holds it, but it has lost its link to the folder.
    EXPECT_FALSE(gone->getParent());
}

TEST_F(RemoveTaskTest, VersionDeletedByItsUrlThenTheVersionListIsReRead)
{
    upload(base + "two.txt", "first");
    checkout(base + "two.txt");
    upload(base + "two.txt", "second");
    // Upload, checkout, second upload and checkin, in this order, leave the document with two
    // versions on the server.
    ClientCHECKIN::send(client->getConnection(), url(base + "two.txt"));
    const auto doc = document(base, "two.txt");
    // The version list has to be read first: the versions are the document's children in the
    // cache, and getVersion(0) takes from them.
    client->getRefreshManager()->runVersionsUpdate(doc, 0);
    ASSERT_EQ(doc->getChildCount(), 2u);
    const auto first = doc->getVersion(0);
    // The target is worked out before the run, while the version still belongs to the document.
    const auto versionTarget = client->getUrl(first).getPathAndParameters();

    run(RemoveTask::create(client, first));
    EXPECT_EQ(recorder->events().back(), "complete");
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "DELETE " + versionTarget);
    // After a version goes, the document's version list is read again, not the children of the
    // folder.
    EXPECT_EQ(requests[1], versionList(base + "two.txt"));
    EXPECT_EQ(doc->getChildCount(), 1u);
}

TEST_F(RemoveTaskTest, RefusalReReadsByStatusAndReachesTheMonitors)
{
    // The status decides how much is read again. After 404 the document may be gone, so the
    // folder's children are read; after 403 or 500 only the document's own properties are.
    struct Case
    {
        int status;
        std::string reRead;
    };
    upload(base + "doc.txt");
    for (const auto& c : {Case{404, children(base)}, Case{403, properties(base + "doc.txt")},
                          Case{500, properties(base + "doc.txt")}}) {
        recorder = std::make_shared<DavClient::Test::TaskRecorder>();
        // The fault only changes the answer to the DELETE. The document stays on the server, so
        // one upload serves all three rounds.
        const auto doc = document(base, "doc.txt");
        addFault("status", "DELETE", base + "doc.txt", c.status);
        run(RemoveTask::create(client, doc));
        EXPECT_EQ(recorder->lastError().m_code, HttpError) << c.status;
        EXPECT_EQ(sent(), (std::vector<std::string>{"DELETE " + target(base + "doc.txt"), c.reRead}))
            << c.status;
    }
}

TEST_F(RemoveTaskTest, NotConnectedFailsBeforeAnyRequest)
{
    auto offline = WebDavClient::create(WebDavClient::NoLocalFiles);
    // Setting the connection is not enough for this task: a client that got no further still
    // counts as not connected.
    offline->setConnection(url("/"), "alice", "alice", false);
    const auto doc = offline->getDocument("/Contents/x.txt");
    s_emulator->clearRequests();
    auto task = RemoveTask::create(offline, doc);
    // run() takes only a task, so the steps for another client are written out. The monitor is
    // added before the task is queued, or early events could be missed, and waitAll() makes the
    // events complete before they are read.
    task->addMonitor(recorder);
    offline->addTask(task);
    offline->waitAll();
    EXPECT_EQ(recorder->events().back(), "error 1 Not connected to server");
    EXPECT_TRUE(sent().empty());
    offline->closedown();
}

TEST_F(RemoveTaskTest, ContentsGoDocumentsFirstWithProgressInChildren)
{
    mkcol(base + "trash/");
    // The subfolder is made before the document is uploaded, so the order of the deletions below
    // can't come from the order of creation.
    mkcol(base + "trash/sub/");
    upload(base + "trash/doc.txt");
    const auto trash = folder(base + "trash/");
    const auto task = RemoveContentsTask::create(client, trash);
    EXPECT_EQ(task->toString(), "Remove Contents of \"" + url(base + "trash/").toString() + "\"");

    run(task);
    // The description given at creation is replaced during the run by one without a name.
    EXPECT_EQ(task->getDescription(), "Deleting...");
    // The new description starts the progress over, so 0 is reported again.
    EXPECT_EQ(recorder->events(),
              (std::vector<std::string>{"progress 0/100", "progress 0/100", "progress 0/2", "progress 1/2",
                                        "progress 2/2", "complete"}));
    // The folder is read once at the end, not after each deletion.
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"DELETE " + target(base + "trash/doc.txt"),
                                        "DELETE " + target(base + "trash/sub/"), children(base + "trash/")}));
    EXPECT_EQ(trash->getChildCount(), 0u);
}

TEST_F(RemoveTaskTest, EmptyFolderContentsSendOnlyTheReRead)
{
    mkcol(base + "empty/");
    run(RemoveContentsTask::create(client, folder(base + "empty/")));
    // The total is the number of children, so an empty folder reports 0 of 0. A monitor that works
    // out a percentage has to allow for a total of zero.
    EXPECT_EQ(recorder->events(),
              (std::vector<std::string>{"progress 0/100", "progress 0/100", "progress 0/0", "complete"}));
    EXPECT_EQ(sent(), (std::vector<std::string>{children(base + "empty/")}));
}

TEST_F(RemoveTaskTest, ContentsStopAtTheFirstRefusal)
{
    mkcol(base + "full/");
    upload(base + "full/a.txt");
    upload(base + "full/b.txt");
    const auto full = folder(base + "full/");
    // The fault hits the first of two documents, so a task that went on after a refusal would show
    // up by a DELETE for b.txt.
    addFault("status", "DELETE", base + "full/a.txt", 403);
    run(RemoveContentsTask::create(client, full));
    EXPECT_EQ(recorder->lastError().m_code, HttpError);
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"DELETE " + target(base + "full/a.txt"), children(base + "full/")}));
    // Both documents are still listed after the re-read: the refused one and the one never tried.
    EXPECT_EQ(full->getChildCount(), 2u);
}

TEST_F(RemoveTaskTest, FolderIfEmptyDecidesOnAFreshReadOfItsChildren)
{
    // Cached as empty, but the server holds a document by now: kept.
    mkcol(base + "late/");
    const auto late = folder(base + "late/");
    upload(base + "late/new.txt");
    run(RemoveFolderIfEmptyTask::create(client, late));
    // A folder that turns out not to be empty is no error; the task completes without deleting.
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_EQ(sent(), (std::vector<std::string>{children(base + "late/")}));
    // The read made for the decision also updates the cache, so the folder object now has the new
    // document.
    EXPECT_EQ(late->getChildCount(), 1u);

    // Cached with a child the server no longer has: deleted.
    ClientDELETE::send(client->getConnection(), url(base + "late/new.txt"));
    recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    run(RemoveFolderIfEmptyTask::create(client, late));
    EXPECT_EQ(recorder->events().back(), "complete");
    // The folder's own children are read before the DELETE and the parent's after it.
    EXPECT_EQ(sent(), (std::vector<std::string>{children(base + "late/"), "DELETE " + target(base + "late/"),
                                                children(base)}));
}

TEST_F(RemoveTaskTest, FolderIfEmptyIsKeptWhenItsChildrenCannotBeRead)
{
    mkcol(base + "unread/");
    const auto unread = folder(base + "unread/");
    std::vector<std::string> heard;
    // Only calls without an object are noted, as error code and HTTP status: code 2 with status
    // 500 becomes "2 500".
    auto listening = client->addListener([&](std::shared_ptr<DavObject> object, const DavClientException& e) {
        if (!object)
            heard.push_back(std::to_string(e.m_code) + " " +
                            std::to_string(static_cast<int>(e.m_httpStatus)));
    });
    for (int status : {500, 403}) {
        addFault("status", "PROPFIND", base + "unread/", status);
        run(RemoveFolderIfEmptyTask::create(client, unread));
        EXPECT_EQ(recorder->events().back(), "complete") << status;
        // No DELETE follows a failed read: a folder whose contents are unknown is treated as one
        // that is not empty.
        EXPECT_EQ(sent(), (std::vector<std::string>{properties(base + "unread/")})) << status;
    }
    // The read errors still reach the refresh listeners.
    EXPECT_EQ(heard, (std::vector<std::string>{"2 500", "2 403"}));
    // The listener writes to a local vector by reference, while the client belongs to the fixture
    // and lives longer, so it has to be removed before the test returns.
    client->removeListener(listening);
    EXPECT_TRUE(folder(base)->findCollectionByName("unread"));
}

} // namespace
