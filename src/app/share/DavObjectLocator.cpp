/*
 * Runs one server look-up for a share's object off the main thread and reports the outcome through
 * a handler. The constructor starts the task and returns with the busy flag set; success and
 * failure both end in finish(), which stores the result, clears the flag and calls the handler.
 */
#include "app/share/DavObjectLocator.h"

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/GetDavObjectTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tasks/BackgroundTaskProcessor.h"

namespace VelLox::Gui {

DavObjectLocator::DavObjectLocator(GuiDavClient* davClient, const QString& velloxid, const QString& url,
                                   Handler onComplete, QObject* parent)
    : QObject(parent), m_davClient(davClient), m_velloxid(velloxid), m_davUrl(url),
      m_handler(std::move(onComplete))
{
    // With nothing to run the look-up on, the handler runs inside this constructor, before the
    // caller holds the new pointer, so it must use its argument.
    if (!davClient || !davClient->client() || !davClient->services().mainThread) {
        finish(nullptr);
        return;
    }
    m_busy = true;
    const auto task =
        DavClient::GetDavObjectTask::create(davClient->client(), velloxid.toStdString(), url.toStdString());
    QPointer<DavObjectLocator> self(this);
    BackgroundTaskProcessor::runWithTask(
        *davClient, task,
        [self, task](const std::shared_ptr<DavClient::MonitoredTask>&) {
            if (self)
                self->finish(GuiDavObject::createWithObject(task->getDavObject()));
        },
        [self](const std::shared_ptr<DavClient::MonitoredTask>&, const DavClient::DavClientException& error) {
            NorvikLog(3, "Share object look-up failed: {}", error.what());
            if (self)
                self->finish(nullptr);
        });
}

GuiDavClient* DavObjectLocator::davClient() const
{
    return m_davClient;
}

void DavObjectLocator::finish(GuiDavObjectPtr object)
{
    // The state is complete before the handler runs, so the handler can read davObject() and
    // exists().
    m_davObject = std::move(object);
    m_exists = m_davObject != nullptr;
    m_busy = false;
    if (m_handler)
        m_handler(this);
}

} // namespace VelLox::Gui
