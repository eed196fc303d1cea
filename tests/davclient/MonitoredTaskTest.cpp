/*
 * Runs monitored tasks against a recording monitor and compares the recorded callback strings, so
 * the order and number of notifications count as much as their content. Most cases wrap a lambda
 * in a task, execute it on the test's own thread and read the recorder afterwards. The later ones
 * send a GET over a connection to an emulator that stalls its reply, with execute() on worker
 * threads and cancel() called from the test thread. There a promise, set while the request is
 * being prepared, tells the test thread that a cancel will meet a running request and not an
 * unstarted task.
 */
#include "davclient/tasks/MonitoredTask.h"

#include "common/ASyncJobQueue.h"
#include "common/Exception.h"
#include "davclient/client/DavClientException.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientFunction.h"
#include "netlib/HttpResponseException.h"
#include "netlib/SocketException.h"
#include "netlib/URL.h"
#include "support/Emulator.h"
#include "support/client/TaskRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace VelLox::DavClient {
namespace {

using Test::TaskRecorder;
using Events = std::vector<std::string>;

// The task refers to its monitors weakly, so the caller has to keep its own shared_ptr to the
// monitor for as long as it expects callbacks.
std::shared_ptr<LambdaMonitoredTask> lambdaTask(std::function<void(LambdaMonitoredTask*)> work,
                                                const std::shared_ptr<TaskMonitor>& monitor)
{
    auto task = LambdaMonitoredTask::create(std::move(work));
    task->addMonitor(monitor);
    return task;
}

TEST(MonitoredTaskTest, SuccessfulRunReportsZeroWorkFullRangeAndOneCompletion)
{
    auto recorder = std::make_shared<TaskRecorder>();
    // The work reports 30, 30 and 60, yet the list holds six entries: execute() itself adds 0/100
    // before the work, then 100/100 and the completion after it, while the second 30 equals the
    // last reported value and is dropped.
    auto task = lambdaTask(
        [](LambdaMonitoredTask* self) {
            self->notifyProgress(30);
            self->notifyProgress(30);
            self->notifyMessage("half way");
            self->notifyProgress(60);
        },
        recorder);
    task->execute();
    EXPECT_EQ(recorder->events(), (Events{"progress 0/100", "progress 30/100", "message half way",
                                          "progress 60/100", "progress 100/100", "complete"}));
    EXPECT_TRUE(task->isCompleted());
    for (MonitoredTask* reported : recorder->tasks())
        EXPECT_EQ(reported, task.get());
}

// One way for the work to fail and what the monitor must then see. A null raise stands for a task
// created without any function, and a null check means that code and message are all there is to
// compare.
struct ErrorCase
{
    const char* name;
    std::function<void()> raise;
    ErrorCode code;
    std::string message;
    std::function<void(const DavClientException&)> check;
    // Tells whether what reached the caller is the exception the work threw.
    std::function<bool(std::exception_ptr)> sameAsThrown;
};

// The type behind an exception_ptr can be found out by rethrowing it. Catching by const reference
// also accepts classes derived from E, so this tells whether the error is usable as an E, not
// whether it is exactly one. The pointer must not be null.
template <typename E> bool holds(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(MonitoredTaskTest, FailuresReachMonitorsOnceConvertedAndContinueUnchanged)
{
    // The raise and check lambdas below capture headers and refused by reference, so both have to
    // stay declared before the table and outlive the loop.
    const Net::HttpResponseException::Headers headers{{"x-vellox-error", "locked"}};
    const auto refused = boost::system::errc::make_error_code(boost::system::errc::connection_refused);
    // For the HTTP and network rows the expected text comes from building the same exception
    // again, which keeps this table independent of how those classes word their messages. A thrown
    // int carries no text, hence the empty message in its row.
    const std::vector<ErrorCase> cases{
        {"client error", [] { throw DavClientException(PermissionDenied, "no way", "server says"); },
         PermissionDenied, "no way",
         [](const DavClientException& e) { EXPECT_EQ(e.m_serverMessage, "server says"); },
         holds<DavClientException>},
        {"http error",
         [&] { throw Net::HttpResponseException(boost::beast::http::status::locked, "busy", headers); },
         HttpError, Net::HttpResponseException(boost::beast::http::status::locked, "busy").what(),
         [&](const DavClientException& e) { EXPECT_EQ(e.m_headers, headers); },
         holds<Net::HttpResponseException>},
        {"network error", [&] { throw Net::SocketException(refused, "connect", ILogger::DEBUG); },
         NetworkError, Net::SocketException(refused, "connect", ILogger::DEBUG).what(),
         [&](const DavClientException& e) { EXPECT_EQ(e.m_networkError, refused); },
         holds<Net::SocketException>},
        {"core error", [] { throw VelLox::Exception("disk full"); }, GeneralError, "disk full", nullptr,
         holds<VelLox::Exception>},
        {"standard error", [] { throw std::runtime_error("bad thing"); }, GeneralError, "bad thing", nullptr,
         holds<std::runtime_error>},
        {"anything else", [] { throw 42; }, GeneralError, "", nullptr, holds<int>},
        {"missing function", nullptr, GeneralError, "bad_function_call", nullptr,
         holds<std::bad_function_call>},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<TaskRecorder>();
        std::function<void(LambdaMonitoredTask*)> work;
        // Without raise the function stays empty, and calling an empty std::function throws
        // std::bad_function_call. The other rows report 40 first, so their failure comes after
        // progress has already reached the monitor.
        if (c.raise)
            work = [raise = c.raise](LambdaMonitoredTask* self) {
                self->notifyProgress(40);
                raise();
            };
        auto task = lambdaTask(work, recorder);
        std::exception_ptr caught;
        try {
            task->execute();
        } catch (...) {
            caught = std::current_exception();
        }
        // Has to stop the test here: sameAsThrown rethrows the pointer, and rethrowing a null
        // exception_ptr is undefined.
        ASSERT_TRUE(caught);
        EXPECT_TRUE(c.sameAsThrown(caught));
        const Events events = recorder->events();
        // front() and back() below need at least one element.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "progress 0/100");
        // Exactly one error, which is also the last event, shows that no completion or full-range
        // progress follows a failure.
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.starts_with("error"); }),
                  1);
        EXPECT_TRUE(events.back().starts_with("error"));
        EXPECT_EQ(recorder->lastError().m_code, c.code);
        // The what() text of std::bad_function_call is up to the standard library, which may put
        // std:: in front, so this row searches for a part of the text and the others compare all
        // of it.
        if (std::string(c.name) == "missing function")
            EXPECT_NE(std::string(recorder->lastError().what()).find(c.message), std::string::npos);
        else
            EXPECT_EQ(recorder->lastError().what(), c.message);
        if (c.check)
            c.check(recorder->lastError());
        EXPECT_FALSE(task->isCompleted());
    }
}

