#pragma once

#include "guilib/quicklook/DavObjectQuickViewItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace VelLox::Gui {

// One attachment of an e-mail document: previewed once the message is downloaded and its attachments are
// extracted into the "attachments" folder beside the message's preview file. The extraction runs on the
// connection's background queue; meanwhile the item shows as loading, like a download. Owned through a
// std::shared_ptr (the extraction holds it weakly).
class FileAttachmentQuickViewItem : public DavObjectQuickViewItem,
                                    public std::enable_shared_from_this<FileAttachmentQuickViewItem>
{
public:
    // Extracts every attachment of the message file into the folder; raises on failure. Runs on a worker.
    using EmailExtractor = std::function<void(const QString& emailFile, const QString& folder)>;

    FileAttachmentQuickViewItem(QString filename, GuiDavObjectPtr email, GuiDavClient* client,
                                EmailExtractor extractor);

    QUrl previewItemURL() override;
    QString previewItemTitle() const override;
    // The picture shown for an attachment of a message that cannot be read.
    static QUrl attachmentsUnreadableUrl();
    // The picture shown for an attachment the message was read without (it cannot be extracted).
    static QUrl attachmentNotShownUrl();

    const QString& filename() const { return m_filename; }
    const QUrl& localURL() const { return m_localURL; }
    // The attachment's file: its name cut to a safe base name inside the attachment folder.
    QString previewedFile();

    // Called on the main thread once an extraction has ended and the item's URL is known.
    void setExtractionEndedHandler(std::function<void()> handler) { m_extractionEnded = std::move(handler); }
    bool isExtracting() const { return m_extracting; }

private:
    QString attachmentFolder();
    void startExtraction();
    // On the main thread; `error` is the extractor's complaint when it failed. `notify` calls the handler.
    void extractionEnded(const std::optional<std::string>& error, bool notify);

    QString m_filename;
    QUrl m_localURL;
    EmailExtractor m_extractor;
    std::function<void()> m_extractionEnded;
    bool m_extracting = false;
};

} // namespace VelLox::Gui
