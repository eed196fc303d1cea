#include "qtsupport/ScriptedAlerts.h"

#include "platform/MainThread.h"

namespace VelLox::Test {

namespace {

std::string describe(const Platform::AlertRequest& request)
{
    return "alert \"" + request.title.toStdString() + "\": \"" + request.message.toStdString() + "\"";
}

// The slow-server question comes from the machine's load, not from the code under test: unless the test
// queued answers of its own, the user goes on waiting, as most would.
bool isLoadWarning(const Platform::AlertRequest& request, bool nothingQueued)
{
    return nothingQueued && request.title == QLatin1String("VelLox warning...");
}

} // namespace

ScriptedAlerts::ScriptedAlerts(Platform::MainThread& mainThread) : m_mainThread(mainThread) {}

Platform::AlertAnswer ScriptedAlerts::run(const Platform::AlertRequest& request)
{
    if (isLoadWarning(request, allAnswered()))
        return {};
    return take(request, describe(request));
}

void ScriptedAlerts::runSheet(QWidget*, const Platform::AlertRequest& request, Completion completion)
{
    if (isLoadWarning(request, allAnswered())) {
        m_mainThread.post([completion = std::move(completion)] { completion({}); });
        return;
    }
    m_mainThread.post([completion = std::move(completion), answer = take(request, describe(request))] {
        completion(answer);
    });
}

} // namespace VelLox::Test
