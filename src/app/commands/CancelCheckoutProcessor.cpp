/*
 * Undoes check-outs in two phases: it first walks the chosen objects and settles by questions what
 * may be lost, then starts the tasks gathered on the way. startWithObjects resets the run's state
 * and feeds processDavObject, which recurses into folders and calls addTask for what passes. The
 * answers travel in members: m_defaultAction covers changed local copies and also carries Abandon
 * for the whole run, while m_othersAction covers other users' locks. Once Abandon is set, later
 * processDavObject calls return at once and startTask is not reached, even when tasks were already
 * added.
 */
#include "app/commands/CancelCheckoutProcessor.h"

#include "app/commands/CommandSupport.h"
#include "common/FileName.h"
#include "davclient/client/FileUtils.h"
#include "davclient/tasks/UnCheckoutTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/transfer/OpenFileMonitor.h"
#include "platform/Alerts.h"
#include "platform/Workspace.h"

#include <QFileInfo>

namespace VelLox::Gui {

bool CancelCheckoutProcessor::startWithObjects(const QList<GuiDavObjectPtr>& objects)
{
    // A question or a folder read while the list is made serves events: the sheet's Cancel may end the run
    // there, and its owner let go of it, while this is still on the stack.
    const auto alive = weak_from_this().lock();
    m_objects.clear();
    prepareProgressWindow(QStringLiteral("Preparing File list"));
    setupTaskWithTitle(QStringLiteral("Cancelling Checkout"));
    // Standing answers last for one run: an "Apply to All?" ticked earlier must not decide for the
    // objects chosen now.
    m_defaultAction = Ask;
    m_skipped = false;
    m_othersAction = Ask;
    m_skippedOthers = false;
    m_unreadFolder.clear();
    for (const GuiDavObjectPtr& object : objects)
        processDavObject(object);
    // Cancelled meanwhile: the run has ended, and nothing of it is queued.
    if (hasEnded())
        return false;
    // Tested before m_objects, which may already hold entries. With three documents, where the
    // first passes and the second is answered with "Abandon Request", the list has one entry and
    // still nothing is started.
    if (m_defaultAction == Abandon) {
        closeProgressWindow();
        // Set just where a folder read was given up. Abandon chosen by a button leaves it empty,
        // and the run closes without a message.
        if (!m_unreadFolder.isEmpty())
            davClient()->tellStoppedWaiting(
                QStringLiteral("VelLox Undo Lock"),
                QStringLiteral("the folder \"%1\" was not read, so no lock was undone.").arg(m_unreadFolder));
        return false;
    }
    // addTask appends one entry for each task, so a filled list means that there is something to
    // run.
    if (!m_objects.isEmpty()) {
        startTask();
        return true;
    }
    closeProgressWindow();
    // The user kept a changed document or another user's lock: that was the answer, not nothing found.
    if (m_skipped || m_skippedOthers)
        return false;
    CommandSupport::ask(services(), QStringLiteral("VelLox Undo Lock"), QStringLiteral("Nothing Found!"),
                        {QStringLiteral("OK")}, QStringLiteral("nothingFoundAlert"),
                        Platform::AlertStyle::Informational);
    return false;
}

// Plans one object and, for a folder, what lies beneath it, depth first. A folder F with documents
// a and b and a checked-out subfolder S gives tasks in the order a, b, contents of S, S, F. The
// checks at the top run again for each child, which is how a deep walk unwinds after Abandon
// without a flag of its own.
void CancelCheckoutProcessor::processDavObject(const GuiDavObjectPtr& object)
{
    GuiDavClient* client = davClient();
    if (m_defaultAction == Abandon || hasEnded() || !object || !client)
        return;
    NorvikLog(3, "CancelCheckoutProcessor: {}", object->baseName());
    if (!client->canUncheckoutObject(object))
        return;
    if (object->isCollection()) {
        // Noted before the folder read and the questions below, and used after them: a folder not
        // checked out at this point has its contents walked but gets no task itself.
        const bool checkedOut = client->isObjectCheckedOut(object);
        if (!client->ensureChildUpdate(object)) {
            // Only what the cache held of the folder would be undone: nothing is.
            m_unreadFolder = object->baseName();
            m_defaultAction = Abandon;
            return;
        }
        // A copy of the lists, so events served by a question about one child cannot change what
        // is being iterated.
        const CommandSupport::ChildSnapshot children = CommandSupport::childrenOf(object);
        for (const auto& document : children.documents)
            processDavObject(document);
        for (const auto& folder : children.folders)
            processDavObject(folder);
        // Abandon is tested again because a child may have set it, and before mayUndoOthersLock so
        // that no further question follows. A folder's task carries an empty local path and no
        // cleaning.
        if (checkedOut && m_defaultAction != Abandon && mayUndoOthersLock(object))
            addTask(object, QString(), false, QStringLiteral("Undo Lock of Folder: %1").arg(object->baseName()));
        return;
    }
    // Whose lock it is comes first: a document skipped here raises no question about its local
    // copy.
    if (!mayUndoOthersLock(object))
        return;
    const bool inConfiguration = object->isInVelLoxConfigHierarchy();
    const QString localPath = client->localPathOfDavObject(object);
    // Only a starting value: settleDocument gets it by reference and can turn it off, not on.
    // Copies in the configuration hierarchy are not cleaned, whatever the client's setting.
    bool clean = !inConfiguration && client->shouldCleanAfterCancelCheckout();
    if (settleDocument(object, localPath, inConfiguration, clean))
        addTask(object, localPath, clean, QStringLiteral("Undo Lock of File: %1").arg(object->baseName()));
}

// Two hurdles in order: the copy is open elsewhere, then the copy has changed. True lets the
// document go on; false comes with either Abandon or m_skipped set, so that startWithObjects can
// tell a refusal from nothing found.
bool CancelCheckoutProcessor::settleDocument(const GuiDavObjectPtr& document, const QString& localPath,
                                             bool inConfiguration, bool& clean)
{
    const Platform::Services& platform = services();
    const auto isModified = [&] {
        return DavClient::FileUtils::isModified(document->davObject(), FileName(localPath.toStdString()));
    };
    // Compared again after each "Try Again", since the other program may have saved its edits
    // before it closed the file.
    bool changed = isModified();
    // An empty path names no file to be in use, so the loop is passed over.
    while (!localPath.isEmpty() && OpenFileMonitor::isOpen(platform, localPath)) {
        const auto answer = CommandSupport::ask(
            platform, QStringLiteral("VelLox Warning"),
            QStringLiteral("The file: \"%1\" is in use by another program.\n\nPlease close the file "
                           "or application and try again")
                .arg(QFileInfo(localPath).fileName()),
            {QStringLiteral("Try Again"), QStringLiteral("Cancel"), QStringLiteral("Force Undo-Lock")},
            QStringLiteral("fileInUseAlert"));
        // Answers are indexes into the button list: 0 tries again, 1 cancels, 2 forces.
        if (answer.button == 1) {
            m_defaultAction = Abandon;
            return false;
        }
        // Forcing returns before the test for changes, so the user is not asked a second time
        // about the same copy.
        if (answer.button == 2) {
            // A program still holds the copy, maybe with unsaved edits: it stays, read-only.
            clean = false;
            return true;
        }
        changed = isModified();
    }
    if (inConfiguration || !changed || m_defaultAction == DiscardChanged)
        return true;
    // A standing skip counts like one given by hand; without the flag, a run of nothing but
    // skipped documents would end in "Nothing Found!".
    if (m_defaultAction == SkipChanged) {
        m_skipped = true;
        return false;
    }
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("documentChangedQuestion");
    const QString path = document->decodedPath();
    // Without a workspace service the copy is treated as a plain document.
    const bool isPackage = platform.workspace && platform.workspace->isPackage(localPath);
    request.title = isPackage ? QStringLiteral("Undo Lock on Package") : QStringLiteral("Document has changed");
    request.message = isPackage ? QStringLiteral("Document \"%1\" is a Package and may have changed. ").arg(path)
                                : QStringLiteral("Document \"%1\" has changed. ").arg(path);
    request.buttons = {QStringLiteral("Discard Changes"), QStringLiteral("Skip Document"),
                       QStringLiteral("Abandon Request")};
    // Return and Escape keep the local copy: discarding it is chosen only by its own button.
    request.defaultButton = 1;
    request.escapeButton = 2;
    request.checkBoxText = QStringLiteral("Apply to All?");
    const Platform::AlertAnswer answer = platform.alerts->run(request);
    // Handled before the check box, so that "Abandon Request" with "Apply to All?" ticked is not
    // stored as SkipChanged.
    if (answer.button == 2) {
        m_defaultAction = Abandon;
        return false;
    }
    if (answer.checked)
        m_defaultAction = answer.button == 0 ? DiscardChanged : SkipChanged;
    // Accumulated over the run: skipping the first document and discarding the second leaves it
    // true.
    m_skipped = m_skipped || answer.button != 0;
    return answer.button == 0;
}

// Objects that are not checked out, or are checked out to us, pass without a question. The
// standing answer is kept apart from m_defaultAction, so agreeing to discard all one's own changes
// does not release other users' locks. Cancel does go to m_defaultAction, since that is what stops
// the walk.
bool CancelCheckoutProcessor::mayUndoOthersLock(const GuiDavObjectPtr& object)
{
    GuiDavClient* client = davClient();
    if (!client || !client->isObjectCheckedOut(object) || client->isObjectCheckedOutToUs(object))
        return true;
    if (m_othersAction == DiscardChanged)
        return true;
    if (m_othersAction == SkipChanged) {
        m_skippedOthers = true;
        return false;
    }
    const QString holder = object->checkOutHolder();
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("othersLockQuestion");
    request.title = QStringLiteral("Undo Another User's Lock?");
    // One arg call with three values fills both places of %3, and a percent sign in the path or
    // the holder's name is not taken for a marker.
    request.message =
        QStringLiteral("%1 \"%2\" is checked out by %3.\n\nIf you undo the lock, the changes %3 has not yet "
                       "checked in can no longer be checked in.")
            .arg(object->isCollection() ? QStringLiteral("Folder") : QStringLiteral("Document"),
                 object->decodedPath(), holder);
    request.buttons = {QStringLiteral("Undo Lock"), QStringLiteral("Skip"), QStringLiteral("Cancel")};
    // Return and Escape keep the other user's lock.
    request.defaultButton = 2;
    request.escapeButton = 2;
    request.checkBoxText = QStringLiteral("Apply to All?");
    const Platform::AlertAnswer answer = services().alerts->run(request);
    // An answer outside the first two buttons counts as Cancel, so an unexpected index keeps the
    // lock.
    if (answer.button != 0 && answer.button != 1) {
        m_defaultAction = Abandon;
        return false;
    }
    if (answer.checked)
        m_othersAction = answer.button == 0 ? DiscardChanged : SkipChanged;
    if (answer.button == 1)
        m_skippedOthers = true;
    return answer.button == 0;
}

// Keeps m_objects and the queued tasks in step, which startWithObjects relies on. Each task gets
// the same progress range of 1.0, whatever the size of the document.
void CancelCheckoutProcessor::addTask(const GuiDavObjectPtr& object, const QString& localPath, bool clean,
                                      const QString& description)
{
    m_objects.append(object);
    CommandSupport::addDescribedTask(*this,
                                     DavClient::UnCheckoutTask::create(davClient()->client(), object->davObject(),
                                                                       FileName(localPath.toStdString()), clean),
                                     description, 1.0);
}

} // namespace VelLox::Gui
