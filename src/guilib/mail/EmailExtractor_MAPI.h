#pragma once

#include "guilib/mail/BaseEmailExtractor.h"

namespace VelLox::Gui {

// Reads Outlook message files (.msg) with the core's MapiMessage.
class EmailExtractor_MAPI : public BaseEmailExtractor
{
public:
    // An attachment that cannot be saved (an embedded message) is left out silently.
    QStringList extractEmail(const QString& emailFile, const QString& folder) override;
};

} // namespace VelLox::Gui
