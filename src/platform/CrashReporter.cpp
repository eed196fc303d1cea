/*
 * Leaves a crash report on disk and manages the reports found in a folder. enable does all the
 * work that needs allocation, then fills s_state, the only channel to the signal handler, and
 * installs onCrash last. onCrash writes through the already open descriptor with the small write
 * helpers above it. disable undoes this in reverse dependency order: handlers first, then the
 * stack and descriptor they use. Reports are recognised purely by file name and size, and the load
 * and purge methods both act on the first entry of pendingReports.
 */
#include "platform/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace VelLox::Platform {

namespace fs = std::filesystem;

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Also sizes HandlerState::previous, whose entries match kSignals by index.
constexpr std::size_t kSignalCount = std::size(kSignals);
constexpr std::size_t kMinimumAltStack = 64 * 1024;
constexpr int kMaxFrames = 64;
const char* const kReportPrefix = "crash-";

// What the handler reads: set before the handlers are installed, cleared after they are removed.
struct HandlerState
{
    // Process-wide, unlike CrashReporter::m_enabled, which tells whether this object is the one
    // that owns the handlers.
    std::atomic<bool> enabled{false};
    std::atomic<bool> crashing{false};
    // -1 while no report file is open; onCrash then writes nothing and only raises the signal
    // again.
    int fd = -1;
    char version[128] = {};
    struct sigaction previous[kSignalCount] = {};
    stack_t previousStack = {};
    char* altStack = nullptr;
};

HandlerState s_state;

// Everything below up to the handler is async-signal-safe: no allocation, no locks, no stdio.

std::size_t textLength(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

void writeAll(int fd, const char* data, std::size_t size)
{
    // write may take only part of the data, so the loop goes on from where it stopped. EINTR is
    // retried; any other error gives up silently, as a handler has nobody to tell.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, textLength(text));
}

// `digits` at least, zero-padded.
void writeNumber(int fd, std::uint64_t value, unsigned base = 10, int digits = 1)
{
    // Digits are filled in from the end, lowest first. 32 characters hold any 64-bit value in the
    // bases used here, 10 and 16. Value 5 with two digits gives "05", and 0 still gives "0"
    // because the body runs once before the test.
    char buffer[32];
    int at = sizeof(buffer);
    do {
        buffer[--at] = "0123456789abcdef"[value % base];
        value /= base;
        --digits;
    } while (value != 0 || digits > 0);
    writeAll(fd, buffer + at, sizeof(buffer) - static_cast<std::size_t>(at));
}

// UTC date and time as "YYYY-MM-DDTHH:MM:SSZ" from the days-from-civil inverse.
void writeTime(int fd)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t seconds = now.tv_sec;
    std::int64_t days = seconds / 86400;
    const std::int64_t secondOfDay = seconds % 86400;
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March the leap day comes
    // last, so month lengths need no leap-year case.
    days += 719468;
    // An era is 400 years, always 146097 days. For 2000-02-29, day 11016 becomes 730484, which is
    // era 4, day 146096.
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365: (146096 - 100 + 4 - 1) / 365 gives year 399
    // of the era.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and 153 is the length of five months from March on. Day 365 of
    // the year gives index 11, then day 29.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the year that began the March before, hence the added 1: 399
    // + 1600 + 1 = 2000.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    writeNumber(fd, static_cast<std::uint64_t>(year), 10, 4);
    writeText(fd, "-");
    writeNumber(fd, static_cast<std::uint64_t>(month), 10, 2);
    writeText(fd, "-");
    writeNumber(fd, static_cast<std::uint64_t>(day), 10, 2);
    writeText(fd, "T");
    // Second 3725 of the day is written as 01:02:05.
    writeNumber(fd, static_cast<std::uint64_t>(secondOfDay / 3600), 10, 2);
    writeText(fd, ":");
    writeNumber(fd, static_cast<std::uint64_t>(secondOfDay / 60 % 60), 10, 2);
    writeText(fd, ":");
    writeNumber(fd, static_cast<std::uint64_t>(secondOfDay % 60), 10, 2);
    writeText(fd, "Z");
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "unknown";
    }
}

