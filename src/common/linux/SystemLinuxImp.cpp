/*
 * Finds the user's home, data, state and temporary folders from the environment, and tells whether
 * the process is being traced. The XDG lookups fall back on getHomePath(), which itself falls back
 * on the password database. Nothing is cached or created, so each call sees the current
 * environment.
 */
#include "common/linux/SystemLinuxImp.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace VelLox::Linux {

namespace {

// An XDG folder variable counts only when it holds an absolute path; otherwise the home-relative default.
std::string xdgFolder(const char* variable, const char* homeRelativeDefault)
{
    const char* value = std::getenv(variable);
    // An empty value fails this test too, so it is treated like an unset one.
    if (value && value[0] == '/')
        return value;
    return SystemLinuxImp::getHomePath() + homeRelativeDefault;
}

} // namespace

std::string SystemLinuxImp::getHomePath()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit, hence the fixed size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with a null result means the user has no entry. pw_dir points into the buffer,
    // so it is copied into the returned string.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string SystemLinuxImp::getLibraryPath()
{
    return xdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string SystemLinuxImp::getLogsPath()
{
    return xdgFolder("XDG_STATE_HOME", "/.local/state");
}

std::string SystemLinuxImp::getTempPath()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

bool SystemLinuxImp::isTraced()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = "TracerPid:";
    while (std::getline(status, line)) {
        // For "TracerPid:\t1234", strtol skips the tab and yields 1234, so the result is true. If
        // the file cannot be read, the loop never runs and the result is false.
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10) != 0;
    }
    return false;
}

} // namespace VelLox::Linux
