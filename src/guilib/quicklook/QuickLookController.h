#pragma once

#include "guilib/quicklook/FileAttachmentQuickViewItem.h"
#include "platform/Preview.h"
#include "platform/Services.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <atomic>
#include <memory>
#include <mutex>

namespace VelLox::DavClient {
class DavClientException;
class MonitoredTask;
class TaskMonitor;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class GuiDavClient;

// Feeds the preview panel with server documents: one item per selected object (or one e-mail
// attachment), downloaded one at a time from the connection's job queue while it is idle, smallest first
// unless the panel shows one that is missing. The application has one. Main thread; the download
// monitor's calls arrive on the queue's worker and are handed over without waiting.
class QuickLookController : public QObject, public Platform::PreviewDataSource
{
    Q_OBJECT

public:
    using ItemPtr = std::shared_ptr<DavObjectQuickViewItem>;

    // The panel is the services' preview.
    explicit QuickLookController(const Platform::Services& services, QObject* parent = nullptr);
    ~QuickLookController() override;

    // Attachments are extracted with it (the mail automation's extractor), on the connection's background
    // queue.
    void setEmailExtractor(FileAttachmentQuickViewItem::EmailExtractor extractor);

    void setSelectedObjects(const QList<GuiDavObjectPtr>& objects, GuiDavClient* client);
    void setAttachment(const QString& filename, const GuiDavObjectPtr& email, GuiDavClient* client);
    void setItems(const QList<ItemPtr>& items);
    void toggle();
    bool isVisible() const;
    void refreshItems();
    bool acceptsPreviewPanelControl() const { return true; }
    void beginPreviewPanelControl(Platform::Preview& panel);
    void endPreviewPanelControl();

    int numberOfPreviewItems() override;
    QUrl previewItemUrl(int index) override;
    QString previewItemTitle(int index) override;

    // The download monitor's calls: any thread.
    void monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error);
    void monitorCompletedTask(DavClient::MonitoredTask* task);

    // Empties the preview cache of every saved server.
    static void cleanup();
    // This platform's preview panel has neither fault.
    static bool hasCatalinaBug() { return false; }
    // Messages are shown through a copy without carriage returns.
    static bool hasEmailCRLFBug() { return true; }

    QList<ItemPtr> items() const;
    ItemPtr currentDownloadItem() const { return m_currentDownloadItem; }
    // No download runs and none waits for the queue to become idle.
    bool isIdle() const { return !m_currentDownloadItem && !m_retryPending; }

private:
    class DownloadMonitor;

    void initNextDownload();
    void onTaskComplete();
    void onTaskError(bool quotaExceeded);
    void clearCurrentDownload();

    Platform::Services m_services;
    std::shared_ptr<DownloadMonitor> m_monitorTarget;
    std::shared_ptr<DavClient::TaskMonitor> m_taskMonitor;
    std::shared_ptr<DavClient::MonitoredTask> m_currentDownloadTask;
    // The task the monitor's calls are compared with, on the worker.
    std::atomic<DavClient::MonitoredTask*> m_currentTaskId{nullptr};
    Platform::Preview* m_panel = nullptr;
    mutable std::recursive_mutex m_lock;
    QList<ItemPtr> m_items;
    QPointer<GuiDavClient> m_davClient;
    ItemPtr m_currentDownloadItem;
    FileAttachmentQuickViewItem::EmailExtractor m_extractor;
    bool m_retryPending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace VelLox::Gui
