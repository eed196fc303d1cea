/*
 * Carries a run of making a document from a master, from the enabled menu item to the opened
 * result. onCreateDocument fetches the master folders if they are due, runCreateDocument shows the
 * chooser as a sheet, and sheetEnded splits the way: a template master is copied into the local
 * working folder, any other is uploaded and followed up in uploadEnded. From runCreateDocument on,
 * the exits emit runEnded. The support answer, the chooser and the downloads belong to one login
 * session, and the counters m_session and m_supportQuery let late callbacks see that they were
 * overtaken. Callbacks hold QPointers because windows and connections may go while a run waits.
 */
#include "app/masters/CreateDocumentFromMaster.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/GuiAction_checkout.h"
#include "app/commands/GuiAction_get.h"
#include "app/commands/GuiAction_openDocument.h"
#include "app/masters/DocumentTemplatesController.h"
#include "app/masters/MasterSupport.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetFolderContentsTask.h"
#include "davlib/Extension.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "guilib/tasks/TaskProcessor.h"
#include "guilib/transfer/BasicPutInvoker.h"
#include "guilib/transfer/PutProcessor.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/Processes.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace VelLox::App {

using Gui::PreferenceController;

namespace {

QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// What one upload needs until it has ended: its file's folder, the connection it was sent on (a reconnection
// renews the command's own) and the after-create action chosen for it (the chooser may run again meanwhile).
struct CreateDocumentFromMaster::Upload
{
    // Kept alive here while it works; when it has ended, uploadEnded also reads from its processor
    // the names under which the files were really sent.
    std::shared_ptr<Gui::BasicPutInvoker> invoker;
    // A QTemporaryDir deletes its folder when it is destroyed, so holding it here keeps the
    // prepared copy on disk until the upload has read it.
    std::unique_ptr<QTemporaryDir> copyFolder;
    QPointer<Gui::GuiDavClient> connection;
    // One of the strings of getAfterCreateAction. uploadEnded tests for NOTHING and VIEW by name
    // and treats whatever else it finds as a check-out.
    QString afterCreateAction;
};

CreateDocumentFromMaster::CreateDocumentFromMaster(const Platform::Services& services, Window window)
    : m_services(services), m_window(std::move(window))
{
}

// Defined here and not in the header, because destroying the unique_ptr to
// DocumentTemplatesController needs the complete type and the header only declares it.
CreateDocumentFromMaster::~CreateDocumentFromMaster() = default;

// Makes the held chooser match the given connection. If it does not match yet, the old chooser is
// destroyed and the next run is marked to read the folders from the server. A null connection
// leaves no chooser at all.
void CreateDocumentFromMaster::adoptConnection(Gui::GuiDavClient* connection)
{
    // The same connection object is not enough to keep the chooser: connectionEstablished sets
    // m_renewChooser when a login came while the sheet was open, and then a new chooser is due all
    // the same.
    if (connection == m_connection && m_docTemplatesController && !m_renewChooser)
        return;
    m_renewChooser = false;
    m_connection = connection;
    m_docTemplatesController.reset();
    m_documentTemplatesNeeded = true;
    if (!connection)
        return;
    m_docTemplatesController =
        std::make_unique<DocumentTemplatesController>(m_services, connection, m_window.mainWindow);
    // A new chooser starts with the values of the preferences, so a replacement set earlier has to
    // be handed on to each one made.
    if (m_personalValues)
        m_docTemplatesController->setPersonalValues(m_personalValues);
}

void CreateDocumentFromMaster::connectionEstablished()
{
    // A saved server keeps its connection object across logins: the chooser made for an earlier login
    // would keep its masters, scripts, snippets and the server's answer on masters.
    ++m_session;
    // A download of the earlier session ends unheeded; this session's first run downloads again.
    if (m_downloads)
        m_staleDownloads.push_back(std::exchange(m_downloads, nullptr));
    // The answer is emptied before the question goes out, so the command stays disabled until this
    // session's own answer has come.
    m_documentTemplatesNeeded = true;
    m_supported.reset();
    askSupport();
    // A chooser on screen ends its run first; the next run gets a new one.
    if (m_docTemplatesController && m_docTemplatesController->isVisible()) {
        m_renewChooser = true;
        return;
    }
    // With both cleared, the next docTemplatesController() builds a chooser anew, even for the
    // same connection object.
    m_connection = nullptr;
    m_docTemplatesController.reset();
}

void CreateDocumentFromMaster::refreshDocumentTemplates()
{
    // Unlike a login this keeps the session number and the chooser, so the end of a download
    // already running is still heeded.
    m_documentTemplatesNeeded = true;
    m_supported.reset();
    askSupport();
}

// Looks up the masters folder in the background and posts the result to the main thread. Without a
// connection, a client or a main thread nothing is asked and m_supported stays as it is.
void CreateDocumentFromMaster::askSupport()
{
    Gui::GuiDavClient* connection = currentConnection();
    if (!connection || !connection->client() || !m_services.mainThread)
        return;
    // If a Refresh comes while question 4 is out, its question gets number 5. When the answer to 4
    // arrives, 4 no longer equals m_supportQuery and it is dropped; only the answer to 5 sets
    // m_supported.
    const int asked = ++m_supportQuery;
    QPointer<CreateDocumentFromMaster> self(this);
    QPointer<Gui::GuiDavClient> target(connection);
    // Off the main thread and without a wait: the answer is heeded only for the last question asked on the
    // connection still selected.
    connection->runInBackground(
        [self, target, asked, client = connection->client(), mainThread = m_services.mainThread] {
            bool found = false;
            // A lookup that throws leaves found at false, so a failed question has the same effect
            // as a server without the folder.
            try {
                found = client->findCollection(Extension::getDocumentTemplatesFolderUrl()) != nullptr;
            } catch (const std::exception& e) {
                NorvikLog(7, "askSupport: {}", e.what());
            }
            // The members and the signal belong to the main thread, and the QPointers are tested
            // only there, where the objects they watch are used.
            mainThread->post([self, target, asked, found] {
                if (!self || !target || asked != self->m_supportQuery || self->currentConnection() != target)
                    return;
                self->m_supported = found;
                Q_EMIT self->supportKnown(found);
            });
        });
}

Gui::GuiDavClient* CreateDocumentFromMaster::currentConnection() const
{
    return m_window.connection ? m_window.connection() : nullptr;
}

Gui::GuiActionController* CreateDocumentFromMaster::focusController() const
{
    return m_window.focus ? m_window.focus() : nullptr;
}

// Not a plain getter: it first adopts the window's present connection, which may destroy the held
// chooser and build another. The steps after the sheet read m_docTemplatesController directly
// instead, so that the choices made in the sheet are not lost that way. Returns null without a
// connection.
DocumentTemplatesController* CreateDocumentFromMaster::docTemplatesController()
{
    adoptConnection(currentConnection());
    return m_docTemplatesController.get();
}

void CreateDocumentFromMaster::setPersonalValues(std::function<QMap<QString, QString>()> values)
{
    m_personalValues = std::move(values);
    if (m_docTemplatesController)
        m_docTemplatesController->setPersonalValues(m_personalValues);
}

// The optional is compared with true, so an answer still to come disables the command just as a
// "no" does. onCreateDocument tells the two apart: it does nothing for the first and shows an
// alert for the second.
bool CreateDocumentFromMaster::canCreateDocument(Gui::GuiActionController* controller)
{
    Gui::GuiDavClient* connection = currentConnection();
    if (!connection || !connection->isConnected() || !controller || controller->showingSearchResults())
        return false;
    // Offered only once the background answer says the server keeps masters: validation never asks the
    // server itself, and the answer's arrival validates the window again.
    if (m_supported != true)
        return false;
    const auto destination = controller->singleCollection();
    return destination && !destination->isInTrashHierarchy() && connection->canPutDocument(destination);
}

std::shared_ptr<Gui::ProgressMonitor> CreateDocumentFromMaster::progressWindow(Gui::GuiActionController* controller)
{
    // The controller goes on owning its progress window. The shared_ptr gets a deleter that does
    // nothing, so letting go of it destroys nothing, but it does not keep the window alive either.
    if (Gui::ProgressMonitor* own = controller ? controller->progressController() : nullptr)
        return std::shared_ptr<Gui::ProgressMonitor>(own, [](Gui::ProgressMonitor*) {});
    // The fallback window is made once and shared by later runs. With neither a controller's
    // window nor a main window the result is null.
    if (!m_progress && m_window.mainWindow)
        m_progress = std::make_shared<Gui::ProgressWindowController>(m_services, m_window.mainWindow);
    return m_progress;
}

void CreateDocumentFromMaster::onCreateDocument()
{
    Gui::GuiDavClient* connection = currentConnection();
    // While m_downloads is set an earlier run is still reading the folders and will open the
    // chooser itself, so a second command is ignored.
    if (!connection || !connection->isConnected() || m_downloads)
        return;
    // Until the background answer has come the command is disabled; a run asked for meanwhile waits for
    // nothing and does nothing.
    if (!m_supported)
        return;
    if (!*m_supported) {
        showAlert(m_services, tr("Create Document from Master"),
                  tr("This server keeps no master documents."));
        return;
    }
    if (!m_documentTemplatesNeeded) {
        runCreateDocument();
        return;
    }
    // This call does more than list folders: it also compares the local masters with the server's
    // and removes what is gone there. The tasks below then fetch the contents of the folders it
    // returns.
    const QList<Gui::GuiDavFolderPtr> folders = docTemplatesController()->getDocumentTemplateFilesToGet();
    if (folders.isEmpty()) {
        m_documentTemplatesNeeded = false;
        runCreateDocument();
        return;
    }
    auto processor = std::make_shared<Gui::TaskProcessor>(*connection);
    // Stored before the start, because the processor has to live until its tasks have ended and
    // because a set m_downloads is what turns away another run.
    m_downloads = processor;
    processor->setProgressWindow(progressWindow(focusController()), false);
    processor->setupTaskWithTitle(tr("Reading Document Templates"));
    for (const auto& folder : folders) {
        auto task = DavClient::GetFolderContentsTask::create(connection->client(), folder->davFolder(), FileName());
        task->setDescription(tr("Updating Document Templates").toStdString());
        processor->addSubTask(task);
    }
    QPointer<CreateDocumentFromMaster> self(this);
    auto* mainThread = m_services.mainThread;
    // Whatever the downloads' outcome, the chooser then works from the local mirror; one of an earlier
    // session only lets its processor go.
    processor->setOnCompleteBlock([self, mainThread, session = m_session](Gui::TaskProcessor& done) {
        // Posted, not done at once: dropping the last shared_ptr inside the processor's own
        // completion block would destroy it while it still runs. The bare pointer is only compared
        // with the stored ones and not dereferenced.
        mainThread->post([self, session, done = &done] {
            if (!self)
                return;
            // If a login comes while session 1 downloads, its processor moves to m_staleDownloads
            // and m_session becomes 2. When that download ends, 1 differs from 2, so its entry is
            // erased and no chooser opens.
            if (session != self->m_session) {
                std::erase_if(self->m_staleDownloads,
                              [done](const auto& stale) { return stale.get() == done; });
                return;
            }
            self->m_documentTemplatesNeeded = false;
            self->m_downloads.reset();
            self->runCreateDocument();
        });
    });
    processor->startTask();
}

void CreateDocumentFromMaster::runCreateDocument()
{
    DocumentTemplatesController* chooser = docTemplatesController();
    QPointer<Gui::GuiActionController> controller(focusController());
    const auto destination = controller ? controller->singleCollection() : nullptr;
    if (!chooser || !destination) {
        NorvikLog(7, "runCreateDocument: no destination folder");
        Q_EMIT runEnded();
        return;
    }
    chooser->setCollection(destination);
    QPointer<CreateDocumentFromMaster> self(this);
    // The destination is captured by value, so a change of focus or selection while the sheet is
    // open does not send the document to another folder.
    chooser->runWithModalWindow(m_window.mainWindow, [self, destination, controller](bool accepted) {
        if (self)
            self->sheetEnded(accepted, destination, controller);
    });
}

void CreateDocumentFromMaster::sheetEnded(bool accepted, const Gui::GuiDavFolderPtr& destination,
                                          QPointer<Gui::GuiActionController> controller)
{
    if (!accepted) {
        NorvikLog(3, "docTemplateController was cancelled");
        Q_EMIT runEnded();
        return;
    }
    // The connection may have closed while the sheet was open.
    if (!m_connection) {
        Q_EMIT runEnded();
        return;
    }
    if (controller)
        controller->expandFolder(destination);
    DocumentTemplatesController* chooser = m_docTemplatesController.get();
    // The list serves as a test that a name could be formed and as the upload's input; the
    // template branch takes its paths from the chooser itself.
    const QStringList files = chooser->getFilesToAdd();
    if (files.isEmpty()) {
        Q_EMIT runEnded();
        return;
    }
    if (chooser->fileIsTemplate())
        createFromTemplate(destination);
    else
        uploadPlainMaster(files, destination, controller);
}

// Copies the master under its own file name into the local folder of the destination, then opens
// the copy or passes it to the template script. The name typed by the user goes only to the
// script, which makes the document from the copy. This method itself uploads nothing.
void CreateDocumentFromMaster::createFromTemplate(const Gui::GuiDavFolderPtr& destination)
{
    DocumentTemplatesController* chooser = m_docTemplatesController.get();
    const QString script = chooser->templateScript();
    const QString master = chooser->templatePath();
    const QString masterName = lastComponent(master);
    const QString folder = m_connection->localPathOfDavObject(destination);
    const QString target = QDir(folder).filePath(masterName);

    // What sits there may be the user's edited working copy: it goes to the trash, and only when asked.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        // The test above asks for links as well, because QFileInfo::exists follows a link and
        // answers false when its target is missing, although the name is taken.
        Platform::AlertRequest question;
        question.title = tr("Replace %1?").arg(masterName);
        question.message = tr("A file named %1 is already in the working folder of %2. Replacing it moves it to "
                              "the trash.")
                               .arg(masterName, destination->decodedPath());
        question.buttons = {tr("Replace"), tr("Cancel")};
        question.defaultButton = 1; // Return keeps the file there
        // Button 0 is Replace. Without an alert service the question cannot be put, and that
        // counts as Cancel.
        if (!m_services.alerts || m_services.alerts->run(question).button != 0) {
            Q_EMIT runEnded();
            return;
        }
        NorvikLog(3, "removingItemAtPath:{}", target);
        // The run stops if the move fails, since QFile::copy does not overwrite and would fail on
        // the file still there.
        if (!m_services.workspace || !m_services.workspace->moveToTrash(target)) {
            showAlert(m_services, tr("Error in copying file to temp..."),
                      tr("%1 could not be moved to the trash.").arg(target));
            Q_EMIT runEnded();
            return;
        }
    }
    NorvikLog(3, "copy {} => {}", master, target);
    // An object is used, not the static QFile::copy, because its errorString gives the reason for
    // the alert. mkpath below also succeeds when the folder is already there.
    QFile source(master);
    const QString targetFolder = QFileInfo(target).absolutePath();
    QString reason;
    if (!QDir().mkpath(targetFolder))
        reason = tr("The folder %1 could not be made.").arg(targetFolder);
    else if (!source.copy(target))
        reason = source.errorString().isEmpty() ? tr("%1 could not be copied to %2.").arg(master, target)
                                                : source.errorString();
    if (!reason.isEmpty()) {
        NorvikLog(9, "onCreateDocument: Error: {} in copying template", reason);
        showAlert(m_services, tr("Error in copying file to temp..."), reason);
        Q_EMIT runEnded();
        return;
    }
    if (script.isEmpty()) {
        Gui::OCUtils::openFile(m_services, target, std::nullopt);
        Q_EMIT runEnded();
        return;
    }

