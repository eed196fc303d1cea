/*
 * Runs upload tasks against an emulated server and checks the requests sent, the bytes stored, the
 * cached folder and the fate of the local file. A typical test makes a server folder, writes a
 * local file, builds a task with put and runs it through record, then reads the last event, which
 * is "complete" or begins with "error". Faults are planted before the run to make a chosen request
 * fail. The clean flag asks for the local source to be deleted, which may happen only once the
 * whole sequence has succeeded.
 */
#include "davclient/tasks/PutTask.h"

#include "common/Hash_MD5.h"
#include "common/System.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropertyValues.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "support/TempDir.h"
#include "support/client/ServerSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace VelLox;
using namespace VelLox::DavClient;
namespace fs = std::filesystem;

namespace {

// Reads the owner's write bit instead of trying to open the file, so the answer does not depend on
// which user runs the tests.
bool writable(const fs::path& path)
{
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// Hashes the content of the file on disk and returns the digest as text, ready to be searched for
// in a PROPPATCH body.
std::string md5Of(const fs::path& path)
{
    Hash_MD5 digest;
    digest.calculate(FileName(path.string()));
    return digest.toString();
}

// GoogleTest builds a new fixture object for each test, so m_files starts out fresh every time,
// while the emulator is reached through s_emulator.
class PutTaskTest : public VelLox::Test::ServerSession
{
protected:
    PutTaskTest() : ServerSession({.signIn = SignIn::Preset}) {}
    // A fresh server folder per test, cached.
    std::shared_ptr<DavCollection> uploads(const std::string& name)
    {
        // The folder is created by a direct request and the log is cleared afterwards, so that
        // this MKCOL does not appear among the requests a test looks at later.
        ClientMKCOL::send(client->getConnection(), url("/Home/alice/" + name + "/"));
        s_emulator->clearRequests();
        return client->getCollection("/Home/alice/" + name + "/");
    }

    // Maps a path below alice's home to the emulator's storage on disk, so stored bytes can be
    // compared without a download. Names are plain here: a space stays a space, where the URL has
    // %20.
    fs::path onServer(const std::string& relative) const
    {
        return s_emulator->repository() / "tree" / "Home" / "alice" / relative;
    }

    // The empty first FileName means the file goes straight into the given folder rather than one
    // below it. This only builds the task; it runs when handed to record or to the client.
    std::shared_ptr<MonitoredTask> put(const std::shared_ptr<DavCollection>& folder, const fs::path& file,
                                       bool clean = false,
                                       const Properties::PropPatchProperties& properties = {})
    {
        return PutTask::create(client, folder, FileName(), FileName(file.string()), properties, clean);
    }

    VelLox::Test::TempDir m_files;
};

TEST_F(PutTaskTest, UploadsSetsPropertiesVersionControlsAndCachesTheDocument)
{
    auto folder = uploads("Up1");
    const auto file = m_files.write("Quarter report.txt", std::string(3000, 'q'));
    Properties::PropPatchProperties properties;
    properties.setString("VELLOX:/Customer", "Acme");
    auto task = put(folder, file, false, properties);
    // The range is in whole kibibytes: 3000 / 1024 is about 2.9, which gives 2.
    EXPECT_EQ(task->getProgressRange(), 2.0);
    EXPECT_EQ(task->toString(), "Put \"" + file.string() + "\"");
    EXPECT_EQ(task->getFullDescription(false), "Add file: " + file.string() + " in /Home/alice/Up1/");
    auto recorder = record(task);

    EXPECT_EQ(recorder->events().back(), "complete");
    // The whole vector is compared, so a changed order, a missing step or a repeated request would
    // each fail the test. The content goes first, since the other two requests act on the resource
    // it creates.
    const std::vector<std::string> expected = {"PUT /Home/alice/Up1/Quarter%20report.txt",
                                               "PROPPATCH /Home/alice/Up1/Quarter%20report.txt",
                                               "VERSION-CONTROL /Home/alice/Up1/Quarter%20report.txt"};
    EXPECT_EQ(sentOf({"PUT", "PROPPATCH", "VERSION-CONTROL"}), expected);
    EXPECT_EQ(last("PUT").header("Content-Type"), "application/octet-stream");
    const auto body = last("PROPPATCH").body;
    // The checksum is searched for with > and < around it, so it has to be the entire text of an
    // element and not part of a longer value.
    for (const auto& text : {std::string("Acme"), std::string("file-modified"), std::string("file-created"),
                             ">" + md5Of(file) + "<"})
        EXPECT_NE(body.find(text), std::string::npos) << text << " in " << body;
    EXPECT_EQ(VelLox::Test::readFile(onServer("Up1/Quarter report.txt")), std::string(3000, 'q'));
    auto document = folder->findDocumentByName("Quarter report.txt");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->getUrl().getPath(), "/Home/alice/Up1/Quarter%20report.txt");
    EXPECT_TRUE(reRead("/Home/alice/Up1/", "1"));
    // Outside the working folder the file stays as it was.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(writable(file));
}

// The folder hears of each file as it arrives, not from its re-read, which waits on the job queue behind
// the rest of a task list: during a long add the folder would stay empty.
TEST_F(PutTaskTest, TheFolderIsToldOfTheFileBeforeTheTaskEnds)
{
    auto folder = uploads("Arrivals");
    const auto file = m_files.write("arrived.txt", "x");
    // The condition for having been told is that the document can already be found by name in the
    // cached folder.
    EXPECT_TRUE(toldBeforeTheEnd(put(folder, file), folder,
                                 [&] { return folder->findDocumentByName("arrived.txt") != nullptr; }));
    EXPECT_TRUE(completed());
}

TEST_F(PutTaskTest, ProgressRangeCountsWholeKibibytes)
{
    auto folder = uploads("Up2");
    // 1000 bytes is less than one kibibyte, so the range is 0, and a task with that range is still
    // valid.
    EXPECT_EQ(put(folder, m_files.write("small", std::string(1000, 's')))->getProgressRange(), 0.0);
    m_files.write("pack/a", std::string(1024, 'a'));
    m_files.write("pack/sub/b", std::string(1024, 'b'));
    m_files.write("pack/sub/c", std::string(1024, 'c'));
    Properties::PropPatchProperties package;
    package.setString(WebDAV::PropertyNames::CompositeFileType, "Package");
    // The package directory is counted with its subfolders: three files of 1024 bytes, two of them
    // in pack/sub, give 3.
    EXPECT_EQ(put(folder, m_files.path() / "pack", false, package)->getProgressRange(), 3.0);
}

TEST_F(PutTaskTest, PackagesAreArchivedUploadedAndTheirArchiveChecksummed)
{
    struct Case
    {
        std::string type;
        std::string name;
        std::function<bool(const std::string&)> isArchive;
    };
    // Archives are recognised by their format marks: a zip begins with PK, and a tar has ustar at
    // offset 257. The size is tested first because substr throws when the offset lies past the
    // end, and a short string could not hold all five characters.
    const Case cases[] = {
        {"Package-Zip", "Zipped.app", [](const std::string& s) { return s.starts_with("PK"); }},
        {"Package", "Tarred.app",
         [](const std::string& s) { return s.size() > 262 && s.substr(257, 5) == "ustar"; }},
        {"ResourceFork", "Forked",
         [](const std::string& s) { return s.size() > 262 && s.substr(257, 5) == "ustar"; }},
    };
    auto folder = uploads("Up3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        m_files.write(c.name + "/Contents/Info.plist", "<plist/>");
        m_files.write(c.name + "/Contents/MacOS/run", std::string(5000, 'x'));
        Properties::PropPatchProperties properties;
        properties.setString(WebDAV::PropertyNames::CompositeFileType, c.type);
        // The clean flag is set here, so after success the source directory itself must be gone,
        // not just the archive made from it.
        EXPECT_EQ(record(put(folder, m_files.path() / c.name, true, properties))->events().back(),
                  "complete");
        // The archive is stored as a single file under the directory's own name, with no suffix
        // added.
        const auto stored = onServer("Up3/" + c.name);
        EXPECT_TRUE(c.isArchive(VelLox::Test::readFile(stored)));
        // The checksum describes the stored package, not empty input.
        EXPECT_NE(last("PROPPATCH").body.find(">" + md5Of(stored) + "<"), std::string::npos);
        EXPECT_FALSE(fs::exists(fs::path(System::getTempDirectory().str()) / "VelLox_PUT" / c.name));
        EXPECT_FALSE(fs::exists(m_files.path() / c.name));
    }
}

// Packing goes into a folder of the task's own: names planted in the shared temporary folder (a file where
// the old fixed folder went, a link where the archive went) are neither followed nor in the way, and a
// failed upload leaves nothing behind.
TEST_F(PutTaskTest, PackagesArePackedInAPrivateFolderThatGoesWithTheTask)
{
    VelLox::Test::TempDir shared;
    const auto victim = m_files.write("victim.txt", "keep me");
    // A plain file now holds this name, so a task that tried to create a directory there would
    // fail.
    shared.write("VelLox_PUT", "planted");
    // The link has the name the archive gets. Writing through it would overwrite victim.txt, which
    // is why its content is compared at the end.
    fs::create_symlink(victim, shared.path() / "Linked.app");
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    // Afterwards the pointer serves only to tell whether the variable was set at all.
    const std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", shared.path().c_str(), 1);
    auto folder = uploads("PrivatePack");
    m_files.write("Linked.app/Contents/Info.plist", "<plist/>");
    Properties::PropPatchProperties properties;
    properties.setString(WebDAV::PropertyNames::CompositeFileType, "Package-Zip");
    // The fault hits the first upload only; the second one, of the same package to the same
    // address, has to succeed, so the failed try must leave nothing in its way.
    addFault("status", "PUT", "/Home/alice/PrivatePack/Linked.app", 500);
    const bool failedFirst = record(put(folder, m_files.path() / "Linked.app", false, properties))
                                 ->events()
                                 .back()
                                 .starts_with("error");
    const auto afterFailure = std::distance(fs::directory_iterator(shared.path()), fs::directory_iterator());
    const auto last = record(put(folder, m_files.path() / "Linked.app", false, properties))->events().back();
    const auto afterSuccess = std::distance(fs::directory_iterator(shared.path()), fs::directory_iterator());
    // The environment belongs to the whole process, so it is restored before the checks. A
    // variable that was not set is removed again, because an empty TMPDIR is not the same as none.
    if (saved)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(failedFirst);
    EXPECT_EQ(last, "complete");
    EXPECT_TRUE(VelLox::Test::readFile(onServer("PrivatePack/Linked.app")).starts_with("PK"));
    EXPECT_EQ(VelLox::Test::readFile(victim), "keep me");
    // The two entries are the planted file and the planted link. A third would be a packing folder
    // left behind by the task.
    EXPECT_EQ(afterFailure, 2);
    EXPECT_EQ(afterSuccess, 2);
}

TEST_F(PutTaskTest, RefusesBeforeAnyRequest)
{
    struct Case
    {
        std::string name;
        // Each case prepares its own state and returns the task. The folders are only cached, not
        // created on the server, since no request is meant to get that far, and each case has its
        // own so that cached entries do not carry over.
        std::function<std::shared_ptr<MonitoredTask>(const fs::path&)> make;
        std::string event;
    };
    const Case cases[] = {
        {"cached document of that name in another case",
         [&](const fs::path& file) {
             // REPORT.TXT is cached and report.txt is put, so the check for an existing name has
             // to ignore case.
             auto folder = client->getCollection("/Home/alice/Refuse/");
             folder->createDocument("REPORT.TXT");
             return put(folder, file);
         },
         "error 7 Folder already contains object of same name"},
        {"cached folder of that name",
         [&](const fs::path& file) {
             auto folder = client->getCollection("/Home/alice/Refuse2/");
             folder->createCollection("report.txt");
             return put(folder, file);
         },
         "error 7 Folder already contains object of same name"},
        {"relative folder not cached",
         [&](const fs::path& file) {
             // The relative folder is looked up below the given one in the cache. Missing is not
             // there, and the task must refuse instead of asking the server.
             return PutTask::create(client, client->getCollection("/Home/alice/Refuse3/"),
                                    FileName("Missing"), FileName(file.string()), {}, false);
         },
         "error 5 Parent is not a collection"},
        {"no write permission",
         [&](const fs::path& file) {
             auto folder = client->getCollection("/Home/alice/Refuse4/");
             Permissions read;
             // Only Read is set, so the folder's permissions are known and do not include
             // creating.
             read.set(Permissions::Read);
             folder->setPermissions(read);
             return put(folder, file);
         },
         "error 6 Parent does not have create permission"},
        {"no right to add documents",
         [&](const fs::path& file) {
             client->setUserCapabilities("VIEW,ADDF");
             return put(client->getCollection("/Home/alice/Refuse5/"), file);
         },
         "error 1 Unable to add document to folder"},
    };
    const auto file = m_files.write("report.txt", "r");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case narrows the user's capabilities, so they are set back to the full set
        // before each case is built.
        client->setUserCapabilities(s_aliceRights);
        auto task = c.make(file);
        // Cleared after the task is built and before it runs, so sent() covers the run alone.
        s_emulator->clearRequests();
        EXPECT_EQ(record(task)->events().back(), c.event);
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(fs::exists(file));
    }
}

