/*
 * Checks the file system, environment and identifier functions of System and its neighbours on the
 * real operating system. Tests that touch files use a fixture with its own temporary folder and
 * check results through std::filesystem or stat rather than through the functions under test.
 * Environment variables and the current folder belong to the whole process, so tests that change
 * them put the old values back. Links get particular attention: status queries follow them, while
 * deletion must remove the link and leave its target alone. Two helpers work through folder
 * descriptors because they handle trees too deep to be named by a path.
 */
#include "common/System.h"
#include "common/DateTime.h"
#include "common/Exception.h"
#include "common/FileInfo.h"
#include "common/FileScan.h"
#include "common/Guid.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <pwd.h>
#include <set>
#include <thread>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace System = VelLox::System;
using VelLox::FileName;
using VelLox::Test::readFile;
using VelLox::Test::TempDir;

namespace {

// googletest makes a new fixture object for each test, so files made by one test are not seen by
// the next.
class SystemTest : public ::testing::Test
{
protected:
    // Gives the name in the form the functions under test take; path() gives the same place for
    // independent checks with std::filesystem.
    FileName at(const std::string& relative) const { return FileName((m_dir.path() / relative).string()); }
    fs::path path(const std::string& relative) const { return m_dir.path() / relative; }
    // Tests pass names such as "a/b" without making "a" first, so they count on TempDir creating
    // the missing folders.
    void write(const std::string& relative, const std::string& content = "x") const
    {
        m_dir.write(relative, content);
    }

