#include "guilib/tasks/TransferRate.h"

#include "common/FileSize.h"

#include <QObject>

#include <algorithm>
#include <cmath>

namespace VelLox::Gui {

namespace {

// The rate is read over the last few seconds: a whole-run average would hide a slowdown for minutes.
constexpr std::chrono::seconds kWindow{5};
// Less than this of measure gives a rate that jumps about.
constexpr std::chrono::milliseconds kLeastMeasure{1000};

double seconds(TransferRate::Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

QString bytesText(double bytes)
{
    return QString::fromStdString(FileSize(static_cast<unsigned long>(std::max(bytes, 0.0))).toString());
}

QString timeLeftText(double secondsLeft)
{
    const auto total = static_cast<long long>(std::ceil(secondsLeft));
    if (total < 60)
        return QObject::tr("about %1 s left").arg(std::max(total, 1LL));
    const long long minutes = (total + 30) / 60;
    if (minutes < 60)
        return QObject::tr("about %1 min left").arg(minutes);
    return QObject::tr("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

void TransferRate::reset()
{
    m_samples.clear();
    m_total = 0;
    m_lastChange = {};
}

void TransferRate::sample(std::int64_t bytesDone, std::int64_t totalBytes, Clock::time_point now)
{
    if (totalBytes != m_total || (!m_samples.empty() && bytesDone < m_samples.back().bytes)) {
        reset();
        m_total = totalBytes;
    }
    if (m_samples.empty() || bytesDone != m_samples.back().bytes)
        m_lastChange = now;
    m_samples.push_back({now, bytesDone});
    while (m_samples.size() > 2 && now - m_samples[1].at >= kWindow)
        m_samples.pop_front();
}

QString TransferRate::text(Clock::time_point now) const
{
    if (m_samples.empty() || m_total <= 0)
        return {};
    const Sample& last = m_samples.back();
    const auto still = now - m_lastChange;
    if (last.bytes >= m_total)
        // An upload's last bytes are out; the server still stores them before it answers.
        return still >= s_stallAfter ? QObject::tr("all sent, waiting for the server for %1 s")
                                           .arg(static_cast<long long>(seconds(still)))
                                     : QString();
    if (still >= s_stallAfter)
        return QObject::tr("no data for %1 s, waiting for the server")
            .arg(static_cast<long long>(seconds(still)));
    // Measured up to now, so a rate falls while the bytes hold still.
    const Sample& first = m_samples.front();
    const auto measured = now - first.at;
    if (measured < kLeastMeasure || last.bytes <= first.bytes)
        return {};
    const double rate = static_cast<double>(last.bytes - first.bytes) / seconds(measured);
    return QObject::tr("%1/s, %2")
        .arg(bytesText(rate), timeLeftText(static_cast<double>(m_total - last.bytes) / rate));
}

} // namespace VelLox::Gui
