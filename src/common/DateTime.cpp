/*
 * Converts between date texts and whole seconds in UTC, and words dates for display.
 * datetimeFromString matches a text against the patterns and hands it to one reader; the readers
 * collect the fields, pass them to toEpoch and subtract the zone offset where the form has one.
 * toString goes the other way. datetimeForDisplayFromString joins both directions and depends on
 * the display settings, which should be set before it is called.
 */
#include "common/DateTime.h"

#include "common/Exception.h"
#include "common/StringUtil.h"

#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <vector>

namespace VelLox {

const std::string DateTime::s_defaultFormat = "%c";
const std::string DateTime::s_fmt_rfc3339 = "%Y-%m-%dT%H:%M:%SZ";
const std::string DateTime::s_fmt_rfc1123 = "%a, %d %b %Y %H:%M:%S %z";

namespace {

// glibc's strftime lacks "%+"; this is the form date(1) prints by default.
constexpr const char* kDateCommandFormat = "%a %b %e %H:%M:%S %Z %Y";

constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
// Dates without a time are placed at noon UTC so the calendar day is the same in every zone within
// twelve hours of UTC.
constexpr int kNoon = 12;

// Lower case, because the month read is lowered before the comparison; the index plus one is the
// month number.
constexpr std::array<const char*, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// Display settings: written by the interface on the main thread, read by the display functions.
std::string m_date_fmt = "%e %b %Y";
std::string m_datetime_fmt = "%e %b %Y %H:%M";
bool m_ampm = false;

// The classic locale keeps digit grouping and a decimal comma of the global locale out of the
// parsing.
std::istringstream classicStream(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    return in;
}

// Fields are read as int from outside text; the clamp keeps the tm arithmetic from overflowing.
int toTmField(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min() / 2,
                                                  std::numeric_limits<int>::max() / 2));
}

// timegm reads the fields as UTC and rolls over what is out of range, so 30 February 2024 becomes
// 1 March. Years count from 1900 and months from 0: March 2024 is tm_year 124 and tm_mon 2.
std::int64_t toEpoch(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = toTmField(static_cast<long long>(year) - 1900);
    parts.tm_mon = toTmField(static_cast<long long>(month) - 1);
    parts.tm_mday = toTmField(day);
    parts.tm_hour = toTmField(hour);
    parts.tm_min = toTmField(minute);
    parts.tm_sec = toTmField(second);
    return static_cast<std::int64_t>(timegm(&parts));
}

// Reads the zone offset after its sign: "05:30", "0530" or "05" (hours alone); with `hundredsAreHours`
// always as HHMM, the RFC 1123 form. Returns seconds east of UTC; minutes count too, so zones such as
// +05:30 and +0545 land on the right instant.
// At most nine digits, so the value fits an int; further digits are left unread.
std::int64_t readDigits(std::istream& in, int* count = nullptr)
{
    constexpr int kMaxDigits = 9;
    std::int64_t value = 0;
    int n = 0;
    for (; n < kMaxDigits && std::isdigit(in.peek()); ++n)
        value = value * 10 + (in.get() - '0');
    if (count)
        *count = n;
    return value;
}

std::int64_t readZoneOffset(std::istream& in, char sign, bool hundredsAreHours)
{
    int length = 0;
    const std::int64_t number = readDigits(in, &length);
    std::int64_t hours = number;
    std::int64_t minutes = 0;
    // For "0530" the number is 530: 530 / 100 gives 5 hours and 530 % 100 gives 30 minutes,
    // together 19800 seconds. "05:30" reaches the same by reading 5, the colon and 30.
    if (hundredsAreHours || length == 4) {
        hours = number / 100;
        minutes = number % 100;
    } else if (in.peek() == ':') {
        in.get();
        minutes = readDigits(in);
    }
    const std::int64_t offset = hours * kSecondsPerHour + minutes * kSecondsPerMinute;
    return sign == '-' ? -offset : offset;
}

// After a day: month name, year, time and zone, as in "Mar 2024 14:07:09 +0100". Falls back to the
// RFC 3339 reader when the month is no known name.
DateTime readMonthNameForm(std::istream& in, int day, const std::string& text)
{
    // Drops the one character between day and month; get does not skip blanks as >> does.
    in.get();
    std::string month;
    for (int i = 0; i < 3 && in.peek() != std::char_traits<char>::eof(); ++i)
        month += static_cast<char>(in.get());
    const std::string lower = StringUtil::toLower(month);
    int monthNumber = 0;
    for (std::size_t i = 0; i < kMonthNames.size(); ++i)
        if (month.size() == 3 && lower == kMonthNames[i])
            monthNumber = static_cast<int>(i) + 1;
    if (monthNumber == 0)
        return DateTime::fromRfc3339(text);
    int year = 0, hour = 0, minute = 0, second = 0;
    char sep = 0;
    std::int64_t offset = 0;
    if (in >> year && in >> hour && in >> sep && in >> minute && in >> sep && in >> second) {
        char zone = 0;
        if (in >> zone && (zone == '+' || zone == '-'))
            offset = readZoneOffset(in, zone, true);
    }
    // Clock time minus the offset east of UTC is UTC: 14:07:09 +0100 gives 13:07:09. A zone
    // written in letters, such as GMT, leaves the offset at 0.
    return DateTime(toEpoch(year, monthNumber, day, hour, minute, second) - offset);
}

