// The reconciliation of a folder whose hierarchy is checked out to the user with its local copy: items
// only on the disk are offered for upload, checked-out objects gone from the disk for release or deletion.
#include "guilib/transfer/CheckinProcessor.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "davclient/tasks/PutTask.h"
#include "davclient/tasks/RemoveTask.h"
#include "davclient/tasks/UnCheckoutTask.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/monitor/LocalNameMatch.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/Alerts.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QObject>

#include <algorithm>
#include <map>
#include <mutex>

namespace VelLox::Gui {

namespace {

// Answers are the first code plus the button's index, so these constants depend on the button
// order in the calls to ask(). Both groups start at 1000, which is harmless because their answers
// are stored apart. No code may be 0, which stands for "not answered yet".
constexpr int s_add = 1000;
constexpr int s_skip = 1001;
constexpr int s_undoCheckout = 1000;
constexpr int s_delete = 1001;
// A fixed weight for an upload, whatever the file's size; on the scale makeMainTask uses, it
// equals a file of about 1000 KiB.
constexpr double s_uploadRange = 1000.0;

// The title doubles as the key into m_answers. Keeping one text for the whole process makes the
// constructor and run() use the same key.
const QString& newFolderFound()
{
    static const QString text = QObject::tr("New Folder Found");
    return text;
}

const QString& newDocumentFound()
{
    static const QString text = QObject::tr("New Document Found");
    return text;
}

} // namespace

// Compares one folder with its local copy and adds the resulting tasks to the processor. run()
// indexes the server's objects by name, crosses off each one found on disk, treats leftover disk
// entries as new, and then offers the leftover objects as missing. Answers given with "apply to
// all" live here and so last for this folder only, while the tags for new files live in the
// processor and last for the run.
class CheckinProcessor::Reconciliation
{
public:
    Reconciliation(CheckinProcessor& processor, const GuiDavObjectPtr& folder, const QString& localPath)
        : m_processor(processor), m_folder(folder->asCollection()), m_localPath(localPath),
          m_core(processor.davClient()->client()), m_clean(processor.davClient()->shouldCleanAfterUpload())
    {
        // New folders and documents start with a stored "add", so ask() returns at once and shows
        // no alert for them. Packages have no such entry and are asked about.
        m_answers.insert(newFolderFound(), s_add);
        m_answers.insert(newDocumentFound(), s_add);
    }

    std::optional<bool> run();

private:
    bool isPackage(const QString& path) const
    {
        return m_processor.services().workspace && m_processor.services().workspace->isPackage(path) &&
               QFileInfo(path).isDir();
    }
    int ask(const QString& title, const QString& message, const QStringList& buttons, const QString& box,
            int firstCode, int& stored, bool storeWhenTicked);
    // The tags of new files: asked once per run, again after a cancel; nothing when cancelled.
    std::optional<Properties::PropPatchProperties> newFileProperties();
    bool addFile(const QString& name, const QString& path, const FileName& relativeFolder,
                 const QString& shown);
    std::optional<bool> addFolder(const QString& name, const QString& path);
    void addMakeFolder(const FileName& relativeFolder, const QString& name, const QString& shown);
    bool offerMissing(const std::shared_ptr<DavClient::DavObject>& object);
    void reportUnreadable();

