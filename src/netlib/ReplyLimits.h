#pragma once

#include <chrono>
#include <cstdint>

namespace VelLox::Net {

// What a reply may cost: a server is outside input, and a broken or hostile one must cost an error
// message, never the machine's memory or a worker that waits for ever. The defaults never cut a real reply.
struct ReplyLimits
{
    // Largest body read into memory (text, XML, a body sink), counted after content decoding so that a
    // compressed body stops at the limit too. Bodies streamed elsewhere (a file) are not limited.
    std::uint64_t memoryBytes = 1ULL << 30;
    // The part of an error reply's body kept as the error's text.
    std::size_t errorTextBytes = 65536;
    // A body that delivers fewer than `lowSpeedBytesPerSecond` over a whole `lowSpeedTime` fails (0: off).
    std::uint64_t lowSpeedBytesPerSecond = 1024;
    std::chrono::milliseconds lowSpeedTime{120000};
};

} // namespace VelLox::Net
