#include "netlib/HttpClientConnection.h"

#include "common/Logger.h"
#include "netlib/HttpClientFunction.h"
#include "netlib/HttpClientRequestImpl.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"
#include "netlib/IClientSocketFactory.h"
#include "netlib/IUnbufferedSocket.h"
#include "netlib/PlainClientSocketFactory.h"
#include "netlib/SocketException.h"
#include "netlib/SslClientFactory.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <cryptopp/cryptlib.h>

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <future>
#include <stdexcept>

namespace VelLox::Net {

namespace http = boost::beast::http;

const std::string HttpClientConnection::s_defaultUserAgent = "VelLox-NetLib";

struct HttpClientConnection::IoContext
{
    boost::asio::io_context context;
};

// Everything one request carries between its handlers, from "Locked Request" to "Completed Request".
// Completion happens once, whoever gets there first (the request's own handlers or a disconnect), so the
// request lock is released exactly once.
struct HttpClientConnection::RequestState
{
    HttpClientFunction* function = nullptr;
    CompletionCallback callback;
    std::string description;
    std::atomic<bool> completed{false};
    // A challenge was answered: a second one fails the request.
    bool answeredChallenge = false;
    // The request went out again after the server dropped the connection: a second drop fails it.
    bool reconnected = false;
    // The attempt being written; kept alive until its write completes.
    std::shared_ptr<HttpClientRequestImpl> request;
    // The reply of the current attempt.
    std::shared_ptr<HttpClientResponse> response;
    // The socket this request runs on; handlers never touch another one.
    std::shared_ptr<IUnbufferedSocket> socket;
    // The work the request belongs to (empty: the connection's own cancel alone reaches it).
    std::vector<std::shared_ptr<RequestOwner>> owners;
    // Its owner's cancel woke the current socket; a woken socket never carries another request. Under
    // m_stateMutex.
    bool interrupted = false;
};

namespace {

bool isIdempotent(std::string_view method)
{
    static constexpr std::array<std::string_view, 10> methods = {
        "GET", "HEAD", "OPTIONS", "TRACE", "PUT", "DELETE", "PROPFIND", "BPROPFIND", "REPORT", "SEARCH"};
    for (auto m : methods) {
        if (m == method)
            return true;
    }
    return false;
}

// Errors that mean the server closed the connection under the request.
bool isConnectionClosedError(const boost::system::error_code& ec)
{
    return ec == boost::system::error_code(EPIPE, boost::system::system_category()) ||
           ec == boost::asio::error::broken_pipe || ec == boost::asio::error::connection_reset ||
           ec == boost::asio::ssl::error::stream_truncated || ec == http::error::end_of_stream;
}

bool isBrokenPipe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocketException& e) {
        return e.getErrorCode() == boost::asio::error::broken_pipe ||
               e.getErrorCode() == boost::asio::error::connection_reset;
    } catch (...) {
    }
    return false;
}

// An idle kept-alive connection that the server has closed (or that holds stray bytes) must not carry the
// next request: the peek tells without consuming anything.
bool peerHasClosed(IUnbufferedSocket& socket)
{
    char byte;
    ssize_t n = ::recv(socket.socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    return true;
}

thread_local std::vector<std::shared_ptr<RequestOwner>> t_owners;

// How often a request waiting for the connection looks whether its owner was cancelled.
constexpr auto s_ownerPoll = std::chrono::milliseconds(20);

bool anyCancelled(const std::vector<std::shared_ptr<RequestOwner>>& owners)
{
    for (const auto& owner : owners) {
        if (owner->isCancelled())
            return true;
    }
    return false;
}

bool isOwnedBy(const std::vector<std::shared_ptr<RequestOwner>>& owners, const RequestOwner* owner)
{
    for (const auto& entry : owners) {
        if (entry.get() == owner)
            return true;
    }
    return false;
}

} // namespace

RequestOwnerScope::RequestOwnerScope(std::shared_ptr<RequestOwner> owner)
{
    t_owners.push_back(std::move(owner));
}

RequestOwnerScope::~RequestOwnerScope()
{
    t_owners.pop_back();
}

std::vector<std::shared_ptr<RequestOwner>> RequestOwnerScope::current()
{
    return t_owners;
}

