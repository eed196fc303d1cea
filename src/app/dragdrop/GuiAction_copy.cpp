/*
 * Puts the selection on the clipboard in two ways. Copy writes the objects' URLs in one go, after
 * refusing a selection with a shared name. The download variant queues a task whose callbacks and
 * monitor calls are posted to the main thread, where publish() adds items and endRun() closes the
 * run. m_isCancelled and m_ended decide what a post that arrives late may still do.
 */
#include "app/dragdrop/GuiAction_copy.h"

#include "app/commands/CommandSupport.h"
#include "app/dragdrop/DownloadToCopyTask.h"
#include "app/dragdrop/PasteboardCopy.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tasks/DavTaskMonitor.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "platform/MainThread.h"

#include <QDir>

#include <vector>

namespace VelLox::App {

using namespace VelLox::Gui;

// ---- Copy -------------------------------------------------------------------------------------------------

GuiAction_copy::GuiAction_copy(GuiActionController* controller) : DavGuiAction(localized("Copy"), controller) {}

std::shared_ptr<GuiAction_copy> GuiAction_copy::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_copy>(controller);
}

bool GuiAction_copy::can()
{
    GuiActionController* ctl = controller();
    return ctl && !ctl->selectedObjects().isEmpty();
}

// Each pair is compared once, so the cost grows with the square of the selection. For the names
// "a", "B", "b" the match is at i = 1, j = 2 and the answer is "B", the earlier object's spelling.
QString GuiAction_copy::duplicateName(const QList<GuiDavObjectPtr>& objects)
{
    for (qsizetype i = 0; i < objects.size(); ++i)
        for (qsizetype j = i + 1; j < objects.size(); ++j)
            if (objects.at(i)->baseName().compare(objects.at(j)->baseName(), Qt::CaseInsensitive) == 0)
                return objects.at(i)->baseName();
    return {};
}

void GuiAction_copy::refuseDuplicate(const Platform::Services& services, const QString& name)
{
    CommandSupport::ask(services, QStringLiteral("Unable to copy!"),
                        QStringLiteral("Multiple files or folders with the name \"%1\" have been included.  "
                                       "Unable to continue.")
                            .arg(name),
                        {QStringLiteral("Cancel")}, QStringLiteral("copyDuplicateName"));
}

void GuiAction_copy::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiActionController* ctl = controller();
    if (!ctl || !ctl->davClient())
        return;
    const QList<GuiDavObjectPtr> objects = ctl->selectedObjects();
    const Platform::Services& services = ctl->davClient()->services();
    // Checked before the clipboard is cleared, so a refused copy leaves its content alone.
    if (const QString name = duplicateName(objects); !name.isEmpty()) {
        refuseDuplicate(services, name);
        return;
    }
    PasteboardCopy::clearPasteboard(services.pasteboard);
    if (!services.pasteboard)
        return;
    // Only davObjects is filled, so no local file is offered; publish() below fills both lists.
    Platform::PasteboardItems items;
    for (const auto& object : objects)
        items.davObjects.append(QUrl::fromEncoded(object->url().toUtf8()));
    services.pasteboard->setItems(items);
}

// ---- Copy Documents to Clipboard ----------------------------------------------------------------------------

GuiAction_copyDownload::GuiAction_copyDownload(GuiActionController* controller)
    : DavGuiAction(QStringLiteral("Copy Documents to Clipboard"), controller)
{
    // Copied while the client is at hand: publish(), endRun() and the posted calls use this copy
    // and need no client later.
    if (controller && controller->davClient())
        m_services = controller->davClient()->services();
}

GuiAction_copyDownload::~GuiAction_copyDownload() = default;

std::shared_ptr<GuiAction_copyDownload> GuiAction_copyDownload::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_copyDownload>(controller);
}

std::shared_ptr<GuiAction_copyDownload> GuiAction_copyDownload::self()
{
    // The object must already be owned by a shared pointer, which createWithController() sees to.
    return std::static_pointer_cast<GuiAction_copyDownload>(shared_from_this());
}

Platform::Pasteboard* GuiAction_copyDownload::pasteboard() const
{
    return m_services.pasteboard;
}

bool GuiAction_copyDownload::can()
{
    GuiActionController* ctl = controller();
    return ctl && !ctl->selectedObjects().isEmpty();
}

