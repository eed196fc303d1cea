/*
 * Converts, trims, splits, searches and compares UTF-8 text. Most helpers work on bytes; only the
 * conversions and compareEx decode characters. compareEx walks both strings in step, taking a
 * whole number at a time where both have a digit and otherwise comparing single characters through
 * foldCharacter. The functions keep no state between calls.
 */
#include "common/StringUtil.h"

#include <boost/regex.hpp>
#include <fmt/format.h>
#include <utf8.h>

#include <cctype>
#include <cstdint>
#include <iostream>
#include <iterator>

namespace VelLox::StringUtil {

namespace {

constexpr std::string_view kWhiteSpace = " \r\n\t";

bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// Reads the number that starts with `first` and the digits following it, at most nine in all, so the
// value always fits in 32 bits; a longer run is read as a further number on the next call.
template <typename It> unsigned long readNumber(char32_t first, It& it, It end)
{
    constexpr int kMaxDigits = 9;
    unsigned long value = first - U'0';
    // The cast matters because std::isdigit is undefined for negative char values, which bytes of
    // multi-byte characters can be. With the limit of nine, "1234567890" gives 123456789 first and
    // 0 on the next call.
    for (int digits = 1; digits < kMaxDigits && it != end && std::isdigit(static_cast<unsigned char>(*it));
         ++digits, ++it)
        value = value * 10 + static_cast<unsigned long>(*it - '0');
    return value;
}

// The character at `it`, moving past it; ASCII is read as it stands (sorting compares many names, and
// the general decoder's checks cost more than the comparison).
template <typename It> char32_t nextCharacter(It& it, It end)
{
    const auto byte = static_cast<unsigned char>(*it);
    // In UTF-8 a byte below 0x80 is always a complete character, so no decoding is needed.
    if (byte < 0x80) {
        ++it;
        return byte;
    }
    return utf8::next(it, end);
}

} // namespace

std::string toUtf8(std::u32string_view text)
{
    std::string result;
    // A lower bound: each code point takes one to four bytes, so non-ASCII text makes the string
    // grow.
    result.reserve(text.size());
    utf8::utf32to8(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

std::u32string toUnicode(std::string_view text)
{
    std::u32string result;
    // An upper bound, since every code point takes at least one byte.
    result.reserve(text.size());
    utf8::utf8to32(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

std::string toLower(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(kWhiteSpace);
    // Text made only of white space ends here, so the search from the end always finds something.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

void split(const std::string& text, char separator, std::vector<std::string>& pieces)
{
    pieces.clear();
    std::string::size_type start = 0;
    // The bound includes text.size(), where find returns npos and the empty tail is dropped. For
    // "a,,b," the pieces are "a" and "b", and start ends at 6, past the size of 5.
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool startswith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endswith(std::string_view text, std::string_view suffix)
{
    // The size test must come first, or the subtraction would wrap around for a suffix longer than
    // the text.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void replace(std::string& text, const std::string& search, const std::string& replacement)
{
    // An empty search string matches at every position, so the loop below would never end.
    if (search.empty())
        return;
    std::string::size_type pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Skips the inserted text, so replacing "a" with "aa" does not match its own output again.
        pos += replacement.size();
    }
}

bool regex_match(const std::string& regex, const std::string& value)
{
    // Covers compiling the expression as well as matching, as either can throw.
    try {
        return boost::regex_match(value, boost::regex(regex, boost::regex::perl));
    } catch (const std::exception& e) {
        std::cerr << fmt::format("regex_match regex='{}' value='{}' exception: {}", regex, value, e.what())
                  << std::endl;
        throw;
    }
}

int compareEx(std::string_view a, std::string_view b)
{
    if (a.empty())
        return b.empty() ? 0 : -1;
    auto ia = a.begin();
    auto ib = b.begin();
    const auto ea = a.end();
    const auto eb = b.end();
    // At the top of each round `a` still has characters left, so only `b` is tested before
    // reading. "a2" sorts before "a10" because 2 < 10 once the letters match. A result of 0 does
    // not mean identical text: "a01" and "A1" compare equal.
    for (;;) {
        if (ib == eb)
            return 1;
        const char32_t ca = nextCharacter(ia, ea);
        const char32_t cb = nextCharacter(ib, eb);
        if (isAsciiDigit(ca) && isAsciiDigit(cb)) {
            const auto na = readNumber(ca, ia, ea);
            const auto nb = readNumber(cb, ib, eb);
            if (na != nb)
                return na < nb ? -1 : 1;
        } else {
            const auto fa = static_cast<std::uint32_t>(foldCharacter(ca));
            const auto fb = static_cast<std::uint32_t>(foldCharacter(cb));
            if (fa != fb)
                return fa < fb ? -1 : 1;
        }
        // If both end together they are equal; if only `a` ends, it is a prefix of `b` and sorts
        // first.
        if (ia == ea)
            return ib == eb ? 0 : -1;
    }
}

char32_t foldCharacter(char32_t c)
{
    if (c < 128)
        return (c >= U'a' && c <= U'z') ? c - 32 : c;
    // Latin-1 letters from U+00C0 to U+00FF; 0 marks the ones kept unchanged (Æ, Ð, ×, Þ, æ, ð, ÷, þ).
    static constexpr char kLatin1Fold[64 + 1] =
        "AAAAAA\0CEEEEIIII\0NOOOOO\0OUUUUY\0SAAAAAA\0CEEEEIIII\0NOOOOO\0OUUUUY\0Y";
    // The table is indexed from U+00C0: é (U+00E9) is entry 41, which holds 'E', the same result
    // as for a plain 'e'. ß becomes a single 'S'.
    if (c >= 0xC0 && c <= 0xFF) {
        const char folded = kLatin1Fold[c - 0xC0];
        if (folded != '\0')
            return static_cast<char32_t>(folded);
    }
    return c;
}

} // namespace VelLox::StringUtil