    CheckinProcessor& m_processor;
    // Null when the object is not a collection; run() checks this before anything else uses it.
    GuiDavFolderPtr m_folder;
    QString m_localPath;
    std::shared_ptr<DavClient::WebDavClient> m_core;
    bool m_clean;
    QHash<QString, int> m_answers;
    // 0 until the user ticks the box in offerMissing; after that, the code used for the other
    // missing objects of this folder.
    int m_missingAnswer = 0;
    // Becomes true as soon as something is added, released or handled by processDavObject, and is
    // what run() returns at its end.
    bool m_result = false;
};

// Returns a stored answer without showing anything, otherwise runs the alert. With firstCode 1000
// and the buttons Undo Checkout, Delete and Skip, the results are 1000, 1001 and 1002. The code is
// written to "stored" only if the box was ticked, so an unticked answer counts once.
int CheckinProcessor::Reconciliation::ask(const QString& title, const QString& message,
                                          const QStringList& buttons, const QString& box, int firstCode,
                                          int& stored, bool storeWhenTicked)
{
    if (stored != 0)
        return stored;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("reconcileAlert");
    request.title = title;
    request.message = message;
    request.buttons = buttons;
    // Escape and the close button skip, the last answer of every question here.
    request.escapeButton = int(buttons.size()) - 1;
    request.checkBoxText = box;
    const Platform::AlertAnswer answer = m_processor.services().alerts->run(request);
    const int code = firstCode + answer.button;
    if (answer.checked && storeWhenTicked)
        stored = code;
    return code;
}

// Shows the prompt at the first new file and reuses its answer afterwards. The caller receives a
// copy, so addFile can add a package type without passing it on to the next file.
std::optional<Properties::PropPatchProperties> CheckinProcessor::Reconciliation::newFileProperties()
{
    if (m_processor.m_newFileProperties)
        return m_processor.m_newFileProperties;
    CheckinTagRequest request;
    request.window = m_processor.mainWindow();
    request.client = m_processor.davClient();
    request.folder = m_folder;
    request.fileText = QObject::tr("New File(s)");
    // A cancel is no answer: the next new entry of the run asks again.
    m_processor.m_newFileProperties = m_processor.tagPrompt()(request);
    return m_processor.m_newFileProperties;
}

// Returns false only when the tag prompt was cancelled, in which case no task is added. The
// relative folder counts from the reconciled folder, and an empty one puts the file directly into
// it.
bool CheckinProcessor::Reconciliation::addFile(const QString& name, const QString& path,
                                               const FileName& relativeFolder, const QString& shown)
{
    std::optional<Properties::PropPatchProperties> properties = newFileProperties();
    if (!properties)
        return false;
    if (isPackage(path))
        properties->setString(WebDAV::PropertyNames::CompositeFileType,
                              WebDAV::CompositeFileTypes::PackageZip);
    auto task = DavClient::PutTask::create(m_core, m_folder->davFolder(), relativeFolder,
                                           FileName(path.toStdString()), *properties, m_clean);
    task->setDescription(QObject::tr("Adding file: %1").arg(shown.isEmpty() ? name : shown).toStdString());
    task->setProgressRange(s_uploadRange);
    m_processor.addSubTask(task);
    m_processor.addProcessed(path);
    m_result = true;
    return true;
}

// The relative folder is the parent on the server, and the name is the new folder's own. Parents
// must be queued before their contents, which addFolder ensures.
void CheckinProcessor::Reconciliation::addMakeFolder(const FileName& relativeFolder, const QString& name,
                                                     const QString& shown)
{
    auto task = DavClient::MakeCollectionTask::create(m_core, m_folder->davFolder(), relativeFolder,
                                                      name.toStdString());
    task->setDescription(QObject::tr("Creating folder: %1").arg(shown).toStdString());
    task->setProgressRange(1.0);
    NorvikLog(3, "Creating task: {}", task->getDescription());
    m_processor.addSubTask(task);
}

// Queues the folder itself and then everything below it. The result is either true or nothing, the
// latter when the tag prompt was cancelled, so callers need only test whether there is a value.
std::optional<bool> CheckinProcessor::Reconciliation::addFolder(const QString& name, const QString& path)
{
    addMakeFolder(FileName(), name, name);
    QString packagePrefix;
    // Links are listed but never followed: a link to a folder above would make the walk endless.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString full = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(path).relativeFilePath(full);
        // The ignore rule is applied to files only; a folder with such a name is still created.
        if (!info.isDir() && PreferenceController::shouldIgnoreLocalFile(info.fileName()))
            continue;
        // Passes over the inside of the last package met, which is uploaded whole. This relies on
        // the iterator giving a folder before its contents. The slash at the end of the prefix
        // keeps "a.pkg" from hiding a neighbour called "a.pkg2".
        if (!packagePrefix.isEmpty() && full.startsWith(packagePrefix))
            continue;
        if (info.isDir() && info.isSymLink()) {
            NorvikLog(3, "Skipping: {}", full);
            continue;
        }
        const QString inServer = name + QLatin1Char('/') + relative;
        const QString shown = name + QLatin1Char('/') + relative;
        // For the folder "Plans" and the file "2024/a.txt" in it, the server path is
        // "Plans/2024/a.txt" and this part is "Plans/2024". For a file directly in the folder it
        // is just "Plans".
        const FileName folderPart(QFileInfo(inServer).path().toStdString());
        if (info.isDir() && !isPackage(full)) {
            addMakeFolder(folderPart, info.fileName(), shown);
            continue;
        }
        if (isPackage(full))
            packagePrefix = full + QLatin1Char('/');
        if (!addFile(info.fileName(), full, folderPart, shown))
            return std::nullopt;
    }
    // Holds even for an empty folder, since the task that creates it was queued at the start.
    m_result = true;
    return true;
}

