/*
 * Exercises the TLS client socket against peers that behave well or badly: certificate checks,
 * time limits, body reads, interrupts, uploads, closing and logging. The fixture makes two
 * certificate authorities, of which clients are told to trust one, and an I/O thread for the
 * completions. A typical test issues a certificate, starts a peer with a chosen behaviour,
 * connects through a factory, sends a GET with requestDoc and then reads the body itself. Blocking
 * reads are run on the I/O thread through IoThread::call, while the asynchronous steps are awaited
 * from the test's thread.
 */
#include "LoopbackTestPeer.h"
#include "SocketTestSupport.h"
#include "TestCertificates.h"
#include "TlsTestPeer.h"

#include "netlib/SocketException.h"
#include "netlib/SslClientFactory.h"
#include "netlib/SslContext.h"
#include "netlib/SslSocket.h"
#include "netlib/StreamedBodyWriter.h"

#include <boost/beast/core/error.hpp>
#include <cryptopp/filters.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <csignal>
#include <future>
#include <vector>

namespace {

using namespace VelLox;
using namespace VelLox::Test;
namespace http = boost::beast::http;

// The peers and sockets are locals of the test bodies, so they are gone before these members are
// destroyed and the I/O thread outlives the connections made on it.
class SslSocketTest : public testing::Test
{
protected:
    // Both authorities use the folder's path, so m_folder has to be declared before them.
    SslSocketTest() : m_trusted(m_folder.path(), "trusted-ca"), m_untrusted(m_folder.path(), "untrusted-ca")
    {
    }

    Connected connect(const std::string& host, std::uint16_t port, bool insecure,
                      std::chrono::milliseconds timeout = {})
    {
        auto factory = Net::SslClientFactory::create(insecure, m_trusted.file().string());
        // A zero timeout leaves the factory's own limit in place. The limit has to be set before
        // connecting; the tests below expect it to bound both the handshake and a blocking body
        // read.
        if (timeout.count() > 0)
            factory->m_timeout = timeout;
        return connectThrough(*factory, m_io, host, port);
    }

    // Sends a GET of /doc and reads the reply's header into `parser`.
    void requestDoc(Net::IUnbufferedSocket& socket, Net::ResponseParser& parser)
    {
        Net::StreamedRequest request{http::verb::get, "/doc", 11};
        request.content_length(0);
        Net::RequestSerializer serializer(request);
        // A failed ASSERT only leaves this helper, not the test that called it; callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_FALSE(waitFor([&](auto done) { socket.writeRequest(serializer, done); }).error);
        const Transferred head = waitFor([&](auto done) { socket.readResponseHeader(parser, done); });
        ASSERT_FALSE(head.error) << head.error.message();
    }

    // One GET through the socket; the peer answers "secure".
    void exchange(Net::IUnbufferedSocket& socket)
    {
        Net::ResponseParser parser;
        ASSERT_NO_FATAL_FAILURE(requestDoc(socket, parser));
        const std::string body = m_io.call([&] {
            char block[64];
            parser.get().body().data = block;
            parser.get().body().size = sizeof(block);
            boost::system::error_code ec;
            socket.read(parser, ec);
            // After a read, the body's size field holds the room left in the block, not the bytes
            // received: 64 - 58 = 6 for "secure".
            return std::string(block, sizeof(block) - parser.get().body().size);
        });
        EXPECT_EQ(body, "secure");
        // The single read must also have completed the message, or the connection would not be
        // ready for another request.
        EXPECT_TRUE(parser.is_done());
    }

    TempDir m_folder;
    TestCertificateAuthority m_trusted;
    TestCertificateAuthority m_untrusted;
    IoThread m_io;
};

TEST_F(SslSocketTest, TrustedCertificateCarriesARequestByNameAndByAddress)
{
    // One certificate names both the host and the address, so each way of connecting has to find
    // its own entry in it.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        TlsTestPeer peer(m_trusted.issue("DNS:localhost,IP:127.0.0.1"), PeerBehaviour::Answer);
        const Connected connected = connect(host, peer.port(), false);
        ASSERT_FALSE(connected.error) << host << ": " << connected.error.message();
        EXPECT_TRUE(connected.socket->isOpen());
        EXPECT_EQ(connected.socket->getRemoteAddress(), "127.0.0.1");
        exchange(*connected.socket);
        closeAndWait(*connected.socket);
        EXPECT_FALSE(connected.socket->isOpen());
        // The peer must have been told the host just as the caller gave it, also when that is an
        // address.
        EXPECT_EQ(peer.serverName(), host);
    }
}

