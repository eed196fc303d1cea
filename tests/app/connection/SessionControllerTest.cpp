#include "app/connection/LoginFixture.h"
#include "app/connection/StandInWindow.h"

#include "guilib/ConnectionSuite.h"

#include "app/connection/ConnectOperation.h"
#include "app/connection/HeartbeatDelegate.h"
#include "app/connection/HeartbeatManager.h"
#include "app/connection/InactivityController.h"
#include "app/connection/SessionController.h"
#include "app/connection/UnlockPopup.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "platform/ModalGate.h"

#include <QtCore/QThread>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using namespace std::chrono_literals;
using Gui::GuiDavClient;
using VelLox::Test::waitUntil;

// A clock the test moves by hand.
struct ManualClock
{
    // Starts at the real time and then stands still until a test adds to it, so durations measured
    // with it are exact.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    // The returned function reads this object through its address, so the clock must stay in place
    // and outlive whatever was given the function.
    std::function<std::chrono::steady_clock::time_point()> function()
    {
        return [this] { return now; };
    }
};

// Turns each report of the manager into one line of text, so that a step's outcome can be compared
// with a plain string: a failure gives "lost Network Error 2", with the status last. The second
// string of a loss is not recorded.
class RecordingDelegate : public HeartbeatDelegate
{
public:
    void heartbeatLostConnection(HeartbeatManager&, const QString& message, const QString&,
                                 int status) override
    {
        calls << QStringLiteral("lost %1 %2").arg(message).arg(status);
    }
    // The number is the status before this success: "success 0" is the first one after a start,
    // "success 1" one that came while already online.
    void heartbeatIsSuccessful(HeartbeatManager&, int prevStatus) override
    {
        calls << QStringLiteral("success %1").arg(prevStatus);
    }
    QStringList calls;
};

// The steps form one sequence on a single manager: each begins in the state the previous one left,
// so inserting or reordering a step changes what the later rows must expect.
TEST(HeartbeatTransitions, StatusIntervalTimeStampAndReports)
{
    VelLox::Test::TestServices test;
    ManualClock clock;
    RecordingDelegate delegate;
    const HeartbeatIntervals intervals{30s, 5s};
    auto manager =
        std::make_shared<HeartbeatManager>(test.services(), &delegate, intervals, clock.function());
    // These are the defaults a session uses when no test timing is given to it; the fixture below
    // replaces the intervals but not the 600 seconds.
    EXPECT_EQ(HeartbeatIntervals::s_online, 30s);
    EXPECT_EQ(HeartbeatIntervals::s_offline, 5s);
    EXPECT_EQ(SessionController::s_giveUpSeconds, 600.0);

    // An empty report means that the step must not call the delegate at all. The status is 0 after
    // a start, 1 after a success and 2 after a failure.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        int status;
        bool running;
        std::chrono::milliseconds interval;
        double offlineSeconds;
        QString report;
    };
    // Offline time runs from the start or from the first failure: after a failure and 20 s, a
    // second failure still shows 20 s and not 0. A logout stops the manager and resets status and
    // duration. Starting a manager that is online leaves status 1 and the 30 s interval, and
    // stop() keeps the status as well.
    const std::vector<Step> steps{
        {"start", [&] { manager->startWithConnection(nullptr); }, 0, true, 5s, 0.0, {}},
        {"10 s pass", [&] { clock.now += 10s; }, 0, true, 5s, 10.0, {}},
        {"success", [&] { manager->triggerSuccessfull(); }, 1, true, 30s, 0.0, "success 0"},
        {"success again", [&] { manager->triggerSuccessfull(); }, 1, true, 30s, 0.0, "success 1"},
        {"failure", [&] { manager->triggerWithMessage("Network Error", {}, false); }, 2, true, 5s, 0.0,
         "lost Network Error 2"},
        {"20 s pass", [&] { clock.now += 20s; }, 2, true, 5s, 20.0, {}},
        {"failure keeps the first time", [&] { manager->triggerWithMessage("Network Error", {}, false); }, 2,
         true, 5s, 20.0, "lost Network Error 2"},
        {"logged out", [&] { manager->triggerWithMessage("You have been logged out of VelLox", {}, true); },
         0, false, 5s, 0.0, "lost You have been logged out of VelLox 0"},
        {"start again", [&] { manager->startWithConnection(nullptr); }, 0, true, 5s, 0.0, {}},
        {"success after giving up", [&] { manager->triggerSuccessfull(); }, 1, true, 30s, 0.0, "success 0"},
        {"start while online", [&] { manager->startWithConnection(nullptr); }, 1, true, 30s, 0.0, {}},
        {"stop", [&] { manager->stop(); }, 1, false, 30s, 0.0, {}},
    };
    for (const auto& step : steps) {
        // Cleared for each step, so the comparison below also catches a second or a stray report.
        delegate.calls.clear();
        step.act();
        EXPECT_EQ(manager->onlineStatus(), step.status) << step.what;
        EXPECT_EQ(manager->isRunning(), step.running) << step.what;
        // The interval is compared while the manager runs; in the two rows that stop it, the
        // interval column is not checked.
        if (step.running) {
            EXPECT_EQ(manager->interval(), step.interval) << step.what;
        }
        EXPECT_DOUBLE_EQ(manager->offlineDuration(), step.offlineSeconds) << step.what;
        EXPECT_EQ(delegate.calls, step.report.isEmpty() ? QStringList{} : QStringList{step.report})
            << step.what;
    }
    // No connection: a test queues nothing.
    manager->testConnection();
}

