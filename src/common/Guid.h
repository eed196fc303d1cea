#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace VelLox {

// A random (version 4) UUID, made fresh at construction.
class Guid
{
public:
    Guid();

    // 36 characters: upper-case hex digits in groups of 8-4-4-4-12 separated by "-".
    std::string str8() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace VelLox
