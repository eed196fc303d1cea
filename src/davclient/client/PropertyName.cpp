/*
 * Packs a property name into one word: the address of a string in a process-wide table, or of a
 * counted block with the low bit set. Lookups and additions run under the table's mutex, while
 * copying or dropping a name needs no table lock, because table strings are not erased.
 * fromReply() falls back to a counted block once replies have used up their share of the table.
 */
#include "davclient/client/PropertyName.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace VelLox::DavClient {

struct PropertyName::Owned
{
    explicit Owned(std::string_view name) : text(name) {}

    std::string text;
    std::atomic<std::size_t> references{1};
};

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
    // Counts what fromReply() added; names added through intern() leave it alone, so tableSize()
    // can exceed s_replyNameLimit.
    std::size_t fromReplies = 0;
};

NameTable& table()
{
    // Not deleted, so names held by other static objects stay readable while the process ends.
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

std::uintptr_t bitsOf(const std::string* name)
{
    return reinterpret_cast<std::uintptr_t>(name);
}

std::uintptr_t emptyName()
{
    static const std::uintptr_t s_empty = bitsOf(intern({}));
    return s_empty;
}

} // namespace

PropertyName::PropertyName() noexcept : m_name(emptyName()) {}

PropertyName::PropertyName(std::string_view name) : m_name(bitsOf(intern(name))) {}

// Takes over the reference that Owned starts with, hence no retain(). The low bit is free because
// the block's alignment is above one.
PropertyName::PropertyName(Owned* owned) noexcept
    : m_name(reinterpret_cast<std::uintptr_t>(owned) | s_ownedBit)
{
}

PropertyName::PropertyName(PropertyName&& other) noexcept : m_name(std::exchange(other.m_name, emptyName()))
{
}

PropertyName& PropertyName::operator=(const PropertyName& other) noexcept
{
    // Retaining comes first: on self-assignment of a block with count 1, releasing first would
    // delete it; this way the count goes 1, 2, 1.
    other.retain();
    release();
    m_name = other.m_name;
    return *this;
}

PropertyName& PropertyName::operator=(PropertyName&& other) noexcept
{
    if (this != &other) {
        release();
        m_name = std::exchange(other.m_name, emptyName());
    }
    return *this;
}

PropertyName PropertyName::fromReply(std::string_view name)
{
    {
        NameTable& names = table();
        std::lock_guard lock(names.mutex);
        auto found = names.names.find(name);
        if (found == names.names.end() && names.fromReplies < s_replyNameLimit) {
            found = names.names.emplace(name).first;
            ++names.fromReplies;
        }
        if (found != names.names.end()) {
            // Starts as the empty table entry, so overwriting m_name loses no reference.
            PropertyName shared;
            shared.m_name = bitsOf(&*found);
            return shared;
        }
    }
    // Two calls with the same text give two blocks, which is why operator== compares text for
    // owned names.
    return PropertyName(new Owned(name));
}

std::size_t PropertyName::tableSize()
{
    NameTable& names = table();
    std::lock_guard lock(names.mutex);
    return names.names.size();
}

const std::string& PropertyName::ownedText() const
{
    return reinterpret_cast<const Owned*>(m_name & ~s_ownedBit)->text;
}

void PropertyName::retainOwned() const noexcept
{
    reinterpret_cast<Owned*>(m_name & ~s_ownedBit)->references.fetch_add(1, std::memory_order_relaxed);
}

void PropertyName::releaseOwned() noexcept
{
    auto* owned = reinterpret_cast<Owned*>(m_name & ~s_ownedBit);
    // The thread that takes the count from 1 to 0 must see the other threads' uses finished before
    // it deletes, hence acquire and release.
    if (owned->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete owned;
}

} // namespace VelLox::DavClient
