#include "qtsupport/RecordingProcesses.h"

namespace VelLox::Test {

RecordingProcesses::RecordingProcesses()
{
    m_result.started = true;
    m_result.exitCode = 0;
}

Platform::ProcessResult RecordingProcesses::run(const Platform::ProcessRequest& request)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({request, false});
    return m_result;
}

bool RecordingProcesses::startDetached(const Platform::ProcessRequest& request)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({request, true});
    return m_result.started;
}

std::vector<RecordingProcesses::Call> RecordingProcesses::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingProcesses::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void RecordingProcesses::setResult(Platform::ProcessResult result)
{
    std::lock_guard lock(m_mutex);
    m_result = std::move(result);
}

} // namespace VelLox::Test
