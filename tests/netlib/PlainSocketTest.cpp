/*
 * Exercises the plain TCP socket, the chunked sender and the socket exceptions against a real peer
 * on the loopback interface. A test starts a peer with a handler, connects through the factory on
 * an IoThread, and turns the asynchronous calls into blocking ones with waitFor. Handlers write
 * into locals of the test from the peer's thread, so the test closes its end and calls stop(1)
 * before it looks at them. Further tests provoke refused, stalled and broken connections and check
 * the error code that comes back.
 */
#include "LoopbackTestPeer.h"
#include "SocketTestSupport.h"

#include "netlib/ChunkedSender.h"
#include "netlib/PlainClientSocketFactory.h"
#include "netlib/PlainSocket.h"
#include "netlib/SocketException.h"

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cryptopp/filters.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <vector>

namespace {

using namespace VelLox;
using namespace VelLox::Test;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

// The body is 12 bytes, longer than the 8-byte block in readBody, so reading it takes more than
// one round.
const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nhello world!";

// A timeout of zero, the default, leaves the factory's own time limit in place.
Connected connectPlain(IoThread& io, std::uint16_t port, std::chrono::milliseconds timeout = {})
{
    Net::PlainClientSocketFactory factory;
    if (timeout.count() > 0)
        factory.m_timeout = timeout;
    return connectThrough(factory, io, "127.0.0.1", port);
}

// Reads the body of a reply through the blocking read, as the response body source does.
std::string readBody(IoThread& io, Net::IUnbufferedSocket& socket, Net::ResponseParser& parser,
                     boost::system::error_code& error)
{
    return io.call([&] {
        std::string body;
        char block[8];
        // The parser writes into block and lowers size to the room left over. A 12-byte body fills
        // the block first, leaving size 0, and then puts 4 bytes in it, leaving size 4, so 8 and
        // then 4 bytes are appended.
        while (!parser.is_done()) {
            parser.get().body().data = block;
            parser.get().body().size = sizeof(block);
            boost::system::error_code ec;
            socket.read(parser, ec);
            // Appended before the error is looked at, so bytes that arrived ahead of a timeout or
            // a close are kept; the fault tests compare them.
            body.append(block, sizeof(block) - parser.get().body().size);
            // need_buffer just says that the block is full while the body goes on, so the loop
            // offers it again.
            if (ec && ec != http::error::need_buffer) {
                error = ec;
                break;
            }
        }
        return body;
    });
}

TEST(PlainSocket, CarriesARequestAndItsReplyOverLoopback)
{
    std::string received;
    LoopbackTestPeer peer([&](int fd) {
        received = LoopbackTestPeer::readHead(fd);
        // The length matches the "hello" that the client sends as its body.
        received += LoopbackTestPeer::readExactly(fd, 5);
        LoopbackTestPeer::writeAll(fd, kReply);
        // Keeps the connection open until the client closes it; returning earlier would make the
        // peer close first.
        LoopbackTestPeer::readToEnd(fd);
    });
    IoThread io;
    const Connected connected = connectPlain(io, peer.port());
    ASSERT_FALSE(connected.error) << connected.error.message();
    auto& socket = *connected.socket;
    EXPECT_TRUE(socket.isOpen());
    EXPECT_EQ(socket.getRemoteAddress(), "127.0.0.1");

    Net::StreamedRequest request{http::verb::put, "/doc", 11};
    request.set(http::field::host, "127.0.0.1");
    request.body().addContent("hello");
    request.content_length(5);
    Net::RequestSerializer serializer(request);
    const Transferred written = waitFor([&](auto done) { socket.writeRequest(serializer, done); });
    ASSERT_FALSE(written.error) << written.error.message();

    Net::ResponseParser parser;
    const Transferred head = waitFor([&](auto done) { socket.readResponseHeader(parser, done); });
    ASSERT_FALSE(head.error) << head.error.message();
    EXPECT_EQ(parser.get().result(), http::status::ok);
    boost::system::error_code error;
    EXPECT_EQ(readBody(io, socket, parser, error), "hello world!");
    EXPECT_FALSE(error) << error.message();

    EXPECT_FALSE(closeAndWait(socket));
    EXPECT_FALSE(socket.isOpen());
    // A socket no longer open reports success at once.
    EXPECT_FALSE(closeAndWait(socket));
    // Joins the peer's thread, after which received can be read without a race.
    peer.stop(1);
    EXPECT_EQ(received.substr(0, 17), "PUT /doc HTTP/1.1");
    EXPECT_NE(received.find("Content-Length: 5\r\n"), std::string::npos);
    EXPECT_EQ(received.substr(received.size() - 5), "hello");
}

// Sends 300 KiB from a data source without a stated length, then parses the recorded bytes with
// Beast's own parser, so the framing is judged by code other than the sender's.
TEST(PlainSocket, StreamedRequestBodyGoesOutChunkedAndWhole)
{
    std::string wire;
    LoopbackTestPeer peer([&](int fd) { wire = LoopbackTestPeer::readToEnd(fd); });
    std::string content(300 * 1024, '\0');
    // The pattern repeats after 251 bytes, which does not divide the usual power-of-two block
    // sizes, so a lost, repeated or swapped block changes the content.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 % 251);
    {
        IoThread io;
        const Connected connected = connectPlain(io, peer.port());
        ASSERT_FALSE(connected.error);
        Net::StreamedRequest request{http::verb::put, "/big", 11};
        request.chunked(true);
        // The false argument stops the source from pumping its data on construction; the bytes
        // wait until the body asks for them.
        request.body().setDataSource(std::make_shared<CryptoPP::StringSource>(content, false));
        Net::RequestSerializer serializer(request);
        const Transferred written =
            waitFor([&](auto done) { connected.socket->writeRequest(serializer, done); });
        ASSERT_FALSE(written.error) << written.error.message();
        // The handler reads until the client closes, so this close is what completes wire.
        closeAndWait(*connected.socket);
    }
    peer.stop(1);

    http::request_parser<http::string_body> parser;
    parser.body_limit(1 << 30);
    boost::system::error_code ec;
    std::size_t used = 0;
    // One put may consume just a part of the input, for example up to the end of the header, so
    // the rest is offered again until the message is complete or an error comes up.
    while (!ec && !parser.is_done() && used < wire.size())
        used += parser.put(boost::asio::buffer(wire.data() + used, wire.size() - used), ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(parser.is_done());
    EXPECT_TRUE(parser.get().chunked());
    EXPECT_EQ(parser.get().body(), content);
}

// A body type whose writer hands out scripted buffers and can fail like a broken body source.
struct ScriptedBody
{
    struct value_type
    {
        // The writer hands out buffers that point into these strings, so they must stay unchanged
        // until the send is over.
        std::vector<std::string> pieces;
        // Index of the piece in whose place the writer throws; without a value it never does.
        std::optional<std::size_t> failBefore;
    };

    class writer
    {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(http::header<isRequest, Fields>&, value_type& body) : m_body(body)
        {
        }
        void init(boost::system::error_code& ec) { ec = {}; }
        // Each call hands out one piece. The true in the pair means that more may follow, so the
        // end shows up only in the next call, which returns none.
        boost::optional<std::pair<const_buffers_type, bool>> get(boost::system::error_code& ec)
        {
            ec = {};
            // The failure is thrown and not put in ec, so the test also covers how the sender
            // turns an exception from a body into the error of its callback.
            if (m_body.failBefore && *m_body.failBefore == m_next)
                throw Net::SocketException(boost::asio::error::connection_reset, "scripted source",
                                           ILogger::DEBUG);
            if (m_next == m_body.pieces.size())
                return boost::none;
            const std::string& piece = m_body.pieces[m_next++];
            return std::make_pair(boost::asio::buffer(piece), true);
        }

    private:
        value_type& m_body;
        std::size_t m_next = 0;
    };
};

struct ChunkCase
{
    std::vector<std::size_t> sizes;
    std::optional<std::size_t> failBefore;
    // Bytes reported to the callback: chunk framing and content, without the request header. 10
    // bytes take 15 on the wire ("a", two line ends, the data) and 300 take 307 ("12c"). With the
    // 5 bytes of the last chunk that makes 327.
    std::uint64_t total;
    bool fails;
};

class ChunkedSenderWire : public testing::TestWithParam<ChunkCase>
{
};

// Builds the expected wire text by hand from the piece sizes and compares it with what the peer
// recorded after the header.
TEST_P(ChunkedSenderWire, FramesEachBufferAsOneChunk)
{
    const ChunkCase& c = GetParam();
    std::string wire;
    LoopbackTestPeer peer([&](int fd) { wire = LoopbackTestPeer::readToEnd(fd); });
    IoThread io;

    http::request<ScriptedBody> request{http::verb::put, "/c", 11};
    request.chunked(true);
    std::string expectedBody;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        // Piece 0 is filled with 'a', piece 1 with 'b' and so on, so pieces sent in the wrong
        // order would be noticed.
        request.body().pieces.emplace_back(c.sizes[i], static_cast<char>('a' + i));
        // Pieces from the failing index on never reach the wire.
        if (!c.failBefore || i < *c.failBefore)
            expectedBody += fmt::format("{:x}\r\n{}\r\n", c.sizes[i], request.body().pieces.back());
    }
    // A failed body must not get the closing chunk, or the receiver would take the cut body for a
    // complete one.
    if (!c.fails)
        expectedBody += "0\r\n\r\n";
    request.body().failBefore = c.failBefore;

    boost::beast::tcp_stream stream(io.executor());
    stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), peer.port()));
    using Serializer = http::request_serializer<ScriptedBody>;
    // The send is started on the IoThread's executor. done is captured by copy because the outer
    // lambda returns as soon as the work is posted; stream and request are captured by reference
    // and outlive the wait.
    const Transferred sent = waitFor([&](auto done) {
        boost::asio::post(io.executor(), [&, done] {
            Net::ChunkedSender<boost::beast::tcp_stream, Serializer, Net::SocketCallback>::create(
                stream, Serializer(request), done, std::chrono::seconds(30))
                ->send();
        });
    });
    // Closing ends the peer's readToEnd, so that stop can join without sitting out the read time
    // limit.
    io.call([&] { stream.close(); });
    peer.stop(1);

    EXPECT_EQ(sent.bytes, c.total);
    if (c.fails) {
        EXPECT_EQ(sent.error, boost::asio::error::connection_reset);
    } else {
        EXPECT_FALSE(sent.error) << sent.error.message();
    }
    const std::size_t headEnd = wire.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << wire;
    EXPECT_NE(wire.find("Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_EQ(wire.substr(headEnd + 4), expectedBody);
}

// An empty body is just the 5-byte last chunk. In the failing case two pieces go out, 15 + 307 =
// 322 bytes, and the third is replaced by the error.
INSTANTIATE_TEST_SUITE_P(Bodies, ChunkedSenderWire,
                         testing::Values(ChunkCase{{}, std::nullopt, 5, false},
                                         ChunkCase{{10, 300}, std::nullopt, 327, false},
                                         ChunkCase{{10, 300, 20}, 2, 322, true}));

TEST(PlainSocket, UnresolvableHostReportsResolverErrorAndLogsIt)
{
    CapturedLog log;
    IoThread io;
    Net::PlainClientSocketFactory factory;
    // The top-level domain "invalid" is reserved and never resolves, so the failure does not hinge
    // on some real host.
    const Connected connected = connectThrough(factory, io, "no-such-host.invalid", 80);
    EXPECT_TRUE(connected.error);
    EXPECT_EQ(connected.socket, nullptr);
    EXPECT_NE(log.text().find("ERROR: PlainSocket::async_createConnection: resolve error: "),
              std::string::npos)
        << log.text();
}

TEST(PlainSocket, RefusedConnectionReportsTheError)
{
    // The inner block takes a free port and gives it up again: the peer's destructor closes the
    // listener, so connecting to that port is refused.
    std::uint16_t port;
    {
        LoopbackTestPeer closed(nullptr);
        port = closed.port();
    }
    IoThread io;
    const Connected connected = connectPlain(io, port);
    EXPECT_EQ(connected.error, boost::asio::error::connection_refused);
    EXPECT_EQ(connected.socket, nullptr);
}

TEST(PlainSocket, ConnectAttemptEndsAtSocketTimeLimitBelowTenSeconds)
{
    // A listener whose accept queue is full drops further connection attempts unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    // These connection attempts fill the accept queue, which nobody empties. The sockets are
    // non-blocking because a connect that gets no answer would otherwise hold up the test.
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), length);
        fillers.push_back(fd);
    }
    // Leaves the system time to settle the fillers' handshakes before the measured attempt begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    IoThread io;
    const auto start = std::chrono::steady_clock::now();
    const Connected connected = connectPlain(io, ntohs(address.sin_port), std::chrono::milliseconds(300));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(connected.error, boost::beast::error::timeout) << connected.error.message();
    EXPECT_EQ(connected.socket, nullptr);
    // The lower bound, a little under the 300 ms limit, shows that the attempt really waited; the
    // upper one shows that the factory's setting decided and not a longer limit.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    EXPECT_LT(elapsed, std::chrono::seconds(9));
    for (const int fd : fillers)
        ::close(fd);
    ::close(listener);
}

