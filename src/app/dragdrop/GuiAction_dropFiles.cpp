/*
 * Uploads files dropped on a server object. invoke() first tries to append a single file to the
 * document it was dropped on; where that does not apply, the files go through ComplexPutInvoker
 * into the destination's folder. The append asks two questions while events run, so refusal()
 * checks the connection and the cached tree after each. Completion blocks capture the action and
 * keep it alive, and received files are deleted only after a complete upload.
 */
#include "app/dragdrop/GuiAction_dropFiles.h"

#include "app/commands/CommandSupport.h"
#include "app/dragdrop/AppendProcessor.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/mail/MailScripter.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/transfer/CheckinDialog.h"
#include "guilib/transfer/ComplexPutInvoker.h"
#include "platform/Alerts.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

CheckinTagPrompt& tagPromptSeam()
{
    // One replacement prompt serves the whole process; it is empty until setTagPrompt() fills it.
    static CheckinTagPrompt prompt;
    return prompt;
}

CheckinTagPrompt tagPromptFor(const Platform::Services& services)
{
    // An empty replacement selects the dialog's own prompt, so passing an empty one to
    // setTagPrompt() restores the default.
    return tagPromptSeam() ? tagPromptSeam() : CheckinDialog::tagPrompt(services);
}

// Whether the connection's cached tree still holds this very object at its path: a closed connection has
// dropped its tree, and a refresh drops what was removed on the server.
bool isStillCached(const std::shared_ptr<DavClient::DavObject>& object, const DavClient::WebDavClient& core)
{
    if (!object)
        return false;
    // The comparisons below are of pointers, not paths: a new object cached under the same path
    // does not count as the old one.
    const UrlName path(object->getUrl().getPath());
    if (object->isCollection())
        return core.findKnownCollection(path) == object;
    return core.findKnownDocument(path) == object;
}

} // namespace

void GuiAction_dropFiles::setTagPrompt(CheckinTagPrompt prompt)
{
    tagPromptSeam() = std::move(prompt);
}

QString GuiAction_dropFiles::refusal(GuiActionController* controller, const GuiDavClient* connection,
                                     const QString& connectionName, const GuiDavObjectPtr& destination)
{
    // The pane may show another server by now.
    const GuiDavClient* client = controller && controller->davClient() == connection ? connection : nullptr;
    // A connection that is gone arrives as null, and `client` is then null whichever way the
    // comparison above went, so the chain stops before any call on it.
    const auto core = client && client->isConnected() && !client->isClosing() ? client->client() : nullptr;
    if (!core)
        return QObject::tr("The connection to %1 was closed before the dropped files could be added. "
                           "Nothing was uploaded.")
            .arg(connectionName);
    // For a drop on a document both the folder and the document must still be cached, since the
    // folder can outlive the document.
    const GuiDavFolderPtr folder = destination ? destination->asCollection() : nullptr;
    if (!folder || !isStillCached(folder->davFolder(), *core) ||
        (destination->isDocument() && !isStillCached(destination->davObject(), *core)))
        return QObject::tr("\"%1\" is no longer on the server. The dropped files were not added.")
            .arg(destination ? destination->baseName() : QString());
    return {};
}

void GuiAction_dropFiles::tellNotAdded(QWidget* window, const Platform::Services& services, const QString& why)
{
    // With no window or alert service left the notice is skipped; tryAppendDroppedFile() has
    // logged the reason by then.
    if (!window || !services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("dropNotRunAlert");
    request.title = QObject::tr("Files Not Added");
    request.message = why;
    request.buttons = {QObject::tr("OK")};
    // The handler is empty because OK is the only button, so there is no choice to act on.
    services.alerts->runSheet(window, request, [](const Platform::AlertAnswer&) {});
}

GuiAction_dropFiles::GuiAction_dropFiles(GuiActionController* controller, QStringList filenames,
                                         GuiDavObjectPtr destination, bool deleteAfterUpload)
    : DavGuiAction(localized("Drop Files"), controller), m_filenames(std::move(filenames)),
      m_destination(std::move(destination)), m_cleanup(deleteAfterUpload)
{
}

std::shared_ptr<GuiAction_dropFiles> GuiAction_dropFiles::createWithController(GuiActionController* controller,
                                                                               const QStringList& filenames,
                                                                               const GuiDavObjectPtr& destination,
                                                                               bool deleteAfterUpload)
{
    return std::shared_ptr<GuiAction_dropFiles>(
        new GuiAction_dropFiles(controller, filenames, destination, deleteAfterUpload));
}

bool GuiAction_dropFiles::can()
{
    NorvikLog(3, "can {}", title());
    GuiActionController* ctl = controller();
    if (!ctl || !ctl->davClient())
        return false;
    // The target comes from the controller and not from m_destination. A visible progress sheet
    // makes the answer false, so a second transfer is not offered over a running one.
    const auto target = ctl->singleObjectOrContainer();
    ProgressMonitor* progress = ctl->progressController();
    return target && !(progress && progress->isVisible()) && ctl->davClient()->canPutDocument(target);
}

void GuiAction_dropFiles::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiActionController* ctl = controller();
    if (!ctl || !ctl->davClient() || !m_destination)
        return;
    // Comes before the upload, so that deleteSelectedMessages() on completion does not act on a
    // selection made before this point.
    handleEmail();
    // True means the append path has dealt with the drop, even by a cancel or a refusal; only
    // false lets the normal upload follow.
    if (tryAppendDroppedFile())
        return;
    startUpload();
}

