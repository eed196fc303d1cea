#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VelLox::Test {

// The protocol emulator (tests/emulator/vellox_emulator.py) on a free loopback port, serving a copy of a
// repository in a temporary folder. The constructor-like `start` waits until it listens; the destructor
// stops it with SIGTERM and removes the folder. Typical use from a GoogleTest suite:
//
//     static std::unique_ptr<Emulator> s_emulator;
//     static void SetUpTestSuite() { std::string why; s_emulator = Emulator::start({}, why); ASSERT_TRUE(...)
//     }
//     ... URL(s_emulator->baseUrl()), login "alice", password "alice" ...
//     EXPECT_EQ(s_emulator->requests().back().method, "CHECKIN");
class Emulator
{
public:
    struct Options
    {
        // Empty: the sample repository and users of tests/emulator/sample. Both are copied, never changed.
        std::filesystem::path repository;
        std::filesystem::path users;
        // "digest" (the server's usual challenge) or "basic".
        std::string auth = "digest";
        // Above 0: keep-alive connections idle this long are closed by the emulator.
        double idleTimeoutSeconds = 0;
        // 0: a free port. Another: that one (a server restarted where its clients look for it).
        std::uint16_t port = 0;
        // Serve HTTPS with this PEM certificate and key.
        std::filesystem::path tlsCertificate;
        std::filesystem::path tlsKey;
    };

    // One request as the emulator received it, in arrival order. Status 0: it was not answered.
    struct Request
    {
        int status = 0;
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The first header of that name (compared without regard to case), or "".
        std::string header(const std::string& name) const;
    };

    // How to misbehave on the next matching request (method and path empty: any). Actions: "status"
    // (answer `status` with `message` as the server message), "close" (close without answering), "reset"
    // (close with SO_LINGER 0: the client sees a connection reset),
    // "close-mid-body" (send half the reply, then close), "close-mid-request" (read part of the request
    // body, then close without answering), "stall" (wait `seconds`, then answer),
    // "expire-nonce" (the Digest nonce in use becomes stale), "checkout-to" (the target is checked out to
    // `user` first, as by another administrator, then the request is handled as usual). A path ending in
    // "*" is a prefix.
    // `times` 0 means every matching request.
    struct Fault
    {
        std::string action = "status";
        std::string method;
        std::string path;
        int status = 500;
        std::string message;
        double seconds = 0;
        int times = 1;
        // close-mid-body: body bytes sent before the close (negative: counted back from the end); half
        // the body when not set.
        std::optional<std::int64_t> keep;
        // checkout-to: the login the target is checked out to.
        std::string user;
        // many-names: the distinct property names of the reply; a million when not set.
        std::optional<std::int64_t> count;
        // The first `skip` matching requests pass untouched (the second search of two fails).
        int skip = 0;
    };

    // Starts the emulator; returns null and sets `whyNot` (with the emulator's output) when it does not
    // come up within two minutes.
    static std::unique_ptr<Emulator> start(const Options& options, std::string& whyNot);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:PORT/" (or https).
    std::string baseUrl() const;
    // The emulator's working copy of the repository (tree/, state.json, versions/).
    std::filesystem::path repository() const { return m_folder / "repository"; }

    std::vector<Request> requests() const;
    void clearRequests();
    void addFault(const Fault& fault);
    void clearFaults();
    // The faults still waiting for their requests, as the JSON array the control endpoint gives: a fault
    // used up (a "hold" whose request has come, say) is no longer in it.
    std::string faults();
    // Requests held by a "hold" fault go on.
    void releaseHeld();
    void expireNonce();
    // Every login made so far is refused (no stale flag), as after a restart of the server.
    void forgetLogins();
    // Connecting is refused and open connections are closed for `seconds`; then the same port listens
    // again. Returns once connecting is refused.
    void pauseListening(double seconds);
    // The current one-time code of a user who has a code secret.
    std::string totpCode(const std::string& login);
    // The crash-report uploads posted to "<control URL>crash-upload[?status=N]" so far, as the JSON array
    // the control endpoint gives (contentType, apiKey or null, size, entries of a zip, status).
    std::string crashUploads();
    void clearCrashUploads();
    // The mails the emulator "sent" so far (test messages of the outgoing-mail settings), as the JSON array
    // the control endpoint gives (to, subject, time).
    std::string outbox();
    // "http://127.0.0.1:PORT/_emulator/": the control side, plain HTTP also when clients get TLS.
    std::string controlUrl() const;

    // Sends SIGTERM and waits for the end; true when it ended by itself within 10 seconds.
    bool stop();

private:
    Emulator() = default;
    bool launch(const Options& options, std::string& whyNot);
    std::string control(const std::string& method, const std::string& what, const std::string& body = {});

    std::filesystem::path m_folder;
    std::uint16_t m_port = 0;
    bool m_tls = false;
    int m_pid = -1;
};

} // namespace VelLox::Test
