#include "guilib/scripts/LenientDate.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>

namespace VelLox::Gui {

std::optional<QDateTime> LenientDate::read(const QString& input)
{
    const QString text = input.simplified();
    if (text.isEmpty())
        return std::nullopt;
    const QString word = text.toLower();
    const QDate today = QDate::currentDate();
    if (word == QLatin1String("now"))
        return QDateTime::currentDateTime();
    if (word == QLatin1String("today"))
        return QDateTime(today, QTime(0, 0));
    if (word == QLatin1String("yesterday"))
        return QDateTime(today.addDays(-1), QTime(0, 0));
    if (word == QLatin1String("tomorrow"))
        return QDateTime(today.addDays(1), QTime(0, 0));

    if (QDateTime iso = QDateTime::fromString(text, Qt::ISODate); iso.isValid())
        return iso;
    // RFC 1123 names the zone GMT, which the RFC 2822 reader wants as an offset.
    QString rfcText = text;
    for (const char* zone : {" GMT", " UTC", " UT"}) {
        if (rfcText.endsWith(QLatin1String(zone))) {
            rfcText.chop(static_cast<qsizetype>(qstrlen(zone)));
            rfcText += QStringLiteral(" +0000");
            break;
        }
    }
    if (QDateTime rfc = QDateTime::fromString(rfcText, Qt::RFC2822Date); rfc.isValid())
        return rfc;

    static const QStringList dateForms = {
        QStringLiteral("d MMMM yyyy"), QStringLiteral("d MMM yyyy"), QStringLiteral("MMMM d, yyyy"),
        QStringLiteral("MMM d, yyyy"), QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy"),
        QStringLiteral("yyyy/MM/dd"),  QStringLiteral("yyyy-M-d"),
    };
    static const QStringList timeForms = {QString(), QStringLiteral(" HH:mm"), QStringLiteral(" HH:mm:ss")};
    const QLocale c = QLocale::c();
    for (const QString& date : dateForms) {
        for (const QString& time : timeForms) {
            const QDateTime value = c.toDateTime(text, date + time);
            if (value.isValid())
                return value;
        }
    }
    return std::nullopt;
}

} // namespace VelLox::Gui
