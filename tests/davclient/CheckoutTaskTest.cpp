/*
 * Runs check-outs and their undo against the emulator, comparing the requests sent with the cached
 * object and the local copy. A check-out downloads first and sends CHECKOUT afterwards, so many
 * tests ask what becomes of the copy when the second step is refused. Most tests put a document,
 * clear the request log, run one task and then read the recorder, the log and the file. Work the
 * tasks queue, such as re-reads, is seen through the PROPFIND requests, and a special recorder
 * catches the object's state before they run.
 */
#include "davclient/client/PropertyValues.h"
#include "davclient/tasks/CheckoutDocumentTask.h"
#include "davclient/tasks/UnCheckoutTask.h"

#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/RefreshManager.h"
#include "support/TempDir.h"
#include "support/client/ServerSession.h"

#include "common/FileInfo.h"
#include "common/PackageFiles.h"
#include "common/System.h"
#include "davclient/client/FileUtils.h"
#include "davlib/WebDavNames.h"

#include <cryptopp/filters.h>
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>

using namespace VelLox;
using namespace VelLox::DavClient;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using VelLox::Test::readFile;
using VelLox::Test::TempDir;

namespace {

namespace Names = WebDAV::PropertyNames;
namespace fs = std::filesystem;

// The cached object's check-out state as the task leaves it, before any queued re-read runs.
class StateAtCompletion : public DavClient::Test::TaskRecorder
{
public:
    explicit StateAtCompletion(std::shared_ptr<DavObject> object) : m_object(std::move(object)) {}

    // Takes the snapshot first and only then passes the event on. With no user property on the
    // object, m_user stays empty.
    void onComplete(MonitoredTask* task) override
    {
        m_checkedOut = m_object->isCheckedOut();
        m_checkedIn = m_object->isCheckedIn();
        if (auto user = m_object->getProperty(Names::CheckedOutUser))
            m_user = user->getUtf8();
        TaskRecorder::onComplete(task);
    }

    // Both flags start as the opposite of what a check-out should give, so a completion that never
    // arrives fails the test.
    bool m_checkedOut = false;
    bool m_checkedIn = true;
    std::string m_user;

private:
    std::shared_ptr<DavObject> m_object;
};

class CheckoutTaskTest : public VelLox::Test::ServerSession
{
protected:
    CheckoutTaskTest() : ServerSession(documentTasks()) {}
    // The target is the path the client itself assigns to the object, so the tests can ask for the
    // same path when they look for the copy.
    std::shared_ptr<MonitoredTask> checkout(const std::shared_ptr<DavObject>& object)
    {
        return CheckoutDocumentTask::create(client, object, client->getLocalPath(object));
    }

    // PROPFIND targets sent since the log was last cleared: the re-reads the tasks queued.
    static std::vector<std::string> rereads()
    {
        std::vector<std::string> targets;
        for (const auto& request : s_emulator->requests())
            if (request.method == "PROPFIND")
                targets.push_back(request.target);
        return targets;
    }