// Returns true if a task was queued. Delete is an undo followed by a removal, so both answers
// share the first task, and the removal is queued after it.
bool CheckinProcessor::Reconciliation::offerMissing(const std::shared_ptr<DavClient::DavObject>& object)
{
    const QString name = QString::fromStdString(object->getBaseFilename());
    const int answer =
        ask(QObject::tr("Document/Folder Cannot be Found"),
            QObject::tr("File: \"%1\" not found on disk.  ").arg(name),
            {QObject::tr("Undo Checkout"), QObject::tr("Delete"), QObject::tr("Skip")},
            QObject::tr("Apply to all within this folder?"), s_undoCheckout, m_missingAnswer, true);
    // Catches Skip, which is the third button and gives 1002, and with it Escape.
    if (answer != s_undoCheckout && answer != s_delete) {
        NorvikLog(3, "processDavObject: Skipping...");
        return false;
    }
    if (answer == s_delete)
        NorvikLog(3, "processDavObject: Delete...");
    NorvikLog(3, "processDavObject: Undo Checkout...");
    // The object's own working path: given the folder's, the core would make the whole folder read-only.
    auto undo = DavClient::UnCheckoutTask::create(m_core, object, m_core->getLocalPath(object), false);
    undo->setDescription(QObject::tr("Undo Lock of File: %1").arg(name).toStdString());
    undo->setProgressRange(1.0);
    m_processor.addSubTask(undo);
    if (answer == s_delete) {
        auto remove = DavClient::RemoveTask::create(m_core, object);
        remove->setDescription(QObject::tr("Deleting %1").arg(name).toStdString());
        remove->setProgressRange(1.0);
        NorvikLog(3, "Creating task: {}", remove->getDescription());
        m_processor.addSubTask(remove);
    }
    return true;
}

void CheckinProcessor::Reconciliation::reportUnreadable()
{
    NorvikLog(9, "processDavObject: cannot list the local folder {}", m_localPath);
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("unreadableFolderAlert");
    request.title = QObject::tr("VelLox Warning");
    request.message =
        QObject::tr("The folder \"%1\" on your computer cannot be read.\n\nIts documents are left "
                    "checked out as they are.")
            .arg(m_localPath);
    request.buttons = {QObject::tr("OK")};
    m_processor.services().alerts->run(request);
}

