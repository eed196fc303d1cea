/*
 * Parses a header value made of comma-separated items, each a name=value with optional parameters
 * after semicolons, and answers lookups by name. The constructor does all the parsing, cutting
 * each item with split; lookups then just search the map. Names are lowered both when stored and
 * when looked up, so their case does not matter.
 */
#include "netlib/HeaderListTokenizer.h"

#include "common/StringUtil.h"
#include "common/Tokenizer.h"

namespace VelLox::Net {

// Cuts at the first separator outside double quotes: "x;y";q=1 is cut at the second semicolon. A
// backslash escapes the next character inside quotes only. Without a separator the whole text
// comes back untrimmed, with an empty second part.
std::pair<std::string, std::string> split(std::string_view text, char separator)
{
    bool inQuotes = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (escaped) {
            escaped = false;
        } else if (!inQuotes && c == separator) {
            return {StringUtil::trim(std::string(text.substr(0, i))),
                    StringUtil::trim(std::string(text.substr(i + 1)))};
        } else if (inQuotes && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        }
    }
    return {std::string(text), std::string()};
}

void HeaderListTokenizer::HeaderItemValue::addParameter(const std::string& name,
                                                        const std::string& parameterValue)
{
    parameters[StringUtil::toLower(name)] = parameterValue;
}

HeaderListTokenizer::HeaderListTokenizer(const std::string& value)
{
    const Tokenizer items(value, ",");
    for (int i = 0; i < items.size(); ++i) {
        const auto [head, parameterText] = split(items[i], ';');
        if (head.empty())
            continue;
        const auto [name, itemValue] = split(head, '=');
        const std::string key = StringUtil::toLower(name);
        // A repeated name reuses its entry, so the last item wins and the earlier parameters are
        // dropped; m_orderedKeys still gets the key once per item.
        HeaderItemValue& item = m_items[key];
        item.value = itemValue;
        item.parameters.clear();
        m_orderedKeys.push_back(key);

        const Tokenizer parameters(parameterText, ";");
        for (int p = 0; p < parameters.size(); ++p) {
            const auto [parameterName, parameterValue] = split(parameters[p], '=');
            item.addParameter(parameterName, parameterValue);
        }
    }
}

const std::string& HeaderListTokenizer::getValue(const std::string& name) const
{
    // Static, so the returned reference stays valid. A missing name and an empty value look alike
    // here; contains tells them apart.
    static const std::string kEmpty;
    const HeaderItemValue* item = getItem(name);
    return item ? item->value : kEmpty;
}

bool HeaderListTokenizer::contains(const std::string& name) const
{
    return getItem(name) != nullptr;
}

const HeaderListTokenizer::HeaderItemValue* HeaderListTokenizer::getItem(const std::string& name) const
{
    const auto it = m_items.find(StringUtil::toLower(name));
    return it == m_items.end() ? nullptr : &it->second;
}

} // namespace VelLox::Net