    // Starting point for the undo tests: a document held by the user with its copy downloaded. The
    // log is cleared at the end, so a test sees only the requests of its own task.
    std::shared_ptr<DavDocument> checkedOut(const std::string& name, const std::string& content)
    {
        auto doc = put(name, content);
        run(checkout(doc));
        EXPECT_EQ(recorder->events().back(), "complete");
        s_emulator->clearRequests();
        return doc;
    }
};

TEST_F(CheckoutTaskTest, VersionedDocumentIsDownloadedWritableThenCheckedOut)
{
    auto doc = put("plan.txt", "the plan");
    const FileName local = client->getLocalPath(doc);
    // Putting the document sent requests too; they must not show up in the comparison below.
    s_emulator->clearRequests();
    auto state = std::make_shared<StateAtCompletion>(doc);
    auto task = checkout(doc);
    task->addMonitor(state);

    run(task);

    // The order is part of the check: the content is fetched before the server is asked for the
    // check-out. The PROPFIND of the re-read does not appear in this list and is compared
    // separately below.
    EXPECT_THAT(sent(), ElementsAre("GET " + served("plan.txt"), "CHECKOUT " + served("plan.txt")));
    EXPECT_EQ(readFile(local.str()), "the plan");
    EXPECT_TRUE(isWritable(local));
    EXPECT_EQ(doc->getLocalPath(), local);
    EXPECT_TRUE(state->m_checkedOut);
    EXPECT_FALSE(state->m_checkedIn);
    EXPECT_EQ(state->m_user, "alice");
    // The queued re-read brings the server's state.
    EXPECT_THAT(rereads(), ElementsAre(served("plan.txt")));
    EXPECT_TRUE(client->isObjectCheckedOutToUs(doc));
}

TEST_F(CheckoutTaskTest, DocumentNotUnderVersionControlIsPutUnderItFirst)
{
    // The last argument leaves the document out of version control, and the assertion confirms
    // that it is not checked in.
    auto doc = put("draft.txt", "draft", false);
    ASSERT_FALSE(doc->isCheckedIn());
    s_emulator->clearRequests();

    run(checkout(doc));

    EXPECT_THAT(sent(), ElementsAre("GET " + served("draft.txt"), "VERSION-CONTROL " + served("draft.txt"),
                                    "CHECKOUT " + served("draft.txt")));
    EXPECT_TRUE(client->isObjectCheckedOutToUs(doc));
}

TEST_F(CheckoutTaskTest, FolderIsOnlyCheckedOut)
{
    ClientMKCOL::send(client->getConnection(), url(base + "Sub/"));
    auto sub = collection(base + "Sub/");
    s_emulator->clearRequests();

    run(checkout(sub));

    EXPECT_EQ(recorder->events().back(), "complete");
    // No GET for a folder, and so neither a local path on the object nor anything on disk.
    EXPECT_THAT(sent(), ElementsAre("CHECKOUT " + served("Sub/")));
    EXPECT_TRUE(sub->getLocalPath().empty());
    EXPECT_FALSE(FileInfo(client->getLocalPath(sub)).exists());
}

TEST_F(CheckoutTaskTest, DocumentCheckedOutByAnotherUserIsLeftAlone)
{
    put("plan.txt", "the plan");
    auto bob = signIn("bob");
    ClientCHECKOUT::send(bob->getConnection(), url(base + "plan.txt"));
    // Read after bob's check-out, so that alice's object already knows about it.
    auto doc = document("plan.txt");
    s_emulator->clearRequests();

    // The task ends as complete and not with an error: a document held by someone else is passed
    // over.
    EXPECT_THAT(record(checkout(doc))->events(),
                ElementsAre("progress 0/100", "progress 100/100", "complete"));

    // Not a single request is sent, so the decision rests on the cached state alone.
    EXPECT_THAT(s_emulator->requests(), IsEmpty());
    EXPECT_FALSE(FileInfo(client->getLocalPath(doc)).exists());
}

TEST_F(CheckoutTaskTest, NotConnectedAndNullArguments)
{
    auto doc = put("plan.txt", "x");
    auto offline = WebDavClient::create(WebDavClient::KeepLocalFiles);
    auto task = CheckoutDocumentTask::create(offline, doc, FileName("/tmp/x"));
    task->addMonitor(recorder);
    // When execute is called directly, the exception reaches the caller and the monitor is told of
    // the error as well.
    EXPECT_THROW(task->execute(), NotConnectedException);
    EXPECT_EQ(recorder->events().back(), "error 1 Not connected to server");
    // Null arguments are refused when the task is created, before there is anything to run.
    EXPECT_THROW(CheckoutDocumentTask::create(nullptr, doc, FileName("/tmp/x")), Exception);
    EXPECT_THROW(CheckoutDocumentTask::create(client, nullptr, FileName("/tmp/x")), Exception);
    EXPECT_THROW(UnCheckoutTask::create(nullptr, doc, FileName("/tmp/x"), true), Exception);
    EXPECT_THROW(UnCheckoutTask::create(client, nullptr, FileName("/tmp/x"), true), Exception);

    // The leading slash of the path is dropped, as the base address already ends with one.
    const std::string full = s_emulator->baseUrl() + served("plan.txt").substr(1);
    EXPECT_EQ(checkout(doc)->toString(), "Check out \"" + full + "\"");
    EXPECT_EQ(UnCheckoutTask::create(client, doc, FileName(), false)->toString(),
              "Uncheckout \"" + full + "\"");
}

// A refused CHECKOUT: the error, the re-read the status calls for, and no copy brought for it left behind.
struct RefusalCase
{
    // The status the emulator is made to return for CHECKOUT.
    int status;
    // The re-read queued: "folder", "document" or "none".
    const char* reread;
};

class CheckoutRefusedTest : public CheckoutTaskTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(CheckoutRefusedTest, FailsQueuesRereadAndLeavesNoCopy)
{
    const auto& param = GetParam();
    auto doc = put("plan.txt", "the plan");
    const FileName local = client->getLocalPath(doc);
    // Must hold before the task runs, because a copy that was there earlier is kept after a
    // refusal, as a later test shows.
    ASSERT_FALSE(FileInfo(local).exists());
    s_emulator->clearRequests();
    s_emulator->addFault(fault("status", "CHECKOUT", base + "plan.txt", param.status));

