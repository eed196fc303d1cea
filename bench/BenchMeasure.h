#pragma once

// What the benchmarks measure with: clocks and the heap.
#include "BenchClock.h"

#include <malloc.h>

#include <cstddef>

namespace VelLox::Bench {

inline std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace VelLox::Bench
