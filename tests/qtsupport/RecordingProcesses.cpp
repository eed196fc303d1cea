/*
 * Records each request under one mutex and answers with the stored result, starting nothing. A
 * run() of the held program stays inside the call until hold() names another program or the
 * request's cancel flag is set. The wait gives up the mutex meanwhile, so other threads can still
 * record, inspect and release.
 */
#include "qtsupport/RecordingProcesses.h"

#include <chrono>

namespace VelLox::Test {

RecordingProcesses::RecordingProcesses()
{
    m_result.started = true;
    m_result.exitCode = 0;
}

Platform::ProcessResult RecordingProcesses::run(const Platform::ProcessRequest& request)
{
    std::unique_lock lock(m_mutex);
    m_calls.push_back({request, false});
    if (!m_held.isEmpty() && request.program == m_held) {
        ++m_waiting;
        // A cancel is only an atomic flag: look at it now and then.
        while (request.program == m_held && !(request.cancel && *request.cancel))
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        --m_waiting;
    }
    // Read after the wait, so a setResult() made while the call was held decides its answer.
    return m_result;
}

void RecordingProcesses::hold(const QString& program)
{
    std::lock_guard lock(m_mutex);
    m_held = program;
    // Waiters compare their program with the new name: hold("b") lets a waiting "a" go.
    m_changed.notify_all();
}

int RecordingProcesses::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

bool RecordingProcesses::startDetached(const Platform::ProcessRequest& request)
{
    std::lock_guard lock(m_mutex);
    // A detached start does not wait, even for the held program.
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