    run(checkout(doc));

    EXPECT_EQ(recorder->events().back().substr(0, 8), "error 2 ");
    // The download had already succeeded when CHECKOUT was refused, so the task has to take its
    // own copy away again.
    EXPECT_FALSE(FileInfo(local).exists()) << "the refused check-out left a copy behind";
    EXPECT_TRUE(doc->getLocalPath().empty());
    EXPECT_FALSE(doc->isCheckedOut());
    const std::string what = param.reread;
    if (what == "folder")
        EXPECT_THAT(rereads(), ElementsAre(url(base).getPathAndParameters()));
    else if (what == "document")
        EXPECT_THAT(rereads(), ElementsAre(served("plan.txt")));
    else
        EXPECT_THAT(rereads(), IsEmpty());
}

// 404 puts the folder's listing in doubt, 409 and 500 the document's state, and 403 leads to no
// re-read. The last argument names the cases by status, for example Status404, as test names may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Statuses, CheckoutRefusedTest,
                         ::testing::Values(RefusalCase{403, "none"}, RefusalCase{404, "folder"},
                                           RefusalCase{409, "document"}, RefusalCase{500, "document"}),
                         [](const auto& info) { return "Status" + std::to_string(info.param.status); });

// A copy the user had before the refused check-out (read before, to view it) stays, read-only.
TEST_F(CheckoutTaskTest, ARefusedCheckoutKeepsTheCopyThatWasThereBefore)
{
    auto doc = put("plan.txt", "the plan");
    const FileName local = client->getLocalPath(doc);
    run(checkout(doc));
    ASSERT_EQ(recorder->events().back(), "complete");
    // Check-out followed by an undo without clean-up leaves a read-only copy on disk, which is the
    // state this test needs. The fault is added only afterwards, or the first check-out would fail
    // as well.
    run(UnCheckoutTask::create(client, doc, local, false));
    ASSERT_TRUE(FileInfo(local).exists());
    s_emulator->addFault(fault("status", "CHECKOUT", base + "plan.txt", 409));

    run(checkout(doc));

    EXPECT_EQ(recorder->events().back().substr(0, 8), "error 2 ");
    EXPECT_EQ(readFile(local.str()), "the plan");
    // The second check-out needed a writable copy; after the refusal the file has to be read-only
    // again.
    EXPECT_FALSE(isWritable(local));
}

TEST_F(CheckoutTaskTest, FailedDownloadSendsNoCheckout)
{
    auto doc = put("plan.txt", "the plan");
    s_emulator->clearRequests();
    auto drop = fault("close", "GET", base + "plan.txt");
    drop.times = 0;
    s_emulator->addFault(drop);

    run(checkout(doc));

    EXPECT_EQ(recorder->events().back().substr(0, 8), "error 9 ");
    // The number of attempts is left open. Whatever was sent must be the GET, so a CHECKOUT after
    // the failed download would fail here.
    for (const auto& line : sent())
        EXPECT_EQ(line, "GET " + served("plan.txt"));
    EXPECT_FALSE(doc->isCheckedOut());
}

