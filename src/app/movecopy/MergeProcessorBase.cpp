/*
 * Plans a move or copy into a folder that may already hold namesakes, asks the user about them,
 * then starts what was planned. startWithObjects() unwraps the sources on the main thread and
 * hands them to walk() on a pool thread, where prepareDavObject() recurses through each one,
 * compares it with the destination and passes the findings to the delegate. walk() then posts back
 * to the main thread, where the run starts, fails or is cancelled. The walk and a cancel share
 * m_walkMutex, which guards the planned tasks, the notes and m_planning. Errors of the running
 * tasks arrive in subTaskError(), which logs them or asks.
 */
#include "app/movecopy/MergeProcessorBase.h"

#include "common/FileName.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "netlib/URL.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"

#include <QThreadPool>

namespace VelLox::Gui {

namespace {

// Decoded for logs and messages only; isItself() compares the URLs as they are.
QString pathOf(const std::shared_ptr<DavClient::DavObject>& object)
{
    return QString::fromStdString(Net::urlPathDecode(object->getUrl().getPath()));
}

QString nameOf(const std::shared_ptr<DavClient::DavObject>& object)
{
    return QString::fromStdString(object->getBaseFilename());
}

// An item found as its own namesake is no namesake: merged with itself, a move would remove it as equal.
bool isItself(const std::shared_ptr<DavClient::DavObject>& object,
              const std::shared_ptr<DavClient::DavObject>& existing)
{
    // Two objects can stand for one server item, so differing pointers are not enough and the URLs
    // decide. With no existing item the answer is false, and the walk goes on to treat the source
    // as new.
    return existing && (existing == object || existing->getUrl() == object->getUrl());
}

// Who other than `user` holds the document checked out; empty when no one does.
QString otherHolder(const std::shared_ptr<DavClient::DavObject>& document, const std::string& user)
{
    namespace Names = WebDAV::PropertyNames;
    if (!document || !document->isCheckedOut())
        return {};
    // The user's own checkout is told apart by the user id, while the display name serves only the
    // message and falls back to the id when absent or empty. A checkout without a known holder
    // gives an empty result, so no note is made of it.
    const auto holder = document->getProperty(Names::CheckedOutUser);
    if (!holder || holder->getUtf8().empty() || holder->getUtf8() == user)
        return {};
    const auto shown = document->getProperty(Names::CheckedOutUserDisplayName);
    return QString::fromStdString(shown && !shown->getUtf8().empty() ? shown->getUtf8() : holder->getUtf8());
}

} // namespace

void MergeProcessorBase::leaveInPlace(const std::shared_ptr<DavClient::DavObject>& object,
                                      const std::shared_ptr<DavClient::DavCollection>& target,
                                      const FileName& relPath)
{
    NorvikLog(7, "{}: {} is already in {}: left as it is", __func__, pathOf(object), pathOf(target));
    if (!relPath.empty())
        return;
    // Taken here, so callers must not already hold m_walkMutex: it is not recursive.
    std::lock_guard lock(m_walkMutex);
    m_findings << QStringLiteral("\"%1\" is already in \"%2\": it stays as it is.")
                      .arg(nameOf(object), nameOf(target));
}

// The log is given the parameter and not m_title, because m_title is declared later in the class
// and is not yet constructed when the log is made.
MergeProcessorBase::MergeProcessorBase(GuiDavClient& client, MergeProcessorDelegate& delegate,
                                       const QString& title)
    : TaskProcessor(client), m_delegate(&delegate),
      m_processorLog(std::make_unique<TaskProcessorLog>(client.services(), title)), m_title(title)
{
}

MergeProcessorBase::~MergeProcessorBase() = default;

void MergeProcessorBase::startWithObjects(const QList<GuiDavObjectPtr>& objects,
                                          const GuiDavFolderPtr& destFolder)
{
    m_destinationFolder = destFolder;
    m_walkClient = davClient() ? davClient()->client() : nullptr;
    showProgressWindowWithTitle(m_title, true);
    if (progressWindow())
        progressWindow()->setTaskText(QStringLiteral("Preparing..."));
    setupTaskWithTitle(m_title);
    // Set before the walk's thread exists, so that a cancel from the first moment on only marks
    // the run and leaves its ending to the walk.
    m_planning = true;
    // Wrappers that are null or have no core object are dropped here. With none left the walk
    // finds nothing, no question is asked, and an empty run is started.
    QList<std::shared_ptr<DavClient::DavObject>> sources;
    for (const GuiDavObjectPtr& object : objects)
        if (object && object->davObject())
            sources << object->davObject();
    // The closure's shared pointer keeps the processor alive until the pool gets to it and for as
    // long as the walk lasts.
    QThreadPool::globalInstance()->start([self = std::static_pointer_cast<MergeProcessorBase>(this->self()),
                                          sources] { self->walk(sources); });
}

// Goes through the sources in order and stops at the first failure or cancel. All endings are
// posted to the main thread, since they touch the progress window, show the question and start or
// end the run.
void MergeProcessorBase::walk(const QList<std::shared_ptr<DavClient::DavObject>>& sources)
{
    for (const auto& source : sources) {
        try {
            prepareDavObject(source, FileName());
        } catch (const std::exception& error) {
            // A step that fails outright stops the planning: a partial plan could remove what it never saw.
            logError(QStringLiteral("Prepare"), QString::fromStdString(error.what()));
            m_planningFailed = true;
        }
        if (isCancelled() || m_planningFailed)
            break;
    }
    services().mainThread->post([self = std::static_pointer_cast<MergeProcessorBase>(this->self())] {
        {
            // The inner block lets go of the lock before confirmFindings() takes it again; held
            // any longer, the same thread would block on itself. From here on cancelTask() goes
            // straight to the run.
            std::lock_guard lock(self->m_walkMutex);
            self->m_planning = false;
        }
        // Nothing is queued; the run still ends, failed or cancelled, and whoever started it hears so.
        if (self->m_planningFailed) {
            self->finishLog();
            self->failBeforeRun();
            return;
        }
        // Nothing has been sent yet: the user hears what will become of the sources that met a namesake
        // and may still cancel.
        if (self->isCancelled() || !self->confirmFindings()) {
            // A "Cancel" in the question has not passed through cancelTask(), so the flag is set
            // here for isCancelled() to report it.
            self->m_cancelled = true;
            self->finishLog();
            self->TaskProcessor::cancelTask();
            return;
        }
        if (self->progressWindow())
            self->progressWindow()->setIndeterminate(false);
        self->startTask();
    });
}

// The result tells the parent folder whether the item counts as a change. False means equal to its
// namesake or left in place; true means work was planned or the item could not be settled, as with
// a missing target folder. After a cancel the result no longer matters, because the walk ends
// without starting the run.
bool MergeProcessorBase::prepareDavObject(const std::shared_ptr<DavClient::DavObject>& object,
                                          const FileName& relPath)
{
    NorvikLog(3, "{}: {} -> {}", __func__, pathOf(object), relPath.str());
    if (isCancelled())
        return true;
    // Each text waits for the main thread, so documents below a source folder are not announced
    // one by one.
    if (relPath.empty() || object->isCollection())
        setTaskText(QStringLiteral("Preparing... %1").arg(nameOf(object)));
    const std::shared_ptr<DavClient::DavCollection> destination = m_destinationFolder->davFolder();
    // For a source itself relPath is empty and the target is the destination. For a document
    // inside source folder "A" it is "A", so the document is compared with what the destination's
    // own "A" holds.
    std::shared_ptr<DavClient::DavCollection> target = destination->findSubFolderByName(relPath);
    if (!target) {
        logError(QStringLiteral("Prepare"),
                 QStringLiteral("Target folder of move/copy does not exist: %1/%2 from %3")
                     .arg(pathOf(destination), QString::fromStdString(relPath.str()), pathOf(object)));
        return true;
    }
    // A listing that could not be read leaves the cached one: a namesake it lacks makes a plain move or
    // copy, which the server refuses rather than overwrite.
    readChildren(target, s_refreshAge);

    if (const auto document = object->toDocument()) {
        // Documents are matched with documents and, further down, folders with folders. A folder
        // that merely shares a document's name is therefore no namesake.
        const auto existing = target->findDocumentByName(document->getBaseFilename());
        if (isItself(document, existing)) {
            leaveInPlace(object, target, relPath);
            return false;
        }
        if (!existing) {
            NorvikLog(3, "{}: performAction: {} -> {}", __func__, pathOf(object), pathOf(target));
            ++m_tally.added;
            // A delegate adds its tasks through addWalkTask(), which takes no lock itself and
            // counts on this one. The delegate must not lock m_walkMutex again.
            std::lock_guard lock(m_walkMutex);
            m_delegate->performAction(object, target);
            return true;
        }
        // The comparison may read from the server, so it is made before the lock is taken;
        // otherwise a cancel on the main thread would wait for the network.
        if (haveDocumentsChanged(document, existing)) {
            NorvikLog(3, "{}: performMergeAction: {} -> {}", __func__, pathOf(object), pathOf(target));
            ++m_tally.merged;
            // One lock covers the delegate's call and the notes. Only a source itself gets the
            // merged note, since nested documents are counted in m_tally, but the checked-out note
            // is added at every depth.
            std::lock_guard lock(m_walkMutex);
            m_delegate->performMergeAction(document, target);
            if (relPath.empty())
                m_findings << mergedNote(nameOf(document), nameOf(existing), nameOf(target));
            // Asked before Merge, not learnt after it: the server takes no version of a document another
            // user has checked out.
            if (const QString holder = otherHolder(existing, m_walkClient ? m_walkClient->getUser() : std::string());
                !holder.isEmpty())
                m_findings << QStringLiteral("\"%1\" in \"%2\" is checked out by %3: its versions cannot be added "
                                             "until %3 checks it in.")
                                  .arg(nameOf(existing), nameOf(target), holder);
            return true;
        }
        NorvikLog(3, "{}: Unchanged: {}", __func__, pathOf(object));
        ++m_tally.same;
        // A nested equal document is not reported to the delegate here. Returning false lets the
        // parent folder collect it and decide once all its children are known.
        if (relPath.empty()) {
            std::lock_guard lock(m_walkMutex);
            m_delegate->performUnchangedAction(document);
            m_findings << unchangedNote(nameOf(document), nameOf(existing), nameOf(target));
        }
        return false;
    }

    const auto folder = object->getCollection();
    if (!folder)
        return true;
    // The source's own listing is read in this walk: what the walk compares equal may be removed.
    const bool listed = readChildren(folder, 0);
    const auto existing = target->findCollectionByName(folder->getBaseFilename());
    if (isItself(folder, existing)) {
        leaveInPlace(object, target, relPath);
        return false;
    }
    // A folder without a namesake goes to the delegate whole, so it counts as one added item
    // however much it holds. This comes before the check of listed because no comparison of its
    // contents is needed.
    if (!existing) {
        NorvikLog(3, "{}: performAction: {} -> {}", __func__, pathOf(object), pathOf(target));
        ++m_tally.added;
        std::lock_guard lock(m_walkMutex);
        m_delegate->performAction(object, target);
        return true;
    }
    if (!listed) {
        // Not walked: what it holds is unknown, so at most an empty folder is removed.
        std::lock_guard lock(m_walkMutex);
        m_delegate->processFolder(folder, true);
        if (relPath.empty())
            m_findings << alreadyIn(nameOf(folder), nameOf(existing), nameOf(target)) +
                              QStringLiteral(": what it holds could not be read, so nothing in it will be "
                                             "merged.");
        return true;
    }
    // Each source folder starts counting afresh, so its note covers its own contents and nothing
    // from the sources walked before it.
    if (relPath.empty())
        m_tally = Tally();
    // With relPath "A" and a folder named "B", the children are looked up under "A/B" in the
    // destination.
    FileName inner(relPath);
    inner.addPath(folder->getBaseFilename());
    bool hadChanges = false;
    std::vector<std::shared_ptr<DavClient::DavDocument>> unchanged;
    std::vector<std::shared_ptr<DavClient::DavObject>> folders;
    std::vector<std::shared_ptr<DavClient::DavObject>> documents;
    // Subfolders are walked first. Each one reports itself through processFolder() in its own
    // step, so only equal documents have to be held back in unchanged.
    for (const auto& child : folder->getChildren())
        (child->isCollection() ? folders : documents).push_back(child);
    for (const auto& child : folders) {
        if (prepareDavObject(child, inner))
            hadChanges = true;
        // Leaves before processFolder(), so nothing is planned for a folder that was only partly
        // compared.
        if (isCancelled())
            return false;
    }
    for (const auto& child : documents) {
        if (prepareDavObject(child, inner))
            hadChanges = true;
        else if (auto document = child->toDocument())
            unchanged.push_back(std::move(document));
        if (isCancelled())
            return false;
    }
    std::lock_guard lock(m_walkMutex);
    // Equal documents are named singly only when something else in the folder changed. With one
    // equal and one differing document the delegate gets performUnchangedAction() for the first
    // and processFolder() with true; with both equal it gets just processFolder() with false,
    // which stands for the whole folder.
    if (hadChanges)
        for (const auto& document : unchanged)
            m_delegate->performUnchangedAction(document);
    m_delegate->processFolder(folder, hadChanges);
    if (relPath.empty())
        m_findings << folderNote(nameOf(folder), nameOf(existing), nameOf(target), m_tally);
    return hadChanges;
}

// A failed read is logged, passed to the listeners and returned as false instead of thrown, so one
// unreadable folder does not end the planning as an exception in walk() would.
bool MergeProcessorBase::readChildren(const std::shared_ptr<DavClient::DavCollection>& folder,
                                      std::int64_t age)
{
    const auto manager = m_walkClient ? m_walkClient->getRefreshManager() : nullptr;
    if (!manager)
        return false;
    try {
        manager->tryChildUpdate(folder, age);
        return true;
    } catch (const std::exception& error) {
        logError(QStringLiteral("Prepare"),
                 QStringLiteral("Reading %1: %2").arg(pathOf(folder), QString::fromStdString(error.what())));
        manager->notifyObjectListeners(error, folder);
        return false;
    }
}

// Unlike readChildren(), this lets a failed read throw; haveDocumentsChanged() catches it and
// counts the documents as changed.
bool MergeProcessorBase::readVersions(const std::shared_ptr<DavClient::DavDocument>& document)
{
    const auto manager = m_walkClient ? m_walkClient->getRefreshManager() : nullptr;
    if (!manager)
        return false;
    // Read in this walk, whatever their age: an equal comparison may remove the source.
    manager->tryVersionsUpdate(document, 0);
    return true;
}

bool MergeProcessorBase::haveDocumentsChanged(const std::shared_ptr<DavClient::DavDocument>& document,
                                              const std::shared_ptr<DavClient::DavDocument>& other)
{
    try {
        readVersions(document);
        readVersions(other);
        const auto versions = document->getChildren();
        const auto others = other->getChildren();
        // Documents without version lists are compared as the latest-version rule does.
        if (versions.empty() && others.empty())
            return !sameLatest(document, other);
        // Three versions against two differ whatever their properties say. Equal sizes also keep
        // others[i] within range in the loop below.
        if (versions.size() != others.size())
            return true;
        // Versions are paired by position and the first differing length or date decides. Lengths
        // 10, 20 against 20, 10 therefore count as changed although the same values occur in both.
        // The contents themselves are not read.
        for (std::size_t i = 0; i < versions.size(); ++i) {
            for (const std::string* name :
                 {&WebDAV::PropertyNames::GetContentLength, &WebDAV::PropertyNames::GetLastModified})
                if (versions[i]->getPropertyString(*name) != others[i]->getPropertyString(*name))
                    return true;
        }
        return false;
    } catch (const std::exception& error) {
        logComparisonFailure(document, other, QString::fromStdString(error.what()));
        return true;
    }
}

bool MergeProcessorBase::sameLatest(const std::shared_ptr<DavClient::DavDocument>& document,
                                    const std::shared_ptr<DavClient::DavDocument>& other)
{
    // The property texts are compared as they stand, so one moment written in two ways counts as a
    // difference.
    for (const std::string* name :
         {&WebDAV::PropertyNames::GetContentLength, &WebDAV::PropertyNames::GetLastModified})
        if (document->getPropertyString(*name) != other->getPropertyString(*name))
            return false;
    return true;
}

void MergeProcessorBase::logComparisonFailure(const std::shared_ptr<DavClient::DavDocument>& document,
                                              const std::shared_ptr<DavClient::DavDocument>& other,
                                              const QString& why)
{
    logError(m_title,
             QStringLiteral("Comparing versions %1 and %2: %3").arg(pathOf(document), pathOf(other), why));
}

void MergeProcessorBase::logError(const QString& task, const QString& message)
{
    m_processorLog->logItem(TaskProcessorLogItem(task, message, QStringLiteral("Error")));
    NorvikLog(9, "{}", message);
}

void MergeProcessorBase::setTaskText(const QString& text)
{
    // Waits until the main thread has run the closure, which is why text may be captured by
    // reference. Never call this while holding m_walkMutex: the main thread may be waiting for
    // that lock in cancelTask(), and both would then stand still.
    services().mainThread->runBlocking([this, &text] {
        if (progressWindow())
            progressWindow()->setTaskText(text);
    });
}

void MergeProcessorBase::addWalkTask(const std::shared_ptr<DavClient::MonitoredTask>& task,
                                     const QString& description)
{
    // A null task is passed over, and an empty description leaves the task's own in place.
    if (!task)
        return;
    if (!description.isEmpty())
        task->setDescription(description.toStdString());
    NorvikLog(3, "Creating task: {}", task->getDescription());
    // The walk's callers hold m_walkMutex.
    addSubTask(task);
}

void MergeProcessorBase::cancelTask()
{
    // Waits for a delegate call in progress, so the run is not cancelled while tasks are being
    // added to it, and keeps m_planning steady between the test and the cancel.
    std::lock_guard lock(m_walkMutex);
    m_cancelled = true;
    // While planning, the walk stops after its current step and ends the run itself.
    if (m_planning)
        return;
    TaskProcessor::cancelTask();
}

void MergeProcessorBase::showErrorForTask(DavClient::MonitoredTask* task,
                                          const DavClient::DavClientException& error)
{
    // Cancel is preset, so without an alert service the run stops instead of going on unasked.
    int answer = static_cast<int>(ErrorAnswer::Cancel);
    const QString text = QString::fromStdString(error.what());
    services().mainThread->runBlocking([this, &answer, &text] {
        if (!services().alerts)
            return;
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Critical;
        request.title = QStringLiteral("Warning: %1").arg(m_title);
        request.message = QStringLiteral("%1\n\nChoose one of the options below.").arg(text);
        // The order must match ErrorAnswer, because the index of the pressed button is cast to it;
        // an index outside the enumerators is handled as Cancel.
        request.buttons = {QStringLiteral("Continue and log any further issues"),
                           QStringLiteral("Continue and ignore this file"), QStringLiteral("Cancel")};
        request.objectName = QStringLiteral("mergeErrorQuestion");
        answer = services().alerts->run(request).button;
    });
    switch (static_cast<ErrorAnswer>(answer)) {
    case ErrorAnswer::LogFurtherIssues:
        // Falls through because the present error is to be logged and passed over too; the flag
        // spares the user the question for later ones.
        m_ignoringErrors = true;
        [[fallthrough]];
    case ErrorAnswer::IgnoreThisFile:
        task->continueAfterError(true);
        m_processorLog->logErrorForTask(task, error);
        break;
    default:
        task->continueAfterError(false);
        // The base method is called directly, which does not take m_walkMutex or set m_cancelled
        // as the override does, so the flag is set here first.
        m_cancelled = true;
        TaskProcessor::cancelTask();
        finishTask();
        break;
    }
}

void MergeProcessorBase::subTaskMessage(DavClient::MonitoredTask* task, const QString& message)
{
    m_processorLog->logWarningForTask(task, message);
}

void MergeProcessorBase::subTaskError(DavClient::MonitoredTask* task,
                                      const DavClient::DavClientException& error)
{
    // Tested before m_ignoringErrors, so that errors arising from a cancel are not logged as
    // skipped files and raise no question.
    if (isCancelled()) {
        // The user's cancel broke the task off: the run ends as cancelled, without an error alert.
        TaskProcessor::subTaskError(task, error);
        return;
    }
    if (m_ignoringErrors) {
        task->continueAfterError(true);
        m_processorLog->logErrorForTask(task, error);
        return;
    }
    showErrorForTask(task, error);
}

void MergeProcessorBase::mainTaskError(DavClient::MonitoredTask*, const DavClient::DavClientException&)
{
    finishTask();
    finishLog();
}

void MergeProcessorBase::mainTaskCompleted(DavClient::MonitoredTask* task)
{
    // A cancelled run can still arrive here; it is finished without the base class's handling of a
    // completed one. The log is closed either way.
    if (isCancelled())
        finishTask();
    else
        TaskProcessor::mainTaskCompleted(task);
    finishLog();
}

QString MergeProcessorBase::alreadyIn(const QString& name, const QString& namesake, const QString& folder)
{
    if (namesake == name)
        return QStringLiteral("\"%1\" is already in \"%2\"").arg(name, folder);
    // This form of arg() fills all places in one pass, so a name that itself contains "%2" stays
    // as it is; chained calls would replace it. For "Plan.doc" meeting "plan.doc" in "Work" the
    // text reads: "Plan.doc" is already in "Work" as "plan.doc".
    return QStringLiteral("\"%1\" is already in \"%2\" as \"%3\"").arg(name, folder, namesake);
}

QString MergeProcessorBase::sameAs(const QString& name, const QString& namesake, const QString& folder)
{
    if (namesake == name)
        return QStringLiteral("\"%1\" is the same as the document of that name in \"%2\"").arg(name, folder);
    return QStringLiteral("\"%1\" is the same as \"%3\" in \"%2\"").arg(name, folder, namesake);
}

QString MergeProcessorBase::mergedNote(const QString& name, const QString& namesake,
                                       const QString& folder) const
{
    return alreadyIn(name, namesake, folder) +
           QStringLiteral(": its versions will be added to the history of the document there.");
}

QString MergeProcessorBase::unchangedNote(const QString& name, const QString& namesake,
                                          const QString& folder) const
{
    return sameAs(name, namesake, folder) + QStringLiteral(": nothing will be copied.");
}

namespace {

QString counted(int count, const char* one, const char* many)
{
    // Only a count of exactly 1 takes the singular: 1 gives "1 item is new there", 2 gives "2
    // items are new there". Both texts are read as Latin-1.
    return QString::fromLatin1(count == 1 ? one : many).arg(count);
}

} // namespace

QString MergeProcessorBase::folderNote(const QString& name, const QString& namesake, const QString& folder,
                                       const Tally& tally) const
{
    // Kinds with a count of zero are left out, so an empty list means that nothing was counted in
    // the walk.
    QStringList parts;
    if (tally.added)
        parts << counted(tally.added, "%1 item is new there", "%1 items are new there");
    if (tally.merged)
        parts << counted(tally.merged, "%1 document differs from its namesake there",
                         "%1 documents differ from their namesakes there");
    if (tally.same)
        parts << counted(tally.same, "%1 document is the same as its namesake",
                         "%1 documents are the same as their namesakes");
    QString note = alreadyIn(name, namesake, folder) + QStringLiteral(": the two folders will be merged.");
    if (parts.isEmpty()) {
        note += QStringLiteral(" It holds nothing.");
    } else {
        // The last part is taken off to be joined with "and". Two added, one merged and three
        // equal give "2 items are new there, 1 document differs from its namesake there and 3
        // documents are the same as their namesakes".
        const QString last = parts.takeLast();
        note += QStringLiteral(" Of what it holds, ") +
                (parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last) +
                QStringLiteral(".");
    }
    // The name is filled into this sentence alone, before it is appended, so names already in the
    // note are not searched for places.
    if (removesSources())
        note += QStringLiteral(" Everything moved or merged, and every document the same as its namesake, is "
                               "removed from \"%1\", and \"%1\" itself once nothing is left in it.")
                    .arg(name);
    return note;
}

bool MergeProcessorBase::confirmFindings()
{
    QStringList notes;
    {
        std::lock_guard lock(m_walkMutex);
        // Swapped out so that the lock is free again before the question opens, which may stay on
        // screen for long.
        notes.swap(m_findings);
    }
    if (notes.isEmpty())
        return true;
    // With notes to show but no means to show them the answer is no, and walk() ends the run as
    // cancelled.
    if (!services().alerts)
        return false;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = m_title;
    request.message = notes.join(QStringLiteral("\n\n"));
    request.buttons = {QStringLiteral("Merge"), QStringLiteral("Cancel")};
    // A merge that removes the sources is never what Return alone chooses.
    request.defaultButton = removesSources() ? 1 : 0;
    request.escapeButton = 1;
    request.objectName = QStringLiteral("mergeQuestion");
    // Index 0 is "Merge"; any other result counts as a refusal.
    return services().alerts->run(request).button == 0;
}

void MergeProcessorBase::finishLog()
{
    // Several endings lead here, among them a failed plan, a refused question and the main task's
    // error or completion. The exchange lets only the first one close the log.
    if (!m_logFinished.exchange(true))
        m_processorLog->finishTask(taskList().get());
}

} // namespace VelLox::Gui