TEST(MonitoredTaskTest, TaskCancelledBeforeStartProducesNoCallback)
{
    auto recorder = std::make_shared<TaskRecorder>();
    bool ran = false;
    // A null connection is enough because run() never asks for it. The flag is held by reference
    // and must outlive the task.
    class Socketless : public MonitoredSocketTask
    {
    public:
        explicit Socketless(bool& ran) : MonitoredSocketTask(nullptr), m_ran(ran) {}
        void run() override { m_ran = true; }
        bool& m_ran;
    };
    auto task = std::make_shared<Socketless>(ran);
    task->addMonitor(recorder);
    task->cancel();
    // A socket task cancelled beforehand returns from execute() quietly: no exception, no start
    // and no progress of zero. Code that waits for a callback from such a task would wait forever.
    task->execute();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(recorder->events().empty());
    EXPECT_FALSE(task->isStarted());
}

// Unlike the socket task above, a cancelled lambda task still goes through the start and
// completion notifications; just the call to its function is left out.
TEST(MonitoredTaskTest, CancelledLambdaTaskCompletesWithoutItsWork)
{
    auto recorder = std::make_shared<TaskRecorder>();
    bool ran = false;
    auto task = lambdaTask([&](LambdaMonitoredTask*) { ran = true; }, recorder);
    task->cancel();
    task->execute();
    EXPECT_FALSE(ran);
    EXPECT_EQ(recorder->events(), (Events{"progress 0/100", "progress 100/100", "complete"}));
}

