#pragma once

#include <QDateTime>

#include <chrono>
#include <thread>

namespace VelLox::Test {

// A test that compares with today's date sees two days if midnight passes while it runs: near midnight it
// starts after it. `margin` is more than such a test takes on a loaded machine.
inline void startAwayFromMidnight(std::chrono::seconds margin = std::chrono::seconds(120))
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 left = now.secsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
    if (left >= 0 && left < margin.count())
        std::this_thread::sleep_for(std::chrono::seconds(left + 1));
}

} // namespace VelLox::Test
