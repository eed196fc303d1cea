// The C++ fixture that other suites use to run the emulator: start, requests and the log, faults, stop.
#include "support/Emulator.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace VelLox::Test {
namespace {

// "alice:alice" in the client's Basic form (URL-safe Base64 without padding).
const std::string aliceBasic = "Basic YWxpY2U6YWxpY2U";

// One request on a fresh connection; returns the whole reply (the emulator closes after it).
std::string roundTrip(std::uint16_t port, const std::string& request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection gives an empty reply, the same result as a connection closed without an
    // answer. Tests use "" for both.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return {};
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buf[4096];
    // The reply is read until the peer closes (0) or an error occurs (-1), not by its
    // Content-Length. A server that kept the connection open would leave this loop waiting.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

// Builds the raw request text. An empty auth leaves the Authorization header out altogether, which
// is how a test provokes a challenge. The length counts bytes, so bodies with control or non-ASCII
// bytes are framed correctly.
std::string request(const std::string& method, const std::string& target, const std::string& auth,
                    const std::string& body = {})
{
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!auth.empty())
        r += "Authorization: " + auth + "\r\n";
    return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Starts an emulator and reports the reason if that fails. ASSERT macros can't be used in a
// function that returns a value, so this one only records the failure and may return null; callers
// assert on the result before using it.
std::unique_ptr<Emulator> startOrFail(const Emulator::Options& options = {})
{
    std::string why;
    auto emulator = Emulator::start(options, why);
    EXPECT_NE(emulator, nullptr) << why;
    return emulator;
}

// With basic authentication the credentials go along with the first request, so one round trip is
// one log entry. The default scheme would answer with a challenge first.
Emulator::Options basicAuth()
{
    Emulator::Options o;
    o.auth = "basic";
    return o;
}

TEST(EmulatorFixture, AnswersLoginAndLogsTheRequest)
{
    auto emulator = startOrFail(basicAuth());
    ASSERT_NE(emulator, nullptr);
    EXPECT_EQ(emulator->baseUrl(), "http://127.0.0.1:" + std::to_string(emulator->port()) + "/");
    const std::string reply = roundTrip(emulator->port(), request("OPTIONS", "/", aliceBasic));
    // rfind with position 0 can match only at the very start, so this is a prefix test on the
    // status line.
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_NE(reply.find("x-vellox-username: alice\r\n"), std::string::npos);

    const auto log = emulator->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "OPTIONS");
    EXPECT_EQ(log[0].target, "/");
    EXPECT_EQ(log[0].status, 200);
    // The header was sent as "Authorization" and is looked up in lower case, so the spelling of
    // the name must not matter. A header that was not sent reads as an empty string.
    EXPECT_EQ(log[0].header("authorization"), aliceBasic);
    EXPECT_EQ(log[0].header("X-Missing"), "");
}

TEST(EmulatorFixture, DigestChallengeByDefault)
{
    auto emulator = startOrFail();
    ASSERT_NE(emulator, nullptr);
    const std::string reply = roundTrip(emulator->port(), request("OPTIONS", "/", ""));
    EXPECT_EQ(reply.rfind("HTTP/1.1 401", 0), 0u) << reply;
    EXPECT_NE(reply.find("WWW-Authenticate: Digest realm=\"VelLox\", nonce=\""), std::string::npos);
    // Refused requests are logged as well, with the status that was sent back.
    ASSERT_EQ(emulator->requests().size(), 1u);
    EXPECT_EQ(emulator->requests()[0].status, 401);
}

TEST(EmulatorFixture, LogKeepsBodiesThatLookLikeLogLines)
{
    auto emulator = startOrFail(basicAuth());
    ASSERT_NE(emulator, nullptr);
    // The body imitates the log's own format: an empty line, a BODY line and a REQUEST line, then
    // two bytes that aren't plain text. A log reader that searched for markers would split it into
    // extra requests, so the body has to be taken by its stated length.
    const std::string body = "line\n\nBODY 3\nREQUEST 200 GET /\n\x01\xff";
    roundTrip(emulator->port(), request("PUT", "/Contents/odd.bin", aliceBasic, body));
    roundTrip(emulator->port(), request("DELETE", "/Contents/odd.bin", aliceBasic));
    const auto log = emulator->requests();
    // Exactly two entries show that the REQUEST line inside the body was not counted as a third.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].body, body);
    EXPECT_EQ(log[0].status, 201);
    EXPECT_EQ(log[1].method, "DELETE");
    emulator->clearRequests();
    EXPECT_TRUE(emulator->requests().empty());
}

TEST(EmulatorFixture, ARequestStillBeingLoggedIsLeftForALaterRead)
{
    auto emulator = startOrFail(basicAuth());
    ASSERT_NE(emulator, nullptr);
    roundTrip(emulator->port(), request("DELETE", "/Contents/none.bin", aliceBasic));
    ASSERT_EQ(emulator->requests().size(), 1u);
    // A complete log record of 54 bytes: 32 for the request line, 8 for the header, 1 for the
    // empty line, 7 for the BODY line, 5 for the body and 1 for the closing line end. The body
    // holds a line break itself, so 51 bytes look like a finished line but are not a finished
    // body.
    const std::string next = "REQUEST 201 PUT /Contents/a.bin\nHost: x\n\nBODY 5\nab\ncd\n";
    // The log lies beside the repository folder, not inside it.
    const auto log = emulator->repository().parent_path() / "requests.log";
    // Cut inside the first line, inside the headers, after them, inside the body line, inside the body and
    // before its line end.
    for (std::size_t cut : {5, 35, 41, 46, 51, 53}) {
        // The size before the append, used below to take the partial record away again.
        const auto whole = std::filesystem::file_size(log);
        {
            // The inner block closes the stream, so the bytes are in the file before the log is
            // read.
            std::ofstream out(log, std::ios::binary | std::ios::app);
            out << next.substr(0, cut);
        }
        EXPECT_EQ(emulator->requests().size(), 1u) << "cut at " << cut;
        // Without this the next cut would be appended to the previous fragment instead of to a log
        // that ends on a whole record.
        std::filesystem::resize_file(log, whole);
    }
    {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        // The whole record must now be read normally, which also shows that the earlier reads of
        // fragments left nothing behind that would confuse this one.
        out << next;
    }
    const auto requests = emulator->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].body, "ab\ncd");
}

