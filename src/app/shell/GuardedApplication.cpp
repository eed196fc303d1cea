/*
 * Passes each event that reaches notify to deliverGuarded, which runs Qt's own delivery inside a
 * try block. A caught exception is logged first, then tell queues an alert on the application
 * object if an alert service is set. The delivery then answers false and the event loop goes on.
 */
#include "app/shell/GuardedApplication.h"

#include "guilib/bridge/NorvikLog.h"
#include "platform/Alerts.h"

#include <QMetaObject>
#include <QPointer>

#include <exception>

namespace VelLox::App {

namespace {

void tell(Platform::Alerts* alerts, const QString& text)
{
    // With no application object there is nothing to queue the call on, so the failure stays in
    // the log alone.
    if (!alerts || !QCoreApplication::instance())
        return;
    // The alert's own loop must not run inside the handler that failed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alerts, text] {
            // Runs in a later pass of the event loop: alerts must still exist then, while the text
            // is a copy that outlives the exception.
            Platform::AlertRequest request;
            request.style = Platform::AlertStyle::Critical;
            request.title = QObject::tr("Something went wrong");
            request.message = QObject::tr("The last action could not be completed: %1").arg(text);
            request.objectName = QStringLiteral("uncaughtExceptionAlert");
            alerts->run(request);
        },
        Qt::QueuedConnection);
}

} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    return deliverGuarded([&] { return QApplication::notify(receiver, event); }, m_alerts);
}

bool GuardedApplication::deliverGuarded(const std::function<bool()>& delivery, Platform::Alerts* alerts)
{
    try {
        return delivery();
    } catch (const std::exception& error) {
        NorvikLog(9, "Event loop caught exception: {}", error.what());
        tell(alerts, QString::fromStdString(error.what()));
    } catch (...) {
        NorvikLog(9, "Event loop caught unknown exception");
        tell(alerts, QObject::tr("an unexpected error"));
    }
    return false;
}

} // namespace VelLox::App
