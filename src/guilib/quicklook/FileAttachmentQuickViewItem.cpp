#include "guilib/quicklook/FileAttachmentQuickViewItem.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/mail/EmailExtractor.h"

#include <QtCore/QFileInfo>

namespace VelLox::Gui {

FileAttachmentQuickViewItem::FileAttachmentQuickViewItem(QString filename, GuiDavObjectPtr email,
                                                         GuiDavClient* client, EmailExtractor extractor)
    : DavObjectQuickViewItem(std::move(email), client), m_filename(std::move(filename)),
      m_extractor(std::move(extractor))
{
    if (const QString file = previewedFile(); QFileInfo::exists(file))
        m_localURL = QUrl::fromLocalFile(file);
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
    if (m_localURL.isEmpty() && !needsDownload()) {
        if (hadError()) {
            m_localURL = DavObjectQuickViewItem::previewItemURL();
        } else if (!isDownloading()) {
            try {
                if (!m_extractor)
                    throw std::runtime_error("no e-mail extractor");
                m_extractor(downloadPath(), attachmentFolder());
                const QString file = previewedFile();
                m_localURL = QFileInfo::exists(file) ? QUrl::fromLocalFile(file)
                                                     : DavObjectQuickViewItem::previewItemURL();
            } catch (const std::exception& e) {
                NorvikLog(7, "Could not extract the attachments of {}: {}", downloadPath(), e.what());
                m_localURL = DavObjectQuickViewItem::previewItemURL();
                if (m_localURL.isEmpty())
                    m_localURL = fileTooBigUrl();
            }
        }
    }
    return m_localURL;
}

QString FileAttachmentQuickViewItem::previewItemTitle() const
{
    return QFileInfo(m_filename).fileName();
}

} // namespace VelLox::Gui
