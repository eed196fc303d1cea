/*
 * Turns each selected object into a download task and settles beforehand what happens to a local
 * item in the way. makeMainTask drives it: a folder gets its task at once, while a document passes
 * through existingFileDecision, whose loop weighs the state of the local item, the stored
 * apply-to-all answer and the user's reply until it has one path, or an empty one for skip. Save
 * As adds a name dialog that waits in a nested event loop, so other events are served while
 * planning stands still. The chosen paths and objects are recorded as tasks are made.
 */
#include "guilib/transfer/ViewObjectProcessor.h"

#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tags/GetNameDialogController.h"
#include "guilib/transfer/SaveAsValidator.h"
#include "platform/Alerts.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace VelLox::Gui {

namespace {

// The class-wide apply-to-all answers, as the question's buttons store them.
constexpr qint64 s_ask = 0;
constexpr qint64 s_skip = 1;
constexpr qint64 s_saveAs = 2;
constexpr qint64 s_overwrite = 3;

} // namespace

std::shared_ptr<ViewObjectProcessor> ViewObjectProcessor::createWithClient(GuiDavClient& client)
{
    return std::make_shared<ViewObjectProcessor>(client);
}

ViewObjectProcessor::ViewObjectProcessor(GuiDavClient& client) : MultiObjectProcessor(client)
{
    m_downloadedFileNames.reserve(8);
    m_downloadedFileObjects.reserve(8);
}

// An override must accept an empty path, because makeMainTask passes one for a folder.
std::shared_ptr<DavClient::MonitoredTask>
ViewObjectProcessor::makeTaskForObject(const GuiDavObjectPtr& object, const QString& path)
{
    return DavClient::GetDocumentTask::create(davClient()->client(), object->davObject(),
                                              FileName(path.toStdString()));
}

QString ViewObjectProcessor::titleForFileName(const QString& name) const
{
    return QObject::tr("Downloading File: %1").arg(name);
}

QString ViewObjectProcessor::verbPastTense() const
{
    return QObject::tr("downloaded");
}

// Returns null for a document that is to be skipped, and records nothing for it.
std::shared_ptr<DavClient::MonitoredTask> ViewObjectProcessor::makeMainTask(const GuiDavObjectPtr& object,
                                                                            const QString& path)
{
    if (object->isCollection()) {
        // A folder joins the object list but gets no entry in the path map, so the two can differ
        // in size.
        m_downloadedFileObjects.push_back(object);
        auto task = makeTaskForObject(object, QString());
        task->setDescription(QObject::tr("Checking out folder").toStdString());
        task->setProgressRange(0);
        return task;
    }
    // Checked before the existing-file decision, so that the user is not questioned about a
    // document that cannot be fetched anyway.
    if (!davClient()->canGetDocument(object, path)) {
        NorvikLog(3, "Skipping checkout/view {}", object->baseName());
        return nullptr;
    }
    // Linux names are used as built: a decomposed form would be a second file beside the first.
    const QString target = existingFileDecision(path, object);
    if (target.isEmpty()) {
        NorvikLog(3, "Skipping checkout/view {}", object->baseName());
        return nullptr;
    }
    // Recorded when the task is planned, not when the download ends: an entry does not prove that
    // the file has arrived.
    m_downloadedFileObjects.push_back(object);
    m_downloadedFileNames.insert(object->path(), target);
    // Built from the decided target, so after Save As the title shows the new name.
    const QString title = titleForFileName(QFileInfo(target).fileName());
    NorvikLog(3, "Adding task {} {}", title, target);
    // A package already at the target stays as it is: the core swaps the new one in only once it is complete
    // (making the old one writable then to remove it), so a cut download keeps the user's copy, mode
    // included.
    auto task = makeTaskForObject(object, target);
    task->setDescription(title.toStdString());
    // The range counts whole units of 1024 bytes: a 5000-byte file gives 4, a file under 1024
    // bytes gives 0.
    task->setProgressRange(static_cast<double>(object->fileSize() >> 10));
    return task;
}

