/*
 * Moves trashed objects back to the folders their trash path names, and empties the user's own
 * trash for good. For a restore, the selection's path decides what is moved and where to; missing
 * folders are made on the way down, and a step that fails throws before the move starts, which
 * invoke turns into an alert. Emptying first counts what is there, then asks with that count, and
 * only then starts the deletion. Both actions hold their running processor in a member until
 * onTaskComplete clears it.
 */
#include "app/commands/GuiAction_restore.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/RemoveProcessor.h"
#include "app/transfers/MoveTaskProcessor.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/Alerts.h"

namespace VelLox::Gui {

namespace {

QString parentPath(const GuiDavObjectPtr& object)
{
    // Objects without a parent all give the empty path and so count as lying in the same place.
    const GuiDavFolderPtr parent = object->parent();
    return parent ? parent->path() : QString();
}

} // namespace

std::shared_ptr<GuiAction_restore> GuiAction_restore::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_restore>(controller);
}

GuiAction_restore::GuiAction_restore(GuiActionController* controller)
    : DavGuiAction(localized("Restore from Trash"), controller)
{
}

bool GuiAction_restore::can()
{
    const QList<GuiDavObjectPtr> selection = controller() ? controller()->selectedObjects() : QList<GuiDavObjectPtr>();
    // Testing the first object is enough: the loop below demands that all the others have the same
    // parent path.
    if (selection.isEmpty() || !selection.front()->isInTrashHierarchy())
        return false;
    if (selection.size() > 1) {
        NorvikLog(3, "can restore?");
        // restore works out a single destination from the first object, so a selection spread over
        // several folders is refused here.
        const QString first = parentPath(selection.front());
        for (const GuiDavObjectPtr& object : selection) {
            if (parentPath(object) != first) {
                NorvikLog(3, "can restore=NO");
                return false;
            }
        }
    }
    NorvikLog(3, "can restore=YES");
    return true;
}

void GuiAction_restore::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    const QList<GuiDavObjectPtr> selection = controller() ? controller()->selectedObjects() : QList<GuiDavObjectPtr>();
    if (!client || selection.isEmpty())
        return;
    try {
        restore(*client, selection);
    } catch (const CommandSupport::StepError& error) {
        NorvikLog(3, "catch title={}", title());
        NorvikLog(3, "catch name={}", QStringLiteral("Put Back"));
        CommandSupport::ask(client->services(), QStringLiteral("Put Back"), error.text(), {QStringLiteral("Cancel")},
                            QStringLiteral("putBackAlert"), Platform::AlertStyle::Critical);
    }
}

void GuiAction_restore::restore(GuiDavClient& client, const QList<GuiDavObjectPtr>& selection)
{
    const QStringList parts = CommandSupport::pathParts(selection.front());
    QList<GuiDavObjectPtr> objects = selection;
    // One part is the trash itself, two parts are a user's folder in it. In both cases the
    // children of a folder are restored instead of the selected object.
    if (parts.size() <= 2) {
        GuiDavObjectPtr from = selection.front();
        if (parts.size() == 1) {
            const QString user = client.userName();
            const GuiDavObjectPtr trash = CommandSupport::childNamed(client.root(), QStringLiteral("Trash"));
            if (trash)
                CommandSupport::readOrStop(client, trash, QStringLiteral("nothing was restored"));
            // Choosing the trash itself restores the folder of the logged-in user only; folders of
            // other users beside it are left alone.
            from = CommandSupport::childNamed(trash, user);
            if (!from)
                throw CommandSupport::StepError(QStringLiteral("Unable to find logged in (%1) user's Trash").arg(user));
        }
        // The children are listed right after this, so they must have been read first, or the
        // restore would miss some.
        CommandSupport::readOrStop(client, from, QStringLiteral("nothing was restored"));
        objects = CommandSupport::childrenOf(from).all();
    }
    // Only a trash folder without children leads here, because invoke has already turned away an
    // empty selection.
    if (objects.isEmpty()) {
        // Nothing failed: an information, not the stop that invoke shows for the failures thrown here.
        CommandSupport::ask(client.services(), QStringLiteral("Put Back"),
                            QStringLiteral("Nothing in Trash!"), {QStringLiteral("Cancel")},
                            QStringLiteral("putBackAlert"), Platform::AlertStyle::Informational);
        return;
    }
    // The walk starts at the root and goes down one folder for each middle part. "Trash", "ann",
    // "Projects", "a.txt" are four parts, so i takes the value 2 only and the destination is
    // "Projects". With three parts or fewer the loop does not run and the objects go to the root;
    // this covers the children taken from a whole trash folder too.
    GuiDavFolderPtr destination = client.root();
    // "Trash", the owner, the former folder path, the object's own name.
    for (qsizetype i = 2; parts.size() >= 4 && i < parts.size() - 1; ++i)
        destination = CommandSupport::findOrCreateFolder(
            client, destination, parts[i], QStringLiteral("Unable to find/create Contents subfolder %1").arg(parts[i]),
            QStringLiteral("Contents object %1 is not a folder").arg(parts[i]));
    auto processor = std::make_shared<MoveTaskProcessor>(client);
    processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    processor->setProgressWindow(CommandSupport::progressSheet(controller()), false);
    // Only a processor whose start returned true is kept.
    if (processor->startWithObjects(objects, destination))
        m_proc = processor;
}