HttpClientConnection::HttpClientConnection()
    : m_io(std::make_unique<IoContext>()), m_userAgent(s_defaultUserAgent)
{
}

HttpClientConnection::~HttpClientConnection()
{
    setCurrentSocket(nullptr);
    stopIOThread();
}

void HttpClientConnection::init(const URL& url, const std::string& login, const std::string& password,
                                bool insecure, const std::string& pinnedCertificate)
{
    if (!m_requestLock.try_acquire_for(std::chrono::seconds(s_initLockSeconds)))
        throw std::runtime_error("Connection is still busy");
    restoreIOThread();
    m_insecure = insecure;
    m_pinnedCertificate = pinnedCertificate;
    if (url.getProtocol() == "https")
        m_socketFactory = SslClientFactory::create(insecure, {}, pinnedCertificate);
    else
        m_socketFactory = std::make_shared<PlainClientSocketFactory>();
    m_socketFactory->m_timeout = std::chrono::milliseconds(m_receiveTimeout.load());
    m_serverUrl = url;
    if (m_serverUrl.getPath().empty())
        m_serverUrl.setPath("/");
    m_authHandler.init(m_serverUrl, login, password);
    m_requestLock.release();
}

void HttpClientConnection::setPinnedCertificate(const std::string& pinnedCertificate)
{
    if (!m_requestLock.try_acquire_for(std::chrono::seconds(s_initLockSeconds)))
        throw std::runtime_error("Connection is still busy");
    m_pinnedCertificate = pinnedCertificate;
    if (m_serverUrl.getProtocol() == "https") {
        m_socketFactory = SslClientFactory::create(m_insecure, {}, pinnedCertificate);
        m_socketFactory->m_timeout = std::chrono::milliseconds(m_receiveTimeout.load());
    }
    m_requestLock.release();
}

void HttpClientConnection::doRequest(HttpClientFunction* function)
{
    // Not a std::promise: it copies the exception, and the I/O thread could then destroy it while this
    // thread reads it. Moved in under the lock, the exception belongs to this thread alone.
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::exception_ptr failure;
    doAsyncRequest(function, [&](std::exception_ptr error) {
        std::lock_guard lock(mutex);
        failure = std::move(error);
        done = true;
        // Under the lock: this frame may end as soon as the lock is free.
        condition.notify_all();
    });
    std::unique_lock lock(mutex);
    condition.wait(lock, [&] { return done; });
    if (failure)
        std::rethrow_exception(std::move(failure));
}

void HttpClientConnection::doRequest(HttpClientFunction* function, int seconds)
{
    std::int64_t previous = m_receiveTimeout;
    setReceiveTimeoutSeconds(seconds);
    try {
        doRequest(function);
    } catch (...) {
        applyReceiveTimeout(previous);
        throw;
    }
    applyReceiveTimeout(previous);
}

void HttpClientConnection::doAsyncRequest(HttpClientFunction* function, CompletionCallback callback)
{
    auto state = std::make_shared<RequestState>();
    state->function = function;
    state->description = function->toString();
    state->owners = RequestOwnerScope::current();
    std::string url = m_serverUrl.toString();
    LogServerFmtInfo("Start Request: {} {}", url, state->description);
    if (!acquireRequestLock(state->owners)) {
        LogServerFmtInfo("Cancelled Request: {} {}", url, state->description);
        callback(std::make_exception_ptr(CancelException()));
        return;
    }
    LogServerFmtInfo("Locked Request: {} {}", url, state->description);
    {
        std::lock_guard lock(m_connectionMutex);
        m_cancelled = false;
    }
    // complete() calls this with the state alive, so the raw pointer avoids a cycle.
    state->callback = [this, url, description = state->description, raw = state.get(),
                       callback = std::move(callback)](std::exception_ptr error) {
        LogServerFmtInfo("Completed Request: {} {}", url, description);
        {
            std::lock_guard lock(m_stateMutex);
            m_currentRequest.reset();
            if (raw->interrupted)
                setCurrentSocket(nullptr);
        }
        m_requestLock.release();
        callback(std::move(error));
    };
    if (anyCancelled(state->owners))
        return complete(state, std::make_exception_ptr(CancelException()));
    if (m_tokenExpired) {
        return complete(state, std::make_exception_ptr(HttpResponseException(
                                   http::status::unauthorized, "Authorization token has expired")));
    }
    {
        std::lock_guard lock(m_threadMutex);
        if (!m_running) {
            // A disconnected connection has no I/O thread to serve the request.
            complete(state, std::make_exception_ptr(CancelException()));
            return;
        }
        // Set while the thread is known to run: a disconnect that stops it later finds this request and
        // fails it, even when the posted start below never runs.
        std::lock_guard stateLock(m_stateMutex);
        m_currentRequest = state;
    }
    // Every use of the socket happens on the I/O thread, which may still be finishing the previous request.
    boost::asio::post(m_io->context, [this, state] { start(state); });
    startIOThread();
}

