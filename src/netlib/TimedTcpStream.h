#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/system/system_error.hpp>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>

namespace VelLox::Net {

// A Beast TCP stream whose blocking reads and writes also honour a time limit. Beast applies its expiry
// to asynchronous operations only, and the body of a reply is read with blocking reads on the I/O thread:
// without this a server that stalls mid-body would hold that thread for ever. As with the asynchronous
// expiry, a time-out closes the socket and fails with Beast's time-out error.
class TimedTcpStream : public boost::beast::tcp_stream
{
public:
    using boost::beast::tcp_stream::tcp_stream;

    explicit TimedTcpStream(boost::beast::tcp_stream&& stream) : boost::beast::tcp_stream(std::move(stream))
    {
    }

    void setSyncTimeout(std::chrono::milliseconds timeout) { m_syncTimeout = timeout; }
    // A blocking read that has to wait wakes once `bytes` have arrived, or after s_batchWait with what came:
    // a reader faster than its sender then takes several records per wake instead of each segment, and the
    // sender stops paying for a wake per segment. Never more than the peer still owes, or every wait lasts
    // s_batchWait; 0 for none.
    void setReadBatch(std::size_t bytes) { m_readBatch = bytes; }

    static constexpr std::chrono::milliseconds s_batchWait{2};

    // Any thread: a blocking read or write waiting now or later fails with the operation-aborted error.
    // The socket itself is left alone: only its own I/O thread may close it.
    void interrupt() { m_wake->raise(); }
    bool interrupted() const { return m_wake->raised; }

    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec)
    {
        if (boost::asio::buffer_size(buffers) == 0) {
            ec = {};
            return 0;
        }
        return transfer(POLLIN, ec, [&] { return socket().read_some(buffers, ec); });
    }

    template <class MutableBufferSequence> std::size_t read_some(const MutableBufferSequence& buffers)
    {
        boost::system::error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

    template <class ConstBufferSequence>
    std::size_t write_some(const ConstBufferSequence& buffers, boost::system::error_code& ec)
    {
        if (boost::asio::buffer_size(buffers) == 0) {
            ec = {};
            return 0;
        }
        return transfer(POLLOUT, ec, [&] { return socket().write_some(buffers, ec); });
    }

    template <class ConstBufferSequence> std::size_t write_some(const ConstBufferSequence& buffers)
    {
        boost::system::error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

    // A write the socket takes at once completes without arming the expiry timer: Beast arms and cancels it
    // around every write (two timer system calls per TLS record of a large body). A write that would wait,
    // or fails, goes the usual way with its time limit. The completion is posted, never run inline.
    template <class ConstBufferSequence, class WriteToken>
    auto async_write_some(const ConstBufferSequence& buffers, WriteToken&& token)
    {
        return boost::asio::async_initiate<WriteToken, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const ConstBufferSequence& buffers) {
                boost::system::error_code ec;
                const std::size_t written = writeNow(buffers, ec);
                if (written > 0 && !ec) {
                    boost::asio::post(get_executor(),
                                      boost::beast::bind_front_handler(std::move(handler), ec, written));
                    return;
                }
                boost::beast::tcp_stream::async_write_some(buffers, std::move(handler));
            },
            token, buffers);
    }

    // Blocks until the socket is ready for `events` (POLLIN, POLLOUT); false with `ec` set when the time
    // limit of blocking operations passes (the socket is then closed), on interrupt, or on failure.
    bool waitFor(short events, boost::system::error_code& ec)
    {
        if (m_wake->raised) {
            ec = boost::asio::error::operation_aborted;
            return false;
        }
        if (!socket().is_open()) {
            ec = boost::asio::error::bad_descriptor;
            return false;
        }
        std::array<pollfd, 2> entries{pollfd{socket().native_handle(), events, 0},
                                      pollfd{m_wake->fd, POLLIN, 0}};
        const nfds_t count = m_wake->fd >= 0 ? 2 : 1;
        if (events == POLLIN && m_readBatch > 1 && waitForBatch(entries.data(), count) && !m_wake->raised)
            return true;
        const auto deadline = std::chrono::steady_clock::now() + m_syncTimeout;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int ready = ::poll(entries.data(), count,
                                     static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX)));
            if (m_wake->raised) {
                ec = boost::asio::error::operation_aborted;
                return false;
            }
            if (ready > 0)
                return true;
            if (ready == 0) {
                close();
                ec = boost::beast::error::timeout;
                return false;
            }
            if (errno != EINTR) {
                ec = boost::system::error_code(errno, boost::system::system_category());
                return false;
            }
        }
    }

private:
    // The first wait of a batch: poll honours the socket's low-water mark. The mark is put back at once,
    // since the reactor's waits for asynchronous reads must wake on the first byte.
    bool waitForBatch(pollfd* entries, nfds_t count)
    {
        const int fd = socket().native_handle();
        int mark = static_cast<int>(std::min<std::size_t>(m_readBatch, INT_MAX));
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof(mark)) != 0)
            return false;
        const int ready = ::poll(entries, count, static_cast<int>(s_batchWait.count()));
        mark = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof(mark));
        return ready > 0;
    }

    // What the socket takes without waiting; 0 when it would wait or fails.
    template <class ConstBufferSequence>
    std::size_t writeNow(const ConstBufferSequence& buffers, boost::system::error_code& ec)
    {
        if (m_wake->raised || !socket().is_open() || boost::asio::buffer_size(buffers) == 0)
            return 0;
        if (!socket().non_blocking()) {
            socket().non_blocking(true, ec);
            if (ec)
                return 0;
        }
        return socket().write_some(buffers, ec);
    }

    // An eventfd that the blocking wait polls beside the socket. Shared, so that moving the stream (into a
    // TLS stream) keeps it.
    struct WakeSignal
    {
        WakeSignal() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
        ~WakeSignal()
        {
            if (fd >= 0)
                ::close(fd);
        }
        WakeSignal(const WakeSignal&) = delete;
        WakeSignal& operator=(const WakeSignal&) = delete;

        void raise()
        {
            raised = true;
            if (fd >= 0) {
                const std::uint64_t one = 1;
                [[maybe_unused]] auto written = ::write(fd, &one, sizeof(one));
            }
        }

        const int fd;
        std::atomic<bool> raised{false};
    };

    // Tries the transfer at once and waits only when the socket is not ready: a body mostly finds bytes
    // waiting, and a poll before every read doubles the system calls. The socket is put in non-blocking
    // mode for these blocking calls; asynchronous operations are not affected by that mode.
    template <class Operation>
    std::size_t transfer(short events, boost::system::error_code& ec, const Operation& operation)
    {
        if (m_wake->raised) {
            ec = boost::asio::error::operation_aborted;
            return 0;
        }
        if (socket().is_open() && !socket().non_blocking()) {
            socket().non_blocking(true, ec);
            if (ec)
                return 0;
        }
        for (;;) {
            const std::size_t done = operation();
            if (ec != boost::asio::error::would_block && ec != boost::asio::error::try_again)
                return done;
            ec = {};
            if (!waitFor(events, ec))
                return 0;
        }
    }

    std::chrono::milliseconds m_syncTimeout{120000};
    std::size_t m_readBatch = 0;
    std::shared_ptr<WakeSignal> m_wake = std::make_shared<WakeSignal>();
};

} // namespace VelLox::Net
