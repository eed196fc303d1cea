/*
 * Turns a list of server objects into move and remove tasks, settles name clashes with the user on
 * the way, and starts the run only when the whole list has been planned. startWithObjects fixes
 * the mode and hands each object to restoreFromTrash or planMove, which queue their tasks through
 * addMove and addRemove. Objects bound for a trash folder that is not cached yet wait in a second
 * list and are planned after the confirmation. Remembered answers, the processed count and the
 * flag for a question already asked are members shared by these steps. A false from a planning
 * step ends startWithObjects before startTask.
 */
#include "app/transfers/MoveTaskProcessor.h"

#include "app/commands/CommandSupport.h"
#include "davclient/tasks/MoveTask.h"
#include "davclient/tasks/RemoveTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/Alerts.h"

#include <QObject>

#include <tuple>
#include <utility>

namespace VelLox::Gui {

namespace {

using Answer = MoveTaskProcessor::Answer;

// One button of a question with the answer it stands for. Its place in the list is the button
// index the alert gives back.
struct Choice
{
    QString title;
    Answer answer;
};

// Shows the question with its choices; the answer and whether the box (when shown) was ticked.
std::pair<Answer, bool> choose(const Platform::Services& services, const QString& title, const QString& text,
                               const QList<Choice>& choices, const QString& checkBox, bool checked,
                               const QString& objectName)
{
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = title;
    request.message = text;
    request.checkBoxText = checkBox;
    request.checkBoxChecked = checked;
    request.objectName = objectName;
    for (const Choice& choice : choices)
        request.buttons << choice.title;
    const Platform::AlertAnswer answer = services.alerts->run(request);
    // An index outside the list counts as the first choice, so the list must not be empty and its
    // order matters: with three choices, 2 gives the third, while -1 or 3 gives the first.
    const int button = answer.button >= 0 && answer.button < choices.size() ? answer.button : 0;
    // Without a check box the second value is false, even when the caller passed `checked` as
    // true.
    return {choices[button].answer, !checkBox.isEmpty() && answer.checked};
}

} // namespace

MoveTaskProcessor::MoveTaskProcessor(GuiDavClient& client) : TaskProcessor(client) {}

MoveTaskProcessor::Mode MoveTaskProcessor::modeFor(const GuiDavObjectPtr& first, const GuiDavFolderPtr& destFolder)
{
    // The trash test comes before the destination test: an object from the trash is restored even
    // though a destination is given. Only the first object is looked at, and its mode is then used
    // for the whole list.
    if (first && first->isInTrashHierarchy())
        return Mode::Restore;
    return destFolder ? Mode::Move : Mode::Trash;
}

QString MoveTaskProcessor::answerName(Answer answer)
{
    // With no default case a compiler can warn when an enumerator is added but not named here. A
    // value outside the enum gives an empty string. The names are used for the log only.
    switch (answer) {
    case Answer::NotSet:
        return QStringLiteral("NOT_SET");
    case Answer::Skip:
        return QStringLiteral("SKIP");
    case Answer::Overwrite:
        return QStringLiteral("OVERWRITE");
    case Answer::MoreOptions:
        return QStringLiteral("MORE_OPTIONS");
    case Answer::Cancel:
        return QStringLiteral("CANCEL");
    case Answer::ForceDelete:
        return QStringLiteral("FORCE_DELETE");
    case Answer::Rename:
        return QStringLiteral("RENAME");
    }
    return {};
}

GuiDavObjectPtr MoveTaskProcessor::drillIn(const GuiDavObjectPtr& folder, const QString& name)
{
    return CommandSupport::childNamed(folder, name);
}

bool MoveTaskProcessor::startWithObjects(const QList<GuiDavObjectPtr>& objects, const GuiDavFolderPtr& destFolder)
{
    NorvikLog(3, "MoveProcessor:start");
    GuiDavClient* client = davClient();
    if (objects.isEmpty() || !client)
        return false;
    // The mode and the protocol version must be set before the loop: planMove and askAboutClash
    // read both members rather than taking them as parameters.
    m_mode = modeFor(objects.front(), destFolder);
    setupTaskWithTitle(QObject::tr("Moving files"));
    m_protocol = client->protocolVersion();
    QList<GuiDavObjectPtr> moving;
    // Objects whose mirrored trash folder is still to be made: made only once the move is confirmed.
    QList<GuiDavObjectPtr> pending;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const GuiDavObjectPtr& object = objects[i];
        // Decides whether a clash question offers to apply its answer to all, which has no use on
        // the last object. The pending objects are counted separately in their own loop below.
        const bool isLast = i == objects.size() - 1;
        GuiDavFolderPtr destination = destFolder;
        if (m_mode == Mode::Trash) {
            const GuiDavObjectPtr mirrored = trashFolderFor(object);
            destination = mirrored ? mirrored->asCollection() : nullptr;
            // With a maker set, a missing folder is not a failure yet: the object is put off and
            // nothing is made on the server here. Without one, the object is listed as missing at
            // once and stays where it is.
            if (!destination && m_makeTrashFolder) {
                pending << object;
                continue;
            }
            if (!destination) {
                NorvikLog(7, "MoveProcessor: no trash folder cached for {}", object->decodedPath());
                m_missingTrashFolders << object->decodedPath();
                continue;
            }
        }
        if (m_mode == Mode::Restore) {
            // Counted before the outcome is known, so a restore the user skips still counts as
            // processed and the run is started all the same.
            ++m_processed;
            if (!restoreFromTrash(object, destination, m_restoreAnswer))
                return false;
            continue;
        }
        if (!planMove(object, destination, isLast, moving))
            return false;
    }
    if (!pending.isEmpty()) {
        // A clash question already answered in the first loop stands in for this confirmation.
        // Otherwise the question covers both lists: two planned moves and one pending object are
        // asked about as 3 files/folders.
        if (!m_asked && !m_confirmed && !confirmTrash(services(), moving + pending))
            return false;
        // Keeps the check before startTask from asking the same question a second time.
        m_confirmed = true;
        for (qsizetype i = 0; i < pending.size(); ++i) {
            const GuiDavObjectPtr& object = pending[i];
            const QString error = m_makeTrashFolder(object);
            // The maker returns only an error text, so the folder is looked up in the cache again.
            // It therefore has to be cached by the time the maker returns; if it is not, the
            // object is reported as missing even without an error.
            const GuiDavObjectPtr mirrored = error.isEmpty() ? trashFolderFor(object) : nullptr;
            if (!mirrored || !mirrored->isCollection()) {
                NorvikLog(7, "MoveProcessor: no trash folder for {}", object->decodedPath());
                m_missingTrashFolders << object->decodedPath();
                // Several objects can fail for the same reason; each distinct reason is kept once
                // for the report.
                if (!error.isEmpty() && !m_trashFolderErrors.contains(error))
                    m_trashFolderErrors << error;
                continue;
            }
            // Clashes in the folders just made available are settled here, after the confirmation,
            // so a Cancel can still end the run at this point.
            if (!planMove(object, mirrored->asCollection(), i == pending.size() - 1, moving))
                return false;
        }
    }
    // Both loops are done, so no folder is still to be made and the second argument is 0. This
    // runs before the confirmation below so that the user is not asked about a move with nothing
    // in it.
    if (!reportMissingTrashFolders(objects.size(), 0))
        return false;
    // `moving` cannot be empty when the question is put: something was processed, and without a
    // clash question that can only have been a planned move.
    if (m_mode == Mode::Trash && !m_asked && !m_confirmed && !confirmTrash(services(), moving))
        return false;
    // Tasks added so far only start here, which is why each cancelled or refused step above
    // returns first.
    startTask();
    NorvikLog(3, "MoveTaskProcessor complete");
    return true;
}

