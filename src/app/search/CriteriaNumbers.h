#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace VelLox::App::CriteriaNumbers {

// Typed numbers of the criteria editors, read in the classic locale and whole: an optional sign, no blanks,
// no group separators, "." as the decimal point.
// A signed 32-bit whole number: digits only after the sign.
bool isInt32(const QString& text);
// A finite decimal number with an optional exponent; infinity and not-a-number are refused.
std::optional<double> decimal(const QString& text);
// The decimal text times the unit, cut toward zero; nullopt when the text is no number or the bytes do not
// fit a signed 64-bit count.
std::optional<std::int64_t> byteCount(const QString& text, std::int64_t unit);

} // namespace VelLox::App::CriteriaNumbers
