/*
 * Widens a lone d or M in a date format to two letters, scanning it in runs of one repeated
 * character and copying the rest.
 */
#include "guilib/widgets/TypedDateFormat.h"

#include <QLocale>

namespace VelLox::Gui {

QString typedDateFormat(const QLocale& locale)
{
    return typedDateFormat(locale.dateFormat(QLocale::ShortFormat));
}

QString typedDateFormat(const QString& format)
{
    QString out;
    out.reserve(format.size() + 2);
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            // A quoted literal, up to its closing quote ('' is a quote inside it).
            const qsizetype end = format.indexOf(u'\'', i + 1);
            // A quote never closed takes the rest of the format as its literal.
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            out += format.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        // "d/M/yy" becomes "dd/MM/yy"; longer runs such as "ddd" or "MMMM" stand for names and
        // stay.
        out += (run == 1 && (c == u'd' || c == u'M')) ? QString(2, c) : format.mid(i, run);
        i += run;
    }
    return out;
}

} // namespace VelLox::Gui
