/*
 * Removes objects in one of two ways: into a trash folder that mirrors their old path, or
 * permanently. GuiAction_remove picks the way with deletesPermanently, checks the list with can,
 * and asks or prepares before it starts a RemoveProcessor or a MoveTaskProcessor. For the trash,
 * existing folders are read first and missing ones are made later, through a callback given to the
 * move. GuiAction_delete_now goes straight to a RemoveProcessor with the list it was given. In
 * both classes the completion block keeps the command alive and onTaskComplete drops the
 * processor.
 */
#include "app/commands/GuiAction_remove.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/RemoveProcessor.h"
#include "app/transfers/MoveTaskProcessor.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"

#include <algorithm>

namespace VelLox::Gui {

namespace {

QList<GuiDavObjectPtr> selectionOf(GuiActionController* controller)
{
    return controller ? controller->selectedObjects() : QList<GuiDavObjectPtr>();
}

} // namespace

std::shared_ptr<GuiAction_remove> GuiAction_remove::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_remove>(controller);
}

// The title is settled from the selection at creation, and again by setObjects; invoke decides
// anew from the objects it then finds.
GuiAction_remove::GuiAction_remove(GuiActionController* controller)
    : DavGuiAction(deletesPermanently(controller ? controller->davClient() : nullptr, selectionOf(controller))
                       ? localized("Delete")
                       : localized("Move to Trash"),
                   controller)
{
}

bool GuiAction_remove::deletesPermanently(GuiDavClient* client, const QList<GuiDavObjectPtr>& objects)
{
    // Only the first object is looked at, which is enough because can() refuses lists that mix
    // trash and live objects. A user who cannot make folders could not build the mirrored trash
    // path, so the deletion is permanent. An empty list without a client gives false.
    return (!objects.isEmpty() && objects.front()->isInTrashHierarchy()) || (client && !client->canMakeCollection());
}

void GuiAction_remove::setObjects(const QList<GuiDavObjectPtr>& objects)
{
    m_overriddenObjects = objects;
    setTitle(deletesPermanently(controller() ? controller()->davClient() : nullptr, objects) ? localized("Delete")
                                                                                          : localized("Move to Trash"));
}

QList<GuiDavObjectPtr> GuiAction_remove::objects() const
{
    // A list set through setObjects counts even when it is empty: it does not fall back to the
    // selection, and can() then refuses it.
    return m_overriddenObjects ? *m_overriddenObjects : selectionOf(controller());
}

bool GuiAction_remove::can()
{
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    const QList<GuiDavObjectPtr> list = objects();
    if (!client || list.isEmpty() || !client->canRemoveDavObjects(list))
        return false;
    bool anyFolder = false;
    int inTrash = 0;
    for (const GuiDavObjectPtr& object : list) {
        // One version or permanent object refuses the whole list; nothing is filtered out.
        if (object->isDocumentVersion() || object->isPermanent())
            return false;
        anyFolder = anyFolder || object->isCollection();
        inTrash += object->isInTrashHierarchy() ? 1 : 0;
    }
    // The first object decides between trash and permanent deletion: a mixed list would delete live objects.
    if (inTrash != 0 && inTrash != list.size())
        return false;
    // A folder and something inside it may not go together, since removing the folder already
    // takes the inner object along: /A with /A/b.txt is refused. Without a folder no two objects
    // can nest, so the pairwise pass is skipped.
    if (anyFolder) {
        for (const GuiDavObjectPtr& object : list)
            for (const GuiDavObjectPtr& other : list)
                if (object != other && object->isDescendantOf(other.get()))
                    return false;
    }
    return true;
}

void GuiAction_remove::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    const QList<GuiDavObjectPtr> list = objects();
    // Menus invoke without asking again: a selection the command refuses is never acted on.
    if (!client || !can())
        return;
    if (deletesPermanently(client, list))
        deletePermanently(*client, list);
    else
        moveToTrash(*client, list);
}

