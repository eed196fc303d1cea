/*
 * Drives HttpClientConnection against a scripted peer and checks logins, retries, time limits,
 * cancelling, body transfer and the reuse or replacement of TCP connections. A test lists the
 * peer's steps, connects, runs HttpTestRequest objects and then reads back what the peer received.
 * Steps are used up in the order requests arrive, so a resend that the client makes by itself
 * consumes a step as well. The login state lives in the connection object and carries over from
 * one request to the next, which is why the order of the calls within a test matters.
 */
#include "HttpTestRequest.h"
#include "ScriptedHttpPeer.h"

#include "common/Exception.h"
#include "common/FileName.h"
#include "common/Hash_MD5.h"
#include "common/Logger.h"
#include "netlib/FileBodySender.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpResponseException.h"
#include "netlib/SocketException.h"
#include "netlib/TransferMonitor.h"
#include "support/TempDir.h"

#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace VelLox::Test {
namespace {

using namespace std::chrono_literals;
using Net::HttpClientConnection;
using Net::HttpResponseException;
using Peer = ScriptedHttpPeer;
using Step = ScriptedHttpPeer::Step;

std::string md5(const std::string& text)
{
    MD5_Stream stream;
    stream.add(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return stream.toString();
}

Step ok(const std::string& body = "ok", const std::string& headers = {})
{
    return {Peer::reply(200, "OK", headers, body)};
}

// The text in extra goes in after the line break of the challenge header, so it must consist of
// whole header lines, each with its own CRLF.
std::string challenge(const std::string& nonce, bool stale = false, const std::string& extra = {})
{
    return Peer::reply(401, "Unauthorized",
                       "WWW-Authenticate: Digest realm=\"vellox\", nonce=\"" + nonce + "\"" +
                           (stale ? ", stale=true" : "") + "\r\n" + extra);
}

// The login and realm are fixed to the values that connectTo and challenge use. The name is in
// lower case because the connection lower-cases it, and there is no nc or cnonce because these
// challenges carry no qop.
std::string expectedDigest(const std::string& method, const std::string& uri, const std::string& nonce,
                           const std::string& password = "pw")
{
    std::string response = md5(md5("alice:vellox:" + password) + ":" + nonce + ":" + md5(method + ":" + uri));
    return "Digest username=\"alice\",realm=\"vellox\",nonce=\"" + nonce + "\",uri=\"" + uri +
           "\",response=\"" + response + "\"";
}

std::unique_ptr<HttpClientConnection> connectTo(const Peer& peer, const std::string& login = "Alice",
                                                const std::string& password = "pw")
{
    auto connection = std::make_unique<HttpClientConnection>();
    connection->init(Net::URL(peer.url()), login, password, false);
    return connection;
}

// Polls because the peer records requests on its own side. When the deadline passes, the assertion
// marks the test as failed but returns only from this helper, so the caller carries on.
void waitForRequests(const Peer& peer, std::size_t count)
{
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (peer.requests().size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(peer.requests().size(), count);
}

// Runs the request on another thread; the future holds its failure.
std::future<void> startRequest(HttpClientConnection& connection, HttpTestRequest& request)
{
    // Both arguments are captured by reference and must outlive the future. A future from
    // std::async waits in its destructor, so a test that leaves early still blocks until the
    // request has ended.
    return std::async(std::launch::async, [&] { connection.doRequest(&request); });
}

std::string gzip(const std::string& text)
{
    std::string out;
    // Passing true pumps the whole text and ends the message within the constructor, so the
    // compressed output is complete on return. Crypto++ filters own what is attached to them, so
    // the two objects made with new are freed along with the source.
    CryptoPP::StringSource(text, true, new CryptoPP::Gzip(new CryptoPP::StringSink(out)));
    return out;
}

class Progress : public Net::TransferMonitor
{
public:
    void onProgress(const Net::TransferInfo& info) override { reports.push_back(info.getBytesTransferred()); }
    std::vector<std::uint64_t> reports;
};

TEST(HttpClientConnection, FirstRequestAnswersDigestChallengeOnceAndLaterRequestsCarryAuthorization)
{
    // Three steps serve two calls: the first request is challenged and sent again, and the second
    // call uses the last step.
    Peer peer({{challenge("n1")}, ok(), ok()});
    auto connection = connectTo(peer);
    HttpTestRequest first("GET", "/doc");
    connection->doRequest(&first);
    EXPECT_TRUE(connection->isConnected());
    HttpTestRequest second("GET", "/other");
    connection->doRequest(&second);

    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].count("authorization"), 0u);
    EXPECT_EQ(requests[1].header("authorization"), expectedDigest("GET", "/doc", "n1"));
    // The nonce of the first challenge is used again for another URI, so a later request costs no
    // extra round trip.
    EXPECT_EQ(requests[2].header("authorization"), expectedDigest("GET", "/other", "n1"));
    EXPECT_EQ(requests[0].header("user-agent"), "VelLox-NetLib");
    EXPECT_EQ(requests[0].header("accept-encoding"), "gzip");
    EXPECT_EQ(first.body, "ok");
    EXPECT_EQ(peer.connections(), 1);
}

TEST(HttpClientConnection, SecondUnauthorizedExpiresTokenUntilReconnect)
{
    // The first call uses both challenges, since it answers n1 and is then refused with n2. The
    // next call must fail before anything is sent, which leaves the ok step for the request after
    // the reconnect.
    Peer peer({{challenge("n1")}, {challenge("n2")}, ok()});
    auto connection = connectTo(peer);
    HttpTestRequest request;
    try {
        connection->doRequest(&request);
        FAIL() << "expected a 401";
    } catch (const HttpResponseException& e) {
        EXPECT_EQ(e.getResponseCode(), boost::beast::http::status::unauthorized);
    }
    EXPECT_FALSE(connection->isConnected());
    try {
        connection->doRequest(&request);
        FAIL() << "expected the expired token";
    } catch (const HttpResponseException& e) {
        EXPECT_STREQ(e.what(), "Unauthorized: Authorization token has expired");
    }
    // The count is still two: the expired token was reported locally and did not reach the peer.
    EXPECT_EQ(peer.requests().size(), 2u);

    connection->reconnect();
    connection->doRequest(&request);
    ASSERT_EQ(peer.requests().size(), 3u);
    // Reconnecting forgets the old challenge, so the next request goes out bare and would be
    // challenged anew by a real server.
    EXPECT_EQ(peer.requests()[2].count("authorization"), 0u);
}

// A server that restarted knows the login no more: its refusal disconnects the connection (as the refresh
// does), and the reconnection's new login must reach the server on that same connection.
TEST(HttpClientConnection, ReconnectAfterARefusalThatDisconnectedSendsTheNewLogin)
{
    // The first two steps are the login, n2 is the refusal of a signed-in connection, and n3 with
    // the last ok is the new login. The refusal is not answered with a resend because a challenge
    // without stale in an established login means that the login is no longer known.
    Peer peer({{challenge("n1")}, ok(), {challenge("n2")}, {challenge("n3")}, ok()});
    auto connection = connectTo(peer);
    HttpTestRequest request;
    connection->doRequest(&request);
    EXPECT_THROW(connection->doRequest(&request), HttpResponseException);
    std::promise<void> disconnected;
    connection->asyncDisconnect([&](const boost::system::error_code&) { disconnected.set_value(); });
    // Waiting for the handler makes sure that the disconnect has finished before reconnect is
    // called; otherwise the two could overlap.
    ASSERT_EQ(disconnected.get_future().wait_for(10s), std::future_status::ready);

    connection->reconnect();
    HttpTestRequest login("OPTIONS", "/");
    connection->doRequest(&login);
    EXPECT_TRUE(connection->isConnected());
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].count("authorization"), 0u);
    EXPECT_EQ(requests[4].header("authorization"), expectedDigest("OPTIONS", "/", "n3"));
}

