#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VelLox::Net {

// The Base32 alphabet of RFC 4648.
extern const std::string b32Alphabet;

// Decodes Base32 text (either letter case); characters outside the alphabet, "=" included, are skipped
// and bits left over at the end are dropped.
std::vector<std::uint8_t> decodeBase32(const std::string& text);

// Shared secrets of time-based one-time codes: 160 bits shown as 32 upper-case Base32 characters.
// The client never computes a code itself; the server checks them.
class TOTPGenerator
{
public:
    // A new secret from a cryptographic random source.
    static std::string generateSecret();
    // Whether a typed secret is Base32 text of 1 to 20 bytes. Never raises.
    static bool isValidSecret(const std::string& secret);
};

} // namespace VelLox::Net