void GuiAction_copyDownload::invoke()
{
    GuiActionController* ctl = controller();
    GuiDavClient* client = ctl ? ctl->davClient() : nullptr;
    if (!client || !client->client())
        return;
    const QList<GuiDavObjectPtr> selected = ctl->selectedObjects();
    m_destFolder = PasteboardCopy::createCacheFolderForClient(client);
    if (m_destFolder.isEmpty())
        return;
    // From here the command holds a reference to itself that only endRun() drops, so each way out
    // of the run has to reach endRun().
    m_self = self();
    std::vector<std::shared_ptr<DavClient::DavObject>> objects;
    for (const auto& object : selected)
        objects.push_back(object->davObject());
    // The command owns the task and the task owns the publisher, so a strong pointer in the
    // publisher would close a cycle.
    std::weak_ptr<GuiAction_copyDownload> weak = self();
    Platform::MainThread* mainThread = m_services.mainThread;
    m_task = DownloadToCopyTask::create(
        client->client(), std::move(objects), m_destFolder,
        [weak, mainThread](const QUrl& file, const QString& objectUrl) {
            mainThread->post([weak, file, objectUrl] {
                if (auto command = weak.lock())
                    command->publish(file, objectUrl);
            });
        },
        // Two files of one name: the second is said and left out, the run goes on.
        [services = m_services](const QString&, const QString& reason) {
            // Only a copy of the services is captured, so the alert does not depend on the command
            // still being alive.
            services.mainThread->post([services, reason] {
                CommandSupport::ask(services, QStringLiteral("Unable to prepare files for copying"), reason,
                                    {QStringLiteral("OK")}, QStringLiteral("copyRefused"),
                                    Platform::AlertStyle::Critical);
            });
        });
    // Added before the task is queued, since a task that ran at once would otherwise report to
    // nobody.
    m_taskMonitor = std::make_shared<DavTaskMonitor>(weak_from_this());
    m_task->addMonitor(m_taskMonitor);
    m_progress = CommandSupport::progressSheet(ctl);
    if (m_progress) {
        m_progress->setIndeterminate(false);
        auto command = self();
        m_progress->startWithTitle(QString::fromStdString(m_task->getDescription()), [command] { command->cancel(); });
    }
    // A task that was not started will not report its end, so the run is closed here.
    if (!client->startTask(m_task))
        endRun();
}

void GuiAction_copyDownload::cancel()
{
    // Set first, so that publications already posted to the main thread are ignored by publish()
    // when they arrive.
    m_isCancelled = true;
    if (!m_task)
        return;
    m_task->cancel();
    // A task cancelled before the queue reached it never reports: a marker behind it on the same queue ends
    // the run once whatever ran before it has stopped writing into the copy folder.
    GuiActionController* ctl = controller();
    GuiDavClient* client = ctl ? ctl->davClient() : nullptr;
    auto command = self();
    Platform::MainThread* mainThread = m_services.mainThread;
    auto marker = DavClient::LambdaMonitoredTask::create([command, mainThread](DavClient::LambdaMonitoredTask*) {
        mainThread->post([command] { command->endRun(); });
    });
    // With no marker on the queue the run is closed at once. The mainThread test has to precede
    // startTask(), because the marker dereferences that pointer.
    if (!mainThread || !client || !client->startTask(marker))
        endRun();
}

void GuiAction_copyDownload::publish(const QUrl& file, const QString& objectUrl)
{
    if (m_isCancelled || m_ended || !pasteboard())
        return;
    // The items grow over the run and are set whole each time: after the second object the
    // clipboard holds two files and two URLs, in matching order.
    m_items.files.append(file);
    m_items.davObjects.append(QUrl::fromEncoded(objectUrl.toUtf8()));
    pasteboard()->setItems(m_items);
}

void GuiAction_copyDownload::endRun()
{
    // Completion, an error and the marker of cancel() can each lead here for one run; the first
    // does the work.
    if (m_ended)
        return;
    m_ended = true;
    if (m_isCancelled) {
        // Another copy may have replaced the copy folder by now. Then the clipboard is left alone
        // and only this run's folder is deleted.
        if (PasteboardCopy::copyFolder() == m_destFolder)
            PasteboardCopy::clearPasteboard(pasteboard());
        else if (!m_destFolder.isEmpty())
            QDir(m_destFolder.toLocalFile()).removeRecursively();
    }
    if (m_progress)
        m_progress->finish();
    m_progress.reset();
    // Comes last because it may drop the final reference to the command; no member may be touched
    // after it.
    m_self.reset();
}

void GuiAction_copyDownload::monitorMessage(DavClient::MonitoredTask*, const QString& message)
{
    // The captured pointer keeps the command alive until the post has run, and m_progress is read
    // only there, on the main thread.
    auto command = self();
    m_services.mainThread->post([command, message] {
        if (command->m_progress && !command->m_ended)
            command->m_progress->setTaskText(message);
    });
}

void GuiAction_copyDownload::monitorProgress(DavClient::MonitoredTask*, int progress, int range)
{
    auto command = self();
    m_services.mainThread->post([command, progress, range] {
        if (command->m_progress && !command->m_ended)
            command->m_progress->setProgress(progress, range);
    });
}

void GuiAction_copyDownload::monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error)
{
    // Both texts are taken now, because the task and the error may be gone when the post runs.
    const QString description = task ? QString::fromStdString(task->getDescription()) : QString();
    const QString text = QString::fromStdString(error.what());
    auto command = self();
    m_services.mainThread->post([command, description, text] {
        if (command->m_ended)
            return;
        // Read before the flag is overwritten, so an error that follows the user's own cancel is
        // not shown.
        const bool shown = !command->m_isCancelled;
        // A failed run ends as a cancelled one: nothing half copied stays on the clipboard.
        command->m_isCancelled = true;
        if (command->m_task)
            command->m_task->cancel();
        // Has to come before endRun(), which finishes and releases the sheet.
        if (shown && command->m_progress)
            command->m_progress->error(description, text);
        command->endRun();
    });
}

void GuiAction_copyDownload::monitorCompletedTask(DavClient::MonitoredTask*)
{
    auto command = self();
    // m_isCancelled is not touched here, so endRun() keeps the copied files unless a cancel or an
    // error came first.
    m_services.mainThread->post([command] { command->endRun(); });
}

} // namespace VelLox::App
