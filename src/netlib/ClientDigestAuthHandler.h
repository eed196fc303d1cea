#pragma once

#include "netlib/URL.h"

#include <mutex>
#include <string>
#include <string_view>

namespace VelLox::Net {

class HttpClientRequestImpl;
class HttpClientResponse;

// Credentials and the last WWW-Authenticate challenge; builds the Authorization value of the Basic,
// Digest and Negotiate forms the VelLox server expects. Used by one connection, one request at a time.
class ClientDigestAuthHandler
{
public:
    ClientDigestAuthHandler();

    // The login is stored in lower case.
    void init(const URL& url, const std::string& login, const std::string& password);

    // True when the scheme is Basic, Digest or Negotiate (case matters). Raises "Badly formed token: "
    // for an unbalanced double quote.
    bool fromAuthHeader(std::string_view challenge);
    // False when the reply has no WWW-Authenticate field or names another scheme.
    bool getAuthInfo(const HttpClientResponse* response);
    // Sets Authorization once a challenge has given a realm; does nothing before.
    void setAuthInfo(HttpClientRequestImpl* request, bool connected);

    std::string makeAuthValue(std::string_view method, std::string_view uri, bool connected);
    std::string calcResponse(std::string_view method, std::string_view uri);

    void clearRealm() { m_realm.clear(); }
    bool isStale() const { return m_stale; }

    const std::string& getLogin() const { return m_login; }
    const std::string& getPassword() const { return m_password; }
    void setPassword(const std::string& password) { m_password = password; }
    // Any thread: the I/O thread replaces the nonce on a stale challenge while others read it.
    std::string getNonce() const;
    const std::string& getScheme() const { return m_scheme; }
    const std::string& getRealm() const { return m_realm; }
    const std::string& getChallenge() const { return m_challenge; }

private:
    void setNonce(std::string nonce);

    // A fresh lock for every copy: copies share no state.
    struct NonceLock
    {
        NonceLock() = default;
        NonceLock(const NonceLock&) {}
        NonceLock& operator=(const NonceLock&) { return *this; }
        std::mutex mutex;
    };

    mutable NonceLock m_nonceLock;
    bool m_stale = false;
    std::string m_challenge;
    std::string m_login;
    std::string m_password;
    std::string m_nonce;
    std::string m_opaque;
    std::string m_realm;
    std::string m_nc;
    std::string m_qop;
    std::string m_cnonce;
    std::string m_scheme;
    URL m_serverUrl;
};

} // namespace VelLox::Net
