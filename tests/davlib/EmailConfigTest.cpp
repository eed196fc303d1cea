/*
 * Checks that mail settings and the reply to a mail test survive the trip to and from XML. Records
 * are saved through writeDocument and compared with a golden text, or texts are read through
 * readDocument and loaded, after which single fields are compared. Because the written side is
 * compared as text, the order of elements and attributes counts as well as their content. The
 * tests share no state; each builds its own records.
 */
#include "davlib/adminInterface/EmailConfig.h"

#include "DavlibTestSupport.h"
#include "support/MailSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VelLox;
using namespace VelLox::EmailAdmin;
using VelLox::Test::golden;
using VelLox::Test::mailSettings;
using VelLox::Test::readDocument;
using VelLox::Test::writeDocument;

namespace {

EmailConfig load(const std::string& text)
{
    // Starts from a new record each time, so whatever a test finds in it comes from the text or
    // from the defaults that loading applies.
    EmailConfig config;
    config.load(readDocument(text));
    return config;
}

} // namespace

TEST(EmailConfigTest, DefaultRecordWritesOnlyPortAndEncryption)
{
    // Empty texts and false flags leave no element behind. The sender name is missing too: a
    // constructed record has none, and its default appears only through loading.
    EXPECT_EQ(writeDocument(Tags::EmailConfig, EmailConfig()),
              golden("<SMTP-Config><port>25</port><encryption>default</encryption></SMTP-Config>"));
}

