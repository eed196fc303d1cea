#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace VelLox::DavClient {

// What malloc takes for a block of `size` bytes (glibc on 64 bits: a size word added, rounded up to 16,
// at least 32); nothing for no block. An estimate for the limits of a reply, not an exact figure.
constexpr std::size_t heapBlock(std::size_t size)
{
    return size == 0 ? 0 : std::max<std::size_t>(32, (size + 8 + 15) & ~std::size_t(15));
}

// The heap a string's text takes: none while it fits the string's own buffer.
inline std::size_t heapBlock(const std::string& text)
{
    return text.capacity() > std::string().capacity() ? heapBlock(text.capacity() + 1) : 0;
}

} // namespace VelLox::DavClient
