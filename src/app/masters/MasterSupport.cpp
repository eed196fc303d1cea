/*
 * Passes a message to the shared command prompt; without an alert service it is dropped, so
 * callers get no sign of that.
 */
#include "app/masters/MasterSupport.h"

#include "app/commands/CommandSupport.h"

#include <QObject>

namespace VelLox::App {

void showAlert(const Platform::Services& services, const QString& title, const QString& message)
{
    if (services.alerts)
        Gui::CommandSupport::ask(services, title, message, {QObject::tr("OK")},
                                 QStringLiteral("masterAlert"));
}

} // namespace VelLox::App
