#pragma once

// What the benchmarks measure with.
#include <malloc.h>
#include <time.h>

#include <cstddef>

namespace VelLox::Bench {

// Processor time of this thread: the machine may be busy with other work, which wall time would count.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

inline std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace VelLox::Bench
