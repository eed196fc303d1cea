/*
 * Turns each object of a check-in run into one task or none, asking the user where the answer
 * cannot be worked out. The setters and startWithObjects fix the rules of the run; makeMainTask
 * then settles, in order, the working path, whether the file is there and closed, whether it
 * changed, and which tags go with it. Answers that reach beyond one object live in members, so
 * m_cancel, m_skipAll, m_applyToAll and m_wantCheckin carry over to the next. Tags typed for a
 * check-in that does not complete are copied by runFailed to an object owned by the connection,
 * where a later processor finds them.
 */
#include "guilib/transfer/CheckinProcessor.h"

#include "common/System.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckinTask.h"
#include "davclient/tasks/LocalFolderTasks.h"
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
#include "guilib/transfer/CheckinDialog.h"
#include "guilib/transfer/CheckinFileNotFoundController.h"
#include "guilib/transfer/CheckinUnchangedFileDialogController.h"
#include "guilib/transfer/ClientScriptRunner.h"
#include "guilib/transfer/OpenFileMonitor.h"
#include "netlib/URL.h"
#include "platform/Alerts.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <QObject>
#include <map>
#include <optional>

namespace VelLox::Gui {

namespace {

// The server protocol for which makeMainTask marks a package as tar; for any other value it is
// marked as zip.
constexpr unsigned s_tarPackageProtocol = 1;
// The user tags among a document's properties.
const std::string s_userTagPrefix = "RAZEZE:/";

// The answers a connection keeps for the next try, as its child: they go with it.
class RememberedAnswers : public QObject
{
public:
    using QObject::QObject;

    // Finds the store among the client's children or creates it there on first use. The client
    // owns it, so the reference must not outlive the client. The class has no Q_OBJECT macro,
    // hence dynamic_cast rather than qobject_cast.
    static RememberedAnswers& of(GuiDavClient& client)
    {
        for (QObject* child : client.children())
            if (auto* found = dynamic_cast<RememberedAnswers*>(child))
                return *found;
        return *new RememberedAnswers(&client);
    }
    // Keyed by the server path rather than by pointer, so the answers are found again through a
    // different object standing for the same document.
    static QString key(const GuiDavObjectPtr& object)
    {
        return object && object->davObject() ? QString::fromStdString(object->davObject()->getUrl().getPath())
                                             : QString();
    }

