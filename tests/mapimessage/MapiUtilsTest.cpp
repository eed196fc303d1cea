/*
 * Checks the conversion helpers one by one with tables of input and expected output: hex dumps,
 * FILETIME values, UTF-16 and code-page text to UTF-8, and attachment names to file names. The
 * tests share no state. In the table loops the input is appended to the failure message, which
 * identifies the row that broke.
 */
#include "mapimessage/mapiUtils.h"

#include <gtest/gtest.h>

using namespace MapiMessage;

TEST(MapiUtilsTest, Hexdump)
{
    struct Case
    {
        size_t count;
        std::string dump;
    };
    // Rows hold 16 bytes, and the line break goes between rows, not after them: 16 bytes give no
    // trailing newline, while the 17th starts a new row.
    const Case cases[] = {
        {0, ""},
        {1, "00"},
        {16, "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"},
        {17, "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n10"},
        {33, "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n"
             "10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f\n20"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i < c.count; ++i)
            bytes.push_back(static_cast<unsigned char>(i));
        EXPECT_EQ(hexdump(bytes), c.dump) << c.count;
    }
    EXPECT_EQ(hexdump({0xAB, 0xFF}), "ab ff");
}

TEST(MapiUtilsTest, FiletimeToPointInTime)
{
    // The Unix epoch as a FILETIME, counted in 100-nanosecond steps since 1601.
    const uint64_t epoch = 116444736000000000ULL;
    struct Case
    {
        uint64_t filetime;
        int64_t micros;
    };
    // Ten steps make a microsecond, so 15 steps are 1.5 and become 1, or -1 before the epoch. For
    // the largest input the distance from the epoch exceeds int64_t until it is divided by 10, so
    // the order of the arithmetic matters.
    const Case cases[] = {
        {epoch, 0},
        {epoch + 15, 1},
        {epoch - 15, -1}, // toward zero
        {epoch + 10000000ULL * 86400, 86400000000LL},
        {0, -11644473600000000LL},
        {UINT64_MAX, static_cast<int64_t>((UINT64_MAX - epoch) / 10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ptSystimeToSystemClock(c.filetime).time_since_epoch().count(), c.micros) << c.filetime;
}

TEST(MapiUtilsTest, Utf16ToUtf8)
{
    EXPECT_EQ(utf16ToUtf8(u""), "");
    // The last character lies outside the 16-bit range: a surrogate pair in, four UTF-8 bytes out.
    EXPECT_EQ(utf16ToUtf8(u"A\u00E9\u65E5\U0001F600"), "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\0')), std::string(1, '\0'));
    // Unpaired surrogates in four positions: a high one alone, a low one first, a high one before
    // a normal character, and a high one at the end.
    for (const std::u16string& bad : {std::u16string{0xD800}, std::u16string{0xDC00, u'a'},
                                      std::u16string{0xD83D, u'a'}, std::u16string{u'a', 0xD83D}})
        EXPECT_THROW(utf16ToUtf8(bad), std::range_error);
}

TEST(MapiUtilsTest, CodePageToUtf8)
{
    struct Case
    {
        std::string text;
        uint32_t codePage;
        std::string utf8;
    };
    // Undecodable bytes become U+FFFD (EF BF BD) instead of raising an error, unlike in
    // utf16ToUtf8.
    const Case cases[] = {
        {"plain.txt", 1252, "plain.txt"},
        {"Gr\xFC\xDF"
         "e \x80",
         1252,
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", 1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"\x93\xFA\x96\x7B", 932, "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"\xE9", 28591, "\xC3\xA9"},
        {"\xC3\xA9", 65001, "\xC3\xA9"},
        {"\xE9", 20127, "\xC3\xA9"}, // declared ASCII, read as its Windows superset
        {"\xE9", 99999, "\xC3\xA9"}, // unknown: the default code page
        {"a\x81"
         "b",
         1252,
         "a\xEF\xBF\xBD"
         "b"},
        {"\x93", 932, "\xEF\xBF\xBD"}, // cut-off double-byte character
        {"", 1252, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codePageToUtf8(c.text, c.codePage), c.utf8) << c.codePage << " " << c.text;
}

TEST(MapiUtilsTest, ToFileNameKeepsOnlyASafeBaseName)
{
    struct Case
    {
        std::string name;
        std::string fileName;
    };
    // Both slash styles separate folders. Control characters must go before the check for dots:
    // the last part of "a\x01/\x02.." turns into ".." only once \x02 is removed, and must then
    // give an empty name. Dots within a longer name stay.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"C:\\Users\\me\\report final.pdf", "report final.pdf"},
        {"/absolute/path.txt", "path.txt"},
        {"..", ""},
        {".", ""},
        {"../", ""},
        {"folder/..", ""},
        {"a\x01/\x02..", ""},
        {"a\tb\n\x7F"
         "c.txt",
         "abc.txt"},
        {"report..final.pdf", "report..final.pdf"},
        {"..hidden", "..hidden"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toFileName(c.name), c.fileName) << c.name;
}
