/*
 * Runs a task that nobody needs to hold on to and shows an alert on the main thread if it fails.
 * The processor owns itself from run() until its end, when finishTask() hands that ownership to
 * the posted call.
 */
#include "guilib/tasks/SingleTaskProcessorWithAlert.h"

#include "davclient/tasks/MonitoredTask.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"

#include <QObject>
#include <QTextDocumentFragment>

namespace VelLox::Gui {

SingleTaskProcessorWithAlert::SingleTaskProcessorWithAlert(std::shared_ptr<DavClient::MonitoredTask> task,
                                                           GuiDavClient& client)
    : SingleTaskProcessor(std::move(task), client)
{
}

std::shared_ptr<SingleTaskProcessorWithAlert>
SingleTaskProcessorWithAlert::createWithTask(std::shared_ptr<DavClient::MonitoredTask> task,
                                             GuiDavClient& client)
{
    return std::make_shared<SingleTaskProcessorWithAlert>(std::move(task), client);
}

void SingleTaskProcessorWithAlert::runWithTask(std::shared_ptr<DavClient::MonitoredTask> task,
                                               GuiDavClient& client)
{
    createWithTask(std::move(task), client)->run();
}

void SingleTaskProcessorWithAlert::run()
{
    // Set before the base queues the task: the worker may reach finishTask() at once, and it would
    // then move out an empty pointer.
    m_selfReference = std::static_pointer_cast<SingleTaskProcessorWithAlert>(self());
    SingleTaskProcessor::run();
}

void SingleTaskProcessorWithAlert::finishTask(End end, const QString& error)
{
    // The reference moves into the hop: the processor is released on the main thread, after its alert.
    services().mainThread->post([self = std::move(m_selfReference), end, error] {
        // A task that never ran, such as one cancelled while queued, ends without an alert.
        if (end == End::Failed)
            self->showAlert(error);
    });
}

void SingleTaskProcessorWithAlert::showAlert(const QString& error)
{
    if (!services().alerts)
        return;
    // Servers answer errors with HTML pages: the user reads their text.
    const QString plain = QTextDocumentFragment::fromHtml(error).toPlainText();
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Critical;
    request.objectName = QStringLiteral("taskErrorAlert");
    request.title = QObject::tr("Error");
    // One arg() call fills both places in a single pass, so a "%2" within the task's own text
    // stays as it is and does not draw in the details.
    request.message = QObject::tr("There was an error performing the task:\n%1\n\nDetails:\n%2")
                          .arg(QString::fromStdString(task()->toString()), plain);
    services().alerts->run(request);
}

} // namespace VelLox::Gui
