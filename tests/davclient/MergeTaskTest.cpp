// Merges onto a same-named document: COMBINE for the move and the copy with history, check-out, copy
// and check-in for the latest-version copy, the refusal of a server without COMBINE, and the re-reads
// and messages of each refusal.
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/client/RefreshManager.h"
#include "support/TempDir.h"
#include "support/client/ServerSession.h"

#include "davclient/tasks/MergeCopyTask.h"
#include "davclient/tasks/MergeMoveTask.h"
#include "davlib/WebDavNames.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

// Compared in full after the error code, so a change to the wording of the task's message has to
// be made here as well.
const std::string s_noCombine = "The VelLox server you are connected to does not support combining versions. "
                                "You may want to upgrade the VelLox server";

using MergeFactory = std::function<std::shared_ptr<MonitoredTask>(const std::shared_ptr<WebDavClient>&,
                                                                  const std::shared_ptr<DavDocument>&,
                                                                  const std::shared_ptr<DavCollection>&)>;

// Gives each test an empty source and an empty destination folder. Tests fill them with
// versions(), run one merge and compare the requests before calling helpers that talk to the
// server themselves.
class MergeTaskTest : public VelLox::Test::ServerSession
{
protected:
    MergeTaskTest() : ServerSession(namespaceTasks()) {}
    void SetUp() override
    {
        // Must come first: the folders below are made through the session that the base class sets
        // up.
        ServerSession::SetUp();
        mkcol(base + "src/");
        mkcol(base + "dst/");
        src = base + "src/";
        dst = base + "dst/";
    }

    // A document with one version per text.
    void versions(const std::string& path, const std::vector<std::string>& texts)
    {
        // The first text creates the document, and each further text takes a check-out, an upload
        // and a check-in to become a version. With {"a1", "a2"} the document ends up with two
        // versions, a2 being the latest.
        upload(path, texts.front());
        for (std::size_t i = 1; i < texts.size(); ++i) {
            checkout(path);
            upload(path, texts[i]);
            ClientCHECKIN::send(client->getConnection(), url(path));
        }
    }

    std::size_t versionCount(const std::string& folderPath, const std::string& name)
    {
        const auto doc = document(folderPath, name);
        // The version list is brought up to date first, because the count is taken from the
        // document's cached children, which are its versions.
        client->getRefreshManager()->runVersionsUpdate(doc, 0);
        return doc->getChildCount();
    }

    std::string content(const std::string& path)
    {
        // Reads the emulator's stored file directly, so the result does not depend on the client's
        // cache. The leading slash is cut off because appending an absolute path would discard the
        // repository folder in front of it.
        return VelLox::Test::readFile(s_emulator->repository() / "tree" / path.substr(1));
    }

    void withoutCombine()
    {
        std::set<std::string> verbs;
        for (const auto& verb : {"GET", "PUT", "COPY", "MOVE", "DELETE", "CHECKOUT", "CHECKIN", "PROPFIND"})
            verbs.insert(verb);
        // Replaces the whole set of verbs the client believes the server supports. COMBINE is left
        // out, while the verbs that the latest-version copy needs stay in.
        client->setAllowedVerbs(verbs);
    }

    // The requests up to the merge's last change, then only re-reads of the target: its properties and
    // its versions (the queue orders them by priority).
    void expectTargetReRead(const std::vector<std::string>& changes, const std::string& targetPath)
    {
        auto requests = sent();
        // Guards the iterator arithmetic below, which would run past the end if fewer requests
        // than expected had been sent.
        ASSERT_GE(requests.size(), changes.size());
        EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + changes.size()), changes);
        // Collected in a set because the order of the two re-reads is not fixed. A request for
        // anything else would still show up as an extra entry.
        const std::set<std::string> reReads(requests.begin() + changes.size(), requests.end());
        EXPECT_EQ(reReads, (std::set<std::string>{properties(targetPath), versionList(targetPath)}));
    }

    // Server paths of the two folders, filled in by SetUp(). Both end in a slash, so a file name
    // can be appended directly.
    std::string src, dst;
};

