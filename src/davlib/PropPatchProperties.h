#pragma once

#include "common/IStructuredSerializable.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace VelLox::Properties {

// A change set of properties for one PROPPATCH: texts to set, XML values to set and names to remove, each
// keyed by qualified name. Copies share the XML objects, which must stay unchanged until the body is built.
class PropPatchProperties
{
public:
    using StringProps = std::multimap<std::string, std::string>;
    using XmlProps = std::map<std::string, std::shared_ptr<const IStructuredSerializable>>;
    using RemoveProps = std::set<std::string>;

    // Setting a name twice keeps both entries, in the order set.
    void setString(const std::string& name, const std::string& value);
    bool hasString(const std::string& name) const;
    // The earliest value set for the name; empty when there is none.
    std::string getString(const std::string& name) const;
    void eraseString(const std::string& name);

    void setXml(const std::string& name, const std::shared_ptr<const IStructuredSerializable>& object);
    void removeProp(const std::string& name);

    bool isEmpty() const;
    void clear();

    const StringProps& get_stringProps() const { return m_stringProps; }
    const XmlProps& get_xmlProps() const { return m_xmlProps; }
    const RemoveProps& get_removeProps() const { return m_removeProps; }

private:
    StringProps m_stringProps;
    XmlProps m_xmlProps;
    RemoveProps m_removeProps;
};

} // namespace VelLox::Properties
