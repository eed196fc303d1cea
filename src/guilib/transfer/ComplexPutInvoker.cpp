/*
 * Adds local files to a server folder, asking the user whatever must be settled first.
 * invokeWithCompletionHandler checks for files in use, refreshes the folder, moves files blocked
 * by another user's check-out from m_filenames to m_held, and then goes to a plain put, a merge or
 * an alert. Both doPut and runMerge get the tags through getTags, hand the work to a processor
 * held in m_processor and end in onTaskComplete. The questions shown as sheets are answered in
 * callbacks, which hold a shared pointer to the invoker, so it must itself be owned by a
 * shared_ptr. The controller can go away meanwhile and is tested again.
 */
#include "guilib/transfer/ComplexPutInvoker.h"

#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/ContentPaneDataSourceDelegate.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/transfer/CheckinDialog.h"
#include "guilib/transfer/OpenFileMonitor.h"
#include "guilib/transfer/PutOrAppendProcessor.h"
#include "guilib/transfer/PutProcessor.h"
#include "platform/Alerts.h"

#include <QFileInfo>

namespace VelLox::Gui {

namespace {

// The controller's progress sheet, which the controller owns.
std::shared_ptr<ProgressMonitor> borrowed(ProgressMonitor* sheet)
{
    // The empty deleter lets the processors take a shared pointer without destroying the sheet
    // when the last copy goes.
    return std::shared_ptr<ProgressMonitor>(sheet, [](ProgressMonitor*) {});
}

} // namespace

ComplexPutInvoker::ComplexPutInvoker(GuiActionController& controller, QStringList filenames,
                                     GuiDavFolderPtr destination)
    : m_controller(&controller), m_filenames(std::move(filenames)),
      m_destinationFolder(std::move(destination))
{
}

ComplexPutInvoker::~ComplexPutInvoker() = default;

void ComplexPutInvoker::invokeWithCompletionHandler(Handler handler)
{
    NorvikLog(3, "Action_put invoke");
    // Called from onTaskComplete, so a put that stops earlier, at a question or a failed check,
    // ends without calling it.
    m_onCompleteHandler = std::move(handler);
    if (!m_destinationFolder || !m_controller || !m_controller->davClient())
        return;
    if (areFilesInUseByOffice())
        return;
    // The folder is read afresh first: a namesake the pane has not listed yet, or one another user checked
    // out since the listing, decides what can be added before anything is asked.
    m_controller->davClient()->ensureForcedChildUpdate(m_destinationFolder);
    // Tested again after the update, as the steps below use the controller and its client without
    // a test of their own.
    if (!m_controller || !m_controller->davClient())
        return;
    setAsideHeldNamesakes();
    // With a, b and c given and a held, b and c remain. If neither is in the folder, the alert
    // offers to add them. If b is there already, doMerge asks its question and tells of a in the
    // same sheet. If all were held, the alert has only an OK button.
    if (!m_held.isEmpty() && (m_filenames.isEmpty() || !needsMerge()))
        tellHeldNamesakes();
    else if (needsMerge())
        doMerge();
    else
        doPut();
}

void ComplexPutInvoker::setAsideHeldNamesakes()
{
    GuiDavClient* client = m_controller->davClient();
    QStringList kept;
    for (const QString& path : std::as_const(m_filenames)) {
        const QString name = QFileInfo(path).fileName();
        const GuiDavObjectPtr namesake =
            m_destinationFolder->hasChild(name) ? m_destinationFolder->getChild(name) : nullptr;
        // Only a document checked out to somebody else blocks its file. A namesake that is a
        // folder, is not checked out or is checked out to us stays in the list and leads to the
        // merge question.
        if (namesake && namesake->isDocument() && namesake->isCheckedOut() &&
            !client->isObjectCheckedOutToUs(namesake))
            m_held.push_back({name, namesake->checkOutHolder()});
        else
            kept << path;
    }
    // From here on the list holds only files that may be added; the merge test, the tag question
    // and the counts in the alerts all rely on that.
    m_filenames = kept;
}

QString ComplexPutInvoker::heldText(bool leftOut) const
{
    const QString folder = m_destinationFolder ? m_destinationFolder->baseName() : QString();
    QStringList sentences;
    // Keeps the alert to a readable size: with two more held files than s_maxListedFiles, the text
    // ends in "... and 2 more".
    const int listed = std::min<int>(static_cast<int>(m_held.size()), s_maxListedFiles);
    for (int index = 0; index < listed; ++index) {
        const HeldNamesake& held = m_held.at(index);
        const QString what =
            leftOut
                ? QObject::tr("\u201C%1\u201D will be left out: a document of that name in \u201C%2\u201D is "
                              "checked out by %3. It can be added once %3 has checked it in.")
                : QObject::tr("\u201C%1\u201D cannot be added: a document of that name in \u201C%2\u201D is "
                              "checked out by %3. It can be added once %3 has checked it in.");
        // One call with three arguments fills the places in a single pass, so a "%2" inside a file
        // name is left alone. Both places marked %3 get the holder.
        sentences << what.arg(held.name, folder, held.holder);
    }
    if (m_held.size() > s_maxListedFiles)
        sentences << QObject::tr("... and %1 more").arg(m_held.size() - s_maxListedFiles);
    return sentences.join(QStringLiteral("\n\n"));
}

void ComplexPutInvoker::tellHeldNamesakes()
{
    const Platform::Services& services = m_controller->davClient()->services();
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("heldNamesakesAlert");
    request.title = m_held.size() == 1 ? QObject::tr("Document Checked Out by Another User")
                                       : QObject::tr("Documents Checked Out by Other Users");
    request.message = heldText(false);
    if (m_filenames.isEmpty()) {
        request.buttons = {QObject::tr("OK")};
        services.alerts->runSheet(m_controller->mainWindow(), request, [](const Platform::AlertAnswer&) {});
        return;
    }
    request.message += QStringLiteral("\n\n") +
                       (m_filenames.size() == 1
                            ? QObject::tr("The other file can be added now.")
                            : QObject::tr("The other %1 files can be added now.").arg(m_filenames.size()));
    request.buttons = {QObject::tr("Add the Others"), QObject::tr("Cancel")};
    // Buttons count from 0, so Escape answers Cancel here, and only button 0 goes on to the put.
    request.escapeButton = 1;
    services.alerts->runSheet(m_controller->mainWindow(), request,
                              [self = shared_from_this()](const Platform::AlertAnswer& answer) {
                                  // The sheet may stay open for long, so the controller and client
                                  // are tested again before doPut, which uses them unchecked.
                                  if (answer.button == 0 && self->m_controller &&
                                      self->m_controller->davClient())
                                      self->doPut();
                              });
}

QString ComplexPutInvoker::openFilesText(const QMap<QString, QString>& open)
{
    // The map goes from file to application. A single entry gets a sentence of its own; several
    // are listed in key order, up to s_maxListedFiles.
    if (open.size() == 1)
        return QObject::tr(
                   "The file: \"%1\" is in use by a %2 application.\n\nPlease close the file or application "
                   "and try again\n")
            .arg(open.firstKey(), open.first());
    QString text;
    QString names;
    const int listed = std::min<int>(static_cast<int>(open.size()), s_maxListedFiles);
    int index = 0;
    for (auto it = open.cbegin(); it != open.cend() && index < listed; ++it, ++index) {
        text += QStringLiteral("\"%1\"\n").arg(it.key());
        if (names.contains(it.value()))
            continue;
        names += it.value();
        if (index != listed - 1)
            names += QStringLiteral(", ");
    }
    text += QObject::tr("\nThere are %1 files used by a applications: %2\n").arg(open.size()).arg(names);
    if (open.size() > s_maxListedFiles)
        text += QObject::tr("... and %1 more\n").arg(open.size() - s_maxListedFiles);
    text += QObject::tr("\nPlease close the files or applications and try again.\n");
    return text;
}

// True means the put must stop, not merely that files are open: Force Check In gives false
// although they still are.
bool ComplexPutInvoker::areFilesInUseByOffice()
{
    const Platform::Services& services = m_controller->davClient()->services();
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("filesInUseAlert");
    request.title = QObject::tr("VelLox Warning");
    request.buttons = {QObject::tr("Try Again"), QObject::tr("Cancel"), QObject::tr("Force Check In")};
    for (;;) {
        // Asked afresh on each round, so that Try Again sees the files closed in the meantime.
        // Cancel and Force Check In leave the loop, as does an empty result.
        const QMap<QString, QString> open = OpenFileMonitor::areOpen(services, m_filenames);
        if (open.isEmpty())
            return false;
        request.message = openFilesText(open);
        const int button = services.alerts->run(request).button;
        if (button == 1)
            return true;
        if (button == 2)
            return false;
    }
}

bool ComplexPutInvoker::needsMerge() const
{
    for (const QString& path : m_filenames) {
        // Only the last part of the path counts: "/tmp/a/report.txt" is looked up as "report.txt".
        // One match is enough to make the whole list a merge.
        if (m_destinationFolder->hasChild(QFileInfo(path).fileName()))
            return true;
    }
    return false;
}

void ComplexPutInvoker::doMerge()
{
    const Platform::Services& services = m_controller->davClient()->services();
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.objectName = QStringLiteral("mergeQuestionAlert");
    request.title = QObject::tr("Files/Folders already exist in Destination");
    request.message = QObject::tr("Some files or folders already exist in the destination");
    // The separate alert for held files is not shown on this path, so they are named here, worded
    // as left out of the merge.
    if (!m_held.isEmpty())
        request.message += QStringLiteral("\n\n") + heldText(true);
    request.buttons = {QObject::tr("Merge Version(s)"), QObject::tr("Abandon Add")};
    request.escapeButton = 1;
    services.alerts->runSheet(m_controller->mainWindow(), request,
                              [self = shared_from_this()](const Platform::AlertAnswer& answer) {
                                  if (answer.button == 0)
                                      self->runMerge();
                              });
}

void ComplexPutInvoker::runMerge()
{
    // The sheet's callback does not test the controller before it calls this, so the test belongs
    // here.
    if (!m_controller || !m_controller->davClient())
        return;
    auto processor = std::make_shared<PutOrAppendProcessor>(*m_controller->davClient());
    processor->setProgressWindow(borrowed(m_controller->progressController()), true);
    processor->setReceivedFiles(m_receivedFiles);
    // Holds the processor while it plans and runs. Each way out of the callback below that starts
    // no run has to reset it.
    m_processor = processor;
    processor->prepareWithFolder(
        m_destinationFolder, m_filenames, [self = shared_from_this(), processor](bool planned) {
            if (!planned || !self->m_controller) {
                self->m_processor.reset();
                return;
            }
            // Planning comes before the tag question, so that nobody fills in tags when there
            // turns out to be nothing to send.
            if (processor->taskCount() == 0) {
                self->m_processor.reset();
                Platform::AlertRequest request;
                request.style = Platform::AlertStyle::Informational;
                request.objectName = QStringLiteral("noFilesToAddAlert");
                request.title = QObject::tr("There are no files to add");
                request.message = QObject::tr(
                    "All of the files have already been added to VelLox and none of them have changed.");
                request.buttons = {QObject::tr("OK")};
                self->m_controller->davClient()->services().alerts->runSheet(
                    self->m_controller->mainWindow(), request, [](const Platform::AlertAnswer&) {});
                return;
            }
            if (!self->getTags()) {
                self->m_processor.reset();
                return;
            }
            self->m_controller->expandFolder(self->m_destinationFolder);
            // The block holds the invoker and the invoker holds the processor. The reset in
            // onTaskComplete breaks this circle once the run ends.
            processor->setOnCompleteBlock([self](TaskProcessor& done) { self->onTaskComplete(done); });
            processor->runTasksWithProperties(self->m_properties, self->shouldCleanup());
        });
}

void ComplexPutInvoker::doPut()
{
    // Asked before anything is set up, so a cancelled question leaves no processor behind and the
    // folder's display as it was.
    if (!getTags())
        return;
    m_controller->expandFolder(m_destinationFolder);
    auto processor = std::make_shared<PutProcessor>(*m_controller->davClient());
    processor->setOnCompleteBlock(
        [self = shared_from_this()](TaskProcessor& done) { self->onTaskComplete(done); });
    processor->setProgressWindow(borrowed(m_controller->progressController()), true);
    // Set before the start: if the run ended within startWithFolder, a later assignment would
    // bring back the processor that onTaskComplete had just released.
    m_processor = processor;
    processor->startWithFolder(m_destinationFolder, m_filenames, m_properties, shouldCleanup());
}

bool ComplexPutInvoker::getTags()
{
    GuiDavClient* client = m_controller->davClient();
    // The question is skipped only when the preference is on and the folder defines no tags, which
    // leaves nothing but a comment to ask for. One defined tag is enough to bring the dialog up.
    if (PreferenceController::suppressAskForTagsWhenCommentOnly() &&
        client->documentMetaTags(m_destinationFolder).count() == 0) {
        // Emptied so that no properties from an earlier answer go along with the files.
        m_properties = {};
        return true;
    }
    CheckinTagRequest request;
    request.window = m_controller->mainWindow();
    request.client = client;
    request.folder = m_destinationFolder;
    request.fileText = m_filenames.size() == 1 ? QFileInfo(m_filenames.front()).fileName()
                                               : QObject::tr("%1 files").arg(m_filenames.size());
    // Filled in only when empty, so a prompt that is already set is used instead of the dialog.
    if (!m_tagPrompt)
        m_tagPrompt = CheckinDialog::tagPrompt(client->services());
    const std::optional<Properties::PropPatchProperties> answer = m_tagPrompt(request);
    // No answer means cancelled, which differs from an answer with empty properties: that one lets
    // the put go on.
    if (!answer)
        return false;
    m_properties = *answer;
    return true;
}

bool ComplexPutInvoker::shouldCleanup() const
{
    GuiDavClient* client = m_controller ? m_controller->davClient() : nullptr;
    if (!client)
        return false;
    // The client's own setting decides first and holds wherever the files lie. Without it,
    // cleaning needs both the preference and a first file inside the working area.
    if (client->shouldCleanAfterUpload())
        return true;
    if (m_filenames.isEmpty())
        return false;
    // The closing slash keeps out neighbours: with a local path of /w, "/w/Contents/a.txt" matches
    // but "/w/Contents2/a.txt" does not.
    const QString workingArea = QString::fromStdString(client->client()->getLocalPath().str()) + "/Contents/";
    return m_filenames.front().startsWith(workingArea) && PreferenceController::cleanOnCheckin();
}

void ComplexPutInvoker::onTaskComplete(TaskProcessor& processor)
{
    NorvikLog(3, "GuiAction_put onTaskComplete");
    // Read before the reset, which may release the last owner of the processor behind this
    // reference.
    const bool complete = processor.isComplete();
    m_processor.reset();
    tellHiddenUploads();
    // Moved into a local first, so the member is not what runs if the handler comes back to this
    // object. An empty handler is skipped.
    if (const Handler handler = std::move(m_onCompleteHandler))
        handler(complete);
}

QStringList ComplexPutInvoker::hiddenUploads() const
{
    // A controller that is no content pane, or is gone, has no list to hide anything from, so the
    // result is empty.
    auto* pane = dynamic_cast<ContentPaneDataSourceDelegate*>(m_controller.data());
    if (!pane || !m_destinationFolder)
        return {};
    QStringList hidden;
    for (const QString& path : m_filenames) {
        const QString name = QFileInfo(path).fileName();
        if (!name.startsWith(QLatin1Char('.')))
            continue;
        // Looks at the folder after the run, so a file that did not arrive is not reported. A name
        // such as ".env" counts only when the folder has it and the pane would not show it.
        if (const GuiDavObjectPtr added = m_destinationFolder->getChild(name); added && !pane->isObjectDisplayable(added))
            hidden << name;
    }
    return hidden;
}

void ComplexPutInvoker::tellHiddenUploads()
{
    // The list hides names beginning with "." while administrator folders are hidden: an added item that
    // vanished from it would look lost.
    const QStringList hidden = hiddenUploads();
    GuiDavClient* client = m_controller ? m_controller->davClient() : nullptr;
    if (hidden.isEmpty() || !client || !client->services().alerts)
        return;
    QStringList quoted;
    for (const QString& name : hidden)
        quoted << QStringLiteral("\u201C%1\u201D").arg(name);
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Informational;
    request.objectName = QStringLiteral("hiddenUploadsAlert");
    request.title = hidden.size() == 1 ? QObject::tr("%1 was added but is not listed").arg(quoted.front())
                                       : QObject::tr("%1 items were added but are not listed").arg(hidden.size());
    const QString rule = QObject::tr("Names beginning with \u201C.\u201D are hidden while administrator folders "
                                     "are hidden.");
    // The menu command is named only to administrators; others are told that they cannot show such
    // names themselves.
    const QString remedy =
        !client->isAdminUser() ? QObject::tr("Only an administrator can show such names.")
        : hidden.size() == 1   ? QObject::tr("To see it, choose View \u25B8 Show Administrator Folders.")
                               : QObject::tr("To see them, choose View \u25B8 Show Administrator Folders.");
    // A single name already stands in the title, so the message starts with the rule. For ".a" and
    // ".b" the title gives only the count, and the message opens with both names, quoted and
    // parted by a comma.
    request.message = (hidden.size() == 1 ? QString() : quoted.join(QStringLiteral(", ")) + QStringLiteral("\n\n")) +
                      rule + QLatin1Char(' ') + remedy;
    request.buttons = {QObject::tr("OK")};
    client->services().alerts->runSheet(m_controller->mainWindow(), request, [](const Platform::AlertAnswer&) {});
}

} // namespace VelLox::Gui
