/*
 * Records what reaches the core logger's default key and the two echoes in one Shared object, so
 * that a test can look at it afterwards. The constructor puts a CoreRecorder and the Shared object
 * itself in place; both write under one mutex, and the query methods take the same mutex and hand
 * out copies. Shared ownership lets a recorder or echo that is still held elsewhere outlive the
 * LogCapture.
 */
#include "LogCapture.h"

#include "common/Logger.h"

#include <algorithm>

namespace VelLox::Test {

struct LogCapture::Shared : Gui::LogEcho
{
    void standardError(const std::string& line) override
    {
        std::lock_guard lock(mutex);
        errorLines.push_back(line);
    }

    void systemLog(Gui::LogLevel level, const std::string& message) override
    {
        std::lock_guard lock(mutex);
        systemLines.push_back({message, level});
    }

    mutable std::mutex mutex;
    std::vector<Line> coreLines;
    std::vector<std::string> errorLines;
    std::vector<Line> systemLines;
};

namespace {

class CoreRecorder : public ILogImpl
{
public:
    explicit CoreRecorder(std::shared_ptr<LogCapture::Shared> shared)
        : ILogImpl(ILogger::DEBUG), m_shared(std::move(shared))
    {
    }

    void writeMessage(const std::string& message, const std::string&, LogLevel level) override
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->coreLines.push_back({message, level});
    }

private:
    std::shared_ptr<LogCapture::Shared> m_shared;
};

void setDefaultLog(std::unique_ptr<ILogImpl> log)
{
    std::lock_guard lock(LogPImpl::s_globalLogMutex);
    LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::move(log));
}

} // namespace

LogCapture::LogCapture() : m_shared(std::make_shared<Shared>())
{
    setDefaultLog(std::make_unique<CoreRecorder>(m_shared));
    Gui::setLogEcho(m_shared);
}

LogCapture::~LogCapture()
{
    Gui::setLogEcho(nullptr);
    // A new CerrLogger takes the key, whatever logger stood there before the capture.
    setDefaultLog(std::make_unique<CerrLogger>(ILogger::DEBUG));
}

std::vector<LogCapture::Line> LogCapture::core() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->coreLines;
}

std::vector<std::string> LogCapture::standardError() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->errorLines;
}

std::vector<LogCapture::Line> LogCapture::systemLog() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->systemLines;
}

bool LogCapture::coreContains(const std::string& text) const
{
    // core() locks and returns a copy, so the search runs without the mutex. Holding it here
    // around that call would lock it twice on one thread.
    const auto lines = core();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line& line) { return line.text.find(text) != std::string::npos; });
}

} // namespace VelLox::Test
