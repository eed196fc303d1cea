#include "guilib/quicklook/FileAttachmentQuickViewItem.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/mail/EmailExtractor.h"
#include "platform/MainThread.h"
#include "platform/Services.h"

#include <QtCore/QFileInfo>

#include <map>
#include <mutex>

namespace VelLox::Gui {

namespace {

// Extractions into one folder run one at a time: two previews of the same message would otherwise write
// the same files at once.
std::shared_ptr<std::mutex> folderLock(const QString& folder)
{
    static std::mutex guard;
    static std::map<QString, std::weak_ptr<std::mutex>> locks;
    std::lock_guard lock(guard);
    std::erase_if(locks, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = locks[folder];
    auto held = slot.lock();
    if (!held) {
        held = std::make_shared<std::mutex>();
        slot = held;
    }
    return held;
}

} // namespace

FileAttachmentQuickViewItem::FileAttachmentQuickViewItem(QString filename, GuiDavObjectPtr email,
                                                         GuiDavClient* client, EmailExtractor extractor)
    : DavObjectQuickViewItem(std::move(email), client), m_filename(std::move(filename)),
      m_extractor(std::move(extractor))
{
    if (const QString file = previewedFile(); QFileInfo::exists(file))
        m_localURL = QUrl::fromLocalFile(file);
}

QUrl FileAttachmentQuickViewItem::attachmentsUnreadableUrl()
{
    return QUrl(QStringLiteral("qrc:/quicklook/attachmentsUnreadable.svg"));
}

QUrl FileAttachmentQuickViewItem::attachmentNotShownUrl()
{
    return QUrl(QStringLiteral("qrc:/quicklook/attachmentNotShown.svg"));
}

QString FileAttachmentQuickViewItem::attachmentFolder()
{
    const QString cache = davClient() ? davClient()->cachePathOfDavObject(davObject()) : QString();
    return cache.isEmpty() ? QString() : QFileInfo(cache).path() + QStringLiteral("/attachments");
}

QString FileAttachmentQuickViewItem::previewedFile()
{
    const QString folder = attachmentFolder();
    return folder.isEmpty() ? QString()
                            : folder + QLatin1Char('/') + Gui::EmailExtractor::attachmentFileName(m_filename);
}

QUrl FileAttachmentQuickViewItem::previewItemURL()
{
    if (m_localURL.isEmpty() && !m_extracting && !isDownloading() && !needsDownload()) {
        // A message that is not here (refused, too large, over the quota) has nothing to extract: its own
        // picture says why.
        if (hadError() || !QFileInfo::exists(downloadPath()))
            m_localURL = DavObjectQuickViewItem::previewItemURL();
        else
            startExtraction();
    }
    // Empty while the extraction runs: the panel shows it as loading.
    return m_localURL;
}

void FileAttachmentQuickViewItem::startExtraction()
{
    GuiDavClient* client = davClient();
    Platform::MainThread* mainThread = client ? client->services().mainThread : nullptr;
    std::weak_ptr<FileAttachmentQuickViewItem> self = weak_from_this();
    if (!m_extractor || !mainThread || self.expired()) {
        // Known at once: the panel asking for the URL gets the fallback without being reloaded from within.
        extractionEnded(std::string(m_extractor ? "no worker to extract with" : "no e-mail extractor"),
                        false);
        return;
    }
    m_extracting = true;
    client->runInBackground([self = std::move(self), mainThread, extractor = m_extractor,
                             email = downloadPath(), folder = attachmentFolder(), file = previewedFile()] {
        std::optional<std::string> error;
        try {
            const auto serial = folderLock(folder);
            std::lock_guard lock(*serial);
            // An extraction that ran meanwhile (another preview of the message) has written it already.
            if (file.isEmpty() || !QFileInfo::exists(file))
                extractor(email, folder);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown failure";
        }
        mainThread->post([self, error] {
            if (const auto item = self.lock())
                item->extractionEnded(error, true);
        });
    });
}

void FileAttachmentQuickViewItem::extractionEnded(const std::optional<std::string>& error, bool notify)
{
    m_extracting = false;
    const QString file = previewedFile();
    if (!error && QFileInfo::exists(file)) {
        m_localURL = QUrl::fromLocalFile(file);
    } else if (error) {
        // A message that cannot be read: showing the message itself under the attachment's name would pass
        // it off as the attachment.
        NorvikLog(7, "Could not extract the attachments of {}: {}", downloadPath(), *error);
        m_localURL = attachmentsUnreadableUrl();
    } else {
        // Read, but this attachment was not written (an embedded message, a damaged stream, a name the
        // message does not hold): the message itself is not it.
        NorvikLog(7, "Attachment {} of {} was not extracted", m_filename, downloadPath());
        m_localURL = attachmentNotShownUrl();
    }
    if (notify && m_extractionEnded)
        m_extractionEnded();
}

QString FileAttachmentQuickViewItem::previewItemTitle() const
{
    return QFileInfo(m_filename).fileName();
}

} // namespace VelLox::Gui
