#pragma once

#include <string>
#include <vector>

namespace VelLox {

// Splits a line at any of the separator characters. White space at the start of a token is skipped;
// double quotes group text (separators included) and are dropped; inside quotes a backslash escapes the
// next character. An unclosed quote or a dangling escape throws VelLox::Exception.
class Tokenizer
{
public:
    Tokenizer(const std::string& text, const std::string& separators);

    int size() const { return static_cast<int>(m_tokens.size()); }
    const std::string& operator[](int index) const { return m_tokens[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::string> m_tokens;
};

} // namespace VelLox