TEST_F(PutTaskTest, CleanRemovesOnlyAFileThatWasUploaded)
{
    struct Case
    {
        std::string method; // refused with `status`, or "" for none
        int status;
        bool removed;
    };
    // PROPPATCH and VERSION-CONTROL fail after the content is already on the server, yet the local
    // file must still stay: an upload counts as done only when all three steps have passed.
    const Case cases[] = {
        {"", 0, true}, {"PUT", 507, false}, {"PROPPATCH", 500, false}, {"VERSION-CONTROL", 403, false}};
    auto folder = uploads("Up5");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // A new name for each case, clean1.txt to clean4.txt, keeps a document from an earlier
        // case from causing a refusal for a duplicate name.
        const std::string name = "clean" + std::to_string(++n) + ".txt";
        const auto file = m_files.write(name, "edited text");
        if (!c.method.empty())
            addFault("status", c.method, "/Home/alice/Up5/" + name, c.status);
        auto recorder = record(put(folder, file, true));
        // The removed flag also says whether the task should succeed, because the two must go
        // together.
        EXPECT_EQ(recorder->events().back() == "complete", c.removed) << recorder->events().back();
        EXPECT_EQ(fs::exists(file), !c.removed);
    }
}

TEST_F(PutTaskTest, FileInTheWorkingFolderBecomesReadOnly)
{
    // A second session is needed because the working folder is the local path of a client that
    // keeps local files. The tasks below are created and recorded with this client, not with the
    // fixture's.
    auto local = signIn("alice", WebDavClient::KeepLocalFiles);
    auto folder = local->getCollection("/Home/alice/Up6/");
    ClientMKCOL::send(local->getConnection(), url("/Home/alice/Up6/"));
    fs::create_directories(local->getLocalPath().str());
    const fs::path inside = fs::path(local->getLocalPath().str()) / "inside.txt";
    VelLox::Test::TempDir elsewhereDir;
    const auto elsewhere = elsewhereDir.write("outside.txt", "o");
    // A sibling folder whose name begins like the working folder's is not inside it.
    const fs::path sibling = fs::path(local->getLocalPath().str() + "-other") / "sibling.txt";
    for (const auto& path : {inside, sibling}) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "text";
    }
    // Only the file below the local path loses its write bit; the one in another directory and the
    // one in the sibling folder keep theirs.
    for (const auto& [path, readOnly] : {std::pair{inside, true}, {elsewhere, false}, {sibling, false}}) {
        SCOPED_TRACE(path.string());
        auto task = PutTask::create(local, folder, FileName(), FileName(path.string()), {}, false);
        EXPECT_EQ(record(task, local)->events().back(), "complete");
        EXPECT_EQ(writable(path), !readOnly);
    }
    // The sibling lies beside the working folder and not in a TempDir, so the test has to delete
    // it itself.
    fs::remove_all(sibling.parent_path());
}

