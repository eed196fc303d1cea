/*
 * Measures how long the user has been idle: while enabled, an application-wide event filter
 * watches for input and restarts a one-shot timer, whose expiry is reported to the delegate.
 * setEnabled switches filter and timer together. The timeout preference is read at each restart,
 * so a changed value takes hold with the next counted input.
 */
#include "app/connection/InactivityController.h"

#include "app/connection/InactivityDelegate.h"
#include "guilib/prefs/PreferenceController.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

namespace VelLox::App {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

InactivityController::InactivityController(InactivityDelegate* delegate, std::chrono::milliseconds minute,
                                           Clock clock)
    : m_delegate(delegate), m_minute(minute),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &InactivityController::fireTimer);
}

InactivityController::~InactivityController()
{
    removeMonitor();
}

void InactivityController::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        addMonitor();
        // The timer starts in full just below, so input within the first second has nothing to
        // add.
        m_nextEventTime = m_clock() + s_restartSpacing;
        restartTimer();
    } else {
        stopTimer();
        removeMonitor();
    }
}

void InactivityController::restartTimer()
{
    stopTimer();
    const qint64 minutes = Gui::PreferenceController::clientTimeoutMinutes();
    // With a timeout of 0 or less the timer stays stopped but the filter remains, so a later
    // positive value is still picked up.
    if (minutes <= 0)
        return;
    m_timer.start(m_minute * minutes);
}

void InactivityController::stopTimer()
{
    m_timer.stop();
}

void InactivityController::addMonitor()
{
    if (m_monitorInstalled || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_monitorInstalled = true;
}

void InactivityController::removeMonitor()
{
    if (!m_monitorInstalled)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_monitorInstalled = false;
}

bool InactivityController::eventFilter(QObject*, QEvent* event)
{
    if (isUserInput(event->type())) {
        const auto now = m_clock();
        // Keeps a stream of mouse moves from restarting the timer each time. Input at 10.0 s
        // restarts it and sets the mark to 11.0 s; input at 10.4 s is passed over, and input at
        // 11.2 s restarts it again.
        if (now > m_nextEventTime) {
            restartTimer();
            m_nextEventTime = now + s_restartSpacing;
        }
    }
    return false;
}

void InactivityController::fireTimer()
{
    // Switched off before the call, so that a delegate that enables the controller again from the
    // callback is not undone.
    setEnabled(false);
    if (m_delegate)
        m_delegate->onUserInactive(*this);
}

} // namespace VelLox::App