// Two readers and the heartbeat after a restart: the first reader's refusal is reported only after the
// heartbeat has signed in again. Its disconnect belongs to the login before and must leave the new one
// working.
TEST(HttpClientConnection, RefusalReportedAfterTheReconnectLeavesTheNewLoginAlone)
{
    Peer peer({{challenge("n1")}, ok(), {challenge("n2")}, {challenge("n3")}, ok(), ok()});
    auto connection = connectTo(peer);
    HttpTestRequest request;
    connection->doRequest(&request);
    EXPECT_THROW(connection->doRequest(&request), HttpResponseException);
    HttpTestRequest heartbeat("OPTIONS", "/");
    // This failure is raised without contacting the peer. The script shows it: the six steps are
    // the login with two, the refusal, the new login with two and the last request.
    EXPECT_THROW(connection->doRequest(&heartbeat), HttpResponseException) << "the token expired";
    connection->reconnect();
    connection->doRequest(&heartbeat);

    std::promise<void> answered;
    // Unlike asyncDisconnect, this call has to find that the connection has signed in again since
    // the refusal. It still runs its handler, so a caller that waits for it is not left hanging.
    connection->asyncDisconnectAfterRefusal([&](const boost::system::error_code&) { answered.set_value(); });
    ASSERT_EQ(answered.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(connection->isConnected());
    HttpTestRequest next;
    EXPECT_NO_THROW(connection->doRequest(&next));
    EXPECT_EQ(peer.requests().size(), 6u);
}

TEST(HttpClientConnection, StaleChallengeInAuthenticatedLoginIsResentOnceWithNewNonce)
{
    // The first call signs in with n1. The second meets the stale n2 and is sent again with it, as
    // the fourth request received. The third meets n3 and then n4, and since a request is resent
    // only once, the second stale reply is reported as a failure.
    Peer peer({{challenge("n1")},
               ok(),
               {challenge("n2", true)},
               ok(),
               {challenge("n3", true)},
               {challenge("n4", true)}});
    auto connection = connectTo(peer);
    HttpTestRequest request;
    connection->doRequest(&request);
    connection->doRequest(&request);
    EXPECT_EQ(peer.requests()[3].header("authorization"), expectedDigest("GET", "/doc", "n2"));
    EXPECT_THROW(connection->doRequest(&request), HttpResponseException);
    EXPECT_EQ(peer.requests().size(), 6u);
}

TEST(HttpClientConnection, UnusableChallengeIsReportedAtOnce)
{
    // The rows are no challenge at all, a scheme the client does not handle, and a known scheme in
    // the wrong letter case.
    for (std::string header : {"", "WWW-Authenticate: Bearer realm=\"x\"\r\n",
                               "WWW-Authenticate: digest realm=\"x\", nonce=\"n\"\r\n"}) {
        SCOPED_TRACE(header);
        // The spare ok step would let a resend succeed, so an unwanted one shows up both as a
        // missing exception and in the count.
        Peer peer({{Peer::reply(401, "Unauthorized", header)}, ok()});
        auto connection = connectTo(peer);
        HttpTestRequest request;
        EXPECT_THROW(connection->doRequest(&request), HttpResponseException);
        EXPECT_EQ(peer.requests().size(), 1u);
    }
}

TEST(HttpClientConnection, OneTimeCodeIsSentUntilTheLoginIsAccepted)
{
    Peer peer({{challenge("n1", false, "x-vellox-authenticate: totp=\"true\"\r\n")}, ok(), ok()});
    auto connection = connectTo(peer);
    connection->setTotpCode("123456");
    HttpTestRequest request;
    connection->doRequest(&request);
    EXPECT_TRUE(connection->supportsTOTP());
    connection->doRequest(&request);
    auto requests = peer.requests();
    // The code travels with the first request already, before the server has announced that it
    // wants one. It is repeated when the challenge is answered and dropped once the login is
    // accepted.
    EXPECT_EQ(requests[0].header("x-vellox-authorization"), "totp=123456");
    EXPECT_EQ(requests[1].header("x-vellox-authorization"), "totp=123456");
    EXPECT_EQ(requests[2].count("x-vellox-authorization"), 0u);
}

TEST(HttpClientConnection, AdfsCodeGoesOutWithTheFirstRequest)
{
    Peer peer({ok()});
    auto connection = connectTo(peer);
    connection->setAdfsCode("abc");
    HttpTestRequest request;
    connection->doRequest(&request);
    // No challenge has arrived yet, so the nonce is sent as an empty string.
    EXPECT_EQ(peer.requests()[0].header("authorization"), "Negotiate code=\"abc\",nonce=\"\"");
}

// The login window sets the codes and reads the server's two-factor flag while the I/O thread writes
// requests and reads replies (checked under ThreadSanitizer).
TEST(HttpClientConnection, CodesAndTheTwoFactorFlagAreSafeToUseDuringALogin)
{
    // The stalls of 50 ms in both replies hold the login open long enough for the loop below to
    // overlap with it.
    Step slow{challenge("n1", false, "x-vellox-authenticate: totp=\"true\"\r\n")};
    slow.stall = 50ms;
    Step accepted = ok();
    accepted.stall = 50ms;
    Peer peer({slow, accepted});
    auto connection = connectTo(peer);
    connection->setUserAgent("VelLox-A");
    connection->setTotpCode("123456");
    HttpTestRequest request;
    auto login = startRequest(*connection, request);
    // A wait of zero only polls the future, so the setters keep running until the login has ended.
    // The same one-time code is set each round, which makes the expected header independent of the
    // timing.
    for (int round = 0; login.wait_for(0ms) != std::future_status::ready; ++round) {
        connection->setUserAgent(round % 2 ? "VelLox-A" : "VelLox-B");
        connection->setTotpCode("123456");
        connection->setAdfsCode("");
        static_cast<void>(connection->supportsTOTP());
        std::this_thread::yield();
    }
    EXPECT_NO_THROW(login.get());
    EXPECT_TRUE(connection->supportsTOTP());
    ASSERT_EQ(peer.requests().size(), 2u);
    EXPECT_EQ(peer.requests()[1].header("x-vellox-authorization"), "totp=123456");
    // Whichever round a request was written in, it must carry one of the two names whole and not a
    // mixture.
    for (const auto& sent : peer.requests())
        EXPECT_TRUE(sent.header("user-agent") == "VelLox-A" || sent.header("user-agent") == "VelLox-B")
            << sent.header("user-agent");
}

TEST(HttpClientConnection, IdleConnectionClosedByServerIsReplacedBeforeWriting)
{
    Step closing = ok();
    closing.closeAfter = true;
    Peer peer({closing, ok()});
    auto connection = connectTo(peer);
    HttpTestRequest first;
    connection->doRequest(&first);
    // Gives the server's close time to arrive, so that the second request finds a connection that
    // is already dead.
    std::this_thread::sleep_for(50ms);
    // MKCOL is chosen because it is not repeated once it has been sent. Its success shows that the
    // closed connection was noticed before writing and not repaired by a retry.
    HttpTestRequest second("MKCOL", "/folder/");
    connection->doRequest(&second);
    EXPECT_EQ(peer.connections(), 2);
    EXPECT_EQ(peer.requests().size(), 2u);
}

TEST(HttpClientConnection, ConnectionDroppedAfterRequestIsRetriedOnlyForIdempotentMethods)
{
    // The peer receives the request in full and then closes without a word, so the client cannot
    // tell whether the server acted on it.
    Step drop;
    drop.closeWithoutReply = true;
    struct Case
    {
        std::string method;
        std::vector<Step> steps;
        bool succeeds;
        std::size_t received;
    };
    // GET can be repeated without harm and is tried once more: one drop is survived, whereas two
    // end in a failure after two requests with the ok step unused. MKCOL and POST could take
    // effect twice, so they fail after a single request.
    for (const auto& c : std::vector<Case>{{"GET", {drop, ok()}, true, 2},
                                           {"GET", {drop, drop, ok()}, false, 2},
                                           {"MKCOL", {drop, ok()}, false, 1},
                                           {"POST", {drop, ok()}, false, 1}}) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.steps.size()));
        Peer peer(c.steps);
        auto connection = connectTo(peer);
        HttpTestRequest request(c.method, "/x");
        if (c.succeeds)
            EXPECT_NO_THROW(connection->doRequest(&request));
        else
            EXPECT_THROW(connection->doRequest(&request), Net::SocketException);
        EXPECT_EQ(peer.requests().size(), c.received);
    }
}

