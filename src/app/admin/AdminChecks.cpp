#include "app/admin/AdminChecks.h"

#include <QCoreApplication>

#include <boost/regex.hpp>

namespace VelLox::App::AdminChecks {

bool matchesWhole(const QString& pattern, const QString& text)
{
    // The server writes its rules in Perl's grammar. The text may be a password: a bad rule refuses it
    // without reporting either anywhere.
    try {
        const boost::regex rule(pattern.toStdString(), boost::regex::perl);
        return boost::regex_match(text.toStdString(), rule);
    } catch (const std::exception&) {
        return false;
    }
}

bool isValidEmailAddress(const QString& address)
{
    return matchesWhole(QStringLiteral("^[a-zA-Z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"), address);
}

bool isLowerCaseName(const QString& name)
{
    return matchesWhole(QStringLiteral("[a-z0-9]{1,30}"), name);
}

QString lowerCaseGroupNameNote(const QString& typed)
{
    const QString sent = typed.toLower();
    if (sent == typed)
        return QCoreApplication::translate("AdminChecks", "Group names are kept in lower case.");
    return QCoreApplication::translate("AdminChecks",
                                       "Group names are kept in lower case: this one is saved as \"%1\".")
        .arg(sent);
}

} // namespace VelLox::App::AdminChecks