    // Scripts come from the server: only those of the local scripts folder run, off the main thread.
    const QString scripts = chooser->localScriptsFolder();
    // An empty scripts folder means that no local path is known for it, so no script can be shown
    // to lie inside it and none is run.
    if (scripts.isEmpty() || !isLocalPathBelow(scripts, script)) {
        showAlert(m_services, tr("The template script failed"),
                  tr("%1 is not a template script.").arg(script));
        Q_EMIT runEnded();
        return;
    }
    Platform::ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments << script;
    // The option must come before the positional arguments. At log level 3 the script gets -d, the
    // folder, the master's file name and the new document's name; at level 4 it gets only the last
    // three.
    if (PreferenceController::logMessagesLevel() <= 3)
        request.arguments << QStringLiteral("-d");
    request.arguments << QFileInfo(target).absolutePath() << masterName << chooser->templateDestinationFile();
    request.timeLimit = s_scriptTimeLimit;
    request.ownProcessGroup = true;
    request.mergeErrorOutput = true;
    Platform::ProcessResult result;
    auto* processes = m_services.processes;
    // The lambda fills result by reference and result is read right below, so this relies on
    // runServingEvents returning only after the script has ended.
    if (processes)
        m_connection->runServingEvents([&] { result = processes->run(request); }, false);
    NorvikLog(3, "template script {} ended with {}", script, result.exitCode);
    if (!result.succeeded()) {
        // The first reason that applies is shown: the time limit, then the error text, then the
        // exit status. Whatever the script printed follows after a blank line.
        QString reason = result.timedOut ? tr("The script did not end within %1 seconds.")
                                               .arg(std::chrono::seconds(s_scriptTimeLimit).count())
                         : !result.errorText.isEmpty() ? result.errorText
                                                        : tr("The script ended with status %1.").arg(result.exitCode);
        const QString output = QString::fromUtf8(result.output).trimmed();
        if (!output.isEmpty())
            reason += QStringLiteral("\n\n") + output;
        showAlert(m_services, tr("The template script failed"), reason);
    }
    // After a failed script the copied master stays in the working folder, so the next run with
    // this master asks before replacing it.
    Q_EMIT runEnded();
}