TEST(HttpClientConnection, ReplyThatEndsTheConnectionMakesTheNextRequestReconnect)
{
    struct Case
    {
        const char* name;
        std::string reply;
        bool readBody;
    };
    // Each row leaves the connection unusable for another reply. The close token counts even
    // beside keep-alive, HTTP/1.0 does not keep the connection by default, unread body bytes would
    // be taken for the start of the next reply, and a body without a length ends only when the
    // connection does.
    for (const auto& c : std::vector<Case>{
             {"close token", Peer::reply(200, "OK", "Connection: keep-alive, Close\r\n", "a"), true},
             {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\na", true},
             {"unread body", Peer::reply(200, "OK", "", "abc"), false},
             {"body until close", "HTTP/1.1 200 OK\r\n\r\nabc", true}}) {
        SCOPED_TRACE(c.name);
        Step first{c.reply};
        // Only this row needs the peer to close by itself, since nothing else would mark the end
        // of its body.
        first.closeAfter = std::string(c.name) == "body until close";
        Peer peer({first, ok()});
        auto connection = connectTo(peer);
        HttpTestRequest request;
        request.readBody = c.readBody;
        connection->doRequest(&request);
        HttpTestRequest next;
        connection->doRequest(&next);
        EXPECT_EQ(next.body, "ok");
        EXPECT_EQ(peer.connections(), 2);
    }
}

TEST(HttpClientConnection, ErrorStatusReachesTheRequestObjectAndCarriesTheServerMessage)
{
    Peer peer({{Peer::reply(403, "Forbidden", "x-vellox-message: A\r\nx-vellox-message: B\r\n", "C")}});
    auto connection = connectTo(peer);
    HttpTestRequest request;
    // The request object leaves the body alone, yet "C" still ends up in the message: the
    // connection reads an error body itself and joins it to the x-vellox-message headers with line
    // breaks.
    request.readBody = false;
    try {
        connection->doRequest(&request);
        FAIL() << "expected a 403";
    } catch (const HttpResponseException& e) {
        EXPECT_EQ(e.getServerMessage(), "A\nB\nC");
        EXPECT_STREQ(e.what(), "Forbidden: A\nB\nC");
        EXPECT_EQ(e.getHeaders().count("x-vellox-message"), 2u);
    }
    // The request object sees the error reply once, before the exception is thrown.
    EXPECT_EQ(request.processed, 1);
    EXPECT_EQ(request.status, 403);
}

TEST(HttpClientConnection, AsyncCompletionGetsTheFailureOnTheIoThread)
{
    Peer peer({ok(), {Peer::reply(404, "Not Found")}});
    auto connection = connectTo(peer);
    // Both rounds share one connection, and the handler receives a null exception_ptr when the
    // request succeeded. The promise is captured by reference, so waiting on its future keeps it
    // alive until the handler has set it.
    for (bool fails : {false, true}) {
        HttpTestRequest request;
        std::promise<std::pair<std::exception_ptr, std::thread::id>> done;
        connection->doAsyncRequest(&request, [&](std::exception_ptr error) {
            // Moved: the I/O thread must not hold the last reference to what this thread reads.
            done.set_value({std::move(error), std::this_thread::get_id()});
        });
        auto [error, thread] = done.get_future().get();
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(bool(error), fails);
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const HttpResponseException& e) {
                EXPECT_EQ(e.getResponseCode(), boost::beast::http::status::not_found);
                EXPECT_STREQ(e.what(), "Not Found");
            }
        }
    }
}

