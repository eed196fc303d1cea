#pragma once

#include "common/Logger.h"

#include <QString>
#include <QVariant>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>

namespace VelLox::Gui {

// Interface log levels: a larger value is more severe. In use: 3 detail, 5 information, 7 warning, 9 error.
using LogLevel = int;

// Where the log's echoes go: standard error in verbose mode, else the system log. Tests put their own in
// place with setLogEcho.
class LogEcho
{
public:
    virtual ~LogEcho() = default;
    // A whole line, its line feed included.
    virtual void standardError(const std::string& line) = 0;
    virtual void systemLog(LogLevel level, const std::string& message) = 0;
};

// Replaces the echo for the whole process; nullptr restores syslog(3) and standard error.
void setLogEcho(std::shared_ptr<LogEcho> echo);
// Writes to the system log only (through the echo), for what must be told before or beside the log file.
// Any thread; never throws.
void writeSystemLog(LogLevel level, const std::string& message);

VelLox::ILogger::LogLevel iloggerLogLevel(LogLevel level);
// Sets the core threshold of the "default" key from the "Logging" preference.
void updateLogLevel();

// Use the NorvikLog macro, which passes the caller's file and line. Callable on any thread; never throws.
void _NorvikLogV(const char* file, int line, LogLevel level, fmt::string_view format, fmt::format_args args);

template <typename... Args>
void _NorvikLog(const char* file, int line, LogLevel level, fmt::format_string<Args...> format,
                Args&&... args)
{
    _NorvikLogV(file, line, level, format, fmt::make_format_args(args...));
}

void logArray(const QVariantList& array, const QString& label);
void logDictionary(const QVariantMap& dictionary, const QString& label);

} // namespace VelLox::Gui

#define NorvikLog(level, ...) ::VelLox::Gui::_NorvikLog(__FILE__, __LINE__, (level), __VA_ARGS__)

template <> struct fmt::formatter<QString> : fmt::formatter<std::string_view>
{
    template <typename Context> auto format(const QString& text, Context& context) const
    {
        const QByteArray utf8 = text.toUtf8();
        return fmt::formatter<std::string_view>::format(std::string_view(utf8.constData(), utf8.size()),
                                                        context);
    }
};
