/*
 * Checks work handed from std::thread workers to the main thread, and a gate that reports when
 * modal loops have ended. The test's own thread plays the main thread: handed-over calls run while
 * it sits in waitUntil, so results are read after that wait. A test with a blocking hand-over must
 * wait before it joins the worker, while plain posts let the workers be joined first. Workers
 * report through atomics or by being joined.
 */
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "qtsupport/QtTestHelpers.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace VelLox::Platform;
using VelLox::Test::waitUntil;

// Workers are std::threads: QThread's own teardown is reported by ThreadSanitizer.
TEST(MainThread, BlockingHandOverRunsWhileTheMainThreadWaitsInANestedLoop)
{
    QtMainThread mainThread;
    int handedOver = 0; // written on the main thread, read by the worker after the hand-over
    std::thread::id ranOn;
    std::atomic<bool> workerDone = false;
    int seenByWorker = -1;
    std::thread worker([&] {
        mainThread.runBlocking([&] {
            ranOn = std::this_thread::get_id();
            handedOver = 42;
        });
        // handedOver needs no atomic: runBlocking returns after the callable has run, so the write
        // comes before this read.
        seenByWorker = handedOver;
        workerDone = true;
    });
    // Joining first would deadlock: the worker waits in runBlocking for a main thread that would
    // be stuck in join.
    EXPECT_TRUE(waitUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_EQ(seenByWorker, 42);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThread, BlockingHandOverRethrowsOnTheWorker)
{
    QtMainThread mainThread;
    std::atomic<bool> workerDone = false;
    std::string caught;
    std::thread worker([&] {
        try {
            // Thrown on the main thread but caught on the worker; an exception leaving a
            // std::thread's function would end the process.
            mainThread.runBlocking([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        workerDone = true;
    });
    EXPECT_TRUE(waitUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_EQ(caught, "refused");
}

TEST(MainThread, PostsFromSeveralThreadsArriveInEachThreadsOrderAlsoWhileTheModalGateIsClosed)
{
    QtMainThread mainThread;
    ModalGate gate;
    const ModalGate::Closed modal(gate); // the gate never holds main-thread posts
    constexpr int threads = 4, perThread = 200;
    std::vector<std::vector<int>> received(threads); // touched on the main thread only
    std::vector<std::thread> posters;
    // t is captured by value because the loop changes it while earlier posters still run.
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                mainThread.post([&received, t, i] { received[t].push_back(i); });
        });
    }
    // Posts do not wait for their calls, so all 800 can queue up before the main thread handles
    // one.
    for (auto& poster : posters)
        poster.join();
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& r : received) {
            if (r.size() != perThread)
                return false;
        }
        return true;
    }));
    // Order is checked within a thread, value i at index i; how the four threads interleave is
    // left open.
    for (const auto& r : received) {
        for (int i = 0; i < static_cast<int>(r.size()); ++i)
            ASSERT_EQ(r[i], i);
    }
}

TEST(MainThread, CallsBehindOneThatRunsANestedLoopRunInsideThatLoop)
{
    QtMainThread mainThread;
    bool laterRan = false, laterRanInside = false;
    mainThread.post([&] { laterRanInside = waitUntil([&] { return laterRan; }); }); // a modal question
    mainThread.post([&] { laterRan = true; });
    EXPECT_TRUE(waitUntil([&] { return laterRan; }));
    // laterRan turns true inside the first call's loop; laterRanInside is set when that loop has
    // returned, hence a second wait.
    EXPECT_TRUE(waitUntil([&] { return laterRanInside; }));
}

TEST(MainThread, ACallThatThrowsDoesNotStopTheNextOnes)
{
    QtMainThread mainThread;
    bool later = false;
    mainThread.post([] { throw std::runtime_error("escaped"); });
    mainThread.post([&] { later = true; });
    EXPECT_TRUE(waitUntil([&] { return later; }));
}

TEST(MainThread, DelayedPostWaitsItsDelay)
{
    QtMainThread mainThread;
    QElapsedTimer clock;
    clock.start();
    // -1 means not run yet, since an elapsed time of 0 would be a valid result.
    qint64 ranAfter = -1;
    mainThread.postAfter(std::chrono::milliseconds(100), [&] { ranAfter = clock.elapsed(); });
    EXPECT_TRUE(waitUntil([&] { return ranAfter >= 0; }));
    EXPECT_GE(ranAfter, 100);
}

TEST(ModalGate, OpensWhenTheOutermostModalLoopEnds)
{
    ModalGate gate;
    int opened = 0;
    QObject::connect(&gate, &ModalGate::opened, [&] { ++opened; });
    {
        const ModalGate::Closed outer(gate);
        {
            const ModalGate::Closed inner(gate); // a sheet run inside an application-modal alert
            EXPECT_FALSE(gate.isOpen());
        }
        EXPECT_FALSE(gate.isOpen());
        EXPECT_EQ(opened, 0);
    }
    EXPECT_TRUE(gate.isOpen());
    EXPECT_EQ(opened, 1);
}