// Undo of a check-out.
TEST_F(CheckoutTaskTest, UndoWithCleanRemovesCopyAndLocalPath)
{
    auto doc = checkedOut("plan.txt", "the plan");
    const FileName local = client->getLocalPath(doc);

    // The last argument asks for clean-up: the file goes, and so does the path noted on the
    // object.
    run(UnCheckoutTask::create(client, doc, local, true));

    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_THAT(sent(), ElementsAre("UNCHECKOUT " + served("plan.txt")));
    EXPECT_FALSE(FileInfo(local).exists());
    EXPECT_TRUE(doc->getLocalPath().empty());
    // Read again at once, on the task's thread.
    EXPECT_FALSE(doc->isCheckedOut());
    EXPECT_TRUE(doc->isCheckedIn());
}

TEST_F(CheckoutTaskTest, UndoWithoutCleanKeepsReadOnlyCopyAndPath)
{
    auto doc = checkedOut("plan.txt", "the plan");
    const FileName local = client->getLocalPath(doc);

    // Without clean-up the file and the noted path stay, and only the right to write is taken
    // away.
    run(UnCheckoutTask::create(client, doc, local, false));

    EXPECT_EQ(readFile(local.str()), "the plan");
    EXPECT_FALSE(isWritable(local));
    EXPECT_EQ(doc->getLocalPath(), local);
    EXPECT_FALSE(doc->isCheckedOut());
}

// The working copy follows the user's creation mask and is never writable by others; the read-only copy
// only loses the write bits.
TEST_F(CheckoutTaskTest, CopiesFollowTheCreationMaskAndAreNeverWritableByOthers)
{
    struct Case
    {
        mode_t mask;
        mode_t checkedOut;
        mode_t readOnly;
    };
    // Modes start from 0666: mask 022 gives 0644 and 077 gives 0600. Mask 0 would give 0666, but
    // writing by others is barred, hence 0664. The read-only mode drops the write bits from these,
    // so 0644 becomes 0444 and 0600 becomes 0400.
    const Case cases[] = {{022, 0644, 0444}, {002, 0664, 0444}, {077, 0600, 0400}, {0, 0664, 0444}};
    // The mask belongs to the whole process. This call returns the earlier one, which is put back
    // after the loop so that later tests are not affected.
    const mode_t previous = ::umask(022);
    for (const Case& c : cases) {
        ::umask(c.mask);
        // The mask appears in decimal, so 022 gives mask-18.txt; the names only have to differ.
        const std::string name = "mask-" + std::to_string(c.mask) + ".txt";
        auto doc = checkedOut(name, "masked");
        const FileName local = client->getLocalPath(doc);
        const auto mode = [&] { return static_cast<mode_t>(fs::status(local.str()).permissions()) & 0777; };
        EXPECT_EQ(mode(), c.checkedOut) << std::oct << c.mask;
        run(UnCheckoutTask::create(client, doc, local, false));
        EXPECT_EQ(mode(), c.readOnly) << std::oct << c.mask;
    }
    ::umask(previous);
}

TEST_F(CheckoutTaskTest, UndoWithCleanKeepsUnpackedPackageFolder)
{
    TempDir dir;
    dir.write("tree/a.txt", "alpha");
    const FileName archive((dir.path() / "tree.zip").string());
    PackageFiles::packZipFile(archive, FileName((dir.path() / "tree").string()));
    put("tree.pkg", readFile(archive.str()));
    // The property makes the check-out unpack the archive, so the local path becomes a folder with
    // a.txt in it.
    auto doc = setProperties("tree.pkg", {{Names::CompositeFileType, "Package-Zip"}});
    run(checkout(doc));
    const FileName local = client->getLocalPath(doc);
    ASSERT_EQ(readFile(local.str() + "/a.txt"), "alpha");

    run(UnCheckoutTask::create(client, doc, local, true));

    // Clean-up removes a single file but not a folder, where the user may have other files; the
    // path on the object is cleared all the same.
    EXPECT_TRUE(System::isDir(local));
    EXPECT_TRUE(doc->getLocalPath().empty());
}

