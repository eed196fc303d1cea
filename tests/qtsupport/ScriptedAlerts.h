#pragma once

#include "platform/Alerts.h"
#include "qtsupport/Script.h"

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::Test {

// Alerts answered by the test: answer() queues what the user does, requests() lists what was asked. Sheets
// complete later, through MainThread::post, as a real sheet would.
class ScriptedAlerts : public Platform::Alerts, public Script<Platform::AlertRequest, Platform::AlertAnswer>
{
public:
    explicit ScriptedAlerts(Platform::MainThread& mainThread);

    Platform::AlertAnswer run(const Platform::AlertRequest& request) override;
    void runSheet(QWidget* parent, const Platform::AlertRequest& request, Completion completion) override;

    const std::vector<Platform::AlertRequest>& requests() const { return questions(); }

private:
    Platform::MainThread& m_mainThread;
};

} // namespace VelLox::Test