TEST_F(PutTaskTest, ServerRefusalsReReadTheFolderConcerned)
{
    auto parent = uploads("Up7");
    ClientMKCOL::send(client->getConnection(), url("/Home/alice/Up7/In/"));
    // Puts In into the parent's cache, without which the relative name would be refused before any
    // PUT.
    auto target = parent->createCollection("In");
    const auto file = m_files.write("refused.txt", "x");
    // The status decides which folder is read again. 409 Conflict points to a problem with the
    // parent of the target, so Up7 is re-read; 507 Insufficient Storage concerns the target
    // itself, so In is.
    for (const auto& [status, reReadPath] :
         {std::pair{409, std::string("/Home/alice/Up7/")}, {507, std::string("/Home/alice/Up7/In/")}}) {
        SCOPED_TRACE(status);
        // Without this, the second round could be satisfied by requests logged in the first.
        s_emulator->clearRequests();
        addFault("status", "PUT", "/Home/alice/Up7/In/refused.txt", status);
        auto recorder =
            record(PutTask::create(client, parent, FileName("In"), FileName(file.string()), {}, false));
        // Seven characters cover "error 2" and leave out the message that follows.
        EXPECT_EQ(recorder->events().back().substr(0, 7), "error 2");
        EXPECT_TRUE(reRead(reReadPath, "1"));
        EXPECT_FALSE(target->findDocumentByName("refused.txt"));
    }
}

