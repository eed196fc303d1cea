#pragma once

#include "davclient/client/PropertyName.h"
#include "davclient/client/PropertyValue.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace VelLox::DavClient {

// The properties of one object or one listed item: a flat list of (shared name, value) pairs in the
// order they were added. A name may occur more than once (a server may repeat a property); find()
// gives the first. Objects hold a handful of properties, so a scan beats any tree or hash here.
class PropertyList
{
public:
    using value_type = std::pair<PropertyName, PropertyValue>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    std::size_t capacity() const { return m_entries.capacity(); }
    void reserve(std::size_t size) { m_entries.reserve(size); }
    void clear() { m_entries.clear(); }

    iterator find(std::string_view name);
    const_iterator find(std::string_view name) const;
    std::size_t count(std::string_view name) const;
    iterator emplace(PropertyName name, PropertyValue value);
    // Removes every entry of the name; the number removed.
    std::size_t erase(std::string_view name);
    // Removes every entry of a name that `entries` holds, in time linear in both lists.
    void eraseNames(const std::vector<value_type>& entries);

private:
    std::vector<value_type> m_entries;
};

} // namespace VelLox::DavClient