TEST_F(MergeTaskTest, MergeMoveCombinesThenDeletesTheSource)
{
    versions(src + "doc.txt", {"a1", "a2"});
    versions(dst + "doc.txt", {"b1"});
    const auto source = document(src, "doc.txt");
    const auto destination = folder(dst);
    const auto task = MergeMoveTask::create(client, source, destination);
    EXPECT_EQ(task->getDescription(), "Moving doc.txt");
    EXPECT_EQ(task->getFullDescription(false),
              "Move " + url(src + "doc.txt").toString() + " to " + url(dst).toString());
    EXPECT_EQ(task->toString(),
              "MergeMove \"" + url(src + "doc.txt").toString() + "\" to \"" + url(dst).toString() + "\"");

    run(task);
    EXPECT_EQ(recorder->events().back(), "complete");
    // The DELETE comes after the COMBINE, so the source is not removed until its versions have
    // been taken over. Both folder listings are then read again, as one folder lost a document and
    // the other's document changed.
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"COMBINE " + target(src + "doc.txt"),
                                        "DELETE " + target(src + "doc.txt"), children(src), children(dst)}));
    const auto combine = last("COMBINE");
    // The header names the document to merge into, not the folder that was handed to the task.
    EXPECT_EQ(combine.header("Destination"), url(dst + "doc.txt").toString());
    EXPECT_EQ(combine.header("Overwrite"), "");
    EXPECT_FALSE(folder(src)->findDocumentByName("doc.txt"));
    // Two versions from the source and one from the target make three. The source's latest text,
    // a2, ends up as the current content.
    EXPECT_EQ(versionCount(dst, "doc.txt"), 3u);
    EXPECT_EQ(content(dst + "doc.txt"), "a2");
}

TEST_F(MergeTaskTest, CombiningMergesNeedCombineInTheLoginReply)
{
    versions(src + "doc.txt", {"a1"});
    versions(dst + "doc.txt", {"b1"});
    const auto source = document(src, "doc.txt");
    const auto destination = folder(dst);
    // Called after the uploads and look-ups, so that the reduced set of verbs applies to the
    // merges alone.
    withoutCombine();
    for (const MergeFactory& make :
         std::vector<MergeFactory>{&MergeMoveTask::create, &MergeDeepCopyTask::create}) {
        // A new recorder for each run, so that its last event and last error belong to this merge
        // and not to the one before.
        recorder = std::make_shared<DavClient::Test::TaskRecorder>();
        run(make(client, source, destination));
        EXPECT_EQ(recorder->events().back(), "error 1 " + s_noCombine);
        EXPECT_TRUE(sent().empty());
    }
    // The latest-version copy does not combine.
    recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    run(MergeShallowCopyTask::create(client, source, destination));
    EXPECT_EQ(recorder->events().back(), "complete");
}

TEST_F(MergeTaskTest, MergeRefusalsReReadByStatus)
{
    versions(src + "doc.txt", {"a1"});
    versions(dst + "doc.txt", {"b1"});
    // The status decides what is read again: after 404 the source folder's listing, after 412 the
    // destination's, after 423 the source document's own properties, and after 500 both listings.
    // With 403 and 409 the properties of both folders are read instead.
    struct Case
    {
        int status;
        std::vector<std::string> reReads;
    } cases[] = {
        {403, {properties(src), properties(dst)}}, {404, {children(src)}},
        {409, {properties(src), properties(dst)}}, {412, {children(dst)}},
        {423, {properties(src + "doc.txt")}},      {500, {children(src), children(dst)}},
    };
    // Each kind names the request that is made to fail. Its path is the source document even for
    // COMBINE and COPY, because those requests are addressed to the source and carry the
    // destination in a header.
    struct Kind
    {
        const char* name;
        MergeFactory make;
        std::string method;
        std::string faultPath;
    } kinds[] = {{"move", &MergeMoveTask::create, "COMBINE", src + "doc.txt"},
                 {"move, failing delete", &MergeMoveTask::create, "DELETE", src + "doc.txt"},
                 {"copy with history", &MergeDeepCopyTask::create, "COMBINE", src + "doc.txt"},
                 {"latest version", &MergeShallowCopyTask::create, "COPY", src + "doc.txt"}};
    for (const auto& kind : kinds)
        for (const auto& c : cases) {
            recorder = std::make_shared<DavClient::Test::TaskRecorder>();
            const auto source = document(src, "doc.txt");
            const auto destination = folder(dst);
            addFault("status", kind.method, kind.faultPath, c.status);
            run(kind.make(client, source, destination));
            EXPECT_EQ(recorder->lastError().m_code, HttpError) << kind.name << " " << c.status;
            // These errors do not carry the HTTP status, unlike the refusal for a checked-out
            // source, where 403 is expected.
            EXPECT_EQ(static_cast<int>(recorder->lastError().m_httpStatus), 0)
                << kind.name << " " << c.status;
            auto requests = sent();
            // The refused request is searched for because its position varies: a failing DELETE
            // has a COMBINE before it, and the latest-version copy begins with a CHECKOUT.
            const auto refused = std::find_if(requests.begin(), requests.end(), [&](const std::string& line) {
                return line.rfind(kind.method + " ", 0) == 0;
            });
            // Must hold before the next step, since moving one past the end of the list is not
            // valid.
            ASSERT_NE(refused, requests.end()) << kind.name << " " << c.status;
            // Compared as a full list in order, so this also shows that nothing is retried and no
            // check-in is sent after the refusal.
            EXPECT_EQ(std::vector<std::string>(refused + 1, requests.end()), c.reReads)
                << kind.name << " " << c.status;
            // A refused latest-version merge leaves the target checked out to the user.
            if (kind.method == "COPY")
                ClientUNCHECKOUT::send(client->getConnection(), url(dst + "doc.txt"));
        }
    // Where the DELETE failed after COMBINE, both documents are still there.
    EXPECT_TRUE(document(src, "doc.txt"));
    EXPECT_TRUE(document(dst, "doc.txt"));
}

