#pragma once

#include "app/movecopy/MergeProcessorDelegate.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/TaskProcessor.h"
#include "guilib/tasks/TaskProcessorLog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace VelLox {
class FileName;
namespace DavClient {
class WebDavClient;
}
} // namespace VelLox

namespace VelLox::Gui {

// A move or copy into a folder that already holds items named like the sources. A walk on its own thread
// sets the sources beside the destination: new items are moved or copied whole, a document that differs
// from its namesake becomes new versions of it, an equal one is left alone (a move removes it), a folder
// with a namesake is merged item by item. What each finding becomes is the delegate's (the variant's)
// choice. The walk only reads; before anything is sent the user is told what each source with a namesake
// will become and may cancel. Errors of the run are asked about, or only logged once the user chose so;
// every warning and error of the run goes to a log file of its own, summed up at the end.
//
// Nothing that was not compared counts as unchanged: an unreadable version list, a missing property, a
// folder whose listing could not be read all count as changes, so nothing is removed on a guess.
//
// Threads: start and cancel on the main thread; the walk on its own thread, adding tasks under m_walkMutex;
// the error question holds the job-queue worker through MainThread::runBlocking. Made with
// std::make_shared by a variant; one run per processor.
class MergeProcessorBase : public TaskProcessor
{
public:
    // The answers of the error question, in button order.
    enum class ErrorAnswer { LogFurtherIssues = 0, IgnoreThisFile = 1, Cancel = 2 };
    static constexpr std::int64_t s_refreshAge = 30;

    // `delegate` is the variant itself, `title` its title (the variant is not yet made when this runs).
    MergeProcessorBase(GuiDavClient& client, MergeProcessorDelegate& delegate, const QString& title);
    ~MergeProcessorBase() override;

    // Returns at once; the run starts when the walk has planned it. Cancelled meanwhile, or a planning step
    // failing, the run ends without queuing anything: cancelled, or with an error, never complete.
    void startWithObjects(const QList<GuiDavObjectPtr>& objects, const GuiDavFolderPtr& destFolder);
    // The walk's step for one source; `relPath` leads from the destination to its target folder.
    bool prepareDavObject(const std::shared_ptr<DavClient::DavObject>& object, const FileName& relPath);
    // True when the two documents differ or could not be compared. All versions, pairwise.
    virtual bool haveDocumentsChanged(const std::shared_ptr<DavClient::DavDocument>& document,
                                      const std::shared_ptr<DavClient::DavDocument>& other);
    // Asks how to go on after a failed task; on the job-queue worker, before the failure is decided.
    void showErrorForTask(DavClient::MonitoredTask* task, const DavClient::DavClientException& error);

    void cancelTask() override;

    MergeProcessorDelegate* delegate() const { return m_delegate; }
    const GuiDavFolderPtr& destinationFolder() const { return m_destinationFolder; }
    bool ignoringErrors() const { return m_ignoringErrors; }
    void setIgnoringErrors(bool ignoring) { m_ignoringErrors = ignoring; }
    TaskProcessorLog& processorLog() { return *m_processorLog; }
    // Whether the user cancelled, also while the walk plans.
    bool isCancelled() const { return m_cancelled || wasCancelled(); }
    // The core client the walk works with, taken on the main thread at the start: the walk's thread must
    // not reach the connection, which the main thread may release meanwhile.
    std::shared_ptr<DavClient::WebDavClient> walkClient() const { return m_walkClient; }

protected:
    // Adds a task to the run under the walk's lock (the sheet's cancel reads the run meanwhile).
    void addWalkTask(const std::shared_ptr<DavClient::MonitoredTask>& task, const QString& description = {});
    // Re-reads the document's versions in this walk; false (logged) when they could not be read.
    bool readVersions(const std::shared_ptr<DavClient::DavDocument>& document);
    // Logs a comparison that could not be made; the documents count as changed.
    void logComparisonFailure(const std::shared_ptr<DavClient::DavDocument>& document,
                              const std::shared_ptr<DavClient::DavDocument>& other, const QString& why);
    // The documents' own length and date texts, equal in both.
    bool sameLatest(const std::shared_ptr<DavClient::DavDocument>& document,
                    const std::shared_ptr<DavClient::DavDocument>& other);

    // What the walk found inside a source folder that has a namesake: documents to merge into their
    // namesakes, documents equal to theirs, items new to the destination.
    struct Tally
    {
        int merged = 0;
        int same = 0;
        int added = 0;
    };
    // What will become of a source `name` that has a namesake in `folder`: a document merged into it or
    // left alone as equal, a folder merged into it. Asked about before the run. The namesake is the item
    // there; its name may differ in letter case, as the client does not tell such names apart.
    virtual QString mergedNote(const QString& name, const QString& namesake, const QString& folder) const;
    virtual QString unchangedNote(const QString& name, const QString& namesake, const QString& folder) const;
    QString folderNote(const QString& name, const QString& namesake, const QString& folder,
                       const Tally& tally) const;
    // Whether the run removes the sources it has merged or found equal (a move).
    virtual bool removesSources() const { return false; }
    // The openings of the notes, "\"name\" is already in \"folder\"" and "\"name\" is the same as the
    // document of that name in \"folder\"", naming the namesake where it is spelt otherwise.
    static QString alreadyIn(const QString& name, const QString& namesake, const QString& folder);
    static QString sameAs(const QString& name, const QString& namesake, const QString& folder);

    void subTaskMessage(DavClient::MonitoredTask* task, const QString& message) override;
    void subTaskError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void mainTaskError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void mainTaskCompleted(DavClient::MonitoredTask* task) override;

private:
    void walk(const QList<std::shared_ptr<DavClient::DavObject>>& sources);
    // A source that already lies in its target: nothing is planned for it; a top-level one is named in the
    // question.
    void leaveInPlace(const std::shared_ptr<DavClient::DavObject>& object,
                      const std::shared_ptr<DavClient::DavCollection>& target, const FileName& relPath);
    // Re-reads the folder's listing in this walk; false (logged) when it could not be read.
    bool readChildren(const std::shared_ptr<DavClient::DavCollection>& folder, std::int64_t age);
    void setTaskText(const QString& text);
    void logError(const QString& task, const QString& message);
    // Closes the run log once; with entries its summary follows.
    void finishLog();
    // Tells the user what will become of the sources that met a namesake and asks whether to go on; true
    // when nothing met one. Main thread, before the run starts.
    bool confirmFindings();

    MergeProcessorDelegate* m_delegate;
    GuiDavFolderPtr m_destinationFolder;
    std::unique_ptr<TaskProcessorLog> m_processorLog;
    std::atomic<bool> m_ignoringErrors{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_planningFailed{false};
    std::shared_ptr<DavClient::WebDavClient> m_walkClient;
    std::atomic<bool> m_logFinished{false};
    // From the start until the walk hands over to the main thread; under m_walkMutex.
    bool m_planning = false;
    // The notes of the sources themselves that met a namesake; under m_walkMutex.
    QStringList m_findings;
    // What the walk found below the source folder it walks; the walk's thread only.
    Tally m_tally;
    std::mutex m_walkMutex;
    QString m_title;
};

} // namespace VelLox::Gui