TEST(MonitoredTaskTest, EqualProgressIsDroppedUntilRangeOrDescriptionChanges)
{
    auto recorder = std::make_shared<TaskRecorder>();
    // The filter compares with the last reported value. The first 5 gives 5/100 and the second is
    // dropped; the new range lets 5 through as 5/10, and the new description lets it through once
    // more. NaN is unequal even to itself, so both NaN reports pass. The closing 10 already equals
    // the range, so execute() adds no second 10/10 before the completion.
    auto task = lambdaTask(
        [](LambdaMonitoredTask* self) {
            self->notifyProgress(5);
            self->notifyProgress(5);
            self->setProgressRange(10);
            self->notifyProgress(5);
            self->setDescription("Reading");
            self->notifyProgress(5);
            self->notifyProgress(std::nan(""));
            self->notifyProgress(std::nan(""));
            self->notifyProgress(10);
        },
        recorder);
    task->execute();
    EXPECT_EQ(recorder->events(),
              (Events{"progress 0/100", "progress 5/100", "progress 5/10", "progress 5/10", "progress nan/10",
                      "progress nan/10", "progress 10/10", "complete"}));
}

TEST(MonitoredTaskTest, ZeroRangeTaskReportsZeroOnce)
{
    auto recorder = std::make_shared<TaskRecorder>();
    auto task = lambdaTask([](LambdaMonitoredTask*) {}, recorder);
    // With a range of 0 the opening report and the full-range report are both 0, so the second
    // counts as equal and is dropped.
    task->setProgressRange(0);
    task->execute();
    EXPECT_EQ(recorder->events(), (Events{"progress 0/0", "complete"}));
}

TEST(MonitoredTaskTest, MonitorsAreHeldWeaklyAndOncePerOwner)
{
    auto kept = std::make_shared<TaskRecorder>();
    auto released = std::make_shared<TaskRecorder>();
    auto task = lambdaTask([](LambdaMonitoredTask*) {}, kept);
    // Second registration of the same monitor, as lambdaTask() has already added it. The event
    // list below would show every entry twice if both registrations counted.
    task->addMonitor(kept);
    task->addMonitor(released);
    std::weak_ptr<TaskRecorder> gone = released;
    released.reset();
    // Expiry right after the reset proves that the task owns no share of the monitor.
    EXPECT_TRUE(gone.expired());
    task->execute();
    EXPECT_EQ(kept->events(), (Events{"progress 0/100", "progress 100/100", "complete"}));
    // The two entries are kept, held once despite two registrations, and the released monitor,
    // whose expired entry still counts. Code walking this list must expect entries whose monitor
    // is gone.
    EXPECT_EQ(task->copyMonitorList().size(), 2u);
}

// Clears the task's monitors from inside its first callback: no deadlock, and nothing further arrives.
class ClearingMonitor : public TaskRecorder
{
public:
    void onProgress(MonitoredTask* task, double value, double range) override
    {
        TaskRecorder::onProgress(task, value, range);
        task->clearMonitors();
    }
};

TEST(MonitoredTaskTest, MonitorMayClearMonitorsInsideCallback)
{
    auto monitor = std::make_shared<ClearingMonitor>();
    auto task = lambdaTask([](LambdaMonitoredTask*) {}, monitor);
    task->execute();
    // The task still runs to its end, but the full-range report and the completion find no monitor
    // to go to.
    EXPECT_EQ(monitor->events(), (Events{"progress 0/100"}));
}

