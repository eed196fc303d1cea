#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VelLox {

// Writes one message. Implementations are called only with StaticLog's mutex held, so they need no
// lock of their own.
class ILogger
{
public:
    enum LogLevel : std::int8_t {
        NO_LOG = -1,
        FATAL_ERROR = 0,
        ERROR = 1,
        WARNING = 2,
        NOTICE = 5,
        INFO = 6,
        DEBUG = 9,
    };

    // Which fields lead a file line, as bits.
    enum LogFields : std::uint32_t {
        FIELD_TIME = 1,
        FIELD_KEY = 2,
        FIELD_LEVEL = 4,
        FIELD_ALL = 0xFFFFFFFFu,
    };

    virtual ~ILogger() = default;
    virtual void writeMessage(const std::string& message, const std::string& key, LogLevel level) = 0;
    virtual std::string getFileName() const = 0;

    // The level's name as written in log lines; "UNKNOWN" for values without a name.
    static const char* getLogLevelString(LogLevel level);
};

// An implementation with its threshold: a message is written when its level does not exceed it.
class ILogImpl : public ILogger
{
public:
    explicit ILogImpl(LogLevel threshold) : m_threshold(threshold) {}

    LogLevel getThreshold() const { return m_threshold; }
    void setThreshold(LogLevel threshold) { m_threshold = threshold; }
    // False for NO_LOG messages and for every message under a NO_LOG threshold.
    bool accepts(LogLevel level) const;

    std::string getFileName() const override { return {}; }

private:
    LogLevel m_threshold;
};

// Writes "time: key: LEVEL: message" lines to standard error.
class CerrLogger : public virtual ILogImpl
{
public:
    explicit CerrLogger(LogLevel threshold) : ILogImpl(threshold) {}
    void writeMessage(const std::string& message, const std::string& key, LogLevel level) override;
};

// Hands every message it accepts to the implementation of another key, whose threshold is not consulted.
class ChainLogger : public virtual ILogImpl
{
public:
    ChainLogger(LogLevel threshold, const std::string& targetKey)
        : ILogImpl(threshold), m_targetKey(targetKey)
    {
    }
    void writeMessage(const std::string& message, const std::string& key, LogLevel level) override;

private:
    std::string m_targetKey;
};

// Appends lines to a file. Every logger of one file name writes through one shared stream, opened by the
// first of them with its truncate flag. A log file deleted or moved away is created afresh.
class FileLogger : public virtual ILogImpl
{
public:
    FileLogger(const std::string& fileName, bool truncate, LogFields fields, LogLevel threshold, bool flush);
    void writeMessage(const std::string& message, const std::string& key, LogLevel level) override;
    std::string getFileName() const override { return m_fileName; }

    static std::map<std::string, std::shared_ptr<std::ofstream>> s_streamByFileName;

private:
    std::string m_fileName;
    std::shared_ptr<std::ofstream> m_stream;
    LogFields m_fields;
    bool m_flush;
};

// The registry of implementations by key.
class LogPImpl
{
public:
    // The key's implementation, made first when missing: standard error for "default", a chain to
    // "default" for any other key, both with threshold DEBUG. Call with s_globalLogMutex held.
    static ILogImpl& getLogByKey(const std::string& key);
    // Registers `log` under `key`, destroying the one it replaces. Call with s_globalLogMutex held.
    static void addLog(const std::string& key, std::unique_ptr<ILogImpl> log);

    static std::map<std::string, std::unique_ptr<ILogImpl>> logsByKey;
    // Held for the whole of every StaticLog call, the write included, so lines never interleave.
    static std::recursive_mutex s_globalLogMutex;
};

// The process-wide logger. Every call may come from any thread.
class StaticLog
{
public:
    static const std::string LOGKEY_DEFAULT;

    static void writeMessage(const std::string& key, const std::string& message, ILogger::LogLevel level);
    static void setThreshold(const std::string& key, ILogger::LogLevel threshold);
    // Logs `key` to a file named by the pattern, where every "%d" becomes the current RFC 3339 time.
    static void setLogFile(const std::string& key, const std::string& fileNamePattern, bool truncate,
                           ILogger::LogFields fields, ILogger::LogLevel threshold);
    // Empty for keys that do not write to a file.
    static std::string getLogFileName(const std::string& key);
};

template <typename... Args> void LogServerFmtError(fmt::format_string<Args...> format, Args&&... args)
{
    StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, fmt::format(format, std::forward<Args>(args)...),
                            ILogger::ERROR);
}

template <typename... Args> void LogServerFmtWarning(fmt::format_string<Args...> format, Args&&... args)
{
    StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, fmt::format(format, std::forward<Args>(args)...),
                            ILogger::WARNING);
}

template <typename... Args> void LogServerFmtInfo(fmt::format_string<Args...> format, Args&&... args)
{
    StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, fmt::format(format, std::forward<Args>(args)...),
                            ILogger::INFO);
}

template <typename... Args> void LogServerFmtDebug(fmt::format_string<Args...> format, Args&&... args)
{
    StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, fmt::format(format, std::forward<Args>(args)...),
                            ILogger::DEBUG);
}

} // namespace VelLox