bool MoveTaskProcessor::planMove(const GuiDavObjectPtr& object, const GuiDavFolderPtr& destination,
                                 bool isLast, QList<GuiDavObjectPtr>& moving)
{
    // The lookup uses the cached children, so `existing` is what the cache knows and not a fresh
    // answer from the server.
    const GuiDavObjectPtr existing = drillIn(destination, object->baseName());
    if (existing && existing->isDavObject(object.get())) {
        // Already there: replacing its namesake would delete the object itself.
        NorvikLog(7, "MoveProcessor: {} is already in {}", object->baseName(), destination->baseName());
        return true;
    }
    // Overwrite is also the answer when there is no clash. Above protocol 2 no question is asked
    // and no remove is added, even if a namesake is cached: the move task goes out alone.
    Answer answer = Answer::Overwrite;
    if (existing && m_protocol <= 2) {
        // Folders and documents have separate remembered answers, chosen by the kind of the item
        // already there, not of the object being moved. "Apply to all" given for a document thus
        // leaves the next folder clash to be asked.
        Answer& remembered = existing->isCollection() ? m_folderAnswer : m_documentAnswer;
        answer = remembered != Answer::NotSet ? remembered : askAboutClash(object, existing, isLast);
    }
    switch (answer) {
    case Answer::Overwrite:
        // The remove is added ahead of the move, so that the name is given up before the object
        // arrives. On protocol 2 one overwritten namesake makes two tasks: remove the old item,
        // then move the new one.
        if (existing && m_protocol <= 2)
            addRemove(existing);
        addMove(object, destination, QObject::tr("Moving %1"));
        moving << object;
        ++m_processed;
        break;
    // Deletes the object being moved and leaves the one in the trash. It counts as processed but
    // not as moving, since it never reaches the destination.
    case Answer::ForceDelete:
        addRemove(object);
        ++m_processed;
        break;
    case Answer::Cancel:
        NorvikLog(3, "MoveProcessor: cancelled");
        return false;
    // Skip adds no task and is not counted, which is how a run of nothing but skips ends with a
    // processed count of 0.
    default:
        break;
    }
    return true;
}

