#pragma once

#include <QStringList>

#include <optional>

namespace VelLox::Gui {

// Chooses the reader of an e-mail file by its extension.
class EmailExtractor
{
public:
    // Creates `folder` with its parents, then extracts with the reader of "eml"/"emlx" or "msg" (any
    // case); none for another extension (the folder is made all the same). Throws EmailExtractorException.
    static std::optional<QStringList> extractEmail(const QString& emailFile, const QString& folder);

    // The name an attachment is written under: MapiMessage::toFileName of its own name, "Nameless" when
    // that leaves nothing. The preview looks for the same name.
    static QString attachmentFileName(const QString& name);
};

} // namespace VelLox::Gui
