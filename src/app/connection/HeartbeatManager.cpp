/*
 * Runs the periodic server test. A timer tick or a direct call queues a HeartbeatTask on the
 * connection, the task reports back on the main thread, and the report sets the status and reaches
 * the delegate. The status drives the timer: a change restarts it, at the online interval for
 * Online and at the offline one otherwise. Giving up stops it, and a later success starts it again
 * through the same status change. Each task counts in m_testsInFlight until its destructor reports
 * the end.
 */
#include "app/connection/HeartbeatManager.h"

#include "app/connection/HeartbeatDelegate.h"
#include "app/connection/HeartbeatTask.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/ModalGate.h"

namespace VelLox::App {

HeartbeatManager::HeartbeatManager(const Platform::Services& services, HeartbeatDelegate* delegate,
                                   Intervals intervals, Clock clock)
    : m_services(services), m_delegate(delegate), m_intervals(intervals),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    connect(&m_timer, &QTimer::timeout, this, &HeartbeatManager::onTimer);
}

HeartbeatManager::~HeartbeatManager() = default;

void HeartbeatManager::startWithConnection(std::shared_ptr<Gui::GuiDavClient> connection)
{
    stop();
    // The status outlives a change of connection, so the time offline is counted afresh from here
    // unless the manager still stands at Online.
    if (m_onlineStatus == Online)
        m_offlineTimeStamp.reset();
    else
        m_offlineTimeStamp = m_clock();
    m_connection = std::move(connection);
    startTimer();
}

void HeartbeatManager::startTimer()
{
    stop();
    m_timer.start(m_onlineStatus == Online ? m_intervals.online : m_intervals.offline);
}

void HeartbeatManager::stop()
{
    m_timer.stop();
}

void HeartbeatManager::onTimer()
{
    // A modal question is on screen: an online tick waits for the next one. A lost connection is still
    // looked for: a user reading the alert of the request that met the loss must find the window back when
    // the server is, not only after closing it. The question a failure may lead to waits for the alert.
    if (m_services.modalGate && !m_services.modalGate->isOpen() && m_onlineStatus == Online)
        return;
    NorvikLog(3, "Heartbeat timer");
    queueTest(true);
}

void HeartbeatManager::testConnection()
{
    NorvikLog(3, "testConnection");
    if (!m_connection)
        return;
    queueTest(false);
}

void HeartbeatManager::queueTest(bool timerTick)
{
    if (!m_connection)
        return;
    // Only ticks are held back: a test asked for through testConnection is queued even while
    // another is in flight.
    if (timerTick && m_testsInFlight > 0) {
        NorvikLog(5, "Heartbeat: the last test has not ended");
        return;
    }
    auto task = std::make_shared<HeartbeatTask>(shared_from_this(), m_connection->client()->getConnection(),
                                                m_onlineStatus == Online, timerTick);
    ++m_testsInFlight;
    // A task that was not queued needs no decrement here: once its last reference goes, its
    // destructor calls testEnded.
    if (!m_connection->startTask(task))
        NorvikLog(5, "Heartbeat: the test was not queued");
}

void HeartbeatManager::testEnded()
{
    if (m_testsInFlight > 0)
        --m_testsInFlight;
}

void HeartbeatManager::setOnlineStatus(int status)
{
    const int old = m_onlineStatus;
    m_onlineStatus = status;
    // A repeated status leaves the running timer and the start of the offline time alone, so
    // failures at 0, 5 and 10 s still count from 0.
    if (status == old)
        return;
    NorvikLog(3, "Status changed to {}", status);
    startTimer();
    if (status == Online)
        m_offlineTimeStamp.reset();
    else
        m_offlineTimeStamp = m_clock();
}

double HeartbeatManager::offlineDuration() const
{
    if (!m_offlineTimeStamp)
        return 0.0;
    return std::chrono::duration<double>(m_clock() - *m_offlineTimeStamp).count();
}

void HeartbeatManager::triggerSuccessfull(bool renewedLogin)
{
    m_refusedCertificate.reset();
    m_renewedLogin = renewedLogin;
    // Read before setOnlineStatus overwrites it, so that the delegate can tell a recovery (2) from
    // a routine success (1).
    const int previous = m_onlineStatus;
    setOnlineStatus(Online);
    if (m_delegate)
        m_delegate->heartbeatIsSuccessful(*this, previous);
}

void HeartbeatManager::triggerRefusedCertificate(const QString& message,
                                                 const HeartbeatRefusedCertificate& certificate)
{
    triggerWithMessage(message, certificate.error, true, certificate);
}

void HeartbeatManager::triggerWithMessage(const QString& message, const QString& description, bool giveup)
{
    triggerWithMessage(message, description, giveup, std::nullopt);
}

void HeartbeatManager::triggerWithMessage(const QString& message, const QString& description, bool giveup,
                                          std::optional<HeartbeatRefusedCertificate> certificate)
{
    // Both facts are set before the delegate is called, so that it can ask for them from inside
    // the callback.
    m_refusedCertificate = std::move(certificate);
    m_refusedLogin = giveup && !m_refusedCertificate;
    setOnlineStatus(giveup ? Unknown : Offline);
    // Has to follow setOnlineStatus, which starts the timer again on a change to Unknown.
    if (giveup)
        stop();
    if (m_delegate)
        m_delegate->heartbeatLostConnection(*this, message, description, m_onlineStatus);
}

} // namespace VelLox::App
