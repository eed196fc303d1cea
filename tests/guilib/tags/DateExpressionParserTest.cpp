/*
 * Pins down how date expressions are read: a start (a full date, today, or the beginning of a
 * week, month or year) followed by signed day or month steps. The two date tables go through
 * evaluate(), which fixes the reference day and the first weekday, so they don't depend on the
 * clock. Blank text gives no date, while malformed text throws an exception whose whole message is
 * compared.
 */
#include "guilib/tags/DateExpressionParser.h"

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// A Wednesday.
const QDate Today(2024, 5, 15);

// An expression without a date comes back as an invalid QDate, so a table row fails its comparison
// instead of dereferencing an empty optional. InvalidDateExpression is not caught here.
QDate evaluate(const QString& expression, QDate today = Today, Qt::DayOfWeek firstWeekday = Qt::Monday)
{
    DateExpressionParser parser(expression, today);
    // Has to come before date(), whose beginningOfWeek result depends on it.
    parser.setFirstWeekday(firstWeekday);
    const auto date = parser.date();
    return date ? *date : QDate();
}

TEST(DateExpressionParserTest, StartsAndSteps)
{
    struct Case
    {
        const char* expression;
        QDate date;
    };
    // Month steps clamp to the last day of the target month: 31 January 2024 plus 13 months is 28
    // February 2025. A number may carry its own sign, so "+ -3 days" goes from 15 May back to 12
    // May. Case and blanks don't matter, and both spellings, beginning and begining, are accepted.
    const Case cases[] = {
        {"today", Today},
        {"TODAY + 1 DAY", QDate(2024, 5, 16)},
        {"today+1day", QDate(2024, 5, 16)},
        {"\ttoday\n- 7 days ", QDate(2024, 5, 8)},
        {"2024-01-31 + 1 month", QDate(2024, 2, 29)},
        {"2023-01-31 + 1 month", QDate(2023, 2, 28)},
        {"2024-03-31 - 1 month", QDate(2024, 2, 29)},
        {"2024-12-31 + 1 day", QDate(2025, 1, 1)},
        {"2024-01-31 + 13 months", QDate(2025, 2, 28)},
        {"2024-03-01 - 1 day", QDate(2024, 2, 29)},
        {"2024-01-15 - 1 month", QDate(2023, 12, 15)},
        {"today + 2 days - 1 month", QDate(2024, 4, 17)},
        {"today + -3 days", QDate(2024, 5, 12)},
        {"beginningOfMonth", QDate(2024, 5, 1)},
        {"beginingOfMonth + 1 month", QDate(2024, 6, 1)},
        {"beginningOfYear", QDate(2024, 1, 1)},
        {"BeginingOfYear - 1 day", QDate(2023, 12, 31)},
        {"beginningOfWeek", QDate(2024, 5, 13)},
        {"beginingOfWeek + 7 days", QDate(2024, 5, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate(c.expression), c.date) << c.expression;
}

// The start is the latest day on or before today that falls on the chosen weekday. Friday 17 May
// 2024 with weeks from Saturday goes back six days to 11 May; a today that is itself the first
// weekday stays put.
TEST(DateExpressionParserTest, BeginningOfWeekIsNeverAfterToday)
{
    struct Case
    {
        QDate today;
        Qt::DayOfWeek firstWeekday;
        QDate start;
    };
    const Case cases[] = {
        {QDate(2024, 5, 19), Qt::Monday, QDate(2024, 5, 13)}, // a Sunday, weeks from Monday
        {QDate(2024, 5, 19), Qt::Sunday, QDate(2024, 5, 19)},
        {QDate(2024, 5, 13), Qt::Monday, QDate(2024, 5, 13)},
        {QDate(2024, 5, 13), Qt::Sunday, QDate(2024, 5, 12)},
        {QDate(2024, 3, 1), Qt::Monday, QDate(2024, 2, 26)}, // back into the previous month
        {QDate(2024, 5, 17), Qt::Saturday, QDate(2024, 5, 11)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate("beginningOfWeek", c.today, c.firstWeekday), c.start)
            << c.today.toString().toStdString();
}

TEST(DateExpressionParserTest, BlankTextGivesNothingAndEachCallStartsAfresh)
{
    for (const char* blank : {"", "   ", "\n\t "})
        EXPECT_EQ(DateExpressionParser(blank, Today).date(), std::nullopt);
    DateExpressionParser parser("today - 1 day", Today);
    // Asked twice on purpose: if date() went on from the stored working date, the second call
    // would give 13 May.
    EXPECT_EQ(parser.date(), QDate(2024, 5, 14));
    EXPECT_EQ(parser.date(), QDate(2024, 5, 14));
    EXPECT_EQ(parser.workingDate(), QDate(2024, 5, 14));
    EXPECT_EQ(DateExpressionParser::dateFromExpression("2020-02-29"), QDate(2020, 2, 29));
}

// Offsets count from zero and mark where reading stopped, before blanks are skipped. In "today + 3
// weeks" the plus is at 6 and the 3 at 8, so the missing unit is reported at 9, the blank before
// "weeks".
TEST(DateExpressionParserTest, MalformedExpressionsSayWhere)
{
    struct Case
    {
        const char* expression;
        const char* reason;
    };
    // A well-formed day that doesn't exist, such as 30 February, gets the same message as an
    // unknown word. A count too large for the parser is reported as a missing number rather than
    // wrapped round to some date.
    const Case cases[] = {
        {"2024-1-5", "Expression '2024-1-5' must start with YYYY-MM-DD, 'today', 'beginningOfWeek', "
                     "'beginningOfMonth' or 'BeginningOfYear'"},
        {"2024-01-0", "Expression '2024-01-0' must start with YYYY-MM-DD, 'today', 'beginningOfWeek', "
                      "'beginningOfMonth' or 'BeginningOfYear'"},
        {"2024-02-30", "Expression '2024-02-30' must start with YYYY-MM-DD, 'today', 'beginningOfWeek', "
                       "'beginningOfMonth' or 'BeginningOfYear'"},
        {"yesterday", "Expression 'yesterday' must start with YYYY-MM-DD, 'today', 'beginningOfWeek', "
                      "'beginningOfMonth' or 'BeginningOfYear'"},
        {"today 1 day", "Expression 'today 1 day' expected '+' or '-' at 5"},
        {"today +", "Expression 'today +': Expected number at 7"},
        {"today + day", "Expression 'today + day': Expected number at 7"},
        {"today + 3 weeks", "Expression 'today + 3 weeks': Expected 'day' or 'month' at 9"},
        {"today + 99999999999999 days", "Expression 'today + 99999999999999 days': Expected number at 7"},
        // A marker typed in the expression is shown as typed, not filled with the position.
        {"today %1 day", "Expression 'today %1 day' expected '+' or '-' at 5"},
        {"today + 3 %2", "Expression 'today + 3 %2': Expected 'day' or 'month' at 9"},
        // The lowest number has no negation.
        {"today - -9223372036854775808 days",
         "Expression 'today - -9223372036854775808 days': Expected number at 7"},
    };
    for (const Case& c : cases) {
        try {
            DateExpressionParser(c.expression, Today).date();
            // Reached only if date() returned without throwing. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << c.expression << " was read";
        } catch (const InvalidDateExpression& error) {
            EXPECT_STREQ(error.what(), c.reason);
        }
    }
}

} // namespace
} // namespace VelLox::Gui
