#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/TaskProcessor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace VelLox::DavClient {
class DavObject;
class MonitoredTask;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class CheckinDialog;

// One run over a selection of server objects: walks the folders, makes the local folders, and asks the
// subclass for the one task each object needs. The walk runs on the main thread before the batch is
// queued; its folder reads wait for the job queue while serving events. Made with std::make_shared.
class MultiObjectProcessor : public TaskProcessor
{
public:
    // A processed object, or, for a check-in, the local path of a new file it uploads.
    using Processed = std::variant<GuiDavObjectPtr, QString>;

    explicit MultiObjectProcessor(GuiDavClient& client);
    ~MultiObjectProcessor() override;

    // The name an object's download takes in a local folder: the server's own bytes as one component, not
    // the shown name (normalised, "/" allowed).
    static QString localNameOf(const GuiDavObject& object);

    void setIncludeFolders(bool include) { m_includeFolders = include; }
    const QList<Processed>& getObjects() const { return m_mopObjects; }

    // Walks the objects and starts the run; without a task the run finishes at once (completion called,
    // no request). `path`: the local folder of every object, empty for each one's own.
    bool startWithObjects(const QList<GuiDavObjectPtr>& objects, const QString& path, const QString& title);
    bool createTasksWithObjects(const QList<GuiDavObjectPtr>& objects, const QString& path,
                                const QString& title);
    // One step of the walk: YES when the object (or, for a folder, its walk) counts as processed.
    bool processDavObject(const GuiDavObjectPtr& object, const QString& folder,
                          bool isParentHierarchyCheckedOutToMe);

    // The server paths of the objects' documents (and folders, when included), depth first.
    // The list stops at a folder whose read the user stopped waiting for: unreadFolder() then names it.
    QStringList expandObjects(const QList<GuiDavObjectPtr>& objects);
    const QString& unreadFolder() const { return m_unreadFolder; }
    QStringList expandObject(const GuiDavObjectPtr& object, int depth);

    // Folders nested deeper than this below an expanded object are not expanded.
    static constexpr int s_maxExpandDepth = 20;

protected:
    // Whether the object is checked out to this connection's user, by the holder's name byte for byte; a
    // check-out without a name is nobody's.
    bool isCheckedOutByName(const DavClient::DavObject& object) const;

    virtual std::shared_ptr<DavClient::MonitoredTask> makeMainTask(const GuiDavObjectPtr& object,
                                                                   const QString& path);
    // The local folder a selected object goes to: `requested`, or its own working folder when empty.
    virtual QString targetFolderOf(const GuiDavObjectPtr& object, const QString& requested) const;
    virtual void addMkdirTask(const QString& folder);
    virtual void addRmdirTask(const QString& folder);
    // The check-in processor's hooks into the walk of a folder: whether the folder's hierarchy is checked
    // out to the user, and the reconciliation of such a folder with its local copy: whether it added a
    // task, nothing when the user cancelled (the step then ends at once).
    virtual bool isCheckinProcessor() const { return false; }
    // The objects of the run are read again: a cut transfer may have changed some of them.
    void runFailed() override;
    virtual std::optional<bool> reconcileFolder(const GuiDavObjectPtr& folder, const QString& localPath);

    bool isParentHierarchyCheckedOutToMe() const { return m_isParentHierarchyCheckedOutToMe; }
    void setParentHierarchyCheckedOutToMe(bool set) { m_isParentHierarchyCheckedOutToMe = set; }
    void addProcessed(Processed item) { m_mopObjects.push_back(std::move(item)); }
    std::shared_ptr<CheckinDialog>& checkinDialog() { return m_dlg; }

private:
    void walkFolder(const GuiDavObjectPtr& folder, const QString& localPath);

    QList<Processed> m_mopObjects;
    std::shared_ptr<CheckinDialog> m_dlg;
    bool m_isParentHierarchyCheckedOutToMe = false;
    bool m_includeFolders = false;
    // The first folder whose read the user stopped waiting for: the walk ends there and nothing is run.
    QString m_unreadFolder;
};

// The walk's step for a core object (a child of a walked folder).
bool processDavObject(MultiObjectProcessor& processor, const std::shared_ptr<DavClient::DavObject>& object,
                      const QString& folder, bool isParentHierarchyCheckedOutToMe);

} // namespace VelLox::Gui