void GuiAction_remove::deletePermanently(GuiDavClient& client, const QList<GuiDavObjectPtr>& list)
{
    const QString question =
        list.size() == 1 ? localized("Are you sure you want to delete '%1'").arg(list.front()->baseName())
                         : localized("Are you sure you want to delete %1 files/folders").arg(list.size());
    const auto answer = CommandSupport::ask(client.services(), title(), question,
                                            {localized("Yes"), localized("No")}, QStringLiteral("deleteQuestion"));
    // The answer is the index into the button list, so 0 is "Yes" and anything else leaves the
    // objects alone.
    if (answer.button != 0)
        return;
    NorvikLog(3, "Deleting object");
    m_processor = std::make_shared<RemoveProcessor>(client);
    m_processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    m_processor->setProgressWindow(CommandSupport::progressSheet(controller()), true);
    m_processor->startWithObjects(list);
}

void GuiAction_remove::moveToTrash(GuiDavClient& client, const QList<GuiDavObjectPtr>& list)
{
    const bool inAdminArea = std::any_of(list.begin(), list.end(), [](const GuiDavObjectPtr& object) {
        return object->decodedPath().startsWith(QStringLiteral("/VelLoxConfig"));
    });
    // Objects set by a caller skip this question; for a selection, one object under the path is
    // enough to raise it.
    if (inAdminArea && !m_overriddenObjects) {
        const auto answer = CommandSupport::ask(
            client.services(), QString(),
            QStringLiteral("YOU ARE WORKING IN AN ADMIN AREA...\n\nARE YOU SURE YOU WANT TO MOVE THESE ITEMS TO "
                           "TRASH"),
            {QStringLiteral("Yes"), QStringLiteral("No")}, QStringLiteral("adminAreaQuestion"));
        if (answer.button != 0)
            return;
    }
    // The trash folders that exist are read afresh, so that clashes in them are seen; the missing ones
    // are made only once the move is confirmed. A folder that could not be made leaves its objects where
    // they are: the move tells of them once, with the reasons.
    // Clashes in a trash folder left unread would be met only by the move itself.
    try {
        // Runs over the whole list before any processor exists, so stopping at the last object
        // still leaves everything unmoved and no folder made.
        for (const GuiDavObjectPtr& object : list)
            readTrashFolders(client, object);
    } catch (const CommandSupport::StepError& error) {
        CommandSupport::ask(client.services(), title(), error.text(), {localized("OK")},
                            QStringLiteral("stoppedWaitingAlert"));
        return;
    }
    auto processor = std::make_shared<MoveTaskProcessor>(client);
    // The move gets a failure as text instead of an exception, and a null string once the folders
    // are ready. The client is captured by reference and so must outlive the processor.
    processor->setTrashFolderMaker([&client](const GuiDavObjectPtr& object) {
        try {
            prepareTrashFolder(client, object);
        } catch (const CommandSupport::StepError& error) {
            NorvikLog(7, "Move to Trash: {}", error.text());
            return error.text();
        }
        return QString();
    });
    processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    processor->setProgressWindow(CommandSupport::progressSheet(controller()), false);
    // A move that did not start is not kept: the local pointer lets it go on return.
    if (processor->startWithObjects(list, nullptr))
        m_proc = processor;
}

