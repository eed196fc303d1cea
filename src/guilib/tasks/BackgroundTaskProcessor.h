#pragma once

#include <functional>
#include <memory>

namespace VelLox::DavClient {
class DavClientException;
class MonitoredTask;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class GuiDavClient;

// Runs a task's work on the connection's background pool, outside its job queue and without its monitors (no
// progress, messages or cancel check), and reports the outcome on the main thread. Only for tasks that may
// run beside the queue. The connection's release waits for the work. Nothing runs without a main thread.
class BackgroundTaskProcessor
{
public:
    using Completion = std::function<void(const std::shared_ptr<DavClient::MonitoredTask>&)>;
    using ErrorHandler = std::function<void(const std::shared_ptr<DavClient::MonitoredTask>&,
                                            const DavClient::DavClientException&)>;

    // Either handler may be empty: that outcome is then not reported. Any failure reaches `onError` as a
    // DavClientException: one unchanged, an HTTP error reply code 2 with its text and server message,
    // anything else code 1 with its text (empty for a non-standard exception).
    static void runWithTask(GuiDavClient& client, std::shared_ptr<DavClient::MonitoredTask> task,
                            Completion onComplete, ErrorHandler onError);
};

} // namespace VelLox::Gui
