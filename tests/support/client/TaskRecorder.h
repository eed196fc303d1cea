/*
 * Turns the callbacks of a monitored task into text lines that a test can compare, during the run
 * or after it. Each callback appends its line and the task pointer under one mutex, so both lists
 * keep the same length and entry i of one belongs to entry i of the other. The readers take the
 * same mutex and return copies, so a test may look while callbacks still arrive. The recorder does
 * not own the tasks it points to.
 */
#pragma once

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <vector>

namespace VelLox::DavClient::Test {

// A monitor that writes every callback as one line: "progress 25/100", "message x", "error 2 text",
// "complete". Keeps the last error and the task each callback named.
class TaskRecorder : public TaskMonitor
{
public:
    void onError(MonitoredTask* task, const DavClientException& error) override
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(task);
        m_events.push_back(fmt::format("error {} {}", static_cast<int>(error.m_code), error.what()));
        m_lastError = error;
    }
    void onProgress(MonitoredTask* task, double value, double range) override
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(task);
        m_events.push_back(fmt::format("progress {}/{}", value, range));
    }
    void onMessage(MonitoredTask* task, const std::string& message) override
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(task);
        m_events.push_back("message " + message);
    }
    void onComplete(MonitoredTask* task) override
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(task);
        m_events.push_back("complete");
    }

    std::vector<std::string> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<MonitoredTask*> tasks() const
    {
        std::lock_guard lock(m_mutex);
        return m_tasks;
    }
    DavClientException lastError() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastError;
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<MonitoredTask*> m_tasks;
    DavClientException m_lastError;
};

} // namespace VelLox::DavClient::Test
