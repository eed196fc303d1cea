#include "guilib/quicklook/QuickLookController.h"

#include "common/FileName.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/QLCache.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "davclient/tasks/MonitoredTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/mail/EmailExtractor.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/quicklook/QuickLookDavTaskMonitor.h"
#include "guilib/tasks/GuiTaskMonitor.h"
#include "platform/MainThread.h"

#include <QtCore/QFileInfo>

#include <chrono>

// Outside any namespace: the resource's initialiser is a global function.
static void initQuickLookResources()
{
    Q_INIT_RESOURCE(quicklook);
}

namespace VelLox::Gui {

namespace {

constexpr auto s_busyRetry = std::chrono::milliseconds(500);
const QString s_quotaMessage = QStringLiteral("Download Quota Exceeded");

} // namespace

// The controller's side of the download monitor: compares the task and hands over to the main thread.
class QuickLookController::DownloadMonitor : public GuiTaskMonitor
{
public:
    explicit DownloadMonitor(QuickLookController& controller) : m_controller(controller) {}

    void monitorError(DavClient::MonitoredTask* task, const DavClient::DavClientException& error) override
    {
        m_controller.monitorError(task, error);
    }
    void monitorProgress(DavClient::MonitoredTask*, int, int) override {}
    void monitorCompletedTask(DavClient::MonitoredTask* task) override
    {
        m_controller.monitorCompletedTask(task);
    }
    void monitorMessage(DavClient::MonitoredTask*, const QString&) override {}

private:
    QuickLookController& m_controller;
};

QuickLookController::QuickLookController(const Platform::Services& services, QObject* parent)
    : QObject(parent), m_services(services), m_monitorTarget(std::make_shared<DownloadMonitor>(*this)),
      m_taskMonitor(std::make_shared<QuickLookDavTaskMonitor>(m_monitorTarget))
{
    m_extractor = [](const QString& emailFile, const QString& folder) {
        Gui::EmailExtractor::extractEmail(emailFile, folder);
    };
    initQuickLookResources();
}

QuickLookController::~QuickLookController()
{
    *m_alive = false;
    // The monitor object goes with the controller: a download still running reports to nobody.
    m_monitorTarget.reset();
    if (m_panel && m_panel->dataSource() == this)
        m_panel->setDataSource(nullptr);
}

void QuickLookController::setEmailExtractor(FileAttachmentQuickViewItem::EmailExtractor extractor)
{
    m_extractor = std::move(extractor);
}

void QuickLookController::setSelectedObjects(const QList<GuiDavObjectPtr>& objects, GuiDavClient* client)
{
    QList<ItemPtr> items;
    for (const auto& object : objects)
        items << std::make_shared<DavObjectQuickViewItem>(object, client);
    setItems(items);
    if (m_davClient != client)
        m_davClient = client;
}

void QuickLookController::setAttachment(const QString& filename, const GuiDavObjectPtr& email,
                                        GuiDavClient* client)
{
    auto item = std::make_shared<FileAttachmentQuickViewItem>(filename, email, client, m_extractor);
    // The extraction ends on the main thread, possibly after this controller is gone.
    item->setExtractionEndedHandler([this, alive = m_alive] {
        if (*alive)
            refreshItems();
    });
    setItems({item});
}

void QuickLookController::setItems(const QList<ItemPtr>& items)
{
    std::lock_guard lock(m_lock);
    m_items = items;
    if (m_panel && m_panel->dataSource()) {
        try {
            m_panel->reloadData();
        } catch (const std::exception& e) {
            NorvikLog(9, "Error in QL reload/refresh: {}", e.what());
        }
    }
    if (!m_currentDownloadItem)
        initNextDownload();
}

void QuickLookController::toggle()
{
    Platform::Preview* panel = m_services.preview;
    if (!panel)
        return;
    if (panel->isVisible()) {
        panel->hide();
        return;
    }
    panel->setHiddenHandler([this, alive = m_alive] {
        if (*alive)
            endPreviewPanelControl();
    });
    beginPreviewPanelControl(*panel);
    panel->show();
}

bool QuickLookController::isVisible() const
{
    return m_panel && m_panel->isVisible();
}

void QuickLookController::refreshItems()
{
    if (!m_panel)
        return;
    m_panel->reloadData();
    m_panel->refreshCurrentItem();
}

void QuickLookController::beginPreviewPanelControl(Platform::Preview& panel)
{
    m_panel = &panel;
    panel.setDataSource(this);
    initNextDownload();
}

void QuickLookController::endPreviewPanelControl()
{
    if (m_panel)
        m_panel->setDataSource(nullptr);
    m_panel = nullptr;
    m_currentDownloadItem.reset();
}

int QuickLookController::numberOfPreviewItems()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_items.size());
}

