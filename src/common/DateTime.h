#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace VelLox {

// A point in time in whole seconds since 1970-01-01 00:00:00 UTC, with the text forms of the server
// (RFC 1123), the log (RFC 3339) and display.
class DateTime
{
public:
    static const std::string s_defaultFormat;
    static const std::string s_fmt_rfc3339;
    static const std::string s_fmt_rfc1123;

    // The current time.
    DateTime();
    explicit DateTime(std::int64_t secondsSinceEpoch);
    // The broken-down time read as UTC; out-of-range fields roll over.
    explicit DateTime(const std::tm& utc);

    std::int64_t toTimeT() const { return m_time; }
    bool operator<(const DateTime& other) const { return m_time < other.m_time; }
    bool operator==(const DateTime& other) const { return m_time == other.m_time; }

    // strftime directives, in local time and the user's locale when `local`, otherwise in UTC and the
    // classic locale. "%z" is written as a sign and four digits, "%+" in the form of date(1).
    std::string toString(const std::string& format, bool local) const;
    std::string toRfc3339() const;
    std::string toRfc1123() const;

    // Each reads one form; see datetimeFromString for which texts go where.
    static DateTime fromRfc3339(const std::string& text);
    static DateTime fromRfc1123(const std::string& text);
    static DateTime fromShort1123(const std::string& text);
    static DateTime fromIso(const std::string& text);
    static DateTime fromUndelimited(const std::string& text);

    const std::string& getFormat() const { return m_format; }

private:
    std::int64_t m_time;
    std::string m_format;
};

// Reads any date form the server, documents or settings hold; throws VelLox::Exception
// "Badly formatted date: " and the text when none matches.
DateTime datetimeFromString(const std::string& text);

// Display formats (strftime), set by the interface from the user's locale settings on the main thread.
void dateFormatForDisplay(const std::string& format);
void datetimeFormatForDisplay(const std::string& format);

// "Today", "Yesterday" or the date in the display format, in local time; a text that cannot be read is
// returned unchanged. Never throws.
std::string datetimeForDisplayFromString(const std::string& text);

} // namespace VelLox
