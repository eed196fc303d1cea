#pragma once

#include "davlib/adminInterface/EmailConfig.h"

#include <string>

namespace VelLox::Test {

// Outgoing-mail settings with every field set (STARTTLS on port 587, with an account), for test
// executables that link davlib. The password, sender name and test address are the ones given.
inline EmailAdmin::EmailConfig mailSettings(const std::string& password = "s3cret",
                                            const std::string& fromName = "Document Server",
                                            const std::string& testAddress = "it@example.com")
{
    EmailAdmin::EmailConfig config;
    config.enabled = true;
    config.showRecipients = true;
    config.server = "smtp.example.com";
    config.port = 587;
    config.encryption = EmailAdmin::EmailConfig::ENCRYPTION_STARTTLS;
    config.hasAuthentication = true;
    config.authName = "mailer";
    config.authPassword = password;
    config.from = "dms@example.com";
    config.fromName = fromName;
    config.test = testAddress;
    return config;
}

} // namespace VelLox::Test
