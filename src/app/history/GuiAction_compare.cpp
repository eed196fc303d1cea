/*
 * Runs a compare of two documents as a chain of steps: invoke checks the selection and the
 * remembered start URL and settles the local paths, onCompare2 prepares the start file, and
 * onCompare3 prepares the selected file and hands both to the comparer. Both later steps are
 * called directly when the file they need is already readable, otherwise at the end of a download.
 * The steps share m_filename1 (start), m_filename2 (selection) and m_tempFolder, so they must run
 * in this order. The temporary folder goes when the comparer reports back, or when a later step
 * finds the client gone.
 */
#include "app/history/GuiAction_compare.h"

#include "app/commands/CommandSupport.h"
#include "app/commands/TransferCommandSupport.h"
#include "app/history/CompareScripter.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/transfer/ViewObjectProcessor.h"
#include "platform/Alerts.h"
#include "guilib/bridge/StringVelloxUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// Empty when no start is remembered; title and can both treat that as "no compare started".
QString startUrl()
{
    return PreferenceController::compareStart().toString();
}

// The text after the last dot, with its case kept, so callers must compare it case-insensitively.
QString suffixOf(const QString& path)
{
    return QFileInfo(path).suffix();
}

} // namespace

// The command must be owned by a shared_ptr: download and onCompare3 call shared_from_this, which
// needs such an owner.
std::shared_ptr<GuiAction_compare> GuiAction_compare::createWithController(GuiActionController* controller)
{
    return std::make_shared<GuiAction_compare>(controller);
}

GuiAction_compare::GuiAction_compare(GuiActionController* controller)
    : DavGuiAction(localized("Compare Not Started"), controller)
{
}

GuiAction_compare::~GuiAction_compare() = default;

QString GuiAction_compare::title()
{
    const QString start = startUrl();
    // Without a start the base title "Compare Not Started" stays.
    if (start.isEmpty())
        return DavGuiAction::title();
    const QString startPath = QUrl(start).path();
    // A menu text: "&" in a server name is a character, not a mnemonic. The name is decoded once: a "%41" in
    // it is the name's own text.
    const QString name = Gui::VelloxUtils::escapeMnemonic(OCUtils::getShortenedFilename(
        QUrl::fromPercentEncoding(QFileInfo(QUrl(start).path(QUrl::FullyEncoded)).fileName().toUtf8())));
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    const GuiDavObjectPtr selected = acting ? acting->singleSelectedObjectOnly() : nullptr;
    // Differing extensions change only the wording: "a.doc" against "b.docx" reads "Force Compare
    // to", "a.DOCX" against "b.docx" reads "Compare to". Whether the pair can be compared is
    // decided in can.
    if (client && selected && selected->isDocument() &&
        suffixOf(QUrl(client->urlOfDavObject(selected)).path())
                .compare(suffixOf(startPath), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Force Compare to \"%1\"").arg(name);
    return QStringLiteral("Compare to \"%1\"").arg(name);
}

bool GuiAction_compare::can()
{
    const QString start = startUrl();
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    const GuiDavObjectPtr selected = acting ? acting->singleSelectedObjectOnly() : nullptr;
    if (start.isEmpty() || !client || !selected || !selected->isDocument())
        return false;
    const QString startPath = QUrl(start).path();
    const QString selectedPath = QUrl(client->urlOfDavObject(selected)).path();
    // Both files must be accepted by the same one of the two checks. A start that passes only the
    // first and a selection that passes only the second cannot be compared.
    if (CompareScripter::compareAsDoc(startPath) != 0 && CompareScripter::compareAsDoc(selectedPath) != 0)
        return true;
    return CompareScripter::compareAsAlt1(startPath) != 0 && CompareScripter::compareAsAlt1(selectedPath) != 0;
}

// Walks down from the client's root one decoded path part at a time. For "/a/b%2Fc/" the parts are
// "a" and "b/c"; a path of just "/" leaves no parts and gives the root itself.
GuiDavObjectPtr GuiAction_compare::findStart(GuiDavClient& client, const QString& start)
{
    // Split before decoding: a name may hold an encoded "/", which is a character of the name, not a separator.
    QStringList parts;
    for (const QString& part : QUrl(start).path(QUrl::FullyEncoded).split(QLatin1Char('/')))
        parts << QUrl::fromPercentEncoding(part.toUtf8());
    // A trailing slash leaves an empty last part, which would be looked up as a child name and
    // fail. The last part goes before the first, so "/" ends up as an empty list.
    if (!parts.isEmpty() && parts.last().trimmed().isEmpty())
        parts.removeLast();
    if (!parts.isEmpty() && parts.first().isEmpty())
        parts.removeFirst();
    GuiDavObjectPtr found = client.root();
    for (const QString& part : parts) {
        // A part is left but there is nothing to descend into: either the previous name was not
        // found or it names a document.
        if (!found || !found->isCollection())
            return nullptr;
        // Copies of the cached children: the job-queue worker may be refreshing the folder meanwhile.
        found = CommandSupport::childNamed(found, part);
    }
    return found;
}

// Without a client nothing is shown and the answer is left untouched, so the caller's preset value
// counts.
void GuiAction_compare::alert(const QString& title, const QString& message, const QStringList& buttons,
                              const QString& name, int* answer)
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return;
    const Platform::AlertAnswer given = CommandSupport::ask(client->services(), title, message, buttons, name);
    if (answer)
        *answer = given.button;
}

