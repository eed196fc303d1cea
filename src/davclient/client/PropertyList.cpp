#include "davclient/client/PropertyList.h"

#include <algorithm>

namespace VelLox::DavClient {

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

PropertyList::iterator PropertyList::emplace(PropertyName name, PropertyValue value)
{
    m_entries.emplace_back(name, std::move(value));
    return m_entries.end() - 1;
}

std::size_t PropertyList::erase(std::string_view name)
{
    const auto first = std::remove_if(m_entries.begin(), m_entries.end(),
                                      [&](const value_type& entry) { return entry.first == name; });
    const auto removed = static_cast<std::size_t>(m_entries.end() - first);
    m_entries.erase(first, m_entries.end());
    return removed;
}

} // namespace VelLox::DavClient
