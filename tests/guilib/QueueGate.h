#pragma once

#include "common/FunctionTask.h"
#include "guilib/bridge/GuiDavClient.h"

#include <chrono>
#include <future>
#include <memory>
#include <utility>

namespace VelLox::Test {

// Holds the connection's job queue until released: what is queued meanwhile waits behind it.
class QueueGate
{
public:
    explicit QueueGate(Gui::GuiDavClient& connection)
    {
        connection.startTask(std::make_shared<FunctionTask>(
            [opened = m_opened](std::stop_token) { opened.wait_for(std::chrono::seconds(60)); }));
    }
    ~QueueGate() { release(); }
    void release()
    {
        if (!std::exchange(m_released, true))
            m_promise.set_value();
    }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_opened = m_promise.get_future().share();
    bool m_released = false;
};

} // namespace VelLox::Test
