#pragma once

#include "guilib/quicklook/DavObjectQuickViewItem.h"

#include <functional>

namespace VelLox::Gui {

// One attachment of an e-mail document: previewed once the message is downloaded and its attachments are
// extracted into the "attachments" folder beside the message's preview file.
class FileAttachmentQuickViewItem : public DavObjectQuickViewItem
{
public:
    // Extracts every attachment of the message file into the folder; raises on failure.
    using EmailExtractor = std::function<void(const QString& emailFile, const QString& folder)>;

    FileAttachmentQuickViewItem(QString filename, GuiDavObjectPtr email, GuiDavClient* client,
                                EmailExtractor extractor);

    QUrl previewItemURL() override;
    QString previewItemTitle() const override;

    const QString& filename() const { return m_filename; }
    const QUrl& localURL() const { return m_localURL; }
    // The attachment's file: its name cut to a safe base name inside the attachment folder.
    QString previewedFile();

private:
    QString attachmentFolder();

    QString m_filename;
    QUrl m_localURL;
    EmailExtractor m_extractor;
};

} // namespace VelLox::Gui
