#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>

namespace VelLox::Gui {

// What a person reads beside a transfer's bytes: how fast it goes and how long it still takes, and,
// when no bytes move, that it waits rather than runs. Fed with the transfer's bytes as they are
// reported; asked on a timer as well, so a stall is said while nothing is reported. Main thread.
class TransferRate
{
public:
    using Clock = std::chrono::steady_clock;

    // A stall this long is said instead of a rate.
    static constexpr std::chrono::seconds s_stallAfter{3};

    void reset();
    // A new transfer (other total, or fewer bytes than before) starts its own measure.
    void sample(std::int64_t bytesDone, std::int64_t totalBytes, Clock::time_point now);
    // Empty until there is something true to say.
    QString text(Clock::time_point now) const;

private:
    struct Sample
    {
        Clock::time_point at;
        std::int64_t bytes;
    };
    std::deque<Sample> m_samples;
    std::int64_t m_total = 0;
    // When the bytes last moved.
    Clock::time_point m_lastChange{};
};

} // namespace VelLox::Gui