void GuiAction_compare::invoke()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    m_selected = acting ? acting->singleSelectedObjectOnly() : nullptr;
    if (!client || !m_selected)
        return;
    NorvikLog(3, "invoke {}", title().toStdString());
    // Needed this early for the length check and the self-compare check; onCompare2 works the path
    // out again.
    m_filename2 = client->localPathOfDavObject(m_selected);
    // Asks only for a file that exists and can be written, since the copy made for a long path is
    // read-only. A path of 240 characters passes without the question, one of 241 gets it; a file
    // not yet downloaded is not writable and is not asked about.
    if (m_filename2.size() >= s_longPath && QFileInfo(m_filename2).isWritable()) {
        // Preset to Cancel, so a question that could not be shown stops the compare. Button 0 is
        // "Compare With Copy".
        int answer = 1;
        alert(QStringLiteral("Word Compare Restriction.."),
              QStringLiteral("You cannot compare with this document directly: the path is too complex."),
              {QStringLiteral("Compare With Copy"), QStringLiteral("Cancel")}, QStringLiteral("compareLongPathAlert"),
              &answer);
        if (answer != 0)
            return;
    }
    // Checked again because the remembered start or the selection may have changed since the menu
    // item was enabled.
    if (!can()) {
        alert(QStringLiteral("Word Compare Issue"), QStringLiteral("No longer available! Have you changed the clipboard?"),
              {QStringLiteral("Cancel")}, QStringLiteral("compareNoLongerAvailableAlert"));
        return;
    }
    const QString start = startUrl();
    m_start = findStart(*client, start);
    // A start that names a folder is no document to compare: nothing to say.
    if (m_start && m_start->isCollection()) {
        m_start.reset();
        return;
    }
    if (!m_start) {
        alert(QStringLiteral("Word Compare"),
              QStringLiteral("Unable to find Start Compare Item: %1").arg(QUrl::fromPercentEncoding(QUrl(start).path(QUrl::FullyEncoded).toUtf8())),
              {QStringLiteral("OK")}, QStringLiteral("compareStartNotFoundAlert"));
        return;
    }
    m_filename1 = client->localPathOfDavObject(m_start);
    // Start and selection are the same object when they map to one local path, so comparing the
    // paths is enough.
    if (m_filename1 == m_filename2) {
        alert(QStringLiteral("Word Compare Restriction.."), QStringLiteral("You cannot compare a document with itself!"),
              {QStringLiteral("Cancel")}, QStringLiteral("compareItselfAlert"));
        return;
    }
    m_tempFolder = OCUtils::uniqueTemporaryFolderURL().toLocalFile();
    if (m_tempFolder.isEmpty()) {
        NorvikLog(9, "Unable to create temporary folder: {}", OCUtils::userTemporaryFolder().toStdString());
        alert(QStringLiteral("Compare"), QStringLiteral("Unable to create a temporary folder for the compare."),
              {QStringLiteral("OK")}, QStringLiteral("compareTempFolderAlert"));
        return;
    }
    // Listed for removal before any step can put a copy in it.
    m_foldersToDelete << m_tempFolder;
    // A start that is already local skips the download and goes straight on.
    if (QFileInfo(m_filename1).isReadable())
        return onCompare2();
    NorvikLog(3, "compare:download from clipboard");
    download(m_start, m_filename1, localized("Download from Clipboard"), &GuiAction_compare::onCompare2);
}

