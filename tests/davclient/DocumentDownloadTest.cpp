/*
 * Exercises the download of single documents and package folders against an emulated server, then
 * the local folder tasks and FileName equality. A download test puts content on the server,
 * usually picks the target from the client's local path, runs a GetDocumentTask and compares three
 * records: the events the shared recorder collected, the requests the emulator received, and the
 * file system. The emulator, client and recorder come from the ServerSession fixture. Where
 * requests are checked, clearRequests() has to follow the setup and precede the run, or the
 * setup's own traffic would be counted. The failure tests share one rule: the previous copy
 * survives and no temporary file stays behind.
 */
#include "davclient/tasks/BaseGetTask.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "davclient/tasks/LocalFolderTasks.h"

#include "davclient/client/ClientPUT.h"
#include "davclient/client/RefreshManager.h"
#include "support/TempDir.h"
#include "support/client/ServerSession.h"

#include "common/DateTime.h"
#include "common/FileInfo.h"
#include "common/PackageFiles.h"
#include "common/System.h"
#include "davclient/client/FileUtils.h"
#include "davlib/WebDavNames.h"

#include <cryptopp/filters.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>

using namespace VelLox;
using namespace VelLox::DavClient;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using VelLox::Test::Emulator;
using VelLox::Test::readFile;
using VelLox::Test::TempDir;

