#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VelLox::Test {

// A loopback HTTP peer that answers each request it reads with the next step of its script: what real
// servers will not do on demand (a stale nonce, a cut body, a stall, a dropped connection).
// One connection at a time; a connection without a step left is closed.
class ScriptedHttpPeer
{
public:
    struct Step
    {
        // Raw bytes sent after the request and its body were read.
        std::string reply;
        // Close the connection after the reply.
        bool closeAfter = false;
        // Read the request and close without a reply.
        bool closeWithoutReply = false;
        // For a request with "Expect: 100-continue": send the reply in place of 100 and close.
        bool replyInsteadOfContinue = false;
        // Wait before the reply (ends early when the client closes or the peer stops).
        std::chrono::milliseconds stall{0};
        // Sent before the stall (a reply cut mid-way).
        std::string beforeStall;
    };

    struct Request
    {
        std::string method;
        std::string target;
        // Lower-case names; repeated fields in arrival order.
        std::multimap<std::string, std::string> headers;
        std::string body;
        bool chunked = false;
        // The size of each chunk of a chunked body, the last (empty) one left out.
        std::vector<std::size_t> chunkSizes;
        int connection = 0;

        std::string header(const std::string& name) const;
        std::size_t count(const std::string& name) const { return headers.count(name); }
    };

    explicit ScriptedHttpPeer(std::vector<Step> steps);
    ~ScriptedHttpPeer();

    std::uint16_t port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    std::vector<Request> requests() const;
    int connections() const { return m_connections; }

    static std::string reply(int status, const std::string& reason, const std::string& headers = {},
                             const std::string& body = {});

private:
    void run();
    void serve(int fd);

    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace VelLox::Test
