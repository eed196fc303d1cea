#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace CryptoPP {
class Source;
}

namespace VelLox::DavClient {

// A reply body handed out in pieces of up to 64 KiB as it is read from the connection (inflated when
// it came compressed), so a reader of the body never holds more than a piece of it.
class BodyPieces
{
public:
    static constexpr std::size_t s_pieceSize = 64 * 1024;

    // Takes the body source of a reply (see HttpClientResponse::getBodySource); an empty one is an empty
    // body. More than `limit` bytes after decoding raise Net::ReplyLimitException: the source itself is
    // unlimited, as it also serves bodies streamed to a file.
    BodyPieces(std::shared_ptr<CryptoPP::Source> source, std::uint64_t limit);
    ~BodyPieces();
    BodyPieces(const BodyPieces&) = delete;
    BodyPieces& operator=(const BodyPieces&) = delete;

    // Copies the next bytes of the body into `buffer`; 0 at its end. Raises what the body source raises.
    std::size_t read(char* buffer, std::size_t capacity);
    // Reads the rest of the body (within the limit) and drops it, so the connection can serve the next
    // request.
    void drain();

private:
    // Pumps the source until a piece is pending or the body has ended.
    void fill();

    std::shared_ptr<CryptoPP::Source> m_source;
    std::string m_pending;
    std::size_t m_offset = 0;
    std::uint64_t m_limit;
    std::uint64_t m_total = 0;
    bool m_ended = false;
};

} // namespace VelLox::DavClient
