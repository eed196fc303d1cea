#pragma once

#include "netlib/TransferMonitor.h"

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VelLox::Net {

class TimedTcpStream;

// A request body read from a local file and sent over plain TCP with sendfile: the kernel hands the file's
// pages to the socket, where a read into the body buffer and a send from it copied every byte twice and
// kept the sender behind a server that takes the bytes as fast as they come. Chunked like any other
// streamed body, but in chunks of s_chunkSize, each chunk's length read from the file as it is when the
// chunk begins: a file that grows while it is sent goes out whole, and one that shrinks under a chunk
// fails the write, so the server never sees a complete body that is not the file.
class FileBodySender : public TransferInfo
{
public:
    static constexpr std::uint64_t s_chunkSize = 4 * 1024 * 1024;

    // Opens the file; false with `ec` when it cannot be opened, false alone when it is not a plain file
    // (the caller then reads it as any other source).
    bool open(const std::string& path, TransferMonitor* monitor, boost::system::error_code& ec);
    ~FileBodySender() override;

    // Sends the next chunk: `framing` (what is owed before it, such as the line break closing the chunk
    // before) and its size line, then its bytes, with blocking writes that honour the stream's time limit
    // and interrupt. Returns the bytes written, framing included, and sets `last` when the file had no
    // more bytes: then only `framing` went out and the caller ends the body.
    std::size_t sendChunk(TimedTcpStream& stream, std::string_view framing, bool& last,
                          boost::system::error_code& ec);

    std::uint64_t getBytesTransferred() const override { return m_offset; }

private:
    // Moves `length` bytes of the file from m_offset; copies through a buffer where the file system does
    // not offer sendfile.
    void sendRange(TimedTcpStream& stream, std::uint64_t length, boost::system::error_code& ec);
    void copyRange(TimedTcpStream& stream, std::uint64_t length, boost::system::error_code& ec);
    void advance(std::uint64_t bytes);

    int m_fd = -1;
    std::uint64_t m_offset = 0;
    bool m_copies = false;
    TransferMonitor* m_monitor = nullptr;
};

// Writes all of `bytes` to the socket with blocking writes; `more` tells the kernel that further bytes
// follow at once, so a short framing line does not leave as a segment of its own.
void sendAll(TimedTcpStream& stream, std::string_view bytes, bool more, boost::system::error_code& ec);

} // namespace VelLox::Net
