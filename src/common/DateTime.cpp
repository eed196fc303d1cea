#include "common/DateTime.h"

#include "common/Exception.h"
#include "common/StringUtil.h"

#include <fmt/format.h>

#include <chrono>
#include <iomanip>
#include <locale>
#include <sstream>

namespace VelLox {

const std::string DateTime::s_defaultFormat = "%c";
const std::string DateTime::s_fmt_rfc3339 = "%Y-%m-%dT%H:%M:%SZ";
const std::string DateTime::s_fmt_rfc1123 = "%a, %d %b %Y %H:%M:%S %z";

namespace {

// glibc's strftime lacks "%+"; this is the form date(1) prints by default.
constexpr const char* kDateCommandFormat = "%a %b %e %H:%M:%S %Z %Y";

std::locale userLocale()
{
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

std::string zoneOffset(long gmtOffsetSeconds)
{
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
    StringUtil::replace(pattern, "%z", zoneOffset(local ? parts.tm_gmtoff : 0));
    std::ostringstream out;
    out.imbue(local ? userLocale() : std::locale::classic());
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

} // namespace VelLox