// One way for a certificate to be unacceptable to a client that connects as "localhost". The
// validity bounds are in days, negative ones in the past: -30 to -1 has run out, 10 to 30 has not
// begun.
struct RefusalCase
{
    const char* name;
    bool untrustedIssuer;
    std::string altNames;
    long notBeforeDays;
    long notAfterDays;
};

class SslRefusal : public SslSocketTest, public testing::WithParamInterface<RefusalCase>
{
};

// Connects twice to the same peer with the same certificate, so the insecure flag alone accounts
// for the different outcome.
TEST_P(SslRefusal, RefusedUnlessTheServerIsMarkedInsecure)
{
    const RefusalCase& c = GetParam();
    const TestCertificate certificate =
        (c.untrustedIssuer ? m_untrusted : m_trusted).issue(c.altNames, c.notBeforeDays, c.notAfterDays);
    TlsTestPeer peer(certificate, PeerBehaviour::Answer);

    const Connected refused = connect("localhost", peer.port(), false);
    EXPECT_TRUE(refused.error);
    // Pins the reason: a refusal for something other than the certificate, such as a failed
    // connect, would not carry this text.
    EXPECT_NE(refused.error.message().find("certificate verify failed"), std::string::npos)
        << refused.error.message();
    EXPECT_EQ(refused.socket, nullptr);

    const Connected accepted = connect("localhost", peer.port(), true);
    ASSERT_FALSE(accepted.error) << accepted.error.message();
    exchange(*accepted.socket);
    closeAndWait(*accepted.socket);
}

// Apart from UnknownAuthority, the certificates come from the trusted authority, so it is the name
// or the dates that must cause the refusal. The names become part of the test names, which
// GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Certificates, SslRefusal,
    testing::Values(RefusalCase{"UnknownAuthority", true, "DNS:localhost,IP:127.0.0.1", -1, 30},
                    RefusalCase{"OtherHostName", false, "DNS:other.example", -1, 30},
                    RefusalCase{"OtherAddress", false, "IP:127.0.0.2", -1, 30},
                    RefusalCase{"Expired", false, "DNS:localhost", -30, -1},
                    RefusalCase{"NotYetValid", false, "DNS:localhost", 10, 30}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(SslSocketTest, StalledHandshakeEndsAtTheSocketTimeLimit)
{
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), PeerBehaviour::NoHandshake);
    const auto start = std::chrono::steady_clock::now();
    const Connected connected = connect("localhost", peer.port(), false, std::chrono::milliseconds(300));
    EXPECT_EQ(connected.error, boost::beast::error::timeout) << connected.error.message();
    // Far above the 300 ms limit to allow for a slow machine, yet well below the 60 seconds at
    // which connectThrough would give up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(SslSocketTest, BodyStalledByThePeerFailsTheBlockingReadAtTheTimeLimit)
{
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), PeerBehaviour::StallMidBody);
    const Connected connected = connect("localhost", peer.port(), false, std::chrono::milliseconds(300));
    ASSERT_FALSE(connected.error) << connected.error.message();
    auto& socket = *connected.socket;
    Net::ResponseParser parser;
    ASSERT_NO_FATAL_FAILURE(requestDoc(socket, parser));
    const boost::system::error_code error = m_io.call([&] {
        char block[200];
        boost::system::error_code ec;
        // need_buffer only says that the block is full, so the loop offers it again; any other
        // error ends it, here the expected timeout.
        while (!ec || ec == http::error::need_buffer) {
            parser.get().body().data = block;
            parser.get().body().size = sizeof(block);
            socket.read(parser, ec);
        }
        return ec;
    });
    EXPECT_EQ(error, boost::beast::error::timeout) << error.message();
    // A timeout in the middle of a body leaves the stream at an unknown place, so the socket must
    // not remain open for reuse.
    EXPECT_FALSE(socket.isOpen());
}

