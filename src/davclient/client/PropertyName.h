#pragma once

#include <string>
#include <string_view>

namespace VelLox::DavClient {

// A qualified property name ("DAV:/getetag") kept once for the process: every cached object and every
// reply shares the one copy, so a name costs a pointer per use. Names are never released; a server
// that invents a new name for every object grows the table by that name once.
class PropertyName
{
public:
    PropertyName();
    // Any thread.
    PropertyName(std::string_view name);
    PropertyName(const std::string& name) : PropertyName(std::string_view(name)) {}
    PropertyName(const char* name) : PropertyName(std::string_view(name)) {}

    const std::string& str() const { return *m_name; }
    operator const std::string&() const { return *m_name; }

    bool operator==(const PropertyName& other) const { return m_name == other.m_name; }
    bool operator==(std::string_view other) const { return *m_name == other; }
    bool operator==(const std::string& other) const { return *m_name == other; }
    bool operator==(const char* other) const { return *m_name == other; }
    bool operator<(const PropertyName& other) const { return *m_name < *other.m_name; }

private:
    const std::string* m_name;
};

} // namespace VelLox::DavClient
