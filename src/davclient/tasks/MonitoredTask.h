#pragma once

#include "common/IQueueableJob.h"
#include "netlib/TransferMonitor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace VelLox::Net {
class HttpClientConnection;
class HttpResponseException;
class RequestOwner;
class SocketException;
} // namespace VelLox::Net

namespace VelLox::DavClient {

class DavClientException;
class MonitoredTask;

// Observer of a task. Every callback runs on the thread that runs the task (as a rule the job-queue
// worker); a monitor moves what it needs to its own thread. Tasks hold monitors weakly: whoever watches a
// task keeps its monitor alive.
class TaskMonitor : public std::enable_shared_from_this<TaskMonitor>
{
public:
    virtual ~TaskMonitor() = default;
    virtual void onError(MonitoredTask* task, const DavClientException& error) = 0;
    virtual void onProgress(MonitoredTask* task, double value, double range) = 0;
    virtual void onMessage(MonitoredTask* task, const std::string& message) = 0;
    virtual void onComplete(MonitoredTask* task) = 0;
};

// One unit of server work, run once by the job queue. execute() brackets run() with progress 0, the
// full range and completion, or with exactly one error, which is then rethrown unchanged to the queue.
class MonitoredTask : public IQueueableJob
{
public:
    using MonitorSet = std::set<std::weak_ptr<TaskMonitor>, std::owner_less<std::weak_ptr<TaskMonitor>>>;

    static constexpr double s_defaultProgressRange = 100.0;
    static const std::string s_defaultDescription;

    MonitoredTask();
    ~MonitoredTask() override;
    MonitoredTask(const MonitoredTask&) = delete;
    MonitoredTask& operator=(const MonitoredTask&) = delete;

    void execute() override;
    void cancel() override = 0;
    std::string toString() const override;
    virtual void setProgressRange(double range);
    virtual double getProgressRange() const;
    virtual const std::string& getDescription() const;
    virtual void run() = 0;

    // Any thread, also from inside a callback; a monitor added during a notification misses it.
    void addMonitor(const std::shared_ptr<TaskMonitor>& monitor);
    void clearMonitors();
    MonitorSet copyMonitorList() const;

    void setDescription(const std::string& description);
    void setFullDescription(const std::string& description);
    // With fallback, an empty full description gives the short one.
    const std::string& getFullDescription(bool fallback) const;

    // Called by a monitor from inside onError when the user chooses to go on; a plain composite then runs
    // its next sub-task.
    void continueAfterError(bool value);
    bool isContinueAfterError() const { return m_continueAfterError; }
    bool isStarted() const { return m_started; }
    bool isCompleted() const { return m_completed; }
    bool isCancelled() const { return m_cancelled; }

    // A value equal to the last one reported is dropped.
    void notifyProgress(double value);
    void notifyMessage(const std::string& message);
    void notifyComplete();
    void notifyError(const DavClientException& error);
    void notifyError(const std::string& message);
    void notifyError(const Net::SocketException& error);
    void notifyError(const Net::HttpResponseException& error);

protected:
    void setCancelled() { m_cancelled = true; }
    void resetLastProgress() { m_lastProgress = -1.0; }

private:
    template <typename F> void forEachMonitor(F&& call);

    MonitorSet m_monitors;
    mutable std::mutex m_monitorMutex;
    double m_progressRange = s_defaultProgressRange;
    std::string m_description;
    std::string m_fullDescription;
    double m_lastProgress = -1.0;
    std::atomic<bool> m_completed{false};
    std::atomic<bool> m_continueAfterError{false};
    std::atomic<bool> m_started{false};
    // Set from other threads (the interface) while the worker reads it.
    std::atomic<bool> m_cancelled{false};
};

// A task that talks to the server over the client's one connection. Cancel reaches this task's requests
// only: the one in flight is broken off, one waiting for the connection stops waiting, and work another
// thread runs on the same connection goes on.
class MonitoredSocketTask : public MonitoredTask, public std::enable_shared_from_this<MonitoredSocketTask>
{
public:
    explicit MonitoredSocketTask(std::shared_ptr<Net::HttpClientConnection> connection);

    void execute() override;
    void cancel() override;
    const std::shared_ptr<Net::HttpClientConnection>& getConnection() const { return m_connection; }

private:
    std::shared_ptr<Net::HttpClientConnection> m_connection;
    std::shared_ptr<Net::RequestOwner> m_owner;
};

// A socket task whose requests report their body bytes to it; they become the task's progress.
class MonitoredTransferTask : public MonitoredSocketTask, public Net::TransferMonitor
{
public:
    explicit MonitoredTransferTask(std::shared_ptr<Net::HttpClientConnection> connection);

    // Called on the connection's I/O thread.
    void onProgress(const Net::TransferInfo& info) override;
    virtual std::int64_t getTotalBytes() const = 0;
};

// Runs a stored function. A cancelled lambda task still reports 0, its range and completion, but skips
// the function.
class LambdaMonitoredTask : public MonitoredTask
{
public:
    using Function = std::function<void(LambdaMonitoredTask*)>;

    explicit LambdaMonitoredTask(Function function);
    static std::shared_ptr<LambdaMonitoredTask> create(Function function);

    void cancel() override;
    void run() override;

private:
    Function m_function;
    std::atomic<bool> m_stopped{false};
};

// Throws VelLox::Exception "Invalid NULL argument <name> in call to <file> <function>" when isNull.
void ValidateNotNull_inner(bool isNull, const std::string& name, const std::string& file,
                           const std::string& function);

} // namespace VelLox::DavClient

// For task factories: ValidateNotNull(client) names the argument, this file and the function.
#define ValidateNotNull(argument)                                                                            \
    ::VelLox::DavClient::ValidateNotNull_inner(!(argument), #argument, __FILE__, __func__)
