#pragma once

#include <cstdint>
#include <string>

namespace VelLox {

struct ByteFormat
{
    std::uint64_t divisor;
    const char* unit;
};

// Bytes, KB, MB, ... EB, ended by a zero divisor.
extern const ByteFormat byteFormats[];

// A byte count shown with a binary unit, as in "1.5 KB".
class FileSize
{
public:
    explicit FileSize(unsigned long size) : m_size(size) {}

    // Picks the unit so the number shown stays below about 1024; all bits set shows as the infinity sign.
    std::string toString() const;
    std::string toString(const ByteFormat& format) const;

private:
    std::uint64_t m_size;
};

} // namespace VelLox
