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

Platform::AlertAnswer ScriptedAlerts::run(const Platform::AlertRequest& request)
{
    return take(request, describe(request));
}

void ScriptedAlerts::runSheet(QWidget*, const Platform::AlertRequest& request, Completion completion)
{
    m_mainThread.post([completion = std::move(completion), answer = take(request, describe(request))] {
        completion(answer);
    });
}

} // namespace VelLox::Test