struct StallCase
{
    const char* name;
    std::string reply; // what the peer sends before it stalls or closes
    // True: the handler returns after the reply, which closes the connection. False: it stays in
    // readToEnd and the connection is open but silent.
    bool peerCloses;
    // Tells whether the expected error comes from reading the header or, after a good header, from
    // reading the body.
    bool headerFails;
    boost::system::error_code expected;
};

class PlainSocketFaults : public testing::TestWithParam<StallCase>
{
};

// Sends a full request, lets the peer answer with the scripted part of a reply, and checks which
// read fails and with what error.
TEST_P(PlainSocketFaults, FailWithinTheTimeLimit)
{
    const StallCase& c = GetParam();
    LoopbackTestPeer peer([&](int fd) {
        LoopbackTestPeer::readHead(fd);
        LoopbackTestPeer::writeAll(fd, c.reply);
        if (!c.peerCloses)
            LoopbackTestPeer::readToEnd(fd);
    });
    IoThread io;
    const Connected connected = connectPlain(io, peer.port(), std::chrono::milliseconds(300));
    ASSERT_FALSE(connected.error);
    auto& socket = *connected.socket;

    Net::StreamedRequest request{http::verb::get, "/doc", 11};
    request.content_length(0);
    Net::RequestSerializer serializer(request);
    ASSERT_FALSE(waitFor([&](auto done) { socket.writeRequest(serializer, done); }).error);

    Net::ResponseParser parser;
    const Transferred head = waitFor([&](auto done) { socket.readResponseHeader(parser, done); });
    if (c.headerFails) {
        EXPECT_EQ(head.error, c.expected) << head.error.message();
    } else {
        ASSERT_FALSE(head.error) << head.error.message();
        boost::system::error_code error;
        // The ten bytes that came before the fault must still be delivered, although the header
        // promised 100.
        EXPECT_EQ(readBody(io, socket, parser, error), "0123456789");
        EXPECT_EQ(error, c.expected) << error.message();
    }
    // A timeout leaves the socket closed. For the other errors the state is not checked, and
    // closeAndWait below works for either.
    if (c.expected == boost::beast::error::timeout) {
        EXPECT_FALSE(socket.isOpen());
    }
    closeAndWait(socket);
}