// A connection logged in to the emulator as alice, selected in a stand-in window whose session answers run
// with short intervals and the test's clocks.
class SessionControllerTest : public App::Test::LoginFixture
{
protected:
    static constexpr auto s_online = 150ms;
    // Longer than a heartbeat test takes under the sanitizers on a loaded machine: a second offline tick
    // before the first answer would send a second OPTIONS.
    static constexpr auto s_offline = 250ms;

    // The order matters: the login has to be finished and the connection selected in the window
    // before the session is built on that window.
    void SetUp() override
    {
        m_connection = std::make_shared<GuiDavClient>(m_services);
        m_connection->setHost("127.0.0.1", "Emulator", s_emulator->port(), 2, "alice", "alice", false, false,
                              false);
        m_connection->client()->setServices(DavClient::ClientServices::create());
        m_connection->startTask(DavClient::LoginTask::create(m_connection->client()));
        ASSERT_TRUE(m_connection->nonBlockingWaitAllWithWarnAfter(10));
        ASSERT_TRUE(m_connection->isConnected());
        m_main.selected = m_connection;
        SessionTiming timing;
        timing.heartbeat = {s_online, s_offline};
        // The session measures offline time with this clock, so ten minutes can pass in one
        // assignment while its ticks go on in real time.
        timing.heartbeatClock = m_heartbeatClock.function();
        // A timeout preference of 1 therefore means 100 ms, and one of 5 means 500 ms.
        timing.inactivityMinute = 100ms;
        timing.inactivityClock = m_inactivityClock.function();
        m_session = std::make_unique<SessionController>(m_services, m_main, timing);
        // Drops the requests of the login, so the counts in the tests start from the heartbeat's
        // own.
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        // The session goes first, while the window and the connection it works with still exist.
        // Some tests have already logged the connection out, hence the check that follows.
        m_session.reset();
        if (m_connection->isConnected())
            m_connection->disconnect();
    }

    // Counts the tests that reached the server since the requests were last cleared. A tick that
    // merely opens a connection sends no OPTIONS and does not show up here.
    static int optionsSent()
    {
        int count = 0;
        for (const auto& request : s_emulator->requests())
            count += request.method == "OPTIONS" ? 1 : 0;
        return count;
    }
    // Starts the heartbeat and waits for its first test (offline at first) to find the server.
    void startOnline()
    {
        m_session->enableHeartbeat(true);
        // A failed assertion here leaves this helper but not the test that called it; the test
        // goes on with its own checks.
        ASSERT_TRUE(m_session->heartbeat());
        ASSERT_TRUE(
            waitUntil([&] { return m_session->heartbeat()->onlineStatus() == HeartbeatManager::Online; }));
        EXPECT_EQ(m_session->heartbeat()->interval(), s_online);
    }
    std::vector<QString> alertNames()
    {
        std::vector<QString> names;
        for (const auto& request : m_test.alerts().requests())
            names.push_back(request.objectName);
        return names;
    }
    // Gets a lock the way a user would: it sets a one-minute timeout, makes the session take it up
    // and lets the time run out without input. It returns null when no sheet comes or when the
    // last sheet is not an UnlockPopup. The window's list of sheets must be empty beforehand, or
    // the wait ends at once with an old one.
    UnlockPopup* lockNow()
    {
        m_test.userDefaults().setValue(Gui::VelLoxKey_ClientTimeout, 1);
        m_session->selectedServerChanged();
        EXPECT_TRUE(m_session->inactivityController().enabled());
        if (!waitUntil([&] { return !m_main.sheets.empty(); }))
            return nullptr;
        return qobject_cast<UnlockPopup*>(m_main.sheets.back().data());
    }