TEST(EmailConfigTest, FullRecordIsWrittenInOrder)
{
    // The password carries characters that XML reserves, so it must be escaped as p&lt;w&gt;&amp;
    // in the text and come back as p<w>& after loading.
    const EmailConfig config = mailSettings("p<w>&", "DMS", "admin@example.com");
    const std::string text = writeDocument(Tags::EmailConfig, config);
    EXPECT_EQ(text, golden(R"(
        <SMTP-Config>
          <enabled/>
          <show-recipients/>
          <server>smtp.example.com</server>
          <port>587</port>
          <encryption>starttls</encryption>
          <from>dms@example.com</from>
          <fromname>DMS</fromname>
          <test>admin@example.com</test>
          <name>mailer</name>
          <password>p&lt;w&gt;&amp;</password>
        </SMTP-Config>)"));

    // No element says that authentication is on; loading concludes it from the name.
    const EmailConfig back = load(text);
    EXPECT_TRUE(back.enabled && back.showRecipients && back.hasAuthentication);
    EXPECT_EQ(back.port, 587);
    EXPECT_EQ(back.encryption, EmailConfig::ENCRYPTION_STARTTLS);
    EXPECT_EQ(back.authPassword, "p<w>&");
    EXPECT_EQ(back.fromName, "DMS");
}

TEST(EmailConfigTest, AuthenticationDecidesWhetherCredentialsAreWritten)
{
    // The flag with an empty password still writes the name, and the password element is dropped
    // rather than written empty.
    EmailConfig withEmptyPassword;
    withEmptyPassword.hasAuthentication = true;
    withEmptyPassword.authName = "mailer";
    EXPECT_EQ(writeDocument(Tags::EmailConfig, withEmptyPassword), golden(R"(
        <SMTP-Config><port>25</port><encryption>default</encryption><name>mailer</name></SMTP-Config>)"));

    // With the flag off, stored credentials stay out of the document, so a record saved this way
    // and loaded again has lost them.
    EmailConfig without;
    without.authName = "mailer";
    without.authPassword = "secret";
    const std::string text = writeDocument(Tags::EmailConfig, without);
    EXPECT_EQ(text, golden("<SMTP-Config><port>25</port><encryption>default</encryption></SMTP-Config>"));
    const EmailConfig back = load(text);
    EXPECT_FALSE(back.hasAuthentication);
    EXPECT_EQ(back.authName, "");
    EXPECT_EQ(back.authPassword, "");
}

TEST(EmailConfigTest, ServerRepliesAreReadWithDefaults)
{
    struct Case
    {
        std::string body;
        int port;
        int encryption;
        std::string fromName;
        bool authentication;
    };
    // Encryption words are matched exactly: "SSL" and "tls" end at 3, just as a missing element
    // does. A port that is no number gives 0, not the default 25, while blanks around 2525 do no
    // harm. An empty sender name counts as missing, and an empty name means no authentication even
    // when a password is present.
    const std::vector<Case> cases = {
        {"", 25, 3, "VelLox Administration", false},
        {"<encryption>ssl</encryption>", 25, 1, "VelLox Administration", false},
        {"<encryption>none</encryption><port>465</port>", 465, 0, "VelLox Administration", false},
        {"<encryption>SSL</encryption>", 25, 3, "VelLox Administration", false},
        {"<encryption>tls</encryption>", 25, 3, "VelLox Administration", false},
        {"<port>smtp</port>", 0, 3, "VelLox Administration", false},
        {"<port> 2525 </port>", 2525, 3, "VelLox Administration", false},
        {"<fromname></fromname><name>x</name>", 25, 3, "VelLox Administration", true},
        {"<fromname>Office</fromname><name></name><password>p</password>", 25, 3, "Office", false},
    };
    for (const Case& c : cases) {
        // The root's name is whatever the server sends.
        const EmailConfig config = load("<reply>" + c.body + "</reply>");
        EXPECT_EQ(config.port, c.port) << c.body;
        EXPECT_EQ(config.encryption, c.encryption) << c.body;
        EXPECT_EQ(config.fromName, c.fromName) << c.body;
        EXPECT_EQ(config.hasAuthentication, c.authentication) << c.body;
        EXPECT_FALSE(config.enabled) << c.body;
    }
}

TEST(EmailConfigTest, LoadingStartsFromDefaultsNotPreviousValues)
{
    // The preset values differ from the defaults, so any field that loading failed to reset would
    // show.
    EmailConfig config;
    config.enabled = true;
    config.server = "old";
    config.port = 99;
    config.load(readDocument("<SMTP-Config><show-recipients/></SMTP-Config>"));
    EXPECT_FALSE(config.enabled);
    EXPECT_TRUE(config.showRecipients);
    EXPECT_EQ(config.server, "");
    EXPECT_EQ(config.port, 25);
    // A loaded default sender name is written back.
    EXPECT_NE(writeDocument(Tags::EmailConfig, config).find("<fromname>VelLox Administration</fromname>"),
              std::string::npos);
}

TEST(EmailConfigTest, DiagnosticTextMasksThePassword)
{
    EmailConfig config;
    config.server = "smtp.example.com";
    config.hasAuthentication = true;
    config.authName = "mailer";
    config.authPassword = "TopSecret42";
    const std::string text = config.toString();
    // The password must be absent, yet the mask and the server must be there, so leaving out the
    // whole record would not pass.
    EXPECT_EQ(text.find("TopSecret42"), std::string::npos) << text;
    EXPECT_NE(text.find("password='****'"), std::string::npos) << text;
    EXPECT_NE(text.find("smtp.example.com"), std::string::npos) << text;
}

TEST(TestEmailConfigResponseTest, OutcomeAndReason)
{
    struct Case
    {
        std::string reply;
        bool success;
        std::string reason;
    };
    // Both number and word forms of the flag are read, and a reply without the flag counts as a
    // failure.
    const std::vector<Case> cases = {
        {R"(<result success="1" reason=""/>)", true, ""},
        {R"(<result success="false" reason="Connection refused"/>)", false, "Connection refused"},
        {R"(<result reason="no answer"/>)", false, "no answer"},
    };
    for (const Case& c : cases) {
        TestEmailConfigResponse response;
        response.load(readDocument(c.reply));
        EXPECT_EQ(response.didSucceed(), c.success) << c.reply;
        EXPECT_EQ(response.description(), c.reason) << c.reply;
    }
    // Unlike the empty texts of EmailConfig, an empty reason is still written.
    EXPECT_EQ(writeDocument("result", TestEmailConfigResponse()),
              golden(R"(<result reason="" success="0"/>)"));
}
