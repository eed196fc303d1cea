/*
 * Checks the small parsers behind HTTP headers, status lines and URL paths: split,
 * HeaderListTokenizer, HttpStatusLine, HTTPError and UrlTokenizer. Each test passes text to a
 * parser and compares the parts it yields; the tables for split and for status lines run through
 * parameterised tests. Text that cannot be read makes the constructors of the list and status line
 * parsers throw an exception whose message quotes it.
 */
#include "netlib/HeaderListTokenizer.h"
#include "netlib/HttpStatusLine.h"
#include "netlib/UrlTokenizer.h"

#include "common/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VelLox::Net;
namespace http = boost::beast::http;

struct SplitCase
{
    std::string text;
    char separator;
    std::string first;
    std::string second;
};

class HeaderSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(HeaderSplit, CutsAtFirstSeparatorOutsideQuotes)
{
    const SplitCase& c = GetParam();
    const auto [first, second] = split(c.text, c.separator);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
}

// Once a separator is found, blanks around both halves are trimmed, so " name = value = 2 " gives
// "name" and "value = 2". Without one the text comes back untouched, outer blanks included, and
// the second half is empty. Inside quotes a backslash keeps the following quote from ending the
// quoted part.
INSTANTIATE_TEST_SUITE_P(Texts, HeaderSplit,
                         testing::Values(SplitCase{R"(a="x;y"; b=1; c)", ';', R"(a="x;y")", "b=1; c"},
                                         SplitCase{R"( a="x;y" )", ';', R"( a="x;y" )", ""},
                                         SplitCase{R"(a="x\";y";b)", ';', R"(a="x\";y")", "b"},
                                         SplitCase{" name = value = 2 ", '=', "name", "value = 2"},
                                         SplitCase{"=v", '=', "", "v"}, SplitCase{"", ';', "", ""},
                                         // Outside quotes a backslash is an ordinary character.
                                         SplitCase{R"(a\;b)", ';', R"(a\)", "b"}));

TEST(HeaderListTokenizer, ReadsItemsInOrderWithLowerCaseNames)
{
    // An item without "=" is still listed and has an empty value, so contains is the way to tell
    // it from an item that is absent.
    const HeaderListTokenizer list("gzip, Identity");
    EXPECT_EQ(list.orderedKeys(), (std::vector<std::string>{"gzip", "identity"}));
    EXPECT_TRUE(list.contains("GZIP"));
    EXPECT_EQ(list.getValue("identity"), "");
}

TEST(HeaderListTokenizer, UnquotesChallengeValuesAndKeepsTheirCase)
{
    // The comma inside the quoted nonce belongs to the value and does not start a new item. Names
    // are stored in lower case and looked up in either case, while values keep theirs.
    const HeaderListTokenizer list(R"(realm="VelLox Server", NONCE="AbC,123", stale=TRUE)");
    EXPECT_EQ(list.getValue("realm"), "VelLox Server");
    EXPECT_EQ(list.getValue("nonce"), "AbC,123");
    EXPECT_EQ(list.getValue("Stale"), "TRUE");
    EXPECT_EQ(list.orderedKeys(), (std::vector<std::string>{"realm", "nonce", "stale"}));
}

TEST(HeaderListTokenizer, ReadsParametersOfItems)
{
    // A comma ends an item and a semicolon starts a parameter of it. Parameter names are
    // lower-cased like item names, and a bare "x" is kept with an empty value.
    const HeaderListTokenizer list("text/html; Charset=utf-8; q=0.5, other;x");
    const auto* item = list.getItem("text/html");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->parameters.size(), 2u);
    EXPECT_EQ(item->parameters.at("charset"), "utf-8");
    EXPECT_EQ(item->parameters.at("q"), "0.5");
    ASSERT_NE(list.getItem("other"), nullptr);
    EXPECT_EQ(list.getItem("other")->parameters.at("x"), "");
}

TEST(HeaderListTokenizer, ItemReadTwiceKeepsLastValueAndStandsTwice)
{
    // The second reading replaces the whole item, so the parameter p of the first is gone. The
    // list of keys gets an entry for each reading, which makes it longer than the set of distinct
    // names.
    const HeaderListTokenizer list("a=1;p=1, A=2");
    EXPECT_EQ(list.getValue("a"), "2");
    EXPECT_TRUE(list.getItem("a")->parameters.empty());
    EXPECT_EQ(list.orderedKeys(), (std::vector<std::string>{"a", "a"}));
}

TEST(HeaderListTokenizer, ConnectionListingCloseIsFound)
{
    EXPECT_TRUE(HeaderListTokenizer("keep-alive, Close").contains("close"));
    EXPECT_FALSE(HeaderListTokenizer("keep-alive").contains("close"));
}