    // Both clocks and the window are declared before the session, so they are destroyed after it;
    // the session holds functions that read the clocks.
    ManualClock m_heartbeatClock;
    ManualClock m_inactivityClock;
    App::Test::StandInWindow m_main;
    std::shared_ptr<GuiDavClient> m_connection;
    std::unique_ptr<SessionController> m_session;
};

TEST_F(SessionControllerTest, OnlineTicksOnlyOpenAConnectionAndAnExplicitTestAsks)
{
    startOnline();
    const int afterStart = optionsSent();
    EXPECT_EQ(afterStart, 1);
    const int changes = m_main.bannerChanges;
    // Five online intervals, 750 ms, give several ticks the chance to send a request or touch the
    // banner; neither may happen.
    QTest::qWait(static_cast<int>(s_online.count() * 5));
    EXPECT_EQ(optionsSent(), afterStart);
    EXPECT_EQ(m_main.bannerChanges, changes);

    m_session->heartbeat()->testConnection();
    ASSERT_TRUE(waitUntil([&] { return optionsSent() == afterStart + 1; }));
    EXPECT_EQ(m_session->heartbeat()->onlineStatus(), HeartbeatManager::Online);
}

TEST_F(SessionControllerTest, ASlowAnswerIsWaitedForWithoutQueueingMoreTests)
{
    // The first test's OPTIONS takes many offline intervals: the ticks meanwhile add no test behind it.
    VelLox::Test::Emulator::Fault slow;
    // The answer is held back for 2 s against an offline interval of 250 ms, so about eight ticks
    // fall due while the first test is still out.
    slow.action = "stall";
    slow.method = "OPTIONS";
    slow.seconds = 2;
    s_emulator->addFault(slow);
    m_session->enableHeartbeat(true);
    ASSERT_TRUE(
        waitUntil([&] { return m_session->heartbeat()->onlineStatus() == HeartbeatManager::Online; }));
    EXPECT_EQ(optionsSent(), 1);
    // Waited for rather than checked at once, because the status can turn online before the test
    // is counted as finished.
    EXPECT_TRUE(waitUntil([&] { return m_session->heartbeat()->testsInFlight() == 0; }));
}

TEST_F(SessionControllerTest, LostServerShowsTheBannerUntilItListensAgain)
{
    startOnline();
    s_emulator->pauseListening(1.5);
    // No test is requested by hand: the heartbeat's own ticks have to notice that the server
    // stopped listening.
    ASSERT_TRUE(waitUntil([&] { return m_main.isReconnectingVisible(); }));
    EXPECT_FALSE(m_main.toolbarEnabled);
    EXPECT_FALSE(m_main.statusConnected);
    EXPECT_EQ(m_session->heartbeat()->onlineStatus(), HeartbeatManager::Offline);
    EXPECT_EQ(m_session->heartbeat()->interval(), s_offline);
    VelLox::Test::grabToPng(&m_main, "reconnecting-banner");
    // Losing the server must not make the window read again; that belongs to the return.
    EXPECT_EQ(m_main.renewals, 0);

    ASSERT_TRUE(waitUntil([&] { return !m_main.isReconnectingVisible(); }, 20s));
    // Back online: what was read for the session is read again, once.
    EXPECT_EQ(m_main.renewals, 1);
    EXPECT_TRUE(m_main.toolbarEnabled);
    EXPECT_TRUE(m_main.statusConnected);
    EXPECT_EQ(m_session->heartbeat()->onlineStatus(), HeartbeatManager::Online);
    EXPECT_EQ(m_session->heartbeat()->interval(), s_online);
    EXPECT_TRUE(m_test.alerts().requests().empty());
}

