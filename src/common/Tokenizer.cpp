/*
 * Cuts a text into tokens in one pass from left to right, with pos carried over from one token to
 * the next. With "," as separator, "a,,b" gives "a", an empty token and "b". A separator at the
 * very end adds no empty token, and an empty text gives none at all.
 */
#include "common/Tokenizer.h"

#include "common/Exception.h"

namespace VelLox {

namespace {

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

} // namespace

Tokenizer::Tokenizer(const std::string& text, const std::string& separators)
{
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        std::string token;
        bool atStart = true;
        bool inQuotes = false;
        bool escape = false;
        for (; pos < text.size(); ++pos) {
            const char c = text[pos];
            // Tested before the separators, so a run of blanks that are separators themselves
            // counts as one.
            if (atStart && isWhiteSpace(c))
                continue;
            atStart = false;
            if (escape) {
                token += c;
                escape = false;
            } else if (inQuotes) {
                if (c == '"')
                    inQuotes = false;
                else if (c == '\\')
                    escape = true;
                else
                    token += c;
            } else if (separators.find(c) != std::string::npos) {
                ++pos;
                break;
            } else if (c == '"') {
                inQuotes = true;
            } else {
                token += c;
            }
        }
        if (inQuotes || escape)
            throw Exception("Badly formed token: " + text);
        m_tokens.push_back(std::move(token));
    }
}

} // namespace VelLox
