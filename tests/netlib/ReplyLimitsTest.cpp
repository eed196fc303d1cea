/*
 * Plays servers that answer without end, too slowly or with a compressed flood, and checks that
 * the client stops at the limit that applies. The peer's thread runs the sending helpers, which
 * return once the client has gone, while the test thread runs doRequest and looks at the
 * exception, the bytes received and the elapsed time. Other tests cover cut error texts, replies
 * that must pass despite the limits, and cancelling.
 */
#include "HttpTestRequest.h"
#include "LoopbackTestPeer.h"

#include "common/FileName.h"
#include "common/XML_Reader.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpResponseException.h"
#include "netlib/ReplyLimitException.h"
#include "netlib/URL.h"
#include "support/TempDir.h"

#include <cryptopp/files.h>
#include <cryptopp/zdeflate.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace VelLox::Test {
namespace {

using namespace std::chrono_literals;
using Net::ReplyLimitException;
using Limit = Net::ReplyLimitException::Limit;

// False once the client has gone.
bool sendAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // A client that hangs up is the expected outcome here, so the send must return an error
        // and not raise SIGPIPE.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes size in hex, data and line end, and stops at the first part that fails. The data must not
// be empty: a size of 0 is the chunk that ends the body.
bool sendChunk(int fd, std::string_view data)
{
    return sendAll(fd, fmt::format("{:x}\r\n", data.size())) && sendAll(fd, data) && sendAll(fd, "\r\n");
}

// 1 MiB of zeros as byte-aligned, non-final deflate blocks: repeated, they make one deflate stream.
const std::string& zeroSegment()
{
    // Built on the first call and shared afterwards, since compressing 1 MiB is slow; the
    // initialisation of a local static is thread-safe.
    static const std::string segment = [] {
        std::string out;
        const std::string zeros(1 << 20, '\0');
        CryptoPP::Deflator deflator(new CryptoPP::StringSink(out), CryptoPP::Deflator::MIN_DEFLATE_LEVEL);
        deflator.Put(reinterpret_cast<const CryptoPP::byte*>(zeros.data()), zeros.size());
        // A hard flush ends on a byte boundary without closing the stream, which is what allows
        // copies to be joined.
        deflator.Flush(true);
        return out;
    }();
    return segment;
}

// A gzip body of about 1.4 MB that inflates to 1 GiB of zeros, sent as chunks while the client reads.
// Its trailer is never checked: a client that reads it has already failed.
void sendGzipBomb(int fd)
{
    // The explicit length is needed because the literal contains zero bytes, at which the string
    // would otherwise end.
    if (!sendChunk(fd, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10)))
        return;
    // 1024 segments of 1 MiB each inflate to 1 GiB.
    for (int i = 0; i < 1024; ++i) {
        if (!sendChunk(fd, zeroSegment()))
            return;
    }
    sendChunk(fd, std::string("\x01\x00\x00\xff\xff\0\0\0\0\0\0\0\0", 13));
    sendAll(fd, "0\r\n\r\n");
}

// Chunks of `piece` until the client goes (or 256 MiB, so the peer ends whatever the client does).
void sendEndlessly(int fd, const std::string& piece)
{
    // Counts payload without the chunk framing. An empty piece would never advance the loop.
    for (std::size_t sent = 0; sent < (256u << 20); sent += piece.size()) {
        if (!sendChunk(fd, piece))
            return;
    }
}

// Sends body in pieces with a pause after each: 500 bytes every 250 ms make 2000 bytes/s. Stops
// early when the client is gone.
void trickle(int fd, const std::string& body, std::size_t pieceSize, std::chrono::milliseconds pause)
{
    for (std::size_t at = 0; at < body.size(); at += pieceSize) {
        if (!sendAll(fd, std::string_view(body).substr(at, pieceSize)))
            return;
        std::this_thread::sleep_for(pause);
    }
}

// Each field must bring its own line end, because the format adds just the blank line that closes
// the header.
std::string header(int status, const std::string& fields)
{
    return fmt::format("HTTP/1.1 {} X\r\n{}\r\n", status, fields);
}

// How the request object reads the reply, as the client's requests do.
enum class Read {
    Xml,
    Sink,
    ErrorText,
};

// Reads the reply and keeps what came; an error status raises the reply's error, as the client's requests
// raise it.
class LimitedRequest : public HttpTestRequest
{
public:
    LimitedRequest(Read read, std::uint64_t memoryLimit)
        : HttpTestRequest("PROPFIND", "/"), m_read(read), m_memoryLimit(memoryLimit)
    {
    }

