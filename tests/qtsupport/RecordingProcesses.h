#pragma once

#include "platform/Processes.h"

#include <mutex>
#include <vector>

namespace VelLox::Test {

// Processes that records what would run and answers `result` (a clean exit by default). Any thread.
class RecordingProcesses : public Platform::Processes
{
public:
    RecordingProcesses();

    struct Call
    {
        Platform::ProcessRequest request;
        bool detached;
    };

    Platform::ProcessResult run(const Platform::ProcessRequest& request) override;
    bool startDetached(const Platform::ProcessRequest& request) override;

    std::vector<Call> calls() const;
    void clearCalls();
    void setResult(Platform::ProcessResult result);

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    Platform::ProcessResult m_result;
};

} // namespace VelLox::Test