TEST(HttpClientConnection, RefusedConnectionFailsWithSocketException)
{
    // The peer is created only to obtain a port and is destroyed at the end of the block, so
    // nothing is expected to listen there afterwards.
    std::uint16_t port;
    {
        Peer closed({});
        port = closed.port();
    }
    HttpClientConnection connection;
    connection.init(Net::URL("http://127.0.0.1:" + std::to_string(port) + "/"), "", "", false);
    HttpTestRequest request;
    try {
        connection.doRequest(&request);
        FAIL() << "expected a socket failure";
    } catch (const Net::SocketException& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to create connection"), std::string::npos);
    }
}

TEST(HttpClientConnection, InitWhileARequestHoldsTheConnectionRaisesBusy)
{
    Step stall = ok();
    stall.stall = 10s;
    Peer peer({stall});
    auto connection = connectTo(peer);
    HttpTestRequest request;
    auto running = startRequest(*connection, request);
    // Without this wait, init could run before the request has taken hold of the connection and
    // would then succeed.
    waitForRequests(peer, 1);
    EXPECT_FALSE(connection->isFree());
    try {
        connection->init(Net::URL(peer.url()), "bob", "x", false);
        FAIL() << "expected busy";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Connection is still busy");
    }
    // The refused init changed nothing: the old login is still in place, in lower case.
    EXPECT_EQ(connection->getLogin(), "alice");
    // Ends the stalled request early, so the test does not have to sit out the peer's 10 seconds.
    connection->cancel([](const boost::system::error_code&) {});
    EXPECT_ANY_THROW(running.get());
}

TEST(HttpClientConnection, TimeLimitOfOneRequestIsRestoredAfterwards)
{
    // The first reply takes 3 s and breaks the limit of 1 s. The second takes 1.5 s and goes
    // through only if that limit was lifted again, so its stall must stay above the limit of the
    // first request.
    Step slow = ok();
    slow.stall = 3s;
    Step lessSlow = ok();
    lessSlow.stall = 1500ms;
    Peer peer({slow, lessSlow});
    auto connection = connectTo(peer);
    HttpTestRequest request;
    EXPECT_THROW(connection->doRequest(&request, 1), Net::SocketException);
    HttpTestRequest next;
    EXPECT_NO_THROW(connection->doRequest(&next));
    EXPECT_EQ(next.body, "ok");
}

TEST(HttpClientConnection, StallPastTheTimeLimitFailsAndClosesTheConnection)
{
    Step stall = ok();
    // The head and three of the ten promised bytes arrive at once, and the other seven only after
    // the stall. This puts the time limit to work in the middle of a body rather than while
    // waiting for a reply.
    stall.beforeStall = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
    stall.reply = "defghij";
    stall.stall = 4s;
    Peer peer({stall, ok()});
    auto connection = connectTo(peer);
    connection->setReceiveTimeoutSeconds(1);
    HttpTestRequest request;
    EXPECT_THROW(connection->doRequest(&request), Net::SocketException);
    connection->setReceiveTimeoutSeconds(0);
    HttpTestRequest next;
    connection->doRequest(&next);
    EXPECT_EQ(next.body, "ok");
    // A late "defghij" on the old connection would be read as the next reply, so the next request
    // must use a new one.
    EXPECT_EQ(peer.connections(), 2);
}

