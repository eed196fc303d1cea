#include "guilib/bridge/ServingEvents.h"

#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/Services.h"
#include "qtsupport/QtTestHelpers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace VelLox::Gui {
namespace {

struct Platforms
{
    Platforms()
    {
        services.mainThread = &mainThread;
        services.modalGate = &gate;
    }

    Platform::QtMainThread mainThread;
    Platform::ModalGate gate;
    Platform::Services services;
};

// Set on one thread, waited for on another; the wait gives up after a generous limit and says so.
class Flag
{
public:
    void set()
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// The work waits for an event only the main thread can serve: it is served meanwhile, and the modal gate is
// closed exactly when user input is kept out.
TEST(ServingEvents, WorkRunsOnAThreadOfItsOwnWhileTheMainThreadServesEvents)
{
    for (const bool userInput : {false, true}) {
        SCOPED_TRACE(userInput ? "with user input" : "without user input");
        Platforms platforms;
        Flag served;
        std::optional<bool> gateOpenMeanwhile;
        QTimer::singleShot(0, [&] {
            gateOpenMeanwhile = platforms.gate.isOpen();
            served.set();
        });
        std::thread::id workThread;
        bool servedDuringWork = false;
        runServingEvents(
            platforms.services,
            [&] {
                workThread = std::this_thread::get_id();
                servedDuringWork = served.wait();
            },
            userInput);
        EXPECT_NE(workThread, std::this_thread::get_id());
        EXPECT_TRUE(servedDuringWork);
        EXPECT_EQ(gateOpenMeanwhile, std::optional<bool>(userInput));
        EXPECT_TRUE(platforms.gate.isOpen());
    }
}

// A worker's call (the connection's own queue calls it so) and a process without a main-thread service run
// the work in place.
TEST(ServingEvents, OffTheMainThreadOrWithoutItsServiceTheWorkRunsInPlace)
{
    Platforms platforms;
    std::thread::id caller, workThread;
    std::thread worker([&] {
        caller = std::this_thread::get_id();
        runServingEvents(
            platforms.services, [&] { workThread = std::this_thread::get_id(); }, false);
    });
    worker.join();
    EXPECT_EQ(workThread, caller);

    runServingEvents(
        Platform::Services{}, [&] { workThread = std::this_thread::get_id(); }, false);
    EXPECT_EQ(workThread, std::this_thread::get_id());
}

// A failure of the work reaches the caller on the main thread as it was thrown, of any type, with the gate
// open again; the main thread's queue goes on serving afterwards.
TEST(ServingEvents, AFailureOfTheWorkIsRethrownToTheCaller)
{
    Platforms platforms;
    try {
        runServingEvents(
            platforms.services, [] { throw std::runtime_error("no answer"); }, false);
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no answer");
    }
    EXPECT_TRUE(platforms.gate.isOpen());
    EXPECT_THROW(runServingEvents(
                     platforms.services, [] { throw 7; }, true),
                 int);

    bool later = false;
    platforms.mainThread.post([&] { later = true; });
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return later; }));
}

// The application quits while the work runs, so every new event loop ends at once: the main thread still
// serves what the work waits for, and the wait ends with the work.
TEST(ServingEvents, TheApplicationQuittingDuringTheWaitEndsItWithTheWork)
{
    Platforms platforms;
    Flag quit, servedAfterQuit;
    bool workEnded = false, returned = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            QCoreApplication::exit(0);
            quit.set();
        });
        runServingEvents(
            platforms.services,
            [&] {
                if (!quit.wait())
                    return;
                platforms.mainThread.post([&] { servedAfterQuit.set(); });
                workEnded = servedAfterQuit.wait();
            },
            false);
        returned = true;
    });
    // The application's own loop: its end also clears the quit for the tests after this one.
    QCoreApplication::exec();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(workEnded);
    EXPECT_TRUE(platforms.gate.isOpen());
}

} // namespace
} // namespace VelLox::Gui