namespace {

namespace Names = WebDAV::PropertyNames;

// A date no upload or download can produce by itself, so a stamp is told apart from "now".
const std::string s_serverDate = "Mon, 01 Jan 2001 00:00:00 GMT";
// The instant of s_serverDate in Unix seconds. The two must be changed together, since tests send
// the text and compare file times with this number.
constexpr std::int64_t s_serverTime = 978307200;

// Creates the parent folder first, because an ofstream does not make directories. The stream is a
// temporary that closes at the end of its statement, so the content is on disk before the caller
// stamps or reads the file. Existing content is replaced.
void writeFile(const FileName& path, const std::string& content)
{
    System::makeDirectory(path.getPath());
    std::ofstream(path.str(), std::ios::binary | std::ios::trunc) << content;
}

std::int64_t modifiedTime(const FileName& path)
{
    return FileInfo(path).getModifiedTime();
}

// Entries of the folder whose names start as the download's temporary and staging files do.
std::vector<std::string> leftovers(const FileName& folder)
{
    std::vector<std::string> names;
    // With an error code the iterator's constructor does not throw for a missing folder but yields
    // an empty range, so the result is then an empty list.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.str(), error))
        if (entry.path().filename().string().rfind(".tmp_", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

class DocumentDownloadTest : public VelLox::Test::ServerSession
{
protected:
    DocumentDownloadTest() : ServerSession(documentTasks()) {}
    // Builds a new task for every call, so a test that downloads twice runs two independent tasks
    // on the same object.
    std::shared_ptr<MonitoredTask> getTask(const std::shared_ptr<DavObject>& object, const FileName& target)
    {
        return GetDocumentTask::create(client, object, target);
    }
};

TEST_F(DocumentDownloadTest, ViewCopyInWorkingFolderIsReadOnlyAndCarriesServerDate)
{
    put("plan.txt", "the plan");
    auto doc = setProperties("plan.txt", {{Names::FileModified, s_serverDate}});
    const FileName target = client->getLocalPath(doc);
    // Drops the upload and property change from the log, so that the GET expected below is the
    // download's only request.
    s_emulator->clearRequests();

    EXPECT_THAT(record(getTask(doc, target))->events(),
                ElementsAre("progress 0/100", "progress 100/100", "complete"));

    EXPECT_EQ(readFile(target.str()), "the plan");
    EXPECT_FALSE(isWritable(target));
    EXPECT_EQ(modifiedTime(target), s_serverTime);
    // The flag tells a real transfer from a reuse of a local or cached copy, which leaves it false
    // in the tests below.
    EXPECT_TRUE(doc->getDownloaded());
    EXPECT_THAT(sent(), ElementsAre("GET " + served("plan.txt")));
    EXPECT_THAT(leftovers(target.getPath()), IsEmpty());
}

TEST_F(DocumentDownloadTest, CopyOutsideWorkingFolderIsWritable)
{
    auto doc = put("plan.txt", "the plan");
    // Lies outside the client's working folder, which is what makes the saved copy writable. It
    // must live until the checks are done, as the folder goes away with the object.
    TempDir elsewhere;
    const FileName target((elsewhere.path() / "saved.txt").string());

    run(getTask(doc, target));

    EXPECT_EQ(readFile(target.str()), "the plan");
    EXPECT_TRUE(isWritable(target));
}

// The first run leaves a copy that matches the server in content and date, so the second has
// nothing to fetch. The second run must also turn the downloaded flag back to false after the
// first has set it.
TEST_F(DocumentDownloadTest, CurrentLocalCopyIsNotFetchedAgainButStampedAndProtected)
{
    put("plan.txt", "the plan");
    auto doc = setProperties("plan.txt", {{Names::FileModified, s_serverDate}});
    const FileName target = client->getLocalPath(doc);
    run(getTask(doc, target));
    // Undoes the protection set by the first run. Without this step the read-only check at the end
    // would pass even if the second run did nothing.
    FileUtils::makeWriteable(target);
    s_emulator->clearRequests();

    // Six events are expected because the recorder still holds the three of the first run.
    EXPECT_THAT(record(getTask(doc, target))->events(),
                ElementsAre("progress 0/100", "progress 100/100", "complete", "progress 0/100",
                            "progress 100/100", "complete"));

    EXPECT_THAT(sent(), IsEmpty());
    EXPECT_FALSE(doc->getDownloaded());
    EXPECT_FALSE(isWritable(target));
    EXPECT_EQ(modifiedTime(target), s_serverTime);
}

// The cached text has the same length as the server's, eight bytes, and gets the same date, so
// neither can mark it as outdated. Only the bytes differ, which shows where the target's content
// came from.
TEST_F(DocumentDownloadTest, CurrentCacheCopyServesWithoutRequest)
{
    put("plan.txt", "12345678");
    auto doc = setProperties("plan.txt", {{Names::FileModified, s_serverDate}});
    const FileName cache = client->getCachePath(doc);
    writeFile(cache, "cached!!");
    // Has to follow the write, which sets the modification time to the present.
    System::setFileModifyTime(cache, DateTime::fromRfc1123(s_serverDate));
    const FileName target = client->getLocalPath(doc);
    s_emulator->clearRequests();

    run(getTask(doc, target));

    EXPECT_THAT(sent(), IsEmpty());
    EXPECT_EQ(readFile(target.str()), "cached!!");
    EXPECT_FALSE(doc->getDownloaded());
    EXPECT_THAT(leftovers(target.getPath()), IsEmpty());
}

// Here the cached file differs in both respects: five bytes instead of eight, and a modification
// time of now instead of the server's date.
TEST_F(DocumentDownloadTest, StaleCacheCopyIsNotUsed)
{
    put("plan.txt", "12345678");
    auto doc = setProperties("plan.txt", {{Names::FileModified, s_serverDate}});
    writeFile(client->getCachePath(doc), "stale");
    const FileName target = client->getLocalPath(doc);
    s_emulator->clearRequests();

    run(getTask(doc, target));

    EXPECT_THAT(sent(), ElementsAre("GET " + served("plan.txt")));
    EXPECT_EQ(readFile(target.str()), "12345678");
    EXPECT_TRUE(doc->getDownloaded());
}

// The target is the cache path itself, so the outdated file is both the candidate for reuse and
// the place to write. It gets the new content but, unlike a copy in the working folder, keeps a
// time other than the server's date.
TEST_F(DocumentDownloadTest, StaleCacheFileAsTargetIsFetchedButNotStamped)
{
    put("plan.txt", "fresh content");
    auto doc = setProperties("plan.txt", {{Names::FileModified, s_serverDate}});
    const FileName cache = client->getCachePath(doc);
    writeFile(cache, "stale");
    s_emulator->clearRequests();

    run(getTask(doc, cache));

    EXPECT_THAT(sent(), ElementsAre("GET " + served("plan.txt")));
    EXPECT_EQ(readFile(cache.str()), "fresh content");
    EXPECT_NE(modifiedTime(cache), s_serverTime);
}

// Empties the permissions on the client's object only. The events equal those of a successful
// download, so a caller cannot conclude from "complete" that the target exists.
TEST_F(DocumentDownloadTest, DocumentTheUserMayNotGetIsSkippedSilently)
{
    auto doc = put("plan.txt", "the plan");
    doc->setPermissions(Permissions{});
    const FileName target = client->getLocalPath(doc);
    s_emulator->clearRequests();

    EXPECT_THAT(record(getTask(doc, target))->events(),
                ElementsAre("progress 0/100", "progress 100/100", "complete"));

    EXPECT_THAT(sent(), IsEmpty());
    EXPECT_FALSE(FileInfo(target).exists());
}

// Calls execute() directly because the exception is part of the contract: the failure reaches the
// monitor as error 1 and the caller as NotConnectedException. The path comes from the connected
// client, while the task gets one that never connected.
TEST_F(DocumentDownloadTest, NotConnectedFailsWithCodeOne)
{
    auto doc = put("plan.txt", "the plan");
    auto offline = WebDavClient::create(WebDavClient::KeepLocalFiles);
    auto task = GetDocumentTask::create(offline, doc, client->getLocalPath(doc));
    task->addMonitor(recorder);
    EXPECT_THROW(task->execute(), NotConnectedException);
    EXPECT_THAT(recorder->events(), ElementsAre("progress 0/100", "error 1 Not connected to server"));
}

// The factory itself throws, so a task without a client or an object never comes into being.
TEST_F(DocumentDownloadTest, NullArgumentsAreRefused)
{
    auto doc = put("plan.txt", "x");
    EXPECT_THROW(GetDocumentTask::create(nullptr, doc, FileName("/tmp/x")), Exception);
    EXPECT_THROW(GetDocumentTask::create(client, nullptr, FileName("/tmp/x")), Exception);
}

TEST_F(DocumentDownloadTest, ToStringNamesTheObjectUrl)
{
    auto doc = put("plan.txt", "x");
    // The first character of the served path is its slash, which the base URL already ends with.
    EXPECT_EQ(getTask(doc, FileName("/tmp/x"))->toString(),
              "Get \"" + s_emulator->baseUrl() + served("plan.txt").substr(1) + "\"");
}

// HTTP errors: the re-read each status calls for, and the previous copy kept.
struct HttpErrorCase
{
    int status;
    // The folder's re-read, the document's, or none.
    const char* reread;
};

class DownloadHttpErrorTest : public DocumentDownloadTest, public ::testing::WithParamInterface<HttpErrorCase>
{
};

// The fault answers the GET with the given status, so no body arrives and the target must stay as
// it was. The task's error code is 2 for all three statuses; the status decides only which
// PROPFIND follows.
TEST_P(DownloadHttpErrorTest, FailsWithStatusQueuesItsRereadAndKeepsPreviousCopy)
{
    const auto& param = GetParam();
    auto doc = put("plan.txt", "new content");
    const FileName target = client->getLocalPath(doc);
    writeFile(target, "previous copy");
    s_emulator->clearRequests();
    s_emulator->addFault(fault("status", "GET", base + "plan.txt", param.status));

    run(getTask(doc, target));

    const auto events = recorder->events();
    // One starting progress event and one error. The assertion also guards the back() call below
    // against an empty list.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back().substr(0, 8), "error 2 ");
    EXPECT_EQ(readFile(target.str()), "previous copy");
    EXPECT_THAT(leftovers(target.getPath()), IsEmpty());

    // Keeps the PROPFIND requests only, since the log also holds the failed GET.
    std::vector<std::string> rereads;
    for (const auto& request : s_emulator->requests())
        if (request.method == "PROPFIND")
            rereads.push_back(request.target);
    // Copied into a string because comparing two char pointers with == would compare addresses,
    // not text.
    const std::string what = param.reread;
    if (what == "folder")
        EXPECT_THAT(rereads, ElementsAre(url(base).getPathAndParameters()));
    else if (what == "document")
        EXPECT_THAT(rereads, ElementsAre(served("plan.txt")));
    else
        EXPECT_THAT(rereads, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, DownloadHttpErrorTest,
                         ::testing::Values(HttpErrorCase{403, "none"}, HttpErrorCase{404, "folder"},
                                           HttpErrorCase{500, "document"}),
                         [](const auto& info) { return "Status" + std::to_string(info.param.status); });

// Packages: a folder tree kept on the server as one archive.
struct PackageCase
{
    const char* compositeType;
    std::uint32_t protocol;
    // "tar" or "zip": the archive the server holds, unpacked into a folder; "packed": left as a file.
    const char* archive;
};

class DownloadPackageTest : public DocumentDownloadTest, public ::testing::WithParamInterface<PackageCase>
{
protected:
    // An archive of a small tree: a.txt and sub/b.txt.
    static std::string archive(const std::string& kind)
    {
        // The folder may vanish on return, because the archive is handed back as bytes and not as
        // a path.
        TempDir dir;
        dir.write("tree/a.txt", "alpha");
        dir.write("tree/sub/b.txt", "beta");
        // The archive is written beside the tree, not into it, so it cannot become part of its own
        // content.
        const FileName file((dir.path() / "archive").string());
        const FileName tree((dir.path() / "tree").string());
        if (kind == "zip")
            PackageFiles::packZipFile(file, tree);
        else
            PackageFiles::packTarFile(file, tree);
        return readFile(file.str());
    }
};

TEST_P(DownloadPackageTest, UnpacksByCompositeTypeAndProtocolLevel)
{
    const auto& param = GetParam();
    const std::string kind = param.archive;
    // The "packed" case uploads a valid zip, so a file left whole is due to its composite type and
    // not to an archive that could not be read.
    const std::string body = archive(kind == "packed" ? "zip" : kind);
    put("tree.pkg", body);
    auto doc = setProperties("tree.pkg", {{Names::CompositeFileType, param.compositeType}});
    // Must be set before the run, since the level helps to decide which archive format the task
    // expects.
    client->setServerProtocol(param.protocol);
    const FileName target = client->getLocalPath(doc);

    run(getTask(doc, target));

    // Stops here on failure, before the reads below look for files that were never unpacked.
    ASSERT_EQ(recorder->events().back(), "complete");
    if (kind == "packed") {
        EXPECT_EQ(readFile(target.str()), body);
    } else {
        EXPECT_EQ(readFile(target.str() + "/a.txt"), "alpha");
        EXPECT_EQ(readFile(target.str() + "/sub/b.txt"), "beta");
    }
    EXPECT_THAT(leftovers(target.getPath()), IsEmpty());
}

// Both package types are read as tar at level 1 and as zip at level 8. ResourceFork is tar even at
// level 8, and an unrelated type stays a plain file.
INSTANTIATE_TEST_SUITE_P(Kinds, DownloadPackageTest,
                         ::testing::Values(PackageCase{"Package", 1, "tar"}, PackageCase{"Package", 8, "zip"},
                                           PackageCase{"Package-Zip", 1, "tar"},
                                           PackageCase{"Package-Zip", 8, "zip"},
                                           PackageCase{"ResourceFork", 8, "tar"},
                                           PackageCase{"Other", 8, "packed"}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.compositeType) + "Level" +
                                                std::to_string(info.param.protocol);
                             // GoogleTest allows no hyphen in a test name, so "Package-Zip" at
                             // level 8 becomes "PackageZipLevel8".
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// TEST_F works on this parameterised fixture as long as the body does not call GetParam(). The
// file old.txt is not in the archive, so it would survive if the new tree were merged into the old
// folder instead of replacing it.
TEST_F(DownloadPackageTest, NewPackageReplacesThePreviousFolderWhole)
{
    put("tree.pkg", archive("zip"));
    auto doc = setProperties(
        "tree.pkg", {{Names::CompositeFileType, "Package-Zip"}, {Names::FileModified, s_serverDate}});
    const FileName target = client->getLocalPath(doc);
    writeFile(FileName(target.str() + "/old.txt"), "old");

    run(getTask(doc, target));

    EXPECT_FALSE(FileInfo(FileName(target.str() + "/old.txt")).exists());
    EXPECT_EQ(readFile(target.str() + "/a.txt"), "alpha");
}

// The same rule as for single files, here with a folder as the previous copy: a GET that fails
// with 500 must not remove or empty it.
TEST_F(DownloadPackageTest, FailedPackageDownloadKeepsThePreviousFolder)
{
    put("tree.pkg", archive("zip"));
    auto doc = setProperties(
        "tree.pkg", {{Names::CompositeFileType, "Package-Zip"}, {Names::FileModified, s_serverDate}});
    const FileName target = client->getLocalPath(doc);
    writeFile(FileName(target.str() + "/old.txt"), "old");
    s_emulator->addFault(fault("status", "GET", base + "tree.pkg", 500));

    run(getTask(doc, target));

    EXPECT_EQ(recorder->events().back().substr(0, 8), "error 2 ");
    EXPECT_EQ(readFile(target.str() + "/old.txt"), "old");
    EXPECT_THAT(leftovers(target.getPath()), IsEmpty());
}

// The transfer succeeds and the failure comes only at unpacking. The old folder may therefore not
// be given up when the body has arrived, but only once the new tree is complete.
TEST_F(DownloadPackageTest, ArchiveThatCannotBeUnpackedKeepsThePreviousFolder)
{
    put("tree.pkg", "this is no zip archive");
    auto doc = setProperties(
        "tree.pkg", {{Names::CompositeFileType, "Package-Zip"}, {Names::FileModified, s_serverDate}});
    const FileName target = client->getLocalPath(doc);
    writeFile(FileName(target.str() + "/old.txt"), "old");

    run(getTask(doc, target));

    EXPECT_EQ(recorder->events().back().substr(0, 6), "error ");
    EXPECT_EQ(readFile(target.str() + "/old.txt"), "old");
    EXPECT_THAT(leftovers(target.getPath()), IsEmpty());
}

// Content that gzip cannot shrink, so the body on the wire is as long as the document.
std::string incompressible(std::size_t size)
{
    std::string text(size, '\0');
    // The fixed seed gives the same bytes on every run.
    std::uint32_t state = 12345;
    for (auto& c : text) {
        // Unsigned arithmetic wraps modulo 2^32 by definition. The top byte is taken because the
        // low bits of such a generator repeat quickly; the lowest one merely alternates. From
        // 12345 the first state is 87628868, whose top byte is 5.
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return text;
}

// Cancels its task from inside the first progress report of the body's transfer.
class CancelOnTransfer : public DavClient::Test::TaskRecorder
{
public:
    void onProgress(MonitoredTask* task, double value, double range) override
    {
        // Recorded before cancelling, so the report that triggers the cancel is in the list too.
        TaskRecorder::onProgress(task, value, range);
        // The bounds leave out the first and last reports: 0/100 and 100/100 do nothing, while
        // 40/100 cancels. exchange() returns the former value, so only the first matching report
        // calls cancel().
        if (value > 0 && value < range && !m_cancelled.exchange(true))
            task->cancel();
    }
    bool cancelled() const { return m_cancelled; }

private:
    // Atomic, so the callback and the test may touch it from different threads.
    std::atomic<bool> m_cancelled{false};
};

TEST_F(DocumentDownloadTest, CancelMidTransferFailsAndKeepsPreviousCopy)
{
    // 8 << 20 is 8388608 bytes, large enough that progress is reported between start and end.
    auto doc = put("big.bin", incompressible(8 << 20));
    const FileName target = client->getLocalPath(doc);
    writeFile(target, "previous copy");
    auto canceller = std::make_shared<CancelOnTransfer>();
    auto task = getTask(doc, target);
    task->addMonitor(canceller);

    run(task);

    // Without a report in mid-transfer nothing would have been cancelled, and the checks below
    // would say nothing about cancelling.
    ASSERT_TRUE(canceller->cancelled());
    EXPECT_EQ(recorder->events().back().substr(0, 6), "error ");
    EXPECT_EQ(readFile(target.str()), "previous copy");
    EXPECT_THAT(leftovers(target.getPath()), IsEmpty());
}

// A reply cut off by the server: at the start of the body, in the middle, one byte before the end.
struct CutCase
{
    const char* name;
    // Where the reply is cut: 0 sends no body, a negative number counts back from the end, and no
    // value leaves the point to the emulator. For a body of 100000 bytes, -1 lets 99999 through.
    std::optional<std::int64_t> keep;
};

const CutCase s_cuts[] = {{"AtStart", 0}, {"InTheMiddle", std::nullopt}, {"OneByteBeforeEnd", -1}};

class DownloadCutTest : public DocumentDownloadTest, public ::testing::WithParamInterface<CutCase>
{
protected:
    // Shared by the plain and the TLS suite, which differ only in how the emulator is started. The
    // hardest case is the missing last byte: a nearly complete body must still count as a failure
    // and must not replace the target.
    void cutDownloadKeepsPreviousCopy()
    {
        auto doc = put("cut.bin", incompressible(100000));
        const FileName target = client->getLocalPath(doc);
        writeFile(target, "previous copy");
        auto cut = fault("close-mid-body", "GET", base + "cut.bin");
        cut.keep = GetParam().keep;
        s_emulator->addFault(cut);

        run(getTask(doc, target));

        // Progress may be reported for the bytes that came before the cut; then one error, no completion.
        const auto events = recorder->events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().substr(0, 6), "error ") << events.back();
        // Exactly one event may be something other than progress. As the last one is already known
        // to be an error, this rules out an earlier "complete" or a second error.
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const std::string& e) { return e.rfind("progress ", 0) != 0; }),
                  1)
            << fmt::format("{}", fmt::join(events, "; "));
        EXPECT_EQ(readFile(target.str()), "previous copy");
        EXPECT_THAT(leftovers(target.getPath()), IsEmpty());
    }
};

TEST_P(DownloadCutTest, ReportsErrorAndKeepsPreviousCopy)
{
    cutDownloadKeepsPreviousCopy();
}

INSTANTIATE_TEST_SUITE_P(Plain, DownloadCutTest, ::testing::ValuesIn(s_cuts),
                         [](const auto& info) { return std::string(info.param.name); });

// Repeats the cuts over an encrypted connection, where the end of the stream passes through the
// TLS layer before the download sees it.
class DownloadCutTlsTest : public DownloadCutTest
{
protected:
    // Hides the inherited suite setup so the emulator starts with TLS options. The certificate and
    // key must exist before that, so they are generated first: self-signed, without a passphrase
    // and made for 127.0.0.1.
    static void SetUpTestSuite()
    {
        s_certificates = std::make_unique<TempDir>();
        const auto cert = s_certificates->path() / "cert.pem";
        const auto key = s_certificates->path() / "key.pem";
        const std::string command =
            "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-keyout '" +
            key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        Emulator::Options options;
        options.tlsCertificate = cert;
        options.tlsKey = key;
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        // A static method that hides the inherited one has to call it explicitly. It comes first,
        // so the certificate files stay on disk until the base teardown is done.
        DownloadCutTest::TearDownTestSuite();
        s_certificates.reset();
    }

    // Static because the files serve the whole suite, while a fixture object lives for one test
    // only.
    static inline std::unique_ptr<TempDir> s_certificates;
};

TEST_P(DownloadCutTlsTest, ReportsErrorAndKeepsPreviousCopy)
{
    // Makes sure the server really speaks TLS; otherwise this would just repeat the plain suite.
    ASSERT_EQ(s_emulator->baseUrl().rfind("https:", 0), 0u);
    cutDownloadKeepsPreviousCopy();
}

INSTANTIATE_TEST_SUITE_P(Tls, DownloadCutTlsTest, ::testing::ValuesIn(s_cuts),
                         [](const auto& info) { return std::string(info.param.name); });

// Local folder steps of download and upload plans.
TEST(LocalFolderTaskTest, MakesEveryMissingLevelAndRemovesOnlyEmptyFolders)
{
    TempDir dir;
    const FileName deep((dir.path() / "a/b/c").string());
    LocalMkdirTask::create(deep)->execute();
    EXPECT_TRUE(System::isDir(deep));

    // Still holds b/c, so the removal must leave it alone and yet not fail. The innermost folder
    // is empty and does go away.
    const FileName kept((dir.path() / "a").string());
    auto rmdir = LocalRmdirTask::create(kept);
    EXPECT_NO_THROW(rmdir->execute());
    EXPECT_TRUE(System::isDir(kept));

    LocalRmdirTask::create(deep)->execute();
    EXPECT_FALSE(System::isDir(deep));
}

// A regular file stands where the parent folder should be, so the path cannot be created. Unlike
// the removal of a folder in use, this both throws and reports error 1.
TEST(LocalFolderTaskTest, FolderThatCannotBeMadeFailsTheTask)
{
    TempDir dir;
    dir.write("file", "x");
    auto recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    auto task = LocalMkdirTask::create(FileName((dir.path() / "file/sub").string()));
    task->addMonitor(recorder);
    EXPECT_ANY_THROW(task->execute());
    EXPECT_EQ(recorder->events().back().substr(0, 8), "error 1 ");
}

// The tasks are only created, never executed, so nothing under /tmp is touched. The blank in the
// path shows that descriptions give it bare and toString() puts it in quotes.
TEST(LocalFolderTaskTest, RangesDescriptionsAndNames)
{
    auto mkdir = LocalMkdirTask::create(FileName("/tmp/x y"));
    auto rmdir = LocalRmdirTask::create(FileName("/tmp/x y"));
    EXPECT_EQ(mkdir->getProgressRange(), 1.0);
    EXPECT_EQ(rmdir->getProgressRange(), 1.0);
    EXPECT_EQ(mkdir->getDescription(), "Create Folder: /tmp/x y");
    EXPECT_EQ(rmdir->getDescription(), "Delete Folder: /tmp/x y");
    EXPECT_EQ(mkdir->toString(), "Make client folder \"/tmp/x y\"");
    EXPECT_EQ(rmdir->toString(), "Delete client folder \"/tmp/x y\"");
}

TEST(FileNameEqualityTest, SameTextOrSameAbsolutePath)
{
    // Read at run time, because a relative name is resolved against the directory the tests are
    // started from.
    const std::string here = System::getCurrentDirectory().str();
    struct Case
    {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"/tmp/a", "/tmp/a", true},
        {"a/b", here + "/a/b", true},
        {"a/b", "a/c", false},
        {"/tmp/a", "/tmp/A", false},
    };
    // With a current directory of /w, "a/b" equals "/w/a/b". Letter case counts, so "/tmp/a" and
    // "/tmp/A" differ.
    for (const auto& c : cases)
        EXPECT_EQ(FileName(c.a) == FileName(c.b), c.equal) << c.a << " vs " << c.b;
}

} // namespace
