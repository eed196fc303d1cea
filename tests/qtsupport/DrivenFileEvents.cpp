/*
 * Keeps a shared list of live streams: a stream enters itself when built and leaves when
 * destroyed, and deliver calls the callbacks of those still on the list.
 */
#include "qtsupport/DrivenFileEvents.h"

#include <algorithm>

namespace VelLox::Test {

struct DrivenFileEvents::Watch : Platform::FileEventStream
{
    Watch(std::shared_ptr<std::vector<Watch*>> live, QString root, Callback callback)
        : live(std::move(live)), root(std::move(root)), callback(std::move(callback))
    {
        this->live->push_back(this);
    }
    ~Watch() override { live->erase(std::find(live->begin(), live->end(), this)); }

    // Shared ownership keeps the list valid for a stream that outlives the DrivenFileEvents that
    // made it.
    std::shared_ptr<std::vector<Watch*>> live;
    QString root;
    Callback callback;
};

DrivenFileEvents::DrivenFileEvents() : m_live(std::make_shared<std::vector<Watch*>>()) {}

DrivenFileEvents::~DrivenFileEvents() = default;

std::unique_ptr<Platform::FileEventStream>
DrivenFileEvents::watch(const QString& root, std::chrono::milliseconds latency, Callback callback)
{
    m_lastLatency = latency;
    return std::make_unique<Watch>(m_live, root, std::move(callback));
}

void DrivenFileEvents::deliver(const QList<Event>& events)
{
    // A callback may destroy streams or start new ones, which changes the real list, so the loop
    // walks a copy and looks each pointer up first: if A's callback destroys B, B is skipped.
    const auto live = *m_live;
    for (Watch* watch : live)
        if (std::find(m_live->begin(), m_live->end(), watch) != m_live->end())
            watch->callback(events);
}

QStringList DrivenFileEvents::roots() const
{
    QStringList roots;
    for (const Watch* watch : *m_live)
        roots << watch->root;
    return roots;
}

} // namespace VelLox::Test
