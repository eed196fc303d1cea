/*
 * Pins the behaviour of URL and of the free percent-encoding functions, mostly through tables. A
 * table row holds an input and the expected result, and one parameterised body builds the URL,
 * runs the operation and compares. Refused input is checked by exception type and, where callers
 * see the wording, by the message; setters that refuse are checked for a false return and an
 * unchanged object. The last two tests carry a URL through the XML writer and reader. The tests
 * share no state and can run in any order.
 */
#include "netlib/URL.h"

#include "common/Exception.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"

#include <gtest/gtest.h>

#include <boost/numeric/conversion/converter_policies.hpp>

#include <string>

using VelLox::Net::URL;

namespace {

// The field written may differ from text, because writing normalises: a default port is dropped, a
// lone host gets a path and escapes are spelled anew. The field path is the escaped form that
// getPath returns, without the query.
struct ParseCase
{
    std::string text;
    std::string protocol;
    std::string server;
    std::uint16_t port;
    std::string path;
    std::string written;
};

class UrlParse : public testing::TestWithParam<ParseCase>
{
};

// The parts are compared before the written form, and with EXPECT, so a broken row shows whether
// the split or the writing went wrong.
TEST_P(UrlParse, SplitsIntoPartsAndWritesBack)
{
    const ParseCase& c = GetParam();
    const URL url(c.text);
    EXPECT_EQ(url.getProtocol(), c.protocol);
    EXPECT_EQ(url.getServer(), c.server);
    EXPECT_EQ(url.getPort(), c.port);
    EXPECT_EQ(url.getPath(), c.path);
    EXPECT_EQ(url.toString(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UrlParse,
    testing::Values(ParseCase{"https://srv1:3984/Contents/My%20Docs/?a=1", "https", "srv1", 3984,
                              "/Contents/My%20Docs/", "https://srv1:3984/Contents/My%20Docs/?a=1"},
                    ParseCase{"http://host/x", "http", "host", 80, "/x", "http://host/x"},
                    ParseCase{"http://host:80/x", "http", "host", 80, "/x", "http://host/x"},
                    ParseCase{"http://host:8080/x", "http", "host", 8080, "/x", "http://host:8080/x"},
                    ParseCase{"https://host:443", "https", "host", 443, "/", "https://host/"},
                    ParseCase{"srv1", "http", "srv1", 80, "/", "http://srv1/"},
                    ParseCase{"server:3984/path", "http", "server", 3984, "/path", "http://server:3984/path"},
                    ParseCase{"Contents/a", "http", "Contents", 80, "/a", "http://Contents/a"},
                    ParseCase{"/Contents/a", "http", "", 80, "/Contents/a", "http://localhost/Contents/a"},
                    // Scheme matching is exact: an upper-case scheme has no default port.
                    ParseCase{"HTTP://host/x", "HTTP", "host", 0, "/x", "HTTP://host:0/x"},
                    ParseCase{"http://host/a b/c", "http", "host", 80, "/a%20b/c", "http://host/a%20b/c"},
                    ParseCase{"http://host/A%2A", "http", "host", 80, "/A%2a", "http://host/A%2a"},
                    ParseCase{"http://host/%7Euser", "http", "host", 80, "/~user", "http://host/~user"},
                    ParseCase{"http://host/%C3%A9", "http", "host", 80, "/%c3%a9", "http://host/%c3%a9"},
                    ParseCase{"http://host//a//", "http", "host", 80, "//a//", "http://host//a//"}));

// Equality works on the normalised path: both spellings end up as "/a%20b/~". Port, query and
// scheme count as well.
TEST(Url, TwoSpellingsOfOnePathCompareEqual)
{
    EXPECT_EQ(URL("http://h/a%20b/%7E"), URL("http://h/a b/~"));
    EXPECT_FALSE(URL("http://h/a") == URL("http://h:81/a"));
    EXPECT_FALSE(URL("http://h/a?x=1") == URL("http://h/a"));
    // Port 80 is spelled out so that it equals the http default; the scheme is then the sole
    // difference.
    EXPECT_FALSE(URL("http://h/a") == URL("https://h:80/a"));
}

// A default-constructed URL keeps port 0, which is no scheme's default, so it is written out.
// toString and getUrlPath fill in missing parts, while getPathAndParameters and getHostAndPort
// return the empty fields as they are.
TEST(Url, EmptyUrlIsWrittenWithDefaults)
{
    const URL url;
    EXPECT_EQ(url.toString(), "http://localhost:0/");
    EXPECT_EQ(url.getUrlPath(), "/");
    EXPECT_EQ(url.getPathAndParameters(), "");
    EXPECT_EQ(url.getHostAndPort(), ":0");
}

TEST(Url, PartsConstructorTakesFieldsAsGiven)
{
    // The path argument may carry a query and lack its leading slash; writing adds the slash and
    // escapes the blank.
    const URL url("https", "srv", "Contents/a b?x=1", 3984);
    EXPECT_EQ(url.toString(), "https://srv:3984/Contents/a%20b?x=1");
    EXPECT_EQ(url.getHostAndPort(), "srv:3984");
    // 443 is the https default, so the port is left out here too.
    EXPECT_EQ(URL("https", "srv", "/", 443).getHostAndPort(), "srv");
}

// Bytes above 0x7F must arrive percent-encoded. The error comes from Boost's numeric conversion
// and derives from std::bad_cast, so a handler for VelLox::Exception alone does not catch it.
TEST(Url, RawNonAsciiPathIsRefused)
{
    EXPECT_THROW(URL("http://host/caf\xC3\xA9"), boost::numeric::positive_overflow);
}

// A cut-off escape is reported with its path segment, "b%4" and not "/a/b%4". A bad digit is
// reported alone, whether it comes first ("%G1" names G) or second ("%1x" names x).
TEST(Url, BadEscapesAreRefusedWithTheirText)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"http://host/a/b%4", "Illegal URL escape sequence: b%4"},
        {"http://host/a/b%", "Illegal URL escape sequence: b%"},
        {"http://host/%G1", "Illegal hex character: G"},
        {"http://host/%1x", "Illegal hex character: x"},
    };
    for (const Case& c : cases) {
        try {
            URL url(c.text);
            // ADD_FAILURE records the failure and by default does not throw, so the handler below
            // sees what the constructor threw.
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const VelLox::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

TEST(Url, PortAboveSixteenBitsIsRefused)
{
    // 70000 does not fit in 16 bits; a plain cast would turn it into 4464 and connect to the wrong
    // port.
    EXPECT_THROW(URL("http://host:70000/"), std::exception);
}

// The line break stands at the very end, so a match fails only after the long host and the query
// have been read.
TEST(Url, LongTextWithLineBreakInQueryIsRefusedAsNotAUrl)
{
    // The pattern took time quadratic in the length to fail, then raised Boost's complexity error
    // instead of the URL error.
    const std::string text = "http://" + std::string(60000, 'a') + "?x=1\n";
    try {
        URL url(text);
        ADD_FAILURE();
    } catch (const VelLox::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Not a valid URL: " + text);
    }
}

// The constructor reports a line break in the query by throwing, the setter by returning false.
TEST(Url, QueryWithLineBreakIsNotAUrl)
{
    try {
        URL url("http://host/a?x=1\ny=2");
        ADD_FAILURE();
    } catch (const VelLox::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Not a valid URL: http://host/a?x=1\ny=2");
    }
    URL url("http://host/a");
    EXPECT_FALSE(url.setPathAndParameters("/b?x\n"));
    // The path is still "/a" and not "/b": a refused setter must not assign the part that was
    // readable.
    EXPECT_EQ(url.getPath(), "/a");
}

struct QueryCase
{
    std::string query;
    std::string written; // empty when the query is refused
};

class UrlQuery : public testing::TestWithParam<QueryCase>
{
};

TEST_P(UrlQuery, ParsesOrRefuses)
{
    const QueryCase& c = GetParam();
    URL url("http://h/p");
    // An empty expectation can mark refusal because a written URL has at least its scheme.
    if (c.written.empty()) {
        try {
            url.setParams(c.query);
            ADD_FAILURE() << c.query << " was accepted";
        } catch (const VelLox::Exception& e) {
            // The search covers the start of the message and leaves open what follows "Bad
            // parameter: ".
            EXPECT_NE(std::string(e.what()).find("Not a valid URL: " + c.query + ", Bad parameter: "),
                      std::string::npos)
                << e.what();
        }
    } else {
        url.setParams(c.query);
        EXPECT_EQ(url.toString(), c.written);
    }
}

// Both "&" and ";" separate parameters. An empty part or a missing name is refused, but a missing
// value is not: "x" is written "x=". Output is sorted by name, and equal names keep their given
// order, so "a=2&a=1" stays. Blanks around names and values are trimmed, while an escaped blank is
// kept as a value.
INSTANTIATE_TEST_SUITE_P(
    Queries, UrlQuery,
    testing::Values(QueryCase{"a=1&&b=2", ""}, QueryCase{"a=1&", ""}, QueryCase{"=1", ""},
                    QueryCase{"a=1;b=2", "http://h/p?a=1&b=2"}, QueryCase{"x", "http://h/p?x="},
                    QueryCase{"b=2&a=1", "http://h/p?a=1&b=2"}, QueryCase{"a=2&a=1", "http://h/p?a=2&a=1"},
                    QueryCase{" a = 1 ", "http://h/p?a=1"}, QueryCase{"a=%20", "http://h/p?a=%20"}));

// With a repeated name the first value wins. A missing name also reads as an empty string, so
// hasParameter is needed to tell the two apart.
TEST(Url, ParametersAreReadByName)
{
    const URL url("http://h/p?b=2&a=1&a=3");
    EXPECT_EQ(url.getParameter("a"), "1");
    EXPECT_EQ(url.getParameter("c"), "");
    EXPECT_TRUE(url.hasParameter("b"));
    EXPECT_FALSE(url.hasParameter("c"));
    EXPECT_EQ(url.getUrlPath(), "/p?a=1&a=3&b=2");
}

// Parsing into an existing object is not atomic: server and path are replaced before the trailing
// "&" is refused. A caller that catches the error holds a mixture of old and new.
TEST(Url, ErrorKeepsFieldsAssignedBeforeIt)
{
    URL url("https://old:1/x");
    EXPECT_THROW(url.fromCanonicalString("http://new/y?a=1&"), VelLox::Exception);
    EXPECT_EQ(url.getServer(), "new");
    EXPECT_EQ(url.getPath(), "/y");
}

TEST(Url, SetServerRefusesHostSyntax)
{
    URL url("http://old/");
    // The tilde is refused in a host, although a path carries it unescaped.
    for (const std::string bad : {"host:80", "a b", "a/b", "a@b", "a~b", "a\"b"}) {
        EXPECT_FALSE(url.setServer(bad)) << bad;
        EXPECT_EQ(url.getServer(), "old");
    }
    EXPECT_TRUE(url.setServer("new-host.example"));
    EXPECT_EQ(url.getServer(), "new-host.example");
}

struct AppendCase
{
    std::string base;
    std::string relative;
    std::string written;
};

class UrlAppend : public testing::TestWithParam<AppendCase>
{
};

TEST_P(UrlAppend, JoinsPaths)
{
    const AppendCase& c = GetParam();
    EXPECT_EQ((URL(c.base) + c.relative).toString(), c.written);
}

// Exactly one slash ends up at the seam, whichever side brings it. The query of the base is
// dropped, that of the relative part is kept, and the relative text is escaped on the way in.
INSTANTIATE_TEST_SUITE_P(Paths, UrlAppend,
                         testing::Values(AppendCase{"http://h/a/", "b", "http://h/a/b"},
                                         AppendCase{"http://h/a", "b", "http://h/a/b"},
                                         AppendCase{"http://h/a/", "/b", "http://h/a/b"},
                                         AppendCase{"http://h/a/?x=1", "b", "http://h/a/b"},
                                         AppendCase{"http://h/a/", "b c?y=2", "http://h/a/b%20c?y=2"},
                                         AppendCase{"http://h/a/", "b/", "http://h/a/b/"}));

// The second call changes nothing, and an empty path becomes "/".
TEST(Url, AddSlashAddsOneSlash)
{
    URL url("http://h/a");
    url.addSlash();
    url.addSlash();
    EXPECT_EQ(url.getPath(), "/a/");
    URL empty;
    empty.addSlash();
    EXPECT_EQ(empty.getPath(), "/");
}

struct SubUrlCase
{
    std::string base;
    std::string other;
    bool sub;
    std::string relative;
};

class UrlSub : public testing::TestWithParam<SubUrlCase>
{
};

// relativePath throws for a URL that isSubUrl rejects, so callers should ask first. The message
// quotes both URLs in their written form.
TEST_P(UrlSub, HonoursSegmentBoundary)
{
    const SubUrlCase& c = GetParam();
    const URL base(c.base);
    const URL other(c.other);
    EXPECT_EQ(base.isSubUrl(other), c.sub);
    if (c.sub) {
        EXPECT_EQ(base.relativePath(other), c.relative);
    } else {
        try {
            base.relativePath(other);
            ADD_FAILURE();
        } catch (const VelLox::Exception& e) {
            EXPECT_EQ(std::string(e.what()), other.toString() + " is not part of " + base.toString());
        }
    }
}

// A shared text prefix is not enough: "/Contents/ab" begins with "/Contents/a" but is a different
// segment. A base without a final slash leaves the slash on the result, "/b". The host is not
// compared, while the port and a query on the base are.
INSTANTIATE_TEST_SUITE_P(
    Paths, UrlSub,
    testing::Values(SubUrlCase{"http://h/Contents/", "http://h/Contents/A/b", true, "A/b"},
                    SubUrlCase{"http://h/Contents/a", "http://h/Contents/a/b", true, "/b"},
                    SubUrlCase{"http://h/Contents/a", "http://h/Contents/a", true, ""},
                    SubUrlCase{"http://h/Contents/a", "http://h/Contents/ab", false, ""},
                    SubUrlCase{"http://h/Contents/A", "http://h/Contents/AB/x", false, ""},
                    SubUrlCase{"http://h/Contents/", "http://other/Contents/x", true, "x"},
                    SubUrlCase{"http://h/Contents/", "http://h:81/Contents/x", false, ""},
                    SubUrlCase{"http://h/Contents/?a=1", "http://h/Contents/x", false, ""},
                    SubUrlCase{"http://h/Contents/", "http://h/Other/x", false, ""}));

// The two encoded forms differ in the slash: a component escapes it as "%2f", a path keeps it as
// separator.
struct EncodeCase
{
    std::string text;
    std::string encoded;
    std::string pathEncoded;
};

class PercentEncoding : public testing::TestWithParam<EncodeCase>
{
};

TEST_P(PercentEncoding, EncodesBytesAndDecodesBack)
{
    const EncodeCase& c = GetParam();
    EXPECT_EQ(VelLox::Net::urlEncode(c.text), c.encoded);
    EXPECT_EQ(VelLox::Net::urlPathComponentEncode(c.text), c.encoded);
    EXPECT_EQ(VelLox::Net::urlPathEncode(c.text), c.pathEncoded);
    EXPECT_EQ(VelLox::Net::urlPathComponentDecode(c.encoded), c.text);
    EXPECT_EQ(VelLox::Net::urlPathDecode(c.pathEncoded), c.text);
}

// Hex digits come out in lower case. The last row passes a length of 3 because a string built from
// the bare literal would end at its leading zero byte.
INSTANTIATE_TEST_SUITE_P(Texts, PercentEncoding,
                         testing::Values(EncodeCase{"a b/\xC3\xBC~", "a%20b%2f%c3%bc~", "a%20b/%c3%bc~"},
                                         EncodeCase{"/a b/c/", "%2fa%20b%2fc%2f", "/a%20b/c/"},
                                         EncodeCase{"", "", ""},
                                         EncodeCase{"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
                                         EncodeCase{"+&=%?#", "%2b%26%3d%25%3f%23", "%2b%26%3d%25%3f%23"},
                                         EncodeCase{std::string("\0\x7f\xff", 3), "%00%7f%ff", "%00%7f%ff"}));

// A plus sign stays a plus and is not read as a blank, unlike in form data. Raw bytes above 0x7F
// are refused in decoding too.
TEST(PercentDecoding, KeepsPlusAndAcceptsBothDigitCases)
{
    EXPECT_EQ(VelLox::Net::urlPathComponentDecode("a+b%2F%2f%C3%a9"), "a+b//\xC3\xA9");
    EXPECT_THROW(VelLox::Net::urlPathComponentDecode("\xC3\xA9"), boost::numeric::positive_overflow);
}

// Segments are recoded one by one, so the escaped slash in "a%2Fb" stays escaped and does not
// split the segment, while "%41" becomes "A".
TEST(Url, RecodeKeepsSlashes)
{
    EXPECT_EQ(URL::recodePath("//a%2Fb/%41 /"), "//a%2fb/A%20/");
}

} // namespace

namespace {

TEST(Url, SavesAsElementTextAndLoadsBack)
{
    const URL original("https://srv1:3984/Contents/My%20Docs/?b=2&a=1");
    VelLox::XML_Writer writer;
    {
        // The block ends both tags, the inner one first, before the text is taken below.
        VelLox::IStructuredWriter::Tag server(&writer, "server");
        VelLox::IStructuredWriter::Tag url(&writer, "url");
        original.save(&writer);
    }
    const std::string xml = writer.toStringUtf8();
    // XML escapes the "&" between parameters, and the parameters appear sorted by name.
    EXPECT_NE(xml.find("<url>https://srv1:3984/Contents/My%20Docs/?a=1&amp;b=2</url>"), std::string::npos)
        << xml;

    VelLox::XML_Reader reader;
    reader.fromStringUtf8(xml);
    URL loaded;
    EXPECT_TRUE(reader.getReader()->load("url", &loaded));
    EXPECT_EQ(loaded, original);
    // A missing element gives false and no exception.
    EXPECT_FALSE(reader.getReader()->load("other", &loaded));
}

// The escaped "&" at the end leaves an empty parameter. Such a value must throw, since false would
// look like a missing element.
TEST(Url, LoadLetsParseErrorsOut)
{
    VelLox::XML_Reader reader;
    reader.fromStringUtf8("<server><url>http://h/p?a=1&amp;</url></server>");
    URL loaded;
    EXPECT_THROW(reader.getReader()->load("url", &loaded), VelLox::Exception);
}

} // namespace
