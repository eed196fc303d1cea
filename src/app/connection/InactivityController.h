#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>

namespace VelLox::App {

class InactivityDelegate;

// The inactivity lock's clock: an application event filter that counts the user's input (keys, mouse,
// wheel, touch, never paint or timer events) and a one-shot timer of `ClientTimeout` minutes, restarted by
// counted input at most once a second. The timer runs also while a modal loop runs. Main thread.
class InactivityController : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds s_restartSpacing{1000};
    static constexpr std::chrono::milliseconds s_minute{60000};

    // The delegate is not owned and outlives the controller. Tests give a shorter minute and their clock.
    explicit InactivityController(InactivityDelegate* delegate, std::chrono::milliseconds minute = s_minute,
                                  Clock clock = {});
    ~InactivityController() override;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isTimerRunning() const { return m_timer.isActive(); }
    std::chrono::milliseconds remainingTime() const
    {
        return std::chrono::milliseconds(m_timer.remainingTime());
    }
    bool hasMonitor() const { return m_monitorInstalled; }

    void restartTimer();
    void stopTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addMonitor();
    void removeMonitor();
    void fireTimer();

    InactivityDelegate* m_delegate;
    std::chrono::milliseconds m_minute;
    Clock m_clock;
    bool m_monitorInstalled = false;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_nextEventTime;
    bool m_enabled = false;
};

} // namespace VelLox::App