TEST(HttpClientConnection, CancelFromAnotherThreadFailsTheWaitingRequestAndTheNextOneProceeds)
{
    Step stall = ok();
    stall.stall = 20s;
    Peer peer({stall, ok()});
    auto connection = connectTo(peer);
    HttpTestRequest request;
    auto running = startRequest(*connection, request);
    // The request must have reached the peer before it is cancelled; otherwise the cancel might
    // find nothing to interrupt.
    waitForRequests(peer, 1);
    std::promise<boost::system::error_code> cancelled;
    connection->cancel([&](const boost::system::error_code& ec) { cancelled.set_value(ec); });
    EXPECT_EQ(cancelled.get_future().wait_for(10s), std::future_status::ready);
    // Which exception arrives depends on where the cancel catches the request, so both types are
    // accepted.
    try {
        running.get();
        FAIL() << "expected the request to fail";
    } catch (const Net::SocketException&) {
    } catch (const Net::CancelException&) {
    }
    EXPECT_TRUE(connection->isFree());
    HttpTestRequest next;
    connection->doRequest(&next);
    EXPECT_EQ(next.body, "ok");
}

TEST(HttpClientConnection, DisconnectDuringARequestFailsItAndFreesTheConnectionOnce)
{
    Step stall = ok();
    stall.stall = 20s;
    // Steps one and two are the login, the third holds the request that gets interrupted, and the
    // last two serve the login after the new init.
    Peer peer({{challenge("n1")}, ok(), stall, {challenge("n2")}, ok()});
    auto connection = connectTo(peer);
    HttpTestRequest login;
    connection->doRequest(&login);
    HttpTestRequest request;
    auto running = startRequest(*connection, request);
    waitForRequests(peer, 3);
    std::promise<void> disconnected;
    connection->asyncDisconnect([&](const boost::system::error_code&) { disconnected.set_value(); });
    ASSERT_EQ(disconnected.get_future().wait_for(10s), std::future_status::ready);
    // Aborted before or after its handler ran: either way it fails and returns.
    try {
        running.get();
        FAIL() << "expected the request to fail";
    } catch (const Net::SocketException&) {
    } catch (const Net::CancelException&) {
    }
    EXPECT_FALSE(connection->isConnected());
    EXPECT_TRUE(connection->isFree());
    HttpTestRequest after;
    // After a disconnect the connection refuses work until init is called again, and that refusal
    // must give the connection back too, as the next check confirms.
    EXPECT_THROW(connection->doRequest(&after), Net::CancelException);
    EXPECT_TRUE(connection->isFree());

    // Signing in again, as after a change of one's own password, makes the same connection serve again.
    connection->init(Net::URL(peer.url()), "Alice", "new-pw", false);
    HttpTestRequest again("GET", "/again");
    connection->doRequest(&again);
    EXPECT_EQ(again.body, "ok");
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 5u);
    // The expected digest is built from n2 and the new password, so neither the old nonce nor the
    // old password has survived the init.
    EXPECT_EQ(requests[4].header("authorization"), expectedDigest("GET", "/again", "n2", "new-pw"));
}

TEST(HttpClientConnection, CancelAndDisconnectEndARequestStalledMidBodyAtOnce)
{
    // The body is read with blocking reads on the I/O thread; the close that cancel and asyncDisconnect
    // post there must not wait for the receive time limit (120 s) to run.
    for (bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect ? "asyncDisconnect" : "cancel");
        Step stall = ok();
        stall.beforeStall = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
        stall.reply = "defghij";
        stall.stall = 60s;
        Peer peer({stall, ok()});
        auto connection = connectTo(peer);
        HttpTestRequest request;
        auto running = startRequest(*connection, request);
        waitForRequests(peer, 1);
        // The peer counts the request before the client has read any of the reply. The pause lets
        // the client take in the head and settle into its wait for the missing seven bytes.
        std::this_thread::sleep_for(200ms);
        std::promise<void> closed;
        if (disconnect)
            connection->asyncDisconnect([&](const boost::system::error_code&) { closed.set_value(); });
        else
            connection->cancel([&](const boost::system::error_code&) { closed.set_value(); });
        // Ten seconds lie well below both the stall of 60 s and the time limit of 120 s, so
        // passing means that the close really interrupted the read.
        ASSERT_EQ(closed.get_future().wait_for(10s), std::future_status::ready);
        ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
        EXPECT_ANY_THROW(running.get());
        EXPECT_TRUE(connection->isFree());
        HttpTestRequest next;
        // The two calls differ in what they leave behind: after a cancel the next request connects
        // again, while after a disconnect it is refused.
        if (disconnect) {
            EXPECT_THROW(connection->doRequest(&next), Net::CancelException);
        } else {
            connection->doRequest(&next);
            EXPECT_EQ(next.body, "ok");
        }
    }
}

