/*
 * Reads one rule from XML and decides whether two values satisfy it. parse turns the comparator's
 * text into a code once, and compare then works from that code. Equality and text comparators are
 * settled directly on the strings, while the four ordering comparators try numbers first, then
 * dates, then plain text. The rule's own fields take part only through their prefixes, which can
 * rule out some of those readings; the values arrive already resolved.
 */
#include "guilib/scripts/ClientScriptRule.h"

#include "common/XML_Document.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/scripts/LenientDate.h"

#include <QLocale>
#include <QRegularExpression>

#include <optional>

#include <xercesc/dom/DOMElement.hpp>

namespace VelLox::Gui {

namespace {

// One decimal number with a point, blanks around it allowed; read in the C locale whatever the user's is.
std::optional<double> decimalNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

template <typename T> int order(const T& left, const T& right)
{
    return left < right ? -1 : (right < left ? 1 : 0);
}

} // namespace

int ClientScriptRule::comparatorFromText(const QString& text)
{
    // The lookup is exact, so "Equals" or a doubled blank gives Unknown. Negated orderings share a
    // code with their opposite: "!<" is GreaterOrEqual.
    static const QMap<QString, int> codes = {
        {"=", Equal},
        {"!=", NotEqual},
        {">", Greater},
        {">=", GreaterOrEqual},
        {"!<", GreaterOrEqual},
        {"<", Less},
        {"<=", LessOrEqual},
        {"!>", LessOrEqual},
        {"equals", EqualsIgnoringCase},
        {"not equals", NotEqualsIgnoringCase},
        {"starts with", StartsWith},
        {"not starts with", NotStartsWith},
        {"ends with", EndsWith},
        {"not ends with", NotEndsWith},
        {"like", Like},
        {"match", Like},
        {"not like", NotLike},
        {"not match", NotLike},
        {"supported", Supported},
        {"not supported", NotSupported},
    };
    return codes.value(text, Unknown);
}

void ClientScriptRule::parse(const xercesc::DOMElement* element)
{
    m_field1 = QString::fromStdString(XML_Document::attribute(element, "field1"));
    m_comparatorAsString = QString::fromStdString(XML_Document::attribute(element, "comparator"));
    m_field2 = QString::fromStdString(XML_Document::attribute(element, "field2"));
    m_comparator = comparatorFromText(m_comparatorAsString);
    if (m_comparator == Unknown)
        NorvikLog(7, "invalid comparator:{}", m_comparatorAsString);
}

bool ClientScriptRule::compare(const QString& left, const QString& right) const
{
    switch (m_comparator) {
    case Equal:
        return left == right;
    case NotEqual:
        return left != right;
    case EqualsIgnoringCase:
        return left.compare(right, Qt::CaseInsensitive) == 0;
    case NotEqualsIgnoringCase:
        return left.compare(right, Qt::CaseInsensitive) != 0;
    case StartsWith:
    case NotStartsWith:
        // The right-hand test is false for the negated comparator, which flips the outcome:
        // "Report.doc" against "rep" is true for StartsWith and false for NotStartsWith. An empty
        // `right` counts as a match.
        return left.toLower().startsWith(right.toLower()) == (m_comparator == StartsWith);
    case EndsWith:
    case NotEndsWith:
        return left.toLower().endsWith(right.toLower()) == (m_comparator == EndsWith);
    case Like:
    case NotLike:
        return OCUtils::isStringCaseInsensitiveLikeString(left, right) == (m_comparator == Like);
    case Greater:
    case GreaterOrEqual:
    case Less:
    case LessOrEqual:
        break;
    default:
        return false;
    }

    // Looks at the rule's fields, not the compared values; a prefix on either side governs both.
    const auto prefixed = [this](const char* prefix) {
        return m_field1.startsWith(QLatin1String(prefix)) || m_field2.startsWith(QLatin1String(prefix));
    };
    int sign = 0;
    bool typed = false;
    if (!prefixed("date:") && !prefixed("string:")) {
        const auto a = decimalNumber(left);
        const auto b = decimalNumber(right);
        // Both sides must be numbers, or neither is treated as one. "10" against "9" gives 1 here,
        // so Greater holds; with a "string:" prefix the text order puts "10" first and Greater
        // fails.
        if (a && b) {
            sign = order(*a, *b);
            typed = true;
        }
    }
    if (!typed && !prefixed("string:")) {
        const auto a = LenientDate::read(left);
        const auto b = LenientDate::read(right);
        if (a && b) {
            sign = order(*a, *b);
            typed = true;
        }
    }
    // Also reached with a "date:" prefix when either value can't be read as a date.
    if (!typed)
        sign = left.compare(right, Qt::CaseInsensitive);
    switch (m_comparator) {
    case Greater:
        return sign > 0;
    case GreaterOrEqual:
        return sign >= 0;
    case Less:
        return sign < 0;
    // Only LessOrEqual gets here, since the first switch lets just the four ordering comparators
    // through.
    default:
        return sign <= 0;
    }
}

} // namespace VelLox::Gui
