#pragma once

#include <QString>

namespace VelLox::EmailAdmin {
class EmailConfig;
}

namespace VelLox::App {

// The outgoing-mail settings dialog's own copy of the server's settings record.
struct OCEmailConfig
{
    // The host name a server reports while its outgoing mail was never configured; the protocol emulator
    // reads the same file (placeholder-host.txt beside this one).
    static const QString& placeholderServerName();
    // The sender name of settings that were never configured.
    static const QString& defaultFromName();

    OCEmailConfig() = default;
    // Settings carrying the placeholder host give the defaults with the sender name "VelLox Notifier".
    explicit OCEmailConfig(const EmailAdmin::EmailConfig& config);
    // Overwrites every field of the record.
    void toEmailConfig(EmailAdmin::EmailConfig& config) const;

    bool enabled = false;
    bool showRecipients = false;
    QString serverName = QStringLiteral("");
    int port = 25;
    int encryption = 0;
    bool hasAuth = false;
    QString authName = QStringLiteral("");
    QString authPwd = QStringLiteral("");
    QString fromAddress = QStringLiteral("");
    QString fromName = QStringLiteral("");
    QString testAddress = QStringLiteral("");
};

} // namespace VelLox::App
