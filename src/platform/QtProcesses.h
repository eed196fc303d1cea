#pragma once

#include "platform/Processes.h"

namespace VelLox::Platform {

// Processes on QProcess; run waits without an event loop, so it works on any thread.
class QtProcesses : public Processes
{
public:
    ProcessResult run(const ProcessRequest& request) override;
    bool startDetached(const ProcessRequest& request) override;
};

} // namespace VelLox::Platform
