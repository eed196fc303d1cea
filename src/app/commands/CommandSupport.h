#pragma once

#include "guilib/model/GuiDavObject.h"
#include "platform/Alerts.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::DavClient {
class MonitoredTask;
}

namespace VelLox::Gui {

class GuiActionController;
class TaskProcessor;
class GuiDavClient;
class ProgressMonitor;

namespace CommandSupport {

// The window's "a command is running" mark for one run. Cleared through the controller that set it, or, when
// that pane or tab has gone meanwhile, through its main window: a mark left set keeps links from opening for
// the rest of the session. Main thread.
class CurrentActionMark
{
public:
    void set(GuiActionController* acting);
    void clear();

private:
    QPointer<GuiActionController> m_acting;
    QPointer<QWidget> m_window;
    bool m_set = false;
};

// A folder's cached children as they were at one moment: the lists are copied under the tree's root mutex,
// then the folder's own, so that a caller walks a copy while the job-queue worker refreshes the folder.
struct ChildSnapshot
{
    QList<GuiDavFolderPtr> folders;
    QList<GuiDavDocumentPtr> documents;
    // Folders first, then documents: the cache's own order.
    QList<GuiDavObjectPtr> all() const;
};
ChildSnapshot childrenOf(const GuiDavObjectPtr& folder);

// Who holds which files, one sentence a holder: "admin2 has checked out Branch.xml and Status.xml." An
// unknown holder is "Another user".
QString holdersOf(const QMap<QString, QStringList>& filesByHolder);

// "2 folders and 1 document": the counts with their nouns, a part left out when it is none.
QString folderAndDocumentCount(qsizetype folders, qsizetype documents);

// The first cached child whose base name equals `name` without regard to case; null when there is none or
// `folder` is not a folder. No server request.
GuiDavObjectPtr childNamed(const GuiDavObjectPtr& folder, const QString& name);

// `name` with " 2", " 3"... put before its extension (a folder's name has none), the first that no cached
// child of `folder` nor `alsoTaken` holds, letter case ignored. No server request.
QString freeName(const GuiDavObjectPtr& folder, const QString& name, bool isFolder,
                 const QStringList& alsoTaken);

// The object's server path split at "/", empty parts dropped, each part percent-decoded.
QStringList pathParts(const GuiDavObjectPtr& object);

// The controller's progress sheet, which the controller owns; null when it has none.
std::shared_ptr<ProgressMonitor> progressSheet(GuiActionController* controller);

// A failed step of a command's preparation; its text is shown to the user.
class StepError : public std::runtime_error
{
public:
    explicit StepError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The cached child of `folder` named `name` (letter case ignored). When there is none, a folder of that
// name is made on the server and the call waits for the job queue while serving events, then answers
// null: a second call finds the new folder. "No" to that wait throws StepError.
GuiDavObjectPtr drillIn(GuiDavClient& client, const GuiDavObjectPtr& folder, const QString& name);
// Reads the folder's children, waiting while serving events; after "No" to going on waiting throws StepError
// saying that the folder was not read and, in `consequence` (a clause after "so"), what was not done.
void readOrStop(GuiDavClient& client, const GuiDavObjectPtr& folder, const QString& consequence);
// drillIn twice; the folder found, its children read. Throws StepError with `missing` when there is none
// and with `notFolder` when the child is not a folder.
GuiDavFolderPtr findOrCreateFolder(GuiDavClient& client, const GuiDavObjectPtr& folder, const QString& name,
                                   const QString& missing, const QString& notFolder);

// Gives the task its description and progress range, logs it and adds it to the processor's run.
void addDescribedTask(TaskProcessor& processor, const std::shared_ptr<DavClient::MonitoredTask>& task,
                      const QString& description, double range);

// An application-modal alert. `escapeButton`: the answer of Escape and the close button (-1: the one titled
// "Cancel", else "No").
Platform::AlertAnswer ask(const Platform::Services& services, const QString& title, const QString& message,
                          const QStringList& buttons, const QString& objectName,
                          Platform::AlertStyle style = Platform::AlertStyle::Warning, int escapeButton = -1);

} // namespace CommandSupport
} // namespace VelLox::Gui
