#include "app/search/CriteriaNumbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace VelLox::App::CriteriaNumbers {

namespace {

// from_chars takes "-" but not "+": a leading "+" is dropped here, and what follows must start the number.
std::optional<std::string> unsigned_(const QString& text, bool decimalPoint)
{
    std::string bytes = text.toStdString();
    if (!bytes.empty() && bytes.front() == '+') {
        bytes.erase(0, 1);
        if (bytes.empty() || !(std::isdigit(static_cast<unsigned char>(bytes.front())) ||
                               (decimalPoint && bytes.front() == '.')))
            return std::nullopt;
    }
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

} // namespace

bool isInt32(const QString& text)
{
    const auto bytes = unsigned_(text, false);
    if (!bytes)
        return false;
    // from_chars would take "-" followed by digits only; anything else must stop it early.
    std::int32_t value = 0;
    const char* end = bytes->data() + bytes->size();
    const auto [stop, error] = std::from_chars(bytes->data(), end, value);
    return error == std::errc() && stop == end;
}

std::optional<double> decimal(const QString& text)
{
    const auto bytes = unsigned_(text, true);
    if (!bytes)
        return std::nullopt;
    double value = 0;
    const char* end = bytes->data() + bytes->size();
    // "1e" reads "1" and stops before the "e": the whole text must be read.
    const auto [stop, error] = std::from_chars(bytes->data(), end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> byteCount(const QString& text, std::int64_t unit)
{
    const auto value = decimal(text);
    if (!value)
        return std::nullopt;
    const double bytes = std::trunc(*value * double(unit));
    // 2^63 is exactly representable; the range is [-2^63, 2^63).
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(bytes) || bytes < -limit || bytes >= limit)
        return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

} // namespace VelLox::App::CriteriaNumbers