TEST_F(PutTaskTest, UploadCutOffIsAFailureAndKeepsTheFile)
{
    auto folder = uploads("Up8");
    const auto file = m_files.write("cut.bin", std::string(4 << 20, 'c'));
    // Every try, since a connection may send an unanswered request once more.
    addFault("close", "PUT", "/Home/alice/Up8/cut.bin", 0, 0);
    // The clean flag is set so that a failure wrongly taken for success would show up as a deleted
    // file.
    auto recorder = record(put(folder, file, true));
    ASSERT_FALSE(recorder->events().empty());
    // All events are checked, not just the last, so a "complete" followed by an error would be
    // caught too.
    for (const auto& event : recorder->events())
        EXPECT_NE(event, "complete");
    EXPECT_EQ(recorder->events().back().substr(0, 6), "error ");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(folder->findDocumentByName("cut.bin"));
    EXPECT_TRUE(sentOf({"PROPPATCH", "VERSION-CONTROL"}).empty());
}

TEST_F(PutTaskTest, CancelMidTransferFailsTheTask)
{
    auto folder = uploads("Up9");
    // 64 << 20 is 64 MiB, a body large enough to make this a long transfer, which the stalled PUT
    // then keeps open.
    const auto file = m_files.write("big.bin", std::string(64 << 20, 'b'));
    VelLox::Test::Emulator::Fault stall;
    stall.action = "stall";
    stall.method = "PUT";
    stall.path = "/Home/alice/Up9/big.bin";
    stall.seconds = 20;
    s_emulator->addFault(stall);
    auto task = put(folder, file, true);
    auto recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    // The monitor is attached before the task is queued, so no early event is missed. The task is
    // queued directly because the test has to cancel it while it runs.
    task->addMonitor(recorder);
    client->addTask(task);
    // Cancels until the task ends: a cancel that comes before the PUT is on its way has nothing to stop,
    // the PUT itself is held by the server far longer than this loop waits between tries.
    for (int i = 0; i < 1000 && !task->isCompleted(); ++i) {
        // An error event is enough to stop trying, even if the task does not yet report itself
        // completed.
        const auto events = recorder->events();
        if (!events.empty() && events.back().starts_with("error"))
            break;
        // A task cancelled before it starts never runs; this one is to be stopped while it runs.
        if (task->isStarted())
            task->cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Waits for the client's work to end, so that the events read below are final.
    client->waitAll();
    ASSERT_FALSE(recorder->events().empty());
    for (const auto& event : recorder->events())
        EXPECT_NE(event, "complete");
    EXPECT_EQ(recorder->events().back().substr(0, 6), "error ");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(folder->findDocumentByName("big.bin"));
}

} // namespace
