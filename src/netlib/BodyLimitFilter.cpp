/*
 * Counts a body's bytes as they arrive and hands them on until the limit is passed, then throws.
 */
#include "netlib/BodyLimitFilter.h"

#include "netlib/ReplyLimitException.h"

namespace VelLox::Net {

BodyLimitFilter::BodyLimitFilter(std::uint64_t limit, Piece piece) : m_limit(limit), m_piece(std::move(piece))
{
}

size_t BodyLimitFilter::Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking)
{
    // Comparing with the room left cannot overflow, as the count never exceeds the limit. Limit
    // 10, count 8, length 5: two bytes are passed on, then it throws.
    if (length > m_limit - m_count) {
        pass(inString, static_cast<size_t>(m_limit - m_count), 0, blocking);
        m_count = m_limit;
        throw ReplyLimitException::memory(m_limit);
    }
    m_count += length;
    pass(inString, length, messageEnd, blocking);
    return 0;
}

void BodyLimitFilter::pass(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking)
{
    if (!m_piece) {
        AttachedTransformation()->Put2(inString, length, messageEnd, blocking);
        return;
    }
    // The callback gets no empty pieces and no end signal.
    if (length > 0)
        m_piece(std::string_view(reinterpret_cast<const char*>(inString), length));
}

} // namespace VelLox::Net
