#pragma once

#include "common/Exception.h"

#include <QtCore/QDate>
#include <QtCore/QString>

#include <optional>

namespace VelLox::Gui {

// A date expression that cannot be read; the text says where and why.
class InvalidDateExpression : public Exception
{
public:
    using Exception::Exception;
};

// Reads a day relative to today or to a fixed date: a start ("today", "beginningOfWeek",
// "beginningOfMonth", "beginningOfYear", or "YYYY-MM-DD") followed by steps "+ n days" or "- n months".
// Keywords and units ignore case; blanks between elements do not matter. Days are GMT days: "today" is
// the date in GMT.
class DateExpressionParser
{
public:
    // `today` stands in for the GMT date of now (tests); null takes the clock's.
    explicit DateExpressionParser(QString expression, QDate today = {});

    // The day the expression names; nothing for an empty or blank expression. Throws InvalidDateExpression
    // for a malformed one. Each call starts afresh.
    std::optional<QDate> date();
    // A parser for the text, its date.
    static std::optional<QDate> dateFromExpression(const QString& expression);

    const QString& expression() const { return m_expression; }
    // Weeks begin on the locale's first day unless set.
    void setFirstWeekday(Qt::DayOfWeek day) { m_firstWeekday = day; }
    Qt::DayOfWeek firstWeekday() const { return m_firstWeekday; }
    const std::optional<QDate>& workingDate() const { return m_workingDate; }

private:
    void skipBlanks();
    bool atEnd();
    bool scanString(const QString& word);
    void processFirstExpression();
    bool scanISO8601();
    qint64 scanNumber();
    bool scanUnitIsMonths();
    void processStep(int sign);
    QDate today() const;
    [[noreturn]] void fail(const QString& reason) const;
    // The reason with the expression for %1 and the position for %2.
    [[noreturn]] void failAt(const QString& reason, qsizetype position) const;

    QString m_expression;
    QDate m_today;
    Qt::DayOfWeek m_firstWeekday;
    std::optional<QDate> m_workingDate;
    qsizetype m_position = 0;
};

} // namespace VelLox::Gui
