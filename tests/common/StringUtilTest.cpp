/*
 * Pins down the text helpers of StringUtil with fixed inputs and exact results. The conversion
 * tests come first because comparison also reports malformed UTF-8 with the utf8 library's
 * exceptions. Most tests walk a table of cases and print the failing input, so a new case is one
 * more row. The tests share no state and can run in any order.
 */
#include "common/StringUtil.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>
#include <utf8.h>

#include <algorithm>
#include <vector>

namespace VelLox {
namespace {

using namespace StringUtil;

TEST(StringUtilTest, Utf8AndUtf32RoundTrip)
{
    const std::u32string wide = U"a\u00e9\u20ac\U0001F600";
    // The four code points take 1, 2, 3 and 4 bytes in UTF-8, ten in all, so each sequence length
    // is converted in both directions.
    const std::string narrow = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(toUtf8(wide), narrow);
    EXPECT_EQ(toUnicode(narrow), wide);
    EXPECT_EQ(toUnicode(""), U"");
}

TEST(StringUtilTest, BadUtf8AndBadCodePointsRaiseTheLibraryErrors)
{
    // 0xC3 announces a two-byte sequence and the text ends there, which is a different error from
    // 0xFF, a byte that UTF-8 never uses.
    EXPECT_THROW(toUnicode("a\xC3"), utf8::not_enough_room);
    EXPECT_THROW(toUnicode("\xFF"), utf8::invalid_utf8);
    // 0xD800 is a surrogate and 0x110000 is one past the last code point, 0x10FFFF; neither can be
    // encoded.
    EXPECT_THROW(toUtf8(std::u32string(1, char32_t(0xD800))), utf8::invalid_code_point);
    EXPECT_THROW(toUtf8(std::u32string(1, char32_t(0x110000))), utf8::invalid_code_point);
}

TEST(StringUtilTest, ToLowerChangesAsciiLettersOnly)
{
    // The bytes C3 89 are a capital E with acute accent. They stay as they are while the T between
    // them becomes t.
    EXPECT_EQ(toLower("MiXeD 123 \xC3\x89T\xC3\x89"), "mixed 123 \xC3\x89t\xC3\x89");
}

TEST(StringUtilTest, TrimRemovesTheFourWhiteSpaceCharacters)
{
    // Vertical tab is not in the trimmed set, and white space between other characters stays.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {" \t \r\n", ""}, {"  a b  ", "a b"}, {"\tx\r\n", "x"}, {"x", "x"}, {"\va\v", "\va\v"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(trim(text), expected) << "[" << text << "]";
}

TEST(StringUtilTest, SplitDropsEmptyPiecesAndReplacesTheOutput)
{
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a,,b,", {"a", "b"}}, {",a", {"a"}}, {"", {}}, {",,,", {}}, {"abc", {"abc"}}, {"x, y", {"x", " y"}},
    };
    for (const auto& [text, expected] : cases) {
        // The old entry shows that split clears its output, even for an empty text, which gives no
        // pieces.
        std::vector<std::string> pieces{"stale"};
        split(text, ',', pieces);
        EXPECT_EQ(pieces, expected) << "[" << text << "]";
    }
}

TEST(StringUtilTest, PrefixAndSuffixTests)
{
    EXPECT_TRUE(startswith("abc", "ab"));
    EXPECT_TRUE(startswith("abc", ""));
    EXPECT_FALSE(startswith("ab", "abc"));
    EXPECT_FALSE(startswith("abc", "b"));
    EXPECT_TRUE(endswith("abc", "bc"));
    EXPECT_TRUE(endswith("abc", "abc"));
    EXPECT_FALSE(endswith("bc", "abc"));
    EXPECT_FALSE(endswith("abc", "ab"));
}

TEST(StringUtilTest, ReplaceIsLeftToRightAndNonOverlapping)
{
    struct Case
    {
        std::string text, search, replacement, expected;
    };
    // In "aaa" the match at index 0 is replaced and the search goes on at index 2, giving "ba".
    // Inserted text is not searched again, so "abab" gives two copies of the replacement and the
    // search ends. An empty search string changes nothing.
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"log-%d.txt", "%d", "2024-03-05T14:07:09Z", "log-2024-03-05T14:07:09Z.txt"},
        {"abab", "ab", "abab", "abababab"},
        {"x", "", "y", "x"},
        {"a.b.c", ".", "", "abc"},
    };
    // Taken by value because replace edits its first argument in place and the table is const.
    for (auto c : cases) {
        replace(c.text, c.search, c.replacement);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(StringUtilTest, RegexMatchesTheWholeValue)
{
    EXPECT_TRUE(regex_match("^\\d{4}-\\d{2}-\\d{2}$", "2024-03-05"));
    EXPECT_TRUE(regex_match("\\d+", "123"));
    // A search would find 123 inside this value; the match fails because the trailing letter is
    // left over.
    EXPECT_FALSE(regex_match("\\d+", "123a"));
    EXPECT_FALSE(regex_match("\\d+", "a123"));
    EXPECT_TRUE(regex_match("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}", "a.b@example.org"));
}

TEST(StringUtilTest, BadRegexIsReportedAndRethrown)
{
    // Capture has to start before the call that writes the message, and reading the captured text
    // ends it.
    testing::internal::CaptureStderr();
    EXPECT_THROW(regex_match("(unclosed", "v"), boost::regex_error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("regex_match regex='(unclosed' value='v' exception: "), std::string::npos) << err;
}

struct CompareCase
{
    const char* a;
    const char* b;
    int expected;
};

TEST(StringUtilTest, CompareExIsNaturalOrder)
{
    // Digit runs compare by value, so a007 equals a7, and letters compare without case or accent.
    // Letters fold to upper case: '_' (0x5F) therefore sorts after 'A' (0x41), though it would
    // sort before 'a' (0x61).
    const CompareCase cases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"file9", "file10", -1},
        {"file10", "file9", 1},
        {"a1b", "a01b", 0},
        {"a007", "a7", 0},
        {"abc", "ABC", 0},
        {"\xC3\x89mile", "emile", 0},
        {"x_1", "xa1", 1},
        {"9", "a", -1},
        {"abc", "abcd", -1},
        {"abcd", "abc", 1},
        {"1234567890", "1234567891", -1},
        {"1234567891", "1234567890", 1},
        {"0123456789", "123456789", -1},
        {"Z\xC3\xBC", "zu", 0},
        {"\xC3\x86", "AE", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareEx(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(StringUtilTest, CompareExSortsNamesAsPeopleDo)
{
    // The accented name folds to ETE, a prefix of ETE2, so it comes first. No two names compare
    // equal, so the unstable std::sort still has one possible result.
    std::vector<std::string> names{"file10", "File2", "file1", "\xC3\xA9t\xC3\xA9", "ete2", "a"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareEx(a, b) < 0; });
    const std::vector<std::string> expected{"a", "\xC3\xA9t\xC3\xA9", "ete2", "file1", "File2", "file10"};
    EXPECT_EQ(names, expected);
}

TEST(StringUtilTest, CompareExRaisesOnBadUtf8)
{
    EXPECT_THROW(compareEx("a\xFF", "ab"), utf8::invalid_utf8);
}

TEST(StringUtilTest, FoldCharacterTable)
{
    // Accented Latin letters fold to their plain capital. The ligature, eth, thorn and the
    // multiplication and division signs map to themselves although they lie among those letters,
    // as do U+00A9 and U+0100 on either side of the range.
    const std::pair<char32_t, char32_t> cases[] = {
        {U'a', U'A'},           {U'z', U'Z'},           {U'A', U'A'},           {U'_', U'_'},
        {U'5', U'5'},           {U'\u00C0', U'A'},      {U'\u00E5', U'A'},      {U'\u00C7', U'C'},
        {U'\u00E7', U'C'},      {U'\u00CB', U'E'},      {U'\u00EC', U'I'},      {U'\u00D1', U'N'},
        {U'\u00F1', U'N'},      {U'\u00D6', U'O'},      {U'\u00D8', U'O'},      {U'\u00F8', U'O'},
        {U'\u00DC', U'U'},      {U'\u00F9', U'U'},      {U'\u00DD', U'Y'},      {U'\u00FD', U'Y'},
        {U'\u00FF', U'Y'},      {U'\u00DF', U'S'},      {U'\u00C6', U'\u00C6'}, {U'\u00E6', U'\u00E6'},
        {U'\u00D7', U'\u00D7'}, {U'\u00F7', U'\u00F7'}, {U'\u00D0', U'\u00D0'}, {U'\u00DE', U'\u00DE'},
        {U'\u00A9', U'\u00A9'}, {U'\u0100', U'\u0100'},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(static_cast<unsigned>(foldCharacter(in)), static_cast<unsigned>(out))
            << std::hex << static_cast<unsigned>(in);
}

} // namespace
} // namespace VelLox
