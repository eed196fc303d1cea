#pragma once

#include "common/Exception.h"

#include <QStringList>

namespace VelLox::Gui {

// The one kind every e-mail extraction failure is raised as, carrying the user-facing text.
class EmailExtractorException : public VelLox::Exception
{
public:
    using VelLox::Exception::Exception;
};

// A reader of one e-mail file format; made for one call.
class BaseEmailExtractor
{
public:
    virtual ~BaseEmailExtractor() = default;
    // Writes every attachment into `folder` (which must exist) under its safe base name and returns the
    // paths written, in attachment order; a repeated name is written again and listed again.
    virtual QStringList extractEmail(const QString& emailFile, const QString& folder) = 0;
};

} // namespace VelLox::Gui
