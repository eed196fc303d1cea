#include "app/admin/AdminChecks.h"

#include <regex>

namespace VelLox::App::AdminChecks {

bool matchesWhole(const QString& pattern, const QString& text)
{
    try {
        const std::regex rule(pattern.toStdString(), std::regex::ECMAScript);
        return std::regex_match(text.toStdString(), rule);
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

} // namespace VelLox::App::AdminChecks
