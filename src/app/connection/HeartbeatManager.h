#pragma once

#include "platform/Services.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class HeartbeatDelegate;

// The heartbeat's timer intervals: while the server answers, and while it does not.
struct HeartbeatIntervals
{
    static constexpr std::chrono::milliseconds s_online{30000};
    static constexpr std::chrono::milliseconds s_offline{5000};

    std::chrono::milliseconds online = s_online;
    std::chrono::milliseconds offline = s_offline;
};

// The certificate a TLS handshake of the test refused: no authority vouches for it and it is not the one
// trusted before (the server's certificate changed while signed in).
struct HeartbeatRefusedCertificate
{
    QString fingerprint;
    QString subject;
    // The handshake's own words ("certificate verify failed").
    QString error;
};

// Keeps testing a connected server: a timer queues a small test task on the connection's job queue every
// 30 s while the server answers and every 5 s while it does not, and reports each outcome to the delegate.
// Ticks wait while an application-modal loop runs (they are skipped, as the timer of the default run-loop
// mode would be). Main thread only; queued tests hold the manager, and release it on the main thread.
class HeartbeatManager : public QObject, public std::enable_shared_from_this<HeartbeatManager>
{
    Q_OBJECT

public:
    enum Status : int { Unknown = 0, Online = 1, Offline = 2 };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    using Intervals = HeartbeatIntervals;

    // Needs the main thread and the modal gate of the services. The delegate is not owned: its owner
    // clears it (setDelegate(nullptr)) before it goes. Tests give their own intervals and clock.
    HeartbeatManager(const Platform::Services& services, HeartbeatDelegate* delegate,
                     Intervals intervals = {}, Clock clock = {});
    ~HeartbeatManager() override;

    void setDelegate(HeartbeatDelegate* delegate) { m_delegate = delegate; }
    HeartbeatDelegate* delegate() const { return m_delegate; }
    const std::shared_ptr<Gui::GuiDavClient>& connection() const { return m_connection; }
    int onlineStatus() const { return m_onlineStatus; }
    bool isRunning() const { return m_timer.isActive(); }
    std::chrono::milliseconds interval() const { return std::chrono::milliseconds(m_timer.interval()); }

    void startWithConnection(std::shared_ptr<Gui::GuiDavClient> connection);
    void startTimer();
    // Connection and status stay.
    void stop();
    // Queues a test that also asks the server while online (not only a TCP connect).
    void testConnection();
    void setOnlineStatus(int status);
    // Seconds since the connection was last found not online; 0 while online.
    double offlineDuration() const;

    // The test task's reports, on the main thread.
    // `renewedLogin`: the server had forgotten the login (a restart) and the test signed in again.
    void triggerSuccessfull(bool renewedLogin = false);
    // The last success signed in again: the connection was lost though the test found it at once.
    bool lastSuccessRenewedLogin() const { return m_renewedLogin; }
    // The last failure was the server refusing the login (the test gave up).
    bool lastTestRefusedLogin() const { return m_refusedLogin; }
    void triggerWithMessage(const QString& message, const QString& description, bool giveup);
    // The test met a certificate it may not trust: it gives up, as after a refused login, until the user
    // has decided.
    void triggerRefusedCertificate(const QString& message, const HeartbeatRefusedCertificate& certificate);
    // The certificate of the last failure, when that failure was one.
    const std::optional<HeartbeatRefusedCertificate>& lastRefusedCertificate() const
    {
        return m_refusedCertificate;
    }
    // A queued test task has ended (run or dropped), on the main thread.
    void testEnded();
    int testsInFlight() const { return m_testsInFlight; }

private:
    void onTimer();
    void queueTest(bool timerTick);
    void triggerWithMessage(const QString& message, const QString& description, bool giveup,
                            std::optional<HeartbeatRefusedCertificate> certificate);

    Platform::Services m_services;
    HeartbeatDelegate* m_delegate;
    Intervals m_intervals;
    Clock m_clock;
    std::shared_ptr<Gui::GuiDavClient> m_connection;
    QTimer m_timer;
    int m_onlineStatus = Unknown;
    // Tests queued and not yet ended: a timer tick adds none while one waits (a slow server would otherwise
    // collect a queue of them).
    int m_testsInFlight = 0;
    bool m_renewedLogin = false;
    bool m_refusedLogin = false;
    std::optional<HeartbeatRefusedCertificate> m_refusedCertificate;
    std::optional<std::chrono::steady_clock::time_point> m_offlineTimeStamp;
};

} // namespace VelLox::App
