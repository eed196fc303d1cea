/*
 * Checks how property formatters turn a stored value into display text and how they order two
 * values for sorting. Each test wraps plain text as an XML value, passes it to a formatter and
 * compares the text or the sign of the result. File sizes and dates fall back to a fixed meaning
 * when a value is empty or unreadable, and strings and user names are ordered by their text. The
 * date tests use either the real clock or a moment passed in.
 */
#include "davlib/PropertyFormatter.h"
#include "davlib/PropertyTypes.h"

#include "common/DateTime.h"
#include "common/FileSize.h"
#include "common/StringUtil.h"

#include "DavlibTestSupport.h"

#include <gtest/gtest.h>

using namespace VelLox;
using namespace VelLox::Properties;

namespace {

// Goes through the XML writer instead of joining strings, so that text such as "a & b" is escaped
// and still parses.
ValueReader value(const std::string& text)
{
    XML_Writer writer;
    writer.startTag("v");
    writer.addString(text);
    writer.endTag();
    return VelLox::Test::readDocument(writer.toStringUtf8());
}

// Reduces a comparison to -1, 0 or 1, for results where just the sign is of interest.
int sign(int n)
{
    return (n > 0) - (n < 0);
}

class NameContext : public IPropertyContext
{
public:
    PropertyChoiceList getTemplateChoices() const override { return {}; }
    PropertyChoiceList getUserChoices() const override { return {}; }
    std::string fullNameForUser(const std::string& login) const override
    {
        // Reverses the order on purpose: "amy" sorts before "zed", but "Zoe amy" sorts after
        // "Aaron Zed".
        return login == "zed" ? "Aaron Zed" : "Zoe " + login;
    }
};

} // namespace

TEST(PropertyFormatterTest, FileSizeShowsOnlyPositiveWholeSizes)
{
    const auto formatter = FileSizePropertyFormatter::instance();
    EXPECT_EQ(formatter->toString(value("0"), nullptr), "");
    EXPECT_EQ(formatter->toString(value(""), nullptr), "");
    EXPECT_EQ(formatter->toString(nullptr, nullptr), "");
    EXPECT_EQ(formatter->toString(value("12 KB"), nullptr), "");
    EXPECT_EQ(formatter->toString(value("abc"), nullptr), "");
    EXPECT_EQ(formatter->toString(value("1536"), nullptr), FileSize(1536).toString());

    // Compared as numbers; as text, "2048" would come before "512". Unreadable text counts as zero
    // and so equals "0".
    EXPECT_EQ(formatter->compare(value("2048"), value("512")), 1);
    EXPECT_EQ(formatter->compare(value("512"), value("2048")), -1);
    EXPECT_EQ(formatter->compare(value("abc"), value("0")), 0);
}

TEST(PropertyFormatterTest, DateShowsRfc1123InLocalFormAndOtherTextsUnchanged)
{
    const auto formatter = DateRfc1123PropertyFormatter::instance();
    const std::string rfc = "Tue, 05 Mar 2024 14:30:00 GMT";
    // The expected text is built with the same local-time conversion, so the test holds in
    // whatever time zone it runs.
    EXPECT_EQ(formatter->toString(value(rfc), nullptr),
              StringUtil::trim(DateTime::fromRfc1123(rfc).toString("%+", true)));
    EXPECT_EQ(formatter->toString(value("next week"), nullptr), "next week");
    EXPECT_EQ(formatter->toString(value(""), nullptr), "");
}

TEST(PropertyFormatterTest, DateComparisonTreatsEmptyAndUnreadableAsNow)
{
    const auto formatter = DateRfc1123PropertyFormatter::instance();
    const auto past = value("Tue, 05 Mar 2024 14:30:00 GMT");
    const auto later = value("Wed, 06 Mar 2024 14:30:00 GMT");
    EXPECT_EQ(formatter->compare(past, later), -1);
    EXPECT_EQ(formatter->compare(later, past), 1);
    EXPECT_EQ(formatter->compare(past, past), 0);
    // The current time stands in for the missing date, and it is later than March 2024.
    EXPECT_GT(formatter->compare(value(""), past), 0);
    EXPECT_GT(formatter->compare(value("not a date"), past), 0);
}

TEST(PropertyFormatterTest, DateComparisonReadsTheClockOncePerComparison)
{
    const auto past = value("Tue, 05 Mar 2024 14:30:00 GMT");
    const auto later = value("Wed, 06 Mar 2024 14:30:00 GMT");
    // Lies between the two dates, so a value replaced by it sorts after past and before later.
    // "not a date" becomes 5 March 20:00, which precedes 6 March 14:30 and gives -1.
    const DateTime between = DateTime::fromRfc1123("Tue, 05 Mar 2024 20:00:00 GMT");
    struct Case
    {
        ValueReader a, b;
        int order;
    };
    const Case cases[] = {
        {value(""), value(""), 0}, {value(""), value("not a date"), 0},
        {value(""), past, 1},      {value("not a date"), later, -1},
        {later, value(""), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateRfc1123PropertyFormatter::compareAt(c.a, c.b, between), c.order);
    // Reading the clock separately for each side could give two different moments and break this
    // equality.
    EXPECT_EQ(DateRfc1123PropertyFormatter::instance()->compare(value(""), value("")), 0);
}

TEST(PropertyFormatterTest, StringAndUserNameCompareInNaturalOrderOfTheTexts)
{
    const auto text = StringPropertyFormatter::instance();
    // Digit runs compare as numbers, so 10 follows 9; character by character '1' would put file10
    // first.
    EXPECT_GT(text->compare(value("file10"), value("file9")), 0);
    EXPECT_EQ(text->toString(value("a & b"), nullptr), "a & b");

    const auto user = UserNamePropertyFormatter::create();
    const auto context = std::make_shared<const NameContext>();
    EXPECT_EQ(user->toString(value("zed"), context), "Aaron Zed");
    // Sorting uses the logins, not the full names shown.
    EXPECT_EQ(sign(user->compare(value("zed"), value("amy"))), 1);
}

TEST(PropertyFormatterTest, SharedInstancesAreOnePerKind)
{
    EXPECT_EQ(StringPropertyFormatter::instance(), StringPropertyFormatter::instance());
    EXPECT_EQ(FileSizePropertyFormatter::instance(), FileSizePropertyFormatter::instance());
    EXPECT_NE(UserNamePropertyFormatter::create(), UserNamePropertyFormatter::create());
}