// Returns nothing when the user cancelled the tags, false when there was nothing to do or the
// folder could not be read, and true when at least one object led to work.
std::optional<bool> CheckinProcessor::Reconciliation::run()
{
    NorvikLog(3, "processDavObject...everything is checked out");
    if (!m_folder)
        return false;
    const auto collection = m_folder->davFolder();
    // Keyed by the name a working copy is saved under (the server's bytes made safe as one component), as
    // the file monitor matches them: by the raw name, "a/b.pdf" (on disk "a%2Fb.pdf") would be a new file.
    std::map<QString, std::shared_ptr<DavClient::DavObject>> byName;
    {
        // The file monitor's thread may replace the lists meanwhile.
        std::lock_guard lock(collection->propertyMutex());
        // emplace keeps the first entry for a name. Folders are added before documents, so a
        // folder stays if both have the same safe name.
        const auto add = [&](const auto& child) {
            byName.emplace(
                QString::fromStdString(DavClient::FileUtils::safePathComponent(child->getBaseFilename())),
                child);
        };
        for (const auto& child : collection->getCollectionList())
            add(child);
        for (const auto& child : collection->getDocumentList())
            add(child);
    }

    // A local folder that does not exist passes the next check: its listing is empty, so each
    // object checked out by name is then offered as missing.
    const QDir dir(m_localPath);
    const QFileInfo folderInfo(m_localPath);
    if (folderInfo.exists() &&
        (!folderInfo.isDir() || !folderInfo.isReadable() || !folderInfo.isExecutable())) {
        // Nothing can be told about its contents: none of its objects is offered for undo or deletion.
        reportUnreadable();
        return false;
    }
    QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // The very names are matched before any similar one, whatever the directory's order: "notes.txt" is
    // the working copy of notes.txt even when "Notes.txt" is listed first.
    std::stable_partition(entries.begin(), entries.end(),
                          [&byName](const QString& entry) { return byName.contains(entry); });
    for (const QString& entry : entries) {
        // The folder settings file that macOS writes by itself; it is never a document to add.
        if (entry.compare(QLatin1String(".DS_Store"), Qt::CaseInsensitive) == 0)
            continue;
        const QString path = m_localPath + QLatin1Char('/') + entry;
        // The exact name is tried first and a similar one only if that fails. With "notes.txt" on
        // the server and both "notes.txt" and "Notes.txt" on disk, the first takes the object and
        // the second is treated as new.
        auto found = byName.find(entry);
        if (found == byName.end())
            found = std::find_if(byName.begin(), byName.end(), [&entry](const auto& named) {
                return matchLocalName(named.first, entry) == LocalNameMatch::Similar;
            });
        if (found != byName.end()) {
            NorvikLog(3, "processDavObject: found {}", entry);
            // The object and the name comparison are taken before the erase, which invalidates the
            // iterator. Erasing makes each object match one entry at most and leaves in the map
            // just those without a local copy.
            const auto object = found->second;
            const bool renamed = found->first != entry;
            byName.erase(found);
            // Saved by another program under another form of the name: that file is the working copy.
            const auto core = m_processor.davClient()->client();
            // The recorded path changes only for documents, and only if no file exists there; an
            // existing working copy keeps its place.
            if (renamed && object->toDocument() &&
                !QFileInfo::exists(QString::fromStdString(core->getLocalPath(object).str())))
                core->setLocalPath(object, FileName(path.toStdString()));
            if (Gui::processDavObject(m_processor, object, m_localPath, true))
                m_result = true;
            continue;
        }
        const QFileInfo info(path);
        if (!info.isDir() && PreferenceController::shouldIgnoreLocalFile(entry))
            continue;
        // isDir() follows links, so this passes over links to folders. A link to a file goes on
        // and is treated like a file.
        if (info.isDir() && info.isSymLink()) {
            NorvikLog(3, "Skipping: {}", path);
            continue;
        }
        NorvikLog(3, "processDavObject: NOT found {}", entry);
        const bool package = isPackage(path);
        QString title;
        QString message;
        if (!info.isDir()) {
            title = newDocumentFound();
            message = QObject::tr("File: \"%1\" not found in VelLox repository. ").arg(entry);
        } else if (package) {
            title = QObject::tr("New Package Found");
            message = QObject::tr("Package: \"%1\" not found in VelLox repository. ").arg(entry);
        } else {
            title = newFolderFound();
            message = QObject::tr("Folder: \"%1\" not found in VelLox repository. ").arg(entry);
        }
        // One answer is kept per title, that is, per kind of entry. 0 makes ask() show the alert,
        // and the value is written back only if it was stored there.
        int stored = m_answers.value(title, 0);
        const int answer = ask(title, message, {QObject::tr("Add"), QObject::tr("Skip")},
                               QObject::tr("Apply to all ?"), s_add, stored, true);
        if (stored != 0)
            m_answers.insert(title, stored);
        if (answer == s_skip) {
            NorvikLog(3, "processDavObject: Skipping...");
            continue;
        }
        NorvikLog(3, "processDavObject: Adding...");
        if (!info.isDir() || package) {
            // Cancelling the tags ends the whole reconciliation: later entries are not looked at
            // and missing objects are not offered.
            if (!addFile(entry, path, FileName(), entry))
                return std::nullopt;
        } else if (!addFolder(entry, path)) {
            return std::nullopt;
        }
    }

    // What is left in the map was not found on disk. Objects for which isCheckedOutByName is false
    // are passed over without a question, since there is no check-out to undo.
    for (const auto& [name, object] : byName) {
        if (!m_processor.isCheckedOutByName(*object))
            continue;
        if (offerMissing(object))
            m_result = true;
    }
    return m_result;
}

// Each call builds a new Reconciliation, so the choices made for one folder do not reach the next.
std::optional<bool> CheckinProcessor::reconcileFolder(const GuiDavObjectPtr& folder, const QString& localPath)
{
    Reconciliation reconciliation(*this, folder, localPath);
    return reconciliation.run();
}

} // namespace VelLox::Gui
