/*
 * Downloads a given list of documents through a ViewObjectProcessor and then offers them in the
 * download-completed dialog. runWithClient builds the command and calls invoke, which stores the
 * processor and starts it; the processor's completion block leads to onTaskComplete. That records
 * the recent items at once but posts the dialog to the main thread, with copies of all it needs,
 * and then lets the processor go.
 */
#include "app/commands/GuiAction_openDocument.h"

#include "app/commands/DownloadCompletedDialog.h"
#include "app/commands/TransferCommandSupport.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/DavGuiAction.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/transfer/ViewObjectProcessor.h"
#include "platform/MainThread.h"

namespace VelLox::App {

using namespace VelLox::Gui;

std::shared_ptr<GuiAction_openDocument>
GuiAction_openDocument::runWithClient(GuiDavClient* client, const QList<GuiDavObjectPtr>& objects,
                                      std::shared_ptr<ProgressMonitor> progressWindow, QWidget* mainWindow,
                                      GuiActionController* controller)
{
    auto command = std::make_shared<GuiAction_openDocument>(client, objects, std::move(progressWindow),
                                                            mainWindow, controller);
    command->invoke();
    // Null means that invoke refused an empty list or a missing client, or that the completion has
    // already run and reset the processor.
    return command->m_processor ? command : nullptr;
}

GuiAction_openDocument::GuiAction_openDocument(GuiDavClient* client, const QList<GuiDavObjectPtr>& objects,
                                               std::shared_ptr<ProgressMonitor> progressWindow,
                                               QWidget* mainWindow, GuiActionController* controller)
    : m_objects(objects), m_client(client), m_progressWindow(std::move(progressWindow)),
      m_mainWindow(mainWindow), m_hadMainWindow(mainWindow != nullptr), m_controller(controller)
{
}

GuiAction_openDocument::~GuiAction_openDocument() = default;

void GuiAction_openDocument::invoke()
{
    if (m_objects.isEmpty() || !m_client)
        return;
    m_busy.set(m_controller);
    auto processor = ViewObjectProcessor::createWithClient(*m_client);
    processor->setMainWindow(m_mainWindow);
    processor->setProgressWindow(m_progressWindow, false);
    processor->setOnCompleteBlock(
        [self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    // Stored before the start, so that a completion arriving during startWithObjects finds it and
    // its reset is not overwritten afterwards.
    m_processor = processor;
    // Each document goes to its own working folder, as downloads do: one folder for all would flatten
    // documents of several folders into it.
    processor->startWithObjects(m_objects, QString(), DavGuiAction::localized("Download Files"));
}

void GuiAction_openDocument::onTaskComplete(TaskProcessor& done)
{
    auto& processor = static_cast<ViewObjectProcessor&>(done);
    if (processor.isComplete() && m_client) {
        // Done now rather than in the posted step, so the items are recorded even if the window
        // closes before the dialog can show.
        recordRecentItems(*m_client, m_objects);
        // The dialog comes after this call has let the processor go.
        m_client->services().mainThread->post(
            [client = m_client, window = m_mainWindow, hadWindow = m_hadMainWindow, objects = m_objects,
             paths = processor.dlPaths(), verb = processor.verbPastTense()] {
                // The weak pointers are tested when the posted step runs. A null window passes
                // only if none was given at the start.
                if (client && (window || !hadWindow))
                    DownloadCompletedDialog::run(window, client, objects, paths, verb);
            });
    }
    m_busy.clear();
    // Breaks the ring in which the command holds the processor and its block holds the command.
    m_processor.reset();
}

} // namespace VelLox::App