bool HttpClientConnection::acquireRequestLock(const std::vector<std::shared_ptr<RequestOwner>>& owners)
{
    if (owners.empty()) {
        m_requestLock.acquire();
        return true;
    }
    while (!m_requestLock.try_acquire_for(s_ownerPoll)) {
        if (anyCancelled(owners))
            return false;
    }
    return true;
}

void HttpClientConnection::complete(StatePtr state, std::exception_ptr error)
{
    if (state->completed.exchange(true))
        return;
    // Moved all the way to the caller: the I/O thread keeps no reference to the exception that the
    // caller's thread reads, so that thread destroys it.
    state->callback(std::move(error));
}

void HttpClientConnection::failRequestLeftByClose()
{
    StatePtr state;
    {
        std::lock_guard lock(m_stateMutex);
        state = m_currentRequest;
    }
    if (state)
        complete(state, std::make_exception_ptr(CancelException()));
}

void HttpClientConnection::start(StatePtr state)
{
    // A start posted before a close and run once the connection serves again belongs to a request the
    // close has failed already.
    if (state->completed)
        return;
    {
        std::lock_guard lock(m_connectionMutex);
        if (m_cancelled)
            return complete(state, std::make_exception_ptr(CancelException()));
    }
    if (m_tokenExpired) {
        return complete(state, std::make_exception_ptr(HttpResponseException(
                                   http::status::unauthorized, "Authorization token has expired")));
    }
    auto socket = currentSocket();
    if (socket && socket->isOpen()) {
        if (!peerHasClosed(*socket)) {
            state->socket = socket;
            return writeRequest(state);
        }
        LogServerFmtInfo("HttpClientConnection: server closed the idle connection, connecting anew");
        socket->close([](boost::system::error_code&&) {});
        setCurrentSocket(nullptr);
    }
    connect(state);
}

void HttpClientConnection::connect(StatePtr state)
{
    std::uint16_t port = m_serverUrl.getPort();
    if (port == 0)
        port = m_serverUrl.getProtocol() == "https" ? 443 : 80;
    m_socketFactory->async_createConnection(
        m_io->context.get_executor(), m_serverUrl.getHostName(), port,
        [this, state](const boost::system::error_code& ec, std::shared_ptr<IUnbufferedSocket> socket) {
            onConnected(state, ec, std::move(socket));
        });
}

void HttpClientConnection::onConnected(StatePtr state, const boost::system::error_code& ec,
                                       std::shared_ptr<IUnbufferedSocket> socket)
{
    if (state->completed)
        return;
    if (ec || !socket) {
        if (auto tls = std::dynamic_pointer_cast<SslClientFactory>(m_socketFactory))
            return complete(state, tls->connectFailure(ec, "Failed to create connection"));
        return complete(state, std::make_exception_ptr(
                                   SocketException(ec, "Failed to create connection", ILogger::ERROR)));
    }
    setCurrentSocket(socket);
    state->socket = std::move(socket);
    writeRequest(state);
}

void HttpClientConnection::setTotpCode(const std::string& code)
{
    std::lock_guard lock(m_credentialsMutex);
    m_totpCode = code;
}

void HttpClientConnection::setAdfsCode(const std::string& code)
{
    std::lock_guard lock(m_credentialsMutex);
    m_adfsCode = code;
}

void HttpClientConnection::setUserAgent(const std::string& userAgent)
{
    std::lock_guard lock(m_credentialsMutex);
    m_userAgent = userAgent;
}