TEST_F(MergeTaskTest, CheckedOutSourceIsNamedInTheCombiningMergesRefusal)
{
    versions(src + "doc.txt", {"a1"});
    versions(dst + "doc.txt", {"b1"});
    // The source is checked out on purpose here, which makes both combining merges fail and puts
    // the folder and file name into the message.
    checkout(src + "doc.txt");
    struct Case
    {
        MergeFactory make;
        std::string error;
    } cases[] = {
        {&MergeMoveTask::create, "The file src > doc.txt is checked out and can not be moved."},
        {&MergeDeepCopyTask::create, "The file src > doc.txt is checked out and can not be copied."}};
    for (const auto& c : cases) {
        recorder = std::make_shared<DavClient::Test::TaskRecorder>();
        run(c.make(client, document(src, "doc.txt"), folder(dst)));
        const auto error = recorder->lastError();
        EXPECT_EQ(error.m_code, HttpError);
        EXPECT_STREQ(error.what(), c.error.c_str());
        // Besides the readable message, the error keeps the server's status and its own text.
        EXPECT_EQ(static_cast<int>(error.m_httpStatus), 403);
        EXPECT_FALSE(error.m_serverMessage.empty());
    }
    // The target still has its single version, so neither of the refused merges added anything to
    // it.
    EXPECT_EQ(versionCount(dst, "doc.txt"), 1u);
}

TEST_F(MergeTaskTest, CopyWithHistoryReReadsOnlyTheDestination)
{
    versions(src + "doc.txt", {"a1", "a2"});
    versions(dst + "doc.txt", {"b1"});
    const auto task = MergeDeepCopyTask::create(client, document(src, "doc.txt"), folder(dst));
    EXPECT_EQ(task->getDescription(), "Copying doc.txt");
    EXPECT_EQ(task->getFullDescription(false),
              "Copy all versions of " + url(src + "doc.txt").toString() + " to " + url(dst).toString());
    EXPECT_EQ(task->toString(),
              "MergeDeepCopy \"" + url(src + "doc.txt").toString() + "\" to \"" + url(dst).toString() + "\"");

    run(task);
    EXPECT_EQ(recorder->events().back(), "complete");
    // No DELETE follows the COMBINE, and the source folder is not read again because a copy leaves
    // it as it was.
    EXPECT_EQ(sent(), (std::vector<std::string>{"COMBINE " + target(src + "doc.txt"), children(dst)}));
    // The target grows from one version to three, while the source keeps its two.
    EXPECT_EQ(versionCount(dst, "doc.txt"), 3u);
    EXPECT_EQ(versionCount(src, "doc.txt"), 2u);
}