// Overrides the completion alone, so progress and errors are still recorded by the base class and
// the consequences of the throw stay visible.
class ThrowingMonitor : public TaskRecorder
{
public:
    void onComplete(MonitoredTask*) override { throw std::runtime_error("monitor broke"); }
};

TEST(MonitoredTaskTest, MonitorThrowingFromCallbackFailsTheTask)
{
    auto monitor = std::make_shared<ThrowingMonitor>();
    auto task = lambdaTask([](LambdaMonitoredTask*) {}, monitor);
    // An exception from a callback is handled like one from the work: the monitor that threw gets
    // it as an error, and execute() passes it on to its caller with its type intact.
    EXPECT_THROW(task->execute(), std::runtime_error);
    EXPECT_EQ(monitor->events(), (Events{"progress 0/100", "progress 100/100", "error 1 monitor broke"}));
}

// The tests call onProgress() on it directly and never execute it, so neither a connection nor a
// working run() is needed; the total alone decides the scaling.
class FixedTransfer : public MonitoredTransferTask
{
public:
    explicit FixedTransfer(std::int64_t total) : MonitoredTransferTask(nullptr), m_total(total) {}
    void run() override {}
    std::int64_t getTotalBytes() const override { return m_total; }
    std::int64_t m_total;
};

class Moved : public Net::TransferInfo
{
public:
    explicit Moved(std::uint64_t bytes) : m_bytes(bytes) {}
    std::uint64_t getBytesTransferred() const override { return m_bytes; }
    std::uint64_t m_bytes;
};

TEST(MonitoredTaskTest, TransferBytesBecomeProgressOfTheRange)
{
    auto recorder = std::make_shared<TaskRecorder>();
    auto empty = std::make_shared<FixedTransfer>(0);
    empty->addMonitor(recorder);
    // With a total of 0 there is nothing to divide by, so no progress is reported at all. The
    // recorder is used again below, which relies on its being empty here.
    empty->onProgress(Moved(250));
    EXPECT_TRUE(recorder->events().empty());

    auto sized = std::make_shared<FixedTransfer>(1000);
    sized->addMonitor(recorder);
    // Called through the Net::TransferMonitor base to cover that interface as well. 250 of 1000
    // bytes is a quarter, and a quarter of the default range of 100 gives 25. No 0/100 comes first
    // because execute() was not called.
    static_cast<Net::TransferMonitor&>(*sized).onProgress(Moved(250));
    EXPECT_EQ(recorder->events(), (Events{"progress 25/100"}));
}

TEST(MonitoredTaskTest, NullFactoryArgumentNamesArgumentFileAndFunction)
{
    try {
        // The first argument says whether the checked pointer was null, so true is the failing
        // case; the other three go into the message in the order given.
        ValidateNotNull_inner(true, "client", "src/davclient/LoginTask.cpp", "create");
        FAIL() << "no exception";
    } catch (const VelLox::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid NULL argument client in call to src/davclient/LoginTask.cpp create");
    }
    EXPECT_NO_THROW(ValidateNotNull_inner(false, "client", "f", "create"));
}

TEST(MonitoredTaskTest, QueueGetsTheWorkersExceptionAndGoesOn)
{
    auto recorder = std::make_shared<TaskRecorder>();
    ASyncJobQueue queue;
    queue.add(lambdaTask([](LambdaMonitoredTask*) { throw std::runtime_error("first fails"); }, recorder));
    queue.add(lambdaTask([](LambdaMonitoredTask*) {}, recorder));
    // Both tasks share one recorder, so a single list shows the order across tasks. It may be read
    // once the queue has drained, not before.
    queue.waitAll();
    EXPECT_EQ(recorder->events(), (Events{"progress 0/100", "error 1 first fails", "progress 0/100",
                                          "progress 100/100", "complete"}));
}

