/*
 * Takes the edits of a mail import window through the server: check a document out, write it
 * locally, check it in, or give it up. checkout() picks the document behind the selected entry and
 * ends in onCheckoutComplete(), which enters editing only if the version still equals the one the
 * window read. onSave() runs flushChanges(), checks in what is still held by this user, and leaves
 * account removal and closing to finishSave(). The steps share m_versionsAtRead,
 * m_checkoutsMadeHere and mBlacklistedFiles, keyed by URL. Waits on the server can be ended by the
 * user, and such an end counts as unknown, not as success.
 */
#include "app/mailimport/EmailImportManager.h"

#include "app/commands/CancelCheckoutProcessor.h"
#include "app/commands/GuiAction_remove.h"
#include "app/mailimport/EmailImportManagerWindow.h"
#include "app/mailimport/NSTableViewExController.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/tasks/SingleTaskProcessor.h"
#include "guilib/transfer/CheckinProcessor.h"
#include "guilib/transfer/CheckoutObjectProcessor.h"
#include "guilib/transfer/PutProcessor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>

namespace VelLox::App {

using namespace EmailImportXml;

namespace {

// The latest check-out: a new one replaces it. Main thread.
std::shared_ptr<Gui::TaskProcessor> s_checkoutProcessor;
const QString s_versionName = QStringLiteral("DAV:/version-name");

} // namespace

// The pointer is private to this source file, so this method is how code elsewhere drops the last
// processor. Check-outs and the undo runs started after them share this one slot.
void EmailImportManager::releaseCheckoutProcessor()
{
    s_checkoutProcessor.reset();
}

// ---- check-out of the document of an edit ---------------------------------------------------------------

Gui::GuiDavObjectPtr EmailImportManager::documentOfEdit() const
{
    // Three outcomes: the entry's own document, null for a "connection" entry that has XML but no
    // document, and otherwise the shared defaults document, which is also used when nothing is
    // selected. checkout() reads null as permission to edit at once, so returning null for an
    // entry that does live on the server would skip its lock.
    if (m_selectedEIC && m_selectedEIC->guiDavObject())
        return m_selectedEIC->guiDavObject();
    // A system entry (or an account not yet on the server, which nothing needs checking out for).
    if (m_selectedEIC && m_selectedEIC->connectionType() == u"connection" && m_selectedEIC->xmlElement())
        return nullptr;
    return m_defaultsGDD;
}

bool EmailImportManager::isDefaultsCheckedOutToMe() const
{
    return EmailImportConnection::isCheckedOutToMe(m_defaultsGDD, m_connection);
}

QString EmailImportManager::versionAtRead(const Gui::GuiDavObjectPtr& document) const
{
    // An empty result means no version was recorded for this URL. The callers treat that
    // differently: onCheckoutComplete() compares it like any other value, while onSave() skips the
    // comparison.
    return document ? m_versionsAtRead.value(document->url()) : QString();
}

// The two kinds of "nothing" must stay apart. An engaged but empty string means there was no
// document or connection to ask, or the property is empty; nullopt means the user stopped waiting,
// so whatever the cache holds may be stale. Callers must test for nullopt before comparing.
std::optional<QString> EmailImportManager::reReadVersion(const Gui::GuiDavObjectPtr& document)
{
    if (!document || !m_connection)
        return QString();
    // The check-out only queues its re-read: the version is asked of the server and waited for.
    m_connection->forceBasicUpdate(document);
    if (!m_connection->nonBlockingWaitAllWithWarnAfter(0))
        return std::nullopt;
    return document->propertyString(s_versionName);
}

void EmailImportManager::checkout()
{
    // A URL lands in mBlacklistedFiles when its version was found changed after a check-out. The
    // copy shown in this window is then outdated for as long as the window lives, so the test
    // comes before anything is asked of the server.
    const Gui::GuiDavObjectPtr document = documentOfEdit();
    if (document && mBlacklistedFiles.contains(document->url())) {
        alert(tr("Same Response"), tr("The file won't unchange"), {tr("OK")}, QStringLiteral("sameResponseAlert"));
        // The change that switched to editing will not happen: back to browsing, as for any refused check-out.
        reloadPanelsWhenUnlocked(true);
        return;
    }
    if (!document) {
        // Nothing on the server is involved: the edit runs at once.
        m_checkoutDocument.reset();
        onCheckoutComplete();
        return;
    }
    // A document this user already holds goes straight to editing: no version comparison takes
    // place here and its URL is not added to m_checkoutsMadeHere. The comparison is made later, in
    // onSave(), before the check-in.
    if (document->isCheckedOut()) {
        if (EmailImportConnection::isCheckedOutToMe(document, m_connection)) {
            onNowCheckedOut();
            return;
        }
        const QString holder = document->checkedOutUser();
        alert(tr("Checkout"), tr("The file is checked out to %1!").arg(holder.isEmpty() ? tr("another user") : holder),
              {tr("OK")}, QStringLiteral("checkedOutAlert"));
        reloadPanelsWhenUnlocked(true);
        return;
    }
    // Must be set before the processor starts, since onCheckoutComplete() takes its document from
    // here and treats a null one as the case without a server document. The buttons disabled below
    // are brought up to date by setButtons() in that same method.
    m_checkoutDocument = document;
    setBusy(true, tr("Checking Out.."));
    for (const char* name : {"eaEditButton", "addOrDeleteRule", "addFolder", "removeFolder"})
        button(name)->setEnabled(false);
    auto processor = Gui::CheckoutObjectProcessor::createWithClient(*m_connection);
    processor->setMainWindow(this);
    // The window says itself why the entry cannot be edited.
    processor->setCallerReportsErrors(true);
    // The run is asynchronous and the window may be destroyed before it ends, hence the guarded
    // pointer instead of a plain this.
    processor->setOnCompleteBlock([guard = QPointer<EmailImportManager>(this)](Gui::TaskProcessor&) {
        if (guard)
            guard->onCheckoutComplete();
    });
    // The local shared pointer ends with this method while the run goes on, so the file-level one
    // keeps a reference until another run takes its place or releaseCheckoutProcessor() is called.
    s_checkoutProcessor = processor;
    // The target is the directory holding the document's local file: for a local path ending in
    // alice/work.emailsync.xml it is the alice directory. mkpath() creates missing parents and
    // accepts a directory that already exists.
    const QString folder = QFileInfo(m_connection->localPathOfDavObject(document)).absolutePath();
    QDir().mkpath(folder);
    processor->startWithObjects({document}, folder, tr("Editing Connection"));
}

// Runs at the end of a check-out whether it succeeded or not, and directly from checkout() when no
// document is involved. The processor's own result is not passed in, so the outcome is established
// here from the re-read version and then from who holds the document. The member is cleared first
// so that no early return leaves a stale document behind.
void EmailImportManager::onCheckoutComplete()
{
    setBusy(false);
    setButtons();
    const Gui::GuiDavObjectPtr document = m_checkoutDocument;
    m_checkoutDocument.reset();
    if (document) {
        // Compared with what the window read, whichever entry started the check-out.
        const std::optional<QString> now = reReadVersion(document);
        if (!now) {
            // Unread, the version may have moved: the check-out is given back unedited.
            m_connection->tellStoppedWaiting(
                tr("Checkout"), tr("the version of %1 was not read after its check-out, so it is not edited and "
                                   "its check-out is given back.")
                                    .arg(document->baseName()));
            auto undo = std::make_shared<Gui::CancelCheckoutProcessor>(*m_connection);
            s_checkoutProcessor = undo;
            undo->startWithObjects({document});
            reloadPanelsWhenUnlocked(true);
            return;
        }
        // The comparison comes after the check-out because only then can others no longer change
        // the file; comparing earlier would leave a gap. Had the window read version 4 and the
        // server now says 5, editing would overwrite 5 with changes based on 4. Recording the URL
        // makes later attempts in this window stop at the first test of checkout().
        if (*now != versionAtRead(document)) {
            mBlacklistedFiles.insert(document->url(), QString());
            alert(tr("Version Mismatch"),
                  tr("The file has been changed since you opened it.\n\nTo ensure that you do not override these "
                     "changes we will undo the checkout and you will have to close and re-open this window\n\n"
                     "Changes to this file will get lost"),
                  {tr("OK")}, QStringLiteral("versionMismatchAlert"));
            auto undo = std::make_shared<Gui::CancelCheckoutProcessor>(*m_connection);
            s_checkoutProcessor = undo;
            undo->startWithObjects({document});
            reloadPanelsWhenUnlocked(true);
            return;
        }
        if (!EmailImportConnection::isCheckedOutToMe(document, m_connection)) {
            // The check-out did not happen (refused, cancelled): the processor left saying so to this window.
            const QString holder = document->isCheckedOut() ? document->checkedOutUser() : QString();
            if (holder.isEmpty())
                alert(tr("VelLox"), tr("Unable to checkout file"), {tr("OK")},
                      QStringLiteral("unableToCheckoutAlert"));
            else
                alert(tr("Checkout"), tr("The file is checked out to %1!").arg(holder), {tr("OK")},
                      QStringLiteral("checkedOutAlert"));
            reloadPanelsWhenUnlocked(true);
            return;
        }
        NorvikLog(5, "Checked Out: {}", document->decodedPath());
        // Reached only when the version matched and the lock is this user's. onSave() hands these
        // URLs to the check-in, which uses them to tell check-outs made in this window from those
        // that existed before it.
        m_checkoutsMadeHere.insert(document->url());
    }
    onNowCheckedOut();
    rebuildConnectionTVData();
}

// ---- writing and saving -------------------------------------------------------------------------------------

bool EmailImportManager::flushChanges(bool uploadNewAccounts)
{
    // Writes changed accounts to their local files, uploads accounts that have no server document
    // yet, then writes the defaults. Existing accounts are not sent here: their files go up with
    // the check-in in onSave(). It stops at the first failure and returns false, leaving earlier
    // writes and uploads in place.
    const QDir local(localEmailFolder());
    // New accounts uploaded by this write: on a failure the one alert names them and what stays unsaved.
    QList<EmailImportConnectionPtr> sent;
    // Drops the user part of the name for display: "alice/work" gives "work.emailsync.xml". The
    // path written below keeps that part, so the file lies in the user's subdirectory.
    const auto fileOf = [](const EmailImportConnectionPtr& entry) {
        return entry->connectionName().section(u'/', 1) + QStringLiteral(".emailsync.xml");
    };
    // Builds the single report for any failure and returns false so callers can return its result
    // directly. "Saved" means uploaded by this call: an existing account whose local file was
    // already written still counts as not saved, because its check-in has not happened. New
    // accounts are listed as unsaved only when this call was meant to upload them.
    const auto fail = [&](const QString& title, const QString& message) {
        QStringList saved;
        QStringList notSaved;
        for (const EmailImportConnectionPtr& entry : marrConnections) {
            if (!entry->xmlElement() || name(entry->xmlElement()) != u"server")
                continue;
            if (sent.contains(entry))
                saved << fileOf(entry);
            else if (entry->guiDavObject() ? entry->isCheckedOutToMe(m_connection) : uploadNewAccounts)
                notSaved << fileOf(entry);
        }
        if (isDefaultsCheckedOutToMe())
            notSaved << m_defaultsGDD->baseName();
        alert(title,
              tr("%1\n\nSaved:\n%2\n\nNot saved:\n%3")
                  .arg(message, saved.isEmpty() ? tr("(none)") : saved.join(u'\n'),
                       notSaved.isEmpty() ? tr("(none)") : notSaved.join(u'\n')),
              {tr("OK")}, QStringLiteral("saveErrorAlert"));
        return false;
    };
    for (const EmailImportConnectionPtr& entry : marrConnections) {
        if (!entry->xmlElement() || name(entry->xmlElement()) != u"server")
            continue;
        // An unchanged existing account is left alone, so its local file is not rewritten. A new
        // account has no server copy to fall back on and is written even if its XML was never
        // touched.
        if (entry->guiDavObject() && entry->currentXmlString() == entry->originalXmlString())
            continue;
        // Cancel keeps check-outs but sends nothing: an account that was never uploaded is dropped with the window.
        if (!entry->guiDavObject() && !uploadNewAccounts)
            continue;
        const QString path = local.filePath(entry->connectionName() + QStringLiteral(".emailsync.xml"));
        const Document document = documentWithRoot(*entry->xmlDocument(), entry->xmlElement());
        QString error;
        if (!writeAtomically(*document, path, &error))
            return fail(tr("Error in save"), tr("VelLox reported:\n\n%1").arg(error));
        if (entry->guiDavObject())
            continue;
        // A new account: its user folder, made when missing, then the upload.
        const QString user = entry->connectionName().section(u'/', 0, 0);
        // The match ignores case, so an existing folder "Alice" serves the account "alice/work"
        // and no second folder is requested. It is a function because the search is repeated after
        // a folder has been created.
        const auto findFolder = [this, &user]() -> Gui::GuiDavFolderPtr {
            for (const Gui::GuiDavFolderPtr& folder : m_emailSyncFolder->folders())
                if (folder->baseName().compare(user, Qt::CaseInsensitive) == 0)
                    return folder;
            return nullptr;
        };
        Gui::GuiDavFolderPtr folder = findFolder();
        if (!folder) {
            auto task = DavClient::MakeCollectionTask::create(m_connection->client(), m_emailSyncFolder->davFolder(),
                                                              user.toStdString());
            Gui::SingleTaskProcessor::runWithTask(task, *m_connection);
            // Both waits are needed before searching again: the first for the creation itself, the
            // second for the folder's list of children, in which the new folder must appear to be
            // found. The result is judged by that list rather than by the task.
            if (!m_connection->nonBlockingWaitAllWithWarnAfter(0) || !m_connection->ensureChildUpdate(m_emailSyncFolder))
                return fail(tr("Unable to create folder"),
                            tr("You stopped waiting for the server: the folder of %1 may not have been made, so "
                               "the account was not sent.")
                                .arg(user));
            folder = findFolder();
        }
        if (!folder)
            return fail(tr("Unable to create folder"), tr("The folder of %1 could not be created.").arg(user));
        auto put = std::make_shared<Gui::PutProcessor>(*m_connection);
        bool uploaded = false;
        bool finished = false;
        QEventLoop waiting;
        // The block writes to local variables by reference, so this method must not return before
        // it has run. The loop below ensures that by leaving only once finished is set, whatever
        // made the event loop return.
        put->setOnCompleteBlock([&uploaded, &finished, &waiting](Gui::TaskProcessor& done) {
            uploaded = done.isComplete() && !done.hadError() && !done.wasCancelled();
            finished = true;
            waiting.quit();
        });
        put->startWithFolder(folder, {path}, {}, false);
        // The upload is planned on a thread of its own before anything is queued, and its completion is
        // posted: the connection's queue can be idle before the upload has begun, so its end is waited for.
        while (!finished) {
            // Once the application is quitting a new loop ends at once; events are then served batch by batch.
            if (waiting.exec() < 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (!m_connection->ensureChildUpdate(folder))
            return fail(tr("Error in save"),
                        tr("You stopped waiting for the server: the folder of %1 was not read after the upload of "
                           "%2, so the save stopped there.")
                            .arg(user, entry->connectionName()));
        const Gui::GuiDavObjectPtr made = folder->getChild(QFileInfo(path).fileName());
        // The folder as just read outweighs the processor's report: a run that reported an error
        // but whose file is present goes on. Giving the entry its document also keeps a second
        // save, after a later failure, from uploading the same account again.
        if (!uploaded && !made)
            return fail(tr("Error in save"), tr("VelLox reported:\n\n%1").arg(tr("The upload of %1 failed.").arg(entry->connectionName())));
        entry->setGuiDavObject(made);
        if (made)
            m_checkoutsMadeHere.insert(made->url());
        sent << entry;
        // Leaves the local copy readable by its owner and writable by nobody, now that the server
        // holds the account.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser);
    }
    // The defaults are compared as bytes in the pretty layout, so a different layout alone would
    // count as a change. They come last, which is why a failure in any account lists a checked-out
    // defaults file as not saved.
    if (isDefaultsCheckedOutToMe() && m_defaults &&
        m_defaults->xmlDocument()->toBytes(XML_Document::Layout::Pretty) != m_defaultsAtRead) {
        QString error;
        if (!writeAtomically(*m_defaults->xmlDocument(), local.filePath(defaultsFileName()), &error))
            return fail(tr("Error in save"), tr("VelLox reported:\n\n%1").arg(error));
    }
    return true;
}

void EmailImportManager::onSave()
{
    // A failed write leaves the window open with its edits, and nothing has been checked in or
    // removed yet.
    if (!flushChanges())
        return;
    // The documents to return: those checked out to this user, whose version did not move meanwhile.
    QList<Gui::GuiDavObjectPtr> documents;
    // Several entries can share a document, so each is collected once, with the defaults first.
    // Handing the same document to the check-in twice is thereby avoided.
    QList<Gui::GuiDavObjectPtr> candidates;
    if (m_defaultsGDD)
        candidates << m_defaultsGDD;
    for (const EmailImportConnectionPtr& entry : marrConnections)
        if (entry->guiDavObject() && entry->guiDavObject() != m_defaultsGDD && !candidates.contains(entry->guiDavObject()))
            candidates << entry->guiDavObject();
    QStringList moved;
    QStringList unread;
    for (const Gui::GuiDavObjectPtr& document : candidates) {
        if (!EmailImportConnection::isCheckedOutToMe(document, m_connection))
            continue;
        // Another process of the same user may have checked it in and out again since.
        const QString known = versionAtRead(document);
        // Without a recorded version there is nothing to compare, and the document goes on to the
        // next test. Otherwise a stopped wait and a moved version each keep only that document out
        // of the check-in; the remaining ones are still returned.
        if (!known.isEmpty()) {
            const std::optional<QString> now = reReadVersion(document);
            if (!now) {
                unread << document->baseName();
                continue;
            }
            if (*now != known) {
                moved << document->baseName();
                continue;
            }
        }
        // Asked a second time because the re-read above waits for the server, and the lock may
        // have been given up elsewhere in the meantime.
        if (!EmailImportConnection::isCheckedOutToMe(document, m_connection))
            continue;
        documents << document;
    }
    if (!unread.isEmpty())
        m_connection->tellStoppedWaiting(
            tr("Error in save"), tr("the versions of these files were not read, so they were not checked in and stay "
                                    "checked out:\n\n%1")
                                     .arg(unread.join(u'\n')));
    if (!moved.isEmpty())
        alert(tr("Version Mismatch"),
              tr("These files were changed on the server since you opened them and stay checked out:\n\n%1")
                  .arg(moved.join(u'\n')),
              {tr("OK")}, QStringLiteral("saveVersionMismatchAlert"));
    // With nothing to return, the save still has to remove marked accounts and close the window,
    // so it counts as a successful check-in. This also applies when files were held back by the
    // two messages above.
    if (documents.isEmpty()) {
        finishSave(documents, true);
        return;
    }
    // The check-in can outlive this call. Answering "No" to the long-wait question leaves it running but ends
    // the save: its end unseen, nothing is removed after it.
    struct Run
    {
        bool ended = false;
        bool checkedIn = false;
        bool waitOver = false;
        bool stopped = false;
    };
    // Shared, because the completion block can run after this method has returned. The flags let
    // exactly one side finish the save: if the run ends during the wait, waitOver is still false
    // and the call at the bottom finishes; if it ends later, the block does. Once stopped is set
    // neither does, so accounts are not removed on an unknown result.
    const auto run = std::make_shared<Run>();
    auto checkin = std::make_shared<Gui::CheckinProcessor>(*m_connection, this);
    checkin->checkInChangedOnly([made = m_checkoutsMadeHere](const Gui::GuiDavObjectPtr& object) {
        return made.contains(object->url());
    });
    // The version history is the user's: it names the window, not a class.
    checkin->setComment(QStringLiteral("Updated in Email Import"));
    checkin->setProperties({});
    checkin->setOnCompleteBlock(
        [run, documents, guard = QPointer<EmailImportManager>(this)](Gui::TaskProcessor& done) {
            run->ended = true;
            run->checkedIn = done.isComplete() && !done.hadError() && !done.wasCancelled();
            if (run->waitOver && !run->stopped && guard)
                guard->finishSave(documents, run->checkedIn);
        });
    checkin->startWithObjects(documents, QString());
    run->stopped = !m_connection->nonBlockingWaitAllWithWarnAfter(0);
    // An idle queue does not mean the completion has been delivered, as it may still be posted.
    // Serving events once lets it arrive before waitOver is set; if it comes even later, the block
    // itself finishes the save.
    QCoreApplication::processEvents();
    run->waitOver = true;
    if (run->stopped) {
        // The names are gathered before the window is closed, so the message can say which
        // accounts the user wanted gone and still has.
        const QStringList marked = markedForRemoval();
        m_connection->tellStoppedWaiting(
            tr("Error in save"),
            marked.isEmpty()
                ? tr("the check-in of the changed files was not seen to end. Files it does not check in stay "
                     "checked out to you.")
                : tr("the check-in of the changed files was not seen to end, so these accounts were not removed:"
                     "\n\n%1\n\nFiles it does not check in stay checked out to you.")
                      .arg(marked.join(u'\n')));
        exitNow();
        return;
    }
    if (run->ended)
        finishSave(documents, run->checkedIn);
}

QStringList EmailImportManager::markedForRemoval() const
{
    QStringList names;
    for (const EmailImportConnectionPtr& entry : accountsToRemove())
        names << entry->connectionName();
    return names;
}

// An account qualifies only with a server document, since removal works on that document.
// markedForRemoval() walks this same list in the same order, and finishSave() depends on the two
// matching index by index.
std::vector<EmailImportConnectionPtr> EmailImportManager::accountsToRemove() const
{
    std::vector<EmailImportConnectionPtr> marked;
    for (const EmailImportConnectionPtr& entry : marrConnections)
        if (entry->xmlElement() && name(entry->xmlElement()) == u"server" && entry->isDeleting() &&
            entry->guiDavObject())
            marked.push_back(entry);
    return marked;
}

void EmailImportManager::finishSave(const QList<Gui::GuiDavObjectPtr>& documents, bool checkedIn)
{
    // A failed check-in ends here with the window open and the marked accounts untouched, so the
    // user can try again. Who holds each document decides its list: of three documents with one
    // still checked out to the user, two are reported as checked in.
    if (!checkedIn) {
        // A run that failed part-way returned some documents: the cache shows which are still out.
        QStringList saved;
        QStringList notSaved;
        for (const Gui::GuiDavObjectPtr& document : documents)
            (EmailImportConnection::isCheckedOutToMe(document, m_connection) ? notSaved : saved)
                << document->baseName();
        alert(tr("Error in save"),
              tr("The changes were written but not all could be returned to the server.\n\nChecked in:\n%1\n\n"
                 "Not checked in:\n%2")
                  .arg(saved.isEmpty() ? tr("(none)") : saved.join(u'\n'), notSaved.join(u'\n')),
              {tr("OK")}, QStringLiteral("saveErrorAlert"));
        return;
    }
    // Only now are marked accounts removed, each by its own document.
    const QStringList marked = markedForRemoval();
    // Taken right after the names, with no event processing in between, so marked[i] is the name
    // of entries[i]. The list is a copy and stays stable while the removals below change the state
    // it came from.
    const std::vector<EmailImportConnectionPtr> entries = accountsToRemove();
    for (qsizetype i = 0; i < marked.size(); ++i) {
        const EmailImportConnectionPtr& entry = entries[std::size_t(i)];
        auto remove = Gui::GuiAction_remove::createWithController(m_controller);
        remove->setObjects({entry->guiDavObject()});
        remove->invoke();
        // Removals run one at a time. If the first of three is not seen to end, mid(1) yields the
        // other two names for the message, and the window still closes after the loop.
        if (!m_connection->nonBlockingWaitAllWithWarnAfter(0)) {
            // The next removal would go out behind one whose end was not seen.
            const QStringList left = marked.mid(i + 1);
            m_connection->tellStoppedWaiting(
                tr("Error in save"),
                left.isEmpty()
                    ? tr("the removal of %1 was not seen to end.").arg(marked[i])
                    : tr("the removal of %1 was not seen to end, so these accounts were not removed:\n\n%2")
                          .arg(marked[i], left.join(u'\n')));
            break;
        }
    }
    exitNow();
}

// Asks up to two questions, first about accounts that exist only in this window, then about files
// checked out to the user. "Return to Edit" is button 0 in both and leaves everything as it was.
void EmailImportManager::onCancel()
{
    int newAccounts = 0;
    for (const EmailImportConnectionPtr& entry : marrConnections)
        if (entry->xmlElement() && name(entry->xmlElement()) == u"server" && !entry->guiDavObject())
            ++newAccounts;
    if (newAccounts > 0) {
        const auto answer =
            alert(tr("New Accounts have not been saved"), tr("%1 new account(s) pending?").arg(newAccounts),
                  {tr("Return to Edit"), tr("Continue with Cancel")}, QStringLiteral("newAccountsAlert"), 0);
        if (answer.button == 0)
            return;
    }
    // Entries backed by the defaults document are skipped in the loop because that document is
    // already counted here. Defaults plus two accounts checked out gives 3, however many entries
    // share the defaults.
    int checkedOut = isDefaultsCheckedOutToMe() ? 1 : 0;
    for (const EmailImportConnectionPtr& entry : marrConnections)
        if (entry->guiDavObject() && entry->guiDavObject() != m_defaultsGDD && entry->isCheckedOutToMe(m_connection))
            ++checkedOut;
    if (checkedOut > 0) {
        const auto answer = alert(tr("Changes pending"), tr("%1 file(s) are checked out?").arg(checkedOut),
                                  {tr("Return to Edit"), tr("Undo changes"), tr("Keep files checked out")},
                                  QStringLiteral("changesPendingAlert"), 0);
        if (answer.button == 0)
            return;
        // Keeping the check-outs means the edits must survive in the local files, so they are
        // written without uploading new accounts. If that write fails the window stays open, as
        // closing it would lose them.
        if (answer.button == 2) {
            if (!flushChanges(false))
                return;
        } else {
            auto undo = std::make_shared<Gui::CancelCheckoutProcessor>(*m_connection);
            undo->setOnCompleteBlock([guard = QPointer<EmailImportManager>(this)](Gui::TaskProcessor&) {
                if (guard)
                    guard->exitNow();
            });
            s_checkoutProcessor = undo;
            undo->startWithObjects({m_emailSyncFolder});
        }
    }
    exitNow();
}

// Leaves editing without a check-out being involved. The selection is applied again at the end so
// the panels show the selected entry instead of the abandoned one.
void EmailImportManager::onCancelAdd()
{
    m_isEditing = false;
    button("cancelButton")->setEnabled(true);
    button("saveAllChangesButton")->setEnabled(!m_readOnly);
    reloadPanelsWhenUnlocked(true);
    onSelectConnection();
}

void EmailImportManager::onUnlock()
{
    checkBox("testOnConfirmButton")->setEnabled(true);
    // The tables may not exist yet. Testing the connection table alone covers the mailbox table
    // too, so the two have to be created together; reloadPanelsWhenUnlocked() relies on the same
    // pairing.
    if (m_connectionTV) {
        m_connectionTV->setEditEnabled(true);
        m_mailboxTV->setEditEnabled(true);
    }
    setButtons();
    reloadPanelsWhenUnlocked(true);
    if (m_connectionTV)
        m_connectionTV->tableView()->setFocus();
}

void EmailImportManager::onHelp()
{
    // The page follows the heading currently on screen, compared as literal text. Renaming or
    // translating either heading without changing these strings would silently open the general
    // page instead.
    const QString heading = m_ui->splitHeading->text();
    std::string_view page = Gui::GotoHelpPage::EmailImportApplication;
    if (heading == u"File-By Definitions")
        page = Gui::GotoHelpPage::EmailFileBy;
    else if (heading == u"Mailbox Patterns")
        page = Gui::GotoHelpPage::EmailMailboxPattern;
    Gui::GotoHelpPage::withPath(m_services, QString::fromUtf8(page.data(), qsizetype(page.size())), QString());
}

// "Unlocked" means browsing: true ends editing and frees the account and mailbox tables, false
// locks them so the selection cannot move away from the entry being edited. Refused check-outs
// call it with true to return the window to browsing.
void EmailImportManager::reloadPanelsWhenUnlocked(bool unlocked)
{
    m_isEditing = !unlocked;
    EmailImportDefaults::setIsEditing(m_isEditing);
    if (unlocked) {
        button("ctEditButton")->setEnabled(true);
        for (const char* name : {"ctUndoButton", "ctConfirmButton", "ctRemoveButton", "eaUndoButton", "eaConfirmButton"})
            button(name)->setEnabled(false);
        button("cancelButton")->setEnabled(true);
        button("saveAllChangesButton")->setEnabled(!m_readOnly);
        m_ui->busyLabel->hide();
    }
    if (!m_connectionTV)
        return;
    for (NSTableViewExController* tv : {m_connectionTV, m_mailboxTV}) {
        tv->setEditEnabled(unlocked);
        tv->setEnabled(unlocked);
    }
    // Selections are noted before the rebuild, which replaces the rows. They are restored by row
    // number, not by identity, so after rows were added or removed the same number can mean
    // another entry. A negative number means nothing was selected.
    const int account = m_connectionTV->selectedRow();
    const int mailbox = m_mailboxTV->selectedRow();
    QTableWidget* rules = table("rulesTable");
    const int rule = rules->currentRow();
    // Every selected rule, not only the current one: a delete started from here takes them all.
    QList<int> selectedRules;
    for (const QModelIndex& index : rules->selectionModel()->selectedRows())
        selectedRules << index.row();
    rebuildConnectionTVData();
    if (account >= 0)
        m_connectionTV->selectRow(account);
    refresh();
    m_mailboxTV->reloadData();
    if (mailbox >= 0)
        m_mailboxTV->selectRow(mailbox);
    // The rules are read again from the document: a rule just added is listed (a standard rule set has no
    // mailbox row, and the list kept from the selection holds only the rules there were).
    if (mailbox >= 0 || (m_selectedEIC && m_selectedEIC->connectionType() == u"stdrule"))
        refreshFolder({});
    // The refresh of a rule set selects its first rule: the rules chosen before are chosen again.
    if (rule >= 0 && rule < rules->rowCount())
        rules->selectRow(rule);
    // selectRow() replaces the selection, so the other rows are added afterwards with the Select
    // flag. With rules 1, 2 and 4 selected and 2 current, row 2 is chosen first and then 1 and 4
    // are added. Rows beyond the new count are dropped.
    for (const int row : selectedRules)
        if (row != rule && row < rules->rowCount())
            rules->selectionModel()->select(rules->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// ---- the sliding right-hand pane -------------------------------------------------------------------------

bool EmailImportManager::bringInRHviewStep()
{
    // The pane stops growing once it has reached both a third of the width and 201 pixels: at a
    // width of 900 the limit is 300, at 450 the third is only 150 and 201 decides. The size is
    // applied before the position advances, so the position that meets the limit is itself not
    // applied.
    const int w = m_splitView->width();
    if (m_splitPos >= w / 3 && m_splitPos >= 201)
        return false;
    m_splitView->setSizes({w - m_splitPos, m_splitPos});
    m_splitPos += paneStep(w);
    return true;
}

bool EmailImportManager::hideRHviewStep()
{
    const int w = m_splitView->width();
    // A negative position marks the end of the slide and is reset to 0, where the next opening
    // starts. Zero itself is still applied, which gives the left side the full width.
    if (m_splitPos < 0) {
        m_splitPos = 0;
        return false;
    }
    m_splitView->setSizes({w - m_splitPos, m_splitPos});
    m_splitPos -= paneStep(w);
    return true;
}

void EmailImportManager::bringInRHview()
{
    // Each step is queued with a zero timer instead of looping, so the event loop can repaint
    // between steps. Passing this as context drops a pending step if the window is destroyed.
    if (bringInRHviewStep())
        QTimer::singleShot(0, this, [this] { bringInRHview(); });
}

void EmailImportManager::hideRHview()
{
    if (hideRHviewStep())
        QTimer::singleShot(0, this, [this] { hideRHview(); });
}

} // namespace VelLox::App
