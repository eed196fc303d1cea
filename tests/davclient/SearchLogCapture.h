/*
 * Swaps the core log's default entry for a recorder that stores each message with its level, so
 * that a test can later ask for the errors starting with a given text. The constructor installs
 * the recorder and the destructor puts a CerrLogger in its place. Between the two, logging threads
 * and the reading test share the stored lines under one mutex.
 */
#pragma once

#include "common/Logger.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VelLox::DavClient::Test {

// Records what goes to the core log's "default" key while it lives (any thread).
class SearchLogCapture
{
public:
    SearchLogCapture()
    {
        std::lock_guard lock(LogPImpl::s_globalLogMutex);
        LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::make_unique<Recorder>(*this));
    }
    ~SearchLogCapture()
    {
        // The Recorder refers to this object's lines and mutex, so it is replaced here in the
        // destructor body, before those members are destroyed.
        std::lock_guard lock(LogPImpl::s_globalLogMutex);
        LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::make_unique<CerrLogger>(ILogger::DEBUG));
    }
    SearchLogCapture(const SearchLogCapture&) = delete;
    SearchLogCapture& operator=(const SearchLogCapture&) = delete;

    // The ERROR lines that start with `prefix`.
    std::vector<std::string> errors(const std::string& prefix) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> found;
        for (const auto& [message, level] : m_lines)
            if (level == ILogger::ERROR && message.rfind(prefix, 0) == 0)
                found.push_back(message);
        return found;
    }

private:
    class Recorder : public ILogImpl
    {
    public:
        explicit Recorder(SearchLogCapture& owner) : ILogImpl(ILogger::DEBUG), m_owner(owner) {}
        void writeMessage(const std::string& message, const std::string&, LogLevel level) override
        {
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_lines.emplace_back(message, level);
        }

    private:
        SearchLogCapture& m_owner;
    };

    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, ILogger::LogLevel>> m_lines;
};

} // namespace VelLox::DavClient::Test