void HttpClientConnection::writeRequest(StatePtr state)
{
    // An owner cancelled while the connection was being made.
    if (anyCancelled(state->owners))
        return complete(state, std::make_exception_ptr(CancelException()));
    auto request = std::make_shared<HttpClientRequestImpl>(m_serverUrl);
    std::exception_ptr failure;
    std::string userAgent;
    std::string adfsCode;
    std::string totpCode;
    {
        std::lock_guard lock(m_credentialsMutex);
        userAgent = m_userAgent;
        adfsCode = m_adfsCode;
        totpCode = m_totpCode;
    }
    try {
        request->setHeader(http::field::user_agent, userAgent);
        state->function->setRequest(request.get());
        if (!adfsCode.empty()) {
            request->setHeader(http::field::authorization, "Negotiate code=\"" + adfsCode + "\",nonce=\"" +
                                                               m_authHandler.getNonce() + "\"");
        } else {
            m_authHandler.setAuthInfo(request.get(), m_connected);
        }
        if (!totpCode.empty() && !m_connected)
            request->setHeader("x-vellox-authorization", "totp=" + totpCode);
        if (m_acceptGzip && !request->hasHeader(http::field::accept_encoding))
            request->setHeader(http::field::accept_encoding, "gzip");
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing was written: the connection stays usable.
    if (failure)
        return complete(state, std::move(failure));
    state->request = request;
    request->send(state->socket,
                  [this, state](std::exception_ptr error) { onWritten(state, std::move(error)); });
}

void HttpClientConnection::onWritten(StatePtr state, std::exception_ptr error)
{
    if (state->completed)
        return;
    if (error) {
        if (!state->reconnected && isBrokenPipe(error) && mayRetryAfterDrop(state)) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                LogServerFmtWarning("HTTPClientConnection::sendRequest socket error: {}, retrying", e.what());
            }
            state->reconnected = true;
            return retry(state);
        }
        // The body was not sent (100 Continue never came), so an unspent source may go out again: the
        // first challenge of a login and a stale nonce are answered as for any other request.
        if (!state->answeredChallenge && isUsableChallenge(error) && mayAnswerChallenge(*state) &&
            mayResend(state)) {
            state->answeredChallenge = true;
            return retry(state);
        }
        m_connected = false;
        return fail(state, std::move(error));
    }
    readReply(state);
}

// A challenge in place of 100 Continue.
bool HttpClientConnection::isUsableChallenge(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpResponseException& e) {
        if (e.getResponseCode() != http::status::unauthorized)
            return false;
        auto it = e.getHeaders().find("WWW-Authenticate");
        if (it == e.getHeaders().end())
            it = e.getHeaders().find("www-authenticate");
        try {
            return it != e.getHeaders().end() && m_authHandler.fromAuthHeader(it->second);
        } catch (const std::exception&) {
            return false;
        }
    } catch (...) {
    }
    return false;
}

void HttpClientConnection::readReply(StatePtr state)
{
    state->response = std::make_shared<HttpClientResponse>();
    state->response->setHeadRequest(state->function->getMethod() == "HEAD");
    {
        std::lock_guard lock(m_limitsMutex);
        state->response->setLimits(m_replyLimits, std::chrono::milliseconds(m_receiveTimeout.load()));
    }
    state->response->receive(state->socket, [this, state](boost::system::error_code ec, std::size_t) {
        onReplyHeader(state, ec);
    });
}

void HttpClientConnection::onReplyHeader(StatePtr state, boost::system::error_code ec)
{
    if (state->completed)
        return;
    if (ec) {
        if (!state->reconnected && isConnectionClosedError(ec) && mayRetryAfterDrop(state)) {
            state->reconnected = true;
            return retry(state);
        }
        // Whatever was left of the reply must never be read as the next one.
        return fail(state, std::make_exception_ptr(SocketException(ec, "", ILogger::ERROR)));
    }

    auto& response = *state->response;
    auto status = response.getResponseCode();
    LogServerFmtInfo("Response: {:03d} {:s}: {:s}", static_cast<int>(status), response.getReason(),
                     state->description);
    if (status == http::status::unauthorized)
        return answerChallenge(state);

    if (!m_connected)
        m_connected = true;
    std::exception_ptr failure;
    try {
        if (status == http::status::switching_protocols) {
            state->function->processResponse(&response);
            setCurrentSocket(nullptr);
            state->socket.reset();
            return complete(state, std::make_exception_ptr(VelLox::UnimplementedException(
                                       __PRETTY_FUNCTION__, __FILE__, __LINE__)));
        }
        state->function->processResponse(&response);
        response.finish();
        if (!response.wantConnectionClosed())
            return deliverReply(state);
    } catch (...) {
        failure = std::current_exception();
    }
    // Handed on outside the handler, which holds a reference of its own until it ends.
    if (failure)
        return fail(state, std::move(failure));
    closeThen(state, [this, state] { deliverReply(state); });
}

