#pragma once

#include "platform/FileEvents.h"

#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace VelLox::Test {

// FileEvents the test drives: `deliver` hands events to every live stream at once, on the calling (main)
// thread. Streams are remembered by their root and latency.
class DrivenFileEvents : public Platform::FileEvents
{
public:
    DrivenFileEvents();
    ~DrivenFileEvents() override;

    std::unique_ptr<Platform::FileEventStream> watch(const QString& root, std::chrono::milliseconds latency,
                                                     Callback callback) override;

    void deliver(const QList<Event>& events);
    // Roots of the streams alive now.
    QStringList roots() const;
    std::chrono::milliseconds lastLatency() const { return m_lastLatency; }

private:
    struct Watch;
    std::shared_ptr<std::vector<Watch*>> m_live;
    std::chrono::milliseconds m_lastLatency{0};
};

} // namespace VelLox::Test
