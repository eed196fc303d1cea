/*
 * Holds the share sheet's rules as free functions without stored state: password checks,
 * conversion between a local expiry day and the UTC time in a record, and the texts of the
 * invitation mail. Times are kept to whole seconds throughout. endOfDayUtc and localDayOf are each
 * other's inverse as long as the time zone stays the same.
 */
#include "app/share/ShareSheetRules.h"

#include "guilib/bridge/NorvikLog.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <boost/date_time/gregorian/gregorian_types.hpp>

namespace VelLox::Gui::ShareSheetRules {

namespace {

constexpr qsizetype s_strongLength = 8;

QString withFullWidthAmpersand(QString title)
{
    return title.replace(QLatin1Char('&'), QChar(0xFF06));
}

} // namespace

bool isGoodPassword(const QString& pattern, const QString& password)
{
    if (pattern.isEmpty())
        return true;
    const QRegularExpression expression(pattern);
    if (!expression.isValid()) {
        NorvikLog(7, "Share password pattern does not compile ({}): every password is accepted",
                  expression.errorString());
        return true;
    }
    return expression.match(password).hasMatch();
}

QString passwordStrength(const QString& password)
{
    if (password.size() < s_strongLength)
        return QStringLiteral("Weak (Too short)");
    bool upper = false;
    bool lower = false;
    bool digit = false;
    for (const QChar c : password) {
        upper = upper || c.isUpper();
        lower = lower || c.isLower();
        digit = digit || c.isDigit();
    }
    // Length alone never gives "Strong": "abcdefgh" is "Medium", while "Abcdefg1" has all three
    // kinds of character and is "Strong".
    return upper && lower && digit ? QStringLiteral("Strong") : QStringLiteral("Medium");
}

boost::posix_time::ptime endOfDayUtc(const QDate& day)
{
    // The UTC date can differ from the day chosen: 23:59:59 at UTC+2 becomes 21:59:59 the same
    // day, but at UTC-5 it becomes 04:59:59 the next day. The date is therefore taken from the
    // converted value.
    const QDateTime utc = QDateTime(day, QTime(23, 59, 59), Qt::LocalTime).toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return boost::posix_time::ptime(boost::gregorian::date(d.year(), d.month(), d.day()),
                                    boost::posix_time::time_duration(t.hour(), t.minute(), t.second()));
}

QDate localDayOf(const boost::posix_time::ptime& expiry)
{
    // Special values, the infinities included, have no calendar fields to convert.
    if (expiry.is_special())
        return QDate::currentDate();
    const auto date = expiry.date();
    const auto time = expiry.time_of_day();
    const QDateTime utc(QDate(date.year(), date.month(), date.day()),
                        QTime(int(time.hours()), int(time.minutes()), int(time.seconds())), Qt::UTC);
    return utc.toLocalTime().date();
}

boost::posix_time::ptime utcNowPlusDays(int days)
{
    const auto now = boost::posix_time::second_clock::universal_time();
    return now + boost::gregorian::days(days);
}

bool isExpired(const boost::posix_time::ptime& expiry)
{
    // A special time counts as not expired, and so does an expiry equal to the current second.
    return !expiry.is_special() && expiry < boost::posix_time::second_clock::universal_time();
}

QString mailSubject(const QString& title)
{
    return QStringLiteral("Vellox Share: %1").arg(withFullWidthAmpersand(title));
}

QString mailBody(const QString& title, const QString& link, const QDate& expiryDay)
{
    // Both values go into one arg() call, which replaces them in a single pass. Chained calls
    // would also replace a "%2" that came in with the title.
    const QString shared =
        QStringLiteral("%1 has been shared with you from VelLox and can be accessed by clicking on %2")
            .arg(withFullWidthAmpersand(title), link);
    // A link that never expires is not given a day.
    if (!expiryDay.isValid())
        return shared;
    // The day is filled in before the sentences are joined, so percent signs in the link, as in
    // "%20", are not taken for place markers.
    return shared + QStringLiteral("\n\nIt will be valid until midnight on %1")
                        .arg(QLocale().toString(expiryDay, QLocale::LongFormat));
}

} // namespace VelLox::Gui::ShareSheetRules
