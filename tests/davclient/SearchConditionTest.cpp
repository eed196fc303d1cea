/*
 * Compares the DASL text of search conditions with exact expected strings, and checks the factory
 * that hands conditions out by tag and the date arithmetic of relative ranges. A condition is
 * fetched from SearchConditionFactory, written through dasl() into a RecordingWriter, and held
 * against text that expression() assembles. Known tags yield one shared instance, so a test that
 * changes a flag must build a condition of its own. Month and week rules are checked on fixed days
 * through relativeDateRange(), which leaves a single test that depends on the clock.
 */
#include "davclient/search/SearchCondition.h"

#include "RecordingWriter.h"
#include "common/Exception.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace VelLox::DavClient {
namespace {

using Test::RecordingWriter;

const std::string P = "VELLOX:/Client";
const std::string XsType = "http://www.w3.org/2001/XMLSchema-instance/type";

std::string typeName(const std::string& local)
{
    return "http://www.w3.org/2001/XMLSchema/" + local;
}

// The common expression: operator, case attribute, the property, the typed literal.
std::string expression(const std::string& op, const std::string& caseless, const std::string& type,
                       const std::string& literal)
{
    // An empty literal makes the element close itself, so no closing tag may follow: "42" gives
    // ">42</DAV:/typed-literal>" and "" gives just "/>".
    const std::string literalText = literal.empty() ? "/>" : ">" + literal + "</DAV:/typed-literal>";
    return "<" + op + " caseless=\"" + caseless + "\"><DAV:/prop><" + P +
           "/></DAV:/prop><DAV:/typed-literal " + XsType + "=\"" + typeName(type) + "\"" + literalText +
           "</" + op + ">";
}

// Each call uses a fresh writer, so the text holds this one condition and nothing from an earlier
// call.
std::string dasl(const SearchCondition& condition, const std::string& value)
{
    RecordingWriter writer;
    condition.toDASL(&writer, P, value);
    return writer.text();
}

// The value is what a user would enter; the expected text already has the wildcards, escapes and
// quotes that the condition adds.
struct DaslCase
{
    std::string tag;
    std::string value;
    std::string expected;
};

TEST(SearchConditionTest, EveryConditionWritesItsExpression)
{
    // "any" drops its value and writes the pattern _%, one character followed by any run, which an
    // empty property can't match. The like conditions put a backslash before %, _ and the
    // backslash itself, then add their own bare %: 50%_off\x becomes 50\%\_off\\x% for
    // "startswith". The full-text forms differ only in how they treat the words: quoted as a
    // phrase, joined by |, or passed on as they are.
    const std::vector<DaslCase> cases{
        {"any", "ignored",
         "<DAV:/like><DAV:/prop><" + P + "/></DAV:/prop><DAV:/literal>_%</DAV:/literal></DAV:/like>"},
        {"startswith", "50%_off\\x", expression("DAV:/like", "yes", "string", "50\\%\\_off\\\\x%")},
        {"endswith", "a_b", expression("DAV:/like", "yes", "string", "%a\\_b")},
        {"contains", "report", expression("DAV:/like", "yes", "string", "%report%")},
        {"equals", "Report", expression("DAV:/eq", "yes", "string", "Report")},
        {"int-equals", "42", expression("DAV:/eq", "yes", "integer", "42")},
        {"int-greater-equal", "42", expression("DAV:/gte", "yes", "integer", "42")},
        {"int-less-equal", "42", expression("DAV:/lte", "yes", "integer", "42")},
        {"int-less", "42", expression("DAV:/lt", "yes", "integer", "42")},
        {"float-equals", "2.5", expression("DAV:/eq", "yes", "float", "2.5")},
        {"float-greater-equal", "2.5", expression("DAV:/gte", "yes", "float", "2.5")},
        {"float-less-equal", "2.5", expression("DAV:/lte", "yes", "float", "2.5")},
        {"float-less", "2.5", expression("DAV:/lt", "yes", "float", "2.5")},
        {"date-equals", "20240301", expression("DAV:/eq", "yes", "date", "20240301")},
        {"date-on-after", "20240301", expression("DAV:/gte", "yes", "date", "20240301")},
        {"date-on-before", "20240301", expression("DAV:/lte", "yes", "date", "20240301")},
        {"content-phrase", "two words", "<DAV:/contains caseless=\"yes\">\"two words\"</DAV:/contains>"},
        {"content-phrase", "", "<DAV:/contains caseless=\"yes\">\"\"</DAV:/contains>"},
        {"content-any", "red blue", "<DAV:/contains caseless=\"yes\">red|blue</DAV:/contains>"},
        {"content-all", "red blue", "<DAV:/contains caseless=\"yes\">red blue</DAV:/contains>"},
        {"content-advanced", "red AND NOT blue",
         "<DAV:/contains caseless=\"yes\">red AND NOT blue</DAV:/contains>"},
        {"quicksearch", "memo 2024",
         "<VELLOX:/quick-search caseless=\"yes\">memo 2024</VELLOX:/quick-search>"},
    };
    for (const DaslCase& c : cases) {
        SCOPED_TRACE(c.tag + " " + c.value);
        EXPECT_EQ(dasl(*SearchConditionFactory::create(c.tag), c.value), c.expected);
    }
}

TEST(SearchConditionTest, RelativeDateConditionsWriteTodaysRange)
{
    for (const std::string tag : {"date-this-week", "date-last-week", "date-this-month", "date-last-month"}) {
        SCOPED_TRACE(tag);
        // A lambda, so that each call reads the clock again; a stored string would keep the day of
        // the first reading.
        auto expected = [&] {
            const auto today = boost::gregorian::day_clock::local_day();
            // The range is taken from the local day, not the UTC day, and both ends are inclusive,
            // hence gte and lte below.
            const auto [first, last] =
                relativeDateRange(tag, today.year(), today.month().as_number(), today.day().as_number());
            return "<DAV:/and>" + expression("DAV:/gte", "yes", "date", first) +
                   expression("DAV:/lte", "yes", "date", last) + "</DAV:/and>";
        };
        const std::string before = expected();
        const std::string written = dasl(*SearchConditionFactory::create(tag), "ignored");
        // The day may turn between the two readings of the clock.
        EXPECT_TRUE(written == before || written == expected()) << written;
    }
}

struct RangeCase
{
    std::string tag;
    int year, month, day;
    std::string first, last;
};

TEST(SearchConditionTest, RelativeRangesRunMondayToSundayAndWholeMonths)
{
    // The days sit on the edges of the rules. February 2024 ends on the 29th, and last month seen
    // from January is December of the year before. 17 March 2024 is a Sunday and still belongs to
    // the week that began on Monday the 11th, so its last week is the 4th to the 10th. 3 January
    // 2024 reaches back over the new year to 25 December.
    const std::vector<RangeCase> cases{
        {"date-this-month", 2024, 3, 15, "20240301", "20240331"},
        {"date-this-month", 2024, 2, 10, "20240201", "20240229"},
        {"date-last-month", 2024, 2, 10, "20240101", "20240131"},
        {"date-last-month", 2024, 1, 20, "20231201", "20231231"},
        {"date-this-week", 2024, 3, 13, "20240311", "20240317"},
        {"date-this-week", 2024, 3, 17, "20240311", "20240317"},
        {"date-this-week", 2024, 3, 11, "20240311", "20240317"},
        {"date-last-week", 2024, 3, 17, "20240304", "20240310"},
        {"date-last-week", 2024, 1, 3, "20231225", "20231231"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}-{}-{}", c.tag, c.year, c.month, c.day));
        const auto [first, last] = relativeDateRange(c.tag, c.year, c.month, c.day);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST(SearchConditionTest, AnyWordSplitsOnSpacesOutsideQuotes)
{
    // A run of spaces separates once, and leading spaces add no word. Quotes are removed and only
    // switch splitting off and on, so "a b"c stays one word, a bc. An empty pair of quotes still
    // counts as a word, which gives a||b, and a tab doesn't separate.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"alpha  beta", "alpha|beta"},
        {"alpha \"two words\" gamma", "alpha|two words|gamma"},
        {"  red   \"dark blue\" green ", "red|dark blue|green"},
        {"\"a b\"c", "a bc"},
        {"a \"\" b", "a||b"},
        {"tab\tkept", "tab\tkept"},
        {"", ""},
    };
    const auto any = SearchConditionFactory::create("content-any");
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(any->getDaslValue(value), expected);
    }
}

TEST(SearchConditionTest, FactorySharesOneInstancePerTagAndMakesOwnEqualsOtherwise)
{
    // Shared pointers compare by address, so this asks for the same object, not for an equal one.
    EXPECT_EQ(SearchConditionFactory::create("contains"), SearchConditionFactory::create("contains"));
    // Tags match by exact case, so "Contains" is as unknown as "nonsense". Both results are held
    // while they are compared, so their addresses can't coincide by reuse.
    for (const std::string tag : {"", "nonsense", "Contains"}) {
        SCOPED_TRACE(tag);
        const auto first = SearchConditionFactory::create(tag);
        const auto second = SearchConditionFactory::create(tag);
        EXPECT_NE(first, second);
        EXPECT_NE(first, SearchConditionFactory::create("equals"));
        EXPECT_EQ(first->getTag(), "equals");
        EXPECT_FALSE(first->isCaseSensitive());
    }
    // The null pointer is given its type to pick the reader overload; a missing reader falls back
    // to equals too.
    EXPECT_EQ(SearchConditionFactory::create(std::shared_ptr<const IStructuredReader>())->getTag(), "equals");
}

TEST(SearchConditionTest, FactoryFillsItsTableOnceUnderConcurrentFirstCalls)
{
    // The vector has its full size before the threads start and each thread writes only its own
    // slot, so no lock is needed; the joins come before the slots are read.
    std::vector<std::shared_ptr<SearchCondition>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = SearchConditionFactory::create("startswith"); });
    for (std::thread& t : threads)
        t.join();
    // Equal pointers collapse in the set, so a size of one means that all eight threads got the
    // same instance.
    EXPECT_EQ(std::set<std::shared_ptr<SearchCondition>>(seen.begin(), seen.end()).size(), 1u);
}

