/*
 * Routes each message from a string key to the implementation registered for it, and writes it to
 * standard error or a file. StaticLog is the entry point: it takes the global mutex, looks the key
 * up in LogPImpl's map, checks the threshold and only then calls the implementation. A key nobody
 * configured gets a chain to "default", so its messages end up wherever that key currently writes.
 * The maps and file streams have no lock of their own and rely on that mutex.
 */
#include "common/Logger.h"

#include "common/DateTime.h"
#include "common/StringUtil.h"

#include <iostream>
#include <sys/stat.h>

namespace VelLox {

std::map<std::string, std::shared_ptr<std::ofstream>> FileLogger::s_streamByFileName;
std::map<std::string, std::unique_ptr<ILogImpl>> LogPImpl::logsByKey;
std::recursive_mutex LogPImpl::s_globalLogMutex;
const std::string StaticLog::LOGKEY_DEFAULT = "default";

const char* ILogger::getLogLevelString(LogLevel level)
{
    switch (level) {
    case NO_LOG:
        return "NO_LOG";
    case FATAL_ERROR:
        return "FATAL_ERROR";
    case ERROR:
        return "ERROR";
    case WARNING:
        return "WARNING";
    case NOTICE:
        return "NOTICE";
    case INFO:
        return "INFO";
    case DEBUG:
        return "DEBUG";
    }
    // Reached by values cast from outside the enumerators, such as 3, since the switch has no
    // default.
    return "UNKNOWN";
}

bool ILogImpl::accepts(LogLevel level) const
{
    // A NOTICE threshold (5) lets WARNING (2) through and stops INFO (6). NO_LOG needs its own
    // tests because its value, -1, would pass the comparison under any threshold.
    return level != NO_LOG && m_threshold != NO_LOG && level <= m_threshold;
}

void CerrLogger::writeMessage(const std::string& message, const std::string& key, LogLevel level)
{
    std::cerr << DateTime().toRfc3339() << ": " << key << ": " << getLogLevelString(level) << ": " << message
              << '\n'
              << std::flush;
}

void ChainLogger::writeMessage(const std::string& message, const std::string& key, LogLevel level)
{
    // Calls the target directly, without accepts(), and passes the original key so the line still
    // shows where it came from.
    LogPImpl::getLogByKey(m_targetKey).writeMessage(message, key, level);
}

FileLogger::FileLogger(const std::string& fileName, bool truncate, LogFields fields, LogLevel threshold,
                       bool flush)
    : ILogImpl(threshold), m_fileName(fileName), m_fields(fields), m_flush(flush)
{
    // The map keeps its own reference, so a stream outlives its loggers. A later logger for the
    // same name reuses it, and its truncate flag then has no effect.
    auto& stream = s_streamByFileName[fileName];
    if (!stream)
        stream = std::make_shared<std::ofstream>(fileName, std::ios::out |
                                                               (truncate ? std::ios::trunc : std::ios::app));
    m_stream = stream;
}

void FileLogger::writeMessage(const std::string& message, const std::string& key, LogLevel level)
{
    struct stat status;
    // An open stream would keep writing to a deleted or renamed file without any error, so the
    // path is checked before every message.
    if (m_stream->is_open() && ::stat(m_fileName.c_str(), &status) != 0)
        m_stream->close();
    if (!*m_stream && m_stream->is_open())
        m_stream->close();
    if (!m_stream->is_open()) {
        m_stream->clear();
        // Append mode even if the file was first opened with truncation, so reopening after an
        // error keeps the lines already there.
        m_stream->open(m_fileName, std::ios::out | std::ios::app);
    }
    std::ostream& out = *m_stream;
    if (m_fields & FIELD_TIME)
        out << DateTime().toRfc3339() << ": ";
    if (m_fields & FIELD_KEY)
        out << key << ": ";
    if (m_fields & FIELD_LEVEL)
        out << getLogLevelString(level) << ": ";
    out << message << '\n';
    out.flush();
    if (m_flush)
        out.flush();
}

ILogImpl& LogPImpl::getLogByKey(const std::string& key)
{
    auto found = logsByKey.find(key);
    if (found == logsByKey.end()) {
        std::unique_ptr<ILogImpl> log;
        // The default key must not be given a chain, which would hand its messages to itself
        // without end.
        if (key == StaticLog::LOGKEY_DEFAULT)
            log = std::make_unique<CerrLogger>(ILogger::DEBUG);
        else
            log = std::make_unique<ChainLogger>(ILogger::DEBUG, StaticLog::LOGKEY_DEFAULT);
        found = logsByKey.emplace(key, std::move(log)).first;
    }
    return *found->second;
}

void LogPImpl::addLog(const std::string& key, std::unique_ptr<ILogImpl> log)
{
    // The new implementation brings its own threshold, so one set earlier for this key is lost.
    logsByKey[key] = std::move(log);
}

void StaticLog::writeMessage(const std::string& key, const std::string& message, ILogger::LogLevel level)
{
    std::lock_guard lock(LogPImpl::s_globalLogMutex);
    ILogImpl& log = LogPImpl::getLogByKey(key);
    if (log.accepts(level))
        log.writeMessage(message, key, level);
}

void StaticLog::setThreshold(const std::string& key, ILogger::LogLevel threshold)
{
    std::lock_guard lock(LogPImpl::s_globalLogMutex);
    LogPImpl::getLogByKey(key).setThreshold(threshold);
}

void StaticLog::setLogFile(const std::string& key, const std::string& fileNamePattern, bool truncate,
                           ILogger::LogFields fields, ILogger::LogLevel threshold)
{
    std::lock_guard lock(LogPImpl::s_globalLogMutex);
    std::string fileName = fileNamePattern;
    StringUtil::replace(fileName, "%d", DateTime().toRfc3339());
    LogPImpl::addLog(key, std::make_unique<FileLogger>(fileName, truncate, fields, threshold, false));
}

std::string StaticLog::getLogFileName(const std::string& key)
{
    std::lock_guard lock(LogPImpl::s_globalLogMutex);
    return LogPImpl::getLogByKey(key).getFileName();
}

} // namespace VelLox