TEST_F(CheckoutTaskTest, UndoWithCleanNeverRemovesConfigurationCopies)
{
    auto admin = signIn("admin");
    // Moves the test's own folder name to the configuration tree: "/Contents/X/" becomes
    // "/VelLoxConfig/X/". It relies on base beginning with "/Contents/".
    const std::string configFolder = "/VelLoxConfig/" + base.substr(std::string("/Contents/").size());
    ClientMKCOL::send(admin->getConnection(), url(configFolder));
    ClientPUT::send(admin->getConnection(), url(configFolder + "setting.xml"),
                    std::make_shared<CryptoPP::StringSource>(std::string("<x/>"), false), nullptr);
    ClientVERSIONCONTROL::send(admin->getConnection(), url(configFolder + "setting.xml"));
    auto doc = admin->getRefreshManager()->getDocument(UrlName(configFolder + "setting.xml"), true);
    ASSERT_TRUE(doc);
    const FileName local = admin->getLocalPath(doc);
    auto monitor = std::make_shared<DavClient::Test::TaskRecorder>();
    auto out = CheckoutDocumentTask::create(admin, doc, local);
    out->addMonitor(monitor);
    admin->addTask(out);
    admin->waitAll();
    ASSERT_EQ(monitor->events().back(), "complete");

    // Clean-up is requested here too, yet the copy must stay; as after any undo that keeps the
    // file, it becomes read-only.
    auto undo = UnCheckoutTask::create(admin, doc, local, true);
    undo->addMonitor(monitor);
    admin->addTask(undo);
    admin->waitAll();

    EXPECT_EQ(monitor->events().back(), "complete");
    EXPECT_EQ(readFile(local.str()), "<x/>");
    EXPECT_FALSE(isWritable(local));
}

TEST_F(CheckoutTaskTest, RefusedUndoRereadsFolderAndChangesNothingLocally)
{
    auto doc = checkedOut("plan.txt", "the plan");
    const FileName local = client->getLocalPath(doc);
    s_emulator->addFault(fault("status", "UNCHECKOUT", base + "plan.txt", 403));

    run(UnCheckoutTask::create(client, doc, local, true));

    EXPECT_EQ(recorder->events().back().substr(0, 8), "error 2 ");
    // The server still counts the document as checked out, so the copy, its write permission, its
    // path and the object's state must all stay as they were, although clean-up was requested.
    EXPECT_EQ(readFile(local.str()), "the plan");
    EXPECT_TRUE(isWritable(local));
    EXPECT_EQ(doc->getLocalPath(), local);
    EXPECT_TRUE(doc->isCheckedOut());
    // Contains leaves room for other re-reads. A refused undo reads the folder again even for 403,
    // while a refused check-out with that status reads nothing.
    EXPECT_THAT(rereads(), Contains(url(base).getPathAndParameters()));
}

TEST(PropertyValueTest, EmptyValueIsOneInstanceAndStringValueGivesOnlyItsText)
{
    // Compares the pointers, so both calls must return the same shared object and not merely equal
    // ones.
    EXPECT_EQ(EmptyPropertyValue::create(), EmptyPropertyValue::create());
    const auto empty = EmptyPropertyValue::create();
    EXPECT_EQ(empty->getUtf8(), "");
    EXPECT_FALSE(empty->openTag("x"));

    const auto text = StringPropertyValue::create("Zoë");
    EXPECT_EQ(text->getUtf8(), "Zoë");
    EXPECT_EQ(text->getUnicode(), U"Zoë");
    // The value is plain text and not an element, so names, attributes and tags come back empty
    // instead of failing.
    EXPECT_EQ(text->getName(), "");
    EXPECT_EQ(text->getLocalName(), "");
    EXPECT_EQ(text->getAttribute("a"), "");
    EXPECT_EQ(text->getUtf8String("a"), "");
    EXPECT_FALSE(text->hasTag("a"));
    EXPECT_FALSE(text->getTagList());
}

} // namespace
