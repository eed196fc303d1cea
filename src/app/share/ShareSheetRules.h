#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace VelLox::Gui::ShareSheetRules {

// The days a new share lives by default.
constexpr int s_defaultExpiryDays = 14;

// A share password is good when the server's pattern is empty, does not compile (logged at level 7, the
// password accepted), or matches somewhere in the password: the pattern is not anchored here.
bool isGoodPassword(const QString& pattern, const QString& password);
// "Weak (Too short)" below 8 UTF-16 units; "Strong" with an upper-case and a lower-case letter and a
// digit; else "Medium".
QString passwordStrength(const QString& password);

// The last second of `day` in local time, as the UTC time a share record holds.
boost::posix_time::ptime endOfDayUtc(const QDate& day);
// The local day a record's UTC expiry falls on; today for a time that is not a date-time.
QDate localDayOf(const boost::posix_time::ptime& expiry);
// Now in UTC, whole seconds, plus the days.
boost::posix_time::ptime utcNowPlusDays(int days);
bool isExpired(const boost::posix_time::ptime& expiry);

// The e-mail offering a share's link: the subject "Vellox Share: <title>" and the two sentences as text,
// the title's "&" written as the full-width ampersand so mail programs show it literally.
QString mailSubject(const QString& title);
// An invalid day (a link that never expires) leaves the validity sentence out.
QString mailBody(const QString& title, const QString& link, const QDate& expiryDay);

} // namespace VelLox::Gui::ShareSheetRules