void GuiAction_dropFiles::startUpload()
{
    GuiActionController* ctl = controller();
    const GuiDavFolderPtr folder = m_destination->asCollection();
    if (!ctl || !folder)
        return;
    auto invoker = std::make_shared<ComplexPutInvoker>(*ctl, m_filenames, folder);
    invoker->setTagPrompt(tagPromptFor(ctl->davClient()->services()));
    // Files to remove after the upload are the ones the drop received: they are no local copies.
    invoker->setReceivedFiles(m_cleanup);
    auto self = shared_from_this();
    invoker->invokeWithCompletionHandler([self](bool complete) { self->onUploadComplete(complete); });
}

void GuiAction_dropFiles::handleEmail()
{
    MailScripter::clearSelectedMessages();
}

void GuiAction_dropFiles::onUploadComplete(bool complete)
{
    GuiActionController* ctl = controller();
    if (complete) {
        // The messages are deleted only once the upload is complete. A returned text is the reason
        // of a failure and is shown as a warning.
        const QString failure = MailScripter::deleteSelectedMessages();
        if (!failure.isEmpty() && ctl && ctl->davClient())
            CommandSupport::ask(ctl->davClient()->services(), QStringLiteral("Warning"), failure,
                                {QStringLiteral("OK")}, QStringLiteral("dropMailWarning"));
    }
    if (!m_cleanup || m_filenames.isEmpty())
        return;
    // The first file stands for all: with "/tmp/drop1/a.txt" first, "/tmp/drop1" is later removed
    // with everything in it. The cleanup flag therefore belongs only to drops whose folder holds
    // nothing else.
    const QString folder = QFileInfo(m_filenames.first()).absolutePath();
    // Received files exist nowhere else: they go only once the server holds them.
    if (!complete) {
        NorvikLog(7, "The upload did not complete: the received files stay in {}", folder);
        return;
    }
    if (!QDir(folder).removeRecursively())
        NorvikLog(7, "Warning: could not remove the drop folder {}", folder);
}

bool GuiAction_dropFiles::tryAppendDroppedFile()
{
    NorvikLog(3, "tryAppendDroppedFile: [{}] on {}", m_filenames.join(QStringLiteral(", ")),
              m_destination ? m_destination->url() : QString());
    GuiActionController* ctl = controller();
    GuiDavClient* client = ctl ? ctl->davClient() : nullptr;
    // A failed test leads to the normal upload, so two files dropped on a document are not
    // appended. canAppend() comes last because it needs the client, the destination and a first
    // file.
    if (!client || !m_destination || !m_destination->isDocument() || m_filenames.size() != 1 ||
        !client->canAppend(m_filenames.first(), m_destination))
        return false;
    const QString path = m_filenames.first();
    const QString name = QFileInfo(path).fileName();
    // The questions below wait for the user while events run: the connection may close or the document
    // go meanwhile, and what they answered is then not done.
    const QPointer<GuiDavClient> connection(client);
    // The name, like the services below, is copied now because the client may be gone when a
    // refusal has to be told.
    const QString connectionName = client->connectionName();
    const QPointer<QWidget> window(ctl->mainWindow());
    const Platform::Services services = client->services();
    // True means stop, with the user already told. controller() and the guarded pointer are read
    // afresh on each call, so the answer reflects the state after the question.
    const auto refused = [&] {
        const QString why = refusal(controller(), connection.data(), connectionName, m_destination);
        if (why.isEmpty())
            return false;
        NorvikLog(7, "Append of {} not run: {}", path, why);
        tellNotAdded(window, services, why);
        return true;
    };
    NorvikLog(3, "Dropping {} on top of file {} with same extension", path, m_destination->url());
    const Platform::AlertAnswer answer = CommandSupport::ask(
        services, QStringLiteral("Appending to document"),
        QStringLiteral("Do you want to append %1 to %2.\r\rThis will add the contents of %1 as a new version")
            .arg(name, m_destination->baseName()),
        {QStringLiteral("Append"), QStringLiteral("Cancel")}, QStringLiteral("appendQuestion"));
    // Button 0 is Append, by its position in the list above. Any other answer still returns true,
    // or the file would be uploaded by startUpload() instead.
    if (answer.button != 0) {
        NorvikLog(3, "Cancel append");
        return true;
    }
    if (refused())
        return true;
    NorvikLog(3, "Initiating append to {}", m_destination->url());
    CheckinTagRequest request;
    request.window = window;
    request.client = connection;
    request.folder = m_destination->parent();
    request.document = m_destination;
    request.fileText = m_destination->baseName();
    const auto properties = tagPromptFor(services)(request);
    // Without properties nothing is appended and no refusal is shown. With them the state is
    // checked again, because this prompt waited too.
    if (!properties || refused())
        return true;
    // refused() has just returned false, which proves that the connection is not null and is still
    // the controller's client, so both pointers can be used without a test.
    client = connection.data();
    ctl = controller();
    auto processor = std::make_shared<AppendProcessor>(*client);
    processor->setProperties(*properties);
    processor->setProgressWindow(CommandSupport::progressSheet(ctl), false);
    auto self = shared_from_this();
    processor->setOnCompleteBlock([self](TaskProcessor&) { self->onAppendComplete(); });
    // Kept as a member because the local pointer ends with this function while the append goes on.
    m_appendTaskProcessor = processor;
    // An append that did not start gets its processor released here, which also breaks the cycle
    // through the completion block.
    if (!processor->startWithDestination(m_destination, path))
        m_appendTaskProcessor.reset();
    return true;
}

void GuiAction_dropFiles::onAppendComplete()
{
    // Reached however the append ended, since the block receives no result to tell success from
    // failure.
    NorvikLog(3, "Append complete");
    // The drop folder of an appended promised file stays: its file may be the only copy of a failed append.
    m_appendTaskProcessor.reset();
}

} // namespace VelLox::App
