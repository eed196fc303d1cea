/*
 * Checks the Authorization values that ClientDigestAuthHandler builds from a server's challenge in
 * Basic, Digest and Negotiate form. A test makes a handler for a login, feeds it challenges
 * through fromAuthHeader, and compares the resulting value or request header with one worked out
 * here. The handler remembers the last challenge it recognised, so the order of the calls matters:
 * the challenge comes first, and a later one replaces its fields.
 */
#include "netlib/ClientDigestAuthHandler.h"
#include "common/Hash_MD5.h"
#include "netlib/HttpClientRequestImpl.h"

#include <gtest/gtest.h>

namespace VelLox::Test {
namespace {

using Net::ClientDigestAuthHandler;

// Returns the digest as text, because the digest formula joins one result into the input of the
// next.
std::string md5(const std::string& text)
{
    MD5_Stream stream;
    stream.add(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return stream.toString();
}

// URL-safe Base64 without padding, written out here independently of Crypto++.
std::string base64Url(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Testing i + 2 against the size, rather than i against size - 2, avoids unsigned wrap-around
    // for inputs shorter than two bytes. Three bytes become four characters: "~~~" is 7E7E7E in
    // hex, which splits into 31, 39, 57 and 62 and gives "fn5-".
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes above 127 from being sign-extended, which would set bits belonging
        // to their neighbours.
        unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int shift : {18, 12, 6, 0})
            out += alphabet[(v >> shift) & 63];
    }
    // One byte left over fills two characters, the second padded with zero bits: "x" is 78 in hex,
    // which splits into 30 and 0 and gives "eA". Two bytes left over fill three characters, and no
    // "=" follows in either case.
    if (bytes.size() - i == 1) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (bytes.size() - i == 2) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        for (int shift : {18, 12, 6})
            out += alphabet[(v >> shift) & 63];
    }
    return out;
}

ClientDigestAuthHandler handlerFor(const std::string& login, const std::string& password)
{
    ClientDigestAuthHandler handler;
    handler.init(Net::URL("http://server.example:3983/"), login, password);
    return handler;
}

TEST(ClientDigestAuthHandler, BasicFormIsUrlSafeUnpaddedBase64OfLowerCasedLogin)
{
    struct Case
    {
        std::string login, password, plain;
    };
    // "~~~" and "?>?" give "+" and "/" in standard Base64; the lengths leave 0, 1 and 2 bytes over.
    for (const auto& c : std::vector<Case>{{"Alice", "passwd", "alice:passwd"},
                                           {"BOB", "~~~?>?", "bob:~~~?>?"},
                                           {"carol", "x", "carol:x"},
                                           {"dave", "p>", "dave:p>"}}) {
        SCOPED_TRACE(c.plain);
        auto handler = handlerFor(c.login, c.password);
        ASSERT_TRUE(handler.fromAuthHeader("Basic realm=\"vellox\""));
        std::string value = handler.makeAuthValue("GET", "/", false);
        EXPECT_EQ(value, "Basic " + base64Url(c.plain));
        // In "bob:~~~?>?" the three bytes ":~~" end in the six-bit value 62, which the standard
        // alphabet writes as "+" and this one as "-". An "=" would mean that padding had crept in.
        EXPECT_EQ(value.find_first_of("+/="), std::string::npos);
    }
}

TEST(ClientDigestAuthHandler, DigestWithoutQopHasExactlyTheServersFieldsInOrder)
{
    auto handler = handlerFor("Alice", "pw");
    ASSERT_TRUE(handler.fromAuthHeader("Digest realm=\"vellox\", nonce=\"abc\""));
    // Without qop the response is the digest of three parts joined by colons: the hashed login,
    // realm and password, then the nonce, then the hashed method and URI. The login enters in
    // lower case although the handler was given "Alice".
    std::string response = md5(md5("alice:vellox:pw") + ":abc:" + md5("PROPFIND:/Contents/"));
    EXPECT_EQ(handler.makeAuthValue("PROPFIND", "/Contents/", false),
              "Digest username=\"alice\",realm=\"vellox\",nonce=\"abc\",uri=\"/Contents/\",response=\"" +
                  response + "\"");

    // The same handler takes a second challenge without a new init. An opaque field is echoed, and
    // it comes after the response.
    ASSERT_TRUE(handler.fromAuthHeader("Digest realm=\"vellox\", nonce=\"abc\", opaque=\"op\""));
    EXPECT_TRUE(handler.makeAuthValue("PROPFIND", "/Contents/", false).ends_with(",opaque=\"op\""));
}