TEST_F(SslSocketTest, StartOfALongBodyArrivesWhileThePeerHoldsBackTheRest)
{
    // A read waiting for a batch of the 1 MB still owed must not wait for more than came.
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), PeerBehaviour::StallMidLongBody);
    const Connected connected = connect("localhost", peer.port(), false, std::chrono::milliseconds(300));
    ASSERT_FALSE(connected.error) << connected.error.message();
    auto& socket = *connected.socket;
    Net::ResponseParser parser;
    ASSERT_NO_FATAL_FAILURE(requestDoc(socket, parser));
    boost::system::error_code error;
    const std::string body = m_io.call([&] {
        char block[200];
        parser.get().body().data = block;
        parser.get().body().size = sizeof(block);
        // This call brings its own limit of 30 seconds in place of the 300 ms given to the
        // connection. It should return with the 6 bytes that came, though the block has room for
        // 200.
        socket.readWithin(parser, error, std::chrono::seconds(30));
        return std::string(block, sizeof(block) - parser.get().body().size);
    });
    // Either code is fine: what counts is that the start of the body was delivered and no timeout
    // was reported.
    EXPECT_TRUE(!error || error == http::error::need_buffer) << error.message();
    EXPECT_EQ(body, "secure");
}

// Reads body pieces as the body source does, until the body is complete or a read fails.
boost::system::error_code readBodyWithin(IoThread& io, Net::IUnbufferedSocket& socket,
                                         Net::ResponseParser& parser, std::string& body)
{
    return io.call([&] {
        std::vector<char> block(65536);
        boost::system::error_code ec;
        // The parser is asked too, because a read after the end of the body would wait for bytes
        // that belong to no message.
        while ((!ec || ec == http::error::need_buffer) && !parser.is_done()) {
            ec = {};
            parser.get().body().data = block.data();
            parser.get().body().size = block.size();
            socket.readWithin(parser, ec, std::chrono::seconds(30));
            // Done before the error is looked at, so bytes delivered together with an error are
            // kept.
            body.append(block.data(), block.size() - parser.get().body().size);
        }
        // The last read may fill the block and complete the body at once; need_buffer is then no
        // failure.
        return ec == http::error::need_buffer ? boost::system::error_code() : ec;
    });
}

TEST_F(SslSocketTest, LongBodiesArriveWholeOneAfterTheOtherOnOneConnection)
{
    // The header comes with the body's start, so the body read begins with bytes the header read left in
    // the stream; the second header is read the stream's own way again.
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), PeerBehaviour::LongBody);
    const Connected connected = connect("localhost", peer.port(), false);
    ASSERT_FALSE(connected.error) << connected.error.message();
    // The second round shows that the first body was consumed exactly: a byte too many or too few
    // would spoil the next header.
    for (int request = 0; request < 2; ++request) {
        Net::ResponseParser parser;
        ASSERT_NO_FATAL_FAILURE(requestDoc(*connected.socket, parser));
        std::string body;
        const boost::system::error_code error = readBodyWithin(m_io, *connected.socket, parser, body);
        ASSERT_FALSE(error) << error.message();
        EXPECT_TRUE(parser.is_done());
        ASSERT_EQ(body.size(), longBody().size());
        // Compared inside EXPECT_TRUE, so a mismatch prints the request number and not two long
        // bodies.
        EXPECT_TRUE(body == longBody()) << "request " << request;
    }
}

struct InterruptCase
{
    const char* name;
    PeerBehaviour behaviour;
    // Interrupts while the read waits for the peer; otherwise before it, with the whole body there.
    bool whileWaiting;
};

class SslBodyInterrupt : public SslSocketTest, public testing::WithParamInterface<InterruptCase>
{
};

