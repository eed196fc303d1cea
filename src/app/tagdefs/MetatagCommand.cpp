/*
 * Drives one editing run of the tag definitions, from check-out to check-in. onMetatags reads the
 * files, stops if somebody else holds one, checks out what is needed, verifies the result and
 * opens the editor; afterClose then releases or checks in and starts a new read of the
 * definitions. One flag spans both halves, so a second run cannot start while the editor is open.
 * The waits serve events, so the editor, the connection and the focused controller are tested
 * again after them.
 */
#include "app/tagdefs/MetatagCommand.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkin.h"
#include "app/commands/GuiAction_checkout.h"
#include "app/tagdefs/MetatagMaintenanceController.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetMetaTagTypesTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/DavGuiAction.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"

namespace VelLox::App {

namespace {

// Ends the run however the opening returns; the editor's own close ends it otherwise.
class RunFlag
{
public:
    // Raises the command's flag for the lifetime of this object; the flag is held by reference and
    // must outlive it.
    explicit RunFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunFlag()
    {
        if (!m_kept)
            m_flag = false;
    }
    // Called when the editor has taken over: the flag then stays raised past the end of the scope,
    // until afterClose lowers it.
    void keep() { m_kept = true; }

private:
    bool& m_flag;
    bool m_kept = false;
};

} // namespace

MetatagCommand::MetatagCommand(const Platform::Services& services, QWidget* mainWindow, ServerSource server,
                               ControllerSource controllerWithFocus)
    : m_services(services), m_mainWindow(mainWindow), m_server(std::move(server)),
      m_controllerWithFocus(std::move(controllerWithFocus))
{
}

MetatagCommand::~MetatagCommand() = default;

MetatagMaintenanceController* MetatagCommand::metatagDialog() const
{
    return m_metatagDialog;
}

std::shared_ptr<MetatagCommand> MetatagCommand::registerWith(Gui::CommandRegistry& registry,
                                                             const Platform::Services& services,
                                                             QWidget* mainWindow, ServerSource server,
                                                             ControllerSource controllerWithFocus)
{
    auto command = std::make_shared<MetatagCommand>(services, mainWindow, std::move(server),
                                                    std::move(controllerWithFocus));
    // Both callbacks hold the command by shared pointer, so it lives as long as the registry entry
    // does.
    registry.add(
        Identifier, Gui::DavGuiAction::localized("Tag Definitions..."), {},
        [command](Gui::GuiActionController*) { return command->canUpdateMetaTags(); },
        [command](Gui::GuiActionController*) { command->onMetatags(); });
    return command;
}

bool MetatagCommand::canUpdateMetaTags() const
{
    const auto server = m_server ? m_server() : nullptr;
    // m_running comes first, so a run under way disables the command without asking the server.
    return !m_running && server && server->isAdminUser();
}

void MetatagCommand::warn(const QString& title, const QString& message, const QString& name) const
{
    // Without an alert service the message is dropped, and the caller goes on or returns just as
    // it would after OK.
    if (m_services.alerts)
        Gui::CommandSupport::ask(m_services, title, message, {QStringLiteral("OK")}, name);
}

void MetatagCommand::onMetatags()
{
    const auto server = m_server ? m_server() : nullptr;
    // m_running is tested again here, since onMetatags can be called without going through
    // canUpdateMetaTags.
    if (m_running || !server || !server->isConnected())
        return;
    // From here each early return lowers the flag through the destructor.
    RunFlag running(m_running);
    // The count at the start is the reference for stoppedWaitingSince, so that a wait stopped
    // before this run is not blamed on it.
    const int stops = server->stoppedWaits();
    // A disconnect while a wait serves events ends the run: no editor on a dead connection.
    const auto stillThere = [this, server] {
        // The selected server must still be the same one: a switch to another connected server
        // ends the run as a disconnect does.
        return m_server && m_server() == server && server->isConnected();
    };
    Gui::GuiActionController* controller = m_controllerWithFocus ? m_controllerWithFocus() : nullptr;
    // A controller can vanish with its tab during a wait, so what runs later uses this guarded
    // pointer.
    QPointer<Gui::GuiActionController> focus(controller);
    if (!m_metatagDialog)
        m_metatagDialog = new MetatagMaintenanceController(m_services, m_mainWindow);
    // Guards the editor as well: its parent window may destroy it while the files are being read.
    QPointer<MetatagMaintenanceController> editor(m_metatagDialog);
    editor->initWithConnection(server, m_mainWindow, controller);
    // Tells a failed or interrupted read apart from a good one that found nothing to check out;
    // both can leave the list empty.
    bool read = false;
    const QList<Gui::GuiDavObjectPtr> files = editor->getFilesToCheckout(&read);
    if (!editor)
        return;
    const auto folder = editor->metaTagFolder();
    // Tested before the read result, so that a missing folder gets its own message and does not
    // end the run silently.
    if (!folder) {
        warn(
            QStringLiteral("Warning..."),
            QStringLiteral("This server has no folder VelLoxConfig/MetaTags, so there are no tag definitions "
                           "to edit."),
            QStringLiteral("metatagNoFolder"));
        return;
    }
    if (!read || !stillThere()) {
        // The user is told just when a wait was stopped during this run; a lost or changed
        // connection ends it without this message.
        if (server->stoppedWaitingSince(stops))
            server->tellStoppedWaiting(
                QStringLiteral("Tag Definitions"),
                QStringLiteral("the tag definition files were not read, so the editor does not open."));
        return;
    }
    // One file held by somebody else stops the whole run, before anything has been checked out.
    if (editor->getFilesCheckedOutBySomeoneElse() > 0) {
        warn(QStringLiteral("Warning..."),
             QStringLiteral("Another administrator is editing metatags.\n\n%1\n\nThey will need to check the "
                            "file(s) back into VelLox before you can make any changes.")
                 .arg(Gui::CommandSupport::holdersOf(editor->filesHeldByOthers())),
             QStringLiteral("metatagOtherAdmin"));
        return;
    }
    // A warning and no obstacle: the run goes on after OK.
    if (editor->getFilesAlreadyCheckedOut() > 0)
        warn(QStringLiteral("Warning"),
             QStringLiteral(
                 "One or more Tag Definition Files are already checked out to you.  Changes to these "
                 "will only be made locally."),
             QStringLiteral("metatagAlreadyMine"));
    // An empty list means that no check-out is needed, and the editor opens directly.
    if (!files.isEmpty()) {
        auto checkout = GuiAction_checkout::createWithController(controller);
        checkout->setObjects(files);
        checkout->invoke();
        if (!editor || !stillThere())
            return;
        // Every file must now be ours: one left out (someone took it first) stops the opening, and this
        // run's check-outs are given back.
        server->forceChildUpdate(folder);
        // Waits for the forced update of the folder, since the comparison below reads the children
        // it brings.
        const bool waited = server->nonBlockingWaitAllWithWarnAfter(30);
        if (!editor || !stillThere())
            return;
        // An unfinished wait leaves it unknown which files are ours, so nothing is released here
        // and the user is told how to give them back.
        if (!waited || server->stoppedWaitingSince(stops)) {
            server->tellStoppedWaiting(
                QStringLiteral("Tag Definitions"),
                QStringLiteral("the check-out of the tag definition files was not seen to end, so the editor "
                               "does not open. Files it has checked out stay checked out to you: Undo Check Out "
                               "gives them back."));
            return;
        }
        // Sorts the requested files by the state the server now reports. With a, b and c requested
        // and b taken by another user, ours becomes {a, c} and missing {b}.
        QList<Gui::GuiDavObjectPtr> ours;
        QStringList missing;
        for (const auto& file : files) {
            std::shared_ptr<DavClient::DavObject> now;
            // The objects from before the check-out may hold old lock data, so each file is found
            // again by base name among the refreshed children. A file that has disappeared counts
            // as missing.
            for (const auto& child : folder->davFolder()->getChildren())
                if (child->getBaseFilename() == file->davObject()->getBaseFilename())
                    now = child;
            const auto object = now ? Gui::GuiDavObject::createWithObject(now) : nullptr;
            if (object && server->isObjectCheckedOutToUs(object))
                ours << object;
            else
                missing << file->baseName();
        }
        if (!missing.isEmpty()) {
            NorvikLog(7, "tag definitions not opened, not checked out: {}",
                      missing.join(QStringLiteral(", ")));
            // Without a controller there is nothing to run the release with; the warning about the
            // missing files still follows.
            if (!ours.isEmpty() && focus) {
                auto release = Gui::GuiAction_cancelCheckout::createWithController(focus);
                release->setObjects(ours);
                release->invoke();
                // Lets the release end before the warning opens and the run is given up.
                server->nonBlockingWaitAllWithWarnAfter(30);
            }
            warn(QStringLiteral("Warning..."),
                 QStringLiteral("These tag definition files could not be checked out, so the editor does not "
                                "open:\n\n%1")
                     .arg(missing.join(u'\n')),
                 QStringLiteral("metatagNotCheckedOut"));
            return;
        }
    }
    // Must come before the editor is started: otherwise leaving this method would lower the flag
    // while the window is open.
    running.keep();
    // The callback holds the server by shared pointer, so afterClose can still ask it whether it
    // is connected.
    editor->runWithcompletionHandler([this, server, focus](int) { afterClose(server, focus); });
}

void MetatagCommand::afterClose(const std::shared_ptr<Gui::GuiDavClient>& server,
                                Gui::GuiActionController* controller)
{
    // Takes the flag over from onMetatags and lowers it on each way out, so the command becomes
    // available again.
    RunFlag running(m_running);
    const auto editor = m_metatagDialog;
    // Without a connection nothing can be checked in or released, so the closing work is skipped.
    if (!editor || !server->isConnected())
        return;
    const QStringList lost = editor->getFilesLost();
    if (!lost.isEmpty())
        warn(QStringLiteral("Warning..."),
             QStringLiteral("These files were saved in your working folder but are no longer checked out to "
                            "you, so they cannot be checked in:\n\n%1")
                 .arg(lost.join(u'\n')),
             QStringLiteral("metatagLost"));
    // The pane that had focus at the opening may be gone (its tab closed meanwhile): the one with focus now
    // runs the commands, so that the files do not stay checked out unseen.
    if (!controller && m_controllerWithFocus)
        controller = m_controllerWithFocus();
    // With no pane at all the commands cannot run, so the files that stay checked out are named to
    // the user instead.
    if (!controller) {
        QStringList held;
        for (const auto& file : editor->getFilesToCheckin() + editor->getFilesToCancelCheckout())
            held << file->baseName();
        if (!held.isEmpty())
            warn(QStringLiteral("Warning..."),
                 QStringLiteral(
                     "No window is open to check these tag definition files in or to give them back, "
                     "so they stay checked out to you:\n\n%1")
                     .arg(held.join(u'\n')),
                 QStringLiteral("metatagStillCheckedOut"));
        return;
    }
    // The unchanged files are given back first; they need no new version on the server.
    if (!editor->getFilesToCancelCheckout().isEmpty()) {
        auto release = Gui::GuiAction_cancelCheckout::createWithController(controller);
        release->setObjects(editor->getFilesToCancelCheckout());
        release->invoke();
    }
    if (!editor->getFilesToCheckin().isEmpty()) {
        auto checkin = Gui::GuiAction_checkin::createWithController(controller);
        checkin->setObjects(editor->getFilesToCheckin(),
                            QString::fromLatin1(MetatagMaintenanceController::CheckinComment));
        checkin->invoke();
        // An unfinished wait is reported, yet the new read is still queued, because the check-in
        // may go on and complete.
        if (!server->nonBlockingWaitAllWithWarnAfter(0))
            server->tellStoppedWaiting(
                QStringLiteral("Tag Definitions"),
                QStringLiteral("the check-in of the tag definition files was not seen to end. The new "
                               "definitions are used once it has ended."));
        // Queued behind the check-in, so the read gets what it sent.
        rereadDefinitions(server);
    }
}

void MetatagCommand::rereadDefinitions(const std::shared_ptr<Gui::GuiDavClient>& server) const
{
    // Read on the job queue; the main thread only takes the result, so the window never waits for the
    // downloads.
    Platform::MainThread* mainThread = m_services.mainThread;
    // The task should not keep a closed connection alive, so the callback holds it weakly and
    // locks it when the result arrives.
    const std::weak_ptr<Gui::GuiDavClient> weak = server;
    const auto client = server->client();
    server->startTask(DavClient::GetMetaTagTypesTask::create(
        client, [mainThread, weak, client](const Properties::PropertyDefList& definitions) {
            // The result is copied into the closure, because the callback's reference need not
            // last until the posted call runs.
            const auto deliver = [weak, client, definitions] {
                client->setMetaTagDefList(definitions);
                // The new list is set first and the tags are unset afterwards, so what is read
                // next meets the new definitions.
                if (const auto gui = weak.lock())
                    gui->unsetTags();
            };
            // Without a main thread object the result is delivered directly, on the thread that
            // runs the callback.
            if (mainThread)
                mainThread->post(deliver);
            else
                deliver();
        }));
}

} // namespace VelLox::App
