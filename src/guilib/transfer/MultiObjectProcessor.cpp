/*
 * Turns a selection of server objects into one ordered batch of local-folder tasks and per-object
 * tasks. startWithObjects has the selection walked and queues the batch only if the walk was
 * neither cancelled nor broken off. processDavObject is the step for one object and comes back to
 * itself for a folder's children through walkFolder and the free function of the same name. The
 * steps share two fields: m_unreadFolder, which once set makes every later step return at once,
 * and the checked-out flag, which picks between reconcileFolder and walkFolder. The tasks
 * themselves come from subclasses through makeMainTask.
 */
#include "guilib/transfer/MultiObjectProcessor.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/LocalFolderTasks.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/monitor/LocalNameMatch.h"
#include "platform/Workspace.h"

#include <QFileInfo>

namespace VelLox::Gui {

MultiObjectProcessor::MultiObjectProcessor(GuiDavClient& client) : TaskProcessor(client)
{
    NorvikLog(3, "MultiObjectProcessor::init");
    m_mopObjects.reserve(100);
}

MultiObjectProcessor::~MultiObjectProcessor()
{
    NorvikLog(3, "MultiObjectProcessor::dealloc");
}

bool MultiObjectProcessor::isCheckedOutByName(const DavClient::DavObject& object) const
{
    const std::string& name = WebDAV::PropertyNames::CheckedOutUser;
    return object.isCheckedOut() && object.hasProperty(name) &&
           object.getPropertyString(name) == davClient()->client()->getUser();
}

bool MultiObjectProcessor::startWithObjects(const QList<GuiDavObjectPtr>& objects, const QString& path,
                                            const QString& title)
{
    // A question asked while the list is made serves events: the run may end there and its owner let go
    // of it while this is still on the stack.
    const auto alive = weak_from_this().lock();
    // A dialog left by an earlier start must not answer for this one.
    m_dlg.reset();
    NorvikLog(3, "MultiObjectProcessor: path={}", path);
    prepareProgressWindow(QObject::tr("Preparing File list"));
    const bool result = createTasksWithObjects(objects, path, title);
    // The sheet's Cancel during a question there has ended the run already: nothing of it is queued.
    if (hasEnded())
        return false;
    // A folder left unread would have the run take only what the cache held of it and end "complete".
    if (!m_unreadFolder.isEmpty()) {
        failAfterStoppedWaiting(
            title,
            QObject::tr("the folder \"%1\" was not read, so nothing of this run was done.").arg(m_unreadFolder));
        return false;
    }
    // The result tells whether an object was processed, not whether the batch holds tasks:
    // documents without a main task leave it false although their mkdir tasks were added, and
    // those are then not run. An ordinary walked folder counts even when it is empty.
    if (result)
        startTask();
    else
        finishWithoutWork();
    NorvikLog(3, "MultiObjectProcessor complete");
    return result;
}

void MultiObjectProcessor::runFailed()
{
    GuiDavClient* client = davClient();
    if (!client)
        return;
    // An entry that is a path stands for a new local file and has no server object to read again,
    // so it is passed over.
    for (const Processed& item : m_mopObjects)
        if (const GuiDavObjectPtr* object = std::get_if<GuiDavObjectPtr>(&item); object && *object)
            client->forceFullUpdate(*object);
}

bool MultiObjectProcessor::createTasksWithObjects(const QList<GuiDavObjectPtr>& objects, const QString& path,
                                                  const QString& title)
{
    setupTaskWithTitle(title);
    bool result = false;
    QString previousFolder;
    bool first = true;
    for (const GuiDavObjectPtr& object : objects) {
        if (!object)
            continue;
        const QString folder = targetFolderOf(object, path);
        if (folder.isEmpty()) {
            NorvikLog(7, "MultiObjectProcessor: no local place for {}", object->baseName());
            continue;
        }
        // Only the preceding folder is remembered, so neighbours in the selection share one mkdir
        // task. Targets /w/A, /w/A, /w/B, /w/A give three: for the first, the third and the fourth
        // object.
        if (first || folder.compare(previousFolder, Qt::CaseInsensitive) != 0)
            addMkdirTask(folder);
        first = false;
        previousFolder = folder;
        // Each selected object starts with false, so a check-out found in one selected folder does
        // not carry over to the next one.
        if (processDavObject(object, folder, false)) {
            m_mopObjects.push_back(object);
            result = true;
        }
    }
    return result;
}

QString MultiObjectProcessor::targetFolderOf(const GuiDavObjectPtr& object, const QString& requested) const
{
    return requested.isEmpty() ? davClient()->localFolderOfDavObject(object) : requested;
}

QString MultiObjectProcessor::localNameOf(const GuiDavObject& object)
{
    // The displayed name is normalised (NFC): a working copy under it would not map back to its document.
    return QString::fromStdString(DavClient::FileUtils::safePathComponent(object.davObject()->getBaseFilename()));
}

bool MultiObjectProcessor::processDavObject(const GuiDavObjectPtr& object, const QString& folder,
                                            bool isParentHierarchyCheckedOutToMe)
{
    // A run the user cancelled asks nothing more; one whose walk the user stopped walks no further.
    if (hasEnded() || !m_unreadFolder.isEmpty())
        return false;
    // The field describes the step under way and a nested step overwrites it. It therefore has to
    // be settled and read below before any child is walked.
    m_isParentHierarchyCheckedOutToMe = isParentHierarchyCheckedOutToMe;
    QString localName = localNameOf(*object);
    // A folder saved under another form of its name (another program's normalisation or letter case) is
    // that folder: walked at the server's spelling, every working copy in it would be missing.
    if (object->isCollection())
        if (const QString onDisk = localEntryNamed(folder, localName); !onDisk.isEmpty())
            localName = onDisk;
    const QString localPath = folder + QLatin1Char('/') + localName;
    NorvikLog(3, "MultiObjectProcessor: {} path={} -> {}", object->baseName(), folder, localPath);
    const QFileInfo local(localPath);
    // Only a directory already on disk can be a package. A server folder without a local copy, or
    // a run without the workspace service, is walked as an ordinary folder.
    const bool isLocalPackage =
        local.isDir() && services().workspace && services().workspace->isPackage(localPath);
    // A version is fetched like its document (history's view and Set to Latest): isDocument says no to it.
    if (object->isDocument() || object->isDocumentVersion() || (object->isCollection() && isLocalPackage)) {
        // A package goes as one item like a document: one task for the whole, with no mkdir and no
        // walk of its contents.
        auto task = makeMainTask(object, localPath);
        if (!task)
            return false;
        addSubTask(task);
        return true;
    }
    if (!object->isCollection())
        return false;

    NorvikLog(3, "Adding folder {} {}", object->baseName(), localPath);
    // Added before the children's tasks, which need the folder to be there when they run.
    addMkdirTask(localPath);
    // Below a hierarchy already known to be the user's the question is settled and a plain child
    // read is enough. Elsewhere the other read is used, and the hierarchy property is looked at
    // after it.
    const bool read = m_isParentHierarchyCheckedOutToMe
                          ? davClient()->ensureChildUpdate(object)
                          : davClient()->forceChildUpdateWithIsHierarchyCheckedoutToMe(object);
    if (!read) {
        // Tasks added so far stay in the list, but startWithObjects sees this name and does not
        // start them. Nothing clears it again, so a new attempt needs a new processor.
        m_unreadFolder = object->baseName();
        return false;
    }

    // Either sign is enough: the hierarchy property with the value "1", which is looked at only
    // when the client has searchable properties, or a check-out of this very folder under the
    // user's name. The flag is only ever raised here.
    if (isCheckinProcessor() && !m_isParentHierarchyCheckedOutToMe) {
        const auto core = davClient()->client();
        const auto davObject = object->davObject();
        const std::string hierarchy = WebDAV::PropertyNames::IsHierarchyCheckedoutToMe;
        if (!core->getSearchableProperties().empty() && davObject->hasProperty(hierarchy) &&
            davObject->getPropertyString(hierarchy) == "1")
            m_isParentHierarchyCheckedOutToMe = true;
        if (isCheckedOutByName(*davObject))
            m_isParentHierarchyCheckedOutToMe = true;
    }

    bool result = true;
    if (m_isParentHierarchyCheckedOutToMe) {
        // No value and false differ: no value ends the step before the folder's own task and the
        // rmdir, while false only says that no task was added and lets the step go on.
        const std::optional<bool> reconciled = reconcileFolder(object, localPath);
        if (!reconciled)
            return false;
        result = *reconciled;
    } else {
        NorvikLog(3, "processDavObject...NOT everything is checked out");
        walkFolder(object, localPath);
    }
    // The order matters: the folder's own task comes after those of its contents, and the rmdir
    // after both, so a subclass that removes the folder does so last. A folder task also turns a
    // false from the reconciliation into true.
    if (m_includeFolders) {
        if (auto task = makeMainTask(object, localPath)) {
            addSubTask(task);
            result = true;
        }
    }
    addRmdirTask(localPath);
    return result;
}

// Reached only for a folder whose hierarchy is not the user's, hence the false passed on: each
// subfolder finds out for itself. Documents go before subfolders, and what the single steps return
// is not used.
void MultiObjectProcessor::walkFolder(const GuiDavObjectPtr& folder, const QString& localPath)
{
    const auto collection = std::dynamic_pointer_cast<DavClient::DavCollection>(folder->davObject());
    if (!collection)
        return;
    // Copies: a step's refresh may change the folder's lists while they are walked.
    const auto documents = collection->getDocumentList();
    const auto folders = collection->getCollectionList();
    for (const auto& document : documents)
        Gui::processDavObject(*this, document, localPath, false);
    for (const auto& child : folders)
        Gui::processDavObject(*this, child, localPath, false);
}

std::shared_ptr<DavClient::MonitoredTask> MultiObjectProcessor::makeMainTask(const GuiDavObjectPtr&,
                                                                             const QString&)
{
    // Without an override no object gets a task, and a document then counts as not processed.
    return nullptr;
}

void MultiObjectProcessor::addMkdirTask(const QString& folder)
{
    addSubTask(std::make_shared<DavClient::LocalMkdirTask>(FileName(folder.toStdString())));
}

void MultiObjectProcessor::addRmdirTask(const QString&) {}

std::optional<bool> MultiObjectProcessor::reconcileFolder(const GuiDavObjectPtr&, const QString&)
{
    // Counts the folder as processed without adding a task; its children are not walked in that
    // case.
    return true;
}

QStringList MultiObjectProcessor::expandObjects(const QList<GuiDavObjectPtr>& objects)
{
    QStringList paths;
    for (const GuiDavObjectPtr& object : objects)
        paths += expandObject(object, 0);
    return paths;
}

QStringList MultiObjectProcessor::expandObject(const GuiDavObjectPtr& object, int depth)
{
    // Selected objects have depth 0, so depth 20 is still listed, while anything at depth 21,
    // documents included, is left out with only a log entry.
    if (depth > s_maxExpandDepth) {
        NorvikLog(9, "Depth too Deep");
        return {};
    }
    QStringList paths;
    if (object->isCollection()) {
        // After a failed read further folders give nothing, but documents of folders already read
        // are still added. A caller must therefore ask unreadFolder() before it uses the list.
        if (!m_unreadFolder.isEmpty())
            return {};
        if (!davClient()->ensureChildUpdate(object)) {
            m_unreadFolder = object->baseName();
            return {};
        }
        // Contents come before their folder. With folders included, F holding the document a and a
        // subfolder S with the document b gives S/b, S, F/a, F.
        const auto folder = object->asCollection();
        for (const auto& child : folder->folders())
            paths += expandObject(child, depth + 1);
        for (const auto& child : folder->documents())
            paths += expandObject(child, depth + 1);
        if (m_includeFolders)
            paths.push_back(object->path());
        return paths;
    }
    paths.push_back(object->path());
    return paths;
}

bool processDavObject(MultiObjectProcessor& processor, const std::shared_ptr<DavClient::DavObject>& object,
                      const QString& folder, bool isParentHierarchyCheckedOutToMe)
{
    // The walk works on GUI objects, so the core object is wrapped first; one that yields no
    // wrapper counts as not processed.
    const GuiDavObjectPtr wrapped = GuiDavObject::createWithObject(object);
    return wrapped && processor.processDavObject(wrapped, folder, isParentHierarchyCheckedOutToMe);
}

} // namespace VelLox::Gui