TEST_F(MergeTaskTest, LatestVersionWithoutCounterpartIsAPlainCopy)
{
    versions(src + "doc.txt", {"a1", "a2"});
    const auto task = MergeShallowCopyTask::create(client, document(src, "doc.txt"), folder(dst));
    EXPECT_EQ(task->getFullDescription(false),
              "Copy latest version of " + url(src + "doc.txt").toString() + " to " + url(dst).toString());
    EXPECT_EQ(task->toString(), "MergeShallowCopy \"" + url(src + "doc.txt").toString() + "\" to \"" +
                                    url(dst).toString() + "\"");

    run(task);
    EXPECT_EQ(recorder->events().back(), "complete");
    // With no document of that name in the destination there is nothing to check out or in, so a
    // single COPY does the work.
    EXPECT_EQ(sent(), (std::vector<std::string>{"COPY " + target(src + "doc.txt"), children(dst)}));
    EXPECT_EQ(last("COPY").header("Destination"), url(dst + "doc.txt").toString());
    // F tells the server not to replace an existing document, so one that has appeared there in
    // the meantime is not overwritten.
    EXPECT_EQ(last("COPY").header("Overwrite"), "F");
    EXPECT_EQ(content(dst + "doc.txt"), "a2");
}

TEST_F(MergeTaskTest, LatestVersionBecomesANewVersionOfTheTargetWhateverItsLetterCase)
{
    versions(src + "doc.txt", {"a1", "a2"});
    // Same name as the source but in capitals, so the task has to find its counterpart without
    // regard to case.
    versions(dst + "DOC.TXT", {"b1"});
    run(MergeShallowCopyTask::create(client, document(src, "doc.txt"), folder(dst)));
    EXPECT_EQ(recorder->events().back(), "complete");
    const auto targetPath = target(dst + "DOC.TXT");
    expectTargetReRead({"CHECKOUT " + targetPath, "COPY " + target(src + "doc.txt"), "CHECKIN " + targetPath},
                       dst + "DOC.TXT");
    // The copy is addressed to the target's existing spelling. Using the source's spelling could
    // create a second document beside it on a server that tells the two apart.
    EXPECT_EQ(last("COPY").header("Destination"), url(dst + "DOC.TXT").toString());
    // One version before and one added make two: the source's older text a1 is not carried over.
    EXPECT_EQ(versionCount(dst, "DOC.TXT"), 2u);
    EXPECT_EQ(content(dst + "DOC.TXT"), "a2");
    EXPECT_FALSE(document(dst, "DOC.TXT")->isCheckedOut());
}

TEST_F(MergeTaskTest, TargetCheckedOutByTheUserStaysCheckedOut)
{
    versions(src + "doc.txt", {"a1"});
    versions(dst + "doc.txt", {"b1"});
    checkout(dst + "doc.txt");
    run(MergeShallowCopyTask::create(client, document(src, "doc.txt"), folder(dst)));
    // The whole list of events is compared: the existing check-out is reported as a message, and
    // the merge still completes.
    EXPECT_EQ(recorder->events(),
              (std::vector<std::string>{"progress 0/100", "message doc.txt is already checked out by you",
                                        "progress 100/100", "complete"}));
    const auto targetPath = target(dst + "doc.txt");
    // No check-out comes first, because the user already holds one. The check-in turns the copied
    // text into a version, and the check-out after it gives the user back the state they had
    // before.
    expectTargetReRead({"COPY " + target(src + "doc.txt"), "CHECKIN " + targetPath, "CHECKOUT " + targetPath},
                       dst + "doc.txt");
    EXPECT_EQ(versionCount(dst, "doc.txt"), 2u);
    EXPECT_TRUE(document(dst, "doc.txt")->isCheckedOut());
}

TEST_F(MergeTaskTest, TargetCheckedOutByAnotherUserIsNotCopiedOver)
{
    versions(src + "doc.txt", {"a1"});
    versions(dst + "doc.txt", {"b1"});
    auto bob = signIn("bob");
    // Done through bob's own connection, so the check-out on the server belongs to him and not to
    // the user who runs the merge.
    ClientCHECKOUT::send(bob->getConnection(), url(dst + "doc.txt"));
    bob->closedown();

    run(MergeShallowCopyTask::create(client, document(src, "doc.txt"), folder(dst)));
    EXPECT_EQ(recorder->events().back(),
              "error 1 The file doc.txt is checked out by bob and can not be copied.");
    // The task stops before its first request, so no check-out or copy is attempted on a document
    // someone else holds.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(content(dst + "doc.txt"), "b1");
    EXPECT_EQ(versionCount(dst, "doc.txt"), 1u);
}

} // namespace
