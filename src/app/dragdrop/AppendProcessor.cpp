/*
 * Checks a local file or folder and starts a check-in task that appends it to an existing document
 * on the server. startWithDestination() returns false when nothing was started: without a word if
 * the client or the document is lacking, through refuse() if the source cannot be read.
 */
#include "app/dragdrop/AppendProcessor.h"

#include "app/commands/CommandSupport.h"
#include "common/FileName.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckinTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QFileInfo>

namespace VelLox::App {

using namespace VelLox::Gui;
namespace Names = WebDAV::PropertyNames;

AppendProcessor::AppendProcessor(GuiDavClient& client) : TaskProcessor(client) {}

void AppendProcessor::refuse(const QString& filename)
{
    NorvikLog(7, "Append/Checkin: The source cannot be read: {}", filename);
    // The log entry is written in any case; the dialog needs a client and an alert service.
    if (!davClient() || !services().alerts)
        return;
    CommandSupport::ask(services(), QStringLiteral("The source cannot be read"), filename,
                        {QStringLiteral("OK")}, QStringLiteral("appendSourceUnreadable"));
}

bool AppendProcessor::startWithDestination(const GuiDavObjectPtr& destination, const QString& filename)
{
    m_destination = destination;
    m_filename = filename;
    GuiDavClient* client = davClient();
    // A destination that is not a document, such as a folder, turns null in the cast and ends the
    // start below.
    const auto document = destination ? std::dynamic_pointer_cast<DavClient::DavDocument>(destination->davObject())
                                      : nullptr;
    if (!client || !client->client() || !document)
        return false;
    const QFileInfo source(filename);
    const QString text = QStringLiteral("Appending %1 to %2").arg(source.fileName(), destination->baseName());

    // Works on a copy, so m_properties stays as set. A composite type already in it is dropped,
    // and one is set again only for a package.
    Properties::PropPatchProperties properties = m_properties;
    properties.eraseString(Names::CompositeFileType);
    // A folder needs the execute permission too, since without it the entries inside cannot be
    // opened.
    const bool readable = source.exists() && source.isReadable() && (!source.isDir() || source.isExecutable());
    const bool package = source.isDir() && services().workspace && services().workspace->isPackage(filename);
    // A plain folder goes up without a composite type (the check-in sends it as an archive of its contents).
    if (!readable) {
        refuse(filename);
        return false;
    }
    // Protocol 1 gets the tar type, any other the zip type.
    if (package)
        properties.setString(Names::CompositeFileType, client->client()->getServerProtocol() == 1
                                                           ? WebDAV::CompositeFileTypes::PackageTar
                                                           : WebDAV::CompositeFileTypes::PackageZip);
    // encodeName() turns the name into the byte form the local file system uses.
    auto task = DavClient::CheckinTask::create(client->client(), document,
                                               FileName(QFile::encodeName(filename).toStdString()), properties,
                                               client->shouldCleanAfterUpload());
    // Append mode is switched on before the task is added and started, so it never runs as an
    // ordinary check-in.
    task->enableAppend();
    task->setDescription(text.toStdString());
    setupTaskWithTitle(QStringLiteral("Appending Document"));
    addSubTask(task);
    startTask();
    return true;
}

} // namespace VelLox::App