// Silence ends in a timeout wherever it sets in. A close is told apart by position: before the
// first byte of a reply it is end_of_stream, within a body partial_message.
INSTANTIATE_TEST_SUITE_P(
    Peers, PlainSocketFaults,
    testing::Values(StallCase{"SilentServer", "", false, true, boost::beast::error::timeout},
                    StallCase{"StallMidHeader", "HTTP/1.1 200 OK\r\nContent-", false, true,
                              boost::beast::error::timeout},
                    StallCase{"StallMidBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789",
                              false, false, boost::beast::error::timeout},
                    StallCase{"CloseMidBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789",
                              true, false, http::error::partial_message},
                    StallCase{"CloseBeforeReply", "", true, true, http::error::end_of_stream}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

TEST(PlainSocket, WritingToAClosedPeerIsAnErrorNotASignal)
{
    // The handler returns at once, so the peer closes the connection right after accepting it.
    LoopbackTestPeer peer([](int) {});
    IoThread io;
    const Connected connected = connectPlain(io, peer.port());
    ASSERT_FALSE(connected.error);
    while (peer.connections() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The peer counts a connection before closing it, so the count alone does not show that the
    // close has happened; the pause gives it time.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // With the default disposition a SIGPIPE would end the test program.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    const std::string block(65536, 'x');
    boost::system::error_code error;
    try {
        // The first sends may succeed, since they just fill the system's buffer; the error appears
        // once the peer's reset has arrived. Up to 100 blocks of 64 KiB leave ample room for that.
        for (int i = 0; i < 100; ++i)
            connected.socket->send(block.data(), block.size());
    } catch (const boost::system::system_error& e) {
        error = e.code();
    }
    // Put back before the checks, so the changed signal handling does not leak into other tests.
    std::signal(SIGPIPE, previous);
    EXPECT_TRUE(error == boost::asio::error::broken_pipe || error == boost::asio::error::connection_reset)
        << error.message();
}

TEST(PlainSocket, ReceiveAndSendMoveRawBytes)
{
    LoopbackTestPeer peer([](int fd) {
        const std::string got = LoopbackTestPeer::readExactly(fd, 4);
        LoopbackTestPeer::writeAll(fd, got + "!");
        LoopbackTestPeer::readToEnd(fd);
    });
    IoThread io;
    const Connected connected = connectPlain(io, peer.port());
    ASSERT_FALSE(connected.error);
    EXPECT_EQ(connected.socket->send("ping", 4), 4u);
    std::string got;
    char buffer[16];
    // TCP keeps no message boundaries, so the five bytes may arrive in several pieces.
    while (got.size() < 5)
        got.append(buffer, connected.socket->receive(buffer, sizeof(buffer)));
    EXPECT_EQ(got, "ping!");
    closeAndWait(*connected.socket);
}

// The exceptions write to the log when they are constructed: the first two are never thrown, yet
// their texts are expected there.
TEST(SocketException, TextNamesContextAndErrorAndIsLogged)
{
    CapturedLog log;
    const Net::SocketException fromCode(boost::asio::error::connection_refused, "Failed to create connection",
                                        ILogger::ERROR);
    EXPECT_EQ(std::string(fromCode.what()),
              "Socket Exception: Failed to create connection: Connection refused");
    EXPECT_EQ(fromCode.getErrorCode(), boost::asio::error::connection_refused);

    const boost::system::system_error system(boost::asio::error::timed_out, "connect");
    const Net::SocketException fromError(system, "SSL Connection Error", ILogger::WARNING);
    // Compared with system.what() because the wording of that text belongs to Boost.
    EXPECT_EQ(std::string(fromError.what()),
              std::string("Socket Exception: SSL Connection Error: ") + system.what());
    EXPECT_EQ(fromError.getErrorCode(), boost::asio::error::timed_out);

    const std::string text = log.text();
    EXPECT_NE(text.find("ERROR: Socket Exception: Failed to create connection: Connection refused"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("WARNING: Socket Exception: SSL Connection Error: "), std::string::npos) << text;

    try {
        // Caught through the base type, which shows that handlers for SocketException also receive
        // a closed socket.
        throw Net::SocketClosedException(boost::asio::error::eof, "closed", ILogger::DEBUG);
    } catch (const Net::SocketException& e) {
        EXPECT_EQ(e.getErrorCode(), boost::asio::error::eof);
    }
}

TEST(SetSocketOption, FailureIsLoggedAndIgnored)
{
    CapturedLog log;
    boost::asio::io_context io;
    tcp::socket socket(io);
    // The socket must be open, so that the failure comes from the option and not from a missing
    // descriptor.
    socket.open(tcp::v4());
    Net::setSocketOption(socket, -1, 1);
    EXPECT_NE(log.text().find("ERROR: setSocketOption(-1, 1 failed: "), std::string::npos) << log.text();
    EXPECT_TRUE(socket.is_open());
}

} // namespace
