/*
 * Runs a small HTTP/1.1 server on a thread of its own, for tests that need exact control over what
 * a client receives. The constructor opens a loopback socket and starts the thread; run accepts
 * one connection at a time and serve reads requests from it until something ends it. Each request
 * whose head arrives takes the next step of a script shared by all connections, and that step
 * decides the reply, the stall or the close. Waits are cut into short polls, so the stop flag set
 * by the destructor is soon seen. The list of requests and the script position are touched under
 * one mutex, since tests read the list while the thread runs.
 */
#include "ScriptedHttpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace VelLox::Test {

namespace {

// The longest a single poll waits, and so about how long the thread takes to notice the stop flag
// while idle.
constexpr int pollStepMs = 20;

std::string lower(std::string text)
{
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Buffered reads from a connection that give up when the peer stops or the client closes.
class Reader
{
public:
    Reader(int fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop) {}

    // Adds whatever one recv brings to m_data. False means that no more will come: a stop, an
    // error or the client's close.
    bool fill()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            int ready = ::poll(&p, 1, pollStepMs);
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            char buffer[65536];
            ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            m_data.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    }

    // Hands out the bytes before the marker and drops the marker itself. Anything received after
    // it stays in m_data for the next call, so a body or a second request that came along with a
    // head is not lost.
    bool readUntil(const std::string& marker, std::string& out)
    {
        std::size_t pos;
        while ((pos = m_data.find(marker)) == std::string::npos) {
            if (!fill())
                return false;
        }
        out = m_data.substr(0, pos);
        m_data.erase(0, pos + marker.size());
        return true;
    }

    bool readExactly(std::size_t length, std::string& out)
    {
        while (m_data.size() < length) {
            if (!fill())
                return false;
        }
        // Appends rather than assigns, so that successive chunks build up one body in the caller's
        // string.
        out += m_data.substr(0, length);
        m_data.erase(0, length);
        return true;
    }

private:
    int m_fd;
    const std::atomic<bool>& m_stop;
    std::string m_data;
};

void sendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a departed client into an error instead of a SIGPIPE that
        // would end the test program. One send may take only part of the data, hence the loop.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// True when the client closed the connection during the wait.
bool waitOrClientGone(int fd, std::chrono::milliseconds duration, const std::atomic<bool>& stop)
{
    auto end = std::chrono::steady_clock::now() + duration;
    while (!stop && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, pollStepMs) > 0) {
            char byte;
            // Peeking leaves a byte that did arrive in place for the Reader; zero or less means
            // that the client closed or the connection failed.
            if (::recv(fd, &byte, 1, MSG_PEEK) <= 0)
                return true;
        }
    }
    // A stop gives true as well, so serve drops the connection without sending the rest of the
    // reply.
    return stop;
}

} // namespace

std::string ScriptedHttpPeer::Request::header(const std::string& name) const
{
    // Names are stored in lower case, so the lookup lowers its argument too. A missing field and
    // an empty one both give an empty string, which serve relies on.
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

std::string ScriptedHttpPeer::reply(int status, const std::string& reason, const std::string& headers,
                                    const std::string& body)
{
    // Content-Length follows the given headers directly, so each of them must end with its own
    // CRLF.
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

ScriptedHttpPeer::ScriptedHttpPeer(std::vector<Step> steps) : m_steps(std::move(steps))
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // The port stays zero, which lets the system pick a free one; getsockname below reads back
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listenFd, 8) != 0)
        throw std::runtime_error("ScriptedHttpPeer: cannot listen on loopback");
    socklen_t length = sizeof(address);
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, when the socket listens and the port is known.
    m_thread = std::thread([this] { run(); });
}

ScriptedHttpPeer::~ScriptedHttpPeer()
{
    // The flag must be set before the join, or run would not return; the listening socket is
    // closed only once the thread has stopped polling it.
    m_stop = true;
    m_thread.join();
    ::close(m_listenFd);
}

std::vector<ScriptedHttpPeer::Request> ScriptedHttpPeer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void ScriptedHttpPeer::run()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, pollStepMs) <= 0)
            continue;
        int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Counted before serving, so the first connection's requests carry number 1.
        ++m_connections;
        serve(fd);
        ::close(fd);
    }
}

void ScriptedHttpPeer::serve(int fd)
{
    Reader reader(fd, m_stop);
    for (;;) {
        std::string head;
        if (!reader.readUntil("\r\n\r\n", head))
            return;
        Request request;
        request.connection = m_connections;
        auto lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        auto firstBlank = requestLine.find(' ');
        auto secondBlank = requestLine.find(' ', firstBlank + 1);
        request.method = requestLine.substr(0, firstBlank);
        // For "PUT /up HTTP/1.1" the blanks are at 3 and 7, so the target is the 7 - 3 - 1 = 3
        // characters from position 4.
        request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            auto end = head.find("\r\n", pos);
            // The last field has no CRLF of its own, as readUntil removed it together with the
            // blank line.
            if (end == std::string::npos)
                end = head.size();
            std::string line = head.substr(pos, end - pos);
            auto colon = line.find(':');
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace(lower(line.substr(0, colon)), value);
            pos = end + 2;
        }

        Step step;
        {
            // The step is taken once the head is read, before the body: a request cut off in its
            // body uses up a step but is not recorded. With no step left, the request is not
            // recorded either.
            std::lock_guard lock(m_mutex);
            if (m_next >= m_steps.size())
                return;
            step = m_steps[m_next++];
        }

        if (lower(request.header("expect")) == "100-continue") {
            if (step.replyInsteadOfContinue) {
                {
                    // The body was never asked for, so the request is recorded with an empty one.
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(request);
                }
                sendAll(fd, step.reply);
                return;
            }
            sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (lower(request.header("transfer-encoding")) == "chunked") {
            request.chunked = true;
            for (;;) {
                std::string sizeLine;
                if (!reader.readUntil("\r\n", sizeLine))
                    return;
                // The size line is hexadecimal: "1a" means 26 bytes. Parsing ends at the first
                // character that is no hex digit.
                std::size_t size = std::stoul(sizeLine, nullptr, 16);
                if (!reader.readExactly(size, request.body))
                    return;
                std::string crlf;
                if (!reader.readExactly(2, crlf))
                    return;
                // Checked after the closing CRLF was read, so that the next request on this
                // connection starts at its first byte.
                if (size == 0)
                    break;
                request.chunkSizes.push_back(size);
            }
        } else if (!request.header("content-length").empty()) {
            if (!reader.readExactly(std::stoul(request.header("content-length")), request.body))
                return;
        }
        {
            // Recorded before the reply goes out: a client that has the reply finds its request in
            // requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        if (step.closeWithoutReply)
            return;
        // beforeStall is sent only when there is a stall; the reply then carries on where it was
        // cut.
        if (step.stall.count() > 0) {
            sendAll(fd, step.beforeStall);
            if (waitOrClientGone(fd, step.stall, m_stop))
                return;
        }
        sendAll(fd, step.reply);
        if (step.closeAfter)
            return;
    }
}

} // namespace VelLox::Test