bool MoveTaskProcessor::reportMissingTrashFolders(qsizetype objectCount, qsizetype stillToMake)
{
    const Platform::Services& platform = services();
    // m_reportedMissing is the number of names already told. With 5 names of which 2 were told,
    // mid(2) lists the last 3.
    if (m_missingTrashFolders.size() > m_reportedMissing) {
        // One report of every object left where it was, and why; the others go on.
        QString text =
            QObject::tr("The trash folder for these items could not be found, so they were left where "
                        "they are:\n\n%1")
                .arg(m_missingTrashFolders.mid(m_reportedMissing).join(QLatin1Char('\n')));
        if (!m_trashFolderErrors.isEmpty())
            text += QStringLiteral("\n\n") + m_trashFolderErrors.join(QLatin1Char('\n'));
        CommandSupport::ask(platform, QObject::tr("Move to Trash"), text, {QObject::tr("OK")},
                            QStringLiteral("trashFolderMissingAlert"));
        m_trashFolderErrors.clear();
        m_reportedMissing = m_missingTrashFolders.size();
    }
    if (m_processed == 0 && stillToMake == 0) {
        // The "skipped" message is only for objects the user skipped or that were already in
        // place. If 3 of 3 objects lacked a trash folder, the report above has said so and no
        // second alert follows.
        if (m_missingTrashFolders.size() < objectCount)
            CommandSupport::ask(platform, QObject::tr("You have skipped all the items. Nothing to move"), {},
                                {QObject::tr("OK")}, QStringLiteral("nothingToMoveAlert"),
                                Platform::AlertStyle::Informational);
        return false;
    }
    return true;
}

bool MoveTaskProcessor::confirmTrash(const Platform::Services& services, const QList<GuiDavObjectPtr>& moving)
{
    // Names what will move: objects left where they were are not counted.
    const QString question =
        moving.size() == 1
            ? QObject::tr("Are you sure you want to move '%1' to trash?").arg(moving.front()->baseName())
            : QObject::tr("Are you sure you want to move %1 files/folders to trash?").arg(moving.size());
    const auto answer = CommandSupport::ask(services, question, {}, {QObject::tr("Yes"), QObject::tr("No")},
                                            QStringLiteral("moveToTrashQuestion"));
    // Only the first button, "Yes", confirms; any other index counts as No.
    return answer.button == 0;
}

GuiDavObjectPtr MoveTaskProcessor::trashFolderFor(const GuiDavObjectPtr& object) const
{
    GuiDavClient* client = davClient();
    GuiDavObjectPtr folder = drillIn(client->root(), QStringLiteral("Trash"));
    folder = drillIn(folder, client->userName());
    // The path below the user's trash folder repeats the object's parent path: parts "a", "b",
    // "c.txt" lose the last one and lead to Trash/<user>/a/b. An object with a single part belongs
    // directly in the user's folder.
    QStringList parts = CommandSupport::pathParts(object);
    if (!parts.isEmpty())
        parts.removeLast();
    for (const QString& part : parts) {
        // Tested before each step down, so a missing folder or a document in the middle of the
        // path gives null instead of a lookup below it.
        if (!folder || !folder->isCollection())
            return nullptr;
        folder = drillIn(folder, part);
    }
    return folder && folder->isCollection() ? folder : nullptr;
}

