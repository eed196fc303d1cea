#include "app/dragdrop/GuiAction_dropFiles.h"

#include "app/commands/CommandSupport.h"
#include "app/dragdrop/AppendProcessor.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/mail/MailScripter.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/transfer/CheckinDialog.h"
#include "guilib/transfer/ComplexPutInvoker.h"

#include <QDir>
#include <QFileInfo>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

CheckinTagPrompt& tagPromptSeam()
{
    static CheckinTagPrompt prompt;
    return prompt;
}

CheckinTagPrompt tagPromptFor(const Platform::Services& services)
{
    return tagPromptSeam() ? tagPromptSeam() : CheckinDialog::tagPrompt(services);
}

} // namespace

void GuiAction_dropFiles::setTagPrompt(CheckinTagPrompt prompt)
{
    tagPromptSeam() = std::move(prompt);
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
    handleEmail();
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
        const QString failure = MailScripter::deleteSelectedMessages();
        if (!failure.isEmpty() && ctl && ctl->davClient())
            CommandSupport::ask(ctl->davClient()->services(), QStringLiteral("Warning"), failure,
                                {QStringLiteral("OK")}, QStringLiteral("dropMailWarning"));
    }
    if (!m_cleanup || m_filenames.isEmpty())
        return;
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
    if (!client || !m_destination || !m_destination->isDocument() || m_filenames.size() != 1 ||
        !client->canAppend(m_filenames.first(), m_destination))
        return false;
    const QString path = m_filenames.first();
    const QString name = QFileInfo(path).fileName();
    NorvikLog(3, "Dropping {} on top of file {} with same extension", path, m_destination->url());
    const Platform::AlertAnswer answer = CommandSupport::ask(
        client->services(), QStringLiteral("Appending to document"),
        QStringLiteral("Do you want to append %1 to %2.\r\rThis will add the contents of %1 as a new version")
            .arg(name, m_destination->baseName()),
        {QStringLiteral("Append"), QStringLiteral("Cancel")}, QStringLiteral("appendQuestion"));
    if (answer.button != 0) {
        NorvikLog(3, "Cancel append");
        return true;
    }
    NorvikLog(3, "Initiating append to {}", m_destination->url());
    CheckinTagRequest request;
    request.window = ctl->mainWindow();
    request.client = client;
    request.folder = m_destination->parent();
    request.document = m_destination;
    request.fileText = m_destination->baseName();
    const auto properties = tagPromptFor(client->services())(request);
    if (!properties)
        return true;
    auto processor = std::make_shared<AppendProcessor>(*client);
    processor->setProperties(*properties);
    processor->setProgressWindow(CommandSupport::progressSheet(ctl), false);
    auto self = shared_from_this();
    processor->setOnCompleteBlock([self](TaskProcessor&) { self->onAppendComplete(); });
    m_appendTaskProcessor = processor;
    if (!processor->startWithDestination(m_destination, path))
        m_appendTaskProcessor.reset();
    return true;
}

void GuiAction_dropFiles::onAppendComplete()
{
    NorvikLog(3, "Append complete");
    // The drop folder of an appended promised file stays: its file may be the only copy of a failed append.
    m_appendTaskProcessor.reset();
}

} // namespace VelLox::App
