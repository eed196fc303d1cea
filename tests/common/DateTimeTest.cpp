/*
 * Covers reading date texts into UTC times, writing them in the RFC 1123 and RFC 3339 forms, and
 * displaying them in local time. The DateTimeTest cases use datetimeFromString() or call the
 * single readers directly, and compare mostly through toRfc3339(). LocalTimeTest changes the TZ
 * variable and the two display formats, which are shared by the whole process, and resets them
 * after each test. Its tests therefore set their zone or format before asking for a display text.
 */
#include "common/DateTime.h"

#include "common/Exception.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace VelLox {
namespace {

struct ParseCase
{
    const char* text;
    // The expected toRfc3339() text, with the offset already taken out.
    const char* utc;
};

TEST(DateTimeTest, ParsesEveryServerFormToUtc)
{
    // The offset is subtracted to reach UTC: 14:07:09 at +05:30 is 08:37:09, and at -03:30 it is
    // 17:37:09. That may change the date, as 23:30 on 29 February 2024 at -0100 becomes 00:30 on 1
    // March. Short offsets count as hours first, so "+100" is one hour and "+5" five. Fractions of
    // a second are dropped, and a date without a time is placed at 12:00.
    const ParseCase cases[] = {
        {"2024-03-05T14:07:09Z", "2024-03-05T14:07:09Z"},
        {"2024-03-05 14:07:09", "2024-03-05T14:07:09Z"},
        {"2024-03-05t14:07:09", "2024-03-05T14:07:09Z"},
        {"2024-03-05T09:07:09Z", "2024-03-05T09:07:09Z"},
        {"2024-03-05T14:07:09.75+02:00", "2024-03-05T12:07:09Z"},
        {"2024-03-05T14:07:09-05:00", "2024-03-05T19:07:09Z"},
        {"2024-03-05T01:07:09+02:00", "2024-03-04T23:07:09Z"},
        {"2024-03-05T14:07:09+05:30", "2024-03-05T08:37:09Z"},
        {"2024-03-05T14:07:09-03:30", "2024-03-05T17:37:09Z"},
        {"2024-03-05T14:07:09+0530", "2024-03-05T08:37:09Z"},
        {"2024:03:05 14:07:09", "2024-03-05T14:07:09Z"},
        {"Tue, 05 Mar 2024 14:07:09 GMT", "2024-03-05T14:07:09Z"},
        {"tue, 05 MAR 2024 14:07:09 +0100", "2024-03-05T13:07:09Z"},
        {"Tue, 05 Mar 2024 14:07:09 -0800", "2024-03-05T22:07:09Z"},
        {"Tue, 05 Mar 2024 14:07:09 +0545", "2024-03-05T08:22:09Z"},
        {"Tue,  5 Mar 2024 14:07:09 +0000", "2024-03-05T14:07:09Z"},
        {"Tue, 05 Mar 2024 14:07:09 +100", "2024-03-05T13:07:09Z"},
        {"2024-03-05T14:07:09+5", "2024-03-05T09:07:09Z"},
        {"Thu, 29 Feb 2024 23:30:00 -0100", "2024-03-01T00:30:00Z"},
        {"5 Mar 2024 14:07:09 +0000", "2024-03-05T14:07:09Z"},
        {"05 dec 2024 14:07:09 GMT", "2024-12-05T14:07:09Z"},
        {"5 Mar 2024 14:07:09 -0930", "2024-03-05T23:37:09Z"},
        {"2024-03-05", "2024-03-05T12:00:00Z"},
        {"2024/03/05", "2024-03-05T12:00:00Z"},
        {"20240305", "2024-03-05T12:00:00Z"},
        {"19991231", "1999-12-31T12:00:00Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(datetimeFromString(c.text).toRfc3339(), c.utc) << c.text;
}

TEST(DateTimeTest, UnreadableTextsRaiseTheirErrors)
{
    // Each pair holds the text and the complete error. An empty text still gets the prefix, with
    // nothing after it, and eight digits alone are not enough: 30240305 is refused although
    // 20240305 is read.
    const std::pair<std::string, std::string> cases[] = {
        {"0999-01-01T00:00:00Z", "Invalid year"},
        {"5 March", "Badly formatted date: 5 March"},
        {"", "Badly formatted date: "},
        {"30240305", "Badly formatted date: 30240305"},
        {"2024-03-05T14:07", "Badly formatted date: 2024-03-05T14:07"},
        {"Tue, 05 Mar 2024 14:07:09", "Badly formatted date: Tue, 05 Mar 2024 14:07:09"},
        // An unknown month name hands the text to the RFC 3339 reader, which finds no year.
        {"Tue, 05 Xyz 2024 14:07:09 GMT", "Invalid year"},
        {"5 Xyz 2024 14:07:09 GMT", "Invalid year"},
    };
    for (const auto& [text, error] : cases) {
        try {
            datetimeFromString(text);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no error for " << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.getWhat(), error) << text;
        }
    }
}

TEST(DateTimeTest, DirectReadersFillMissingFieldsWithTheirDefaults)
{
    // Called directly, this reader puts a bare date at midnight, while datetimeFromString() gives
    // noon for the same text.
    EXPECT_EQ(DateTime::fromRfc3339("2024-03-05").toRfc3339(), "2024-03-05T00:00:00Z");
    // Month 00 falls back to January.
    EXPECT_EQ(DateTime::fromRfc3339("2024-00-05T10:00:00Z").toRfc3339(), "2024-01-05T10:00:00Z");
    EXPECT_EQ(DateTime::fromRfc3339("2024-03-05T14").toRfc3339(), "2024-03-05T14:00:00Z");
    // The fraction is cut, not rounded: .999 leaves the second at 09.
    EXPECT_EQ(DateTime::fromRfc3339("2024-03-05T14:07:09.999").toRfc3339(), "2024-03-05T14:07:09Z");
    // This reader lets the Boost exception through, so a direct caller has to expect it besides
    // the project's own Exception.
    EXPECT_THROW(DateTime::fromUndelimited("2024ab05"), boost::bad_lexical_cast);
}

TEST(DateTimeTest, AbsurdFieldValuesNeitherOverflowNorThrowUnexpectedly)
{
    // Read directly, these reach the arithmetic with extreme numbers; the sanitizer build checks them.
    for (const std::string text :
         {"2024-03-05T14:07:09+05:99999999999999999999", "2024-03-05T14:07:1e308Z",
          "2024-03-05T2147483647:2147483647:2147483647Z", "2147483647-2147483647-2147483647"}) {
        // Only the absence of an exception is checked, not the resulting time. 2147483647 and
        // -2147483648 are the limits of a 32-bit int, where adding or subtracting one already
        // overflows.
        EXPECT_NO_THROW(DateTime::fromRfc3339(text)) << text;
    }
    EXPECT_NO_THROW(DateTime::fromIso("-2147483648/-2147483648/-2147483648"));
    EXPECT_NO_THROW(DateTime::fromShort1123("5 Mar -2147483648 14:07:09 +99999999999"));
    EXPECT_NO_THROW(DateTime::fromRfc1123("Tue, 2147483647 Mar 2024 14:07:09 -0000"));
}

TEST(DateTimeTest, WritesRfcFormsInUtc)
{
    EXPECT_EQ(DateTime(0).toRfc1123(), "Thu, 01 Jan 1970 00:00:00 +0000");
    EXPECT_EQ(DateTime(0).toRfc3339(), "1970-01-01T00:00:00Z");
    // 1709647629 is 19787 days of 86400 seconds plus 50829 seconds, which are 14 h 7 min 9 s.
    EXPECT_EQ(DateTime(1709647629).toRfc1123(), "Tue, 05 Mar 2024 14:07:09 +0000");
    EXPECT_EQ(DateTime(1709647629).toRfc3339(), "2024-03-05T14:07:09Z");
    // The second argument selects local time; false means UTC, which is why the zone is printed as
    // GMT.
    EXPECT_EQ(DateTime(1709647629).toString("%+", false), "Tue Mar  5 14:07:09 GMT 2024");
}

TEST(DateTimeTest, RfcTextsRoundTrip)
{
    // 951782400 is midnight UTC on 29 February 2000, a leap day in a century year.
    for (const std::int64_t seconds : {std::int64_t{0}, std::int64_t{951782400}, std::int64_t{1709647629}}) {
        const DateTime time(seconds);
        EXPECT_EQ(datetimeFromString(time.toRfc1123()).toTimeT(), seconds);
        EXPECT_EQ(datetimeFromString(time.toRfc3339()).toTimeT(), seconds);
    }
}

TEST(DateTimeTest, BrokenDownTimeIsReadAsUtcAndComparesBySeconds)
{
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
    parts.tm_year = 124;
    parts.tm_mon = 2;
    parts.tm_mday = 5;
    parts.tm_hour = 26; // rolls over into the next day
    EXPECT_EQ(DateTime(parts).toRfc3339(), "2024-03-06T02:00:00Z");
    EXPECT_TRUE(DateTime(1) < DateTime(2));
    // Equal times are not less than each other, as a strict ordering requires.
    EXPECT_FALSE(DateTime(2) < DateTime(2));
    const DateTime before(100);
    const DateTime now;
    EXPECT_TRUE(before < now);
    EXPECT_EQ(now.getFormat(), DateTime::s_defaultFormat);
}

// Runs with a fixed local zone and restores the zone and the display formats afterwards.
class LocalTimeTest : public testing::Test
{
protected:
    // POSIX zone texts count the offset westwards, so the minus sign puts this zone 5:30 ahead of
    // UTC.
    void SetUp() override { setZone("IST-5:30"); }
    void TearDown() override
    {
        // An empty saved zone stands for no TZ variable, so it is removed rather than set to an
        // empty text.
        if (m_savedZone.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_savedZone.c_str(), 1);
        // Makes the C library read the restored variable.
        tzset();
        // The formats are set to fixed texts, not to saved ones. Tests that choose no format
        // expect these two, as in "3 Feb 2001 09:04".
        dateFormatForDisplay("%e %b %Y");
        datetimeFormatForDisplay("%e %b %Y %H:%M");
    }
    void setZone(const char* zone)
    {
        // Only the first call saves the zone. A later call within a test would otherwise save
        // "IST-5:30" as the zone to restore. The text is copied before setenv() changes the
        // environment it points into.
        if (!m_saved) {
            const char* old = std::getenv("TZ");
            m_savedZone = old ? old : "";
            m_saved = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }

    // The local date of `seconds` from now, as YYYY-MM-DD, and the display text of the text built from
    // it; repeated when midnight passes in between, so the result never depends on the clock's timing.
    template <typename Build> std::string displayAround(int dayOffset, Build build)
    {
        for (;;) {
            const std::string day = localDay(dayOffset);
            const std::string shown = datetimeForDisplayFromString(build(day));
            // If the day was read just before midnight and the display ran just after, "Today"
            // would come out as "Yesterday". A changed date gives that away, and the loop starts
            // again with the new day.
            if (localDay(dayOffset) == day)
                return shown;
        }
    }
    static std::string localDay(int dayOffset)
    {
        // A day is exactly 86400 seconds here because the fixed zone has no daylight saving time.
        return DateTime(DateTime().toTimeT() + dayOffset * 86400).toString("%Y-%m-%d", true);
    }

private:
    bool m_saved = false;
    std::string m_savedZone;
};

TEST_F(LocalTimeTest, ZoneOffsetIsWrittenAsSignHoursAndMinutes)
{
    EXPECT_EQ(DateTime(0).toString("%H:%M %z", true), "05:30 +0530");
    EXPECT_EQ(DateTime(0).toString("%H:%M %z", false), "00:00 +0000");
    setZone("XST+3:45");
    // This zone is 3:45 behind UTC, so midnight on 1 January 1970 is 20:15 on 31 December.
    EXPECT_EQ(DateTime(0).toString("%d %H:%M %z", true), "31 20:15 -0345");
}

TEST_F(LocalTimeTest, DisplayShowsTodayAndYesterdayWithTheTimeInTwelveHourForm)
{
    datetimeFormatForDisplay("%e %b %Y %I:%M %p");
    // 09:05 local is 03:35 UTC at +05:30.
    EXPECT_EQ(displayAround(0, [](const std::string& day) { return day + " 09:05:00+05:30"; }),
              "Today, 9:05 AM");
    EXPECT_EQ(displayAround(-1, [](const std::string& day) { return day + "T21:30:00+05:30"; }),
              "Yesterday, 9:30 PM");
    // 03:34 UTC plus 5:30 is 09:04 local; an older day keeps its date.
    EXPECT_EQ(datetimeForDisplayFromString("2001-02-03T03:34:00Z"), "3 Feb 2001 9:04 AM");
}

TEST_F(LocalTimeTest, DisplayShowsTodayAndYesterdayInTwentyFourHourForm)
{
    // No format is set here, so the 24-hour one applies, and its leading zero is kept, as in
    // 09:05.
    EXPECT_EQ(displayAround(0, [](const std::string& day) { return day + " 21:05:00+05:30"; }),
              "Today, 21:05");
    EXPECT_EQ(displayAround(-1, [](const std::string& day) { return day + " 09:05:00+05:30"; }),
              "Yesterday, 09:05");
    EXPECT_EQ(datetimeForDisplayFromString("Sat, 03 Feb 2001 03:34:00 GMT"), "3 Feb 2001 09:04");
}

TEST_F(LocalTimeTest, DisplayOfDatesWithoutTime)
{
    EXPECT_EQ(displayAround(0, [](const std::string& day) { return day; }), "Today");
    EXPECT_EQ(displayAround(-1,
                            [](const std::string& day) {
                                // Drops the dashes, so that 2024-03-05 becomes 20240305 and the
                                // undelimited form is tested as well.
                                return day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
                            }),
              "Yesterday");
    EXPECT_EQ(datetimeForDisplayFromString("2001-02-03"), "3 Feb 2001");
    // Changes only the format for dates without a time; TearDown puts it back.
    dateFormatForDisplay("%d.%m.%Y");
    EXPECT_EQ(datetimeForDisplayFromString("20010203"), "03.02.2001");
}

TEST_F(LocalTimeTest, DisplayReturnsUnreadableTextsUnchanged)
{
    // The readers raise different exception types for such texts, including a Boost one for
    // "2024ab05", and none may reach the caller of the display function.
    for (const std::string text : {"", "not a date", "0999-01-01T00:00:00Z", "2024ab05"})
        EXPECT_EQ(datetimeForDisplayFromString(text), text);
}

} // namespace
} // namespace VelLox