// The command holds the processor and the processor's block holds the command, so both live until
// the download ends. The block breaks that cycle by resetting m_processor.
void GuiAction_compare::download(const GuiDavObjectPtr& object, const QString& path, const QString& title,
                                 void (GuiAction_compare::*next)())
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return removeFolders();
    auto processor = ViewObjectProcessor::createWithClient(*client);
    processor->setMainWindow(acting->mainWindow());
    processor->setProgressWindow(borrowedProgressWindow(acting), false);
    processor->setOnCompleteBlock([self = shared_from_this(), next](TaskProcessor&) {
        // Must come before the next step: onCompare2 may start a second download and store it in
        // m_processor, and a reset afterwards would drop that one.
        self->m_processor.reset();
        (self.get()->*next)();
    });
    // Stored before the start, so that a completion running inside the start call finds it there
    // to clear.
    m_processor = processor;
    if (!processor->startWithObjects({object}, QFileInfo(path).absolutePath(), title))
        m_processor.reset();
}

// The slot keeps two files of the same name apart: "report.docx" as start and as selection become
// "1/report.docx" and "2/report.docx". Callers keep the original path when the result is empty.
QString GuiAction_compare::copyForComparer(const QString& file, const QString& slot, QFile::Permissions permissions)
{
    const QString folder = QDir(m_tempFolder).filePath(slot);
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QFileInfo(file).fileName());
    // QFile::copy does not overwrite, so a file left at the target would make the copy fail.
    if (QFileInfo::exists(target)) {
        NorvikLog(3, "removingItemAtPath:{}", target.toStdString());
        QFile::remove(target);
    }
    NorvikLog(3, "copy {} => {}", file.toStdString(), target.toStdString());
    // QFile::copy carries over the source's permissions; they are set explicitly so that a copy of
    // a read-only start becomes writable and a copy of the selection read-only.
    if (!QFile::copy(file, target) || !QFile::setPermissions(target, permissions))
        return {};
    return target;
}

void GuiAction_compare::onCompare2()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return removeFolders();
    // Read-only by its mode, not by what this process may do: the comparer may be another user's program.
    const bool readOnly = !(QFile::permissions(m_filename1) & QFile::WriteOwner);
    // The same limit as in invoke, written the other way round: more than 240 characters means 241
    // or longer. A long path is copied even when the file is writable.
    if (m_filename1.size() > s_longPath - 1 || readOnly) {
        // A read-only start (a cached download) becomes a private writable copy the comparer may change.
        if (const QString copy = copyForComparer(m_filename1, QStringLiteral("1"),
                                                 QFile::ReadOwner | QFile::WriteOwner);
            !copy.isEmpty())
            m_filename1 = copy;
    }
    NorvikLog(3, "onCompare2");
    // The selection may have moved during the download, and the current one is used. If there is
    // no single selection now, the object taken in invoke stays.
    const GuiDavObjectPtr selected = acting->singleSelectedObjectOnly();
    if (selected)
        m_selected = selected;
    m_filename2 = client->localPathOfDavObject(m_selected);
    if (QFileInfo(m_filename2).isReadable())
        return onCompare3();
    NorvikLog(3, "compare:download from selection");
    download(m_selected, m_filename2, QStringLiteral("Download Selected Document"), &GuiAction_compare::onCompare3);
}

void GuiAction_compare::onCompare3()
{
    GuiActionController* acting = controller();
    GuiDavClient* client = acting ? acting->davClient() : nullptr;
    if (!client)
        return removeFolders();
    // Only the length matters for the selected file; a read-only one with a short path goes to the
    // comparer as it is.
    if (m_filename2.size() > s_longPath - 1) {
        if (const QString copy = copyForComparer(m_filename2, QStringLiteral("2"), QFile::ReadOwner); !copy.isEmpty())
            m_filename2 = copy;
    }
    NorvikLog(3, "GuiAction_compare: onCompare");
    // The block holds the command until the comparer has reported back, and the copies must exist
    // until then. The folder is removed whatever the result.
    CompareScripter::compareFile1(client->services(), m_filename1, m_filename2, QStringLiteral("Clipboard to Selected"),
                                  [self = shared_from_this()](bool) { self->removeFolders(); });
}

void GuiAction_compare::removeFolders()
{
    // The list is emptied before the loop, so a second call finds nothing left to delete.
    for (const QString& folder : std::exchange(m_foldersToDelete, {}))
        QDir(folder).removeRecursively();
}

} // namespace VelLox::App
