/*
 * Measures one body's transfer rate over successive windows and raises once a finished window was
 * too slow.
 */
#include "netlib/LowSpeedMeter.h"

#include "netlib/ReplyLimitException.h"

namespace VelLox::Net {

LowSpeedMeter::LowSpeedMeter(std::uint64_t bytesPerSecond, std::chrono::milliseconds window)
    : m_bytesPerSecond(bytesPerSecond), m_window(window)
{
}

void LowSpeedMeter::add(std::size_t bytes)
{
    if (m_bytesPerSecond == 0 || m_window.count() <= 0)
        return;
    m_bytes += bytes;
    const auto now = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_windowStart);
    if (elapsed < m_window)
        return;
    // Multiplying both sides avoids a division that would truncate. With 1000 bytes per second,
    // 20000 bytes in 30000 ms give 20000000 < 30000000, so it raises.
    if (m_bytes * 1000 < m_bytesPerSecond * static_cast<std::uint64_t>(elapsed.count()))
        failStalled();
    m_windowStart = now;
    m_bytes = 0;
}

void LowSpeedMeter::failStalled() const
{
    throw ReplyLimitException::lowSpeed(m_bytesPerSecond, m_window);
}

} // namespace VelLox::Net