    TempDir m_dir{"system"};
};

// Makes below `parent` a chain of folders named `name` and then long names, deeper than PATH_MAX.
void makeTooDeepChain(const fs::path& parent, const std::string& name)
{
    // 250 characters stay below the usual limit of 255 for one name. After the first folder, 19 of
    // these with their slashes add 19 * 251 = 4769 characters, more than Linux's PATH_MAX of 4096.
    const std::string longName(250, 'n');
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    // A fatal assertion returns only from this helper, which must return void for that reason; the
    // calling test goes on.
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 20; ++level) {
        const std::string& next = level == 0 ? name : longName;
        // Each folder is made relative to its parent's descriptor, since the full path soon
        // becomes too long for mkdir.
        ASSERT_EQ(::mkdirat(fd, next.c_str(), 0700), 0);
        const int child = ::openat(fd, next.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        // The parent's descriptor is closed by now, so the depth of the chain does not use up
        // descriptors.
        fd = child;
    }
    const int file = ::openat(fd, "leaf", O_CREAT | O_WRONLY, 0600);
    ::close(file);
    ::close(fd);
}

// Removes a tree by descriptors, which works at any depth.
void removeTreeAt(int parentFd, const char* name)
{
    // A link fails to open because of O_NOFOLLOW and a plain file because of O_DIRECTORY. Both go
    // to the unlinkat at the end, so a link is removed and its target is not entered.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        // From here the DIR owns the descriptor and closedir closes it, so there is no separate
        // close.
        DIR* dir = ::fdopendir(fd);
        // The names are copied before anything is deleted, because d_name may be overwritten by
        // the next readdir and deleting during the listing could disturb it.
        std::vector<std::string> entries;
        while (dirent* entry = ::readdir(dir)) {
            const std::string entryName = entry->d_name;
            // Without this test the recursion would enter the folder itself and its parent.
            if (entryName != "." && entryName != "..")
                entries.push_back(entryName);
        }
        // The contents go first, as AT_REMOVEDIR works only on an empty folder. dirfd gives the
        // parent for the next level, so no path is ever put together.
        for (const auto& entry : entries)
            removeTreeAt(::dirfd(dir), entry.c_str());
        ::closedir(dir);
        ::unlinkat(parentFd, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(parentFd, name, 0);
    }
}

void removeTreeAt(const fs::path& parent, const std::string& name)
{
    // Only the parent is opened by path, so it must be short enough; everything below is reached
    // from its descriptor.
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    removeTreeAt(fd, name.c_str());
    ::close(fd);
}

// Turns the outcome into text so that tests can compare whole messages. "no exception" stands for
// success, whether or not a folder was made, and the race test below compares against it.
std::string makeDirectoryError(const FileName& path)
{
    try {
        System::makeDirectory(path);
    } catch (const VelLox::Exception& e) {
        return e.what();
    }
    return "no exception";
}

// Sets or unsets environment variables for one test and puts the old values back.
class EnvironmentGuard
{
public:
    ~EnvironmentGuard()
    {
        // Runs when an assertion leaves the test early too. A saved nullopt means that the
        // variable did not exist, so it is removed rather than set to an empty text.
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value)
    {
        // Only the first change of a name saves the old value. A second set, as when HOME is unset
        // and then made empty, would otherwise record the test's own value as the original.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            // The text is copied because a later setenv may invalidate the pointer from getenv.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // Null removes the variable while "" sets it to empty; the tests check both cases.
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(SystemFolders, UserFoldersFollowHomeAndXdgVariables)
{
    EnvironmentGuard environment;
    environment.set("HOME", "/home/someone");
    // The trailing slash is there to be dropped: "/data/place/" comes back as "/data/place".
    environment.set("XDG_DATA_HOME", "/data/place/");
    environment.set("XDG_STATE_HOME", "/state/place");
    environment.set("TMPDIR", "/scratch/");
    EXPECT_EQ(System::getHomeDirectory().str(), "/home/someone");
    EXPECT_EQ(System::getAppDataDirectory().str(), "/data/place");
    EXPECT_EQ(System::getLogsDirectory().str(), "/state/place");
    EXPECT_EQ(System::getTempDirectory().str(), "/scratch");
}

TEST(SystemFolders, UnsetEmptyOrRelativeVariablesFallBackToDefaults)
{
    EnvironmentGuard environment;
    environment.set("HOME", "/home/someone");
    environment.set("XDG_DATA_HOME", nullptr);
    // A relative value is ignored like an unset one, so the result is built from HOME and does not
    // depend on the working folder.
    environment.set("XDG_STATE_HOME", "relative/state");
    environment.set("TMPDIR", "");
    EXPECT_EQ(System::getAppDataDirectory().str(), "/home/someone/.local/share");
    EXPECT_EQ(System::getLogsDirectory().str(), "/home/someone/.local/state");
    EXPECT_EQ(System::getTempDirectory().str(), "/tmp");
    environment.set("XDG_DATA_HOME", "");
    EXPECT_EQ(System::getAppDataDirectory().str(), "/home/someone/.local/share");
}

TEST(SystemFolders, HomeComesFromPasswordDatabaseWithoutHomeVariable)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EnvironmentGuard environment;
    environment.set("HOME", nullptr);
    // The expected folder goes through FileName as well, so both sides get the same treatment of
    // their spelling.
    EXPECT_EQ(System::getHomeDirectory().str(), FileName(entry->pw_dir).str());
    environment.set("HOME", "");
    EXPECT_EQ(System::getHomeDirectory().str(), FileName(entry->pw_dir).str());
}

TEST(SystemFolders, CurrentDirectoryIsTheProcessWorkingFolder)
{
    EXPECT_EQ(System::getCurrentDirectory().str(), fs::current_path().string());
}

TEST_F(SystemTest, MakeDirectoryCreatesMissingLevelsOnce)
{
    const FileName deep = at("a/b/c");
    // True means that a folder was made and false that it was already there; real failures are
    // exceptions. Making "a/b/d" later is still true because its last level is new.
    EXPECT_TRUE(System::makeDirectory(deep));
    EXPECT_TRUE(fs::is_directory(path("a/b/c")));
    EXPECT_FALSE(System::makeDirectory(deep));
    EXPECT_TRUE(System::makeDirectory(at("a/b/d")));
    EXPECT_FALSE(System::makeDirectory(at("a")));
}

TEST_F(SystemTest, MakeDirectoryFailuresNameTheOffendingLevel)
{
    write("a/b");
    // The message names "a/b", the level that blocks the way, and not the longer path that was
    // asked for.
    EXPECT_EQ(makeDirectoryError(at("a/b/c")), "makeDirectory(" + at("a/b").str() + "): exists as a file");
    EXPECT_EQ(makeDirectoryError(at("a/b")), "makeDirectory(" + at("a/b").str() + "): exists as a file");
    EXPECT_EQ(makeDirectoryError(FileName()), "makeDirectory(): Invalid path");

    // 300 characters exceed the usual limit of 255 for one name, so mkdir itself refuses the
    // level. That gives the general "failed" text instead of the one about a file.
    const std::string tooLong(300, 'x');
    EXPECT_EQ(makeDirectoryError(at(tooLong + "/y")), "makeDirectory(" + at(tooLong).str() + "): failed");
}

// The client's file monitor makes the local root with Qt while a download makes a folder below it: a level
// made between the existence test and mkdir is there as asked, not a failure (a first login failed so).
TEST_F(SystemTest, MakeDirectoryTakesALevelMadeMeanwhileByAnotherCreator)
{
    // The other thread makes each level as this one starts on it, so that many are made between this
    // one's existence test and its mkdir.
    constexpr int kLevels = 2000;
    // Holds the number of the level this thread is working on. It starts at -1 so that the other
    // thread waits even for level 0.
    std::atomic<int> reached{-1};
    std::thread other([&] {
        for (int n = 0; n < kLevels; ++n) {
            const std::string level = path("race" + std::to_string(n));
            // Spins until this level is announced, which keeps the two mkdir calls close together
            // in time.
            while (reached.load() < n)
                std::this_thread::yield();
            ::mkdir(level.c_str(), 0777);
        }
    });
    int failures = 0;
    std::string first;
    for (int n = 0; n < kLevels; ++n) {
        // Releases the other thread just before the call, so both try to make the same folder.
        reached = n;
        const std::string error = makeDirectoryError(at("race" + std::to_string(n) + "/below"));
        // The counter goes up only on an error, and the first message is kept to explain a failed
        // run.
        if (error != "no exception" && failures++ == 0)
            first = error;
    }
    // Joined before any ASSERT, because destroying a thread that is still joinable ends the
    // program.
    other.join();
    EXPECT_EQ(failures, 0) << first;
    for (int n = 0; n < kLevels; ++n)
        ASSERT_TRUE(fs::is_directory(path("race" + std::to_string(n) + "/below"))) << n;
    // A level that is not a folder after a refused mkdir is still a failure: a link to nothing.
    fs::create_symlink(path("nowhere"), path("dangling"));
    // The existence test follows the link and finds nothing, then mkdir is refused because the
    // link's own name is taken. What is there is still no folder, so the call has to fail.
    EXPECT_EQ(makeDirectoryError(at("dangling/x")), "makeDirectory(" + at("dangling").str() + "): failed");
}

TEST_F(SystemTest, MakeDirectoryFollowsLinkToFolder)
{
    // The link counts as an existing level, and the new folder appears inside the folder it points
    // to.
    fs::create_directory(path("real"));
    fs::create_directory_symlink(path("real"), path("link"));
    EXPECT_TRUE(System::makeDirectory(at("link/sub")));
    EXPECT_TRUE(fs::is_directory(path("real/sub")));
}

TEST_F(SystemTest, StatusQueriesFollowLinks)
{
    write("file.txt", "hello");
    fs::create_directory(path("dir"));
    fs::create_symlink(path("file.txt"), path("fileLink"));
    fs::create_directory_symlink(path("dir"), path("dirLink"));
    fs::create_symlink(path("missing"), path("dangling"));

    struct Case
    {
        std::string name;
        bool exists;
        bool isFile;
        bool isDir;
    };
    // A link is reported as whatever it points to. One that points to nothing therefore counts as
    // absent, just like a name that was never made.
    const std::vector<Case> cases = {
        {"file.txt", true, true, false}, {"dir", true, false, true},        {"fileLink", true, true, false},
        {"dirLink", true, false, true},  {"dangling", false, false, false}, {"missing", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(System::exists(at(c.name)), c.exists) << c.name;
        EXPECT_EQ(System::isFile(at(c.name)), c.isFile) << c.name;
        EXPECT_EQ(System::isDir(at(c.name)), c.isDir) << c.name;
        // FileInfo has to agree with System::isFile, also for links.
        EXPECT_EQ(VelLox::FileInfo(at(c.name)).isFile(), c.isFile) << c.name;
    }
}

TEST_F(SystemTest, FileInfoReportsSizeAndTimes)
{
    write("five", "12345");
    ASSERT_TRUE(System::setFileModifyTime(at("five"), VelLox::DateTime(1'000'000'000)));
    const VelLox::FileInfo info(at("five"));
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.getSize(), 5u);
    EXPECT_EQ(info.getModifiedTime(), 1'000'000'000);
    // Only checked to be positive, since the test has no way to set this time or know it in
    // advance.
    EXPECT_GT(info.getCreatedTime(), 0);

    // Asking about a missing file does not throw; the absence is reported by exists().
    const VelLox::FileInfo missing(at("nothing"));
    EXPECT_FALSE(missing.exists());
    EXPECT_FALSE(missing.isFile());
}

TEST_F(SystemTest, SetFileModifyTimeSetsAccessAndModificationTimes)
{
    write("f");
    ASSERT_TRUE(System::setFileModifyTime(at("f"), VelLox::DateTime(1'700'000'123)));
    struct stat status = {};
    ASSERT_EQ(::stat(at("f").str().c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1'700'000'123);
    EXPECT_EQ(status.st_atim.tv_sec, 1'700'000'123);
    // The fraction of a second is cleared too, so the time reads back as exactly the value set.
    EXPECT_EQ(status.st_mtim.tv_nsec, 0);
    EXPECT_FALSE(System::setFileModifyTime(at("missing"), VelLox::DateTime(1)));
}

TEST_F(SystemTest, SetFileCreatedTimeChangesNothing)
{
    write("f");
    ASSERT_TRUE(System::setFileModifyTime(at("f"), VelLox::DateTime(1'600'000'000)));
    const auto before = VelLox::FileInfo(at("f"));
    // The call reports success but leaves both times as they were. Callers cannot tell from the
    // result that the creation time was not stored.
    EXPECT_TRUE(System::setFileCreatedTime(at("f"), VelLox::DateTime(1'000)));
    const auto after = VelLox::FileInfo(at("f"));
    EXPECT_EQ(after.getCreatedTime(), before.getCreatedTime());
    EXPECT_EQ(after.getModifiedTime(), 1'600'000'000);
}

TEST_F(SystemTest, CopyFileCopiesWholeContent)
{
    std::string binary;
    // The pattern repeats every 251 bytes, which shares no factor with power-of-two buffer sizes,
    // so a block that was lost, repeated or misplaced would show. It also contains zero bytes,
    // which would cut short a copy that treated the data as a C string.
    for (int i = 0; i < 200'000; ++i)
        binary += static_cast<char>(i % 251);
    binary[10] = '\0';
    const std::vector<std::string> contents = {"", "a", binary};
    for (const auto& content : contents) {
        write("source", content);
        // Longer than two of the three sources, so a copy that did not truncate the target would
        // leave a tail of old text.
        write("target", "old content that is longer than some sources");
        EXPECT_TRUE(System::copyFile(at("source"), at("target"))) << content.size();
        EXPECT_EQ(readFile(path("target")), content) << content.size();
    }
}

TEST_F(SystemTest, CopyFileFromMissingSourceLeavesTargetAlone)
{
    write("target", "keep me");
    // The source has to be opened before the target is touched; the other order would empty the
    // target or leave a new empty file behind.
    EXPECT_FALSE(System::copyFile(at("missing"), at("target")));
    EXPECT_EQ(readFile(path("target")), "keep me");
    EXPECT_FALSE(System::copyFile(at("missing"), at("new")));
    EXPECT_FALSE(fs::exists(path("new")));
}

TEST_F(SystemTest, CopyFileIntoMissingFolderFails)
{
    write("source", "abc");
    EXPECT_FALSE(System::copyFile(at("source"), at("no/such/target")));
}

TEST_F(SystemTest, MoveFileRenamesAndReplaces)
{
    write("from", "new");
    write("to", "old");
    EXPECT_TRUE(System::moveFile(at("from"), at("to")));
    EXPECT_FALSE(fs::exists(path("from")));
    EXPECT_EQ(readFile(path("to")), "new");
    // The source went away with the first move, so a second one has nothing to rename.
    EXPECT_FALSE(System::moveFile(at("from"), at("again")));
}

TEST_F(SystemTest, SetAttributesSetsPermissionBits)
{
    write("f");
    // The mode is octal: 0640 gives the owner read and write, the group read, and others nothing.
    ASSERT_TRUE(System::setAttributes(at("f"), 0640));
    EXPECT_EQ(fs::status(path("f")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(System::setAttributes(at("missing"), 0600));
}

TEST_F(SystemTest, DeleteFileRemovesReadOnlyFile)
{
    write("ro");
    fs::permissions(path("ro"), fs::perms::owner_read);
    EXPECT_TRUE(System::deleteFile(at("ro")));
    EXPECT_FALSE(fs::exists(path("ro")));
    // A file that is already gone is a failure here, unlike a missing folder in deleteDirectory.
    EXPECT_FALSE(System::deleteFile(at("ro")));
}

TEST_F(SystemTest, DeleteFileOfLinkLeavesTargetAndItsPermissions)
{
    write("target", "data");
    fs::permissions(path("target"), fs::perms::owner_read);
    fs::create_symlink(path("target"), path("link"));
    // chmod follows links, so making the link writable before deleting it would change the
    // target's permissions. The checks below make sure that the target keeps both its content and
    // its mode.
    EXPECT_TRUE(System::deleteFile(at("link")));
    // symlink_status looks at the link itself; following it would describe the target instead.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path("link"))));
    EXPECT_EQ(readFile(path("target")), "data");
    EXPECT_EQ(fs::status(path("target")).permissions(), fs::perms::owner_read);
    fs::permissions(path("target"), fs::perms::owner_all);
}

TEST_F(SystemTest, DeleteDirectoryWithoutRecursionKeepsNonEmptyFolder)
{
    write("d/f");
    EXPECT_FALSE(System::deleteDirectory(at("d"), false));
    EXPECT_TRUE(fs::exists(path("d/f")));
    fs::remove(path("d/f"));
    EXPECT_TRUE(System::deleteDirectory(at("d"), false));
    EXPECT_FALSE(fs::exists(path("d")));
    // A missing folder counts as deleted.
    EXPECT_TRUE(System::deleteDirectory(at("missing"), false));
    write("plain");
    // For a plain file the call returns true and yet the file stays, so true does not prove that
    // the name is free.
    EXPECT_TRUE(System::deleteDirectory(at("plain"), true));
    EXPECT_TRUE(fs::exists(path("plain")));
}

TEST_F(SystemTest, RecursiveDeleteRemovesReadOnlyTree)
{
    write("tree/a/b/file1");
    write("tree/a/file2");
    write("tree/file3");
    fs::create_directory(path("tree/empty"));
    fs::permissions(path("tree/a/b/file1"), fs::perms::none);
    // Removing an entry needs write permission on its folder, not on the entry. An ordinary user
    // can delete this tree only if the folders are made writable on the way down.
    fs::permissions(path("tree/a/b"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(path("tree/a"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(System::deleteDirectory(at("tree"), true));
    EXPECT_FALSE(fs::exists(path("tree")));
}

TEST_F(SystemTest, RecursiveDeleteRemovesLinksNotWhatTheyPointTo)
{
    write("outside/keep.txt", "precious");
    write("outside/sub/deep.txt", "also precious");
    write("outsideFile", "file");
    // The outside folder is writable, so a deletion that went through the link would really
    // destroy the files checked below.
    fs::permissions(path("outside"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::owner_write);
    write("tree/own.txt");
    fs::create_directory_symlink(path("outside"), path("tree/folderLink"));
    fs::create_symlink(path("outsideFile"), path("tree/fileLink"));
    fs::create_symlink(path("missing"), path("tree/dangling"));

    EXPECT_TRUE(System::deleteDirectory(at("tree"), true));
    // Checked without following links, as are the links in the next test; a link left behind with
    // a missing target would otherwise look deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("tree"))));
    EXPECT_EQ(readFile(path("outside/keep.txt")), "precious");
    EXPECT_EQ(readFile(path("outside/sub/deep.txt")), "also precious");
    EXPECT_EQ(readFile(path("outsideFile")), "file");
}

TEST_F(SystemTest, DeleteItemOfLinkToFolderRemovesOnlyTheLink)
{
    write("outside/keep.txt", "precious");
    fs::create_directory_symlink(path("outside"), path("link"));
    System::deleteItem(at("link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("link"))));
    EXPECT_EQ(readFile(path("outside/keep.txt")), "precious");

    fs::create_directory_symlink(path("outside"), path("link2"));
    // deleteDirectory takes a link to a folder as something to remove, but it removes only the
    // link, even when asked to recurse.
    EXPECT_TRUE(System::deleteDirectory(at("link2"), true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("link2"))));
    EXPECT_EQ(readFile(path("outside/keep.txt")), "precious");
}

TEST_F(SystemTest, DeleteItemRemovesFoldersAndFiles)
{
    write("folder/a/b.txt");
    write("file.txt");
    System::deleteItem(at("folder"));
    System::deleteItem(at("file.txt"));
    // A missing item is passed over without an exception.
    System::deleteItem(at("missing"));
    EXPECT_FALSE(fs::exists(path("folder")));
    EXPECT_FALSE(fs::exists(path("file.txt")));
}

TEST_F(SystemTest, DeleteDirectoryContentsStopsDeletingAfterFirstFailure)
{
    // Paths longer than PATH_MAX cannot be removed by name, whoever runs the test, so "deep" fails.
    fs::create_directory(path("d"));
    makeTooDeepChain(path("d"), "deep");
    for (int i = 0; i < 6; ++i)
        write("d/file" + std::to_string(i));
    // The order of a listing is up to the file system, so it is recorded first, and the
    // expectation relies on the deletion meeting the entries in that same order.
    std::vector<std::string> order;
    for (VelLox::FileScan scan(at("d")); scan.hasItems(); scan.next())
        order.push_back(scan.getName());

    EXPECT_FALSE(System::deleteDirectoryContents(at("d")));

    bool failed = false;
    // Entries before "deep" must be gone, while "deep" and those after it must remain. With the
    // order file2, deep, file0, only file2 is deleted.
    for (const auto& name : order) {
        failed = failed || name == "deep";
        EXPECT_EQ(fs::exists(fs::symlink_status(path("d/" + name))), failed) << name;
    }
    // The chain cannot be removed by path, so it is taken away by descriptors before the fixture
    // ends.
    removeTreeAt(path("d"), "deep");
}

TEST_F(SystemTest, NoOverwriteFilenameCountsUpBeforeTheExtension)
{
    write("x.txt");
    write("x(1).txt");
    write("archive.tar.gz");
    write(".hidden");
    write("plain");
    fs::create_directory(path("Docs"));
    struct Case
    {
        std::string name;
        std::string free;
    };
    // The number goes before the last dot, hence "archive.tar(1).gz", and in ".hidden" that dot is
    // the first character, which gives "(1).hidden". For "x.txt" the name with (1) is taken as
    // well, so the count goes on to 2. A name that is free comes back unchanged.
    const std::vector<Case> cases = {
        {"new.txt", "new.txt"}, {"x.txt", "x(2).txt"},     {"archive.tar.gz", "archive.tar(1).gz"},
        {"Docs", "Docs(1)"},    {".hidden", "(1).hidden"}, {"plain", "plain(1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(System::getNoOverwriteFilename(at(c.name)).str(), at(c.free).str()) << c.name;
}

TEST_F(SystemTest, NoOverwriteFilenameOfRelativeName)
{
    const auto previous = fs::current_path();
    fs::current_path(m_dir.path());
    write("report.pdf");
    const FileName free = System::getNoOverwriteFilename(FileName("report.pdf"));
    // The working folder belongs to the whole process, so it is put back before the check. The
    // result is still a relative name, with no folder added in front.
    fs::current_path(previous);
    EXPECT_EQ(free.str(), "report(1).pdf");
}

TEST_F(SystemTest, FileScanListsEntriesWithTheirKinds)
{
    write("d/file");
    fs::create_directory(path("d/sub"));
    fs::create_directory_symlink(path("d/sub"), path("d/subLink"));
    fs::create_symlink(path("d/file"), path("d/fileLink"));

    struct Seen
    {
        bool isFile;
        bool isDir;
        bool isRealDir;
    };
    std::map<std::string, Seen> seen;
    // hasItems is tested before each entry is read, so an empty folder gives no pass at all.
    for (VelLox::FileScan scan(at("d")); scan.hasItems(); scan.next()) {
        EXPECT_EQ(scan.getFullName().str(), at("d/" + scan.getName()).str());
        seen[scan.getName()] = {scan.isFile(), scan.isDir(), scan.isRealDir()};
    }
    // Four entries were made, so "." and ".." are not listed.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen["file"].isFile && !seen["file"].isDir && !seen["file"].isRealDir);
    EXPECT_TRUE(!seen["sub"].isFile && seen["sub"].isDir && seen["sub"].isRealDir);
    // isDir follows the link and isRealDir does not. Code that walks a tree needs the second to
    // avoid leaving it through a link.
    EXPECT_TRUE(seen["subLink"].isDir && !seen["subLink"].isRealDir);
    EXPECT_TRUE(seen["fileLink"].isFile && !seen["fileLink"].isRealDir);
}

TEST_F(SystemTest, FileScanOfMissingOrUnreadableFolderIsEmpty)
{
    // A missing folder, a plain file and an empty folder all give an empty scan without an
    // exception, so the scan alone cannot tell them apart.
    EXPECT_FALSE(VelLox::FileScan(at("missing")).hasItems());
    write("file");
    EXPECT_FALSE(VelLox::FileScan(at("file")).hasItems());
    fs::create_directory(path("empty"));
    EXPECT_FALSE(VelLox::FileScan(at("empty")).hasItems());
}

TEST(Guid, TextIsUpperCaseUuidAndFresh)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string text = VelLox::Guid().str8();
        // 32 hexadecimal digits and 4 dashes make 36. This is an ASSERT because fixed positions
        // are read below.
        ASSERT_EQ(text.size(), 36u);
        for (std::size_t pos = 0; pos < text.size(); ++pos) {
            // The groups have 8, 4, 4, 4 and 12 digits, which puts the dashes at 8, 13, 18 and 23.
            if (pos == 8 || pos == 13 || pos == 18 || pos == 23)
                EXPECT_EQ(text[pos], '-') << text;
            else
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[pos])) ||
                            (text[pos] >= 'A' && text[pos] <= 'F'))
                    << text;
        }
        // The first digit of the third group is the version of a UUID, and 4 marks a random one.
        EXPECT_EQ(text[14], '4') << text;
        seen.insert(text);
    }
    // The set drops duplicates, so a repeated value would make it smaller than 100.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(SystemDebugger, NotTracedUnderTestRunner)
{
    // The tests are not run under a debugger; a traced run would report true.
    if (System::isDebuggerAttached())
        GTEST_SKIP() << "running under a debugger";
    EXPECT_FALSE(System::isDebuggerAttached());
}

} // namespace
