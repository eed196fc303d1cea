// Rename in place and duplicate under a free name: the requests, the cache right after a rename, the
// re-reads of a refusal, and the naming rule of the copy.
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/RefreshManager.h"
#include "support/client/ServerSession.h"

#include "davclient/tasks/DuplicateTask.h"
#include "davclient/tasks/RenameTask.h"

#include <gtest/gtest.h>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

// Runs rename tasks in the same kind of emulator session as the removal tests, with run(), sent()
// and the recorder used in the same way.
class RenameTaskTest : public VelLox::Test::ServerSession
{
protected:
    RenameTaskTest() : ServerSession(namespaceTasks()) {}
};

TEST_F(RenameTaskTest, TrimmedNameIsSentEncodedAndKeptInTheCache)
{
    upload(base + "draft.txt");
    const auto parent = folder(base);
    const auto doc = parent->findDocumentByName("draft.txt");
    const auto task = RenameTask::create(client, doc, "  Final report.txt ");
    // The text for the log keeps the name as it was given, with its outer blanks; trimming affects
    // only what is sent and cached.
    EXPECT_EQ(task->toString(),
              "Rename \"" + url(base + "draft.txt").toString() + "\" to \"  Final report.txt \"");

    run(task);
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"VelloxRename " + target(base + "draft.txt"), children(base)}));
    // The outer blanks are cut first and the rest is percent-encoded, so "  Final report.txt "
    // becomes "Final report.txt" and then "Final%20report.txt" in the header.
    EXPECT_EQ(last("VelloxRename").header("x-vellox-rename_NewName"), "Final%20report.txt");
    EXPECT_EQ(doc->getBaseFilename(), "Final report.txt");
    EXPECT_EQ(doc->getUrl(), url(base + "Final%20report.txt"));
    // The renamed document is the same object as before, also after the children were read again.
    // Pointers held elsewhere stay good, and no second object appears for the new name.
    EXPECT_EQ(parent->findDocumentByName("Final report.txt"), doc);
}

TEST_F(RenameTaskTest, RenamedFolderTakesItsChildrenAlong)
{
    mkcol(base + "old/");
    upload(base + "old/inside.txt");
    const auto old = folder(base + "old/");
    const auto inside = old->findDocumentByName("inside.txt");
    // The result is dropped; the call is made to read the parent folder into the cache.
    folder(base);

    run(RenameTask::create(client, old, "new"));
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_EQ(old->getUrl(), url(base + "new/"));
    // The task was given only the folder. The child's URL changes because its parent's did.
    EXPECT_EQ(inside->getUrl(), url(base + "new/inside.txt"));
}

TEST_F(RenameTaskTest, RefusalReReadsByStatusAndLeavesTheCacheAsItWas)
{
    // Which part is read again depends on the status: 404 reads the folder's children, 405 the
    // properties of the folder, and 423 those of the document itself.
    struct Case
    {
        int status;
        std::string reRead;
    };
    upload(base + "doc.txt");
    for (const auto& c :
         {Case{404, children(base)}, Case{405, properties(base)}, Case{423, properties(base + "doc.txt")}}) {
        recorder = std::make_shared<DavClient::Test::TaskRecorder>();
        const auto doc = document(base, "doc.txt");
        addFault("status", "VelloxRename", base + "doc.txt", c.status);
        run(RenameTask::create(client, doc, "other.txt"));
        EXPECT_EQ(recorder->lastError().m_code, HttpError) << c.status;
        // The status chooses the re-read, but the error handed to the monitor carries 0 instead of
        // it, so a monitor can't tell 404 from 423 by this field.
        EXPECT_EQ(static_cast<int>(recorder->lastError().m_httpStatus), 0) << c.status;
        EXPECT_EQ(sent(), (std::vector<std::string>{"VelloxRename " + target(base + "doc.txt"), c.reRead}))
            << c.status;
        // The cached name and URL change only after the server has agreed, so there is nothing to
        // roll back here.
        EXPECT_EQ(doc->getBaseFilename(), "doc.txt");
        EXPECT_EQ(doc->getUrl(), url(base + "doc.txt"));
    }
}

