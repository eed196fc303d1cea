/*
 * Checks the share record: how its password is salted, and how it is written to and read from XML
 * attributes. Records are saved through ShareValue into a document and compared with golden text,
 * and loaded with structuredLoad from literal documents or from text just written. The password
 * tests rebuild the digest with Crypto++ to prove that the stored form can be verified from the
 * password alone. Loading one record changes just what the document states readably, while loading
 * a list replaces its contents.
 */
#include "davlib/VelloxShare.h"

#include "DavlibTestSupport.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <list>

using namespace VelLox;
using namespace VelLox::WebDAV;

namespace {

// Gives a share the save member that writeDocument is handed. It keeps a reference, so the share
// must outlive it; the tests create it as a temporary inside the call.
class ShareValue
{
public:
    explicit ShareValue(const VelloxShare& share) : m_share(share) {}
    void save(IStructuredWriter* writer) const { structuredSave(writer, m_share); }

private:
    const VelloxShare& m_share;
};

std::string decodeBase64(const std::string& text)
{
    std::string decoded;
    // Passing true pumps the whole text through at once, so decoded is complete when the statement
    // ends. Each filter owns and deletes the one attached to it, hence the bare new.
    CryptoPP::StringSource(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(decoded)));
    return decoded;
}

} // namespace

TEST(VelloxShareTest, SaltedPasswordFormIsFreshAndVerifiable)
{
    const std::string password = "s3cret ünïcode";
    const std::string first = VelloxShare::saltPassword(password);
    const std::string second = VelloxShare::saltPassword(password);
    // The salt is drawn anew for each call, so equal passwords give different forms.
    EXPECT_NE(first, second);
    for (const std::string& form : {first, second}) {
        // Four characters of prefix and 50 of Base64: 37 bytes are 296 bits, which need 50
        // characters of 6 bits once the '=' padding is dropped.
        ASSERT_EQ(form.size(), 54u);
        EXPECT_EQ(form.substr(0, 4), "VL01");
        EXPECT_EQ(form.find('='), std::string::npos);
    }
    const std::string bytes = decodeBase64(first.substr(4));
    // One length byte, 16 bytes of salt and the 20 bytes of a SHA-1 digest.
    ASSERT_EQ(bytes.size(), 37u);
    EXPECT_EQ(bytes[0], 16);
    std::string digest(CryptoPP::SHA1::DIGESTSIZE, '\0');
    CryptoPP::SHA1 sha;
    // The digest covers the salt first and then the password bytes; the other order would give a
    // different result.
    const std::string salted = bytes.substr(1, 16) + password;
    sha.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                        reinterpret_cast<const CryptoPP::byte*>(salted.data()), salted.size());
    EXPECT_EQ(bytes.substr(17), digest);
}

TEST(VelloxShareTest, RawPasswordSetsAndClearsProtection)
{
    VelloxShare share;
    share.setRawPassword("pw");
    EXPECT_TRUE(share.hasPassword);
    EXPECT_EQ(share.password.substr(0, 4), "VL01");
    // The text form must not reveal even the salted password.
    EXPECT_EQ(share.toString().find(share.password), std::string::npos);

    share.setRawPassword("");
    EXPECT_FALSE(share.hasPassword);
    EXPECT_TRUE(share.password.empty());
    // With no protection the password attribute is left out altogether, not written empty. An
    // expiry that was never set is written as "not-a-date-time".
    EXPECT_EQ(
        VelLox::Test::writeDocument("share", ShareValue(share)),
        VelLox::Test::golden(R"(<share add="0" expires="not-a-date-time" has-password="0" hash="" history="0"
                                       id="" path="" recipient="" title="" update="0" url="" user=""/>)"));
}

TEST(VelloxShareTest, FullRecordIsWrittenAsGoldenAttributes)
{
    VelloxShare share;
    share.title = "Plans & <drafts>";
    share.url = "https://dms.example.com/s/abc";
    share.hash = "abc";
    share.user = "alice";
    share.recipient = "bob@example.com";
    share.path = "/Contents/Plans/";
    share.id = "42";
    share.expires = boost::posix_time::ptime(boost::gregorian::date(2024, 3, 5),
                                             boost::posix_time::hours(14) + boost::posix_time::minutes(30));
    share.canUpdate = share.canAdd = share.canViewHistory = true;
    share.hasPassword = true;
    share.password = "VL01xyz";
    const std::string text = VelLox::Test::writeDocument("share", ShareValue(share));
    // Inside the attribute '&' and '<' are escaped while '>' stays as it is, which XML permits.
    EXPECT_EQ(text, VelLox::Test::golden(R"(
        <share add="1" expires="2024-Mar-05 14:30:00" has-password="1" hash="abc" history="1" id="42"
               password="VL01xyz" path="/Contents/Plans/" recipient="bob@example.com"
               title="Plans &amp; &lt;drafts>" update="1" url="https://dms.example.com/s/abc" user="alice"/>)"));

    VelloxShare back;
    structuredLoad(VelLox::Test::readDocument(text), &back);
    EXPECT_EQ(back.title, share.title);
    EXPECT_EQ(back.expires, share.expires);
    // The flag is not an attribute of its own; it follows from the slash at the end of the path.
    EXPECT_TRUE(back.isCollection());
    EXPECT_TRUE(back.canUpdate && back.canAdd && back.canViewHistory && back.hasPassword);
    EXPECT_EQ(back.password, "VL01xyz");
}

TEST(VelloxShareTest, LoadingKeepsFieldsForMissingOrUnreadableAttributes)
{
    VelloxShare share;
    share.title = "kept";
    // Preset to true so that reading "perhaps" as false would show up. "YES" in capitals does
    // count as true.
    share.canAdd = true;
    share.expires = boost::posix_time::ptime(boost::gregorian::date(2025, 1, 1));
    const auto expiresBefore = share.expires;
    structuredLoad(
        VelLox::Test::readDocument(R"(<share add="perhaps" expires="soon" update="YES" path="/a.txt"
                                                        has-password="0" password="VL01ignored"/>)"),
        &share);
    EXPECT_EQ(share.title, "kept");
    EXPECT_TRUE(share.canAdd);
    EXPECT_TRUE(share.canUpdate);
    EXPECT_EQ(share.expires, expiresBefore);
    EXPECT_FALSE(share.isCollection());
    // has-password="0" wins over a password attribute that is present.
    EXPECT_TRUE(share.password.empty());

    VelloxShare unset;
    structuredLoad(VelLox::Test::readDocument(R"(<share expires="not-a-date-time"/>)"), &unset);
    EXPECT_TRUE(unset.expires.is_not_a_date_time());
    EXPECT_FALSE(VelloxShare().isCollection());
}

TEST(VelloxShareTest, ListReplyGivesOneRecordPerShareInOrder)
{
    // Starts with five records so that the count of three proves the old contents are dropped, not
    // appended to.
    std::list<VelloxShare> shares(5);
    structuredLoad(VelLox::Test::readDocument(R"(
        <shares>
          <share title="one" path="/Contents/a.pdf"/>
          <other title="ignored"/>
          <share title="two" path="/Contents/B/"/>
          <share title="three"/>
        </shares>)"),
                   &shares);
    ASSERT_EQ(shares.size(), 3u);
    auto it = shares.begin();
    EXPECT_EQ((it++)->title, "one");
    // Looks at the second record before the next line steps past it.
    EXPECT_TRUE(it->isCollection());
    EXPECT_EQ((it++)->title, "two");
    EXPECT_EQ(it->title, "three");
}
