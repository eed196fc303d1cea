#pragma once

#include <cstdint>

namespace VelLox::Gui {

// One progress event on its way to the main thread. `task` only tells which task reported: it is compared,
// never followed.
struct TaskProgressRange
{
    static TaskProgressRange createWithTask(const void* task, std::int64_t progress, std::int64_t range)
    {
        return TaskProgressRange{task, progress, range};
    }

    const void* task = nullptr;
    std::int64_t progress = 0;
    std::int64_t range = 0;
};

} // namespace VelLox::Gui