// A GET whose reply the test makes the emulator hold back; tells when the request is being sent.
class SlowGet : public Net::HttpClientFunction
{
public:
    explicit SlowGet(std::promise<void>& sending)
        : HttpClientFunction("GET", "/Contents/"), m_sending(sending)
    {
    }
    void setRequestInformation(Net::HttpClientRequest*) override
    {
        // A promise can be set once and throws on a second set_value(), so the flag covers
        // repeated calls for one request. It belongs to this object, though: a second SlowGet on
        // the same promise would still throw, so a promise serves a single run.
        std::call_once(m_once, [this] { m_sending.set_value(); });
    }
    void processResponse(Net::HttpClientResponse*) override {}

private:
    std::promise<void>& m_sending;
    std::once_flag m_once;
};

class SlowGetTask : public MonitoredSocketTask
{
public:
    SlowGetTask(std::shared_ptr<Net::HttpClientConnection> connection, std::promise<void>& sending)
        : MonitoredSocketTask(std::move(connection)), m_sending(sending)
    {
    }
    void run() override
    {
        // doRequest() blocks until the reply has been handled or the request is aborted, which is
        // why the function object can live on this stack. A cancel from another thread leaves here
        // as an exception.
        SlowGet get(m_sending);
        getConnection()->doRequest(&get);
    }

private:
    std::promise<void>& m_sending;
};

TEST(MonitoredTaskTest, CancelFromAnotherThreadAbortsTheRequestInFlight)
{
    std::string whyNot;
    auto emulator = VelLox::Test::Emulator::start({}, whyNot);
    ASSERT_TRUE(emulator) << whyNot;
    // Far longer than the abort should take. The check below allows half of it, 60 seconds, so
    // finishing in time cannot be the result of the emulator's answer.
    constexpr double stallSeconds = 120;
    emulator->addFault({"stall", "GET", "/Contents/", 200, "", stallSeconds, 0});
    auto connection = std::make_shared<Net::HttpClientConnection>();
    connection->init(Net::URL(emulator->baseUrl()), "admin", "admin", false);
    auto recorder = std::make_shared<TaskRecorder>();
    std::promise<void> sending;
    auto task = std::make_shared<SlowGetTask>(connection, sending);
    task->addMonitor(recorder);

    const auto started = std::chrono::steady_clock::now();
    // The future of std::async waits for its thread when destroyed. Declared after everything the
    // lambda uses, it is destroyed first, so an early return cannot leave the thread with dangling
    // references.
    auto run = std::async(std::launch::async, [&] { task->execute(); });
    // The emulator holds the request before it reads it; cancel once it is on its way.
    sending.get_future().wait();
    task->cancel();
    // get() joins the run and rethrows its exception, so the recorder is complete when read. The
    // type of the exception is left open.
    EXPECT_ANY_THROW(run.get());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::duration<double>(stallSeconds / 2));
    const Events events = recorder->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "progress 0/100");
    EXPECT_TRUE(events[1].starts_with("error")) << events[1];
    EXPECT_TRUE(task->isCancelled());
}

// Two tasks on one connection from two threads, as the drag runner's downloads run beside the job queue:
// the first holds the connection with a reply the emulator stalls, the second waits for the connection.
class SharedConnectionTest : public ::testing::Test
{
protected:
    // Long enough to act while the reply is held back. The limits in the tests are half of it, 2
    // seconds, so a run that ends within them did not wait for the stalled answer.
    static constexpr auto s_stall = std::chrono::seconds(4);