    QHash<QString, Properties::PropPatchProperties> answers;
};

} // namespace

// Reading leaves the entry in place; showMetaTagDialog removes it once the user has answered.
Properties::PropPatchProperties CheckinProcessor::rememberedAnswers(GuiDavClient& client,
                                                                    const GuiDavObjectPtr& object)
{
    return RememberedAnswers::of(client).answers.value(RememberedAnswers::key(object));
}

// Goes through the check-ins whose tags were typed in this run. If three were planned and only the
// first completed, the answers of the second and third are stored, each replacing an older entry
// for the same path.
void CheckinProcessor::runFailed()
{
    if (GuiDavClient* client = davClient()) {
        for (const Answered& answered : m_answered)
            if (!answered.task->isCompleted())
                RememberedAnswers::of(*client).answers.insert(RememberedAnswers::key(answered.object),
                                                              answered.properties);
    }
    MultiObjectProcessor::runFailed();
}

// The clean-up setting is read once here, so the whole run uses the same value even if the setting
// changes meanwhile. The default tag dialog can be replaced through setTagPrompt before the start.
CheckinProcessor::CheckinProcessor(GuiDavClient& client, QWidget* mainWindow)
    : MultiObjectProcessor(client), m_mainWindow(mainWindow),
      m_cleanOnUpload(client.shouldCleanAfterCheckIn()),
      m_tagPrompt(CheckinDialog::tagPrompt(client.services()))
{
    m_missingFiles.reserve(8);
}

CheckinProcessor::~CheckinProcessor() = default;

void CheckinProcessor::startWithObjects(const QList<GuiDavObjectPtr>& objects, const QString& path)
{
    NorvikLog(3, "CheckinProcessor:start");
    // Must be set before the base class plans the run, because the missing-file dialog enables
    // Skip All by it. A single folder counts as many files, a single document does not.
    m_multipleFiles = objects.size() > 1 || (objects.size() == 1 && objects.front()->isCollection());
    const ClientScriptRunner::RunScope scripts(davClient());
    MultiObjectProcessor::startWithObjects(objects, path, QObject::tr("Check-In Files"));
    NorvikLog(3, "CheckinProcessor complete");
}

// The flag tells an empty set from no set at all: after this call the tag dialog is not shown,
// even if the given set is empty.
void CheckinProcessor::setProperties(const Properties::PropPatchProperties& properties)
{
    m_properties = properties;
    m_propertiesSet = true;
}

// Passing false changes nothing; it does not take back an earlier true. With true, unchanged
// documents get a properties-only check-in without a question.
void CheckinProcessor::forceCheckin(bool force)
{
    if (!force)
        return;
    m_applyToAll = true;
    m_wantCheckin = true;
}

void CheckinProcessor::checkInChangedOnly(std::function<bool(const GuiDavObjectPtr&)> checkedOutByCaller)
{
    // With m_applyToAll set, the question is skipped and m_wantCheckin decides: false means undo.
    // forceCheckin writes the same two members, so the later of the two calls wins.
    m_applyToAll = true;
    m_wantCheckin = false;
    m_undoableCheckout = std::move(checkedOutByCaller);
}

QString CheckinProcessor::keptAfterNetworkFailure() const
{
    return QObject::tr("What was not checked in stays checked out to you, and your edits are kept.");
}

void CheckinProcessor::addMkdirTask(const QString&) {}

// The local folder is removed only when the connection cleans up after a check-in; otherwise no
// task is added.
void CheckinProcessor::addRmdirTask(const QString& folder)
{
    if (m_cleanOnUpload)
        addSubTask(std::make_shared<DavClient::LocalRmdirTask>(FileName(folder.toStdString())));
}

bool CheckinProcessor::hasResourcefork(const QString&)
{
    return false;
}

bool CheckinProcessor::hasFileChanged(const GuiDavObjectPtr& object, const QString& path) const
{
    return DavClient::FileUtils::isModified(object->davObject(), FileName(path.toStdString()));
}

std::shared_ptr<DavClient::MonitoredTask> CheckinProcessor::undoCheckout(const GuiDavObjectPtr& object,
                                                                         const QString& path)
{
    auto task = DavClient::UnCheckoutTask::create(davClient()->client(), object->davObject(),
                                                  FileName(path.toStdString()), m_cleanOnUpload);
    task->setDescription(QObject::tr("Undo Lock of File: %1").arg(object->baseName()).toStdString());
    task->setProgressRange(1.0);
    return task;
}

// The button numbers follow the order of the list: 0 tries again by going round the loop, 1
// cancels, 2 checks in although the file is still open. True therefore means "go on", not "the
// file is closed".
bool CheckinProcessor::waitUntilClosed(const QString& path)
{
    while (OpenFileMonitor::isOpen(services(), path)) {
        Platform::AlertRequest request;
        request.style = Platform::AlertStyle::Warning;
        request.objectName = QStringLiteral("fileInUseAlert");
        request.title = QObject::tr("VelLox Warning");
        request.message = QObject::tr("The file: \"%1\" is in use by another program.\n\nPlease "
                                      "close the file or application and try again")
                              .arg(QFileInfo(path).fileName());
        request.buttons = {QObject::tr("Try Again"), QObject::tr("Cancel"), QObject::tr("Force Check In")};
        const int button = services().alerts->run(request).button;
        if (button == 1)
            return false;
        if (button == 2)
            return true;
    }
    return true;
}

// A null result means that this object gets no task and stays as it is. The second argument is not
// used: the working path comes from the core's own record.
std::shared_ptr<DavClient::MonitoredTask> CheckinProcessor::makeMainTask(const GuiDavObjectPtr& object,
                                                                         const QString&)
{
    // Once the user has cancelled, each further object of the walk ends here, without a question.
    if (m_cancel || !davClient()->canCheckinObject(object))
        return nullptr;
    const auto core = davClient()->client();
    QString localPath = QString::fromStdString(core->getLocalPath(object->davObject()).str());
    // A folder has no content to send, so checking it in is just releasing its check-out.
    if (object->isCollection())
        return undoCheckout(object, localPath);
    // Saved again by another program under another form of its name, or in a folder so re-spelt: that file
    // is the working copy, as the file monitor holds it.
    if (const QString onDisk = localPathOnDisk(localPath); onDisk != localPath) {
        NorvikLog(3, "Working copy of {} found as {}", object->baseName(), onDisk);
        localPath = onDisk;
        core->setLocalPath(object->davObject(), FileName(onDisk.toStdString()));
    }

    // A package is a folder on disk that is handled as one document. It has to be recognised
    // before the test below, where System::isFile alone would report it missing.
    const bool isPackage = !core->getSuppressPackages() && services().workspace &&
                           services().workspace->isPackage(localPath) && QFileInfo(localPath).isDir();
    if (!System::isFile(FileName(localPath.toStdString())) && !isPackage) {
        QString found;
        // After Skip All no dialog is shown: the path stays empty and the document is only
        // recorded as missing.
        if (!m_skipAll) {
            const MissingFileAnswer answer = askAboutMissingFile(object, localPath);
            m_cancel = answer.cancelled;
            m_skipAll = answer.skipAll;
            found = answer.path;
        }
        if (found.isEmpty()) {
            // A cancelled dialog also arrives here with an empty path. The extra entry is not
            // reported, since reportErrors stays silent after a cancel.
            m_missingFiles.push_back(object);
            return nullptr;
        }
        localPath = found;
        core->setLocalPath(object->davObject(), FileName(found.toStdString()));
    }

    // Read afresh only now, after a re-spelt or newly found file has been recorded through
    // setLocalPath above.
    localPath = davClient()->localPathOfDavObject(object);
    if (!waitUntilClosed(localPath)) {
        m_cancel = true;
        return nullptr;
    }
    const bool changed = hasFileChanged(object, localPath);
    // Overrides forceCheckin as well: within a hierarchy checked out to the user, unchanged
    // documents are released without a question. Both members keep these values for the objects
    // that follow.
    if (isParentHierarchyCheckedOutToMe()) {
        m_wantCheckin = false;
        m_applyToAll = true;
    }
    if (!changed) {
        if (!m_applyToAll) {
            const QString text =
                object->hasProperty(QString::fromStdString(WebDAV::PropertyNames::CompositeFileType))
                    ? QObject::tr("File %1 appears to have not changed.  Do you want to edit the tags?")
                          .arg(object->baseName())
                    : QObject::tr("File %1 has not changed.\n\nYou can edit any tags associated with this "
                                  "file.\n\nIf you do not wish to change anything simply undo the checkout.")
                          .arg(object->baseName());
            const UnchangedFileAnswer answer = askAboutUnchangedFile(object, text, m_applyToAll);
            if (answer.cancelled) {
                m_cancel = true;
                return nullptr;
            }
            // Stored in members so that a ticked "apply to all" also answers for later documents:
            // after an undo with the box ticked, the next unchanged document is undone without a
            // dialog.
            m_wantCheckin = answer.wantCheckin;
            m_applyToAll = answer.applyAll;
        }
        if (!m_wantCheckin) {
            // The caller's predicate can refuse the undo; the document then gets no task and keeps
            // its check-out.
            if (m_undoableCheckout && !m_undoableCheckout(object))
                return nullptr;
            return undoCheckout(object, localPath);
        }
    }

    // Each document gets its own copy: a comment added to the run's set would pile up, one per document.
    Properties::PropPatchProperties properties;
    // Filled only when the tags come from the dialog. It decides below whether the task is listed
    // in m_answered for a retry.
    std::optional<Properties::PropPatchProperties> typed;
    // The sources are tried in a fixed order: the run's comment, the run's properties, the stored
    // tags for a checked-out hierarchy, and last the dialog. A comment alone is enough to keep the
    // dialog from appearing.
    if (!m_comment.isEmpty()) {
        if (m_propertiesSet)
            properties = m_properties;
        properties.setString(WebDAV::PropertyNames::Comment, m_comment.toStdString());
    } else if (m_propertiesSet) {
        properties = m_properties;
    } else if (isParentHierarchyCheckedOutToMe()) {
        const auto davObject = object->davObject();
        // Held only for this branch, so the mutex is free again before the scripts run.
        std::lock_guard lock(davObject->propertyMutex());
        for (const auto& [name, value] : davObject->getProperties()) {
            const std::string& key = name.str();
            // Each stored value is carried: the set replaces every value of the name.
            if (value && (key.starts_with(s_userTagPrefix) || key == WebDAV::PropertyNames::Comment))
                properties.setString(key, value.getUtf8());
        }
    } else {
        // Cancelling the tags skips this document alone: m_cancel is not set, so the walk goes on
        // with the next one.
        if (!showMetaTagDialog(object))
            return nullptr;
        properties = m_properties;
        // Copied before the scripts and the package type alter the set, so a retry offers what the
        // user typed and nothing added afterwards.
        typed = properties;
    }

    const QString description = QObject::tr("Check In File: %1").arg(object->baseName());
    NorvikLog(3, "Adding task {}", description);
    NorvikLog(3, "destPath= {}", localPath);

    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("x-vellox-link"), davClient()->velloxUrlOfDavObject(object));
    dictionary.insert(QStringLiteral("total-files"), QString::number(getObjects().size() + 1));
    // Counts only the documents that get this far; missing, skipped and released ones take no
    // number.
    dictionary.insert(QStringLiteral("this-file-number"), QString::number(++m_fileNumber));
    if (ClientScriptRunner* scripts = ClientScriptRunner::of(*davClient())) {
        // Scripts may change the document's tags but cannot stop its check-in: left checked out, its edits
        // would stay unsent with no word to the user.
        QStringList files{localPath};
        const int result =
            scripts->applyScriptsForFile(files, properties, dictionary, ClientScriptRunner::BeforeCheckin);
        if (result != 0)
            NorvikLog(5, "A client script answered {} for the check-in of {}: checked in all the same",
                      result, localPath);
    }

