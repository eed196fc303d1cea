#pragma once

#include "guilib/bridge/NorvikLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VelLox::Test {

// Takes the place of the core logger's "default" key and of the log's echoes for its lifetime, recording
// what each receives. Any thread may log meanwhile.
class LogCapture
{
public:
    struct Line
    {
        std::string text;
        int level; // core level for the core log, interface level for the system log
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> core() const;
    std::vector<std::string> standardError() const;
    std::vector<Line> systemLog() const;
    // Whether a core line holds `text`.
    bool coreContains(const std::string& text) const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace VelLox::Test
