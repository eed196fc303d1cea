/*
 * Picks the reader for an e-mail file by its extension and lets that reader write the attachments
 * into a folder that exists by then. Both readers come back to attachmentFileName for the name on
 * disk, so a change to the naming rule reaches each format at once.
 */
#include "guilib/mail/EmailExtractor.h"

#include "guilib/mail/BaseEmailExtractor.h"
#include "guilib/mail/EmailExtractor_MAPI.h"
#include "guilib/mail/EmailExtractor_RFC822.h"

#include "mapimessage/mapiUtils.h"

#include <QFileInfo>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace VelLox::Gui {

std::optional<QStringList> EmailExtractor::extractEmail(const QString& emailFile, const QString& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder.toStdString(), error);
    // A folder that already exists is no error, so extracting again into the same place goes
    // through.
    if (error)
        throw EmailExtractorException(fmt::format("EmailExtractor could not create folder: {}: {}",
                                                  folder.toStdString(), error.message()));
    // Only the part after the last dot counts: "Offer.v2.MSG" gives "msg".
    const QString extension = QFileInfo(emailFile).suffix().toLower();
    std::unique_ptr<BaseEmailExtractor> reader;
    if (extension == QLatin1String("eml") || extension == QLatin1String("emlx"))
        reader = std::make_unique<EmailExtractor_RFC822>();
    else if (extension == QLatin1String("msg"))
        reader = std::make_unique<EmailExtractor_MAPI>();
    else
        return std::nullopt;
    return reader->extractEmail(emailFile, folder);
}

QString EmailExtractor::attachmentFileName(const QString& name)
{
    const QString clean = QString::fromStdString(MapiMessage::toFileName(name.toStdString()));
    return clean.isEmpty() ? QStringLiteral("Nameless") : clean;
}

} // namespace VelLox::Gui
