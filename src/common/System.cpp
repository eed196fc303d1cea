/*
 * Turns folder look-ups, file tests, copying, renaming and deletion into POSIX and stream calls,
 * with no cached results. The folder getters and the debugger test hand over to SystemLinuxImp.
 * File tests follow links through stat, while deletion asks lstat first, so that a link is
 * unlinked and its target stays as it is. deleteDirectory and deleteDirectoryContents call each
 * other to take a tree down from its leaves. The state shared between calls is the mutex inside
 * makeDirectory.
 */
#include "common/System.h"

#include "common/DateTime.h"
#include "common/Exception.h"
#include "common/FileScan.h"
#include "common/linux/SystemLinuxImp.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace VelLox::System {

namespace {

// Given before a deletion: a folder's entries can be listed and removed only with read, write and
// search permission on it.
constexpr mode_t s_ownerAll = 0700;
// mkdir takes the process umask off this: with umask 022 a new folder gets 0755.
constexpr mode_t s_newFolderMode = 0777;

// Any stat failure gives false, so a path below an unsearchable folder counts as absent, and so
// does a dangling link.
bool statFollowing(const FileName& path, struct stat& status)
{
    return ::stat(path.str().c_str(), &status) == 0;
}

bool isSymbolicLink(const FileName& path)
{
    struct stat status = {};
    return ::lstat(path.str().c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

FileName getHomeDirectory()
{
    return FileName(Linux::SystemLinuxImp::getHomePath());
}

FileName getAppDataDirectory()
{
    return FileName(Linux::SystemLinuxImp::getLibraryPath());
}

FileName getLogsDirectory()
{
    return FileName(Linux::SystemLinuxImp::getLogsPath());
}

FileName getTempDirectory()
{
    return FileName(Linux::SystemLinuxImp::getTempPath());
}

FileName getCurrentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    // ERANGE means that the path did not fit, so the buffer doubles and the call is repeated. Any
    // other error, such as a current folder that has been removed, gives an empty path.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return FileName();
        buffer.resize(buffer.size() * 2);
    }
    return FileName(std::string(buffer.data()));
}

bool makeDirectory(const FileName& path)
{
    // Two creations must never interleave their existence tests and mkdir calls.
    static std::recursive_mutex m_makeDirectoryMutex;
    std::lock_guard lock(m_makeDirectoryMutex);

    const std::string& text = path.str();
    if (text.empty())
        throw Exception("makeDirectory(" + text + "): Invalid path");

    bool created = false;
    // Makes one level, whose parent must already exist. An existing level passes without setting
    // created, and because stat follows links, a link to a folder passes too.
    auto makeLevel = [&created](const std::string& level) {
        struct stat status = {};
        if (::stat(level.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                throw Exception("makeDirectory(" + level + "): exists as a file");
            return;
        }
        if (::mkdir(level.c_str(), s_newFolderMode) != 0) {
            // Made meanwhile by a creator outside this function (another thread's mkpath, another process):
            // the folder is there, as asked.
            if (errno == EEXIST && ::stat(level.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                return;
            throw Exception("makeDirectory(" + level + "): failed");
        }
        created = true;
    };
    // Parents come before children. The search starts at 1 to skip a leading slash: "/a/b" makes
    // "/a" here, and the call after the loop makes "/a/b" itself.
    for (auto pos = text.find('/', 1); pos != std::string::npos; pos = text.find('/', pos + 1))
        makeLevel(text.substr(0, pos));
    makeLevel(text);
    return created;
}

bool isDir(const FileName& path)
{
    struct stat status = {};
    return statFollowing(path, status) && S_ISDIR(status.st_mode);
}

bool isFile(const FileName& path)
{
    struct stat status = {};
    return statFollowing(path, status) && S_ISREG(status.st_mode);
}

bool exists(const FileName& path)
{
    struct stat status = {};
    return statFollowing(path, status);
}

bool setFileModifyTime(const FileName& path, const DateTime& time)
{
    timeval times[2]{};
    times[0].tv_sec = static_cast<time_t>(time.toTimeT());
    times[1].tv_sec = times[0].tv_sec;
    return ::utimes(path.str().c_str(), times) == 0;
}

bool setFileCreatedTime(const FileName&, const DateTime&)
{
    return true;
}

bool copyFile(const FileName& from, const FileName& to)
{
    std::ifstream in(from.str(), std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to.str(), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    std::vector<char> buffer(64 * 1024);
    // The last, short read sets the fail bit but still delivers bytes, so gcount decides what is
    // written: 100000 bytes arrive as 65536 and then 34464.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        if (got > 0 && !out.write(buffer.data(), got))
            return false;
    }
    if (in.bad())
        return false;
    // Closing flushes the stream's buffer, so a full disk may show only here.
    out.close();
    return !out.fail();
}

bool setAttributes(const FileName& path, unsigned short mode)
{
    return ::chmod(path.str().c_str(), mode) == 0;
}

bool moveFile(const FileName& from, const FileName& to)
{
    return std::rename(from.str().c_str(), to.str().c_str()) == 0;
}

bool deleteFile(const FileName& path)
{
    // chmod would reach through a link and change the permissions of whatever it points to.
    if (!isSymbolicLink(path))
        ::chmod(path.str().c_str(), s_ownerAll);
    return ::unlink(path.str().c_str()) == 0;
}

bool deleteDirectoryContents(const FileName& path)
{
    bool ok = true;
    for (FileScan scan(path); scan.hasItems(); scan.next()) {
        if (!ok)
            continue;
        const FileName entry = scan.getFullName();
        ok = scan.isRealDir() ? deleteDirectory(entry, true) : deleteFile(entry);
    }
    return ok;
}

bool deleteDirectory(const FileName& path, bool recursive)
{
    // This must come before isDir, which follows links and would take a link to a folder for the
    // folder.
    if (isSymbolicLink(path))
        return ::unlink(path.str().c_str()) == 0;
    if (!isDir(path))
        return true;
    ::chmod(path.str().c_str(), s_ownerAll);
    // rmdir removes only an empty folder, so the contents go first; without recursive a filled
    // folder gives false.
    if (recursive && !deleteDirectoryContents(path))
        return false;
    return ::rmdir(path.str().c_str()) == 0;
}

void deleteItem(const FileName& path)
{
    if (isDir(path) && !isSymbolicLink(path))
        deleteDirectory(path, true);
    else
        deleteFile(path);
}

FileName getNoOverwriteFilename(const FileName& path)
{
    if (!exists(path))
        return path;
    const std::string baseName = path.getBaseName();
    // The number goes before the last dot: base name "a.tar.gz" becomes "a.tar(1).gz", and "notes"
    // becomes "notes(1)".
    const auto dot = baseName.rfind('.');
    const std::string stem = dot == std::string::npos ? baseName : baseName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : baseName.substr(dot);
    const FileName folder = path.getPath();
    for (unsigned long n = 1;; ++n) {
        FileName candidate = folder;
        candidate.addPath(stem + "(" + std::to_string(n) + ")" + extension);
        if (!exists(candidate))
            return candidate;
    }
}

void sleepms(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool isDebuggerAttached()
{
    return Linux::SystemLinuxImp::isTraced();
}

} // namespace VelLox::System
