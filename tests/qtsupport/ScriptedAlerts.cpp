#include "qtsupport/ScriptedAlerts.h"

#include "platform/MainThread.h"

namespace VelLox::Test {

namespace {

std::string describe(const Platform::AlertRequest& request)
{
    return "alert \"" + request.title.toStdString() + "\": \"" + request.message.toStdString() + "\"";
}

} // namespace

ScriptedAlerts::ScriptedAlerts(Platform::MainThread& mainThread) : m_mainThread(mainThread) {}

bool ScriptedAlerts::isLoadWarning(const Platform::AlertRequest& request) const
{
    return !m_scriptLoadWarnings && request.title == QLatin1String("VelLox warning...");
}

Platform::AlertAnswer ScriptedAlerts::run(const Platform::AlertRequest& request)
{
    if (isLoadWarning(request))
        return {};
    return take(request, describe(request));
}

void ScriptedAlerts::runSheet(QWidget*, const Platform::AlertRequest& request, Completion completion)
{
    if (isLoadWarning(request)) {
        m_mainThread.post([completion = std::move(completion)] { completion({}); });
        return;
    }
    m_mainThread.post([completion = std::move(completion), answer = take(request, describe(request))] {
        completion(answer);
    });
}

} // namespace VelLox::Test
