/*
 * Starts a task on the client's background pool and catches whatever it throws there. The worker
 * then posts at most one of the two callbacks to the main thread, turning a failure into a
 * DavClientException first. The task is held by shared pointer until the posted call has run.
 */
#include "guilib/tasks/BackgroundTaskProcessor.h"

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "netlib/HttpResponseException.h"
#include "platform/MainThread.h"

#include <QThreadPool>

#include <exception>

namespace VelLox::Gui {

namespace {

// Rethrowing is how the type inside an exception_ptr is recovered, so that each kind can be mapped
// by its own handler.
DavClient::DavClientException asDavClientException(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const DavClient::DavClientException& error) {
        return error;
    } catch (const Net::HttpResponseException& error) {
        return DavClient::DavClientException(DavClient::HttpError, error);
    } catch (const std::exception& error) {
        return DavClient::DavClientException(DavClient::GeneralError, error.what(), std::string());
    } catch (...) {
        return DavClient::DavClientException(DavClient::GeneralError, std::string(), std::string());
    }
}

} // namespace

void BackgroundTaskProcessor::runWithTask(GuiDavClient& client,
                                          std::shared_ptr<DavClient::MonitoredTask> task,
                                          Completion onComplete, ErrorHandler onError)
{
    // Fetched here because the worker captures this pointer and not the client.
    Platform::MainThread* mainThread = client.services().mainThread;
    if (!mainThread)
        return;
    // On the connection's own pool, which its release waits for before closing the core client.
    client.backgroundQueue().start([mainThread, task = std::move(task), onComplete = std::move(onComplete),
                                    onError = std::move(onError)] {
        std::exception_ptr failure;
        try {
            task->run();
        } catch (...) {
            // Caught because an exception must not leave a function run by QThreadPool.
            failure = std::current_exception();
        }
        if (!failure) {
            if (onComplete)
                mainThread->post([onComplete, task] { onComplete(task); });
            return;
        }
        // The conversion is done in the capture list, thus on the worker, and the main thread
        // receives the finished error.
        if (onError)
            mainThread->post(
                [onError, task, error = asDavClientException(failure)] { onError(task, error); });
    });
}

} // namespace VelLox::Gui
