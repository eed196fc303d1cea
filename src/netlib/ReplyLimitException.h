#pragma once

#include "common/Exception.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace VelLox::Net {

// A reply went past one of its limits (ReplyLimits); the text names the limit.
class ReplyLimitException : public VelLox::Exception
{
public:
    enum class Limit { Memory, LowSpeed };

    static ReplyLimitException memory(std::uint64_t bytes);
    // A reply read into memory used more distinct names (of elements, attributes, namespaces) than a
    // reader keeps: of the kind Memory too.
    static ReplyLimitException names(std::size_t count);
    static ReplyLimitException lowSpeed(std::uint64_t bytesPerSecond, std::chrono::milliseconds time);

    Limit getLimit() const { return m_limit; }

private:
    ReplyLimitException(Limit limit, const std::string& text);

    Limit m_limit;
};

} // namespace VelLox::Net