TEST(EmulatorFixture, FaultsApplyToMatchingRequestsOnly)
{
    auto emulator = startOrFail(basicAuth());
    ASSERT_NE(emulator, nullptr);
    Emulator::Fault fault;
    fault.method = "GET";
    fault.path = "/Contents/Projects/plan.txt";
    fault.status = 503;
    fault.message = "Down for \"maintenance\"";
    emulator->addFault(fault);
    // Same method but a different path, so the fault has to let it through.
    EXPECT_EQ(roundTrip(emulator->port(), request("GET", "/Contents/", aliceBasic)).rfind("HTTP/1.1 200", 0),
              0u);
    const std::string refused =
        roundTrip(emulator->port(), request("GET", "/Contents/Projects/plan.txt", aliceBasic));
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    // The quotes in the message must reach the client unchanged, so they have to survive the way
    // from the test into the emulator.
    EXPECT_NE(refused.find("x-vellox-message: Down for \"maintenance\""), std::string::npos);

    Emulator::Fault close;
    // This fault names neither method nor path, so it also matches the request that succeeded
    // above. Closing without a reply is what makes roundTrip return an empty string.
    close.action = "close";
    close.times = 0;
    emulator->addFault(close);
    EXPECT_EQ(roundTrip(emulator->port(), request("GET", "/Contents/", aliceBasic)), "");
    emulator->clearFaults();
    EXPECT_EQ(roundTrip(emulator->port(), request("GET", "/Contents/", aliceBasic)).rfind("HTTP/1.1 200", 0),
              0u);
}

TEST(EmulatorFixture, PausedListeningRefusesAndThenServesTheSamePort)
{
    auto emulator = startOrFail(basicAuth());
    ASSERT_TRUE(emulator);
    const std::string login = request("OPTIONS", "/", aliceBasic);
    emulator->pauseListening(1.0);
    // The pause must already be in force when pauseListening returns, or this request could still
    // be answered.
    EXPECT_EQ(roundTrip(emulator->port(), login), "");
    std::string reply;
    // Polls instead of sleeping for the exact pause: up to 100 tries, 100 ms apart, so at least 10
    // seconds before giving up. The first non-empty reply ends the loop, and it must come from the
    // same port.
    for (int attempt = 0; attempt < 100 && reply.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reply = roundTrip(emulator->port(), login);
    }
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
}

TEST(EmulatorFixture, WorksOnACopyAndStopsOnSigterm)
{
    namespace fs = std::filesystem;
    auto emulator = startOrFail(basicAuth());
    ASSERT_NE(emulator, nullptr);
    roundTrip(emulator->port(), request("PUT", "/Contents/new.txt", aliceBasic, "new"));
    EXPECT_EQ(readFile(emulator->repository() / "tree/Contents/new.txt"), "new");
    // The same path in the sample repository next to the script. It must not exist, which shows
    // that the upload went into a private copy.
    const fs::path sample =
        fs::path(VelLox::Test::emulatorScript()).parent_path() / "sample/repository/tree/Contents/new.txt";
    EXPECT_FALSE(fs::exists(sample));
    // Kept from before the stop, so the request below goes to the port that was being served.
    const std::uint16_t port = emulator->port();
    EXPECT_TRUE(emulator->stop());
    EXPECT_EQ(roundTrip(port, request("OPTIONS", "/", aliceBasic)), "");
    // The repository folder is still there after the stop and its state names the new document.
    // Paths in the state have no leading slash.
    EXPECT_NE(readFile(emulator->repository() / "state.json").find("\"Contents/new.txt\""),
              std::string::npos);
}

TEST(EmulatorFixture, TheRepositoryReadWhileRunningHoldsTheLatestChange)
{
    // The emulator writes its state a moment after a change; the folder given to a reader is current.
    auto emulator = startOrFail(basicAuth());
    ASSERT_NE(emulator, nullptr);
    roundTrip(emulator->port(), request("PUT", "/Contents/fresh.txt", aliceBasic, "fresh"));
    // The folder is asked for after the upload, not kept from before it, because the state file is
    // expected to be current at that call.
    EXPECT_NE(readFile(emulator->repository() / "state.json").find("\"Contents/fresh.txt\""),
              std::string::npos);
}

TEST(EmulatorFixture, ReportsWhyItDidNotStart)
{
    TempDir dir;
    Emulator::Options options;
    // The temporary folder stays in scope until start has returned, so the broken file is there
    // for the emulator to read.
    options.users = dir.write("users.json", "{ not json");
    std::string why;
    EXPECT_EQ(Emulator::start(options, why), nullptr);
    // JSONDecodeError is Python's exception for malformed JSON. Finding it here shows that the
    // script's own error text is handed to the caller, not just the fact that it failed.
    EXPECT_NE(why.find("JSONDecodeError"), std::string::npos) << why;
}

} // namespace
} // namespace VelLox::Test
