/*
 * Writes the outgoing-mail settings to a structured document and reads them back, and does the
 * same for the outcome of a test send. EmailConfig stores its values as child elements, with two
 * switches expressed by an element merely being present, whereas TestEmailConfigResponse uses
 * attributes. Loading begins from a default object, then derives the authentication switch and a
 * fallback sender name from what was read, so those two steps have to come after the reads.
 */
#include "davlib/adminInterface/EmailConfig.h"

#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"

#include <fmt/format.h>

namespace VelLox::EmailAdmin {

namespace Tags {
const std::string EmailConfig = "SMTP-Config";
const std::string Enabled = "enabled";
const std::string ShowRecipients = "show-recipients";
const std::string Server = "server";
const std::string Port = "port";
const std::string Encryption = "encryption";
const std::string From = "from";
const std::string FromName = "fromname";
const std::string Test = "test";
// This is the login for the mail server, not the sender's display name, which travels as
// "fromname".
const std::string AuthName = "name";
const std::string AuthPwd = "password";
const std::string SUCCESS = "success";
const std::string REASON = "reason";
} // namespace Tags

namespace HTTP {
const std::string ACTION_GET = "SMTPADMIN-GET";
const std::string ACTION_SET = "SMTPADMIN-SET";
const std::string ACTION_TEST = "SMTPADMIN-TEST";
// This action lacks the SMTPADMIN- prefix of the others, so matching on that prefix misses it.
const std::string ACTION_LIST = "LISTNOTIFICATIONS";
} // namespace HTTP

const std::string EmailConfig::s_defaultFromName = "VelLox Administration";

namespace {

// ENCRYPTION_NONE has no case of its own and shares the default branch with out-of-range values: 7
// is saved as "none" and comes back from load as 0.
const char* encryptionText(int encryption)
{
    switch (encryption) {
    case EmailConfig::ENCRYPTION_DEFAULT:
        return "default";
    case EmailConfig::ENCRYPTION_STARTTLS:
        return "starttls";
    case EmailConfig::ENCRYPTION_SSL:
        return "ssl";
    default:
        return "none";
    }
}

void emptyElement(IStructuredWriter* writer, const std::string& name)
{
    IStructuredWriter::Tag element(writer, name);
}

} // namespace

void EmailConfig::save(IStructuredWriter* writer) const
{
    if (enabled)
        emptyElement(writer, Tags::Enabled);
    if (showRecipients)
        emptyElement(writer, Tags::ShowRecipients);
    writer->save(Tags::Server, server);
    {
        // The braces end the Tag's life, and with it the port element, before the encryption
        // element starts.
        IStructuredWriter::Tag element(writer, Tags::Port);
        writer->add(port);
    }
    {
        IStructuredWriter::Tag element(writer, Tags::Encryption);
        writer->addString(encryptionText(encryption));
    }
    writer->save(Tags::From, from);
    writer->save(Tags::FromName, fromName);
    writer->save(Tags::Test, test);
    if (hasAuthentication) {
        writer->save(Tags::AuthName, authName);
        writer->save(Tags::AuthPwd, authPassword);
    }
}

bool EmailConfig::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    *this = EmailConfig();
    enabled = reader->hasTag(Tags::Enabled);
    showRecipients = reader->hasTag(Tags::ShowRecipients);
    reader->load(Tags::Server, &server);
    reader->load(Tags::From, &from);
    reader->load(Tags::FromName, &fromName);
    reader->load(Tags::Test, &test);
    reader->load(Tags::AuthName, &authName);
    reader->load(Tags::AuthPwd, &authPassword);
    reader->get(Tags::Port, port);
    std::string mode;
    if (reader->load(Tags::Encryption, &mode)) {
        // Matching is exact, so "default", "SSL" or an unknown word leaves the ENCRYPTION_DEFAULT
        // set by the reset.
        if (mode == "ssl")
            encryption = ENCRYPTION_SSL;
        else if (mode == "starttls")
            encryption = ENCRYPTION_STARTTLS;
        else if (mode == "none")
            encryption = ENCRYPTION_NONE;
    }
    if (fromName.empty())
        fromName = s_defaultFromName;
    // The switch has no element of its own: a password without a name loads as no authentication,
    // and the next save then leaves out both.
    hasAuthentication = !authName.empty();
    return true;
}

std::string EmailConfig::toString() const
{
    // A set password prints as four asterisks whatever its length and an unset one as nothing, so
    // the text still tells the two apart.
    return fmt::format(
        "SMTP enabled={} showRecipients={} server='{}' port={} encryption={} authentication={} "
        "name='{}' password='{}' from='{}' fromname='{}' test='{}'",
        enabled, showRecipients, server, port, encryptionText(encryption), hasAuthentication, authName,
        authPassword.empty() ? "" : "****", from, fromName, test);
}

void TestEmailConfigResponse::save(IStructuredWriter* writer) const
{
    writer->addAttribute(Tags::SUCCESS, m_success);
    writer->addAttribute(Tags::REASON, m_reason);
}

bool TestEmailConfigResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(Tags::SUCCESS, m_success);
    reader->getAttribute(Tags::REASON, m_reason);
    return true;
}

} // namespace VelLox::EmailAdmin