    // Replaces the base version without calling it, so processed, status and body stay at their
    // defaults.
    void processResponse(Net::HttpClientResponse* response) override
    {
        // Set before the body is touched, so it covers the whole read. Zero keeps the limit of the
        // connection.
        if (m_memoryLimit)
            response->setMemoryLimit(m_memoryLimit);
        if (!response->isSuccessful())
            throw Net::HttpResponseException(*response);
        if (m_read == Read::Xml)
            response->getXmlBody();
        else
            response->readBody([this](std::string_view piece) { received += piece.size(); });
    }

    // Counts the bytes handed to the sink without storing them; the XML and error paths leave it
    // at 0.
    std::uint64_t received = 0;

private:
    Read m_read;
    std::uint64_t m_memoryLimit;
};

// Limits low enough to be hit within seconds; the expected messages in the tests repeat these
// numbers.
Net::ReplyLimits smallLimits()
{
    Net::ReplyLimits limits;
    limits.memoryBytes = 1 << 20;
    limits.errorTextBytes = 4096;
    limits.lowSpeedBytesPerSecond = 256;
    limits.lowSpeedTime = 1000ms;
    return limits;
}

std::unique_ptr<Net::HttpClientConnection> connectTo(const LoopbackTestPeer& peer,
                                                     const Net::ReplyLimits& limits)
{
    auto connection = std::make_unique<Net::HttpClientConnection>();
    connection->init(Net::URL(fmt::format("http://127.0.0.1:{}/", peer.port())), "alice", "pw", false);
    connection->setReplyLimits(limits);
    return connection;
}