    // Written after the scripts have run and before the task is created, so the task carries the
    // type chosen here.
    if (isPackage)
        properties.setString(WebDAV::PropertyNames::CompositeFileType,
                             core->getServerProtocol() == s_tarPackageProtocol
                                 ? WebDAV::CompositeFileTypes::PackageTar
                                 : WebDAV::CompositeFileTypes::PackageZip);
    else if (hasResourcefork(localPath) && !core->getSuppressResourceFork())
        properties.setString(WebDAV::PropertyNames::CompositeFileType,
                             WebDAV::CompositeFileTypes::ResourceForkTar);

    const auto document = std::dynamic_pointer_cast<DavClient::DavDocument>(object->davObject());
    if (!document)
        return nullptr;
    const FileName local(localPath.toStdString());
    std::shared_ptr<DavClient::MonitoredTask> task;
    if (changed) {
        task = DavClient::CheckinTask::create(core, document, local, properties, m_cleanOnUpload);
        // Weights the progress by size in KiB: a file of 2047 bytes gives 2048 / 1024 = 2.0. The
        // added byte keeps an empty file above zero. The size of a package's folder entry says
        // nothing about its contents, so packages take a fixed range.
        task->setProgressRange(isPackage ? s_packageProgressRange
                                         : static_cast<double>(QFileInfo(localPath).size() + 1) / 1024.0);
    } else {
        task = DavClient::CheckinTask::createProppatchCheckin(core, document, local, properties,
                                                              m_cleanOnUpload);
        task->setProgressRange(1.0);
    }
    task->setDescription(description.toStdString());
    // The task is kept with the answers because runFailed asks it whether it completed.
    if (typed)
        m_answered.push_back({task, object, *typed});
    return task;
}