// Keeps the base class's folder except for an old version headed for its document's own folder,
// which is sent to the folder of its view path.
QString ViewObjectProcessor::targetFolderOf(const GuiDavObjectPtr& object, const QString& requested) const
{
    const QString folder = MultiObjectProcessor::targetFolderOf(object, requested);
    if (!object || !object->isDocumentVersion() || m_versionReplacesWorkingCopy || !davClient())
        return folder;
    // A version has its document's name: in the document's folder it would replace the working copy, which
    // may hold edits not yet sent. A folder the user chose elsewhere (a drag's) is kept.
    if (QDir::cleanPath(folder) != QDir::cleanPath(davClient()->localFolderOfDavObject(object)))
        return folder;
    const QString view = davClient()->viewPathOfDavObject(object);
    return view.isEmpty() ? QString() : QFileInfo(view).absolutePath();
}

// The order of the tests decides: a plain folder asks whatever its permissions or the preference,
// a read-only item does not ask, and only then does the preference count. At the end a package
// asks without a check for changes, a file only when it counts as modified.
bool ViewObjectProcessor::shouldPromptIfExists(const QString& path, const GuiDavObjectPtr& object) const
{
    const QFileInfo local(path);
    if (!local.exists() && !local.isSymLink())
        return false;
    // Without a workspace service no folder counts as a package, so each one is treated as a plain
    // folder.
    const bool isPackage = local.isDir() && services().workspace && services().workspace->isPackage(path);
    if (local.isDir() && !isPackage)
        return true;
    // The mode bits decide, not access(): a read-only copy stays read-only for a privileged user too.
    if (!local.permission(QFileDevice::WriteOwner))
        return false;
    if (PreferenceController::askOnOverwrite() != 1)
        return false;
    return isPackage || DavClient::FileUtils::isModified(object->davObject(), FileName(path.toStdString()));
}

// Each pass starts from scratch and ends with the unchanged path, an empty string for skip, or a
// new path that is free. A cancelled name dialog or a name already taken leads to another pass, so
// the user can choose differently.
QString ViewObjectProcessor::existingFileDecision(const QString& path, const GuiDavObjectPtr& object)
{
    for (;;) {
        if (!shouldPromptIfExists(path, object))
            return path;
        const QFileInfo local(path);
        // Overwrite is offered for files and packages; a plain folder leaves only Skip or, outside
        // a checkout, Save As.
        const bool offerOverwrite =
            !local.isDir() || (services().workspace && services().workspace->isPackage(path));
        // A stored answer replaces the alert: with Skip stored, an item in the way gives an empty
        // path without a question.
        qint64 answer = PreferenceController::applyToAllSetting();
        // An Overwrite applied to all was given for files: a plain folder here would be deleted whole.
        if (answer == s_ask || (answer == s_overwrite && !offerOverwrite))
            answer = askExistingFile(path, offerOverwrite);
        if (answer == s_skip)
            return QString();
        if (answer == s_overwrite)
            return path;
        // Only Save As is left at this point. Applied to all, it spares the user the alert but
        // still asks for a name for each file.
        const std::optional<QString> name = askSaveAsName(path);
        if (!name) {
            // Without this reset, a stored Save As would bring the name dialog straight back on
            // the next pass and the user could not reach Skip.
            PreferenceController::setApplyToAllSetting(s_ask);
            continue;
        }
        // Trimmed as in the validator, so that the name used is the name that was checked.
        const QString newPath = local.absolutePath() + QLatin1Char('/') + name->trimmed();
        // Looked up again because the name may have been taken since the validator ran, and a
        // prompt set through setNamePrompt need not call the validator at all.
        const QFileInfo target(newPath);
        if (!target.exists() && !target.isSymLink())
            return newPath;
        invalidSaveAs();
        PreferenceController::setApplyToAllSetting(s_ask);
    }
}

