/*
 * Checks a report's query, parameter values and search terms before it runs, and builds the two
 * texts made from the parameters: the header shown and the pairs sent. The functions hold no state
 * and leave their arguments unchanged, so a caller may use them in any order. A check gives back
 * the alert's text when it fails and nothing when it passes.
 */
#include "app/reports/ReportRunChecks.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace VelLox::App::ReportRunChecks {

std::optional<QString> checkQuery(const QString& sql)
{
    // The text is not trimmed first, so a query that begins with a blank or a line break is
    // refused.
    if (sql.toLower().startsWith(QStringLiteral("select")) && !sql.contains(QLatin1Char(';')))
        return std::nullopt;
    return QStringLiteral("Invalid SQL.  It MUST start with 'select' and NOT include a semicolon.");
}

std::optional<QString> checkValue(const aParameter& parameter)
{
    // A parameter without an expression accepts any value, an empty one too.
    if (parameter.paramMask.isEmpty())
        return std::nullopt;
    // Anchoring makes the expression cover the whole value: "\d+" accepts "12" but not "12a".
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
    // With no "contents" element, or with several, there is nothing to check here and the run goes
    // on.
    if (definition.contentsElements != 1)
        return std::nullopt;
    QSet<QString> seen;
    for (const auto& [value, parameterId] : definition.contentTerms) {
        // The term written in the definition is only the default. The first parameter with the
        // term's id and a non-empty value replaces it; an empty parameter leaves the default in
        // force.
        QString term = value;
        if (!parameterId.isEmpty())
            for (const auto& parameter : definition.parameters)
                if (parameter.paramID == parameterId && !parameter.paramValue.isEmpty()) {
                    term = parameter.paramValue;
                    break;
                }
        if (term.isEmpty())
            continue;
        // Terms are compared in lower case, so "Tax" and "tax" count as a repeat, and the alert
        // shows "tax".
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
    const QString text = description.trimmed();
    const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    // Whether `key` stands at `at` as a whole word: not part of a longer name on either side.
    const auto standsAt = [&](const QString& key, qsizetype at) {
        if (key.isEmpty() || !QStringView(text).mid(at).startsWith(key))
            return false;
        const qsizetype end = at + key.size();
        // An "@" marks its own beginning, so it may follow any character. A bare id needs a
        // boundary on the left: "id" is not found inside "paid".
        const bool startsClean = key.front() == u'@' || at == 0 || !wordChar(text.at(at - 1));
        return startsClean && (end == text.size() || !wordChar(text.at(end)));
    };
    // A parameter's placeholder is "@" and its id where the text writes it so (the id alone is then ordinary
    // text), otherwise the id itself.
    std::vector<std::pair<QString, QString>> placeholders;
    for (const auto& parameter : parameters) {
        const QString& id = parameter.paramID;
        // Without this an empty id would give the placeholder "@", and a lone "@" in the text
        // would be replaced.
        if (id.isEmpty())
            continue;
        QString key = id;
        if (!id.startsWith(u'@')) {
            const QString marked = u'@' + id;
            // The first hit may lie inside a longer name, so the search goes on: in "@customer
            // @cust" only the second "@cust" stands alone.
            for (qsizetype at = text.indexOf(marked); at >= 0; at = text.indexOf(marked, at + 1))
                if (standsAt(marked, at)) {
                    key = marked;
                    break;
                }
        }
        placeholders.emplace_back(key, parameter.paramValue);
    }
    // The longest first, so that "@customer" is not taken for "@cust"; one pass over the text, so that each
    // placeholder is replaced once by its own value and a value is never searched again.
    std::stable_sort(placeholders.begin(), placeholders.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    QString header;
    for (qsizetype at = 0; at < text.size();) {
        // The sort is stable, so of two parameters with the same id the earlier one supplies the
        // value.
        const auto found =
            std::find_if(placeholders.begin(), placeholders.end(),
                         [&](const auto& placeholder) { return standsAt(placeholder.first, at); });
        if (found == placeholders.end()) {
            header += text.at(at++);
            continue;
        }
        header += found->second;
        at += found->first.size();
    }
    return header;
}

std::vector<std::pair<std::string, std::string>> wireParameters(const std::vector<aParameter>& parameters)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& parameter : parameters) {
        // The quotes are doubled in a copy, "O'Brien" becoming "O''Brien", and the parameter keeps
        // the text as entered.
        QString value = parameter.paramValue;
        value.replace(QLatin1Char('\''), QStringLiteral("''"));
        pairs.emplace_back(parameter.paramID.toStdString(), value.toStdString());
    }
    return pairs;
}

} // namespace VelLox::App::ReportRunChecks