// Starts the upload of the file prepared by the chooser and leaves an Upload record that links the
// later completion to this run. getFilesToAdd returns at most one path, so stamping and naming the
// first file covers the list.
void CreateDocumentFromMaster::uploadPlainMaster(const QStringList& files, const Gui::GuiDavFolderPtr& destination,
                                                 QPointer<Gui::GuiActionController> controller)
{
    DocumentTemplatesController* chooser = m_docTemplatesController.get();
    if (!controller) {
        Q_EMIT runEnded();
        return;
    }
    Properties::PropPatchProperties properties;
    chooser->getProperties(properties);
    const QString file = files.first();
    // The mirror's own copy keeps its dates: the core would take it for a changed document.
    const QString root = chooser->localMasterRoot();
    if (root.isEmpty() || !isLocalPathBelow(root, file)) {
        // QFile::setFileTime works only on an open file. A failure is logged and the upload goes
        // on with the old date.
        QFile stamped(file);
        if (!stamped.open(QIODevice::ReadWrite) ||
            !stamped.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime))
            NorvikLog(9, "Couldn't update modify date on {}: {}", file, stamped.errorString());
    }
    const QString name = lastComponent(file);
    auto upload = std::make_shared<Upload>();
    // The ownership of the temporary folder moves to this upload, so a later run of the chooser
    // cannot delete the file while it is being sent.
    upload->copyFolder = chooser->takeCopyFolder();
    upload->connection = m_connection;
    upload->afterCreateAction = chooser->getAfterCreateAction();
    upload->invoker = std::make_shared<Gui::BasicPutInvoker>(*controller, files, destination, properties);
    // Recorded before the invocation: should the handler be called during it, uploadEnded must
    // already find the record.
    m_uploads.push_back(upload);
    QPointer<CreateDocumentFromMaster> self(this);
    // The handler gets only the address, as a key to compare. Capturing the shared_ptr could close
    // a cycle, with the record holding the invoker and the invoker holding the handler.
    const Upload* key = upload.get();
    upload->invoker->invokeWithCompletionHandler([self, key, name, destination, controller](bool complete) {
        if (self)
            self->uploadEnded(key, complete, name, destination, controller);
    });
    // No processor means that no upload was begun. takeUpload returns null if the handler has
    // already run, and uploadEnded has then emitted runEnded, so the signal is not sent twice.
    if (!upload->invoker->processor() && takeUpload(key)) {
        NorvikLog(9, "Create Document from Master: the upload of {} could not start", name);
        Q_EMIT runEnded();
    }
}

