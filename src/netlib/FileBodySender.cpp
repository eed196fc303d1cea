/*
 * Sends a local file as the chunks of an HTTP body, moving its bytes to the socket with sendfile
 * or, where that is not supported, through a buffer. After a successful open, the caller repeats
 * sendChunk until it sets `last` or an error; each call measures the file again, writes a size
 * line and then exactly that many bytes. m_offset ties the steps together: it is the next byte to
 * read for both ways of sending and the progress the monitor sees. The socket is non-blocking, and
 * a full one is waited for through the stream.
 */
#include "netlib/FileBodySender.h"

#include "common/Logger.h"
#include "netlib/StreamedBodyWriter.h"
#include "netlib/TimedTcpStream.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace VelLox::Net {

namespace {

// Most bytes one sendfile call moves: progress is reported, and a cancel looked for, as often as a body
// pumped from a source reports its blocks.
constexpr std::uint64_t s_sendStep = StreamedBodyWriter::s_pumpSize;

// Call it straight after the failing system call, before anything else can change errno.
boost::system::error_code lastError()
{
    return {errno, boost::system::system_category()};
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// The blocking calls below poll through the stream when the socket is full.
bool makeNonBlocking(TimedTcpStream& stream, boost::system::error_code& ec)
{
    if (stream.interrupted()) {
        ec = boost::asio::error::operation_aborted;
        return false;
    }
    if (!stream.socket().is_open()) {
        ec = boost::asio::error::bad_descriptor;
        return false;
    }
    // `ec` is not touched when the socket is non-blocking already, so callers must pass it
    // cleared: an old error would be returned as a failure.
    if (!stream.socket().non_blocking())
        stream.socket().non_blocking(true, ec);
    return !ec;
}

} // namespace

void sendAll(TimedTcpStream& stream, std::string_view bytes, bool more, boost::system::error_code& ec)
{
    ec = {};
    if (!makeNonBlocking(stream, ec))
        return;
    const int fd = stream.socket().native_handle();
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process.
    const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), flags);
        if (sent > 0) {
            // The kernel may take just part of the bytes; the loop goes on with the rest.
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && wouldBlock(errno)) {
            if (!stream.waitFor(POLLOUT, ec))
                return;
        } else if (sent < 0 && errno != EINTR) {
            // An interrupted call (EINTR) does not come here: the loop sends the same bytes again.
            ec = lastError();
            return;
        }
    }
}

FileBodySender::~FileBodySender()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileBodySender::open(const std::string& path, TransferMonitor* monitor, boost::system::error_code& ec)
{
    ec = {};
    m_monitor = monitor;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        ec = lastError();
        return false;
    }
    // The size of anything but a plain file (a pipe, a device) says nothing about what it will give.
    struct stat status{};
    // On false the descriptor stays open until the destructor closes it, and `ec` stays clear,
    // which tells the caller to use another way of reading rather than fail.
    return ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
}

std::size_t FileBodySender::sendChunk(TimedTcpStream& stream, std::string_view framing, bool& last,
                                      boost::system::error_code& ec)
{
    ec = {};
    last = false;
    struct stat status{};
    if (::fstat(m_fd, &status) != 0) {
        ec = lastError();
        return 0;
    }
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    if (size < m_offset) {
        LogServerFmtError("FileBodySender: the file shrank below the {} bytes sent", m_offset);
        ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
        return 0;
    }
    // At offset 8 MiB a file of 10 MiB gives a chunk of 2 MiB; at offset 0 it gives the full 4
    // MiB.
    const std::uint64_t length = size > m_offset ? std::min(size - m_offset, s_chunkSize) : 0;
    if (length == 0) {
        // A chunk of size 0 would end the body, so none is written. `framing` is not sent here
        // either: the caller still owes it and puts it before the last chunk.
        last = true;
        return 0;
    }
    // For 2 MiB after an earlier chunk this is a line break, 200000 and a line break, 10 bytes, so
    // the call returns 2097162.
    const std::string head = fmt::format("{}{:x}\r\n", framing, length);
    sendAll(stream, head, true, ec);
    if (ec)
        return 0;
    sendRange(stream, length, ec);
    return ec ? 0 : head.size() + length;
}

void FileBodySender::sendRange(TimedTcpStream& stream, std::uint64_t length, boost::system::error_code& ec)
{
    // Once sendfile has been refused, later chunks go straight to the copy.
    if (m_copies)
        return copyRange(stream, length, ec);
    if (!makeNonBlocking(stream, ec))
        return;
    const int socket = stream.socket().native_handle();
    while (length > 0) {
        // sendfile moves this local copy and leaves the descriptor's own position alone; m_offset
        // moves in advance().
        auto offset = static_cast<off_t>(m_offset);
        const ssize_t sent = ::sendfile(socket, m_fd, &offset, std::min(length, s_sendStep));
        if (sent > 0) {
            advance(static_cast<std::uint64_t>(sent));
            length -= static_cast<std::uint64_t>(sent);
            // A fast peer never lets the socket fill, so a cancel is looked for between the calls too.
            if (stream.interrupted()) {
                ec = boost::asio::error::operation_aborted;
                return;
            }
        } else if (sent == 0) {
            LogServerFmtError("FileBodySender: the file ended {} bytes early", length);
            // The size line has already promised these bytes, so the chunk can't be ended properly
            // and the write must fail.
            ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
            return;
        } else if (wouldBlock(errno)) {
            if (!stream.waitFor(POLLOUT, ec))
                return;
        } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // This file system hands out no pages; the rest goes through a buffer.
            m_copies = true;
            // `length` is what is still owed and m_offset where sendfile stopped, so the copy goes
            // on without a gap or a repeat.
            return copyRange(stream, length, ec);
        } else if (errno != EINTR) {
            ec = lastError();
            return;
        }
    }
}

void FileBodySender::copyRange(TimedTcpStream& stream, std::uint64_t length, boost::system::error_code& ec)
{
    std::array<char, 65536> buffer;
    while (length > 0) {
        // A range of 150000 bytes is read in pieces of at most 65536, 65536 and 18928.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        const ssize_t got = ::pread(m_fd, buffer.data(), wanted, static_cast<off_t>(m_offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ec = lastError();
            return;
        }
        if (got == 0) {
            LogServerFmtError("FileBodySender: the file ended {} bytes early", length);
            ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
            return;
        }
        // sendAll looks for an interrupt on entry, so a cancel is noticed between pieces here as
        // well.
        sendAll(stream, std::string_view(buffer.data(), static_cast<std::size_t>(got)), false, ec);
        if (ec)
            return;
        advance(static_cast<std::uint64_t>(got));
        length -= static_cast<std::uint64_t>(got);
    }
}

void FileBodySender::advance(std::uint64_t bytes)
{
    // The offset moves first because the monitor reads it back through getBytesTransferred. The
    // monitor is called on the sending thread and is not owned here.
    m_offset += bytes;
    if (m_monitor)
        m_monitor->onProgress(*this);
}

} // namespace VelLox::Net