    void SetUp() override
    {
        std::string whyNot;
        m_emulator = VelLox::Test::Emulator::start({}, whyNot);
        ASSERT_TRUE(m_emulator) << whyNot;
        m_emulator->addFault({"stall", "GET", "/Contents/", 200, "",
                              std::chrono::duration<double>(s_stall).count(), 1});
        m_connection = std::make_shared<Net::HttpClientConnection>();
        m_connection->init(Net::URL(m_emulator->baseUrl()), "admin", "admin", false);
        m_holder = std::make_shared<SlowGetTask>(m_connection, m_holderSending);
        m_holder->addMonitor(m_holderEvents);
        m_waiter = std::make_shared<SlowGetTask>(m_connection, m_waiterSending);
        m_waiter->addMonitor(m_waiterEvents);
        // Taken before the first request goes out, so the stalled reply cannot arrive earlier than
        // s_stall after this point.
        m_started = std::chrono::steady_clock::now();
        m_holderRun = std::async(std::launch::async, [this] { m_holder->execute(); });
        // The holder must be inside its request before the second thread starts, or the two tasks
        // could swap roles.
        m_holderSending.get_future().wait();
        m_waiterRun = std::async(std::launch::async, [this] { m_waiter->execute(); });
        // A task cancelled before it starts never runs at all: wait until the second one has started,
        // then a little longer for it to be waiting for the connection.
        const auto until = std::chrono::steady_clock::now() + s_stall / 2;
        while (m_waiterEvents->events().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // The limit counts from m_started, not from the call. A limit of zero lies in the past and so
    // merely asks whether the run has already ended. The future must not have been consumed by
    // get() yet.
    bool before(const std::future<void>& run, std::chrono::steady_clock::duration limit)
    {
        return run.wait_until(m_started + limit) == std::future_status::ready;
    }

    std::unique_ptr<VelLox::Test::Emulator> m_emulator;
    std::shared_ptr<Net::HttpClientConnection> m_connection;
    std::promise<void> m_holderSending;
    std::promise<void> m_waiterSending;
    std::shared_ptr<TaskRecorder> m_holderEvents = std::make_shared<TaskRecorder>();
    std::shared_ptr<TaskRecorder> m_waiterEvents = std::make_shared<TaskRecorder>();
    std::shared_ptr<SlowGetTask> m_holder;
    std::shared_ptr<SlowGetTask> m_waiter;
    std::chrono::steady_clock::time_point m_started;
    // The two futures stay last among the members: they are destroyed first and wait for their
    // threads while the tasks, promises, connection and emulator those threads use still exist.
    std::future<void> m_holderRun;
    std::future<void> m_waiterRun;
};

TEST_F(SharedConnectionTest, CancellingAWaitingTaskEndsItsWaitAndLeavesTheRequestInFlight)
{
    m_waiter->cancel();
    // Asserted before get(), which would otherwise block until the run ended and hide a cancel
    // that had no effect.
    ASSERT_TRUE(before(m_waiterRun, s_stall / 2)) << "the cancelled task still waits for the connection";
    EXPECT_THROW(m_waiterRun.get(), Net::CancelException);
    EXPECT_EQ(m_waiterEvents->events(), (Events{"progress 0/100", "error 1 Cancelled"}));
    // The other thread's request was not broken off: it ends when the emulator answers, and succeeds.
    EXPECT_FALSE(before(m_holderRun, std::chrono::milliseconds(0)));
    // Blocks for the rest of the stall. It has to come after the check that the run is still
    // going, since get() leaves the future invalid.
    EXPECT_NO_THROW(m_holderRun.get());
    EXPECT_EQ(m_holderEvents->events().back(), "complete");
}

TEST_F(SharedConnectionTest, CancellingTheTaskInFlightLetsTheWaitingTaskRun)
{
    m_holder->cancel();
    ASSERT_TRUE(before(m_holderRun, s_stall / 2)) << "the request in flight was not broken off";
    EXPECT_ANY_THROW(m_holderRun.get());
    // The waiting task gets the connection (anew, the old socket was closed) and its GET succeeds.
    EXPECT_NO_THROW(m_waiterRun.get());
    EXPECT_EQ(m_waiterEvents->events().back(), "complete");
    // The cancelled state belongs to the task and not to the connection the two share.
    EXPECT_TRUE(m_holder->isCancelled());
    EXPECT_FALSE(m_waiter->isCancelled());
}

} // namespace
} // namespace VelLox::DavClient