void HttpClientConnection::answerChallenge(StatePtr state)
{
    auto& response = *state->response;
    response.finish();
    bool usable = false;
    std::exception_ptr failure;
    try {
        usable = m_authHandler.getAuthInfo(&response);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        return fail(state, std::move(failure));
    const bool supportsTotp = response.hasHeader("x-vellox-authenticate");
    m_serverSupportsTotp = supportsTotp;
    if (!m_authHandler.isStale())
        LogServerFmtInfo("Server supports totp: {}", supportsTotp ? "1" : "0");

    if (usable && mayAnswerChallenge(*state)) {
        // The body came from a source that is spent: report the challenge, but keep it so that the
        // caller's next attempt goes out authorized.
        if (!mayResend(state))
            return fail(state, std::make_exception_ptr(HttpResponseException(response)));
        state->answeredChallenge = true;
        if (response.wantConnectionClosed())
            return retry(state);
        return start(state);
    }

    m_authHandler.clearRealm();
    auto error = std::make_exception_ptr(HttpResponseException(response));
    m_connected = false;
    m_tokenExpired = true;
    fail(state, std::move(error));
}

void HttpClientConnection::deliverReply(StatePtr state)
{
    if (state->response->isSuccessful())
        return complete(state, nullptr);
    std::exception_ptr error;
    try {
        error = std::make_exception_ptr(HttpResponseException(*state->response));
    } catch (...) {
        error = std::current_exception();
    }
    complete(state, std::move(error));
}

bool HttpClientConnection::mayAnswerChallenge(const RequestState& state) const
{
    if (state.answeredChallenge)
        return false;
    return (!m_connected && !m_tokenExpired) || m_authHandler.isStale();
}

bool HttpClientConnection::mayResend(const StatePtr& state) const
{
    return !state->request || state->request->canSendAgain();
}

bool HttpClientConnection::mayRetryAfterDrop(const StatePtr& state) const
{
    // The server may have acted on a request that was written before the connection dropped.
    return isIdempotent(state->function->getMethod()) && mayResend(state);
}

void HttpClientConnection::retry(StatePtr state)
{
    closeThen(state, [this, state] { start(state); });
}

void HttpClientConnection::fail(StatePtr state, std::exception_ptr error)
{
    closeThen(state,
              [this, state, error = std::move(error)]() mutable { complete(state, std::move(error)); });
}

void HttpClientConnection::closeThen(StatePtr state, std::function<void()> next)
{
    auto socket = state->socket;
    state->socket.reset();
    {
        std::lock_guard lock(m_socketMutex);
        if (m_socket == socket)
            m_socket.reset();
    }
    if (!socket || !socket->isOpen())
        return next();
    socket->close([next = std::move(next)](boost::system::error_code&&) { next(); });
}

void HttpClientConnection::cancel(ErrorCallback callback)
{
    {
        std::lock_guard lock(m_connectionMutex);
        m_cancelled = true;
    }
    // A reply body is read, and the chunks of a request body written, with blocking calls inside a handler:
    // wake them, or the close below would wait for the time limit. The close itself runs on the I/O thread,
    // between its handlers.
    if (auto socket = currentSocket())
        socket->interrupt();
    {
        std::lock_guard lock(m_threadMutex);
        if (!m_running) {
            // Nothing serves the socket any more; the destructor drops it.
            callback({});
            return;
        }
    }
    boost::asio::post(m_io->context, [this, callback = std::move(callback)]() mutable {
        closeCurrentSocket(std::move(callback));
    });
    startIOThread();
}

void HttpClientConnection::cancel(const std::shared_ptr<RequestOwner>& owner, ErrorCallback callback)
{
    owner->m_cancelled = true;
    StatePtr state;
    {
        // Under the lock the request cannot complete and hand the socket to the next request, so the wake
        // reaches this owner's request only; its completion then drops the woken socket.
        std::lock_guard lock(m_stateMutex);
        if (m_currentRequest && !m_currentRequest->completed && isOwnedBy(m_currentRequest->owners, owner.get())) {
            state = m_currentRequest;
            state->interrupted = true;
            if (auto socket = currentSocket())
                socket->interrupt();
        }
    }
    if (!state) {
        callback({});
        return;
    }
    {
        std::lock_guard lock(m_threadMutex);
        if (!m_running) {
            callback({});
            return;
        }
    }
    boost::asio::post(m_io->context, [this, state, callback = std::move(callback)]() mutable {
        abortOwnersRequest(std::move(state), std::move(callback));
    });
    startIOThread();
}

void HttpClientConnection::abortOwnersRequest(StatePtr state, ErrorCallback callback)
{
    {
        std::lock_guard lock(m_stateMutex);
        if (m_currentRequest != state || state->completed) {
            callback({});
            return;
        }
    }
    if (state->socket && state->socket->isOpen()) {
        // The request's handlers fail it when its socket closes.
        state->socket->cancel();
        state->socket->close([callback = std::move(callback)](boost::system::error_code&& ec) { callback(ec); });
        return;
    }
    // Not connected yet: the connect handler finds the request done.
    complete(state, std::make_exception_ptr(CancelException()));
    callback({});
}

void HttpClientConnection::closeCurrentSocket(ErrorCallback callback)
{
    auto socket = currentSocket();
    if (socket && socket->isOpen()) {
        socket->cancel();
        socket->close([callback = std::move(callback)](boost::system::error_code&& ec) { callback(ec); });
    } else {
        callback({});
    }
}

void HttpClientConnection::asyncDisconnect(ErrorCallback callback)
{
    std::lock_guard disconnecting(m_disconnectMutex);
    disconnectLocked(std::move(callback));
}

void HttpClientConnection::asyncDisconnectAfterRefusal(ErrorCallback callback)
{
    std::lock_guard disconnecting(m_disconnectMutex);
    if (!m_tokenExpired) {
        LogServerFmtInfo("HttpClientConnection: a refusal of the login before the last reconnect is ignored");
        callback({});
        return;
    }
    disconnectLocked(std::move(callback));
}

void HttpClientConnection::disconnectLocked(ErrorCallback callback)
{
    bool onIoThread = false;
    {
        std::lock_guard lock(m_threadMutex);
        onIoThread = m_threadCreated && std::this_thread::get_id() == m_ioThread.get_id();
    }
    auto finish = [this](const boost::system::error_code&) {
        m_authHandler.clearRealm();
        m_connected = false;
        StatePtr state;
        {
            std::lock_guard lock(m_stateMutex);
            state = m_currentRequest;
        }
        // complete() runs once per request: the request's own handlers, aborted by the close, find it done
        // and leave the request lock alone.
        if (state)
            complete(state, std::make_exception_ptr(CancelException()));
    };
    if (onIoThread) {
        // Called from a completion callback: the socket may be used here, but the thread cannot join
        // itself; it ends when its handler returns.
        {
            std::lock_guard lock(m_connectionMutex);
            m_cancelled = true;
        }
        closeCurrentSocket(
            [this, finish, callback = std::move(callback)](const boost::system::error_code& ec) {
                finish(ec);
                m_io->context.stop();
                {
                    std::lock_guard lock(m_threadMutex);
                    m_running = false;
                    m_threadCondition.notify_all();
                }
                failRequestLeftByClose();
                callback(ec);
            });
        return;
    }
    // The close and the failing of a request in flight run on the I/O thread; this thread waits for them
    // and then stops that thread. The callback runs here, after the join.
    std::promise<boost::system::error_code> closed;
    auto done = closed.get_future();
    cancel([&closed, finish](const boost::system::error_code& ec) {
        finish(ec);
        closed.set_value(ec);
    });
    const auto ec = done.get();
    stopIOThread();
    failRequestLeftByClose();
    callback(ec);
}

void HttpClientConnection::reconnect()
{
    // Not while a refusal's disconnect runs: it would stop the thread given back here.
    std::lock_guard disconnecting(m_disconnectMutex);
    m_tokenExpired = false;
    // A refused request in an authenticated login disconnects (the refresh does): without its thread every
    // later request would end as cancelled before it reached the server.
    restoreIOThread();
}

void HttpClientConnection::renewConnection()
{
    if (!m_tokenExpired)
        m_connected = true;
}

bool HttpClientConnection::isFree()
{
    if (!m_requestLock.try_acquire())
        return false;
    m_requestLock.release();
    return true;
}

void HttpClientConnection::setReceiveTimeoutSeconds(int seconds)
{
    std::int64_t limit = seconds == 0 ? s_defaultReceiveTimeout : std::int64_t(seconds) * 1000;
    if (limit != m_receiveTimeout)
        applyReceiveTimeout(limit);
}

void HttpClientConnection::setReplyLimits(const ReplyLimits& limits)
{
    std::lock_guard lock(m_limitsMutex);
    m_replyLimits = limits;
}

void HttpClientConnection::applyReceiveTimeout(std::int64_t milliseconds)
{
    m_receiveTimeout = milliseconds;
    // The factory and the socket are used on the I/O thread: the new limit reaches them there, before any
    // request posted after this call starts. The latest limit wins.
    boost::asio::post(m_io->context, [this] {
        const std::chrono::milliseconds limit(m_receiveTimeout.load());
        if (m_socketFactory)
            m_socketFactory->m_timeout = limit;
        if (auto socket = currentSocket())
            socket->setTimeout(limit);
    });
}

std::shared_ptr<IUnbufferedSocket> HttpClientConnection::currentSocket()
{
    std::lock_guard lock(m_socketMutex);
    return m_socket;
}

void HttpClientConnection::setCurrentSocket(std::shared_ptr<IUnbufferedSocket> socket)
{
    std::lock_guard lock(m_socketMutex);
    m_socket = std::move(socket);
}

void HttpClientConnection::startIOThread()
{
    std::lock_guard lock(m_threadMutex);
    if (!m_threadCreated) {
        m_threadCreated = true;
        m_ioThread = std::thread([this] { runIOThread(); });
    }
    m_workPending = true;
    m_threadCondition.notify_all();
}

void HttpClientConnection::runIOThread()
{
    try {
        for (;;) {
            {
                std::unique_lock lock(m_threadMutex);
                m_threadCondition.wait(lock, [this] { return m_workPending || !m_running; });
                if (!m_running)
                    return;
                m_workPending = false;
            }
            if (m_io->context.stopped())
                m_io->context.restart();
            m_io->context.run();
        }
    } catch (const std::exception& e) {
        LogServerFmtError("HttpClientConnection::startIOThread exception: {}", e.what());
    }
}

void HttpClientConnection::restoreIOThread()
{
    std::unique_lock lock(m_threadMutex);
    if (m_running)
        return;
    // A disconnection stopped the I/O thread; signing in again on the same connection needs it back.
    if (m_threadCreated && std::this_thread::get_id() == m_ioThread.get_id()) {
        // Disconnected from a completion callback that now signs in again: this thread has not left its
        // loop yet and simply goes on serving.
        m_running = true;
        return;
    }
    std::thread finished = std::move(m_ioThread);
    m_threadCreated = false;
    lock.unlock();
    // It sees m_running false and returns, at the latest when the handler that disconnected ends.
    if (finished.joinable())
        finished.join();
    lock.lock();
    m_running = true;
    m_workPending = false;
}

void HttpClientConnection::stopIOThread()
{
    try {
        m_io->context.stop();
        {
            std::lock_guard lock(m_threadMutex);
            m_running = false;
            m_threadCondition.notify_all();
        }
        if (m_ioThread.joinable()) {
            if (m_ioThread.get_id() == std::this_thread::get_id())
                throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
            m_ioThread.join();
        }
    } catch (const std::exception& e) {
        LogServerFmtError("HttpClientConnection::stopIOThread failed: {}", e.what());
    }
}

} // namespace VelLox::Net
