#include "app/connection/SessionController.h"

#include "app/connection/ConnectOperation.h"
#include "app/connection/LockCovers.h"
#include "app/connection/SessionWindow.h"
#include "app/connection/UnlockPopup.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/prefs/PreferenceController.h"
#include "netlib/HttpClientConnection.h"
#include "platform/Alerts.h"
#include "platform/ModalGate.h"

#include <utility>

namespace VelLox::App {

SessionController::SessionController(const Platform::Services& services, SessionWindow& window, Timing timing)
    : m_services(services), m_window(window), m_timing(std::move(timing)),
      m_inactivity(this, m_timing.inactivityMinute, m_timing.inactivityClock)
{
}

SessionController::~SessionController()
{
    dropHeartbeat();
    m_unlockModal.reset();
    m_covers.reset();
    delete m_unlockWindow.data();
}

void SessionController::enableHeartbeat(bool enable)
{
    if (!enable) {
        dropHeartbeat();
        return;
    }
    const auto server = m_window.selectedServer();
    if (!server || !server->isConnected())
        return;
    if (m_heartbeat && m_heartbeat->connection() == server)
        return;
    // A login to another server while one was selected (Add Server): the old server's heartbeat would
    // watch the wrong connection, its banner cover the new tabs and its Exit leave the new server.
    if (m_heartbeat) {
        dropHeartbeat();
        hideReconnecting();
    }
    m_heartbeat =
        std::make_shared<HeartbeatManager>(m_services, this, m_timing.heartbeat, m_timing.heartbeatClock);
    m_heartbeat->startWithConnection(server);
}

void SessionController::dropHeartbeat()
{
    if (!m_heartbeat)
        return;
    m_heartbeat->stop();
    m_heartbeat->setDelegate(nullptr);
    m_heartbeat.reset();
    m_lostConnection = false;
}

void SessionController::selectedServerChanged()
{
    const auto server = m_window.selectedServer();
    m_inactivity.setEnabled(server && server->isConnected());
}

void SessionController::heartbeatLostConnection(HeartbeatManager& manager, const QString& message,
                                                const QString& description, int status)
{
    NorvikLog(7, "lostConnection: duration={}: {}, {}", manager.offlineDuration(), message.toStdString(),
              description.toStdString());
    if (!m_window.selectedServer()) {
        dropHeartbeat();
        return;
    }
    m_lostConnection = true;
    showReconnecting();
    if (m_heartbeat && m_heartbeat->offlineDuration() < s_giveUpSeconds &&
        status != HeartbeatManager::Unknown)
        return;
    // Another modal window is up (the alert of the request that met the loss): the question would stand on
    // top of it. The heartbeat keeps testing, and the question comes at the first failure after it closed.
    if (m_services.modalGate && !m_services.modalGate->isOpen()) {
        if (m_heartbeat && !m_heartbeat->isRunning())
            m_heartbeat->startTimer();
        return;
    }
    if (m_heartbeat)
        m_heartbeat->stop();
    hideReconnecting();
    // Refused twice, the password is no longer the one the server holds (changed in another client, say):
    // Retry would send it again for nothing. The user is asked for it and the window goes on with it.
    if (status == HeartbeatManager::Unknown && m_heartbeat && m_heartbeat->lastTestRefusedLogin()) {
        if (const auto server = m_window.selectedServer()) {
            m_window.askForNewPassword(
                server, QStringLiteral("The server no longer accepts the password of %1. It may have been "
                                       "changed elsewhere: enter the current password to go on.")
                            .arg(server->userName()));
            return;
        }
    }
    if (status == HeartbeatManager::Unknown && m_heartbeat && m_heartbeat->lastRefusedCertificate()) {
        askToTrustChangedCertificate(*m_heartbeat->lastRefusedCertificate());
        return;
    }
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Critical;
    request.objectName = QStringLiteral("connectionLost");
    request.title = QStringLiteral("VelLox Connection");
    request.message = QStringLiteral("Your connection has been lost and VelLox cannot reconnect.");
    request.buttons = {QStringLiteral("Retry"), QStringLiteral("Exit")};
    // Escape and the close button keep the server: only Exit leaves it.
    request.escapeButton = 0;
    const auto answer = m_services.alerts->run(request);
    const auto server = m_window.selectedServer();
    if (answer.button == 0) {
        if (m_heartbeat && server)
            m_heartbeat->startWithConnection(server);
        return;
    }
    hideReconnecting();
    if (server)
        m_window.disconnectServer(server);
}

void SessionController::askToTrustChangedCertificate(const HeartbeatRefusedCertificate& certificate)
{
    const auto server = m_window.selectedServer();
    if (!server)
        return;
    // The session was signed in over another certificate: whatever the saved pin, this one has changed.
    auto request = ConnectOperation::trustQuestion(server->serverName(), certificate.error,
                                                   certificate.subject, certificate.fingerprint, true);
    // Refusing ends the session: reconnecting could only meet the same certificate again.
    request.buttons = {QStringLiteral("Trust"), QStringLiteral("Disconnect")};
    request.escapeButton = 1;
    const auto answer = m_services.alerts->run(request);
    // The window may have left the server while the question was up.
    if (m_window.selectedServer() != server)
        return;
    if (answer.button == 0) {
        try {
            server->client()->getConnection()->setPinnedCertificate(certificate.fingerprint.toStdString());
        } catch (const std::exception& e) {
            NorvikLog(7, "The trusted certificate could not be applied: {}", e.what());
        }
        NorvikLog(5, "Trusting the new certificate of {}: {}", server->serverName().toStdString(),
                  certificate.fingerprint.toStdString());
        m_window.rememberTrustedCertificate(server, certificate.fingerprint);
        showReconnecting();
        if (m_heartbeat) {
            m_heartbeat->startWithConnection(server);
            m_heartbeat->testConnection();
        }
        return;
    }
    NorvikLog(5, "The new certificate of {} was not trusted: disconnecting",
              server->serverName().toStdString());
    if (m_heartbeat)
        m_heartbeat->stop();
    hideReconnecting();
    m_window.disconnectServer(server);
}

void SessionController::heartbeatIsSuccessful(HeartbeatManager& manager, int prevStatus)
{
    NorvikLog(3, "heartbeatIsSuccessful");
    hideReconnecting();
    const auto server = m_window.selectedServer();
    // The first success after a login is no reconnection; a test that had to sign in again after a restart
    // is one, though no test failed before it: what was read meanwhile was refused and is read again.
    const bool renewed = manager.lastSuccessRenewedLogin();
    if ((std::exchange(m_lostConnection, false) || renewed) && server)
        m_window.connectionRenewed();
    if (prevStatus != HeartbeatManager::Online && server && m_heartbeat)
        m_heartbeat->startWithConnection(server);
}

void SessionController::showReconnecting()
{
    if (m_window.isReconnectingVisible())
        return;
    m_window.setReconnectingVisible(true);
    m_window.setToolbarEnabled(false);
    m_window.updateServerStatusIndicator(false);
}

void SessionController::hideReconnecting()
{
    if (!m_window.isReconnectingVisible())
        return;
    m_window.setReconnectingVisible(false);
    m_window.setToolbarEnabled(true);
    m_window.updateServerStatusIndicator(true);
}

void SessionController::onCancelReconnect()
{
    if (m_heartbeat)
        m_heartbeat->stop();
    hideReconnecting();
    if (const auto server = m_window.selectedServer())
        m_window.disconnectServer(server);
}

void SessionController::onUserInactive(InactivityController&)
{
    const auto server = m_window.selectedServer();
    m_window.showLogo(true);
    m_window.setLocked(true);
    auto* popup = new UnlockPopup;
    m_unlockWindow = popup;
    // The lock never ends the session by itself: it says after how long it came, and that Log Out, not
    // time, ends the session.
    const qint64 minutes = Gui::PreferenceController::clientTimeoutMinutes();
    popup->setInformation(
        QStringLiteral("For security reasons VelLox locked this window after %1 without use. It stays "
                       "locked, and logged in, until you re-enter the password for the currently logged in "
                       "user (%2); Log Out ends the session now.")
            .arg(minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes),
                 server ? server->userName() : QString()));
    const QString password = server ? server->password() : QString();
    popup->setValidatePassword([password](const QString& entered) { return entered == password; });
    connect(popup, &QDialog::finished, this, &SessionController::unlockEnded);
    if (m_services.modalGate)
        m_unlockModal = std::make_unique<Platform::ModalGate::Closed>(*m_services.modalGate);
    m_covers = std::make_unique<LockCovers>(dynamic_cast<QWidget*>(&m_window), popup);
    m_window.beginSheet(*popup);
}

void SessionController::unlockEnded(int returnCode)
{
    m_window.setLocked(false);
    if (returnCode == 1) {
        const auto server = m_window.selectedServer();
        if (server && server->isConnected()) {
            m_inactivity.setEnabled(true);
            m_window.showLogo(false);
        }
    } else {
        disconnectIMMEDIATELY();
        if (m_covers)
            m_covers->endSession();
    }
    m_covers.reset();
    if (m_unlockWindow)
        m_unlockWindow->deleteLater();
    m_unlockWindow.clear();
    m_unlockModal.reset();
}

void SessionController::disconnectIMMEDIATELY()
{
    const auto server = m_window.selectedServer();
    if (!server)
        return;
    // Off the main thread while events are served (GuiDavClient::disconnect on the main thread).
    server->disconnect();
    m_window.disconnectServer(server);
}

} // namespace VelLox::App
