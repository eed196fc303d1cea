/*
 * Opens the version window of a document and manages how long it lives. GuiAction_history owns the
 * dialog, and the dialog's end block in turn holds the command, so the pair lasts until the window
 * has ended and been released. HistoryWindowHolder keeps the current command for the main window,
 * closes the old window before opening another, and reports the open one as the focused
 * controller. Closing only asks the dialog to close; the release follows from the end block.
 */
#include "app/history/GuiAction_history.h"

#include "app/history/HistoryDialog.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"
#include "platform/MainThread.h"

#include <QDialog>

namespace VelLox::App {

using namespace VelLox::Gui;

std::shared_ptr<GuiAction_history> GuiAction_history::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_history>(controller);
}

GuiAction_history::GuiAction_history(GuiActionController* controller)
    : DavGuiAction(localized("Version History"), controller)
{
}

GuiAction_history::~GuiAction_history()
{
    if (m_historyDialog)
        m_historyDialog->close();
}

bool GuiAction_history::can()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return false;
    const GuiDavObjectPtr object = acting->singleSelectedObjectOnly();
    const GuiDavDocumentPtr document = object ? object->asDocument() : nullptr;
    // A document with a single version has no history to show, so the item is enabled only from
    // the second version on, and only if the client allows viewing.
    return document && document->hasMultipleVersions() && client->canViewHistory(object);
}

void GuiAction_history::invoke()
{
    invokeWithBlock({});
}

// When there is no client or no selected document, it returns without calling the end callback.
void GuiAction_history::invokeWithBlock(std::function<void(bool)> ended)
{
    NorvikLog(3, "invoke {}", title().toStdString());
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    const GuiDavObjectPtr object = acting ? acting->singleSelectedObjectOnly() : nullptr;
    const GuiDavDocumentPtr document = object ? object->asDocument() : nullptr;
    if (!client || !document)
        return;
    NorvikLog(3, "Creating HistoryDialog");
    client->requestVersionsUpdate(document);
    if (m_historyDialog)
        closeWindow();
    m_historyDialog.reset();
    m_historyDialog = HistoryDialog::createWithDavClient(client, document, acting->progressController(),
                                                        acting->quickLookController());
    Platform::MainThread* mainThread = client->services().mainThread;
    // Kept only to tell windows apart, never dereferenced. If a new window has replaced this one
    // before the release runs, the pointers differ and the new window stays.
    HistoryDialog* shown = m_historyDialog.get();
    // The end block keeps the command alive until it has let the window go.
    m_historyDialog->beginWithWindow(acting->mainWindow(), [self = shared_from_this(), mainThread, shown,
                                                            ended](HistoryDialog&) {
        NorvikLog(3, "HistoryDialog ended");
        const auto release = [self, shown, ended] {
            if (self->m_historyDialog.get() == shown)
                self->m_historyDialog.reset();
            if (ended)
                ended(true);
        };
        // The release is posted because the dialog is still running its end block here, and
        // dropping the last reference now could destroy it in the middle of the call. Without a
        // main thread object it runs at once.
        if (mainThread)
            mainThread->post(release);
        else
            release();
    });
}

void GuiAction_history::closeWindow()
{
    if (m_historyDialog)
        m_historyDialog->close();
}

void HistoryWindowHolder::registerWith(CommandRegistry& registry, std::function<GuiActionController*()> focus,
                                       std::function<void()> ended)
{
    m_focus = std::move(focus);
    m_ended = std::move(ended);
    // The registered blocks capture this holder, so it must outlive their use by the registry. The
    // enabling check builds a throwaway command and leaves m_command alone.
    registry.add(
        GuiAction_history::Identifier, DavGuiAction::localized("Version History"), {},
        [](GuiActionController* controller) {
            return GuiAction_history::createWithController(controller)->can();
        },
        [this](GuiActionController* controller) {
            // With the open window's command gone, the focus is the selected tab again.
            close();
            m_command.reset();
            open(m_focus ? m_focus() : controller, [this](bool) {
                if (m_ended)
                    m_ended();
            });
        });
}

// Closes any open window even if the new one cannot be opened: without a connected client the
// holder ends up with no command, and the end callback is not called.
void HistoryWindowHolder::open(GuiActionController* controller, std::function<void(bool)> ended)
{
    close();
    m_command.reset();
    if (!controller || !controller->davClient() || !controller->davClient()->isConnected())
        return;
    m_command = GuiAction_history::createWithController(controller);
    m_command->invokeWithBlock(std::move(ended));
}

void HistoryWindowHolder::close()
{
    if (m_command)
        m_command->closeWindow();
}

GuiActionController* HistoryWindowHolder::focusedController() const
{
    // The command may outlast its window, so isActive is checked as well; a dialog that exists but
    // is not visible does not take the focus either.
    HistoryDialog* dialog = m_command && m_command->isActive() ? m_command->actionController() : nullptr;
    return dialog && dialog->window() && dialog->window()->isVisible() ? dialog : nullptr;
}

} // namespace VelLox::App
