/*
 * Reads a date expression from left to right with one cursor, m_position, and one running result,
 * m_workingDate. The start sets the result, then each signed step replaces it, so steps apply in
 * the order written. The scan helpers move the cursor past what they recognise and leave it in
 * place when they return without a match. Malformed text ends in an InvalidDateExpression.
 */
#include "guilib/tags/DateExpressionParser.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <algorithm>
#include <array>
#include <limits>

namespace VelLox::Gui {

namespace {

const QString IsoFormat = QStringLiteral("yyyy-MM-dd");
constexpr qsizetype IsoLength = 10;
// Far beyond any date QDate holds, and within an int.
constexpr qint64 MaxMonths = 1'000'000'000;

struct Start
{
    const char* keyword;
    enum { Today, Week, Month, Year } kind;
};

// Both spellings of "beginning" are accepted. No keyword is the beginning of another, so the order
// of the entries does not affect which one matches.
const std::array<Start, 7> Starts = {{
    {"today", Start::Today},
    {"beginningOfWeek", Start::Week},
    {"beginingOfWeek", Start::Week},
    {"beginningOfMonth", Start::Month},
    {"beginingOfMonth", Start::Month},
    {"beginningOfYear", Start::Year},
    {"beginingOfYear", Start::Year},
}};

} // namespace

DateExpressionParser::DateExpressionParser(QString expression, QDate today)
    : m_expression(std::move(expression)), m_today(today), m_firstWeekday(QLocale().firstDayOfWeek())
{
}

std::optional<QDate> DateExpressionParser::dateFromExpression(const QString& expression)
{
    return DateExpressionParser(expression).date();
}

QDate DateExpressionParser::today() const
{
    // An invalid date stands for "use the clock", which is then read at each evaluation and not
    // when the parser is made.
    return m_today.isValid() ? m_today : QDateTime::currentDateTimeUtc().date();
}

std::optional<QDate> DateExpressionParser::date()
{
    // Resetting both lets the same parser be evaluated again. After a throw, workingDate() keeps
    // the date reached before the faulty part.
    m_workingDate.reset();
    m_position = 0;
    if (atEnd())
        return std::nullopt;
    processFirstExpression();
    while (!atEnd()) {
        // Error positions count from 0 and point before the blanks: "today 3 days" is reported at
        // 5, right after "today".
        const qsizetype before = m_position;
        if (scanString(QStringLiteral("+")))
            processStep(1);
        else if (scanString(QStringLiteral("-")))
            processStep(-1);
        else
            failAt(QStringLiteral("Expression '%1' expected '+' or '-' at %2"), before);
    }
    return m_workingDate;
}

void DateExpressionParser::skipBlanks()
{
    while (m_position < m_expression.size() && m_expression.at(m_position).isSpace())
        ++m_position;
}

// Looks past trailing blanks but puts the cursor back, so that the positions in messages stay
// those of the element's end.
bool DateExpressionParser::atEnd()
{
    const qsizetype before = m_position;
    skipBlanks();
    const bool end = m_position >= m_expression.size();
    m_position = before;
    return end;
}

// Matches a prefix, not a whole word, which is what lets "today+1day" be read without blanks. Near
// the end of the text mid() gives a shorter view, which simply does not match.
bool DateExpressionParser::scanString(const QString& word)
{
    const qsizetype before = m_position;
    skipBlanks();
    if (QStringView(m_expression).mid(m_position, word.size()).compare(word, Qt::CaseInsensitive) == 0) {
        m_position += word.size();
        return true;
    }
    m_position = before;
    return false;
}

void DateExpressionParser::processFirstExpression()
{
    const QDate now = today();
    for (const Start& start : Starts) {
        if (!scanString(QLatin1String(start.keyword)))
            continue;
        switch (start.kind) {
        case Start::Today:
            m_workingDate = now;
            break;
        case Start::Week: {
            // The first day of the week holding today, never a later day.
            const int back = (now.dayOfWeek() - int(m_firstWeekday) + 7) % 7;
            // With Wednesday as today (3), a week starting on Monday (1) goes back 2 days and one
            // starting on Sunday (7) goes back (3 - 7 + 7) % 7 = 3. Adding 7 keeps the remainder
            // from being negative.
            m_workingDate = now.addDays(-back);
            break;
        }
        case Start::Month:
            m_workingDate = QDate(now.year(), now.month(), 1);
            break;
        case Start::Year:
            m_workingDate = QDate(now.year(), 1, 1);
            break;
        }
        return;
    }
    // Having set no date, this must throw: processStep reads m_workingDate without a check.
    if (!scanISO8601())
        fail(QStringLiteral("Expression '%1' must start with YYYY-MM-DD, 'today', 'beginningOfWeek', "
                            "'beginningOfMonth' or 'BeginningOfYear'")
                 .arg(m_expression));
}

bool DateExpressionParser::scanISO8601()
{
    if (m_expression.size() - m_position < IsoLength)
        return false;
    const QString text = m_expression.mid(m_position, IsoLength);
    const QDate parsed = QDate::fromString(text, IsoFormat);
    // fromString takes one-digit fields too; the full date has exactly these ten characters.
    if (!parsed.isValid() || parsed.toString(IsoFormat) != text)
        return false;
    m_workingDate = parsed;
    m_position += IsoLength;
    return true;
}

// The number may carry its own sign besides that of the step, so "today - -3 days" adds three
// days.
qint64 DateExpressionParser::scanNumber()
{
    const qsizetype before = m_position;
    skipBlanks();
    qsizetype end = m_position;
    if (end < m_expression.size() && (m_expression.at(end) == u'+' || m_expression.at(end) == u'-'))
        ++end;
    const qsizetype digits = end;
    // isDigit() also accepts the digits of other scripts; the second test admits ASCII ones only.
    while (end < m_expression.size() && m_expression.at(end).isDigit() &&
           m_expression.at(end).unicode() < 128)
        ++end;
    // A sign without digits after it counts as no number.
    if (end == digits) {
        m_position = before;
        failAt(QStringLiteral("Expression '%1': Expected number at %2"), before);
    }
    bool ok = false;
    const qint64 number = m_expression.mid(m_position, end - m_position).toLongLong(&ok);
    m_position = end;
    // The lowest number has no negation: a "-" step would overflow.
    if (!ok || number == std::numeric_limits<qint64>::min())
        failAt(QStringLiteral("Expression '%1': Expected number at %2"), before);
    return number;
}

bool DateExpressionParser::scanUnitIsMonths()
{
    const qsizetype before = m_position;
    // The plural is tried first. Were "day" first, it would match within "days" and leave an "s"
    // where date() expects a sign.
    if (scanString(QStringLiteral("days")) || scanString(QStringLiteral("day")))
        return false;
    if (scanString(QStringLiteral("months")) || scanString(QStringLiteral("month")))
        return true;
    failAt(QStringLiteral("Expression '%1': Expected 'day' or 'month' at %2"), before);
}

void DateExpressionParser::processStep(int sign)
{
    const qsizetype numberPosition = m_position;
    const qint64 number = scanNumber();
    const bool months = scanUnitIsMonths();
    // Each step starts from the result of the one before: "2024-01-31 + 1 month + 1 month" goes
    // through 29 February to 29 March, while "+ 2 months" gives 31 March. The clamp keeps a large
    // count from wrapping when it is narrowed to the int addMonths() takes.
    const QDate from = *m_workingDate;
    // QDate keeps the day within the new month, as a month step must.
    const QDate to = months ? from.addMonths(int(std::clamp<qint64>(sign * number, -MaxMonths, MaxMonths)))
                            : from.addDays(sign * number);
    // A date outside the range of QDate comes back invalid and is reported at the number that led
    // there.
    if (!to.isValid())
        failAt(QStringLiteral("Expression '%1': Expected number at %2"), numberPosition);
    m_workingDate = to;
}

void DateExpressionParser::fail(const QString& reason) const
{
    throw InvalidDateExpression(reason.toStdString());
}

void DateExpressionParser::failAt(const QString& reason, qsizetype position) const
{
    // One pass: a "%1" the user typed in the expression stays as typed.
    fail(reason.arg(m_expression, QString::number(position)));
}

} // namespace VelLox::Gui