void copyMemoryMap(int fd)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char block[4096];
    // Copied block by block through the stack, since the handler must not allocate and the map's
    // length is not known beforehand.
    for (ssize_t n; (n = ::read(maps, block, sizeof(block))) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        writeAll(fd, block, static_cast<std::size_t>(n));
    }
    ::close(maps);
}

void onCrash(int signal, siginfo_t* info, void*)
{
    const int fd = s_state.fd;
    // A second thread crashing meanwhile leaves the report to the first.
    if (fd >= 0 && !s_state.crashing.exchange(true)) {
        writeText(fd, "VelLox crash report\nVersion: ");
        writeText(fd, s_state.version);
        writeText(fd, "\nProcess: ");
        writeNumber(fd, static_cast<std::uint64_t>(::getpid()));
        writeText(fd, "\nSignal: ");
        writeNumber(fd, static_cast<std::uint64_t>(signal));
        writeText(fd, " (");
        writeText(fd, signalName(signal));
        writeText(fd, ")\nCode: ");
        // si_code can be negative; through the 32-bit cast -6 is written as 4294967290, not as a
        // 64-bit number.
        writeNumber(fd, static_cast<std::uint64_t>(static_cast<std::uint32_t>(info ? info->si_code : 0)));
        writeText(fd, "\nAddress: 0x");
        writeNumber(fd, reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16, 16);
        writeText(fd, "\nTime: ");
        writeTime(fd);
        writeText(fd, "\n\nBacktrace:\n");
        void* frames[kMaxFrames];
        // Loaded in enable: unwinding no longer needs the dynamic loader here.
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        writeText(fd, "\nMemory map:\n");
        copyMemoryMap(fd);
        ::fsync(fd);
    }
    // SA_RESETHAND put the default action back: the raised signal ends the process as the crash would
    // have, with its core dump, once this handler returns.
    ::raise(signal);
}

std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    // Fixed width and largest unit first, so sorting the file names as text sorts them by time.
    std::strftime(text, sizeof(text), "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

bool isReportName(const std::string& name)
{
    const std::string& extension = CrashReporter::reportExtension();
    return name.starts_with(kReportPrefix) && name.size() > extension.size() && name.ends_with(extension);
}

// The process id in "crash-<stamp>-<pid>.report"; 0 when there is none.
long processOf(const std::string& name)
{
    // For "crash-20240101T000000Z-123.report" the number starts after the last dash and strtol
    // stops at the dot, giving 123.
    const auto dash = name.rfind('-');
    return dash == std::string::npos ? 0 : std::strtol(name.c_str() + dash + 1, nullptr, 10);
}

} // namespace

std::string CrashReporter::defaultFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A variable set to nothing counts as unset.
    if (state && *state)
        return (fs::path(state) / "VelLox").string();
    const char* home = std::getenv("HOME");
    // Without HOME the folder is relative to the working directory.
    return (fs::path(home ? home : "") / ".local/state/VelLox").string();
}

const std::string& CrashReporter::reportExtension()
{
    static const std::string extension = ".report";
    return extension;
}

CrashReporter::CrashReporter(std::string folder, std::string version)
    : m_folder(std::move(folder)), m_version(std::move(version))
{
}

CrashReporter::~CrashReporter()
{
    disable();
}

