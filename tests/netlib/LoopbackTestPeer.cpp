/*
 * Runs the listener and the thread behind the test server. The constructor binds, listens and
 * learns the port before it starts run(), which accepts one connection, hands its descriptor to
 * the handler and closes it before taking the next. stop() and run() share the atomic flag and
 * counter, and the join in stop() is what makes data written by a handler readable in the test.
 */
#include "LoopbackTestPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>

namespace VelLox::Test {

LoopbackTestPeer::LoopbackTestPeer(Handler handler, int backlog) : m_handler(std::move(handler))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one; getsockname then writes it back into
    // this address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, backlog) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("LoopbackTestPeer: cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

LoopbackTestPeer::~LoopbackTestPeer()
{
    stop();
    ::close(m_listener);
}

void LoopbackTestPeer::stop(int connections)
{
    // A second call ends here, such as the destructor's after a test's own stop().
    if (!m_thread.joinable())
        return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Gives up after 30 s, so a client that never connects fails the test's checks instead of
    // hanging it.
    while (m_connections < connections && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Must be set before the wake-up, so that a connection accepted during the shutdown is closed
    // without running the handler.
    m_stopping = true;
    // Wakes the blocking accept.
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
}

void LoopbackTestPeer::run()
{
    while (!m_stopping) {
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        if (m_stopping) {
            ::close(fd);
            return;
        }
        // Counted before the handler runs, so a count of one does not mean that its handler has
        // finished.
        ++m_connections;
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        if (m_handler)
            m_handler(fd);
        ::close(fd);
    }
}

std::string LoopbackTestPeer::readHead(int fd)
{
    std::string head;
    char c;
    // Reads byte by byte so that nothing past the blank line is taken: a body that follows is left
    // for readExactly.
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        if (::recv(fd, &c, 1, 0) != 1)
            return {};
        head += c;
    }
    return head;
}

std::string LoopbackTestPeer::readExactly(int fd, std::size_t size)
{
    std::string data(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, data.data() + done, size - done, 0);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
}

std::string LoopbackTestPeer::readToEnd(int fd)
{
    std::string data;
    char block[4096];
    while (true) {
        const ssize_t n = ::recv(fd, block, sizeof(block), 0);
        if (n <= 0)
            return data;
        data.append(block, static_cast<std::size_t>(n));
    }
}

void LoopbackTestPeer::writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace VelLox::Test
