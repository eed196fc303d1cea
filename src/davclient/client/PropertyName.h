#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VelLox::DavClient {

// A qualified property name ("DAV:/getetag"). A name is kept once for the process in a table that every
// cached object and every reply shares, so a name costs a pointer per use. Table names are never
// released: the names the client's own code makes go in (a finite set), and so do names first read from
// a server's reply until s_replyNameLimit of those are in; a reply name past that is a name of its own,
// reference counted and shared by the objects of the reply that read it, so a server that invents names
// cannot grow the table without end.
class PropertyName
{
public:
    // The most names that replies may add to the table.
    static constexpr std::size_t s_replyNameLimit = 4096;

    PropertyName() noexcept;
    // Any thread. The name goes into the table.
    PropertyName(std::string_view name);
    PropertyName(const std::string& name) : PropertyName(std::string_view(name)) {}
    PropertyName(const char* name) : PropertyName(std::string_view(name)) {}
    PropertyName(const PropertyName& other) noexcept : m_name(other.m_name) { retain(); }
    PropertyName(PropertyName&& other) noexcept;
    PropertyName& operator=(const PropertyName& other) noexcept;
    PropertyName& operator=(PropertyName&& other) noexcept;
    ~PropertyName() { release(); }

    // A name read from a server's reply (any thread): the table's entry, a new entry while replies have
    // added fewer than s_replyNameLimit names, otherwise a name of its own.
    static PropertyName fromReply(std::string_view name);
    // The names in the table (for the limit's tests and diagnostics).
    static std::size_t tableSize();

    const std::string& str() const
    {
        return isOwned() ? ownedText() : *reinterpret_cast<const std::string*>(m_name);
    }
    operator const std::string&() const { return str(); }
    // Whether the name is a table entry.
    bool isShared() const { return !isOwned(); }

    // Two table entries are equal only as the same entry; a name of its own is compared by its text.
    bool operator==(const PropertyName& other) const
    {
        return m_name == other.m_name || ((isOwned() || other.isOwned()) && str() == other.str());
    }
    bool operator==(std::string_view other) const { return str() == other; }
    bool operator==(const std::string& other) const { return str() == other; }
    bool operator==(const char* other) const { return str() == other; }
    bool operator<(const PropertyName& other) const { return str() < other.str(); }

private:
    static constexpr std::uintptr_t s_ownedBit = 1;
    struct Owned;

    explicit PropertyName(Owned* owned) noexcept;
    bool isOwned() const { return (m_name & s_ownedBit) != 0; }
    void retain() const noexcept
    {
        if (isOwned())
            retainOwned();
    }
    void release() noexcept
    {
        if (isOwned())
            releaseOwned();
    }
    const std::string& ownedText() const;
    void retainOwned() const noexcept;
    void releaseOwned() noexcept;

    // A table entry's std::string, or an Owned block with the low bit set.
    std::uintptr_t m_name;
};

} // namespace VelLox::DavClient
