/*
 * Gathers the property changes for a later request in three independent containers. Nothing checks
 * one against another, so a name can be both set and marked for removal at once; a caller who
 * changes its mind about a text must call eraseString itself.
 */
#include "davlib/PropPatchProperties.h"

namespace VelLox::Properties {

void PropPatchProperties::setString(const std::string& name, const std::string& value)
{
    // A multimap inserts after the entries of an equal key, which keeps the order of setting.
    m_stringProps.emplace(name, value);
}

bool PropPatchProperties::hasString(const std::string& name) const
{
    return m_stringProps.find(name) != m_stringProps.end();
}

std::string PropPatchProperties::getString(const std::string& name) const
{
    // For a repeated key, find may return whichever entry it likes; lower_bound gives the
    // earliest. After setting "a" then "b" under one name, the result is "a".
    const auto found = m_stringProps.lower_bound(name);
    if (found == m_stringProps.end() || found->first != name)
        return {};
    return found->second;
}

void PropPatchProperties::eraseString(const std::string& name)
{
    m_stringProps.erase(name);
}

void PropPatchProperties::setXml(const std::string& name,
                                 const std::shared_ptr<const IStructuredSerializable>& object)
{
    m_xmlProps[name] = object;
}

void PropPatchProperties::removeProp(const std::string& name)
{
    m_removeProps.insert(name);
}

bool PropPatchProperties::isEmpty() const
{
    return m_stringProps.empty() && m_xmlProps.empty() && m_removeProps.empty();
}

void PropPatchProperties::clear()
{
    m_stringProps.clear();
    m_xmlProps.clear();
    m_removeProps.clear();
}

} // namespace VelLox::Properties
