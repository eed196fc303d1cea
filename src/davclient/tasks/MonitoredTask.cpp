/*
 * Runs a task and turns its outcome into monitor callbacks. execute() calls the subclass's run(),
 * and each kind of failure is converted to a DavClientException for the monitors, while the caller
 * of execute() gets the original exception. Progress passes through one filter that remembers the
 * last value sent. Socket tasks add an owner object that ties their requests to cancel(), transfer
 * tasks turn byte counts into progress, and lambda tasks wrap a stored function.
 */
#include "davclient/tasks/MonitoredTask.h"

#include "common/Exception.h"
#include "davclient/client/DavClientException.h"
#include "netlib/CertificateException.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpResponseException.h"

namespace VelLox::DavClient {

const std::string MonitoredTask::s_defaultDescription = "Network task";

MonitoredTask::MonitoredTask() : m_description(s_defaultDescription) {}

MonitoredTask::~MonitoredTask() = default;

void MonitoredTask::execute()
{
    // A task cancelled before its turn ends here without a single callback, and isStarted() stays
    // false.
    if (m_cancelled)
        return;
    m_started = true;
    try {
        notifyProgress(0.0);
        run();
        // Set before the last two notifications, so a monitor that asks isCompleted() from inside
        // them gets true.
        m_completed = true;
        // The range is read again because run() may have changed it. With a range of 0 and no
        // other value in between, this equals the 0.0 sent at the start and is dropped; onComplete
        // still follows.
        notifyProgress(getProgressRange());
        notifyComplete();
    } catch (const DavClientException& e) {
        // The first matching handler wins, so the specific types stand before std::exception;
        // behind it, those derived from it would lose their own error code. The bare throw passes
        // on the original object, not the converted one.
        notifyError(e);
        throw;
    } catch (const Net::HttpResponseException& e) {
        notifyError(e);
        throw;
    } catch (const Net::SocketException& e) {
        notifyError(e);
        throw;
    } catch (const std::exception& e) {
        // VelLox::Exception is a standard exception; both give code 1 with their text.
        notifyError(std::string(e.what()));
        throw;
    } catch (...) {
        // Something not derived from std::exception carries no readable text, so monitors get code
        // 1 with empty strings.
        notifyError(DavClientException(GeneralError, std::string(), std::string()));
        throw;
    }
}

std::string MonitoredTask::toString() const
{
    return getDescription();
}

void MonitoredTask::setProgressRange(double range)
{
    m_progressRange = range;
    // The same number means something else under a new range, so the filter is reset and the next
    // value goes out even if it equals the last. -1.0 lies outside the values from 0 up to the
    // range.
    m_lastProgress = -1.0;
}

double MonitoredTask::getProgressRange() const
{
    return m_progressRange;
}

const std::string& MonitoredTask::getDescription() const
{
    return m_description;
}

void MonitoredTask::addMonitor(const std::shared_ptr<TaskMonitor>& monitor)
{
    std::lock_guard lock(m_monitorMutex);
    // The set orders entries by ownership, so adding a monitor twice still gives it one call per
    // event. Entries of destroyed monitors stay until clearMonitors().
    m_monitors.insert(monitor);
}

void MonitoredTask::clearMonitors()
{
    std::lock_guard lock(m_monitorMutex);
    m_monitors.clear();
}

MonitoredTask::MonitorSet MonitoredTask::copyMonitorList() const
{
    std::lock_guard lock(m_monitorMutex);
    return m_monitors;
}

void MonitoredTask::setDescription(const std::string& description)
{
    m_description = description;
    // Lets the next progress value through even when unchanged, which gives monitors an occasion
    // to read the new text.
    m_lastProgress = -1.0;
}

void MonitoredTask::setFullDescription(const std::string& description)
{
    m_fullDescription = description;
}

const std::string& MonitoredTask::getFullDescription(bool fallback) const
{
    if (fallback && m_fullDescription.empty())
        return getDescription();
    return m_fullDescription;
}

void MonitoredTask::continueAfterError(bool value)
{
    m_continueAfterError = value;
}

template <typename F> void MonitoredTask::forEachMonitor(F&& call)
{
    // Callbacks run on a copy without the lock, so a monitor may add or clear monitors meanwhile.
    for (const std::weak_ptr<TaskMonitor>& entry : copyMonitorList()) {
        // The shared pointer keeps the monitor alive for the length of the call; a monitor already
        // destroyed is skipped.
        if (const std::shared_ptr<TaskMonitor> monitor = entry.lock())
            call(*monitor);
    }
}

void MonitoredTask::notifyProgress(double value)
{
    if (value == m_lastProgress)
        return;
    m_lastProgress = value;
    forEachMonitor([&](TaskMonitor& monitor) { monitor.onProgress(this, value, getProgressRange()); });
}

void MonitoredTask::notifyMessage(const std::string& message)
{
    forEachMonitor([&](TaskMonitor& monitor) { monitor.onMessage(this, message); });
}

void MonitoredTask::notifyComplete()
{
    forEachMonitor([&](TaskMonitor& monitor) { monitor.onComplete(this); });
}

void MonitoredTask::notifyError(const DavClientException& error)
{
    forEachMonitor([&](TaskMonitor& monitor) { monitor.onError(this, error); });
}

void MonitoredTask::notifyError(const std::string& message)
{
    notifyError(DavClientException(GeneralError, message, std::string()));
}

void MonitoredTask::notifyError(const Net::SocketException& error)
{
    DavClientException converted(NetworkError, error.what(), std::string());
    converted.m_networkError = error.getErrorCode();
    // A refused certificate arrives as a kind of socket error. Its fingerprint and subject are
    // copied, so a monitor can show them without knowing the network exception types.
    if (const auto* refused = dynamic_cast<const Net::CertificateException*>(&error)) {
        converted.m_certificateFingerprint = refused->getFingerprint();
        converted.m_certificateSubject = refused->getSubject();
    }
    notifyError(converted);
}

void MonitoredTask::notifyError(const Net::HttpResponseException& error)
{
    notifyError(DavClientException(HttpError, error));
}

MonitoredSocketTask::MonitoredSocketTask(std::shared_ptr<Net::HttpClientConnection> connection)
    : m_connection(std::move(connection)), m_owner(std::make_shared<Net::RequestOwner>())
{
}

void MonitoredSocketTask::execute()
{
    // Must enclose the whole base execute(): requests made by run() on this thread belong to
    // m_owner only while the scope lives, and cancel() finds them by that owner.
    Net::RequestOwnerScope scope(m_owner);
    MonitoredTask::execute();
}

void MonitoredSocketTask::cancel()
{
    // The flag comes first, so a task still waiting in the queue is stopped by the check in
    // execute() even when it has no request to abort.
    setCancelled();
    if (m_connection) {
        // The callback keeps the task alive until the connection has aborted the request in flight.
        std::shared_ptr<MonitoredSocketTask> self = weak_from_this().lock();
        m_connection->cancel(m_owner, [self](const boost::system::error_code&) {});
    }
}

MonitoredTransferTask::MonitoredTransferTask(std::shared_ptr<Net::HttpClientConnection> connection)
    : MonitoredSocketTask(std::move(connection))
{
}

void MonitoredTransferTask::onProgress(const Net::TransferInfo& info)
{
    // A total of 0 would divide by zero, so an empty transfer reports nothing here. Example: range
    // 4, total 4096 bytes, 1024 transferred gives 4 * 1024 / 4096 = 1.
    const std::int64_t total = getTotalBytes();
    if (total == 0)
        return;
    notifyProgress(getProgressRange() * static_cast<double>(info.getBytesTransferred()) /
                   static_cast<double>(total));
}

LambdaMonitoredTask::LambdaMonitoredTask(Function function) : m_function(std::move(function)) {}

std::shared_ptr<LambdaMonitoredTask> LambdaMonitoredTask::create(Function function)
{
    return std::make_shared<LambdaMonitoredTask>(std::move(function));
}

void LambdaMonitoredTask::cancel()
{
    // Uses a flag of its own instead of setCancelled(), so isCancelled() stays false and execute()
    // does not return early.
    m_stopped = true;
}

void LambdaMonitoredTask::run()
{
    // Read once, before the call: a function already running is not interrupted by cancel().
    if (m_stopped)
        return;
    m_function(this);
}

void ValidateNotNull_inner(bool isNull, const std::string& name, const std::string& file,
                           const std::string& function)
{
    if (isNull)
        throw VelLox::Exception("Invalid NULL argument " + name + " in call to " + file + " " + function);
}

} // namespace VelLox::DavClient