TEST(ReplyLimits, HostileRepliesEndInTheErrorOfTheirLimit)
{
    // Made before any peer sends its head: deflating it takes seconds under ThreadSanitizer on a busy
    // machine, and a peer silent that long after its head meets the low-speed limit instead.
    zeroSegment();
    const std::string chunked = "Transfer-Encoding: chunked\r\n";
    const std::string response = "<d:response><d:href>/a</d:href></d:response>";
    std::string responses;
    // Ends at 187 copies of 44 bytes, 8228 in all. 1 MiB is no multiple of that, so the memory
    // limit falls inside a chunk.
    while (responses.size() < 8192)
        responses += response;
    struct Case
    {
        const char* name;
        std::function<void(int)> serve;
        Read read;
        // Set by the request object for its own reply; 0: the connection's limit (1 MiB).
        std::uint64_t requestLimit;
        // The text of the failure, naming the limit.
        std::string message;
        Limit limit;
    };
    // The first case sets its own limit of 2 MiB, above the connection's 1 MiB, and expects
    // 2097152 in the message, which shows that the request's value wins. The slow cases fail by
    // rate: one sends 1 byte a second, the other sends 5000 bytes and then stays silent for 3 s,
    // longer than the 1000 ms allowed.
    const std::vector<Case> cases = {
        {"gzip reply inflating to 1 GiB of zeros",
         [&](int fd) {
             sendAll(fd, header(207, chunked + "Content-Encoding: gzip\r\n"));
             sendGzipBomb(fd);
         },
         Read::Xml, 2 << 20, "larger than the limit of 2097152 bytes", Limit::Memory},
        {"endless chunked 207",
         [&](int fd) {
             sendAll(fd, header(207, chunked));
             sendChunk(fd, "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">");
             sendEndlessly(fd, responses);
         },
         Read::Xml, 0, "larger than the limit of 1048576 bytes", Limit::Memory},
        {"endless chunked body to a sink",
         [&](int fd) {
             sendAll(fd, header(200, chunked));
             sendEndlessly(fd, responses);
         },
         Read::Sink, 0, "larger than the limit of 1048576 bytes", Limit::Memory},
        {"one byte a second",
         [&](int fd) {
             sendAll(fd, header(200, "Content-Length: 100\r\n"));
             trickle(fd, std::string(100, 'x'), 1, 1000ms);
         },
         Read::Sink, 0, "low-speed limit of 256 bytes/s for 1000 ms", Limit::LowSpeed},
        {"a part, then nothing",
         [&](int fd) {
             sendAll(fd, header(200, "Content-Length: 100000\r\n") + std::string(5000, 'x'));
             std::this_thread::sleep_for(3s);
         },
         Read::Sink, 0, "low-speed limit of 256 bytes/s for 1000 ms", Limit::LowSpeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackTestPeer peer([&](int fd) {
            LoopbackTestPeer::readHead(fd);
            c.serve(fd);
        });
        // A fresh peer and connection for each case. Locals are destroyed in reverse order, so the
        // connection goes before the peer, whose destructor waits for the handler.
        auto connection = connectTo(peer, smallLimits());
        LimitedRequest request(c.read, c.requestLimit);
        const auto started = std::chrono::steady_clock::now();
        try {
            connection->doRequest(&request);
            ADD_FAILURE() << "no error";
        } catch (const ReplyLimitException& e) {
            EXPECT_EQ(e.getLimit(), c.limit);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Well before the per-read time limit (120 s), and with no more in memory than the limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        EXPECT_LE(request.received, c.requestLimit ? c.requestLimit : smallLimits().memoryBytes);
        // A sink must get exactly the allowed bytes before the error, neither stopping short at a
        // chunk's edge nor running over.
        if (c.read == Read::Sink && c.limit == Limit::Memory) {
            EXPECT_EQ(request.received, smallLimits().memoryBytes);
        }
        // After a failed request the connection must not remain marked as busy.
        EXPECT_TRUE(connection->isFree());
    }
}

TEST(ReplyLimits, EndlessErrorBodyIsCutAndTheMessageSaysSo)
{
    LoopbackTestPeer peer([](int fd) {
        LoopbackTestPeer::readHead(fd);
        sendAll(fd, header(500, "Transfer-Encoding: chunked\r\n"));
        // With chunks of 1000 bytes the cut at 4096 falls inside the fifth, so the text has to be
        // trimmed within a chunk.
        sendEndlessly(fd, std::string(1000, 'e'));
    });
    auto connection = connectTo(peer, smallLimits());
    LimitedRequest request(Read::Sink, 0);
    try {
        connection->doRequest(&request);
        FAIL() << "no error";
    } catch (const Net::HttpResponseException& e) {
        EXPECT_EQ(e.getResponseCode(), boost::beast::http::status::internal_server_error);
        EXPECT_EQ(e.getServerMessage(),
                  std::string(4096, 'e') + "\n[the server's text was cut after its first 4096 bytes]");
    }
}

TEST(ReplyLimits, SlowButSteadyRepliesAndLargeDownloadsToAFileSucceed)
{
    // 6000 bytes in pieces of 500 take about 3 s, well past the 1000 ms low-speed window, so the
    // rate check has time to act if it is wrong.
    const std::string slowBody(6000, 's');
    std::string large(1 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 13 % 251);
    LoopbackTestPeer peer([&](int fd) {
        LoopbackTestPeer::readHead(fd);
        // 500 bytes each 250 ms: 2000 bytes/s, above the limit of 256 bytes/s.
        sendAll(fd, header(200, fmt::format("Content-Length: {}\r\n", slowBody.size())));
        trickle(fd, slowBody, 500, 250ms);
        // The second request arrives on the same connection, so this one handler run serves both
        // replies.
        LoopbackTestPeer::readHead(fd);
        sendAll(fd, header(200, fmt::format("Content-Length: {}\r\n", large.size())) + large);
    });
    Net::ReplyLimits limits = smallLimits();
    // 64 KiB holds the slow body but is a sixteenth of the 1 MiB download, which passes because
    // its body is streamed to a file.
    limits.memoryBytes = 64 * 1024;
    auto connection = connectTo(peer, limits);

    HttpTestRequest slow;
    connection->doRequest(&slow);
    EXPECT_EQ(slow.body, slowBody);

    TempDir dir;
    const auto file = dir.path() / "large.bin";
    HttpTestRequest download;
    download.readBody = false;
    struct ToFile : HttpTestRequest
    {
        std::filesystem::path file;
        void processResponse(Net::HttpClientResponse* response) override
        {
            auto source = response->getBodySource();
            // Attach hands the sink over to the source, which deletes it; PumpAll then moves the
            // body to the file piece by piece.
            source->Attach(new CryptoPP::FileSink(file.c_str()));
            source->PumpAll();
        }
    } toFile;
    toFile.file = file;
    connection->doRequest(&toFile);
    EXPECT_EQ(readFile(file), large);
}

// The full reply would take about 10 s at one byte every 100 ms, so ending within the 5 s waits
// shows that the cancel did it.
TEST(ReplyLimits, CancelEndsATricklingReplyAtOnce)
{
    LoopbackTestPeer peer([](int fd) {
        LoopbackTestPeer::readHead(fd);
        sendAll(fd, header(200, "Content-Length: 100\r\n"));
        trickle(fd, std::string(100, 'x'), 1, 100ms);
    });
    auto connection = connectTo(peer, Net::ReplyLimits());
    HttpTestRequest request;
    // doRequest blocks until the reply ends, so it runs on a thread of its own while this one
    // cancels.
    auto running = std::async(std::launch::async, [&] { connection->doRequest(&request); });
    // Lets the request get into the body, so that the cancel meets a read in progress.
    std::this_thread::sleep_for(500ms);
    std::promise<void> closed;
    connection->cancel([&](const boost::system::error_code&) { closed.set_value(); });
    ASSERT_EQ(closed.get_future().wait_for(5s), std::future_status::ready);
    ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
    // get() rethrows what doRequest threw: a cancelled request must fail and not pass for a short
    // reply.
    EXPECT_ANY_THROW(running.get());
    EXPECT_TRUE(connection->isFree());
}

} // namespace
} // namespace VelLox::Test
