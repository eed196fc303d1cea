/*
 * Turns the push style of a Crypto++ source into reads on demand. read() hands out pending bytes
 * and, once they are used up, has fill() pump the source, whose sink appends to the same string.
 */
#include "davclient/client/BodyPieces.h"

#include "netlib/ReplyLimitException.h"

#include <cryptopp/filters.h>

#include <algorithm>
#include <cstring>

namespace VelLox::DavClient {

namespace {

// The end of the source's chain: what it delivers waits in the pending text.
class PendingSink : public CryptoPP::Bufferless<CryptoPP::Sink>
{
public:
    explicit PendingSink(std::string& pending) : m_pending(pending) {}

    size_t Put2(const CryptoPP::byte* data, size_t length, int, bool) override
    {
        // Data is copied because the pointer is valid only during the call; returning 0 tells
        // Crypto++ that nothing was left unprocessed.
        m_pending.append(reinterpret_cast<const char*>(data), length);
        return 0;
    }

private:
    std::string& m_pending;
};

} // namespace

BodyPieces::BodyPieces(std::shared_ptr<CryptoPP::Source> source, std::uint64_t limit)
    : m_source(std::move(source)), m_limit(limit)
{
    // The source takes ownership of the sink, which refers to m_pending and so must not be used
    // after this object is gone.
    if (m_source)
        m_source->Attach(new PendingSink(m_pending));
    else
        m_ended = true;
    m_pending.reserve(s_pieceSize * 2);
}

BodyPieces::~BodyPieces() = default;

void BodyPieces::fill()
{
    while (!m_ended && m_pending.size() - m_offset < s_pieceSize) {
        const std::size_t before = m_pending.size();
        if (m_source->SourceExhausted()) {
            // Ends the message: a decompressor hands out what it still holds.
            m_ended = true;
            m_source->PumpAll();
        } else
            m_source->Pump(s_pieceSize);
        m_total += m_pending.size() - before;
        // Checked after each pump on decoded bytes: with a limit of 100, a body of 100 passes and
        // 101 raises.
        if (m_total > m_limit)
            throw Net::ReplyLimitException::memory(m_limit);
    }
}

std::size_t BodyPieces::read(char* buffer, std::size_t capacity)
{
    if (m_offset == m_pending.size()) {
        m_pending.clear();
        m_offset = 0;
        fill();
    }
    // With 100000 bytes pending and a capacity of 80000, the first read gives 65536 and the second
    // 34464; only the third pumps again.
    const std::size_t size = std::min({capacity, m_pending.size() - m_offset, s_pieceSize});
    std::memcpy(buffer, m_pending.data() + m_offset, size);
    m_offset += size;
    return size;
}

void BodyPieces::drain()
{
    do {
        m_pending.clear();
        m_offset = 0;
        fill();
    } while (!m_pending.empty());
}

} // namespace VelLox::DavClient