TEST(ClientDigestAuthHandler, DigestWithQopUsesTheServersNcAndCnonceWithoutSendingThem)
{
    auto handler = handlerFor("alice", "pw");
    ASSERT_TRUE(handler.fromAuthHeader(
        "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\", nc=00000001, cnonce=\"c\""));
    // With qop the server's own nc and cnonce go into the hash between the nonce and the word
    // auth. The test below confirms that the value sent repeats none of the three fields.
    std::string expected = md5(md5("alice:r:pw") + ":n:00000001:c:auth:" + md5("GET:/x"));
    EXPECT_EQ(handler.calcResponse("GET", "/x"), expected);
    std::string value = handler.makeAuthValue("GET", "/x", false);
    EXPECT_NE(value.find("response=\"" + expected + "\""), std::string::npos);
    for (const char* field : {"qop=", "nc=", "cnonce="})
        EXPECT_EQ(value.find(field), std::string::npos) << field;
}

TEST(ClientDigestAuthHandler, ChallengeParsing)
{
    struct Case
    {
        std::string challenge;
        bool recognised;
        bool stale;
        std::string realm;
    };
    // The rows depend on their order, since the last two expect the realm "b" left by the Basic
    // row. Scheme names are matched with their letter case, so "digest" is not recognised, whereas
    // the value of stale counts in either case, with or without quotes. A challenge without stale
    // clears the flag again.
    for (const auto& c :
         std::vector<Case>{{"Digest realm=\"r\", nonce=\"n\", stale=TRUE", true, true, "r"},
                           {"Negotiate realm=\"k\", nonce=\"n\", stale=\"true\"", true, true, "k"},
                           {"Basic realm=\"b\"", true, false, "b"},
                           {"digest realm=\"x\", nonce=\"n\"", false, false, "b"},
                           {"Bearer realm=\"x\"", false, false, "b"}}) {
        SCOPED_TRACE(c.challenge);
        // One handler through the table: an unrecognised challenge leaves the previous fields alone.
        static ClientDigestAuthHandler handler = handlerFor("alice", "pw");
        EXPECT_EQ(handler.fromAuthHeader(c.challenge), c.recognised);
        EXPECT_EQ(handler.isStale(), c.stale);
        EXPECT_EQ(handler.getRealm(), c.realm);
    }
}

TEST(ClientDigestAuthHandler, NegotiateFormBeforeLoginAndDigestFormAfterwards)
{
    auto handler = handlerFor("", "");
    ASSERT_TRUE(handler.fromAuthHeader("Negotiate realm=\"k\", nonce=\"n\""));
    // With an empty login the third argument decides the form: false gives Negotiate and true
    // gives Digest with an empty user name. A handler that has a login answers a Negotiate
    // challenge with Digest straight away.
    std::string before = handler.makeAuthValue("GET", "/", false);
    EXPECT_TRUE(before.starts_with("Negotiate ")) << before;
    EXPECT_TRUE(before.ends_with(" realm=\"k\",nonce=\"n\"")) << before;
    EXPECT_TRUE(
        handler.makeAuthValue("GET", "/", true).starts_with("Digest username=\"\",realm=\"k\",nonce=\"n\""));

    auto named = handlerFor("alice", "pw");
    ASSERT_TRUE(named.fromAuthHeader("Negotiate realm=\"k\", nonce=\"n\""));
    EXPECT_TRUE(named.makeAuthValue("GET", "/", false).starts_with("Digest username=\"alice\""));
}

TEST(ClientDigestAuthHandler, NoAuthorizationUntilAChallengeNamesARealm)
{
    auto handler = handlerFor("alice", "pw");
    Net::HttpClientRequestImpl request(Net::URL("http://server.example/"));
    request.setCommand("GET", std::string_view("/"));
    handler.setAuthInfo(&request, false);
    EXPECT_FALSE(request.hasHeader(boost::beast::http::field::authorization));

    // A challenge without a realm is recognised, yet it does not lead to a header: the realm is
    // what switches authorization on.
    ASSERT_TRUE(handler.fromAuthHeader("Digest nonce=\"n\""));
    handler.setAuthInfo(&request, false);
    EXPECT_FALSE(request.hasHeader(boost::beast::http::field::authorization));

    ASSERT_TRUE(handler.fromAuthHeader("Digest realm=\"r\", nonce=\"n\""));
    handler.setAuthInfo(&request, false);
    EXPECT_TRUE(request.hasHeader(boost::beast::http::field::authorization));
    handler.clearRealm();
    // A new request is needed here, because the first one already carries the header and would
    // hide the effect of clearRealm.
    Net::HttpClientRequestImpl next(Net::URL("http://server.example/"));
    handler.setAuthInfo(&next, true);
    EXPECT_FALSE(next.hasHeader(boost::beast::http::field::authorization));
}

} // namespace
} // namespace VelLox::Test
