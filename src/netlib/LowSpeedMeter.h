#pragma once

#include <chrono>
#include <cstdint>

namespace VelLox::Net {

// The low-speed limit of one reply body, as curl's --speed-limit and --speed-time: a body that delivers
// fewer than `bytesPerSecond` over a whole window of `window` fails. A rate or window of 0 turns it off.
class LowSpeedMeter
{
public:
    using Clock = std::chrono::steady_clock;

    LowSpeedMeter(std::uint64_t bytesPerSecond, std::chrono::milliseconds window);

    // The window, or `otherwise` when the limit is off.
    std::chrono::milliseconds window(std::chrono::milliseconds otherwise) const
    {
        return m_bytesPerSecond > 0 && m_window.count() > 0 ? m_window : otherwise;
    }
    // Counts bytes that arrived; raises ReplyLimitException (low speed) when the window that just ended was
    // below the rate.
    void add(std::size_t bytes);
    // A wait for the next bytes that ran out after a whole window: raises ReplyLimitException (low speed).
    [[noreturn]] void failStalled() const;

private:
    std::uint64_t m_bytesPerSecond;
    std::chrono::milliseconds m_window;
    Clock::time_point m_windowStart = Clock::now();
    std::uint64_t m_bytes = 0;
};

} // namespace VelLox::Net