// Whole-text forms tried in order by datetimeFromString.
enum class DateForm { Rfc3339, Rfc1123, Iso, Undelimited, Short1123 };

struct DatePattern
{
    boost::regex regex;
    DateForm form;
};

// The patterns are compiled once, on first use. Order counts twice: datetimeFromString takes the
// first match, and isDateOnly picks entries by index, so a new entry belongs at the end or the
// indexes must follow.
const std::vector<DatePattern>& datePatterns()
{
    static const std::vector<DatePattern> patterns = {
        {boost::regex(R"(^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}.*$)", boost::regex::perl),
         DateForm::Rfc3339},
        {boost::regex(R"(^\d{4}:\d{2}:\d{2}.\d{2}:\d{2}:\d{2}.*$)", boost::regex::perl), DateForm::Rfc3339},
        {boost::regex(R"(^\D{3},\s+\d{1,2}\s+\D{3}\s+\d{4}\s+\d{2}:\d{2}:\d{2}\s.*$)", boost::regex::perl),
         DateForm::Rfc1123},
        {boost::regex(R"(^\d{4}\D\d{2}\D\d{2}$)", boost::regex::perl), DateForm::Iso},
        {boost::regex(R"(^(1|2)\d{7}$)", boost::regex::perl), DateForm::Undelimited},
        {boost::regex(R"(^\d{1,2}\s+\D{3}\s+\d{4}\s+\d{2}:\d{2}:\d{2}\s.*$)", boost::regex::perl),
         DateForm::Short1123},
    };
    return patterns;
}

// Entries 3 and 4, counted from 0, are the forms without a time, such as "2024-03-05" and
// "20240305".
bool isDateOnly(const std::string& text)
{
    const auto& patterns = datePatterns();
    return boost::regex_match(text, patterns[3].regex) || boost::regex_match(text, patterns[4].regex);
}

std::chrono::year_month_day localDate(const DateTime& time)
{
    const std::time_t t = static_cast<std::time_t>(time.toTimeT());
    std::tm parts{};
    localtime_r(&t, &parts);
    return std::chrono::year_month_day{std::chrono::year{parts.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(parts.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(parts.tm_mday)}};
}

std::string zoneOffset(long gmtOffsetSeconds)
{
    // The sign is split off first so that the division works on a positive number: -12600 seconds
    // is 210 minutes and gives "-0330".
    const char sign = gmtOffsetSeconds < 0 ? '-' : '+';
    const long minutes = (gmtOffsetSeconds < 0 ? -gmtOffsetSeconds : gmtOffsetSeconds) / 60;
    return fmt::format("{}{:02}{:02}", sign, minutes / 60, minutes % 60);
}

} // namespace

DateTime::DateTime()
    : m_time(std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count()),
      m_format(s_defaultFormat)
{
}

DateTime::DateTime(std::int64_t secondsSinceEpoch) : m_time(secondsSinceEpoch), m_format(s_defaultFormat) {}

DateTime::DateTime(const std::tm& utc) : m_format(s_defaultFormat)
{
    // timegm normalises the struct it is given, so it works on a copy.
    std::tm copy = utc;
    m_time = static_cast<std::int64_t>(timegm(&copy));
}

std::string DateTime::toString(const std::string& format, bool local) const
{
    const std::time_t t = static_cast<std::time_t>(m_time);
    std::tm parts{};
    if (local)
        localtime_r(&t, &parts);
    else
        gmtime_r(&t, &parts);
    std::string pattern = format;
    StringUtil::replace(pattern, "%+", kDateCommandFormat);
    // The offset goes in as plain digits before formatting, taken from the zone rules in force at
    // that moment, or as +0000 for UTC.
    StringUtil::replace(pattern, "%z", zoneOffset(local ? parts.tm_gmtoff : 0));
    std::ostringstream out;
    // Local time, in the English names the client's other texts use whatever the desktop's locale.
    out.imbue(std::locale::classic());
    out << std::put_time(&parts, pattern.c_str());
    return out.str();
}

std::string DateTime::toRfc3339() const
{
    return toString(s_fmt_rfc3339, false);
}

std::string DateTime::toRfc1123() const
{
    return toString(s_fmt_rfc1123, false);
}