TEST(SearchConditionTest, DecimalConditionsKeepTheirOwnTag)
{
    for (const std::string tag : {"float-equals", "float-greater-equal", "float-less-equal", "float-less"}) {
        SCOPED_TRACE(tag);
        const auto condition = SearchConditionFactory::create(tag);
        EXPECT_EQ(condition->getTag(), tag);
        EXPECT_EQ(condition->getXsType(), typeName("float"));
        // Looking the condition up again by its own tag must lead back to it. If a float condition
        // reported an integer tag, saving and loading would change the type of the comparison.
        EXPECT_EQ(SearchConditionFactory::create(condition->getTag()), condition);
    }
}

TEST(SearchConditionTest, ParameterCounts)
{
    // A count of zero doesn't mean that the value is unused: the full-text and quick-search
    // conditions write it, while "any" counts one and ignores it.
    for (const std::string tag :
         {"date-this-week", "date-last-week", "date-this-month", "date-last-month", "content-phrase",
          "content-any", "content-all", "content-advanced", "quicksearch"})
        EXPECT_EQ(SearchConditionFactory::create(tag)->getParameterCount(), 0) << tag;
    for (const std::string tag :
         {"any", "startswith", "endswith", "contains", "equals", "int-equals", "int-greater-equal",
          "int-less-equal", "int-less", "float-equals", "float-greater-equal", "float-less-equal",
          "float-less", "date-equals", "date-on-after", "date-on-before"})
        EXPECT_EQ(SearchConditionFactory::create(tag)->getParameterCount(), 1) << tag;
}

TEST(SearchConditionTest, CaseSensitiveEqualsOfItsOwnLeavesSharedOneCaseless)
{
    ConditionStringEquals own;
    own.setCaseSensitive(true);
    // The attribute is the inverse of the flag: case sensitive is written as caseless="no".
    EXPECT_EQ(dasl(own, "Bob"), expression("DAV:/eq", "no", "string", "Bob"));
    EXPECT_EQ(dasl(*SearchConditionFactory::create("equals"), "Bob"),
              expression("DAV:/eq", "yes", "string", "Bob"));
    // Full-text and quick-search forms are caseless whatever the flag says.
    ConditionContentAll content;
    content.setCaseSensitive(true);
    EXPECT_EQ(dasl(content, "x"), "<DAV:/contains caseless=\"yes\">x</DAV:/contains>");
}

TEST(SearchConditionTest, RelativeDateHasNoOperatorElement)
{
    // A relative date is written as two comparisons inside DAV:/and, so there is no single
    // operator to return.
    EXPECT_THROW(SearchConditionFactory::create("date-this-week")->getDaslTag(), UnimplementedException);
}

} // namespace
} // namespace VelLox::DavClient