// Covers an interrupt from the test's thread in two situations: the read is under way or about to
// start, or it begins only afterwards. In both, the read must report operation_aborted.
TEST_P(SslBodyInterrupt, InterruptEndsTheBodyReadAtOnce)
{
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), GetParam().behaviour);
    // Far beyond the test's patience: only the interrupt can end the read in time.
    const Connected connected = connect("localhost", peer.port(), false, std::chrono::minutes(5));
    ASSERT_FALSE(connected.error) << connected.error.message();
    auto& socket = *connected.socket;
    Net::ResponseParser parser;
    ASSERT_NO_FATAL_FAILURE(requestDoc(socket, parser));
    std::string body;
    const auto readToTheEnd = [&] { return readBodyWithin(m_io, socket, parser, body); };
    boost::system::error_code error;
    if (GetParam().whileWaiting) {
        // readToTheEnd blocks its caller until the read is over, so it needs another thread while
        // this one interrupts.
        auto reading = std::async(std::launch::async, readToTheEnd);
        socket.interrupt();
        error = reading.get();
    } else {
        // Waits until the peer has replied, so that data is there to be read. The interrupt then
        // comes before the read and must be remembered: the read has to fail although it could
        // have gone on.
        peer.waitForReplies(1);
        socket.interrupt();
        error = readToTheEnd();
    }
    EXPECT_EQ(error, boost::asio::error::operation_aborted) << error.message();
    // An interrupt that let the read finish first would leave the parser done.
    EXPECT_FALSE(parser.is_done());
}

INSTANTIATE_TEST_SUITE_P(Cases, SslBodyInterrupt,
                         testing::Values(InterruptCase{"WholeBodyThere", PeerBehaviour::ShortBody, false},
                                         InterruptCase{"PeerHoldingBack", PeerBehaviour::StallMidLongBody,
                                                       true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SslSocketTest, UploadToAPeerThatHasGoneIsAnErrorNotASignal)
{
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), PeerBehaviour::CloseAfterHandshake);
    const Connected connected = connect("localhost", peer.port(), false);
    ASSERT_FALSE(connected.error) << connected.error.message();
    Net::StreamedRequest request{http::verb::put, "/doc", 11};
    request.chunked(true);
    // 16 MiB is far more than socket buffers usually take, so the writer is still sending when it
    // meets the closed connection.
    const std::string content(16 << 20, 'x');
    // With false, the source does not push its content on construction; it is pumped piece by
    // piece as the body is written.
    request.body().setDataSource(std::make_shared<CryptoPP::StringSource>(content, false));
    Net::RequestSerializer serializer(request);

    // With the default disposition a SIGPIPE would end the test program.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    const Transferred sent = waitFor([&](auto done) { connected.socket->writeRequest(serializer, done); });
    // The disposition belongs to the whole process, so it is put back before any expectation can
    // fail.
    std::signal(SIGPIPE, previous);
    // Which of the two is seen depends on whether the write meets the peer's reset itself or comes
    // after it.
    EXPECT_TRUE(sent.error == boost::asio::error::broken_pipe ||
                sent.error == boost::asio::error::connection_reset)
        << sent.error.message();
}