bool CrashReporter::enable(std::string& error)
{
    if (m_enabled)
        return true;
    if (s_state.enabled) {
        error = "Another crash reporter is enabled";
        return false;
    }
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    if (ec) {
        error = "Cannot make " + m_folder + ": " + ec.message();
        return false;
    }
    // Empty files of runs that ended without crashing and without removing theirs (killed).
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        const long pid = processOf(name);
        // An empty file whose process still answers signal 0 is kept: that run may yet need it.
        // Files with text are reports and are left for pendingReports.
        if (isReportName(name) && entry.is_regular_file(ec) && entry.file_size(ec) == 0 &&
            (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0))
            fs::remove(entry.path(), ec);
    }
    const std::string file = (fs::path(m_folder) / (kReportPrefix + utcStamp() + "-" +
                                                    std::to_string(::getpid()) + reportExtension()))
                                 .string();
    // O_EXCL makes an existing file of that name an error instead of writing into it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "Cannot open " + file + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);

    // Without a stack of its own the handler could not run after a stack overflow. The setting
    // belongs to the calling thread, so disable has to run on the same one to put the former stack
    // back.
    const std::size_t stackSize = std::max<std::size_t>(kMinimumAltStack, static_cast<std::size_t>(SIGSTKSZ));
    s_state.altStack = new char[stackSize];
    stack_t stack{};
    stack.ss_sp = s_state.altStack;
    stack.ss_size = stackSize;
    if (::sigaltstack(&stack, &s_state.previousStack) != 0) {
        error = std::string("Cannot set the alternate signal stack: ") + std::strerror(errno);
        delete[] s_state.altStack;
        s_state.altStack = nullptr;
        ::close(fd);
        ::unlink(file.c_str());
        return false;
    }
    // The first backtrace call may load the unwinder library and allocate, so it is made here,
    // outside the handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);
    // Copies at most 127 characters; the last byte is never written and stays the terminator.
    std::strncpy(s_state.version, m_version.c_str(), sizeof(s_state.version) - 1);
    s_state.fd = fd;
    s_state.crashing = false;

    struct sigaction action
    {
    };
    action.sa_sigaction = &onCrash;
    // SA_SIGINFO selects the three-argument handler, which needs the code and address; SA_ONSTACK
    // puts it on the stack set above.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // Blocks all five signals while the handler runs, so one of them raised meanwhile does not
    // start a second handler on top.
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    // From the first pass on a crash can enter onCrash, so the descriptor, version and flag must
    // be in place by now.
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &s_state.previous[i]);
    s_state.enabled = true;
    m_enabled = true;
    m_reportFile = file;
    return true;
}

void CrashReporter::disable()
{
    if (!m_enabled)
        return;
    // Has to come first: a handler still installed could run on the freed stack or write to the
    // closed descriptor.
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &s_state.previous[i], nullptr);
    ::sigaltstack(&s_state.previousStack, nullptr);
    delete[] s_state.altStack;
    s_state.altStack = nullptr;
    struct stat status
    {
    };
    // If fstat fails the file counts as not empty and is kept.
    const bool empty = ::fstat(s_state.fd, &status) == 0 && status.st_size == 0;
    ::close(s_state.fd);
    s_state.fd = -1;
    if (empty)
        ::unlink(m_reportFile.c_str());
    s_state.enabled = false;
    m_enabled = false;
}

std::vector<std::string> CrashReporter::pendingReports() const
{
    std::vector<std::string> reports;
    std::error_code ec;
    // A folder that cannot be opened yields no entries, hence an empty list. This run's own file
    // is left out, as are empty ones, which may belong to other running processes.
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        const std::string path = entry.path().string();
        if (isReportName(entry.path().filename().string()) && path != m_reportFile &&
            entry.is_regular_file(ec) && entry.file_size(ec) > 0)
            reports.push_back(path);
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

std::optional<std::string> CrashReporter::loadPendingReport(std::string& error) const
{
    const auto reports = pendingReports();
    if (reports.empty()) {
        error = "No crash report is pending";
        return std::nullopt;
    }
    std::ifstream file(reports.front(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // Set when the file could not be opened, for instance because it vanished after being listed.
    if (!file) {
        error = "Cannot read " + reports.front();
        return std::nullopt;
    }
    return text.str();
}

void CrashReporter::purgePendingReport()
{
    // Lists the folder afresh, so this deletes the report loadPendingReport returned only while
    // that one is still first. A failed removal is ignored, and the report stays pending.
    const auto reports = pendingReports();
    if (!reports.empty()) {
        std::error_code ec;
        fs::remove(reports.front(), ec);
    }
}

} // namespace VelLox::Platform