MoveTaskProcessor::Answer MoveTaskProcessor::askAboutClash(const GuiDavObjectPtr& object,
                                                           const GuiDavObjectPtr& existing, bool isLast)
{
    // Set for each clash question, whatever the answer; startWithObjects then leaves out the
    // general trash confirmation.
    m_asked = true;
    const bool isFolder = existing->isCollection();
    const QString kind = isFolder ? QStringLiteral("Folder") : QStringLiteral("Document");
    const QString name = object->baseName();
    const QString applyToAll = QStringLiteral("Apply to all ?");
    std::pair<Answer, bool> first;
    // Plain moves offer no way to overwrite, so Skip is the only answer that can be remembered in
    // this mode.
    if (m_mode == Mode::Move) {
        first = choose(services(), QStringLiteral("Warning"),
                       QStringLiteral("%1: \"%2\" already exists. You may not overwrite it").arg(kind, name),
                       {{QStringLiteral("Skip"), Answer::Skip}, {QStringLiteral("Cancel"), Answer::Cancel}},
                       isLast ? QString() : applyToAll, false, QStringLiteral("moveClashQuestion"));
    } else if (!isFolder) {
        first = choose(services(), QStringLiteral("Warning"),
                       QStringLiteral("%1 \"%2\" already exists in Trash. ").arg(kind, name) +
                           QStringLiteral("Choose \"Continue\" to overwrite or \"More Options\" if you are not "
                                          "sure."),
                       {{QStringLiteral("Continue"), Answer::Overwrite},
                        {QStringLiteral("More Options"), Answer::MoreOptions},
                        {QStringLiteral("Cancel"), Answer::Cancel}},
                       isLast ? QString() : applyToAll, false, QStringLiteral("trashClashQuestion"));
    } else {
        first = choose(services(), QStringLiteral("Warning"),
                       QStringLiteral("%1 \"%2\" already exists in Trash. ").arg(kind, name),
                       {{QStringLiteral("More Options"), Answer::MoreOptions},
                        {QStringLiteral("Cancel"), Answer::Cancel}},
                       QString(), false, QStringLiteral("trashClashQuestion"));
    }
    std::pair<Answer, bool> last = first;
    if (first.first == Answer::MoreOptions) {
        const QString item = isFolder ? QStringLiteral("folder") : QStringLiteral("file");
        // For the last object Skip is offered only if an earlier one was processed; otherwise
        // skipping would leave an empty run.
        const bool offerSkip = !isLast || m_processed > 0;
        QString text = QStringLiteral("You already have a %1 in trash with this name. VelLox cannot keep both "
                                      "%1s in trash. If you proceed one of the %1s must be permanently "
                                      "deleted.\n\nTo permanently delete the %1 that is already in trash choose "
                                      "\"Overwrite\".\n\nTo permanently delete the %1 you are attempting to add "
                                      "to trash choose \"Delete\".")
                           .arg(item);
        QList<Choice> choices = {{QStringLiteral("Cancel"), Answer::Cancel},
                                 {QStringLiteral("Delete"), Answer::ForceDelete},
                                 {QStringLiteral("Overwrite"), Answer::Overwrite}};
        if (offerSkip) {
            text += QStringLiteral("\n\nTo Exclude this %1 from the move press \"Skip\"").arg(item);
            choices.append({QStringLiteral("Skip"), Answer::Skip});
        }
        text += QStringLiteral("\n\nIf you are unsure choose \"Cancel\"");
        const QString box = isLast ? QString()
                            : isFolder ? QStringLiteral("Apply to all folders already in trash?")
                                       : QStringLiteral("Apply to all files already in trash?");
        // A tick made in the first question is carried over for files. The folder question has no
        // box, so its second question starts unticked.
        last = choose(services(), QStringLiteral("Warning"), text, choices, box, !isFolder && first.second,
                      QStringLiteral("trashMoreOptionsQuestion"));
    }
    // Cancel ends the run and is not remembered. MoreOptions cannot be stored either, as the
    // second question has replaced it by now.
    if (!isLast && last.second && last.first != Answer::Cancel)
        (isFolder ? m_folderAnswer : m_documentAnswer) = last.first;
    NorvikLog(3, "MoveProcessor: {} for {}", answerName(last.first), name);
    return last.first;
}

