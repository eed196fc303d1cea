#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VelLox::Net {

// Cuts a text in two at the first separator outside double quotes; both halves are trimmed. Without such
// a separator: the whole text, untrimmed, and an empty string. Quotes and backslashes stay in the pieces.
std::pair<std::string, std::string> split(std::string_view text, char separator);

// A header value that is a comma-separated list of items, each with an optional value and
// semicolon-separated parameters ("gzip, identity", a Digest challenge, the login-response headers).
// Item and parameter names are lower-cased; values keep their case.
class HeaderListTokenizer
{
public:
    struct HeaderItemValue
    {
        std::string value;
        std::map<std::string, std::string> parameters;

        void addParameter(const std::string& name, const std::string& parameterValue);
    };

    // Raises VelLox::Exception "Badly formed token: ..." when a double quote is not closed.
    explicit HeaderListTokenizer(const std::string& value);

    // The item's value; a shared empty string when the item is absent.
    const std::string& getValue(const std::string& name) const;
    bool contains(const std::string& name) const;
    // The item, or null when absent.
    const HeaderItemValue* getItem(const std::string& name) const;
    const std::vector<std::string>& orderedKeys() const { return m_orderedKeys; }

private:
    std::map<std::string, HeaderItemValue> m_items;
    std::vector<std::string> m_orderedKeys;
};

} // namespace VelLox::Net