// Refused twice, the password is not the server's any more (changed in another client): Retry could not
// help, so the password is asked for again over the window, saying why, instead of the lost-connection
// question; a refusal once, then a login, is no give-up.
TEST_F(SessionControllerTest, TwoRefusalsAskForThePasswordAgainInsteadOfRetry)
{
    startOnline();
    VelLox::Test::Emulator::Fault refused;
    refused.method = "OPTIONS";
    refused.status = 401;
    // One refusal and then normal answers: the test can succeed after signing in again.
    refused.times = 1;
    s_emulator->addFault(refused);
    m_session->heartbeat()->testConnection();
    // The server had forgotten the login (a restart): the test signs in again, and that is a reconnection,
    // after which the window reads again what was refused meanwhile.
    ASSERT_TRUE(waitUntil([&] { return m_main.renewals == 1; })) << "the new login was not taken as a renewal";
    EXPECT_TRUE(m_main.passwordAsked.isEmpty()) << "one refusal and a new login";
    EXPECT_EQ(m_session->heartbeat()->onlineStatus(), HeartbeatManager::Online);

    // Now the repeated request is refused too, which makes the difference between a renewed login
    // and a password that no longer works.
    refused.times = 2;
    s_emulator->addFault(refused);
    // The clock moves 5 s, far below the 600 s limit, so the give-up that follows comes from the
    // refusals and not from the time offline.
    m_heartbeatClock.now += 5s;
    m_session->heartbeat()->testConnection();
    ASSERT_TRUE(waitUntil([&] { return !m_main.passwordAsked.isEmpty(); }));
    EXPECT_EQ(m_main.passwordAsked.front(),
              "The server no longer accepts the password of alice. It may have been changed elsewhere: "
              "enter the current password to go on.");
    EXPECT_TRUE(m_test.alerts().requests().empty()) << "the lost-connection question came";
    // Either outcome is accepted, a heartbeat that was released or one that still exists but has
    // stopped.
    EXPECT_FALSE(m_session->heartbeat() && m_session->heartbeat()->isRunning());
    EXPECT_FALSE(m_main.isReconnectingVisible());
    ASSERT_EQ(m_main.disconnected.size(), 1u);
    EXPECT_EQ(m_main.disconnected.front(), m_connection);
}

TEST_F(SessionControllerTest, TenMinutesOfflineAsksWhetherToRetry)
{
    VelLox::Test::Emulator::Fault failing;
    failing.method = "OPTIONS";
    failing.status = 500;
    // The failure has to last through the ticks that follow; one success would take the session
    // online and reset the offline time.
    failing.times = 0;
    s_emulator->addFault(failing);
    m_session->enableHeartbeat(true);
    ASSERT_TRUE(waitUntil([&] { return m_main.isReconnectingVisible(); }));
    // Three more offline intervals of real time must not bring the question, because the clock
    // that measures the offline time has not moved.
    QTest::qWait(static_cast<int>(s_offline.count() * 3));
    EXPECT_TRUE(m_test.alerts().requests().empty());
    // The answer is prepared before the clock jumps, since the next tick may already open the
    // alert. With this answer the session disconnects instead of trying again.
    answerAlert(1);
    // Exactly the give-up limit of 600 s, so reaching it is enough and it need not be exceeded.
    m_heartbeatClock.now += 600s;
    ASSERT_TRUE(waitUntil([&] { return !m_main.disconnected.empty(); }));
    EXPECT_EQ(m_test.alerts().requests().size(), 1u);
    EXPECT_FALSE(m_main.isReconnectingVisible());
    EXPECT_FALSE(m_session->heartbeat()->isRunning());
}

