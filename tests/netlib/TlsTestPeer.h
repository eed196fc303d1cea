#pragma once

#include "LoopbackTestPeer.h"
#include "TestCertificates.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

namespace VelLox::Test {

// StallMidBody sends the first bytes of a 100-byte body, StallMidLongBody of a 1 MB one, and then waits for
// the client to close; CloseAfterHandshake closes the connection once the handshake is done; LongBody
// answers every request with longBody(), header and body in one write, ShortBody likewise with its first
// 40000 bytes, which the connection holds whole before the client reads them. RecordUpload reads one
// request with a chunked body, keeps it (upload()) and answers 201.
enum class PeerBehaviour {
    Answer,
    LongBody,
    ShortBody,
    NoHandshake,
    IgnoreCloseNotify,
    StallMidBody,
    StallMidLongBody,
    CloseAfterHandshake,
    RecordUpload
};

// What a RecordUpload peer received: the body, the size of each of its chunks, and the length of every
// record the client sent after the handshake (its ciphertext, as in the record's header).
struct ReceivedUpload
{
    std::string body;
    std::vector<std::size_t> chunkSizes;
    std::vector<std::size_t> recordLengths;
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
    // Waits until the peer has written `count` replies in all.
    void waitForReplies(int count);
    ReceivedUpload upload();

private:
    void serve(int fd);
    void answer(ssl_st* ssl, PeerBehaviour behaviour);
    void recordUpload(ssl_st* ssl);
    static void onRecord(int writing, int version, int contentType, const void* bytes, std::size_t length,
                         ssl_st* ssl, void* peer);

    ssl_ctx_st* m_context;
    PeerBehaviour m_behaviour;
    std::mutex m_mutex;
    std::string m_serverName;
    int m_replies = 0;
    ReceivedUpload m_upload;
    std::condition_variable m_replied;
    LoopbackTestPeer m_peer;
};

// A body many times the size of what the client's TLS layer reads at once, no two stretches alike.
const std::string& longBody();

// The SHA-256 fingerprint of a PEM certificate, upper-case hex pairs separated by colons.
std::string fingerprintOf(const TestCertificate& certificate);

} // namespace VelLox::Test