TEST(HttpClientConnection, ConcurrentCallersAreServedOneAfterAnother)
{
    TempDir dir;
    auto log = dir.path() / "client.log";
    StaticLog::setLogFile(StaticLog::LOGKEY_DEFAULT, log.string(), true, ILogger::FIELD_ALL, ILogger::INFO);
    {
        // Each reply is held back for 100 ms so that the three callers overlap and have to queue
        // for the one connection.
        Step slow = ok();
        slow.stall = 100ms;
        Peer peer({slow, slow, slow});
        auto connection = connectTo(peer);
        std::vector<std::unique_ptr<HttpTestRequest>> requests;
        std::vector<std::future<void>> callers;
        for (int i = 0; i < 3; ++i) {
            requests.push_back(std::make_unique<HttpTestRequest>("GET", "/r" + std::to_string(i)));
            callers.push_back(startRequest(*connection, *requests.back()));
        }
        for (auto& caller : callers)
            EXPECT_NO_THROW(caller.get());
    }
    {
        std::lock_guard lock(LogPImpl::s_globalLogMutex);
        LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::make_unique<CerrLogger>(ILogger::DEBUG));
    }
    // The block above has ended, so the requests are finished and the connection is destroyed
    // before the log is read.
    std::string text = readFile(log);
    std::vector<char> order;
    // Collects the letter in front of each "ed Request: ", which tells two kinds of log line
    // apart. Strict alternation, "ktktkt", means that no request began before the one ahead of it
    // was done; an overlap would put two equal letters side by side.
    for (std::size_t pos = 0; (pos = text.find("ed Request: ", pos)) != std::string::npos; ++pos)
        order.push_back(text[pos - 1]);
    EXPECT_EQ(std::string(order.begin(), order.end()), "ktktkt");
}

TEST(HttpClientConnection, ExpectContinueStreamsAChunkedBodyWithProgress)
{
    Peer peer({{Peer::reply(201, "Created")}});
    auto connection = connectTo(peer);
    std::string data(300 * 1024, 'x');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    Progress progress;
    HttpTestRequest put("PUT", "/doc");
    put.fill = [&](Net::HttpClientRequest* request) {
        // With false the source pumps nothing yet, and the connection draws the bytes from it as
        // it sends. It refers to data instead of copying it, so data has to outlive the request.
        request->setDataSource(std::make_shared<CryptoPP::StringSource>(data, false));
        request->setMonitor(&progress);
        request->setDelayBody();
    };
    connection->doRequest(&put);
    auto received = peer.requests().at(0);
    EXPECT_TRUE(received.chunked);
    // The length of a pumped source is not announced in advance. The body goes out in chunks, and
    // a Content-Length beside them would contradict the framing.
    EXPECT_EQ(received.count("content-length"), 0u);
    EXPECT_EQ(received.body, data);
    ASSERT_GE(progress.reports.size(), 3u);
    EXPECT_EQ(progress.reports.back(), data.size());
}

// A local file goes out over plain TCP in chunks of the file sender's size, with progress to its end, and as
// the file is while it is sent: what it gains goes out too, and one that loses bytes already promised fails
// the upload, whose cut body the server never sees complete.
TEST(HttpClientConnection, FileBodyGoesOutInLargeChunksAsTheFileIsWhileSent)
{
    constexpr std::size_t kChunk = Net::FileBodySender::s_chunkSize;
    // Two and a half chunks plus 7 bytes, so that the last chunk is partly filled and has an
    // uneven size.
    std::string content(2 * kChunk + kChunk / 2 + 7, '\0');
    // The bytes vary along the file, so a chunk that is lost, repeated or out of place changes the
    // body and not just its length.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) >> 7);
    const std::string added(300000, 'z');
    struct Case
    {
        const char* name;
        std::string source;
        // Done to the file at the first progress report.
        std::function<void(const std::filesystem::path&)> change;
        // What the peer must have received; empty means that the upload has to fail.
        std::string body;
        std::vector<std::size_t> chunks;
    };
    auto append = [&](const std::filesystem::path& file) {
        std::ofstream(file, std::ios::binary | std::ios::app) << added;
    };
    // Cuts the file below what the first report already covers, so the sender runs out of bytes it
    // has counted on.
    auto truncate = [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 1000); };
    const std::string small = content.substr(0, 300 * 1024);
    // In the row that grows, the 300000 added bytes join the last, partly filled chunk instead of
    // forming one of their own, because the sender reads the file as it stands at that moment.
    for (const auto& c : std::vector<Case>{
             {"unchanged", content, {}, content, {kChunk, kChunk, kChunk / 2 + 7}},
             {"small", small, {}, small, {small.size()}},
             {"grows", content, append, content + added, {kChunk, kChunk, kChunk / 2 + 7 + added.size()}},
             {"shrinks", content, truncate, {}, {}}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.write("upload.bin", c.source);
        struct Changer : Progress
        {
            void onProgress(const Net::TransferInfo& info) override
            {
                // The list is still empty only during the first report, since the base class adds
                // the entry afterwards. Calling the base first would mean that the file is never
                // changed.
                if (reports.empty() && change)
                    change(file);
                Progress::onProgress(info);
            }
            std::function<void(const std::filesystem::path&)> change;
            std::filesystem::path file;
        } progress;
        progress.change = c.change;
        progress.file = file;
        Peer peer({{Peer::reply(201, "Created")}});
        auto connection = connectTo(peer);
        HttpTestRequest put("PUT", "/doc");
        put.fill = [&](Net::HttpClientRequest* request) {
            request->setFile(FileName(file.string()));
            request->setMonitor(&progress);
            request->setDelayBody();
        };
        if (c.body.empty()) {
            EXPECT_THROW(connection->doRequest(&put), Net::SocketException);
            // The peer records a request once it is complete, so a body that was cut short leaves
            // no entry.
            EXPECT_TRUE(peer.requests().empty());
            continue;
        }
        connection->doRequest(&put);
        const auto received = peer.requests().at(0);
        EXPECT_TRUE(received.chunked);
        // Compared as a plain condition so that a mismatch prints the two sizes and not the whole
        // contents.
        EXPECT_TRUE(received.body == c.body) << received.body.size() << " bytes of " << c.body.size();
        EXPECT_EQ(received.chunkSizes, c.chunks);
        // As often as a body pumped from a source: a file of 300 KiB reports three times at least.
        ASSERT_GE(progress.reports.size(), 3u);
        EXPECT_EQ(progress.reports.back(), c.body.size());
    }
}

