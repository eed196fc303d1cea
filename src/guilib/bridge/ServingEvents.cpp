#include "guilib/bridge/ServingEvents.h"

#include "platform/MainThread.h"
#include "platform/ModalGate.h"
#include "platform/Services.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>

#include <atomic>
#include <exception>
#include <optional>
#include <thread>

namespace VelLox::Gui {

void runServingEvents(const Platform::Services& services, const std::function<void()>& work, bool userInput)
{
    Platform::MainThread* mainThread = services.mainThread;
    if (!mainThread || !mainThread->isMainThread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    // Set by the worker itself, so the wait ends with the work even when the wake below is never served.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        mainThread->post([guard] {
            if (guard)
                guard->quit();
        });
    });
    {
        std::optional<Platform::ModalGate::Closed> closed;
        if (!userInput && services.modalGate)
            closed.emplace(*services.modalGate);
        const QEventLoop::ProcessEventsFlags flags =
            userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        while (!done) {
            // Once the application is quitting a new loop ends at once; events are then served batch by
            // batch.
            if (loop.exec(flags) < 0)
                QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
        }
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace VelLox::Gui