bool MoveTaskProcessor::restoreFromTrash(const GuiDavObjectPtr& object, const GuiDavFolderPtr& destFolder,
                                         Answer& applyToAll)
{
    GuiDavClient* client = davClient();
    // "No" to waiting for a read stops the restore: what the cache held is no answer.
    const auto stopped = [client](const GuiDavObjectPtr& folder) {
        client->tellStoppedWaiting(
            QObject::tr("Put Back"),
            QObject::tr("the folder \"%1\" was not read, so nothing was restored.").arg(folder->baseName()));
        return false;
    };
    // The cache may be behind the server both ways: a name taken since the folder was read would make the
    // server refuse the move, one freed since would be called taken. The folder is read again once a run.
    const QString folderPath = destFolder->path();
    // Keyed by path, so several objects restored into one folder cause a single forced read. The
    // path is recorded only after the read succeeded.
    if (!m_readDestinations.contains(folderPath)) {
        if (!client->ensureForcedChildUpdate(destFolder))
            return stopped(destFolder);
        m_readDestinations.insert(folderPath);
    }
    const QString name = object->baseName();
    // Not used after the recursive calls below: they add entries to the same hash, which may move
    // its values and leave this reference dangling.
    QStringList& claimed = m_claimedNames[folderPath];
    const GuiDavObjectPtr existing = drillIn(destFolder, name);
    // Claimed names cover moves that are planned but not yet run. When two trashed objects named
    // "x.txt" go to one folder, the cache shows no clash for the second, but the first has claimed
    // the name, so the second is asked about.
    if (!existing && !claimed.contains(name, Qt::CaseInsensitive)) {
        addMove(object, destFolder, QObject::tr("Restoring %1"));
        claimed << name;
        return true;
    }
    if (existing && existing->isCollection() && object->isCollection()) {
        // Merged child by child; the trashed folder itself stays in the trash.
        if (!client->ensureChildUpdate(object))
            return stopped(object);
        // The existing folder becomes the destination for the children, so it gets its own forced
        // read and its own claimed names on the first child. An empty trashed folder adds no task.
        const GuiDavFolderPtr into = existing->asCollection();
        for (const GuiDavObjectPtr& child : CommandSupport::childrenOf(object).all())
            if (!restoreFromTrash(child, into, applyToAll))
                return false;
        return true;
    }
    // The item already there is never touched: the object stays in the trash or comes back beside it.
    const QString freeName = CommandSupport::freeName(destFolder, name, object->isCollection(), claimed);
    // `applyToAll` is the same variable through the whole recursion, so an answer ticked deep
    // inside a merged folder also settles later clashes elsewhere in the run.
    Answer answer = applyToAll;
    if (answer == Answer::NotSet) {
        bool checked = false;
        std::tie(answer, checked) =
            choose(services(), QStringLiteral("Destination Already Exists"),
                   QStringLiteral("Object: \"%1\" already exists. You may not overwrite it").arg(name),
                   {{QStringLiteral("Cancel"), Answer::Cancel},
                    {QStringLiteral("Skip"), Answer::Skip},
                    {QObject::tr("Restore as \"%1\"").arg(freeName), Answer::Rename}},
                   QStringLiteral("Apply to all ?"), false, QStringLiteral("restoreClashQuestion"));
        NorvikLog(3, "MoveProcessor: {} for {}", answerName(answer), name);
        // Returns before the tick is looked at, so Cancel is never remembered. The false travels
        // up through the merged folders and ends the planning.
        if (answer == Answer::Cancel)
            return false;
        if (checked)
            applyToAll = answer;
    }
    // The free name is worked out for each object, so a remembered Rename still gives each its own
    // name. Claiming it keeps the next clash from choosing it again. Skip falls through without a
    // task.
    if (answer == Answer::Rename) {
        addMove(object, destFolder, QObject::tr("Restoring %1"), freeName);
        claimed << freeName;
    }
    return true;
}

void MoveTaskProcessor::addMove(const GuiDavObjectPtr& object, const GuiDavFolderPtr& destination,
                                const QString& format, const QString& newName)
{
    // An empty `newName` keeps the object's name; only the restore under a free name passes one.
    // The description shows the object's present name in both cases.
    const auto client = davClient()->client();
    const auto from = object->davObject();
    const auto into = destination->davFolder();
    CommandSupport::addDescribedTask(*this,
                                     newName.isEmpty()
                                         ? DavClient::MoveTask::create(client, from, into)
                                         : DavClient::MoveTask::createUnderName(client, from, into,
                                                                                newName.toStdString()),
                                     format.arg(object->baseName()), 1.0);
}

void MoveTaskProcessor::addRemove(const GuiDavObjectPtr& object)
{
    // Serves both sides of a clash: the item already at the destination for Overwrite, the object
    // itself for ForceDelete.
    CommandSupport::addDescribedTask(*this, DavClient::RemoveTask::create(davClient()->client(), object->davObject()),
                 QObject::tr("Deleting %1").arg(object->baseName()), 1.0);
}

} // namespace VelLox::Gui
