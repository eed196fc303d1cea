#pragma once

#include <string>
#include <string_view>
#include <vector>

// UTF-8 text helpers shared by the whole core. Invalid UTF-8 or code points raise the utfcpp errors
// (utf8::invalid_utf8, utf8::not_enough_room, utf8::invalid_code_point), not VelLox::Exception.
namespace VelLox::StringUtil {

std::string toUtf8(std::u32string_view text);
std::u32string toUnicode(std::string_view text);

// Byte-wise: only the letters the C locale knows change; multi-byte characters are copied unchanged.
std::string toLower(const std::string& text);

// Removes blanks, tabs, carriage returns and line feeds at both ends.
std::string trim(const std::string& text);

// Replaces `pieces` with the non-empty pieces of `text` between separators.
void split(const std::string& text, char separator, std::vector<std::string>& pieces);

bool startswith(std::string_view text, std::string_view prefix);
bool endswith(std::string_view text, std::string_view suffix);

// Replaces every non-overlapping occurrence, left to right; an empty `search` changes nothing.
void replace(std::string& text, const std::string& search, const std::string& replacement);

// Whole-value match, Perl syntax. A bad expression is reported on stderr and its error rethrown.
bool regex_match(const std::string& regex, const std::string& value);

// Natural order: numbers compare by value, letters without case or accents. Returns -1, 0 or 1.
int compareEx(std::string_view a, std::string_view b);

// Upper-cases ASCII letters and maps accented Latin-1 letters to their base letter.
char32_t foldCharacter(char32_t c);

} // namespace VelLox::StringUtil