TEST(HttpClientConnection, ChallengeInPlaceOfContinue)
{
    // The body waits for 100 Continue, so a challenge in its place leaves the body unsent: the first
    // challenge of a login and a stale nonce are answered by sending the upload again; a fresh challenge in
    // an authenticated login, or a second one for the same request, fails it.
    auto inPlaceOfContinue = [](const std::string& nonce, bool stale) {
        Step step{challenge(nonce, stale)};
        step.replyInsteadOfContinue = true;
        return step;
    };
    const Step created{Peer::reply(201, "Created")};
    struct Case
    {
        const char* name;
        bool loginFirst;
        std::vector<Step> uploadSteps;
        // The nonce of the upload that the peer accepts; empty when the upload fails.
        std::string acceptedNonce;
    };
    const std::vector<Case> cases = {
        {"first request of the login", false, {inPlaceOfContinue("n1", false), created}, "n1"},
        {"stale nonce in an authenticated login", true, {inPlaceOfContinue("n2", true), created}, "n2"},
        {"fresh challenge in an authenticated login", true, {inPlaceOfContinue("n2", false), created}, ""},
        {"second challenge for the first request",
         false,
         {inPlaceOfContinue("n1", false), inPlaceOfContinue("n2", false), created},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is put together in the order the peer will meet it: the login if the case has
        // one, the upload's own steps, and one ok to spare.
        std::vector<Step> steps;
        if (c.loginFirst)
            steps = {{challenge("n1")}, ok()};
        steps.insert(steps.end(), c.uploadSteps.begin(), c.uploadSteps.end());
        steps.push_back(ok());
        Peer peer(steps);
        auto connection = connectTo(peer);
        if (c.loginFirst) {
            HttpTestRequest login;
            connection->doRequest(&login);
        }
        // Two after a login, otherwise none; the checks below count from here so that they fit
        // both kinds of case.
        const std::size_t before = peer.requests().size();
        HttpTestRequest put("PUT", "/doc");
        const std::string body = "body";
        put.fill = [&body](Net::HttpClientRequest* request) {
            request->setDataSource(std::make_shared<CryptoPP::StringSource>(body, false));
            request->setDelayBody();
        };
        if (!c.acceptedNonce.empty()) {
            // The resend can use the same source because the body was still waiting for 100
            // Continue and nothing had been read from it.
            connection->doRequest(&put);
            auto requests = peer.requests();
            ASSERT_EQ(requests.size(), before + 2);
            EXPECT_EQ(requests[before].body, "");
            EXPECT_EQ(requests[before + 1].header("authorization"),
                      expectedDigest("PUT", "/doc", c.acceptedNonce));
            EXPECT_EQ(requests[before + 1].body, "body");
            EXPECT_TRUE(connection->isConnected());
            continue;
        }
        try {
            connection->doRequest(&put);
            FAIL() << "expected the refused upload";
        } catch (const HttpResponseException& e) {
            EXPECT_EQ(e.getResponseCode(), boost::beast::http::status::unauthorized);
            EXPECT_TRUE(std::string(e.what()).ends_with("Expected 100 Continue"));
        }
        // Answered once at most: never a loop of uploads.
        EXPECT_LE(peer.requests().size(), before + 2);
        for (std::size_t i = before; i < peer.requests().size(); ++i)
            EXPECT_EQ(peer.requests()[i].body, "");
        if (c.loginFirst) {
            // The refused upload leaves the login usable, but the next request arrives over a
            // second connection. It is answered by the created step, which the upload did not get
            // to.
            HttpTestRequest next;
            connection->doRequest(&next);
            EXPECT_EQ(peer.connections(), 2);
        }
    }
}

TEST(HttpClientConnection, HeadReplyIsReadWithoutBody)
{
    for (int status : {200, 404}) {
        SCOPED_TRACE(status);
        // The head announces 120 bytes that never follow, as a reply to HEAD may. A client that
        // waited for them would run into the limit of 2 seconds given below.
        Peer peer({{"HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 120\r\n\r\n"}, ok()});
        auto connection = connectTo(peer);
        HttpTestRequest head("HEAD", "/doc");
        if (status == 200)
            EXPECT_NO_THROW(connection->doRequest(&head, 2));
        else
            EXPECT_THROW(connection->doRequest(&head, 2), HttpResponseException);
        HttpTestRequest next;
        connection->doRequest(&next);
        EXPECT_EQ(next.body, "ok");
        // The connection is kept for the 404 as well: with no body to read, nothing is left over
        // that could disturb the next reply.
        EXPECT_EQ(peer.connections(), 1);
    }
}

TEST(HttpClientConnection, LineBreakInAHeaderIsRefusedBeforeSending)
{
    {
        Peer peer({ok()});
        auto connection = connectTo(peer);
        HttpTestRequest rename("VelloxRename", "/doc");
        rename.fill = [](Net::HttpClientRequest* request) {
            // Written out as it stands, this value would end its header line and begin another.
            // The request must fail before any of it is sent, and the connection must remain
            // usable for the next one.
            request->setHeader("x-vellox-rename_NewName", "a\r\nX-Injected: 1");
        };
        EXPECT_THROW(connection->doRequest(&rename), VelLox::Exception);
        EXPECT_EQ(peer.requests().size(), 0u);
        HttpTestRequest next;
        connection->doRequest(&next);
        EXPECT_EQ(peer.requests().size(), 1u);
    }
    {
        Peer peer({{challenge("n1")}, ok()});
        // The login appears in a header only when a challenge is answered. The first request
        // therefore goes out and is counted, and the refusal comes while the answer is being
        // prepared.
        auto connection = connectTo(peer, "alice\r\nX-Injected: 1");
        HttpTestRequest request;
        EXPECT_THROW(connection->doRequest(&request), VelLox::Exception);
        EXPECT_EQ(peer.requests().size(), 1u);
    }
}

TEST(HttpClientConnection, SpentBodySourceIsNeverSentAgain)
{
    TempDir dir;
    auto file = dir.write("upload.bin", "file body");
    const std::string sourceBody = "source body";
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile);
        Peer peer({{challenge("n1")}, {Peer::reply(201, "Created")}});
        auto connection = connectTo(peer);
        HttpTestRequest put("PUT", "/doc");
        // There is no setDelayBody here, so the body goes out with the first request and has been
        // used up by the time the challenge arrives.
        put.fill = [&](Net::HttpClientRequest* request) {
            if (fromFile)
                request->setFile(FileName(file.string()));
            else
                request->setDataSource(std::make_shared<CryptoPP::StringSource>(sourceBody, false));
        };
        // A file can be read again from the start, so the challenge is answered with the full
        // body. A pumped source is spent, and the 401 is reported instead of sending an upload
        // with nothing in it.
        if (fromFile) {
            connection->doRequest(&put);
            ASSERT_EQ(peer.requests().size(), 2u);
            EXPECT_EQ(peer.requests()[1].body, "file body");
        } else {
            EXPECT_THROW(connection->doRequest(&put), HttpResponseException);
            EXPECT_EQ(peer.requests().size(), 1u);
        }
    }
}

