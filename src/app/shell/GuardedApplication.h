#pragma once

#include <QApplication>

#include <functional>

namespace VelLox::Platform {
class Alerts;
}

namespace VelLox::App {

// The process's application object. An exception that a handler or slot lets out would end the client
// inside Qt, which is not exception safe: it stops here instead, is logged and is told in an alert once the
// event that raised it has returned. Main thread.
class GuardedApplication : public QApplication
{
    Q_OBJECT

public:
    GuardedApplication(int& argc, char** argv);

    // Where the failures are told; none: they are only logged.
    void setAlerts(Platform::Alerts* alerts) { m_alerts = alerts; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs `delivery`; an exception it lets out is logged and, with `alerts`, told once the caller's event
    // has returned. False when it threw, else what it answered.
    static bool deliverGuarded(const std::function<bool()>& delivery, Platform::Alerts* alerts);

private:
    Platform::Alerts* m_alerts = nullptr;
};

} // namespace VelLox::App
