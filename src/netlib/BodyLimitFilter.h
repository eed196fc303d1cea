#pragma once

#include <cryptopp/filters.h>

#include <cstdint>
#include <functional>
#include <string_view>

namespace VelLox::Net {

// The end of a reply body's decoding chain when the body is read into memory: counts what arrives and
// raises ReplyLimitException (memory) once more than the limit has come, after passing on the part up to
// the limit. Passes the bytes to the piece callback when one is given, otherwise to its attachment.
class BodyLimitFilter : public CryptoPP::Bufferless<CryptoPP::Filter>
{
public:
    using Piece = std::function<void(std::string_view)>;

    explicit BodyLimitFilter(std::uint64_t limit, Piece piece = {});

    size_t Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking) override;

private:
    void pass(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking);

    std::uint64_t m_limit;
    std::uint64_t m_count = 0;
    Piece m_piece;
};

} // namespace VelLox::Net
