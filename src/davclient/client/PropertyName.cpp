#include "davclient/client/PropertyName.h"

#include <functional>
#include <mutex>
#include <unordered_set>

namespace VelLox::DavClient {

namespace {

struct NameHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

struct NameTable
{
    std::mutex mutex;
    // Node-based: an element never moves, so the pointers handed out stay valid.
    std::unordered_set<std::string, NameHash, std::equal_to<>> names;
};

NameTable& table()
{
    static NameTable* s_table = new NameTable;
    return *s_table;
}

const std::string* intern(std::string_view name)
{
    NameTable& names = table();
    std::lock_guard lock(names.mutex);
    const auto found = names.names.find(name);
    if (found != names.names.end())
        return &*found;
    return &*names.names.emplace(name).first;
}

} // namespace

PropertyName::PropertyName()
{
    static const std::string* const s_empty = intern({});
    m_name = s_empty;
}

PropertyName::PropertyName(std::string_view name) : m_name(intern(name)) {}

} // namespace VelLox::DavClient