void GuiAction_restore::onTaskComplete(TaskProcessor&)
{
    NorvikLog(3, "restore task complete");
    // Ends a mutual hold: this member owns the processor, and the processor's complete block owns
    // the action.
    m_proc.reset();
}

std::shared_ptr<GuiAction_emptyTrash> GuiAction_emptyTrash::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_emptyTrash>(controller);
}

GuiAction_emptyTrash::GuiAction_emptyTrash(GuiActionController* controller)
    : DavGuiAction(localized("Empty My Trash"), controller)
{
}

// Counts the folder's direct children, then goes into each sub-folder. It only adds to the two
// totals, so the caller must start them at zero, and after a false they hold a partial count. The
// first folder that is not read ends the whole recursion, since each level passes the false on at
// once.
bool GuiAction_emptyTrash::countTrash(QString& unread, GuiDavClient& client, const GuiDavObjectPtr& folder,
                                     qsizetype& folders, qsizetype& documents, int depth)
{
    if (!client.ensureChildUpdate(folder)) {
        unread = folder->baseName();
        return false;
    }
    const CommandSupport::ChildSnapshot children = CommandSupport::childrenOf(folder);
    documents += children.documents.size();
    folders += children.folders.size();
    // The trash is depth 0. A folder at depth 20 still adds its direct children, but its
    // sub-folders are not entered.
    if (depth < s_countDepth)
        for (const auto& child : children.folders)
            if (!countTrash(unread, client, child, folders, documents, depth + 1))
                return false;
    return true;
}

bool GuiAction_emptyTrash::can()
{
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (!client)
        return false;
    // A trash known to be empty has nothing to empty; one not read yet is counted when asked.
    const GuiDavFolderPtr trash = client->trashFolder();
    if (trash && !trash->needsChildUpdate()) {
        const CommandSupport::ChildSnapshot children = CommandSupport::childrenOf(trash);
        return !children.folders.isEmpty() || !children.documents.isEmpty();
    }
    // Also the answer when no trash folder is found; invoke then tells the user so.
    return true;
}

void GuiAction_emptyTrash::invoke()
{
    NorvikLog(3, "emptytrash:invoke");
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (!client)
        return;
    const GuiDavFolderPtr trash = client->trashFolder();
    if (!trash) {
        CommandSupport::ask(client->services(), QStringLiteral("Empty Trash"),
                            QStringLiteral("Unable to find logged in (%1) user's Trash").arg(client->userName()),
                            {QStringLiteral("Ok")}, QStringLiteral("emptyTrashMissingAlert"));
        return;
    }
    // What goes is counted, and Return keeps it: deleting for good is never the default answer.
    qsizetype folders = 0;
    qsizetype documents = 0;
    // A count left short would ask about less than is deleted: the emptying stops.
    if (QString unread; !countTrash(unread, *client, trash, folders, documents, 0)) {
        client->tellStoppedWaiting(
            QStringLiteral("Empty Trash"),
            QStringLiteral("the folder \"%1\" was not read, so the trash was not emptied.").arg(unread));
        return;
    }
    // The trash folder itself is not part of the count, so zero means that it holds nothing.
    if (folders + documents == 0) {
        CommandSupport::ask(client->services(), QStringLiteral("Empty Trash"),
                            QStringLiteral("Nothing in Trash!"), {QStringLiteral("Ok")},
                            QStringLiteral("emptyTrashNothingAlert"), Platform::AlertStyle::Informational);
        return;
    }
    QString message = QStringLiteral("Documents in Trash will be permanently deleted if you continue.");
    message += QStringLiteral("\n\n") +
                   QStringLiteral("%1 will be deleted.").arg(CommandSupport::folderAndDocumentCount(folders, documents));
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("emptyTrashQuestion");
    request.title = QStringLiteral("Empty Trash");
    request.message = message;
    request.buttons = {QStringLiteral("Continue"), QStringLiteral("Cancel")};
    request.defaultButton = 1;
    // The answer is an index into request.buttons, as defaultButton is: 0 is "Continue", 1 is
    // "Cancel". Changing the order of the titles means changing both.
    if (client->services().alerts->run(request).button != 0)
        return;
    // The member is set before the start, so onTaskComplete has something to clear even if the
    // work should end within startWithObjects.
    m_processor = std::make_shared<RemoveContentsProcessor>(*client);
    m_processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    m_processor->setProgressWindow(CommandSupport::progressSheet(controller()), false);
    // The trash goes in as one collection and so becomes a single contents task, however much it
    // holds.
    m_processor->startWithObjects({trash}, QStringLiteral("Emptying Trash"));
}

void GuiAction_emptyTrash::onTaskComplete(TaskProcessor&)
{
    NorvikLog(3, "onTaskComplete");
    m_processor.reset();
}

} // namespace VelLox::Gui
