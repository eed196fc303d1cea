#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/TaskProcessor.h"
#include "guilib/transfer/PlannedMkColTask.h"
#include "guilib/transfer/PlannedPutTask.h"
#include "guilib/transfer/PutProcessorDelegate.h"

#include "davlib/PropPatchProperties.h"

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace VelLox::Gui {

// Uploads local files and folders into a server folder. The walk of the local items runs on a planning
// thread of its own, which holds the processor until it hands the plan to the main thread; the tasks are
// made, and the pre-upload scripts run, on the main thread. Cancel during planning is a flag the walk
// reads between items, never a join: the planning thread may be waiting for the main thread. The
// completion runs exactly once on every road (also after a cancel, "Nothing to Add" and the missing
// write permission). Made with std::make_shared.
class PutProcessorBase : public TaskProcessor
{
public:
    // `delegate`: the concrete processor itself.
    PutProcessorBase(GuiDavClient& client, PutProcessorDelegate& delegate);
    ~PutProcessorBase() override;

    // Main thread: the whole upload.
    void startWithFolder(const GuiDavFolderPtr& folder, const QStringList& files,
                         const Properties::PropPatchProperties& properties, bool cleanup);
    void cancelTask() override;
    // True from the start of the planning walk until its result has reached the main thread.
    bool isPlanning() const { return m_planning; }

    const GuiDavFolderPtr& destinationFolder() const { return m_destinationFolder; }
    Properties::PropPatchProperties properties() const { return m_properties; }
    bool cleanup() const { return m_cleanup; }
    std::int64_t totalFiles() const { return m_totalFiles; }
    std::int64_t countFiles() const { return m_countFiles; }
    // Main thread, after planning.
    const std::vector<PlannedPutTask>& putTasks() const { return m_putTasks; }
    const std::vector<PlannedMkColTask>& folderTasks() const { return m_folderTasks; }
    // Names left out because another item of the same folder has the same name but for letter case.
    const QStringList& caseCollisions() const { return m_caseCollisions; }
    // Items the walk left out, each "path: why", in the order met; told to the user when the run ends.
    const QStringList& skippedItems() const { return m_skipped; }
    // Main thread, once the tasks are made: the local files this run sends, in order, after the pre-upload
    // scripts (which may rename a file or make it several). Each run its own: two uploads at once never
    // see each other's.
    QStringList sentFiles() const;
    // The text that tells them, at most `s_listedSkipped` lines.
    static QString skippedText(const QStringList& skipped);
    static constexpr int s_listedSkipped = 15;

    // Planning thread.
    void prepareWithFolder(const GuiDavFolderPtr& folder, const QStringList& files);
    bool planningCancelled() const { return m_planningCancelled; }

protected:
    // Planning thread.
    void addItemtoFolder(const GuiDavFolderPtr& folder, const FileName& relativePath,
                         const FileName& filename);
    void addPlannedFolderTask(const FileName& relativePath, const QString& basename);
    void addPlannedPutTask(const FileName& relativePath, const FileName& filename);
    bool isUploadedPackage(const QString& path) const;

    // Main thread.
    void onFinishPrepare();
    // Takes the plan the planning thread left.
    void takePlan();
    void createTasks();
    void ensureFolderExists(const GuiDavFolderPtr& folder);
    void addMkFolderTask(const GuiDavFolderPtr& folder, const FileName& relativePath,
                         const QString& basename);
    // The scripts may replace `files` (at first the planned file alone) by the files to upload instead.
    int applyScripts(const GuiDavFolderPtr& folder, const FileName& filename, const FileName& relativePath,
                     Properties::PropPatchProperties& properties, QStringList& files);
    void warnCaseCollisions();
    void runEnded() override;
    // Worker: a file's task that completed has sent it whole.
    void subTaskCompleted(DavClient::MonitoredTask* task) override;
    // The files whose tasks never completed, each "path: why".
    QStringList notSentItems() const;
    // Planning thread.
    void skip(const QString& path, const QString& why);
    void setRunProperties(const Properties::PropPatchProperties& properties, bool cleanup)
    {
        m_properties = properties;
        m_cleanup = cleanup;
    }
    // Starts the planning thread; `then` runs on the main thread once the plan is handed over.
    void startPlanning(const GuiDavFolderPtr& folder, const QStringList& files, std::function<void()> then);
    void setPlanningCancelled() { m_planningCancelled = true; }

private:
    // What the planning thread builds, handed to the main thread under the lock.
    struct Plan
    {
        std::vector<PlannedPutTask> putTasks;
        std::vector<PlannedMkColTask> folderTasks;
        std::vector<FileName> foldersToDelete;
        QStringList caseCollisions;
        QStringList skipped;
    };

    PutProcessorDelegate& m_delegate;
    std::vector<FileName> m_foldersToDelete;
    bool m_cleanup = false;
    GuiDavFolderPtr m_destinationFolder;
    std::atomic<bool> m_planningCancelled{false};
    std::atomic<bool> m_planning{false};
    std::int64_t m_totalFiles = 0;
    std::int64_t m_countFiles = 0;
    std::vector<PlannedPutTask> m_putTasks;
    std::vector<PlannedMkColTask> m_folderTasks;
    QStringList m_caseCollisions;
    QStringList m_skipped;
    Properties::PropPatchProperties m_properties;
    std::mutex m_planMutex;
    // Each file's task, made on the main thread, and those the worker saw complete.
    mutable std::mutex m_sentMutex;
    std::vector<std::pair<const DavClient::MonitoredTask*, QString>> m_fileTasks;
    std::set<const DavClient::MonitoredTask*> m_sentTasks;
    Plan m_plan;
    bool m_suppressPackages = false;
};

} // namespace VelLox::Gui