// A chunked body is read from its source in whole pages, and each chunk's bytes start a TLS record and fill
// whole ones; the framing between two chunks is a record of its own. A record mixing framing and body
// moves where a server's reads of the body end, and its writes of the file then straddle pages.
TEST_F(SslSocketTest, ChunkedUploadSendsWholePagesInRecordsOfTheirOwn)
{
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), PeerBehaviour::RecordUpload);
    const Connected connected = connect("localhost", peer.port(), false);
    ASSERT_FALSE(connected.error) << connected.error.message();
    constexpr std::size_t kBlock = Net::StreamedBodyWriter::s_pumpSize;
    constexpr std::size_t kRecord = 16384;
    // The expected record list below divides a block evenly into records, so these two conditions
    // have to hold for its arithmetic to make sense.
    ASSERT_EQ(kBlock % 4096, 0u) << "a block of the file is not whole pages";
    ASSERT_EQ(kBlock % kRecord, 0u) << "a block is not whole records";
    // Five whole blocks and a rest of 12345 bytes, which makes six chunks with the last one short.
    const std::string content = longBody().substr(0, 5 * kBlock + 12345);
    Net::StreamedRequest request{http::verb::put, "/doc", 11};
    request.chunked(true);
    request.body().setDataSource(std::make_shared<CryptoPP::StringSource>(content, false));
    Net::RequestSerializer serializer(request);

    const Transferred sent = waitFor([&](auto done) { connected.socket->writeRequest(serializer, done); });
    ASSERT_FALSE(sent.error) << sent.error.message();
    // The peer must have read the whole upload before its record of it is taken.
    ASSERT_NO_THROW(peer.waitForReplies(1));
    const ReceivedUpload upload = peer.upload();
    EXPECT_TRUE(upload.body == content) << upload.body.size() << " bytes received of " << content.size();
    EXPECT_EQ(upload.chunkSizes, (std::vector<std::size_t>{kBlock, kBlock, kBlock, kBlock, kBlock, 12345}));
    // `between` closes one chunk with CRLF and opens the next with its size line. 3039 is 12345 in
    // hexadecimal, and `last` closes the short chunk and adds the empty one that ends the body.
    const std::string first = fmt::format("{:x}\r\n", kBlock), between = "\r\n" + first,
                      beforeLast = "\r\n3039\r\n", last = "\r\n0\r\n\r\n";
    // The count covers the body and its chunk framing but not the request's header. There are six
    // size lines before data: `first`, four times `between` and `beforeLast`.
    EXPECT_EQ(sent.bytes,
              content.size() + first.size() + 4 * between.size() + beforeLast.size() + last.size());

    // After the request's header, a record of its own: TLS 1.3 adds the content type and a 16-byte tag to
    // each record.
    const auto record = [](std::size_t plain) { return plain + 17; };
    std::vector<std::size_t> expected;
    for (int chunk = 0; chunk < 5; ++chunk) {
        expected.push_back(record(chunk == 0 ? first.size() : between.size()));
        // A full record is 16384 + 17 = 16401 bytes long on the wire, and each block gives kBlock
        // / kRecord of them in a row.
        expected.insert(expected.end(), kBlock / kRecord, record(kRecord));
    }
    // The tail, in bytes: framing of 8 + 17 = 25, the short chunk of 12345 + 17 = 12362, and the
    // closing framing of 7 + 17 = 24.
    expected.push_back(record(beforeLast.size()));
    expected.push_back(record(12345));
    expected.push_back(record(last.size()));
    // Needed before begin() + 1 below, which would be undefined on an empty vector. The record
    // skipped there is the request's header.
    ASSERT_FALSE(upload.recordLengths.empty());
    EXPECT_EQ(std::vector<std::size_t>(upload.recordLengths.begin() + 1, upload.recordLengths.end()),
              expected);
    closeAndWait(*connected.socket);
}

TEST_F(SslSocketTest, CloseUnansweredByThePeerEndsAfterItsShortLimit)
{
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), PeerBehaviour::IgnoreCloseNotify);
    const Connected connected = connect("localhost", peer.port(), false);
    ASSERT_FALSE(connected.error) << connected.error.message();
    const auto start = std::chrono::steady_clock::now();
    const boost::system::error_code closed = closeAndWait(*connected.socket);
    // The missing answer is reported as a timeout, yet the socket must end up closed all the same,
    // as checked below.
    EXPECT_EQ(closed, boost::beast::error::timeout) << closed.message();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(connected.socket->isOpen());
    // A socket no longer open reports success at once.
    EXPECT_FALSE(closeAndWait(*connected.socket));
}

namespace {

// Counts the entries in the store the context verifies against. Both OpenSSL getters return
// borrowed pointers, so nothing is freed here.
int authoritiesHeldBy(Net::SslContext& context)
{
    return sk_X509_OBJECT_num(
        X509_STORE_get0_objects(SSL_CTX_get_cert_store(context.context().native_handle())));
}

} // namespace

TEST_F(SslSocketTest, OneFactoryKeepsOneContextForItsConnections)
{
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), PeerBehaviour::Answer);
    auto factory = Net::SslClientFactory::create(false, m_trusted.file().string());
    // The context is made on demand: there is none until the factory's first connection.
    EXPECT_EQ(factory->getContext(), nullptr);
    const Connected first = connectThrough(*factory, m_io, "localhost", peer.port());
    ASSERT_FALSE(first.error);
    const auto context = factory->getContext();
    ASSERT_NE(context, nullptr);
    closeAndWait(*first.socket);
    const Connected second = connectThrough(*factory, m_io, "localhost", peer.port());
    ASSERT_FALSE(second.error);
    // Compares pointers: the second connection must reuse the same context, not build an equal
    // one.
    EXPECT_EQ(factory->getContext(), context);
    closeAndWait(*second.socket);

    auto insecure = Net::SslClientFactory::create(true);
    const Connected third = connectThrough(*insecure, m_io, "localhost", peer.port());
    ASSERT_FALSE(third.error);
    EXPECT_NE(insecure->getContext(), context);
    EXPECT_FALSE(insecure->getContext()->verifiesPeer());
    EXPECT_TRUE(context->verifiesPeer());
    // A context that checks nothing has no use for the system's authorities, which take long to read.
    EXPECT_EQ(authoritiesHeldBy(*insecure->getContext()), 0);
    // At least the test authority; how many the system adds differs between machines.
    EXPECT_GE(authoritiesHeldBy(*context), 1);
    closeAndWait(*third.socket);
}