TEST(HeaderListTokenizer, EmptyValuesAndEmptyHeadsGiveNoItem)
{
    for (const std::string value : {"", ";q=1", " , "}) {
        const HeaderListTokenizer list(value);
        EXPECT_TRUE(list.orderedKeys().empty()) << value;
        EXPECT_EQ(list.getValue("realm"), "") << value;
    }
    // A head of "=" and a value is an item with an empty name.
    EXPECT_TRUE(HeaderListTokenizer("=x").contains(""));
}

TEST(HeaderListTokenizer, UnbalancedQuoteIsRefused)
{
    try {
        HeaderListTokenizer list(R"(realm="open)");
        ADD_FAILURE();
    } catch (const VelLox::Exception& e) {
        EXPECT_EQ(std::string(e.what()), R"(Badly formed token: realm="open)");
    }
}

// For a line that is not valid only the text is used, and the remaining fields are fillers.
struct StatusCase
{
    std::string line;
    bool valid;
    std::string version;
    unsigned status;
    std::string reason;
    bool successful;
};

class StatusLine : public testing::TestWithParam<StatusCase>
{
};

TEST_P(StatusLine, ParsesOrRefuses)
{
    const StatusCase& c = GetParam();
    if (!c.valid) {
        try {
            HttpStatusLine line(c.line);
            ADD_FAILURE() << c.line;
        } catch (const VelLox::Exception& e) {
            // The message quotes the line as it was received, which holds for the empty line too.
            EXPECT_EQ(std::string(e.what()), "Invalid response: " + c.line);
        }
        return;
    }
    const HttpStatusLine line(c.line);
    EXPECT_EQ(line.getVersion(), c.version);
    // A three-digit number that Beast has no status for is reported as 0, so "299 Odd" parses but
    // does not count as successful even though it starts with 2.
    EXPECT_EQ(static_cast<unsigned>(line.getStatus()), c.status);
    EXPECT_EQ(line.getReason(), c.reason);
    EXPECT_EQ(line.isSuccessful(), c.successful);
}

// The blank after the status is required even when no reason follows: "HTTP/1.0 200 " is accepted
// and "HTTP/1.1 200" is not. The reason is kept as it stands, so "Not Found " retains its trailing
// blank. The prefix is matched in upper case only.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatusLine,
    testing::Values(StatusCase{"HTTP/1.1 207 Multi-Status", true, "HTTP/1.1", 207, "Multi-Status", true},
                    StatusCase{"HTTP/1.1 404 Not Found ", true, "HTTP/1.1", 404, "Not Found ", false},
                    StatusCase{"HTTP/1.0 200 ", true, "HTTP/1.0", 200, "", true},
                    StatusCase{"HTTP/1x1 200 OK", true, "HTTP/1x1", 200, "OK", true},
                    StatusCase{"HTTP/1.1 299 Odd", true, "HTTP/1.1", 0, "Odd", false},
                    StatusCase{"HTTP/1.1 200", false, "", 0, "", false},
                    StatusCase{"HTTP/1.1 20 OK", false, "", 0, "", false},
                    StatusCase{"http/1.1 200 OK", false, "", 0, "", false},
                    StatusCase{"", false, "", 0, "", false},
                    // Any one character between the version's digit runs, a digit too; the longest version
                    // that leaves a status wins.
                    StatusCase{"HTTP/111 222 333 x", true, "HTTP/111 222", 0, "x", false},
                    // A long run of digits is refused as quickly as a short one.
                    StatusCase{"HTTP/" + std::string(60000, '1') + "x 200 OK", false, "", 0, "", false}));

TEST(HttpError, GivesReasonPhrasesAndSuccess)
{
    EXPECT_EQ(HTTPError::toString(http::status::ok), "OK");
    EXPECT_EQ(HTTPError::toString(http::status::not_found), "Not Found");
    EXPECT_EQ(HTTPError::toString(http::status::unauthorized), "Unauthorized");
    // The cast makes an enum value without a name, and the phrase for it is a fixed text rather
    // than an error.
    EXPECT_EQ(HTTPError::toString(static_cast<http::status>(299)), "<unknown-status>");
    EXPECT_TRUE(HTTPError::isSuccessful(http::status::ok));
    EXPECT_TRUE(HTTPError::isSuccessful(http::status::multi_status));
    EXPECT_FALSE(HTTPError::isSuccessful(http::status::multiple_choices));
    EXPECT_FALSE(HTTPError::isSuccessful(http::status::continue_));
}

TEST(UrlTokenizer, SplitsAndDecodesComponents)
{
    // The leading slash yields an empty first component, while the trailing one adds nothing,
    // which makes three components here. An empty path has none.
    const UrlTokenizer tokens("/Contents/A%20B/");
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens[0], "");
    EXPECT_EQ(tokens[1], "Contents");
    EXPECT_EQ(tokens[2], "A B");
    EXPECT_EQ(UrlTokenizer("").size(), 0);
    // The path is cut before it is decoded. An encoded slash therefore stays inside its component
    // instead of splitting it in two.
    EXPECT_EQ(UrlTokenizer("a%2Fb")[0], "a/b");
}

} // namespace