// Walks down from Trash and reads each folder before looking up the next name in it, so the lookup
// sees fresh contents. For /A/B/doc.txt and user kim the parts become kim, A, B, and the folders
// read are Trash, Trash/kim, Trash/kim/A and Trash/kim/A/B.
void GuiAction_remove::readTrashFolders(GuiDavClient& client, const GuiDavObjectPtr& object)
{
    QStringList parts = CommandSupport::pathParts(object);
    // The last part is the object's own name, which is no folder to read.
    if (!parts.isEmpty())
        parts.removeLast();
    parts.prepend(client.userName());
    GuiDavObjectPtr folder = CommandSupport::childNamed(client.root(), QStringLiteral("Trash"));
    for (const QString& part : parts) {
        // Below a missing folder there is nothing to clash with, so the walk ends quietly; a
        // non-folder in the way is reported later by prepareTrashFolder.
        if (!folder || !folder->isCollection())
            return;
        CommandSupport::readOrStop(client, folder, QStringLiteral("nothing was moved to the trash"));
        folder = CommandSupport::childNamed(folder, part);
    }
    // The loop reads a folder only on the way to its child, so the last one, where the object will
    // land, is still unread here.
    if (folder && folder->isCollection())
        CommandSupport::readOrStop(client, folder, QStringLiteral("nothing was moved to the trash"));
}

// Follows the same path as readTrashFolders, but makes what is missing. The order is fixed, as
// each folder found or made is the parent of the next. A StepError from any level ends the walk,
// and folders made before it stay.
void GuiAction_remove::prepareTrashFolder(GuiDavClient& client, const GuiDavObjectPtr& object)
{
    using CommandSupport::findOrCreateFolder;
    QStringList parts = CommandSupport::pathParts(object);
    if (!parts.isEmpty())
        parts.removeLast();
    GuiDavFolderPtr folder = findOrCreateFolder(client, client.root(), QStringLiteral("Trash"),
                                                QStringLiteral("Unable to find/create Trash"),
                                                QStringLiteral("Trash is not a folder"));
    const QString user = client.userName();
    try {
        folder = findOrCreateFolder(client, folder, user, QStringLiteral("Unable to find/create Trash/%1").arg(user),
                                    QStringLiteral("Trash/%1 is not a folder").arg(user));
    } catch (const CommandSupport::StepError&) {
        NorvikLog(9, "throwing Move to Trash exception");
        // Rethrown unchanged, so the text naming the user's folder reaches the callback in
        // moveToTrash.
        throw;
    }
    for (const QString& part : parts)
        folder = findOrCreateFolder(client, folder, part,
                                    QStringLiteral("Unable to find/create Trash subfolder %1").arg(part),
                                    QStringLiteral("Trash object %1 is not a folder").arg(part));
}

// Serves both ways of removing, so it resets both pointers; the one not in use is already null.
void GuiAction_remove::onTaskComplete(TaskProcessor&)
{
    NorvikLog(3, "remove task complete");
    m_processor.reset();
    m_proc.reset();
}

std::shared_ptr<GuiAction_delete_now> GuiAction_delete_now::createWithController(GuiActionController* controller,
                                                                                 const QList<GuiDavObjectPtr>& objects)
{
    return std::make_shared<GuiAction_delete_now>(controller, objects);
}

// The objects are fixed here, so a later change of the selection does not alter what is deleted.
GuiAction_delete_now::GuiAction_delete_now(GuiActionController* controller, const QList<GuiDavObjectPtr>& objects)
    : DavGuiAction(QStringLiteral("Delete"), controller), m_objectsToDelete(objects)
{
}

// Checks only for a client and a non-empty list: neither the rules of GuiAction_remove::can nor
// its question apply, so the caller has to have settled both.
void GuiAction_delete_now::invoke()
{
    NorvikLog(3, "invoke {}", title());
    GuiDavClient* client = controller() ? controller()->davClient() : nullptr;
    if (!client || m_objectsToDelete.isEmpty())
        return;
    m_processor = std::make_shared<RemoveProcessor>(*client);
    m_processor->setOnCompleteBlock([self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    m_processor->setProgressWindow(CommandSupport::progressSheet(controller()), true);
    m_processor->startWithObjects(m_objectsToDelete);
}

void GuiAction_delete_now::onTaskComplete(TaskProcessor&)
{
    NorvikLog(3, "Delete Now task complete");
    // Ends the mutual hold between the command and its processor, whose block has kept the command
    // alive during the deletion.
    m_processor.reset();
}

} // namespace VelLox::Gui