// The certificate is the kind accepted elsewhere in these tests. Without the authority's file it
// must be refused, which shows that the acceptance there comes from that file.
TEST_F(SslSocketTest, SystemStoreAloneDoesNotTrustTheTestAuthority)
{
    TlsTestPeer peer(m_trusted.issue("DNS:localhost"), PeerBehaviour::Answer);
    auto factory = Net::SslClientFactory::create(false);
    EXPECT_TRUE(connectThrough(*factory, m_io, "localhost", peer.port()).error);
}

TEST_F(SslSocketTest, UnreadableAuthorityFileFailsEveryConnection)
{
    const std::string missing = (m_folder.path() / "missing.pem").string();
    // The factory is insecure and yet must fail: an authority file that was named but can't be
    // read is an error even where no certificate is checked.
    auto factory = Net::SslClientFactory::create(true, missing);
    const Connected connected = connectThrough(*factory, m_io, "localhost", 1);
    EXPECT_TRUE(connected.error);
    EXPECT_EQ(connected.socket, nullptr);

    // Starts only now, so the text checked at the end comes from the blocking call and not from
    // the asynchronous attempt above.
    CapturedLog log;
    try {
        factory->createConnection(m_io.executor(), "localhost", 1);
        // Reached only when no exception was thrown.
        ADD_FAILURE();
    } catch (const Net::SocketException& e) {
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Socket Exception: SSL Connection Error: ", 0), 0u) << e.what();
    }
    EXPECT_NE(log.text().find("ERROR: Socket Exception: SSL Connection Error: "), std::string::npos);
}

TEST_F(SslSocketTest, BlockingConnectionChecksTheCertificateToo)
{
    TlsTestPeer peer(m_trusted.issue("DNS:other.example"), PeerBehaviour::Answer);
    auto strict = Net::SslClientFactory::create(false, m_trusted.file().string());
    // The certificate is from the trusted authority but names another host, so only the name check
    // can refuse it. The blocking call reports this by throwing, where the asynchronous one passes
    // an error code.
    EXPECT_THROW(strict->createConnection(m_io.executor(), "localhost", peer.port()), Net::SocketException);
    auto insecure = Net::SslClientFactory::create(true);
    auto socket = insecure->createConnection(m_io.executor(), "localhost", peer.port());
    ASSERT_NE(socket, nullptr);
    exchange(*socket);
    closeAndWait(*socket);
}

TEST_F(SslSocketTest, UnresolvableHostIsLogged)
{
    CapturedLog log;
    // The .invalid domain is reserved and never resolves, so the attempt ends at name lookup and
    // the port plays no part.
    const Connected connected = connect("no-such-host.invalid", 443, false);
    EXPECT_TRUE(connected.error);
    EXPECT_NE(log.text().find("ERROR: SslSocket::async_createConnection: resolve error: "),
              std::string::npos);
}

TEST_F(SslSocketTest, RefusedConnectionIsLogged)
{
    std::uint16_t port;
    {
        // Opened only to obtain a port number. The peer is destroyed at the end of the block, so
        // nothing of this test listens there when the connection is tried.
        LoopbackTestPeer closed(nullptr);
        port = closed.port();
    }
    CapturedLog log;
    // An address in place of a name, so the failure comes from the connect step and is logged as
    // such.
    const Connected connected = connect("127.0.0.1", port, false);
    EXPECT_EQ(connected.error, boost::asio::error::connection_refused);
    EXPECT_NE(log.text().find("ERROR: SslSocket::async_createConnection: connect error: "),
              std::string::npos);
}

} // namespace
