/*
 * Runs the import profile editor and handles the server's documents before and after it.
 * onImportProfiles() reads the list of documents, checks them out, waits and starts the editor,
 * whose completion handler calls afterClose() to release, check in and upload. Both share
 * m_editor: while it is set, no second run can start. The waits serve events, so the editor and
 * the connection are tested again after them. A wait that was given up ends the run with a
 * message, since the lists read during it may be incomplete.
 */
#include "app/importprofiles/ImportProfilesCommand.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkin.h"
#include "app/commands/GuiAction_checkout.h"
#include "app/importprofiles/ImportProfileMaintenanceController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/DavGuiAction.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/transfer/BasicPutInvoker.h"

#include <QWidget>

namespace VelLox::App {

ImportProfilesCommand::ImportProfilesCommand(const Platform::Services& services, QWidget* mainWindow,
                                             ServerSource server, ControllerSource controllerWithFocus,
                                             std::function<void()> refreshImportMenu)
    : m_services(services), m_mainWindow(mainWindow), m_server(std::move(server)),
      m_controllerWithFocus(std::move(controllerWithFocus)), m_refreshImportMenu(std::move(refreshImportMenu))
{
}

// A QPointer turns null when its object dies, so this deletes an editor still open and does
// nothing when there is none.
ImportProfilesCommand::~ImportProfilesCommand()
{
    delete m_editor.data();
}

ImportProfileMaintenanceController* ImportProfilesCommand::editor() const
{
    return m_editor.data();
}

std::shared_ptr<ImportProfilesCommand>
ImportProfilesCommand::registerWith(Gui::CommandRegistry& registry, const Platform::Services& services,
                                    QWidget* mainWindow, ServerSource server, ControllerSource controllerWithFocus,
                                    std::function<void()> refreshImportMenu)
{
    auto command = std::make_shared<ImportProfilesCommand>(services, mainWindow, std::move(server),
                                                           std::move(controllerWithFocus),
                                                           std::move(refreshImportMenu));
    // The two lambdas, the test for enabling and the action itself, each hold the shared pointer,
    // so the command lives at least as long as its registry entry.
    registry.add(
        Identifier, Gui::DavGuiAction::localized("Import Profiles..."), {},
        [command](Gui::GuiActionController*) { return command->canEditImportProfiles(); },
        [command](Gui::GuiActionController*) { command->onImportProfiles(); });
    return command;
}

bool ImportProfilesCommand::canEditImportProfiles() const
{
    const auto server = m_server ? m_server() : nullptr;
    // m_editor stays set until the closing steps are done, so the command is disabled during the
    // check-in as well as while the editor is open.
    return !m_editor && server && server->isConnected() && server->isAdminUser();
}

void ImportProfilesCommand::onImportProfiles()
{
    NorvikLog(3, "onImportProfiles");
    const auto server = m_server ? m_server() : nullptr;
    if (m_editor || !server || !server->isConnected())
        return;
    // A disconnect while a wait serves events ends the run: no editor on a dead connection.
    const auto stillThere = [this, server] { return m_server && m_server() == server && server->isConnected(); };
    Gui::GuiActionController* controller = m_controllerWithFocus ? m_controllerWithFocus() : nullptr;
    // The editor is made anew for every run.
    m_editor = new ImportProfileMaintenanceController(m_services);
    // Follows this run's editor and turns null if it is deleted while a wait below serves events.
    QPointer<ImportProfileMaintenanceController> editor(m_editor);
    editor->initWithConnection(server.get(), m_mainWindow, controller);
    // Taken before the first read: stoppedWaitingSince(stops) then tells whether a wait was given
    // up at some point after this one, also during the check-out.
    const int stops = server->stoppedWaits();
    const QList<Gui::GuiDavObjectPtr> toCheckOut = editor->getFilesToCheckout();
    // Deleting the editor empties m_editor by itself, which lets the command run again.
    const auto drop = [this] { delete m_editor.data(); };
    if (!editor || !stillThere()) {
        drop();
        return;
    }
    if (server->stoppedWaitingSince(stops)) {
        drop();
        server->tellStoppedWaiting(QStringLiteral("Import Profiles"),
                                   QStringLiteral("the import profiles were not read, so the editor does not open."));
        return;
    }
    if (editor->getFilesCheckedOutBySomeoneElse() > 0) {
        // The names come from the editor, so the text is made before the editor is dropped.
        // Dropping comes before the alert, so no editor is left behind it.
        const QString holders = Gui::CommandSupport::holdersOf(editor->filesHeldByOthers());
        drop();
        Gui::CommandSupport::ask(
            m_services, QStringLiteral("Warning..."),
            QStringLiteral("Another administrator is editing import profiles.\n\n%1\n\nThey will need to check "
                           "the file(s) back into VelLox before you can make any changes.")
                .arg(holders),
            {QStringLiteral("OK")}, QStringLiteral("importProfilesOtherAdmin"));
        return;
    }
    if (!toCheckOut.isEmpty() && controller) {
        NorvikLog(3, "onCheckout");
        auto checkout = GuiAction_checkout::createWithController(controller);
        checkout->setObjects(toCheckOut);
        checkout->invoke();
    }
    // The editor reads the working copies the check-out brings.
    const bool waited = server->nonBlockingWaitAllWithWarnAfter(0);
    // Tested before the outcome of the wait: when the editor or the connection has gone, the run
    // ends without a message.
    if (!editor || !stillThere()) {
        drop();
        return;
    }
    // Either sign is enough: this last wait did not finish, or an earlier one since the count was
    // given up.
    if (!waited || server->stoppedWaitingSince(stops)) {
        drop();
        server->tellStoppedWaiting(
            QStringLiteral("Import Profiles"),
            QStringLiteral("the check-out of the import profiles was not seen to end, so the editor does not open. "
                           "Profiles it has checked out stay checked out to you: Undo Check Out gives them back."));
        return;
    }
    // The handler holds the server's shared pointer, so the client lives through the editing even
    // if another server is selected meanwhile. If the editor reports false, it is dropped at once.
    if (!editor->runWithCompletionHandler([this, server](int) { afterClose(server); }))
        drop();
}

// The order is fixed: unchanged documents are given back, changed ones checked in, new ones
// uploaded, and the menu refreshed last. Each list is asked of the editor just before its use.
void ImportProfilesCommand::afterClose(const std::shared_ptr<Gui::GuiDavClient>& server)
{
    const QPointer<ImportProfileMaintenanceController> editor = m_editor;
    // The editor goes once its own close has returned; no new run starts before the steps below are done.
    struct Finish
    {
        QPointer<ImportProfileMaintenanceController> editor;
        QPointer<ImportProfileMaintenanceController>& slot;
        ~Finish()
        {
            if (editor)
                editor->deleteLater();
            // deleteLater() leaves the object alive until the event loop runs, and the QPointer
            // with it. The slot is therefore cleared by hand, on every way out of afterClose().
            slot.clear();
        }
    } finish{editor, m_editor};
    Gui::GuiActionController* controller = m_controllerWithFocus ? m_controllerWithFocus() : nullptr;
    if (!editor || !controller || !server->isConnected())
        return;
    // The lists come from a read of the profiles folder: given up, they would be empty and the profiles
    // would stay checked out unseen.
    const int stops = server->stoppedWaits();
    // To be called after a list is taken and before it is used. One count serves both reads, so a
    // wait given up during either ends the steps.
    const auto unread = [&server, stops] {
        if (!server->stoppedWaitingSince(stops))
            return false;
        server->tellStoppedWaiting(QStringLiteral("Import Profiles"),
                                   QStringLiteral("the import profiles folder was not read again, so the profiles "
                                                  "were not all checked in or given back. Those left stay checked "
                                                  "out to you."));
        return true;
    };
    const auto release = editor->getFilesToCancelCheckout();
    if (unread())
        return;
    if (!release.isEmpty()) {
        NorvikLog(3, "onCancelCheckout");
        auto command = Gui::GuiAction_cancelCheckout::createWithController(controller);
        command->setObjects(release);
        command->invoke();
    }
    // Invoking a command can serve events in which the editor is deleted, so it is tested before
    // its next list is asked for.
    if (!editor)
        return;
    const auto changed = editor->getFilesToCheckin();
    if (unread())
        return;
    if (!changed.isEmpty()) {
        NorvikLog(3, "onCheckin");
        auto command = Gui::GuiAction_checkin::createWithController(controller);
        command->setObjects(changed, CheckinComment);
        command->invoke();
    }
    if (!editor)
        return;
    // The Import menu reads the profiles folder again once the new profiles are on the server: a listing
    // taken while they upload would leave them out of the menu until the next login.
    const std::weak_ptr<bool> alive = m_alive;
    // May run after the command has gone, so the weak pointer is tested first; the members are
    // touched only if that test passes. A change of server also cancels the refresh.
    const auto refreshMenu = [this, alive, server] {
        if (!alive.expired() && server->isConnected() && m_server && m_server() == server &&
            m_refreshImportMenu)
            m_refreshImportMenu();
    };
    const QStringList added = editor->getFilesToAdd();
    if (!added.isEmpty() && editor->getProfileFolderGuiObject()) {
        NorvikLog(3, "onAdd");
        // Held in a member, because the upload can go on after this method returns.
        m_upload = std::make_shared<Gui::BasicPutInvoker>(*controller, added, editor->getProfileFolderGuiObject(),
                                                          AddComment);
        m_upload->invokeWithCompletionHandler([refreshMenu](bool) { refreshMenu(); });
        // With a processor present, the completion handler does the refresh. Otherwise control
        // falls through to the wait and the refresh below.
        if (m_upload->processor())
            return;
    }
    if (!server->nonBlockingWaitAllWithWarnAfter(0)) {
        server->tellStoppedWaiting(QStringLiteral("Import Profiles"),
                                   QStringLiteral("the check-in of the import profiles was not seen to end, so the "
                                                  "Import menu was not read again."));
        return;
    }
    refreshMenu();
}

} // namespace VelLox::App