// While a modal alert stands (the "Connection Error" of the request that met the loss), online ticks wait,
// but a lost connection is still looked for: the banner goes as soon as the server is back, not only after
// the alert is closed; the ten-minute question waits for the alert to close.
TEST_F(SessionControllerTest, WhileAModalLoopRunsOnlyALostConnectionIsTested)
{
    startOnline();
    {
        // Keeps the gate closed for this scope, as an open alert would; leaving the scope opens it
        // again.
        Platform::ModalGate::Closed modal(m_test.modalGate());
        s_emulator->clearRequests();
        QTest::qWait(static_cast<int>(s_online.count() * 4));
        EXPECT_EQ(optionsSent(), 0) << "an online tick asked while the alert stood";

        s_emulator->pauseListening(1.5);
        // Online ticks hold still behind the closed gate, so the loss has to be found by an
        // explicit test. From then on the offline ticks look for the server by themselves.
        m_session->heartbeat()->testConnection();
        ASSERT_TRUE(waitUntil([&] { return m_main.isReconnectingVisible(); }));
        // The offline time is now past the limit, so the question would be due; the closed gate is
        // what holds it back.
        m_heartbeatClock.now += 600s;
        ASSERT_TRUE(waitUntil([&] { return !m_main.isReconnectingVisible(); }, 20s))
            << "the server came back while the alert stood, and the window did not";
        EXPECT_EQ(m_main.renewals, 1);
        EXPECT_TRUE(m_test.alerts().requests().empty()) << "a question over the open alert";
    }
    EXPECT_EQ(m_session->heartbeat()->onlineStatus(), HeartbeatManager::Online);
}

TEST_F(SessionControllerTest, AQueuedTestReleasesTheManagerOnTheMainThread)
{
    startOnline();
    // The job occupies the connection until the gate is opened, so the heartbeat's test has to
    // wait behind it.
    auto gate = std::make_shared<VelLox::Test::BlockingJob>();
    m_connection->startTask(gate);
    m_session->heartbeat()->testConnection();
    // A weak pointer, so the test can watch the manager's end without delaying it.
    std::weak_ptr<HeartbeatManager> manager = m_session->heartbeat();
    QThread* releasedOn = nullptr;
    // Without a context object the lambda runs directly in the thread that destroys the manager,
    // which is the thread to be recorded. The locked pointer lasts for this statement alone and
    // leaves no owner behind.
    QObject::connect(manager.lock().get(), &QObject::destroyed,
                     [&] { releasedOn = QThread::currentThread(); });
    // The session gives up its reference here, which leaves the queued test as the one holding the
    // manager.
    m_session->enableHeartbeat(false);
    EXPECT_FALSE(m_session->heartbeat());
    EXPECT_FALSE(manager.expired()) << "the queued test holds the manager";
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return manager.expired(); }));
    // Compared from the test's own thread, which is the main one: the last reference must not be
    // dropped on the thread that ran the job.
    EXPECT_EQ(releasedOn, QThread::currentThread());
}

TEST_F(SessionControllerTest, BannerShowsOnceAndItsButtonLeavesTheServer)
{
    m_session->enableHeartbeat(true);
    m_session->showReconnecting();
    m_session->showReconnecting();
    EXPECT_EQ(m_main.bannerChanges, 1);
    EXPECT_FALSE(m_main.toolbarEnabled);
    m_session->hideReconnecting();
    m_session->hideReconnecting();
    // Two changes for four calls: one for the first show and one for the first hide. Repeated
    // calls leave the banner as it is.
    EXPECT_EQ(m_main.bannerChanges, 2);
    EXPECT_TRUE(m_main.toolbarEnabled);

    m_session->showReconnecting();
    // The test makes the link between the banner's button and the session itself, so the click
    // below goes through the real signal and slot.
    QObject::connect(&m_main.banner(), &ReconnectingBanner::cancelReconnect, m_session.get(),
                     &SessionController::onCancelReconnect);
    m_main.banner().findChild<QPushButton*>("cancelReconnectButton")->click();
    EXPECT_FALSE(m_main.isReconnectingVisible());
    EXPECT_FALSE(m_session->heartbeat()->isRunning());
    ASSERT_EQ(m_main.disconnected.size(), 1u);
    EXPECT_EQ(m_main.disconnected.front(), m_connection);
}

TEST_F(SessionControllerTest, HeartbeatFollowsThePreference)
{
    m_session->enableHeartbeat(true);
    const auto first = m_session->heartbeat();
    // Enabling again must keep the running manager; a new one would start over at offline and send
    // another request.
    m_session->enableHeartbeat(true);
    EXPECT_EQ(m_session->heartbeat(), first);
    m_session->enableHeartbeat(false);
    EXPECT_FALSE(m_session->heartbeat());
    // With no connection selected there is nothing to test, so enabling creates no manager.
    m_main.selected.reset();
    m_session->enableHeartbeat(true);
    EXPECT_FALSE(m_session->heartbeat());
}

