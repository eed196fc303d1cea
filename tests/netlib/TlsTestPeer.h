#pragma once

#include "LoopbackTestPeer.h"
#include "TestCertificates.h"

#include <cstdint>
#include <mutex>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace VelLox::Test {

// StallMidBody sends the first bytes of a 100-byte body, StallMidLongBody of a 1 MB one, and then waits for
// the client to close; CloseAfterHandshake closes the connection once the handshake is done.
enum class PeerBehaviour {
    Answer,
    NoHandshake,
    IgnoreCloseNotify,
    StallMidBody,
    StallMidLongBody,
    CloseAfterHandshake
};

// A TLS server on loopback built directly on OpenSSL, so the client is tested against a TLS stack other
// than its own. Answers every request with "secure".
class TlsTestPeer
{
public:
    TlsTestPeer(const TestCertificate& certificate, PeerBehaviour behaviour);
    ~TlsTestPeer();
    TlsTestPeer(const TlsTestPeer&) = delete;
    TlsTestPeer& operator=(const TlsTestPeer&) = delete;

    std::uint16_t port() const { return m_peer.port(); }

    // The server name the client sent (SNI) in the last handshake.
    std::string serverName();

private:
    void serve(int fd);
    static void answer(ssl_st* ssl, PeerBehaviour behaviour);

    ssl_ctx_st* m_context;
    PeerBehaviour m_behaviour;
    std::mutex m_mutex;
    std::string m_serverName;
    LoopbackTestPeer m_peer;
};

// The SHA-256 fingerprint of a PEM certificate, upper-case hex pairs separated by colons.
std::string fingerprintOf(const TestCertificate& certificate);

} // namespace VelLox::Test
