#pragma once

#include "common/Logger.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace VelLox::Fuzz {

// Malformed input is logged as warnings; thousands of runs a second would drown the fuzzer's own output.
inline void quietLog()
{
    StaticLog::setThreshold(StaticLog::LOGKEY_DEFAULT, ILogger::NO_LOG);
}

inline std::string text(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace VelLox::Fuzz
