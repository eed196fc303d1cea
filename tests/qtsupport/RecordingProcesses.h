#pragma once

#include "platform/Processes.h"

#include <condition_variable>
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
    // Calls of `program` wait, once recorded, until released (or their request is cancelled): a run that
    // lasts, as on a slow print system. An empty name holds nothing and lets every waiting call go.
    void hold(const QString& program);
    int waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QString m_held;
    int m_waiting = 0;
    std::vector<Call> m_calls;
    Platform::ProcessResult m_result;
};

} // namespace VelLox::Test
