/*
 * Checks the decoding of encoded words in header text, "=?charset?Q?text?=", through a table of
 * inputs and results. One test body serves both tables, for well-formed and for malformed words,
 * and a last test looks at the log. Words with the "B" encoding are among those left as they are.
 */
#include "SocketTestSupport.h"

#include "netlib/QuotedPrintable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VelLox::Net::QuotedPrintable;

// Value is the raw text and decoded the exact bytes wanted; for input that must stay as it is, the
// two are equal.
struct DecodeCase
{
    std::string value;
    std::string decoded;
};

class QuotedPrintableDecode : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(QuotedPrintableDecode, DecodesEncodedWords)
{
    EXPECT_EQ(QuotedPrintable::decode(GetParam().value), GetParam().decoded) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(WellFormed, QuotedPrintableDecode,
                         testing::Values(DecodeCase{"", ""},
                                         DecodeCase{"plain text, no words", "plain text, no words"},
                                         DecodeCase{"=?utf-8?Q?caf=C3=A9?=", "caf\xC3\xA9"},
                                         DecodeCase{"=?UTF-8?q?caf=c3=a9?=", "caf\xC3\xA9"},
                                         DecodeCase{"Hello =?utf-8?Q?w=C3=B6rld?= !", "Hello w\xC3\xB6rld !"},
                                         DecodeCase{"=?utf-8?Q?a?= =?iso-8859-1?Q?b=E9?=", "a b\xE9"},
                                         // RFC 2047 "Q": an underscore stands for a blank.
                                         DecodeCase{"=?utf-8?Q?a_b?=", "a b"}, DecodeCase{"a_b", "a_b"},
                                         DecodeCase{"=?utf-8?Q?" "?=", ""}));

// A malformed word is kept as it stands, so a server message never fails the login that carries it.
INSTANTIATE_TEST_SUITE_P(Malformed, QuotedPrintableDecode,
                         testing::Values(DecodeCase{"=?utf-8?B?YQ==?= rest", "=?utf-8?B?YQ==?= rest"},
                                         DecodeCase{"x =?utf-8?Q?=ZZ?= =?utf-8?Q?ok?=",
                                                    "x =?utf-8?Q?=ZZ?= ok"},
                                         DecodeCase{"=?utf-8?Q?a?x", "=?utf-8?Q?a?x"},
                                         DecodeCase{"=?utf-8?Q?ab=C?=", "=?utf-8?Q?ab=C?="},
                                         DecodeCase{"=?utf-8?Q?open", "=?utf-8?Q?open"},
                                         DecodeCase{"ends with =?", "ends with =?"},
                                         // A lone "=" is plain text, not the start of a word.
                                         DecodeCase{"a=b", "a=b"}, DecodeCase{"quota=90%=", "quota=90%="}));

} // namespace

namespace {

// Keeping a bad word must not hide it: the warning has to name both the offending digits and the
// whole word.
TEST(QuotedPrintable, MalformedWordIsLoggedAsWarning)
{
    VelLox::Test::CapturedLog log;
    EXPECT_EQ(QuotedPrintable::decode("=?utf-8?Q?=ZZ?="), "=?utf-8?Q?=ZZ?=");
    const std::string text = log.text();
    // The same call also leaves a debug line in the log, which the test expects as well.
    EXPECT_NE(text.find("DEBUG: UNIMPLEMENTED: QuotedPrintable::decode"), std::string::npos) << text;
    EXPECT_NE(
        text.find("WARNING: QuotedPrintable::decode: invalid hex code 'ZZ', kept as text: =?utf-8?Q?=ZZ?="),
        std::string::npos)
        << text;
}

} // namespace