bool CheckinProcessor::showMetaTagDialog(const GuiDavObjectPtr& object)
{
    CheckinTagRequest request;
    request.window = m_mainWindow;
    request.client = davClient();
    request.folder = object->parent();
    request.document = object;
    request.fileText = object->baseName();
    request.remembered = rememberedAnswers(*davClient(), object);
    const std::optional<Properties::PropPatchProperties> answer = m_tagPrompt(request);
    // A cancel returns before the removal below, so remembered answers are offered again next
    // time.
    if (!answer)
        return false;
    // Offered once; kept again should this try fail too.
    RememberedAnswers::of(*davClient()).answers.remove(RememberedAnswers::key(object));
    // m_propertiesSet is left alone on purpose: setting it would apply these tags to the following
    // documents without showing their dialog.
    m_properties = *answer;
    return true;
}

CheckinProcessor::UnchangedFileAnswer
CheckinProcessor::askAboutUnchangedFile(const GuiDavObjectPtr& object, const QString& text, bool applyAll)
{
    CheckinUnchangedFileDialogController dialog(services(), m_mainWindow);
    dialog.setInformativeText(text);
    dialog.setApplyAllStatus(applyAll);
    dialog.runModalWithWindow(m_mainWindow, object);
    // The order must match the fields of UnchangedFileAnswer. All three are bool, so a swap would
    // compile unnoticed.
    return {dialog.wantCheckin(), dialog.applyAllStatus(), dialog.cancelled()};
}

CheckinProcessor::MissingFileAnswer CheckinProcessor::askAboutMissingFile(const GuiDavObjectPtr& object,
                                                                          const QString& path)
{
    CheckinFileNotFoundController dialog(services(), m_mainWindow);
    dialog.setFilename(object->baseName());
    dialog.setPath(path);
    dialog.setMore(m_multipleFiles);
    dialog.runModalWithWindow(m_mainWindow, object);
    return {dialog.path(), dialog.wasCancelled(), dialog.dontAskAgain()};
}

// Gives one alert with the total instead of one per file, and none after a cancel or when nothing
// was missing.
void CheckinProcessor::reportErrors()
{
    if (m_cancel || m_missingFiles.isEmpty())
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("missingFilesAlert");
    request.title = QObject::tr("Some files were missing");
    request.message =
        QObject::tr("Warning: %1 files were missing, so could not be checked in.").arg(m_missingFiles.size());
    request.buttons = {QObject::tr("OK")};
    services().alerts->run(request);
}

} // namespace VelLox::Gui
