#pragma once

#include "guilib/mail/BaseEmailExtractor.h"

#include <QByteArray>

namespace VelLox::Gui {

// Reads Internet mail files (.eml, .emlx) with GMime.
class EmailExtractor_RFC822 : public BaseEmailExtractor
{
public:
    QStringList extractEmail(const QString& emailFile, const QString& folder) override;

    // The message an .emlx file holds: the bytes its leading decimal count delimits after the count's
    // line; the whole data when it does not start with a count that fits.
    static QByteArray emlxMessage(const QByteArray& data);
};

} // namespace VelLox::Gui
