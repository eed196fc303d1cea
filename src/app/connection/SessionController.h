#pragma once

#include "app/connection/HeartbeatDelegate.h"
#include "app/connection/HeartbeatManager.h"
#include "app/connection/InactivityController.h"
#include "app/connection/InactivityDelegate.h"
#include "platform/ModalGate.h"
#include "platform/Services.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>
#include <memory>

namespace VelLox::App {

class LockCovers;
class SessionWindow;
class UnlockPopup;

// The heartbeat's intervals and clock and the inactivity lock's minute and clock.
struct SessionTiming
{
    HeartbeatIntervals heartbeat;
    HeartbeatManager::Clock heartbeatClock;
    std::chrono::milliseconds inactivityMinute = InactivityController::s_minute;
    InactivityController::Clock inactivityClock;
};

// The main window's answers to the heartbeat and the inactivity lock: the reconnecting banner, the
// lost-connection question, the lock with its unlock sheet and the immediate disconnect. The window's
// controller owns one and forwards to it. Main thread.
class SessionController : public QObject, public HeartbeatDelegate, public InactivityDelegate
{
    Q_OBJECT

public:
    // Offline this long, the heartbeat gives up and the user chooses between retrying and leaving.
    static constexpr double s_giveUpSeconds = 600.0;

    using Timing = SessionTiming;

    // The window is not owned and outlives the controller. Tests give short intervals and their clocks.
    SessionController(const Platform::Services& services, SessionWindow& window, Timing timing = {});
    ~SessionController() override;

    const std::shared_ptr<HeartbeatManager>& heartbeat() const { return m_heartbeat; }
    InactivityController& inactivityController() { return m_inactivity; }
    UnlockPopup* unlockWindow() const { return m_unlockWindow; }

    // After a login (when automatic reconnection is on) and whenever the preference changes: YES makes and
    // starts a heartbeat for the connected selected server unless one watches it already (one of another
    // server goes); NO stops and drops it.
    void enableHeartbeat(bool enable);
    // The window's selected server changed: the lock runs exactly while a connected server is selected.
    void selectedServerChanged();

    // HeartbeatDelegate.
    void heartbeatLostConnection(HeartbeatManager& manager, const QString& message,
                                 const QString& description, int status) override;
    void heartbeatIsSuccessful(HeartbeatManager& manager, int prevStatus) override;
    void showReconnecting();
    void hideReconnecting();
    void onCancelReconnect();

    // InactivityDelegate.
    void onUserInactive(InactivityController& controller) override;
    // Disconnects the selected server's core client (off the main thread while events are served, so a
    // worker waiting for an alert of the main thread is served), then runs the window's disconnect.
    void disconnectIMMEDIATELY();

private:
    void dropHeartbeat();
    // Trust: the connection takes the certificate and the heartbeat signs in again through it. Refused:
    // the session ends.
    void askToTrustChangedCertificate(const HeartbeatRefusedCertificate& certificate);
    void unlockEnded(int returnCode);

    Platform::Services m_services;
    SessionWindow& m_window;
    Timing m_timing;
    std::shared_ptr<HeartbeatManager> m_heartbeat;
    // The heartbeat lost the server since its last success.
    bool m_lostConnection = false;
    InactivityController m_inactivity;
    QPointer<UnlockPopup> m_unlockWindow;
    // Held while the unlock sheet is up: an application-modal loop for what waits on the gate.
    std::unique_ptr<Platform::ModalGate::Closed> m_unlockModal;
    // The client's other windows, covered while the lock is up.
    std::unique_ptr<LockCovers> m_covers;
};

} // namespace VelLox::App
