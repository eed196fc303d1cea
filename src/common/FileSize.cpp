/*
 * Turns a byte count into a short text by walking a table of units, each 1024 times the one
 * before.
 */
#include "common/FileSize.h"

#include <fmt/format.h>

#include <cmath>

namespace VelLox {

const ByteFormat byteFormats[] = {
    {1, "Bytes"},       {1ULL << 10, "KB"}, {1ULL << 20, "MB"}, {1ULL << 30, "GB"},
    {1ULL << 40, "TB"}, {1ULL << 50, "PB"}, {1ULL << 60, "EB"}, {0, ""},
};

std::string FileSize::toString() const
{
    if (m_size == UINT64_MAX) {
        static const std::string infinity = "\xE2\x88\x9E";
        return infinity;
    }
    // Move up while the count would round to at least one of the next unit.
    const ByteFormat* format = byteFormats;
    // From KB the step to MB comes at 1048576 - 512 = 1048064 bytes, which is 1023.5 KB. The zero
    // divisor must be tested first, as it ends the table.
    while (format[1].divisor != 0 && m_size >= format[1].divisor - format->divisor / 2)
        ++format;
    return toString(*format);
}

std::string FileSize::toString(const ByteFormat& format) const
{
    if (format.divisor == 1)
        return fmt::format("{} {}", m_size, format.unit);
    const double value = static_cast<double>(m_size) / static_cast<double>(format.divisor);
    // With three significant digits, "g" would print 999.5 and above as "1e+03", so 1000 to 1023
    // are shown as whole numbers.
    if (value >= 999.5)
        return fmt::format("{:.0f} {}", std::round(value), format.unit);
    return fmt::format("{:.3g} {}", value, format.unit);
}

} // namespace VelLox
