/*
 * Filters, formats and delivers the interface's log messages. A message that reaches the
 * preference's level goes to the core log first, then to one echo: standard error in verbose mode,
 * the system log otherwise. The echo sits in one process-wide slot behind a mutex. Interface and
 * core levels are separate scales, which iloggerLogLevel joins for thresholds and messages alike.
 */
#include "guilib/bridge/NorvikLog.h"

#include "guilib/prefs/PreferenceController.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <syslog.h>

namespace VelLox::Gui {

namespace {

// Compared with the preference's threshold, not the message's level: at threshold 1 even a level 9
// error is echoed to standard error.
constexpr LogLevel kVerboseBelow = 2;

class SystemLogEcho : public LogEcho
{
public:
    void standardError(const std::string& line) override
    {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

    void systemLog(LogLevel level, const std::string& message) override
    {
        // Ranges, so in-between levels work too: 8 gives LOG_WARNING, 4 gives LOG_DEBUG. The "%s"
        // below keeps percent signs in a message from being read as a format.
        const int priority = level >= 9   ? LOG_ERR
                             : level >= 7 ? LOG_WARNING
                             : level >= 5 ? LOG_INFO
                                          : LOG_DEBUG;
        ::syslog(priority, "%s", message.c_str());
    }
};

std::mutex s_echoMutex;

// Hands out the slot itself, so callers must hold s_echoMutex while they use the reference.
std::shared_ptr<LogEcho>& echoSlot()
{
    static std::shared_ptr<LogEcho> echo = std::make_shared<SystemLogEcho>();
    return echo;
}

// The copy keeps an echo alive through a call even if setLogEcho replaces it meanwhile, and the
// output runs without the lock.
std::shared_ptr<LogEcho> currentEcho()
{
    std::lock_guard lock(s_echoMutex);
    return echoSlot();
}

std::string_view cutSourcePath(std::string_view path)
{
    // "/home/a/src/guilib/x.cpp" gives "guilib/x.cpp"; a path without "/src/" stays whole.
    const auto at = path.find("/src/");
    return at == std::string_view::npos ? path : path.substr(at + 5);
}

// "yyyy-MM-dd HH:mm:ss.SSS" in local time; localtime_r keeps it safe on any thread.
std::string localTimeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return fmt::format("{}.{:03}", text, millis);
}

} // namespace

void setLogEcho(std::shared_ptr<LogEcho> echo)
{
    std::lock_guard lock(s_echoMutex);
    echoSlot() = echo ? std::move(echo) : std::make_shared<SystemLogEcho>();
}

void writeSystemLog(LogLevel level, const std::string& message)
{
    try {
        currentEcho()->systemLog(level, message);
    } catch (...) {
        // As the log itself: nowhere left to report this.
    }
}

VelLox::ILogger::LogLevel iloggerLogLevel(LogLevel level)
{
    static const std::map<LogLevel, VelLox::ILogger::LogLevel> levelMap = {
        {1, VelLox::ILogger::DEBUG},  {3, VelLox::ILogger::DEBUG},       {5, VelLox::ILogger::INFO},
        {7, VelLox::ILogger::NOTICE}, {9, VelLox::ILogger::FATAL_ERROR},
    };
    // Exact matches only: 4 or 8 is not rounded to a neighbour but gives INFO.
    const auto found = levelMap.find(level);
    return found == levelMap.end() ? VelLox::ILogger::INFO : found->second;
}

void updateLogLevel()
{
    // The core keeps its own threshold, so a changed preference reaches it only when this runs;
    // _NorvikLogV reads the preference at each call.
    VelLox::StaticLog::setThreshold(VelLox::StaticLog::LOGKEY_DEFAULT,
                                    iloggerLogLevel(PreferenceController::logMessagesLevel()));
}

void _NorvikLogV(const char* file, int line, LogLevel level, fmt::string_view format, fmt::format_args args)
{
    try {
        const LogLevel threshold = PreferenceController::logMessagesLevel();
        // Leaves before the formatting, so a filtered message does not pay for it.
        if (level < threshold)
            return;
        const std::string_view path = cutSourcePath(file ? file : "");
        const std::string message = fmt::vformat(format, args);
        const bool verbose = threshold < kVerboseBelow;
        VelLox::StaticLog::writeMessage(VelLox::StaticLog::LOGKEY_DEFAULT,
                                        verbose ? fmt::format("{}.{}: {}", path, line, message) : message,
                                        iloggerLogLevel(level));
        const auto echo = currentEcho();
        if (verbose) {
            // Looks at the format, not at the finished message.
            const bool hasLineFeed = format.size() > 0 && format.data()[format.size() - 1] == '\n';
            echo->standardError(
                fmt::format("{} {}:{} {}{}", localTimeStamp(), path, line, message, hasLineFeed ? "" : "\n"));
        } else {
            echo->systemLog(level, message);
        }
    } catch (...) {
        // Logging must never fail its caller; there is nowhere left to report this.
    }
}

void logArray(const QVariantList& array, const QString& label)
{
    // The logged path and line are those of this helper, so the label has to tell the caller.
    NorvikLog(3, "{}: {} items", label, array.size());
    for (const QVariant& item : array)
        NorvikLog(3, "{}: item: {}", label, item.toString());
}

void logDictionary(const QVariantMap& dictionary, const QString& label)
{
    // Entries follow in key order; a value without a text form, such as a nested map, shows as
    // empty.
    NorvikLog(3, "{}: {} items", label, dictionary.size());
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        NorvikLog(3, "{}: {}={}", label, it.key(), it.value().toString());
}

} // namespace VelLox::Gui