DateTime DateTime::fromRfc3339(const std::string& text)
{
    auto in = classicStream(text);
    int year = 0;
    if (!(in >> year) || year < 1000)
        throw Exception("Invalid year");
    int month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    std::int64_t offset = 0;
    char sep = 0;
    if (in >> sep && in >> month && in >> sep && in >> day) {
        char c = 0;
        if (in >> c) {
            // In "2024-03-05 14:07:09" the blank is skipped and c is already the 1 of the hour, so
            // it goes back. A "T" is dropped. The 0 of a two-digit hour may be dropped too, as
            // "08" and "8" read alike.
            if (c == '1' || c == '2')
                in.unget();
            if (in >> hour && in >> sep && in >> minute && in >> sep && in >> seconds) {
                char zone = 0;
                if (in >> zone && (zone == '+' || zone == '-'))
                    offset = readZoneOffset(in, zone, false);
            }
        }
    }
    // A month of 0 or less is taken as January, because toEpoch would turn 0 into December of the
    // year before.
    if (month < 1)
        month = 1;
    // Only the whole seconds count; the clamp keeps an absurd value from overflowing the conversion.
    const double whole =
        std::clamp(seconds, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
    return DateTime(toEpoch(year, month, day, hour, minute, static_cast<int>(whole)) - offset);
}

DateTime DateTime::fromRfc1123(const std::string& text)
{
    auto in = classicStream(text);
    // Skips weekday, comma and blank, as in "Tue, "; the weekday is not checked against the date.
    in.ignore(5);
    int day = 0;
    in >> day;
    return readMonthNameForm(in, day, text);
}

DateTime DateTime::fromShort1123(const std::string& text)
{
    auto in = classicStream(text);
    int day = 0;
    in >> day;
    return readMonthNameForm(in, day, text);
}

DateTime DateTime::fromIso(const std::string& text)
{
    auto in = classicStream(text);
    // The separators are read but not checked, so "2024-03-05" and "2024/03/05" give the same day.
    int year = 0, month = 0, day = 0;
    char sep = 0;
    in >> year >> sep >> month >> sep >> day;
    return DateTime(toEpoch(year, month, day, kNoon, 0, 0));
}

DateTime DateTime::fromUndelimited(const std::string& text)
{
    // Relies on the eight digits that the pattern has checked before datetimeFromString calls
    // this: "20240305" splits into 2024, 03 and 05.
    const int year = boost::lexical_cast<int>(text.substr(0, 4));
    const int month = boost::lexical_cast<int>(text.substr(4, 2));
    const int day = boost::lexical_cast<int>(text.substr(6, 2));
    return DateTime(toEpoch(year, month, day, kNoon, 0, 0));
}

// The first pattern that fits the whole text picks the reader. The reader may still throw:
// "0999-01-01 00:00:00" fits the first pattern and ends in "Invalid year".
DateTime datetimeFromString(const std::string& text)
{
    for (const auto& pattern : datePatterns()) {
        if (!boost::regex_match(text, pattern.regex))
            continue;
        switch (pattern.form) {
        case DateForm::Rfc3339:
            return DateTime::fromRfc3339(text);
        case DateForm::Rfc1123:
            return DateTime::fromRfc1123(text);
        case DateForm::Iso:
            return DateTime::fromIso(text);
        case DateForm::Undelimited:
            return DateTime::fromUndelimited(text);
        case DateForm::Short1123:
            return DateTime::fromShort1123(text);
        }
    }
    throw Exception("Badly formatted date: " + text);
}

void dateFormatForDisplay(const std::string& format)
{
    m_date_fmt = format;
}

void datetimeFormatForDisplay(const std::string& format)
{
    m_datetime_fmt = format;
    // Chooses between the 12-hour and the 24-hour clock for today and yesterday, where
    // m_datetime_fmt itself is not used.
    m_ampm = StringUtil::endswith(format, "%p");
}

std::string datetimeForDisplayFromString(const std::string& text)
{
    try {
        const DateTime time = datetimeFromString(text);
        const auto date = localDate(time);
        const auto today = localDate(DateTime());
        const bool isToday = date == today;
        // Compares calendar days, not spans of 24 hours, so 23:50 seen at 00:10 is yesterday.
        // Going through sys_days carries the added day over month ends: 29 February 2024 leads to
        // 1 March.
        const bool isYesterday =
            std::chrono::year_month_day{std::chrono::sys_days{date} + std::chrono::days{1}} == today;
        std::string shown;
        // Without a time in the text the clock is left out; otherwise the noon filled in by the
        // reader would be shown.
        if (isDateOnly(text)) {
            shown = isToday ? "Today" : isYesterday ? "Yesterday" : time.toString(m_date_fmt, true);
        } else if (isToday) {
            shown = time.toString(m_ampm ? "Today, %I:%M %p" : "Today, %H:%M", true);
        } else if (isYesterday) {
            shown = time.toString(m_ampm ? "Yesterday, %I:%M %p" : "Yesterday, %H:%M", true);
        } else {
            shown = time.toString(m_datetime_fmt, true);
        }
        // "%I" pads the hour with a zero: "Today, 02:07 PM" becomes "Today, 2:07 PM".
        if (m_ampm)
            StringUtil::replace(shown, " 0", " ");
        // "%e" pads a one-digit day with a blank, so " 5 Mar 2024" loses its first character here.
        return StringUtil::trim(shown);
    } catch (...) {
        return text;
    }
}

} // namespace VelLox
