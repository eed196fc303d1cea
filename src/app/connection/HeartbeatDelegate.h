#pragma once

#include <QtCore/QString>

namespace VelLox::App {

class HeartbeatManager;

// What the heartbeat reports to the main window. Main thread.
class HeartbeatDelegate
{
public:
    virtual ~HeartbeatDelegate() = default;

    // `status`: the manager's status after the failure (0 given up, 2 offline).
    virtual void heartbeatLostConnection(HeartbeatManager& manager, const QString& message,
                                         const QString& description, int status) = 0;
    // `prevStatus`: the status before this success.
    virtual void heartbeatIsSuccessful(HeartbeatManager& manager, int prevStatus) = 0;
};

} // namespace VelLox::App
