/*
 * Turns the document processing inherited from ViewObjectProcessor into a check-out by giving it
 * another task and other wording. For a document and a local path, makeTaskForObject builds the
 * task on the connection's WebDAV client, and the title and verb supply the matching text. The
 * constructor and destructor add only a log line.
 */
#include "guilib/transfer/CheckoutObjectProcessor.h"

#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckoutDocumentTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"

#include <QObject>

namespace VelLox::Gui {

std::shared_ptr<CheckoutObjectProcessor> CheckoutObjectProcessor::createWithClient(GuiDavClient& client)
{
    return std::make_shared<CheckoutObjectProcessor>(client);
}

CheckoutObjectProcessor::CheckoutObjectProcessor(GuiDavClient& client) : ViewObjectProcessor(client)
{
    NorvikLog(3, "CheckoutObjectProcessor::init");
}

CheckoutObjectProcessor::~CheckoutObjectProcessor()
{
    NorvikLog(3, "CheckoutObjectProcessor::dealloc");
}

std::shared_ptr<DavClient::MonitoredTask>
CheckoutObjectProcessor::makeTaskForObject(const GuiDavObjectPtr& object, const QString& path)
{
    // The task takes the underlying DAV object, not the GUI wrapper, and the path as UTF-8, which
    // toStdString() gives.
    return DavClient::CheckoutDocumentTask::create(davClient()->client(), object->davObject(),
                                                   FileName(path.toStdString()));
}

QString CheckoutObjectProcessor::titleForFileName(const QString& name) const
{
    return QObject::tr("Checking Out File: %1").arg(name);
}

QString CheckoutObjectProcessor::verbPastTense() const
{
    return QObject::tr("checked out");
}

} // namespace VelLox::Gui