TEST_F(RenameTaskTest, NameTakenOnTheServerIsRefused)
{
    upload(base + "a.txt");
    upload(base + "b.txt");
    // No fault is set: the emulator itself refuses the taken name. The HttpError shows that the
    // request went out and the server made the decision.
    run(RenameTask::create(client, document(base, "a.txt"), "b.txt"));
    EXPECT_EQ(recorder->lastError().m_code, HttpError);
    EXPECT_EQ(sent().back(), properties(base + "a.txt"));
}

TEST_F(RenameTaskTest, ObjectOfAnotherClientIsIgnored)
{
    auto other = WebDavClient::create(WebDavClient::NoLocalFiles);
    other->setConnection(url("/"), "alice", "alice", false);
    // The object has the same server and user but comes from another client's cache. The task then
    // ends as complete without renaming, so "complete" alone does not prove a rename.
    run(RenameTask::create(client, other->getDocument(base + "x.txt"), "y.txt"));
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_TRUE(sent().empty());
    other->closedown();
}

TEST_F(RenameTaskTest, RootHasNoParentToRenameItInAndNothingIsSent)
{
    run(RenameTask::create(client, client->getRoot(), "elsewhere"));
    // Unlike an object of another client, the root ends in an error, found before a request is
    // made.
    EXPECT_EQ(recorder->events().back(), "error 1 " + url("/").toString() + " has no parent folder");
    EXPECT_TRUE(sent().empty());
}

// The naming rule alone, on a cached folder that counts as freshly read, so no request is made.
class DuplicateNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client = WebDavClient::create(WebDavClient::NoLocalFiles);
        // The connection only gives the client a base URL; no server has to listen there.
        client->setConnection(Net::URL("http://127.0.0.1:9/"), "alice", "alice", false);
    }
    void TearDown() override { client->closedown(); }

    std::shared_ptr<WebDavClient> client;
};

