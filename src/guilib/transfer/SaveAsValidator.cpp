/*
 * Judges a proposed name by its text first and by the disk last, so a text that fails the rules
 * causes no file lookup.
 */
#include "guilib/transfer/SaveAsValidator.h"

#include <QFileInfo>

namespace VelLox::Gui {

bool SaveAsValidator::isValidName(const QString& text) const
{
    // Outer spaces are ignored here, so the caller has to trim the accepted text too.
    const QString name = text.trimmed();
    if (name.isEmpty() || name.size() > s_maxNameLength ||
        name.compare(m_oldFilename, Qt::CaseInsensitive) == 0 || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
        return false;
    // A dangling link is in the way too.
    const QFileInfo target(m_oldFolder + QLatin1Char('/') + name);
    return !target.exists() && !target.isSymLink();
}

} // namespace VelLox::Gui
