/*
 * Decodes the encoded words, "=?charset?q?text?=", found inside a header-like text and copies
 * everything around them unchanged. The decode loop finds each word's bounds with findEncodedWord
 * and lets decodeWord append its text. A malformed word is logged and kept as it was written, so
 * bad input does not raise an error. The charset is skipped: decoded bytes are appended without
 * conversion.
 */
#include "netlib/QuotedPrintable.h"

#include "common/Logger.h"

#include <fmt/format.h>

#include <optional>

namespace VelLox::Net {

namespace {

// Returns -1 for anything but a hex digit; both letter cases are accepted.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct EncodedWord
{
    // Both views point into the text being decoded and are valid only as long as it is.
    std::string_view encoding;
    std::string_view text;
    std::size_t end = 0; // position after the closing "?="
};

// Locates "=?charset?encoding?text?=" starting at `start`; nothing when the word is not closed.
std::optional<EncodedWord> findEncodedWord(std::string_view value, std::size_t start)
{
    // Skips the opening "=?". For "=?utf-8?q?a_b?=" at 0 the separators are at 7 and 9 and the
    // close at 13, giving encoding "q", text "a_b" and end 15.
    const std::size_t charsetEnd = value.find('?', start + 2);
    if (charsetEnd == std::string_view::npos)
        return std::nullopt;
    const std::size_t encodingEnd = value.find('?', charsetEnd + 1);
    if (encodingEnd == std::string_view::npos)
        return std::nullopt;
    const std::size_t close = value.find("?=", encodingEnd + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return EncodedWord{value.substr(charsetEnd + 1, encodingEnd - charsetEnd - 1),
                       value.substr(encodingEnd + 1, close - encodingEnd - 1), close + 2};
}

// Appends the decoded text of a word to `out`; returns the reason when the word is malformed.
std::optional<std::string> decodeWord(const EncodedWord& word, std::string& out)
{
    for (const char c : word.encoding) {
        if (c != 'q' && c != 'Q')
            return fmt::format("QuotedPrintable::decode: Unknown encoding: '{:c}'", c);
    }
    // Collected apart from `out`, so a word that fails halfway leaves nothing behind and the
    // caller can append the raw word instead.
    std::string decoded;
    for (std::size_t i = 0; i < word.text.size(); ++i) {
        const char c = word.text[i];
        if (c == '_') {
            decoded += ' ';
        } else if (c == '?') {
            // When the '?' is the last character of the text, the character after it is the '?' of
            // the closing "?=".
            const char next = i + 1 < word.text.size() ? word.text[i + 1] : '?';
            return fmt::format("QuotedPrintable::decode: invalid closing '{:c}' (expected =)", next);
        } else if (c == '=') {
            // Two digits must follow the '=' within the word.
            if (i + 2 >= word.text.size())
                return std::string("QuotedPrintable::decode: invalid hex code at the end of the word");
            const int high = hexDigit(word.text[i + 1]);
            const int low = hexDigit(word.text[i + 2]);
            if (high < 0 || low < 0)
                return fmt::format("QuotedPrintable::decode: invalid hex code '{:c}{:c}'", word.text[i + 1],
                                   word.text[i + 2]);
            // "=41" gives 4 * 16 + 1 = 65, the letter A. The loop's own step passes the '=' and
            // the line below passes the digits.
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += c;
        }
    }
    out += decoded;
    return std::nullopt;
}

} // namespace

std::string QuotedPrintable::decode(std::string_view value)
{
    LogServerFmtDebug("UNIMPLEMENTED: QuotedPrintable::decode");
    std::string result;
    std::size_t i = 0;
    while (i < value.size()) {
        // compare shortens the range at the end of the text, so a final lone '=' is copied as an
        // ordinary character.
        if (value.compare(i, 2, "=?") != 0) {
            result += value[i++];
            continue;
        }
        const std::optional<EncodedWord> word = findEncodedWord(value, i);
        if (!word) {
            LogServerFmtWarning(
                "QuotedPrintable::decode: invalid quoted printable not closed, kept as text: {}",
                value.substr(i));
            // Without a close the rest is copied whole, and no further words are looked for in it.
            result += value.substr(i);
            break;
        }
        if (const auto error = decodeWord(*word, result)) {
            // A server message must never fail the login that carries it: keep the word as it stands.
            LogServerFmtWarning("{}, kept as text: {}", *error, value.substr(i, word->end - i));
            result += value.substr(i, word->end - i);
        }
        // Moves past the word whether it was decoded or kept, so it is not examined twice.
        i = word->end;
    }
    return result;
}

} // namespace VelLox::Net
