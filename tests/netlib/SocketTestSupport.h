/*
 * Lets tests written as straight-line code drive asynchronous sockets. IoThread runs the
 * completions on a thread of its own, and the helpers start an operation, block the calling thread
 * on a future and return the outcome as a value. They throw when nothing happens within
 * kTestPatience, so a hang becomes a test failure. Because they block, they must be called from
 * outside the I/O thread, which would otherwise wait for itself. CapturedLog is separate: it lets
 * a test read what was logged.
 */
#pragma once

#include "common/Logger.h"
#include "netlib/IClientSocketFactory.h"
#include "netlib/IUnbufferedSocket.h"

#include "support/TempDir.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace VelLox::Test {

// Long enough never to fire on a loaded machine; only a hang reaches it.
constexpr std::chrono::seconds kTestPatience{60};

// The I/O thread of a connection: runs every socket completion.
class IoThread
{
public:
    // The guard keeps run() from returning while no operation is pending. Members are initialised
    // in the order of their declaration, so the thread must stay the last one: it uses m_io at
    // once.
    IoThread() : m_guard(boost::asio::make_work_guard(m_io)), m_thread([this] { m_io.run(); }) {}
    ~IoThread()
    {
        m_guard.reset();
        // Stopping makes run() return even with operations still pending; their handlers are not
        // run by this thread any more.
        m_io.stop();
        m_thread.join();
    }

    boost::asio::any_io_executor executor() { return m_io.get_executor(); }

    // Runs `f` on the I/O thread and returns its result.
    template <typename F> auto call(F f)
    {
        // The packaged task also carries an exception thrown by `f` back to the caller, where
        // get() throws it again.
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        boost::asio::post(m_io, [&task] { task(); });
        if (result.wait_for(kTestPatience) != std::future_status::ready)
            throw std::runtime_error("I/O thread call did not finish");
        return result.get();
    }

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
    std::thread m_thread;
};

struct Connected
{
    boost::system::error_code error;
    std::shared_ptr<Net::IUnbufferedSocket> socket;
};

inline Connected connectThrough(Net::IClientSocketFactory& factory, IoThread& io, const std::string& host,
                                std::uint16_t port)
{
    // Shared with the callback, so a completion that comes after this function gave up still has a
    // promise to set.
    auto promise = std::make_shared<std::promise<Connected>>();
    auto result = promise->get_future();
    factory.async_createConnection(
        io.executor(), host, port,
        [promise](boost::system::error_code ec, std::shared_ptr<Net::IUnbufferedSocket> socket) {
            promise->set_value({ec, std::move(socket)});
        });
    if (result.wait_for(kTestPatience) != std::future_status::ready)
        throw std::runtime_error("connection attempt did not finish");
    return result.get();
}

struct Transferred
{
    boost::system::error_code error;
    std::size_t bytes = 0;
};

// Starts an asynchronous socket operation with a completion callback and waits for it.
template <typename Start> Transferred waitFor(Start start)
{
    auto promise = std::make_shared<std::promise<Transferred>>();
    auto result = promise->get_future();
    // The operation may use what `start` captured by reference, such as a serializer or parser,
    // until the completion has run; blocking here keeps the caller's locals alive meanwhile.
    start([promise](boost::system::error_code ec, std::size_t n) { promise->set_value({ec, n}); });
    if (result.wait_for(kTestPatience) != std::future_status::ready)
        throw std::runtime_error("socket operation did not finish");
    return result.get();
}

inline boost::system::error_code closeAndWait(Net::IUnbufferedSocket& socket)
{
    auto promise = std::make_shared<std::promise<boost::system::error_code>>();
    auto result = promise->get_future();
    socket.close([promise](boost::system::error_code&& ec) { promise->set_value(ec); });
    if (result.wait_for(kTestPatience) != std::future_status::ready)
        throw std::runtime_error("close did not finish");
    return result.get();
}

// Sends the "default" log key to a file for the life of the object, then back to standard error.
class CapturedLog
{
public:
    CapturedLog()
    {
        StaticLog::setLogFile(StaticLog::LOGKEY_DEFAULT, (m_folder.path() / "test.log").string(), true,
                              ILogger::FIELD_ALL, ILogger::DEBUG);
    }
    // This body runs before m_folder is destroyed, so the log key has left the file by the time
    // its folder goes.
    ~CapturedLog()
    {
        std::lock_guard lock(LogPImpl::s_globalLogMutex);
        LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::make_unique<CerrLogger>(ILogger::DEBUG));
    }

    std::string text() const { return readFile(m_folder.path() / "test.log"); }

private:
    TempDir m_folder;
};

} // namespace VelLox::Test
