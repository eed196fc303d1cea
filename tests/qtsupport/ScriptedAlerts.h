#pragma once

#include "platform/Alerts.h"
#include "qtsupport/Script.h"
#include <functional>

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::Test {

// Alerts answered by the test: answer() queues what the user does, requests() lists what was asked. Sheets
// complete later, through MainThread::post, as a real sheet would.
// What the user gets from the real alert of `request` by Escape, by its window's close button and by
// Return: the button's index, or -1 when the alert stays open.
struct EndingAnswers
{
    int escape = -1;
    int close = -1;
    int enter = -1;
};
EndingAnswers endingAnswers(const Platform::AlertRequest& request);

class ScriptedAlerts : public Platform::Alerts, public Script<Platform::AlertRequest, Platform::AlertAnswer>
{
public:
    explicit ScriptedAlerts(Platform::MainThread& mainThread);

    Platform::AlertAnswer run(const Platform::AlertRequest& request) override;
    void runSheet(QWidget* parent, const Platform::AlertRequest& request, Completion completion) override;

    const std::vector<Platform::AlertRequest>& requests() const { return questions(); }
    // The slow-server question ("VelLox warning...") comes from the machine's load, not from the code under
    // test: it is answered "go on waiting" and neither takes a queued answer nor is recorded, unless a test
    // of that question asks to script it.
    void scriptLoadWarnings(bool scripted) { m_scriptLoadWarnings = scripted; }
    // Each modal question runs a nested event loop before it is answered, as a real alert does: what was
    // posted before it (queued calls, deferred deletes) is delivered inside the question.
    void runNestedLoops(bool nested) { m_nestedLoops = nested; }
    // Runs while each modal question stands on the screen, answered but not yet returned: a user reading it
    // while the client goes on.
    void whileOpen(std::function<void(const Platform::AlertRequest&)> hook) { m_whileOpen = std::move(hook); }

private:
    bool isLoadWarning(const Platform::AlertRequest& request) const;

    Platform::MainThread& m_mainThread;
    bool m_scriptLoadWarnings = false;
    bool m_nestedLoops = false;
    std::function<void(const Platform::AlertRequest&)> m_whileOpen;
};

} // namespace VelLox::Test
