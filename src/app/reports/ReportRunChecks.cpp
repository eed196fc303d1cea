#include "app/reports/ReportRunChecks.h"

#include <QRegularExpression>
#include <QSet>

namespace VelLox::App::ReportRunChecks {

std::optional<QString> checkQuery(const QString& sql)
{
    if (sql.toLower().startsWith(QStringLiteral("select")) && !sql.contains(QLatin1Char(';')))
        return std::nullopt;
    return QStringLiteral("Invalid SQL.  It MUST start with 'select' and NOT include a semicolon.");
}

std::optional<QString> checkValue(const aParameter& parameter)
{
    if (parameter.paramMask.isEmpty())
        return std::nullopt;
    const QRegularExpression expression(QRegularExpression::anchoredPattern(parameter.paramMask));
    if (!expression.isValid())
        return QStringLiteral("The check of the field %1 is not a valid regular expression: %2")
            .arg(parameter.paramPrompt, expression.errorString());
    if (expression.match(parameter.paramValue).hasMatch())
        return std::nullopt;
    return QStringLiteral("Parameter value: %1 invalid for field: %2")
        .arg(parameter.paramValue, parameter.paramPrompt);
}

std::optional<QString> checkSemicolon(const aParameter& parameter)
{
    if (!parameter.paramValue.contains(QLatin1Char(';')))
        return std::nullopt;
    return QStringLiteral(
        "Invalid Parameter. Semicolons can be used for SQL injection attacks. You may not "
        "include a semicolon in a parameter.\n\nPlease contact Norvik for advice on creating "
        "the report you want.");
}

std::optional<QString> checkContents(const ReportDefinition& definition)
{
    if (definition.contentsElements != 1)
        return std::nullopt;
    QSet<QString> seen;
    for (const auto& [value, parameterId] : definition.contentTerms) {
        QString term = value;
        if (!parameterId.isEmpty())
            for (const auto& parameter : definition.parameters)
                if (parameter.paramID == parameterId && !parameter.paramValue.isEmpty()) {
                    term = parameter.paramValue;
                    break;
                }
        if (term.isEmpty())
            continue;
        const QString lower = term.toLower();
        if (seen.contains(lower))
            return QStringLiteral("Duplicate Search: %1.").arg(lower);
        seen.insert(lower);
    }
    if (seen.isEmpty())
        return QStringLiteral("Nothing in Search!");
    return std::nullopt;
}

QString headerText(const QString& description, const std::vector<aParameter>& parameters)
{
    QString header = description.trimmed();
    for (const auto& parameter : parameters)
        header.replace(parameter.paramID, parameter.paramValue);
    return header;
}

std::vector<std::pair<std::string, std::string>> wireParameters(const std::vector<aParameter>& parameters)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& parameter : parameters) {
        QString value = parameter.paramValue;
        value.replace(QLatin1Char('\''), QStringLiteral("''"));
        pairs.emplace_back(parameter.paramID.toStdString(), value.toStdString());
    }
    return pairs;
}

} // namespace VelLox::App::ReportRunChecks
