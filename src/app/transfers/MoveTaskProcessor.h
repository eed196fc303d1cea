#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/TaskProcessor.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace VelLox::Gui {

// Moves server objects in one run of the progress sheet, in three modes fixed by the first object and the
// destination: restore (the first object lies in the trash), to the trash (no destination: each object
// into the folder of the user's trash that mirrors its parent path, which the caller has made and read),
// or move (into the destination). Before starting it settles same-named items of the destination (letter
// case ignored) with the user, for servers of protocol 2 or less, and confirms a move to the trash. All
// planning and questions run on the main thread inside startWithObjects; the tasks run on the job queue.
// Made with std::make_shared; one run per processor.
class MoveTaskProcessor : public TaskProcessor
{
public:
    enum class Mode { Move, Trash, Restore };
    // The user's answer to a clash, standing for the rest of the run once applied to all.
    enum class Answer { NotSet, Skip, Overwrite, MoreOptions, Cancel, ForceDelete, Rename };

    explicit MoveTaskProcessor(GuiDavClient& client);

    // `objects` is not empty; `destFolder` null moves to the trash. True when the run was started; false
    // when the user cancelled, nothing was left to move or the move to the trash was not confirmed (then
    // the completion is never called).
    bool startWithObjects(const QList<GuiDavObjectPtr>& objects, const GuiDavFolderPtr& destFolder);
    // Adds the tasks that restore one trashed object into `destFolder`; a same-named folder is merged into
    // child by child, another same-named item is left alone and the object skipped or restored under a free
    // name as the user answers. False: the user cancelled the run, or stopped waiting for a folder's read.
    bool restoreFromTrash(const GuiDavObjectPtr& object, const GuiDavFolderPtr& destFolder,
                          Answer& applyToAll);
    // The cached child of `folder` named `name` (letter case ignored); nothing is read from the server.
    static GuiDavObjectPtr drillIn(const GuiDavObjectPtr& folder, const QString& name);
    static Mode modeFor(const GuiDavObjectPtr& first, const GuiDavFolderPtr& destFolder);
    static QString answerName(Answer answer);
    // "Are you sure you want to move ... to trash?": true for Yes. Asked before anything is made on the
    // server for the move; a processor told so with `setConfirmed` does not ask again.
    static bool confirmTrash(const Platform::Services& services, const QList<GuiDavObjectPtr>& moving);
    void setConfirmed(bool confirmed) { m_confirmed = confirmed; }

    // The names of trash-mode objects left where they were because their mirrored trash folder is not
    // cached, after startWithObjects.
    const QStringList& missingTrashFolders() const { return m_missingTrashFolders; }
    // Why trash folders could not be made, told in the one report of the objects left where they were.
    void setTrashFolderErrors(const QStringList& errors) { m_trashFolderErrors = errors; }
    // Makes the mirrored trash folder of an object; the reason when it could not. Set, the folders
    // missing from the cache are made only after the move was confirmed, so No leaves the trash as it was.
    using TrashFolderMaker = std::function<QString(const GuiDavObjectPtr&)>;
    void setTrashFolderMaker(TrashFolderMaker maker) { m_makeTrashFolder = std::move(maker); }

private:
    // The mirrored folder of the object under the user's trash; null when a step is not cached.
    GuiDavObjectPtr trashFolderFor(const GuiDavObjectPtr& object) const;
    // Move and trash modes: the clash questions for an existing child; NotSet never comes back.
    Answer askAboutClash(const GuiDavObjectPtr& object, const GuiDavObjectPtr& existing, bool isLast);
    // Move and trash modes: settles a clash in `destination` and adds the tasks; false: the user cancelled.
    bool planMove(const GuiDavObjectPtr& object, const GuiDavFolderPtr& destination, bool isLast,
                  QList<GuiDavObjectPtr>& moving);
    // Reports the objects left where they were since the last report; false when nothing is left to move
    // and no trash folder is still to be made.
    bool reportMissingTrashFolders(qsizetype objectCount, qsizetype stillToMake);
    void addMove(const GuiDavObjectPtr& object, const GuiDavFolderPtr& destination, const QString& format,
                 const QString& newName = {});
    void addRemove(const GuiDavObjectPtr& object);

    Mode m_mode = Mode::Move;
    unsigned m_protocol = 0;
    Answer m_folderAnswer = Answer::NotSet;
    Answer m_documentAnswer = Answer::NotSet;
    Answer m_restoreAnswer = Answer::NotSet;
    int m_processed = 0;
    bool m_asked = false;
    bool m_confirmed = false;
    QStringList m_missingTrashFolders;
    QStringList m_trashFolderErrors;
    qsizetype m_reportedMissing = 0;
    TrashFolderMaker m_makeTrashFolder;
    // Restore mode: the folders read in this run, and the names this run's tasks will give in each (by
    // folder path), so that two restores never aim at one name.
    QSet<QString> m_readDestinations;
    QHash<QString, QStringList> m_claimedNames;
};

} // namespace VelLox::Gui
