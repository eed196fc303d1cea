#pragma once

#include "guilib/tasks/TaskProcessorLog.h"
#include "guilib/transfer/PutProcessorBase.h"

#include <functional>
#include <memory>

namespace VelLox::DavClient {
class DavCollection;
}

namespace VelLox::Gui {

// The merging upload: a file whose name exists in the matching server folder is appended to that document
// as a new version (unless unchanged), an existing server folder is reused, and a failing file may be
// skipped and written to the run's "Merge" log instead of ending the run.
class PutOrAppendProcessor : public PutProcessorBase, public PutProcessorDelegate
{
public:
    explicit PutOrAppendProcessor(GuiDavClient& client);
    ~PutOrAppendProcessor() override;

    // Planning only; `onComplete` gets YES on the main thread unless the planning was cancelled.
    void prepareWithFolder(const GuiDavFolderPtr& folder, const QStringList& files,
                           std::function<void(bool)> onComplete);
    // Runs the plan of prepareWithFolder; nothing when it planned nothing.
    void runTasksWithProperties(const Properties::PropPatchProperties& properties, bool cleanup);

    // The files were received from elsewhere (another server's documents, written here by the drop): their
    // size and time say nothing of the destination's namesakes, so none is taken as unchanged. A local
    // file of the same size and second as the server's document is that document's unchanged copy; a
    // document of another server can match both and still differ.
    void setReceivedFiles(bool received) { m_receivedFiles = received; }

    std::size_t taskCount() const { return putTasks().size() + folderTasks().size(); }
    bool ignoringErrors() const { return m_ignoringErrors; }
    TaskProcessorLog& processorLog() { return *m_processorLog; }

    bool shouldProcess(const GuiDavFolderPtr& destination, const FileName& relativePath,
                       const FileName& filename) override;
    void prepareFolder(const GuiDavFolderPtr& destination, const FileName& relativePath,
                       const QString& basename) override;
    void addPutFileTask(const GuiDavFolderPtr& destination, const FileName& relativePath,
                        const FileName& filename, Properties::PropPatchProperties& properties,
                        bool cleanup) override;

    // The age in seconds from which an existing sub-folder's children are read again while planning.
    static constexpr std::int64_t s_childRefreshAge = 30;

protected:
    void subTaskMessage(DavClient::MonitoredTask* task, const QString& message) override;
    void subTaskError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void mainTaskCompleted(DavClient::MonitoredTask* task) override;

private:
    // The server folder at the relative path below the destination, or null.
    std::shared_ptr<DavClient::DavCollection> serverFolder(const GuiDavFolderPtr& destination,
                                                           const FileName& relativePath) const;
    // Worker: the merge warning, answered on the main thread while the worker waits.
    void showErrorForTask(DavClient::MonitoredTask* task, const DavClient::DavClientException& error);

    std::atomic<bool> m_ignoringErrors{false};
    bool m_receivedFiles = false;
    std::unique_ptr<TaskProcessorLog> m_processorLog;
};

} // namespace VelLox::Gui
