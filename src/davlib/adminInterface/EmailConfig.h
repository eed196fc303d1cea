#pragma once

#include "common/IStructuredSerializable.h"

#include <memory>
#include <string>

namespace VelLox {
class IStructuredReader;
class IStructuredWriter;
} // namespace VelLox

// The server's outgoing-mail settings and the result of a test send.
namespace VelLox::EmailAdmin {

namespace Tags {
extern const std::string EmailConfig;
extern const std::string Enabled;
extern const std::string ShowRecipients;
extern const std::string Server;
extern const std::string Port;
extern const std::string Encryption;
extern const std::string From;
extern const std::string FromName;
extern const std::string Test;
extern const std::string AuthName;
extern const std::string AuthPwd;
extern const std::string SUCCESS;
extern const std::string REASON;
} // namespace Tags

namespace HTTP {
extern const std::string ACTION_GET;
extern const std::string ACTION_SET;
extern const std::string ACTION_TEST;
extern const std::string ACTION_LIST;
} // namespace HTTP

class EmailConfig
{
public:
    enum Encryption {
        ENCRYPTION_NONE = 0,
        ENCRYPTION_SSL = 1,
        ENCRYPTION_STARTTLS = 2,
        ENCRYPTION_DEFAULT = 3
    };

    static constexpr int s_defaultPort = 25;
    static const std::string s_defaultFromName;

    // Children of the element the caller opened; name and password only with authentication.
    void save(IStructuredWriter* writer) const;
    // Starts from the defaults, so absent elements give default values, not the previous ones.
    bool load(const std::shared_ptr<const IStructuredReader>& reader);
    // For logs and diagnostics, with the password masked.
    std::string toString() const;

    bool enabled = false;
    bool showRecipients = false;
    std::string server;
    int port = s_defaultPort;
    int encryption = ENCRYPTION_DEFAULT;
    bool hasAuthentication = false;
    std::string authName;
    std::string authPassword;
    std::string from;
    std::string fromName;
    std::string test;
};

class TestEmailConfigResponse : public virtual IStructuredDeserializable
{
public:
    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    bool didSucceed() const { return m_success; }
    const std::string& description() const { return m_reason; }

private:
    bool m_success = false;
    std::string m_reason;
};

} // namespace VelLox::EmailAdmin
