/*
 * Checks the static helpers of SignOnLookup purely by input and output, with no window, network or
 * emulator. They follow a sign-on through its stages: the request body and service URL, the parsed
 * answer, the provider address, the script that fills the provider's form, and the redirect that
 * brings the code back. The tests share no state, so they can run in any order.
 */
#include "app/connection/SignOnLookup.h"
#include "app/connection/LookupAnswer.h"

#include <QtCore/QXmlStreamReader>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using Test::lookupAnswer;

TEST(SignOnLookupText, LoginNameIsEscapedInTheBodyAndQuotedInThePageScript)
{
    // The name mixes characters special to XML with the double quote and backslash that matter
    // inside a JavaScript string.
    const QString name = QStringLiteral("o'brien\"<&>\\ </script>");
    const QByteArray body = SignOnLookup::soapBody(QStringLiteral("getinfo"), name);
    EXPECT_TRUE(body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << body.toStdString();
    // Parsing the body back compares the decoded name, so the test does not depend on which form
    // of escaping soapBody picks.
    QXmlStreamReader reader(body);
    QString read;
    QString call;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"getinfo")
            call = reader.namespaceUri().toString();
        if (reader.isStartElement() && reader.name() == u"username")
            read = reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(read, name);
    EXPECT_EQ(call, "http://tempuri.org/");

    // Inside the double-quoted script literal just the double quote and the backslash gain a
    // backslash; the apostrophe, angle brackets and ampersand pass unchanged.
    EXPECT_EQ(SignOnLookup::userNameScript(name),
              "document.getElementById('userNameInput').value=\"o'brien\\\"<&>\\\\ </script>\";");
    EXPECT_EQ(SignOnLookup::userNameScript("alice"),
              "document.getElementById('userNameInput').value=\"alice\";");

    EXPECT_EQ(SignOnLookup::lookupUrl(true, true, "dms.example").toString(),
              "https://dms.example/velloxWS/OKTA_webservice.php");
    EXPECT_EQ(SignOnLookup::lookupUrl(false, false, "dms.example").toString(),
              "http://dms.example/velloxWS/ADFS_webservice.php");
}

TEST(SignOnLookupText, RedirectsCountOnlyAtTheExactAddress)
{
    const QString redirect = QStringLiteral("http://127.0.0.1:4000/_idp/callback");
    struct Case
    {
        const char* url;
        bool matches;
    };
    // Scheme, host, port and path must agree, while the query is ignored. HTTP in capitals still
    // matches because QUrl lowercases the scheme, but Callback fails because the path is
    // case-sensitive. The callbackextra row rules out a plain prefix comparison.
    const std::vector<Case> cases{
        {"http://127.0.0.1:4000/_idp/callback?code=x", true},
        {"HTTP://127.0.0.1:4000/_idp/callback", true},
        {"http://127.0.0.1:4000/_idp/callbackextra?code=x", false},
        {"http://127.0.0.1:4000/_idp/callback/more", false},
        {"http://127.0.0.1:4001/_idp/callback?code=x", false},
        {"https://127.0.0.1:4000/_idp/callback?code=x", false},
        {"http://127.0.0.2:4000/_idp/callback?code=x", false},
        {"http://127.0.0.1:4000/_idp/Callback?code=x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignOnLookup::isRedirect(QUrl(c.url), redirect), c.matches) << c.url;
    // 443 is the default https port, so naming it or leaving it out gives the same address.
    EXPECT_TRUE(SignOnLookup::isRedirect(QUrl("https://sso.example/cb"), "https://sso.example:443/cb"));
    EXPECT_FALSE(SignOnLookup::isRedirect(QUrl("https://sso.example/cb"), ""));
}

TEST(SignOnLookupText, CodeOfTheRedirect)
{
    struct Case
    {
        const char* url;
        bool okta;
        const char* code;
    };
    // Without okta the code ends at the next ampersand. With okta the state must equal s-1, and
    // the result is OKTA& plus the query from the code onwards: abc&state=s-1 when the state
    // follows, just abc when it comes first.
    const std::vector<Case> cases{
        {"http://h/cb?code=abc&client-request-id=7", false, "abc"},
        {"http://h/cb?code=abc", false, "abc"},
        {"http://h/cb?code=abc&state=s-1", true, "OKTA&abc&state=s-1"},
        {"http://h/cb?state=s-1&code=abc", true, "OKTA&abc"},
        {"http://h/cb?code=abc&state=other", true, ""},
        {"http://h/cb?code=abc", true, ""},
        {"http://h/cb?error=access_denied&state=s-1", true, ""},
        {"http://h/cb?error=access_denied", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignOnLookup::codeFromRedirect(QUrl(c.url), c.okta, "s-1"), c.code) << c.url;
}

TEST(SignOnLookupText, AnswersAndUnusableAnswers)
{
    const auto good = SignOnLookup::readAnswer(
        lookupAnswer("authority=\"http://idp/adfs\" clientid=\"c\" redirectURI=\"http://h/cb\" width=\"800\"")
            .toUtf8());
    ASSERT_TRUE(good);
    EXPECT_EQ(good->value("authority"), "http://idp/adfs");
    EXPECT_EQ(good->value("width"), "800");
    EXPECT_FALSE(SignOnLookup::readAnswer("<unclosed"));
    EXPECT_FALSE(SignOnLookup::readAnswer("<?xml version=\"1.0\"?><x/>"));
    // Renaming the element leaves well-formed XML that has no adfs element to read.
    EXPECT_FALSE(SignOnLookup::readAnswer(lookupAnswer("").replace("adfs", "okta").toUtf8()));
    EXPECT_FALSE(SignOnLookup::readAnswer(QByteArray("\xff\xfe<return/>")));
    EXPECT_EQ(SignOnLookup::answerText(QByteArray(2000, '\xff')).size(), 1000);

    // Colons and spaces in the parameter values come out percent-encoded, while slashes stay as
    // they are.
    EXPECT_EQ(SignOnLookup::adfsAddress("http://idp/adfs", "c", "urn:vellox res", "http://h/cb")
                  .toString(QUrl::FullyEncoded)
                  .toStdString(),
              "http://idp/adfs/oauth2/authorize?response_type=code&client_id=c&resource=urn%3Avellox%20res"
              "&redirect_uri=http%3A//h/cb&prompt=logout");
    EXPECT_EQ(SignOnLookup::oktaAddress("http://idp/okta", "c", "a@b", "http://h/cb", "s")
                  .toString(QUrl::FullyEncoded)
                  .toStdString(),
              "http://idp/"
              "okta?client_id=c&login_hint=a@b&response_type=code&scope=openid&redirect_uri=http%3A//h/cb"
              "&state=s");
}

} // namespace
} // namespace VelLox::App