TEST(HttpClientConnection, ReceiveErrorClosesTheConnection)
{
    struct Case
    {
        const char* name;
        Step step;
    };
    // Promises 100 bytes, delivers 10 and then closes.
    Step cut{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"};
    cut.closeAfter = true;
    // Past the read buffer: the body is read straight from the socket when the peer goes.
    Step longCut{"HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + std::string(1 << 20, 'x')};
    longCut.closeAfter = true;
    // A coding the client cannot undo is a receive error like a broken connection: the body is not
    // passed on in its encoded form.
    Step coding{Peer::reply(200, "OK", "Content-Encoding: br\r\n", "abc")};
    Step badCodingList{Peer::reply(200, "OK", "Content-Encoding: gz\"ip, x\r\n", "abc")};
    Step garbage{"HTTP/1.1 2x0 OK\r\n\r\n"};
    // Whatever the cause, the outcome must be the same: a SocketException for this request, and a
    // new connection for the next one so that no leftover bytes are read as its reply.
    for (const auto& c : std::vector<Case>{{"cut mid-body", cut},
                                           {"long body cut mid-body", longCut},
                                           {"unknown coding", coding},
                                           {"coding list that does not tokenize", badCodingList},
                                           {"garbage", garbage}}) {
        SCOPED_TRACE(c.name);
        Peer peer({c.step, ok()});
        auto connection = connectTo(peer);
        HttpTestRequest request;
        EXPECT_THROW(connection->doRequest(&request), Net::SocketException);
        HttpTestRequest next;
        connection->doRequest(&next);
        EXPECT_EQ(next.body, "ok");
        EXPECT_EQ(peer.connections(), 2);
    }
}

// A body of known length, larger than the socket's read buffer, is read past the parser in many reads:
// whole, byte for byte, with the connection kept for the next request.
TEST(HttpClientConnection, LongBodyOfKnownLengthArrivesWholeAndKeepsTheConnection)
{
    std::string body(1 << 20, '\0');
    // A fixed seed gives the same bytes on each run. The unsigned arithmetic wraps in a defined
    // way, and the top byte is taken because the low bits of such a generator repeat after a short
    // period.
    std::uint32_t state = 12345;
    for (auto& c : body) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    Peer peer({ok(body), ok()});
    auto connection = connectTo(peer);
    struct MeteredRequest : HttpTestRequest
    {
        void processResponse(Net::HttpClientResponse* response) override
        {
            // The monitor has to be set before the base class reads the body, or the first bytes
            // would go unreported.
            response->setMonitor(&progress);
            HttpTestRequest::processResponse(response);
        }
        Progress progress;
    } request;
    const auto& progress = request.progress;
    connection->doRequest(&request);
    // Comparing digests keeps a failure from printing a megabyte of binary data.
    EXPECT_EQ(md5(request.body), md5(body));
    ASSERT_GE(progress.reports.size(), 2u);
    EXPECT_EQ(progress.reports.back(), body.size());
    HttpTestRequest next;
    connection->doRequest(&next);
    EXPECT_EQ(next.body, "ok");
    EXPECT_EQ(peer.connections(), 1);
}

TEST(HttpClientConnection, ContentCodingOfTheReplyIsUndone)
{
    std::string text(20000, 'z');
    // In the last row the coding identity adds nothing, so undoing gzip alone must restore the
    // text. The plain identity row passes its body through unchanged.
    for (const auto& [coding, body] : std::vector<std::pair<std::string, std::string>>{
             {"gzip", gzip(text)}, {"identity", text}, {"gzip, identity", gzip(text)}}) {
        SCOPED_TRACE(coding);
        Peer peer({{Peer::reply(200, "OK", "Content-Encoding: " + coding + "\r\n", body)}});
        auto connection = connectTo(peer);
        HttpTestRequest request;
        connection->doRequest(&request);
        EXPECT_EQ(request.body, text);
    }
}

} // namespace
} // namespace VelLox::Test
