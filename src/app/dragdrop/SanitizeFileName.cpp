#include "app/dragdrop/SanitizeFileName.h"

#include "guilib/widgets/StringCategories.h"

namespace VelLox::App {

namespace {

constexpr qsizetype kMaxLength = 128;

} // namespace

QString sanitizeFileName(const QString& text)
{
    static const QString removed = QStringLiteral("/\\?%*|\"<>");
    QString name;
    const QString trimmed = Gui::trim(text);
    for (const QChar c : trimmed) {
        if (c == QLatin1Char(':'))
            name += QLatin1Char('_');
        // NUL ends a name on Linux, so it cannot stand in one either.
        else if (!removed.contains(c) && !c.isNull())
            name += c;
    }
    if (name.size() > kMaxLength) {
        qsizetype cut = kMaxLength;
        // Never half a character: a lone surrogate is not valid in a UTF-8 file name.
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name.truncate(cut);
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("No Subject");
    return name;
}

} // namespace VelLox::App