QUrl QuickLookController::previewItemUrl(int index)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= m_items.size())
        return {};
    const ItemPtr& item = m_items.at(index);
    const QUrl url = item->previewItemURL();
    // An item that needs its file again (its document has moved on to a new version) is fetched, rather
    // than left waiting for a selection change; after the panel's own call, which this must not re-enter.
    if (url.isEmpty() && !m_currentDownloadItem && !m_retryPending && item->needsDownload())
        m_services.mainThread->post([this, alive = m_alive] {
            if (*alive)
                initNextDownload();
        });
    return url;
}

QString QuickLookController::previewItemTitle(int index)
{
    std::lock_guard lock(m_lock);
    return index >= 0 && index < m_items.size() ? m_items.at(index)->previewItemTitle() : QString();
}

QList<QuickLookController::ItemPtr> QuickLookController::items() const
{
    std::lock_guard lock(m_lock);
    return m_items;
}

void QuickLookController::initNextDownload()
{
    if (m_currentDownloadItem)
        return;
    std::lock_guard lock(m_lock);
    if (!m_panel || m_items.isEmpty())
        return;
    if (!m_davClient || !m_davClient->isEmpty()) {
        // Previews never hold up the user's own work: try again once the queue is idle.
        if (!m_retryPending) {
            m_retryPending = true;
            m_services.mainThread->postAfter(s_busyRetry, [this, alive = m_alive] {
                if (!*alive)
                    return;
                m_retryPending = false;
                initNextDownload();
            });
        }
        return;
    }
    // The panel's own item when it is missing, else the smallest missing one (the first among equals).
    ItemPtr chosen;
    const int current = m_panel->currentIndex();
    if (current >= 0 && current < m_items.size() && m_items.at(current)->needsDownload()) {
        chosen = m_items.at(current);
    } else {
        for (const auto& item : std::as_const(m_items))
            if (item->needsDownload() && (!chosen || item->fileSizeOnServer() < chosen->fileSizeOnServer()))
                chosen = item;
    }
    if (!chosen) {
        refreshItems();
        return;
    }
    GuiDavClient* client = chosen->davClient();
    if (!client)
        return;
    auto task = DavClient::GetDocumentTask::create(client->client(), chosen->davObject()->davObject(),
                                                   FileName(chosen->downloadPath().toStdString()));
    task->addMonitor(m_taskMonitor);
    m_currentDownloadTask = task;
    m_currentTaskId = task.get();
    m_currentDownloadItem = chosen;
    chosen->setIsDownloading(true);
    client->client()->addTask(task);
}

void QuickLookController::monitorError(DavClient::MonitoredTask* task,
                                       const DavClient::DavClientException& error)
{
    if (task != m_currentTaskId.load())
        return;
    const bool quota = QString::fromStdString(error.m_serverMessage) == s_quotaMessage;
    m_services.mainThread->post([this, alive = m_alive, quota] {
        if (*alive)
            onTaskError(quota);
    });
}

void QuickLookController::monitorCompletedTask(DavClient::MonitoredTask* task)
{
    if (task != m_currentTaskId.load())
        return;
    m_services.mainThread->post([this, alive = m_alive] {
        if (*alive)
            onTaskComplete();
    });
}

void QuickLookController::onTaskComplete()
{
    const ItemPtr item = m_currentDownloadItem;
    clearCurrentDownload();
    // A download that ends without a file (the user may not read the document) would be chosen again at
    // once: it counts as failed.
    if (item && !QFileInfo::exists(item->downloadPath()))
        item->setHadError(true);
    initNextDownload();
    refreshItems();
}

void QuickLookController::onTaskError(bool quotaExceeded)
{
    if (m_currentDownloadItem)
        m_currentDownloadItem->setHadError(true);
    if (quotaExceeded)
        PreferenceController::setShowQuotaExceeded(true);
    clearCurrentDownload();
    // One refused document does not hold up the others; over quota, none needs a download any more.
    initNextDownload();
    // The window asks for an item's picture only when told: without this it waits for good.
    refreshItems();
}

void QuickLookController::clearCurrentDownload()
{
    if (m_currentDownloadItem)
        m_currentDownloadItem->setIsDownloading(false);
    m_currentDownloadItem.reset();
    if (m_currentDownloadTask)
        m_currentDownloadTask->clearMonitors();
    m_currentDownloadTask.reset();
    m_currentTaskId = nullptr;
}

void QuickLookController::cleanup()
{
    DavClient::QLCache::cleanup(0);
}

} // namespace VelLox::Gui
