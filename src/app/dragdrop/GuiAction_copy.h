#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/GuiTaskMonitor.h"

#include "platform/Pasteboard.h"
#include "platform/Services.h"

#include <QList>
#include <QUrl>

#include <atomic>
#include <memory>

namespace VelLox::DavClient {
class MonitoredTask;
} // namespace VelLox::DavClient

namespace VelLox::Gui {
class DavTaskMonitor;
} // namespace VelLox::Gui

namespace VelLox::App {

class DownloadToCopyTask;

// "Copy": the selected server objects on the clipboard under the private type, which only VelLox pastes.
// Main thread.
class GuiAction_copy : public Gui::DavGuiAction
{
public:
    static inline const QString Identifier = QStringLiteral("copy");

    static std::shared_ptr<GuiAction_copy> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_copy(Gui::GuiActionController* controller);

    bool can() override;
    void invoke() override;
    // The first base name that two of the objects share, ignoring letter case; empty when there is none.
    static QString duplicateName(const QList<Gui::GuiDavObjectPtr>& objects);
    // The alert of a copy refused for a shared name.
    static void refuseDuplicate(const Platform::Services& services, const QString& name);
};

// "Copy Documents to Clipboard": real files for other programs. The selected documents and folder trees are
// copied into a new private copy folder by a task on the connection's queue, with the progress sheet; each
// selected object reaches the clipboard, as a file for file managers and as a server object, as soon as it
// is there. A cancelled or failed run ends alike: clipboard cleared, copy folder deleted, sheet closed
// once. Made with createWithController; the sheet's Cancel and the task keep it alive. Main thread, except
// the monitor calls.
class GuiAction_copyDownload : public Gui::DavGuiAction, public Gui::GuiTaskMonitor
{
public:
    static inline const QString Identifier = QStringLiteral("copyDownload");

    static std::shared_ptr<GuiAction_copyDownload> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_copyDownload(Gui::GuiActionController* controller);
    ~GuiAction_copyDownload() override;

    bool can() override;
    void invoke() override;
    void cancel();
    bool isCancelled() const { return m_isCancelled; }
    const QUrl& destFolder() const { return m_destFolder; }
    const std::shared_ptr<DownloadToCopyTask>& task() const { return m_task; }

    void monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override;
    void monitorProgress(DavClient::MonitoredTask* task, int progress, int range) override;
    void monitorCompletedTask(DavClient::MonitoredTask* task) override;
    void monitorMessage(DavClient::MonitoredTask* task, const QString& message) override;

private:
    std::shared_ptr<GuiAction_copyDownload> self();
    // Main thread: one object of the run on the clipboard.
    void publish(const QUrl& file, const QString& objectUrl);
    // Main thread, once: a cancelled run clears the clipboard and deletes its folder; the sheet closes.
    void endRun();
    Platform::Pasteboard* pasteboard() const;

    // The run keeps the command until it has ended, whoever made it.
    std::shared_ptr<GuiAction_copyDownload> m_self;
    std::shared_ptr<DownloadToCopyTask> m_task;
    std::shared_ptr<Gui::DavTaskMonitor> m_taskMonitor;
    std::shared_ptr<Gui::ProgressMonitor> m_progress;
    Platform::Services m_services;
    std::atomic<bool> m_isCancelled{false};
    QUrl m_destFolder;
    Platform::PasteboardItems m_items;
    bool m_ended = false;
};

} // namespace VelLox::App
