#pragma once

#include "netlib/ClientDigestAuthHandler.h"
#include "netlib/ReplyLimits.h"
#include "netlib/URL.h"

#include "common/Exception.h"

#include <boost/system/error_code.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace VelLox::Net {

class HttpClientFunction;
class HttpClientResponse;
class IClientSocketFactory;
class IUnbufferedSocket;

// A request found its connection cancelled or disconnected.
class CancelException : public VelLox::Exception
{
public:
    CancelException() : VelLox::Exception("Cancelled") {}
};

// Marks the requests of one piece of work (a task): cancelling it breaks off that work's request in flight
// and ends its wait for the connection, and leaves the requests of other work on the same connection alone.
class RequestOwner
{
public:
    bool isCancelled() const { return m_cancelled; }

private:
    friend class HttpClientConnection;
    std::atomic<bool> m_cancelled{false};
};

// While a scope lives, the requests this thread starts belong to its owner and to the owners of the scopes
// around it (a task running sub-tasks is cancelled with them).
class RequestOwnerScope
{
public:
    explicit RequestOwnerScope(std::shared_ptr<RequestOwner> owner);
    ~RequestOwnerScope();
    RequestOwnerScope(const RequestOwnerScope&) = delete;
    RequestOwnerScope& operator=(const RequestOwnerScope&) = delete;

    static std::vector<std::shared_ptr<RequestOwner>> current();
};

// The connection to one server: one request at a time, written and read on a private I/O thread.
// Keeps the connection open between requests, answers an authentication challenge once per request,
// and reconnects once when the server dropped an idle connection.
class HttpClientConnection
{
public:
    using CompletionCallback = std::function<void(std::exception_ptr)>;
    using ErrorCallback = std::function<void(const boost::system::error_code&)>;

    static const std::string s_defaultUserAgent;
    static constexpr std::int64_t s_defaultReceiveTimeout = 120000;
    static constexpr int s_initLockSeconds = 3;

    HttpClientConnection();
    ~HttpClientConnection();
    HttpClientConnection(const HttpClientConnection&) = delete;
    HttpClientConnection& operator=(const HttpClientConnection&) = delete;

    // Raises std::runtime_error "Connection is still busy" when a request holds the connection for 3 s.
    // `insecure` accepts any server certificate unless `pinnedCertificate` (a SHA-256 fingerprint) is
    // given: then certificates are checked as usual and only the pinned one passes where the checks fail.
    // A refused certificate fails the request with CertificateException.
    void init(const URL& url, const std::string& login, const std::string& password, bool insecure,
              const std::string& pinnedCertificate = {});

    // Trusts another server certificate from the next connection on, keeping the login: the user accepted
    // a certificate the server changed while signed in. Raises as `init` does when the connection stays busy.
    void setPinnedCertificate(const std::string& pinnedCertificate);

    // Blocks until the request is done and rethrows its failure. The request object must not wait for
    // another request of this connection from processResponse (that runs on the I/O thread).
    void doRequest(HttpClientFunction* function);
    // The same with a receive time limit for this request only (0: the default of 120 s).
    void doRequest(HttpClientFunction* function, int seconds);
    // Waits for the connection to be free, starts the request and returns. The callback gets an empty
    // pointer on success, otherwise the failure; it runs on the I/O thread, or on the calling thread when
    // the request fails before any network work.
    void doAsyncRequest(HttpClientFunction* function, CompletionCallback callback);

    // Aborts the current request's socket; the callback gets the close's error code. Any thread.
    void cancel(ErrorCallback callback);
    // Cancels the owner's requests only: the one in flight is broken off, one waiting for the connection
    // fails with CancelException without waiting further, and so does every later one of the owner. The
    // callback runs once the request in flight (if it was the owner's) has been aborted. Any thread.
    void cancel(const std::shared_ptr<RequestOwner>& owner, ErrorCallback callback);
    // Cancels, ends the login and stops the I/O thread until `init` or `reconnect`; a request still running
    // fails with CancelException. Any thread.
    void asyncDisconnect(ErrorCallback callback);
    // The disconnect that follows a refused request: only while the login is still refused. A refusal
    // reported after `reconnect` signed in again belongs to the login before and leaves the new one alone.
    void asyncDisconnectAfterRefusal(ErrorCallback callback);
    // Requests may be sent again: the expired token is forgotten, and a connection that a refused request
    // disconnected gets its I/O thread back, so that a new login can go out on it.
    void reconnect();
    void renewConnection();