TEST_F(DuplicateNameTest, CopySuffixAndNumberFollowTheStem)
{
    struct Case
    {
        // Documents and folders share one set of names: a folder called "Report copy.docx" also
        // blocks that name for a document, which then gets "Report copy 1.docx".
        std::vector<std::string> documents;
        std::vector<std::string> folders;
        // Has to be one of the names listed above, in the list that isFolder selects, or the
        // lookup finds nothing.
        std::string object;
        bool isFolder;
        // For a document the suffix goes before the last dot, so "archive.tar.gz" gives
        // "archive.tar copy.gz"; a leading dot starts no extension, and folders have none. An
        // existing " copy" or " copy 7" is cut first, whatever its case: "Plan COPY 7.pdf" becomes
        // "Plan", and "Plan copy.pdf" is free. "Copy.txt" has no blank before the word, so it
        // keeps it. Taken names are compared without regard to case, and the numbers start at 1.
        std::string expected;
    } cases[] = {
        {{"Report.docx"}, {}, "Report.docx", false, "Report copy.docx"},
        {{"Report.docx", "Report copy.docx"}, {}, "Report.docx", false, "Report copy 1.docx"},
        {{"Report.docx", "Report copy.docx", "Report copy 1.docx"},
         {},
         "Report.docx",
         false,
         "Report copy 2.docx"},
        {{"Report copy.docx"}, {}, "Report copy.docx", false, "Report copy 1.docx"},
        {{"Plan COPY 7.pdf"}, {}, "Plan COPY 7.pdf", false, "Plan copy.pdf"},
        {{"Report.docx", "REPORT COPY.DOCX"}, {}, "Report.docx", false, "Report copy 1.docx"},
        {{"Report.docx"}, {"Report copy.docx"}, "Report.docx", false, "Report copy 1.docx"},
        {{".profile"}, {}, ".profile", false, ".profile copy"},
        {{"Copy.txt"}, {}, "Copy.txt", false, "Copy copy.txt"},
        {{"notes."}, {}, "notes.", false, "notes copy."},
        {{"archive.tar.gz"}, {}, "archive.tar.gz", false, "archive.tar copy.gz"},
        {{"README"}, {}, "README", false, "README copy"},
        {{}, {"Projects"}, "Projects", true, "Projects copy"},
        {{}, {"Projects copy"}, "Projects copy", true, "Projects copy 1"},
        {{}, {"Release 2.0"}, "Release 2.0", true, "Release 2.0 copy"},
        {{}, {"Release 2.0", "release 2.0 COPY"}, "Release 2.0", true, "Release 2.0 copy 1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A folder of its own for each case, so that names from one row can't block those of
        // another.
        const auto parent = client->getCollection("/Contents/case" + std::to_string(n++) + "/");
        for (const auto& name : c.documents)
            parent->createDocument(name);
        for (const auto& name : c.folders)
            parent->createCollection(name);
        parent->setChildUpdateDone();
        // The explicit conversion gives both arms of the conditional the common base type.
        std::shared_ptr<DavObject> object =
            c.isFolder ? std::shared_ptr<DavObject>(parent->findCollectionByName(c.object))
                       : parent->findDocumentByName(c.object);
        ASSERT_TRUE(object) << c.object;
        // create() returns a more general type, so the cast is needed to reach getNewName(). The
        // task is never queued: the name is known without running it.
        const auto task = std::dynamic_pointer_cast<DuplicateTask>(DuplicateTask::create(client, object));
        EXPECT_EQ(task->getNewName(), c.expected) << c.object;
    }
}

// Runs duplicate tasks against the emulator, where the copy is really made and can be read back.
class DuplicateTaskTest : public VelLox::Test::ServerSession
{
protected:
    DuplicateTaskTest() : ServerSession(namespaceTasks()) {}
};

TEST_F(DuplicateTaskTest, DocumentCopiedWithItsHistoryBesideItself)
{
    upload(base + "Report.txt", "one");
    checkout(base + "Report.txt");
    upload(base + "Report.txt", "two");
    // The checkin closes the second version, so the source has a history of two to be copied.
    ClientCHECKIN::send(client->getConnection(), url(base + "Report.txt"));
    const auto parent = folder(base);
    const auto task = DuplicateTask::create(client, parent->findDocumentByName("Report.txt"));
    EXPECT_EQ(task->getDescription(), "Duplicating... Report.txt");

    run(task);
    EXPECT_EQ(recorder->events().back(), "complete");
    // The request goes to the new name; the source is named in its body, as checked next.
    EXPECT_EQ(sent(), (std::vector<std::string>{"VERSION-CONTROL " + target(base + "Report copy.txt"),
                                                children(base)}));
    EXPECT_NE(last("VERSION-CONTROL").body.find(url(base + "Report.txt").toString()), std::string::npos);
    const auto copy = parent->findDocumentByName("Report copy.txt");
    ASSERT_TRUE(copy);
    client->getRefreshManager()->runVersionsUpdate(copy, 0);
    // Two versions show that the history came along; a copy of the current content alone would
    // have one.
    EXPECT_EQ(copy->getChildCount(), 2u);
}

TEST_F(DuplicateTaskTest, FolderCopyTargetEndsWithSlash)
{
    mkcol(base + "Release 2.0/");
    upload(base + "Release 2.0/a.txt");
    const auto parent = folder(base);
    run(DuplicateTask::create(client, parent->findCollectionByName("Release 2.0")));
    EXPECT_EQ(recorder->events().back(), "complete");
    // The ".0" is not taken for an extension, which would give "Release 2 copy.0". The blanks are
    // encoded and the slash marks the target as a folder.
    EXPECT_EQ(sent().front(), "VERSION-CONTROL " + target(base + "Release%202.0%20copy/"));
    EXPECT_TRUE(parent->findCollectionByName("Release 2.0 copy"));
}

TEST_F(DuplicateTaskTest, RefusalChangesNothingAndReReadsNothing)
{
    upload(base + "doc.txt");
    const auto parent = folder(base);
    // The fault sits on the path of the copy, because that is where the request is sent.
    addFault("status", "VERSION-CONTROL", base + "doc copy.txt", 403);
    run(DuplicateTask::create(client, parent->findDocumentByName("doc.txt")));
    EXPECT_EQ(recorder->lastError().m_code, HttpError);
    // Unlike a refused rename or removal, this reads nothing again.
    EXPECT_EQ(sent(), (std::vector<std::string>{"VERSION-CONTROL " + target(base + "doc copy.txt")}));
    EXPECT_EQ(parent->getChildCount(), 1u);
}

} // namespace
