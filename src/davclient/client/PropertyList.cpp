/*
 * Keeps properties as name and value pairs in one vector, in the order they were added, and finds
 * them by linear search. Nothing here enforces unique names: emplace() appends without looking, so
 * a caller that wants one value per name has to erase the old one first.
 */
#include "davclient/client/PropertyList.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace VelLox::DavClient {

// With duplicates the earliest entry is found; without a match the result is the end iterator.
PropertyList::iterator PropertyList::find(std::string_view name)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const value_type& entry) { return entry.first == name; });
}

PropertyList::const_iterator PropertyList::find(std::string_view name) const
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const value_type& entry) { return entry.first == name; });
}

std::size_t PropertyList::count(std::string_view name) const
{
    return static_cast<std::size_t>(std::count_if(
        m_entries.begin(), m_entries.end(), [&](const value_type& entry) { return entry.first == name; }));
}

// Appending can move the storage, which invalidates iterators and references taken earlier.
PropertyList::iterator PropertyList::emplace(PropertyName name, PropertyValue value)
{
    m_entries.emplace_back(name, std::move(value));
    return m_entries.end() - 1;
}

std::size_t PropertyList::erase(std::string_view name)
{
    // Kept entries close up in order and `first` marks their new end: erasing "a" from a, b, a
    // leaves b, with 2 removed. The count is taken before erase() invalidates `first`.
    const auto first = std::remove_if(m_entries.begin(), m_entries.end(),
                                      [&](const value_type& entry) { return entry.first == name; });
    const auto removed = static_cast<std::size_t>(m_entries.end() - first);
    m_entries.erase(first, m_entries.end());
    return removed;
}

void PropertyList::eraseNames(const std::vector<value_type>& entries)
{
    if (m_entries.empty() || entries.empty())
        return;
    // A handful of names each is compared pair by pair (shared names by address); a reply with many
    // gets a set, so that it cannot cost a product.
    constexpr std::size_t s_compared = 4096;
    // 64 names against 64 entries make exactly 4096 and are still compared in pairs; 65 against 64
    // make 4160 and use the set.
    if (entries.size() * m_entries.size() <= s_compared) {
        std::erase_if(m_entries, [&](const value_type& entry) {
            return std::any_of(entries.begin(), entries.end(),
                               [&](const value_type& other) { return other.first == entry.first; });
        });
        return;
    }
    // Holds views of the names, not copies, so `entries` must stay unchanged while the set is in
    // use.
    std::unordered_set<std::string_view> names;
    names.reserve(entries.size());
    for (const auto& [name, value] : entries)
        names.insert(name.str());
    std::erase_if(m_entries, [&](const value_type& entry) { return names.count(entry.first.str()) != 0; });
}

} // namespace VelLox::DavClient
