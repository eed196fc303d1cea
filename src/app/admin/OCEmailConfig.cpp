/*
 * Converts the mail settings between the server's record and the dialog's Qt copy. A record that
 * still carries the placeholder host is treated as never configured, and nothing else in it is
 * taken over.
 */
#include "app/admin/OCEmailConfig.h"

#include "davlib/adminInterface/EmailConfig.h"

#include <QFile>

// Stands outside the namespaces because Q_INIT_RESOURCE declares a global function and does not
// work inside one.
static void initAdminResources()
{
    Q_INIT_RESOURCE(admin);
}

namespace VelLox::App {

const QString& OCEmailConfig::placeholderServerName()
{
    // The resource is registered and read once, at the first call; later calls return the stored
    // name. Trimming drops a line end in the file, which would otherwise make the comparison with
    // a server name fail.
    static const QString name = [] {
        initAdminResources();
        QFile file(QStringLiteral(":/admin/placeholder-host"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }();
    return name;
}

const QString& OCEmailConfig::defaultFromName()
{
    static const QString name = QStringLiteral("VelLox Notifier");
    return name;
}

OCEmailConfig::OCEmailConfig(const EmailAdmin::EmailConfig& config)
{
    const QString server = QString::fromStdString(config.server);
    if (server == placeholderServerName()) {
        fromName = defaultFromName();
        // Returning here leaves the other fields at their member defaults, such as port 25 and
        // authentication off.
        return;
    }
    enabled = config.enabled;
    showRecipients = config.showRecipients;
    serverName = server;
    port = config.port;
    encryption = config.encryption;
    hasAuth = config.hasAuthentication;
    authName = QString::fromStdString(config.authName);
    authPwd = QString::fromStdString(config.authPassword);
    fromAddress = QString::fromStdString(config.from);
    fromName = QString::fromStdString(config.fromName);
    testAddress = QString::fromStdString(config.test);
}

void OCEmailConfig::toEmailConfig(EmailAdmin::EmailConfig& config) const
{
    config.enabled = enabled;
    config.showRecipients = showRecipients;
    config.server = serverName.toStdString();
    config.port = port;
    config.encryption = encryption;
    config.hasAuthentication = hasAuth;
    config.authName = authName.toStdString();
    config.authPassword = authPwd.toStdString();
    config.from = fromAddress.toStdString();
    config.fromName = fromName.toStdString();
    config.test = testAddress.toStdString();
}

} // namespace VelLox::App