    bool isFree();
    bool isConnected() const { return m_connected; }
    bool allowsInsecure() const { return m_insecure; }
    std::string getPinnedCertificate() const { return m_pinnedCertificate; }
    // Set on the I/O thread from each reply; any thread.
    bool supportsTOTP() const { return m_serverSupportsTotp; }

    void setReceiveTimeoutSeconds(int seconds);
    // The limits of every reply read from now on (a request object may lower or raise the memory limit of
    // its own reply in processResponse). Any thread.
    void setReplyLimits(const ReplyLimits& limits);
    std::string getLogin() const { return m_authHandler.getLogin(); }
    std::string getPassword() const { return m_authHandler.getPassword(); }
    void setPassword(const std::string& password) { m_authHandler.setPassword(password); }
    // These three are read by the I/O thread as each request is written; any thread.
    void setTotpCode(const std::string& code);
    void setAdfsCode(const std::string& code);
    std::string getNonce() const { return m_authHandler.getNonce(); }
    URL getURL() const { return m_serverUrl; }
    void setUserAgent(const std::string& userAgent);

private:
    struct RequestState;
    struct IoContext;
    using StatePtr = std::shared_ptr<RequestState>;

    void startIOThread();
    void restoreIOThread();
    void stopIOThread();
    void runIOThread();
    void disconnectLocked(ErrorCallback callback);

    // A request's handlers in protocol order; each first deals with the error of the step before it.
    void start(StatePtr state);
    void connect(StatePtr state);
    void onConnected(StatePtr state, const boost::system::error_code& ec,
                     std::shared_ptr<IUnbufferedSocket> socket);
    void writeRequest(StatePtr state);
    void onWritten(StatePtr state, std::exception_ptr error);
    void readReply(StatePtr state);
    void onReplyHeader(StatePtr state, boost::system::error_code ec);
    void answerChallenge(StatePtr state);
    void deliverReply(StatePtr state);
    // Closing the request's socket, then starting again or failing it.
    void retry(StatePtr state);
    void fail(StatePtr state, std::exception_ptr error);
    void closeThen(StatePtr state, std::function<void()> next);
    void complete(StatePtr state, std::exception_ptr error);
    // Fails the request registered after a close had failed the one in flight: its posted start waits in a
    // context that no longer runs, and its caller would wait for ever.
    void failRequestLeftByClose();
    void closeCurrentSocket(ErrorCallback callback);
    void abortOwnersRequest(StatePtr state, ErrorCallback callback);
    // Takes the request lock, giving up with false when one of the owners is cancelled meanwhile.
    bool acquireRequestLock(const std::vector<std::shared_ptr<RequestOwner>>& owners);

    bool isUsableChallenge(std::exception_ptr error);
    bool mayAnswerChallenge(const RequestState& state) const;
    bool mayResend(const StatePtr& state) const;
    bool mayRetryAfterDrop(const StatePtr& state) const;
    std::shared_ptr<IUnbufferedSocket> currentSocket();
    void setCurrentSocket(std::shared_ptr<IUnbufferedSocket> socket);
    void applyReceiveTimeout(std::int64_t milliseconds);

    std::unique_ptr<IoContext> m_io;
    std::shared_ptr<IClientSocketFactory> m_socketFactory;
    URL m_serverUrl;
    std::shared_ptr<IUnbufferedSocket> m_socket;
    std::mutex m_socketMutex;
    ClientDigestAuthHandler m_authHandler;
    std::mutex m_credentialsMutex;
    std::string m_adfsCode;
    std::string m_totpCode;
    std::atomic<std::int64_t> m_receiveTimeout{s_defaultReceiveTimeout};
    std::mutex m_limitsMutex;
    ReplyLimits m_replyLimits;
    bool m_acceptGzip = true;
    bool m_insecure = false;
    std::string m_pinnedCertificate;
    std::atomic<bool> m_serverSupportsTotp{false};
    std::atomic<bool> m_connected{false};
    bool m_cancelled = false;
    std::atomic<bool> m_tokenExpired{false};
    std::mutex m_connectionMutex;
    std::mutex m_disconnectMutex;
    std::counting_semaphore<1> m_requestLock{1};
    std::mutex m_stateMutex;
    StatePtr m_currentRequest;
    std::string m_userAgent; // m_credentialsMutex

    std::thread m_ioThread;
    bool m_threadCreated = false;
    std::mutex m_threadMutex;
    std::condition_variable m_threadCondition;
    bool m_running = true;
    bool m_workPending = false;
};

} // namespace VelLox::Net