int ViewObjectProcessor::askExistingFile(const QString& path, bool offerOverwrite)
{
    const QString name = QFileInfo(path).fileName();
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("existingFileAlert");
    request.title = QObject::tr("File Already Exists on Your Computer.");
    if (isCheckout())
        request.message =
            QObject::tr(
                "File: \"%1\" already exists on your computer.\n\nIf you choose \"Overwrite\" the file on "
                "your computer will be replaced by the file from VelLox.\n\nIf you choose \"Skip\" the "
                "file will not be checked\u2011out and the copy on your computer will remain unchanged.")
                .arg(name);
    else
        request.message =
            QObject::tr(
                "File: \"%1\" already exists on your computer.\n\nIf you choose \"Overwrite\" the file on "
                "your computer will be replaced by the file from VelLox.\n\nIf you choose \"Skip\" the "
                "file will not be downloaded and the copy on your computer will remain unchanged.\n\n"
                "Choosing \"Save As\" will allow you to download the file to an alternative location.")
                .arg(name);
    // Grows in step with the buttons, because the reply is a button index. For a file outside a
    // checkout the order is Skip, Overwrite, Save As, so index 2 gives s_saveAs; for a plain
    // folder Save As moves up to index 1.
    std::vector<qint64> answers = {s_skip};
    request.buttons = {QObject::tr("Skip")};
    if (offerOverwrite) {
        request.buttons.push_back(QObject::tr("Overwrite"));
        answers.push_back(s_overwrite);
    }
    if (!isCheckout()) {
        request.buttons.push_back(QObject::tr("Save As"));
        answers.push_back(s_saveAs);
    }
    request.checkBoxText = QObject::tr("Apply to all ?");
    // Index 0 is Skip, so Escape leaves the local item alone.
    request.escapeButton = 0;
    const Platform::AlertAnswer reply = services().alerts->run(request);
    // An index outside the list, a negative one included, counts as Skip.
    const qint64 answer = reply.button >= 0 && static_cast<std::size_t>(reply.button) < answers.size()
                              ? answers[reply.button]
                              : s_skip;
    if (reply.checked)
        PreferenceController::setApplyToAllSetting(answer);
    return static_cast<int>(answer);
}

std::optional<QString> ViewObjectProcessor::askSaveAsName(const QString& path)
{
    // The default is installed on first use, so a prompt set earlier by the owner stays in place.
    if (!m_namePrompt)
        m_namePrompt = [this](const SaveAsNameRequest& request) { return runNameDialog(request); };
    const QFileInfo local(path);
    auto validator = SaveAsValidator::create();
    validator->setFilename(local.fileName());
    validator->setFolder(local.absolutePath());
    SaveAsNameRequest request;
    request.title = QObject::tr("Save %1 as\u2026").arg(local.fileName());
    request.prompt = QObject::tr("Enter desired name : (must not exist)");
    request.toolTip = local.absolutePath();
    request.initialValue = local.fileName();
    // The function holds a share of the validator, which therefore lives as long as any copy of
    // the request.
    request.validator = [validator](const QString& text) { return validator->isValidName(text); };
    return m_namePrompt(request);
}

std::optional<QString> ViewObjectProcessor::runNameDialog(const SaveAsNameRequest& request)
{
    auto* dialog = GetNameDialogController::create(services());
    dialog->setTitle(request.title);
    dialog->setPrompt(request.prompt);
    dialog->setTooltip(request.toolTip);
    dialog->setStringValue(request.initialValue);
    dialog->setValidator(request.validator);
    // The walk waits here, serving events, until the sheet ends; a sheet deleted with its window, or a wait
    // the application's quit breaks off, counts as cancelled.
    auto response = std::make_shared<std::optional<int>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    QPointer<GetNameDialogController> alive(dialog);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The callback may still run after this function has returned. It therefore shares ownership
    // of the response and reaches the loop only through a guarded pointer.
    dialog->beginSheetModalForWindow(m_mainWindow, [response, waiting](int code) {
        *response = code;
        if (waiting)
            waiting->quit();
    });
    // A callback that has already run called quit on a loop not yet started, which has no effect,
    // so entering the loop now could wait forever.
    if (!*response)
        loop.exec();
    if (!alive)
        return std::nullopt;
    // The text is read before the dialog is handed over for deletion, which happens later from the
    // event loop.
    const QString name = dialog->stringValue();
    dialog->deleteLater();
    // A missing response reads as 0, so it is treated like any other code than 1: cancelled.
    if (response->value_or(0) != 1)
        return std::nullopt;
    return name;
}

void ViewObjectProcessor::invalidSaveAs()
{
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("invalidSaveAsAlert");
    request.title = QObject::tr("Invalid File");
    request.message = QObject::tr("\"Save As\" does not permit you to override an existing file");
    request.buttons = {QObject::tr("OK")};
    services().alerts->run(request);
}

} // namespace VelLox::Gui
