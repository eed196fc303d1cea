#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace VelLox::Test {

// A TCP server on 127.0.0.1 with a free port that runs `handler` for each accepted connection, one at a
// time, on its own thread. Handlers use blocking calls on the descriptor; every read gives up after
// 10 s so a test that goes wrong cannot hang the peer.
class LoopbackTestPeer
{
public:
    using Handler = std::function<void(int fd)>;

    explicit LoopbackTestPeer(Handler handler, int backlog = 16);
    ~LoopbackTestPeer();
    LoopbackTestPeer(const LoopbackTestPeer&) = delete;
    LoopbackTestPeer& operator=(const LoopbackTestPeer&) = delete;

    std::uint16_t port() const { return m_port; }
    // Waits until `connections` connections were accepted, stops accepting and waits for the running
    // handler to return; what handlers recorded may be read afterwards without a race.
    void stop(int connections = 0);
    int connections() const { return m_connections; }

    // Blocking helpers for handlers.
    // Reads up to and including the blank line that ends a header; empty when the peer closed first.
    static std::string readHead(int fd);
    // Reads exactly `size` bytes (fewer when the peer closes).
    static std::string readExactly(int fd, std::size_t size);
    // Reads until the client closes or reads time out.
    static std::string readToEnd(int fd);
    static void writeAll(int fd, const std::string& data);

private:
    void run();

    Handler m_handler;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace VelLox::Test
