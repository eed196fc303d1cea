#include "guilib/tasks/DavTaskMonitor.h"

#include "davclient/client/DavClientException.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tasks/GuiTaskMonitor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VelLox::Gui {

namespace {

// Truncated toward zero into the range of a 32-bit integer.
int toInt(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

} // namespace

DavTaskMonitor::DavTaskMonitor(std::weak_ptr<GuiTaskMonitor> target, Clock clock)
    : m_target(std::move(target)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      m_lastProgress(m_clock())
{
}

void DavTaskMonitor::onError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error)
{
    // A refused login (a mistyped or changed password) is the user's to mend, no fault of the client's: a
    // warning, not an error.
    const bool refusedLogin = GuiDavClient::getError(error) == GuiDavClient::AuthorisationRefused ||
                              GuiDavClient::getError(QString::fromStdString(error.getWhat())) ==
                                  GuiDavClient::AuthorisationRefused;
    NorvikLog(refusedLogin ? 7 : 9, "DavTaskMonitor::onError {}: {}, {}", task->getDescription(), error.what(),
              error.m_serverMessage);
    if (const auto target = m_target.lock())
        target->monitorError(task, error);
}

void DavTaskMonitor::onProgress(DavClient::MonitoredTask* task, double value, double range)
{
    const auto now = m_clock();
    // A task's first report always passes: the sheet then names the task that runs now, also when it
    // reports nothing more for a long time (an upload the server holds back).
    // Its last report passes too: an upload whose bytes are all out then reads as waiting for the server,
    // not as a transfer stalled short of its end.
    const bool reachedEnd = range > 0 && value >= range;
    if (task == m_lastTask && now - m_lastProgress <= s_progressInterval && !reachedEnd)
        return;
    m_lastTask = task;
    m_lastProgress = now;
    if (const auto target = m_target.lock())
        target->monitorProgress(task, toInt(value), toInt(range));
}

void DavTaskMonitor::onMessage(DavClient::MonitoredTask* task, const std::string& message)
{
    NorvikLog(5, "DavTaskMonitor::onMessage {}", message);
    if (const auto target = m_target.lock())
        target->monitorMessage(task, QString::fromStdString(message));
}

void DavTaskMonitor::onComplete(DavClient::MonitoredTask* task)
{
    NorvikLog(3, "DavTaskMonitor::onComplete {}", task->getDescription());
    if (const auto target = m_target.lock())
        target->monitorCompletedTask(task);
}

} // namespace VelLox::Gui