// Removes the record from the list and hands it to the caller, or returns null if it was taken
// before. The given pointer is only compared, so it may belong to a record that no longer exists.
std::shared_ptr<CreateDocumentFromMaster::Upload> CreateDocumentFromMaster::takeUpload(const Upload* upload)
{
    const auto found = std::find_if(m_uploads.begin(), m_uploads.end(),
                                    [upload](const auto& each) { return each.get() == upload; });
    if (found == m_uploads.end())
        return nullptr;
    auto taken = *found;
    m_uploads.erase(found);
    return taken;
}

void CreateDocumentFromMaster::uploadEnded(const Upload* key, bool complete, QString name,
                                           const Gui::GuiDavFolderPtr& destination,
                                           QPointer<Gui::GuiActionController> controller)
{
    const std::shared_ptr<Upload> upload = takeUpload(key);
    if (!upload) {
        Q_EMIT runEnded();
        return;
    }
    // The invoker and the copy's folder go after this call, from the event loop.
    m_services.mainThread->post([upload] {});
    const QPointer<Gui::GuiDavClient> connection = upload->connection;
    const QString action = upload->afterCreateAction;
    if (!complete || !controller) {
        Q_EMIT runEnded();
        return;
    }
    if (!connection || !connection->isConnected()) {
        // With NOTHING chosen the document would not have been opened anyway, so the lost
        // connection is not reported.
        if (action != QLatin1String("NOTHING"))
            showAlert(
                m_services, tr("Create Document from Master"),
                tr("%1 was added to %2, but the connection to the server ended before it could be opened.")
                    .arg(name, destination->decodedPath()));
        Q_EMIT runEnded();
        return;
    }
    // A pre-upload script may have sent the copy under another name: this upload's own, never another's
    // that ran meanwhile.
    if (const QStringList sent = upload->invoker->processor() ? upload->invoker->processor()->sentFiles()
                                                              : QStringList();
        !sent.isEmpty())
        name = lastComponent(sent.back());
    // If the file chosen as Report.docx was sent as Report-1.docx, name now holds the second, and
    // the child of that name is the one to select and open.
    const auto object = destination->getChild(name);
    if (!object || !object->davObject()) {
        NorvikLog(7, "Create Document from Master: {} not found after the upload", name);
        Q_EMIT runEnded();
        return;
    }
    controller->selectDavObject(object);
    connection->requestFullUpdate(object);
    // The controller or the connection may go away during this wait, which is why both are tested
    // again right after it.
    const bool read = connection->nonBlockingWaitAllWithWarnAfter(0);
    if (!controller || !connection) {
        Q_EMIT runEnded();
        return;
    }
    // "No" to waiting: the document is there, but not opened.
    const auto notOpened = [&](const QString& why) {
        connection->tellStoppedWaiting(
            tr("Create Document from Master"),
            tr("%1 was added to %2, but %3, so it was not opened.").arg(name, destination->decodedPath(), why));
        Q_EMIT runEnded();
    };
    if (!read) {
        if (action != QLatin1String("NOTHING"))
            return notOpened(tr("it was not read again"));
        Q_EMIT runEnded();
        return;
    }
    if (action != QLatin1String("NOTHING")) {
        if (action == QLatin1String("VIEW")) {
            auto view = GuiAction_get::createWithController(controller);
            view->setObjects(QList<Gui::GuiDavObjectPtr>{object});
            view->invoke();
        } else {
            auto checkout = GuiAction_checkout::createWithController(controller);
            checkout->setObjects({object});
            // The count is noted before the check-out begins, so only waiting stopped during this
            // check-out keeps the document from being opened, not a stop in an earlier step.
            const int stops = connection->stoppedWaits();
            checkout->invoke();
            // The working copy may not be there yet: opening it would show nothing or an old file.
            if (connection && connection->stoppedWaitingSince(stops))
                return notOpened(tr("its check-out was not seen to end"));
        }
        // Tested once more, as the window or the connection may have closed while the command
        // above ran.
        if (controller && connection)
            GuiAction_openDocument::runWithClient(connection, {object}, progressWindow(controller),
                                                  m_window.mainWindow, controller);
    }
    Q_EMIT runEnded();
}

} // namespace VelLox::App