TEST_F(SessionControllerTest, InactivityCountsUserInputOnly)
{
    InactivityController& inactivity = m_session->inactivityController();
    // A timeout of 0 means no locking: input is still monitored, but no timer runs.
    m_test.userDefaults().setValue(Gui::VelLoxKey_ClientTimeout, 0);
    inactivity.setEnabled(true);
    EXPECT_TRUE(inactivity.hasMonitor());
    EXPECT_FALSE(inactivity.isTimerRunning());
    inactivity.setEnabled(false);
    EXPECT_FALSE(inactivity.hasMonitor());
    inactivity.setEnabled(false);
    EXPECT_FALSE(inactivity.hasMonitor());

    // Five of the test's minutes: 500 ms.
    m_test.userDefaults().setValue(Gui::VelLoxKey_ClientTimeout, 5);
    inactivity.setEnabled(true);
    ASSERT_TRUE(inactivity.isTimerRunning());
    // Each case builds its event when it is run, and the loop takes ownership of it; counts says
    // whether the event must restart the timer.
    struct Case
    {
        const char* what;
        std::function<QEvent*()> make;
        bool counts;
    };
    const QPointF at(5, 5);
    const std::vector<Case> cases{
        {"key", [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"); }, true},
        {"mouse press",
         [at] {
             return new QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {});
         },
         true},
        {"mouse move", [at] { return new QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, {}, {}); },
         true},
        {"wheel",
         [at] {
             return new QWheelEvent(at, at, {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
         },
         true},
        {"paint", [] { return new QPaintEvent(QRect(0, 0, 10, 10)); }, false},
        {"timer", [] { return new QTimerEvent(1); }, false},
        {"show", [] { return new QEvent(QEvent::Show); }, false},
    };
    QLabel target;
    for (const auto& c : cases) {
        // The timer starts at 500 ms and has about 380 ms left after the wait. An event that
        // counts puts it back to about 500, a gain of some 120 ms, well over the 60 ms margin; one
        // that does not leaves it at 380 or less.
        inactivity.restartTimer();
        QTest::qWait(120);
        const auto before = inactivity.remainingTime();
        // Two seconds on the clock step over the pause after the last counted event, within which
        // further input would be ignored and the case would fail for the wrong reason.
        m_inactivityClock.now += 2s;
        std::unique_ptr<QEvent> event(c.make());
        // sendEvent delivers before it returns, so the remaining time can be read straight
        // afterwards.
        QCoreApplication::sendEvent(&target, event.get());
        const auto after = inactivity.remainingTime();
        EXPECT_EQ(after > before + 60ms, c.counts)
            << c.what << ": " << before.count() << " -> " << after.count();
    }
    // Within a second of a counted event nothing restarts the timer.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // This first key counts and restarts the timer. The second comes 500 ms later on the clock,
    // inside the one-second pause, so the remaining time may not rise.
    m_inactivityClock.now += 2s;
    QCoreApplication::sendEvent(&target, &key);
    QTest::qWait(120);
    const auto before = inactivity.remainingTime();
    m_inactivityClock.now += 500ms;
    QCoreApplication::sendEvent(&target, &key);
    EXPECT_LE(inactivity.remainingTime(), before);
    inactivity.setEnabled(false);
}

TEST_F(SessionControllerTest, LockAsksForThePasswordAndTheRightOneUnlocks)
{
    UnlockPopup* popup = lockNow();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(m_main.logoShown);
    // A standing lock closes the modal gate, the same gate that holds back online heartbeat ticks;
    // it opens again once the password is accepted.
    EXPECT_FALSE(m_test.modalGate().isOpen());
    EXPECT_FALSE(m_session->inactivityController().enabled());
    // It says when it came and what ends the session: it never logs out by itself.
    EXPECT_EQ(popup->information(),
              "For security reasons VelLox locked this window after 1 minute without use. It stays locked, "
              "and logged in, until you re-enter the password for the currently logged in user (alice); Log "
              "Out ends the session now.");
    auto* password = popup->findChild<QLineEdit*>("passwordTextField");
    auto* ok = popup->findChild<QPushButton*>("okButton");
    auto* error = popup->findChild<QLabel*>("errorText");
    EXPECT_FALSE(ok->isEnabled());
    // A menu's key (Alt+F) is no letter of the password.
    QTest::keyClick(password, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(password->text().isEmpty()) << "Alt+F typed " << password->text().toStdString();
    QTest::keyClick(password, Qt::Key_F);
    EXPECT_EQ(password->text(), "f");
    password->clear();
    // Differs from the right password in case alone, so a comparison that ignored case would be
    // caught here.
    password->setText("ALICE");
    EXPECT_TRUE(ok->isEnabled());
    // On the screen as the user has it, without its modal loop, before the error line comes.
    popup->setWindowModality(Qt::NonModal);
    popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    ok->click();
    EXPECT_EQ(error->text(), "Incorrect password! Try again...");
    EXPECT_FALSE(error->isHidden());
    // The window grows for the error line: the explanation above it keeps every line.
    QCoreApplication::sendPostedEvents();
    auto* information = popup->findChild<QLabel*>("informationTextField");
    // A wrapped label needs heightForWidth at its current width; anything lower would cut off
    // lines of the explanation.
    EXPECT_GE(information->height(), information->heightForWidth(information->width()));
    EXPECT_GE(error->height(), error->sizeHint().height());
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_FALSE(ok->isEnabled());
    // The wrong password has changed nothing about the lock: the session still holds its sheet.
    EXPECT_TRUE(m_session->unlockWindow());
    {
        // The picture of the very sheet, shown here without its modal loop.
        popup->setWindowModality(Qt::NonModal);
        VelLox::Test::grabToPng(popup, "unlock-sheet");
        popup->hide();
    }
    password->setText("alice");
    EXPECT_TRUE(error->isHidden());
    ok->click();
    EXPECT_FALSE(m_session->unlockWindow());
    EXPECT_TRUE(m_session->inactivityController().enabled());
    EXPECT_FALSE(m_main.logoShown);
    EXPECT_TRUE(m_test.modalGate().isOpen());
    EXPECT_TRUE(m_main.disconnected.empty());
    // The timer runs again after unlocking and would bring a new lock within 100 ms.
    m_session->inactivityController().setEnabled(false);
}

TEST_F(SessionControllerTest, LogOutFromTheLockDisconnectsAtOnce)
{
    UnlockPopup* popup = lockNow();
    ASSERT_TRUE(popup);
    popup->findChild<QPushButton*>("logoutButton")->click();
    ASSERT_EQ(m_main.disconnected.size(), 1u);
    EXPECT_EQ(m_main.disconnected.front(), m_connection);
    EXPECT_FALSE(m_connection->isConnected());
    // Logging out ends the lock as well: the gate is open again, and the inactivity watch stays
    // off because no session is left to lock.
    EXPECT_TRUE(m_test.modalGate().isOpen());
    EXPECT_FALSE(m_session->inactivityController().enabled());
}

// The lock leaves nothing readable: another window of the client (a share's link, say), also one that
// opens while the lock is up, shows a plain cover under the application's name until the right password
// is given; logging out closes it.
TEST_F(SessionControllerTest, TheLockCoversEveryOtherWindow)
{
    // Unlocking has to be the first round, since logging out ends the connection that both rounds
    // use.
    for (const bool unlock : {true, false}) {
        SCOPED_TRACE(unlock ? "unlocked" : "logged out");
        // lockNow waits for this list to fill, so the sheet of the previous round has to go first.
        m_main.sheets.clear();
        QDialog sheet;
        sheet.setWindowTitle("Share");
        auto* link = new QLineEdit("http://127.0.0.1/share/secret-link", &sheet);
        link->setGeometry(10, 10, 300, 30);
        sheet.resize(320, 120);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QImage before = sheet.grab().toImage();

        UnlockPopup* popup = lockNow();
        ASSERT_TRUE(popup);
        // Created while the lock is up and shown without any call to the session, so the cover
        // must come from the session noticing the new window.
        QWidget later;
        later.setWindowTitle("Quick Look: salaries.pdf");
        later.resize(200, 100);
        later.show();
        for (QWidget* window : {static_cast<QWidget*>(&sheet), &later}) {
            EXPECT_NE(window->windowTitle(), "Share");
            EXPECT_FALSE(window->windowTitle().contains("salaries"));
            // childAt finds the topmost visible child at that point, which may be the cover itself
            // or something placed on it, hence the two names checked below.
            QWidget* atCentre = window->childAt(window->rect().center());
            ASSERT_TRUE(atCentre);
            EXPECT_TRUE(atCentre->objectName() == "lockCover" ||
                        atCentre->parentWidget()->objectName() == "lockCover");
        }
        // The field's pixels are the cover's, not the link's.
        const QImage covered = sheet.grab().toImage();
        EXPECT_NE(covered, before);
        // The sample lies 4 pixels inside the field's corner. The loop then compares every third
        // pixel along the field's middle row with it, where letters of the link would show up as
        // another colour.
        const QColor plain = covered.pixelColor(link->geometry().topLeft() + QPoint(4, 4));
        bool uniform = true;
        for (int x = link->x(); x < link->geometry().right(); x += 3)
            uniform = uniform && covered.pixelColor(x, link->geometry().center().y()) == plain;
        EXPECT_TRUE(uniform);
        // A covered field that kept the focus would still receive what is typed.
        EXPECT_FALSE(link->hasFocus());
        // The unlock sheet itself is not covered.
        EXPECT_FALSE(popup->findChild<QWidget*>("lockCover"));

        if (unlock) {
            popup->findChild<QLineEdit*>("passwordTextField")->setText("alice");
            popup->findChild<QPushButton*>("okButton")->click();
            EXPECT_EQ(sheet.windowTitle(), "Share");
            EXPECT_EQ(later.windowTitle(), "Quick Look: salaries.pdf");
            EXPECT_FALSE(sheet.findChild<QWidget*>("lockCover"));
            // The cover must be gone and not merely see-through: a click at this point reaches the
            // field again.
            EXPECT_EQ(sheet.childAt(link->geometry().center()), link);
            EXPECT_TRUE(sheet.isVisible());
            // Stops the 100 ms timer, so no second lock comes up before the next round has
            // prepared its windows.
            m_session->inactivityController().setEnabled(false);
        } else {
            popup->findChild<QPushButton*>("logoutButton")->click();
            EXPECT_FALSE(sheet.isVisible());
            EXPECT_FALSE(later.isVisible());
            EXPECT_FALSE(m_connection->isConnected());
            // Windows opened after the session ended are not covered.
            QWidget after;
            after.show();
            EXPECT_FALSE(after.findChild<QWidget*>("lockCover"));
        }
    }
}

TEST_F(SessionControllerTest, DisconnectImmediatelyWhileALoginMessageIsOpen)
{
    // A second connection that is not logged in yet takes the place of the fixture's, so the
    // disconnect has to hit the one still being set up.
    auto connecting = std::make_shared<GuiDavClient>(m_services);
    connecting->setHost("127.0.0.1", "Other", s_emulator->port(), 2, "alice", "alice", false, false, false);
    m_main.selected = connecting;
    bool disconnected = false;
    // The callback runs while the message is open, so the connection is taken away from inside the
    // connect operation's own alert.
    m_alerts.whileOpen(QStringLiteral("serverMessage"), [&] {
        m_session->disconnectIMMEDIATELY();
        disconnected = true;
    });
    answerAlert(0);
    std::vector<int> results;
    auto operation = ConnectOperation::createWithClient(
        connecting, [&](const std::shared_ptr<GuiDavClient>&, int result) { results.push_back(result); });
    ASSERT_TRUE(waitUntil([&] { return disconnected; }, 30s));
    ASSERT_EQ(m_main.disconnected.size(), 1u);
    EXPECT_EQ(m_main.disconnected.front(), connecting);
    EXPECT_FALSE(connecting->isConnected());
    operation->cancel();
    // Gives a late alert time to appear; the list must still hold the one server message, with no
    // error about the interrupted login.
    QTest::qWait(200);
    EXPECT_EQ(alertNames(), std::vector<QString>{"serverMessage"});
    const std::weak_ptr<ConnectOperation> left = operation;
    // Drops the test's reference. The weak pointer then expires only if no callback or queued work
    // still keeps the operation alive.
    operation.reset();
    EXPECT_TRUE(waitUntil([&] { return left.expired(); }, 30s));
}

} // namespace
} // namespace VelLox::App
