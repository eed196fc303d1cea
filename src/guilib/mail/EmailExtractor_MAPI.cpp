/*
 * Lists the attachments of an Outlook message, saves them one by one into the folder and returns
 * the paths that were written. Failing to open the file or to list its attachments ends the call
 * with EmailExtractorException, while a failed save costs only that attachment.
 */
#include "guilib/mail/EmailExtractor_MAPI.h"

#include "guilib/mail/EmailExtractor.h"

#include "mapimessage/MapiMessage.h"

#include <fmt/format.h>

#include <stdexcept>

namespace VelLox::Gui {

QStringList EmailExtractor_MAPI::extractEmail(const QString& emailFile, const QString& folder)
{
    const auto message = MapiMessage::Message::createFromFile(emailFile.toStdString());
    if (!message)
        throw EmailExtractorException(
            fmt::format("Email file could not be opened: {}", emailFile.toStdString()));
    std::vector<MapiMessage::Attachment> attachments;
    try {
        attachments = message->getAttachments();
    } catch (const std::exception& e) {
        // Callers handle one kind of failure.
        throw EmailExtractorException(e.what());
    }
    QStringList written;
    for (const MapiMessage::Attachment& attachment : attachments) {
        const QString target = folder + QLatin1Char('/') +
                               EmailExtractor::attachmentFileName(QString::fromStdString(attachment.name));
        try {
            message->saveAttachment(attachment, target.toStdString());
        } catch (const std::exception&) {
            continue;
        }
        // Reached only after the save succeeded, so the result can be shorter than the attachment
        // list.
        written << target;
    }
    return written;
}

} // namespace VelLox::Gui
