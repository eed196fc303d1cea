/*
 * Builds the exceptions for a reply that went past a limit; each static function pairs a Limit
 * kind with a text holding the limit's value, and the private constructor keeps other code from
 * pairing them differently.
 */
#include "netlib/ReplyLimitException.h"

#include <fmt/format.h>

namespace VelLox::Net {

ReplyLimitException::ReplyLimitException(Limit limit, const std::string& text)
    : VelLox::Exception(text), m_limit(limit)
{
}

ReplyLimitException ReplyLimitException::memory(std::uint64_t bytes)
{
    return {Limit::Memory, fmt::format("The server's reply is larger than the limit of {} bytes", bytes)};
}

ReplyLimitException ReplyLimitException::names(std::size_t count)
{
    return {Limit::Memory,
            fmt::format("The server's reply uses more than the limit of {} distinct names", count)};
}

ReplyLimitException ReplyLimitException::lowSpeed(std::uint64_t bytesPerSecond,
                                                  std::chrono::milliseconds time)
{
    // With 1024 and 120000 ms the text ends "1024 bytes/s for 120000 ms".
    return {Limit::LowSpeed,
            fmt::format("The server's reply came slower than the low-speed limit of {} bytes/s for {} ms",
                        bytesPerSecond, time.count())};
}

} // namespace VelLox::Net
