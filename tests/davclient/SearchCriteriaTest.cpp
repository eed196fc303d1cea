/*
 * Checks how search criteria are saved, loaded and written as DASL, and which kind of criteria
 * data a property type receives. A SearchCriteria pairs a property name with a data object holding
 * the condition and value; stored() and dasl() give its two written forms, and roundTrip() feeds
 * the saved form back into load(). Most expectations compare those texts, since they are what
 * saved searches and the server see. Conditions come from the shared factory, so several tests can
 * compare them by pointer. The last tests cover SearchCriteriaDataFactory, both creating empty
 * data and converting existing data.
 */
#include "davclient/search/SearchCriteria.h"

#include "RecordingWriter.h"
#include "SearchTestSupport.h"
#include "common/Exception.h"
#include "davclient/search/QuickSearchConfig.h"
#include "davclient/search/SearchCondition.h"
#include "davlib/PropertyDef.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <gtest/gtest.h>

#include <limits>

namespace VelLox::DavClient {
namespace {

using Test::parse;
using Test::RecordingWriter;
using Test::throughXml;

const std::string P = "VELLOX:/Client";

// Returns the factory's shared instance for a known tag, so tests must not change its flags; doing
// so would alter every later use of that tag.
std::shared_ptr<SearchCondition> condition(const std::string& tag)
{
    return SearchConditionFactory::create(tag);
}

// save() writes the property and criteria elements without an element around them, so the text can
// hold two siblings and has no root.
std::string stored(const SearchCriteria& criteria)
{
    RecordingWriter writer;
    criteria.save(&writer);
    return writer.text();
}

std::string dasl(const SearchCriteria& criteria)
{
    RecordingWriter writer;
    criteria.toDASL(&writer);
    return writer.text();
}

SearchCriteria roundTrip(const SearchCriteria& criteria)
{
    SearchCriteria loaded;
    // The root element is named here because save() doesn't write one; load() then gets a reader
    // for that root.
    loaded.load(throughXml("VELLOX:/criteria", [&](IStructuredWriter* w) { criteria.save(w); }));
    return loaded;
}

const std::string Property = "<VELLOX:/property>" + P + "</VELLOX:/property>";

TEST(SearchCriteriaTest, CriteriaAreStoredInTheirDocumentForm)
{
    // Some parts depend on others. Without a condition the value isn't saved, so "lost"
    // disappears, and an empty value leaves its element out. File size data writes its units even
    // when they are 0. The date type is spelled "Date" with a capital, quick search uses its full
    // property name as type and has no condition, and the property-exists data writes no type at
    // all. Null data leaves the property alone, and an empty name with null data writes nothing.
    const std::vector<std::pair<SearchCriteria, std::string>> cases{
        {SearchCriteria(P, FileSizeSearchCriteriaData::create(condition("int-greater-equal"), "2.5", 1024)),
         Property + "<VELLOX:/criteria type=\"filesize\"><VELLOX:/units>1024</VELLOX:/units>"
                    "<VELLOX:/condition "
                    "type=\"int-greater-equal\"/><VELLOX:/value>2.5</VELLOX:/value></VELLOX:/criteria>"},
        {SearchCriteria(P, FileSizeSearchCriteriaData::create()),
         Property +
             "<VELLOX:/criteria type=\"filesize\"><VELLOX:/units>0</VELLOX:/units></VELLOX:/criteria>"},
        {SearchCriteria(P, StringSearchCriteriaData::create(nullptr, "lost")),
         Property + "<VELLOX:/criteria type=\"string\"/>"},
        {SearchCriteria(P, StringSearchCriteriaData::create(condition("contains"), "")),
         Property +
             "<VELLOX:/criteria type=\"string\"><VELLOX:/condition type=\"contains\"/></VELLOX:/criteria>"},
        {SearchCriteria(P, DateSearchCriteriaData::create(condition("date-on-after"), "20240301")),
         Property + "<VELLOX:/criteria type=\"Date\"><VELLOX:/condition type=\"date-on-after\"/>"
                    "<VELLOX:/value>20240301</VELLOX:/value></VELLOX:/criteria>"},
        {SearchCriteria("VELLOX:/quick-search", QuickSearchCriteriaData::create("memo")),
         "<VELLOX:/property>VELLOX:/quick-search</VELLOX:/property><VELLOX:/criteria "
         "type=\"VELLOX:/quick-search\"><VELLOX:/value>memo</VELLOX:/value></VELLOX:/criteria>"},
        {SearchCriteria(P, PropertyExistsCriteriaData::create(false)), Property + "<VELLOX:/criteria/>"},
        {SearchCriteria(P, nullptr), Property},
        {SearchCriteria("", nullptr), ""},
    };
    for (const auto& [criteria, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(stored(criteria), expected);
    }
}

TEST(SearchCriteriaTest, EveryKindReadsBackAsItWasSaved)
{
    // "date-this-month" and "any" are paired with an empty value because they work without one.
    // Property-exists data is absent from this list, since it is saved without a type and can't be
    // read back.
    const std::vector<SearchCriteria> cases{
        SearchCriteria(P, StringSearchCriteriaData::create(condition("startswith"), "Ab_c")),
        SearchCriteria(P, IntegerSearchCriteriaData::create(condition("int-less"), "7")),
        SearchCriteria(P, DecimalSearchCriteriaData::create(condition("float-greater-equal"), "2.5")),
        SearchCriteria(P, FileSizeSearchCriteriaData::create(condition("float-less"), "1.5", 1048576)),
        SearchCriteria(P, PicklistSearchCriteriaData::create(condition("equals"), "Open")),
        SearchCriteria(P, DateSearchCriteriaData::create(condition("date-this-month"), "")),
        SearchCriteria(P, UsernameSearchCriteriaData::create(condition("any"), "")),
        SearchCriteria(P, TemplateNameSearchCriteriaData::create(condition("equals"), "Invoice")),
        SearchCriteria("VELLOX:/content-search",
                       ContentSearchCriteriaData::create(condition("content-any"), "a b")),
        SearchCriteria("VELLOX:/quick-search", QuickSearchCriteriaData::create("memo")),
    };
    for (const SearchCriteria& criteria : cases) {
        SCOPED_TRACE(stored(criteria));
        const SearchCriteria loaded = roundTrip(criteria);
        EXPECT_EQ(loaded.getTagName(), criteria.getTagName());
        // Stops the test here if no data was read, because the lines below dereference it.
        ASSERT_TRUE(loaded.getCriteriaData());
        // Dereferencing inside typeid compares the actual class of the data, not the declared base
        // class of the pointer.
        EXPECT_EQ(typeid(*loaded.getCriteriaData()), typeid(*criteria.getCriteriaData()));
        EXPECT_EQ(stored(loaded), stored(criteria));
        EXPECT_EQ(dasl(loaded), dasl(criteria));
    }
}

TEST(SearchCriteriaTest, DecimalCriterionKeepsFloatTypeAfterSaving)
{
    const SearchCriteria criteria(P,
                                  DecimalSearchCriteriaData::create(condition("float-less-equal"), "3.25"));
    const SearchCriteria loaded = roundTrip(criteria);
    // Pointer equality shows that loading resolved the saved tag to the factory's own float
    // condition, not to an integer one or an equals fallback.
    EXPECT_EQ(loaded.getCriteriaData()->getCondition(), condition("float-less-equal"));
    EXPECT_NE(dasl(loaded).find("XMLSchema/float"), std::string::npos) << dasl(loaded);
}

TEST(SearchCriteriaTest, StoredElementsUseTheSearchNamespaceAndPlainAttributes)
{
    const SearchCriteria criteria(P, StringSearchCriteriaData::create(condition("contains"), "x"));
    const auto root = throughXml("VELLOX:/criteria", [&](IStructuredWriter* w) { criteria.save(w); });
    // The inner element has the same name as the root, so this opens the child of the root that
    // carries the type.
    const auto data = root->openTag("VELLOX:/criteria");
    ASSERT_TRUE(data);
    // The attribute is looked up by its bare name; the elements are in the VELLOX: namespace but
    // their attributes are not.
    EXPECT_EQ(data->getAttribute("type"), "string");
    const auto stored = data->openTag("VELLOX:/condition");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getAttribute("type"), "contains");
    EXPECT_FALSE(root->hasTag("VELLOX:/criteriaList"));
}

// The inner text follows the property element in the stored XML. When hasData is false, the
// condition and value fields are not looked at.
struct LoadCase
{
    const char* name;
    std::string inner;
    bool hasData;
    std::string condition;
    std::string value;
};

TEST(SearchCriteriaTest, StoredDataIsReadForgivingly)
{
    const std::string ns = " xmlns:v=\"VELLOX:\"";
    // Two levels of tolerance are fixed here. A type that is missing, unknown or spelled in
    // another case ("date" for "Date") gives no data at all, though the property name survives.
    // With a known type, a missing or unregistered condition becomes equals, a missing value
    // becomes empty, and the order of the child elements doesn't matter.
    const std::vector<LoadCase> cases{
        {"lower-case date type", "<v:criteria type=\"date\"><v:value>20240301</v:value></v:criteria>", false,
         "", ""},
        {"unknown type", "<v:criteria type=\"money\"/>", false, "", ""},
        {"no type", "<v:criteria/>", false, "", ""},
        {"no inner criteria", "", false, "", ""},
        {"no condition", "<v:criteria type=\"string\"><v:value>x</v:value></v:criteria>", true, "equals",
         "x"},
        {"unregistered condition",
         "<v:criteria type=\"integer\"><v:condition type=\"between\"/></v:criteria>", true, "equals", ""},
        {"children in any order",
         "<v:criteria type=\"picklist\"><v:value>Open</v:value><v:condition type=\"equals\"/></v:criteria>",
         true, "equals", "Open"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SearchCriteria loaded;
        loaded.load(
            parse("<v:criteria" + ns + "><v:property>" + P + "</v:property>" + c.inner + "</v:criteria>"));
        EXPECT_EQ(loaded.getTagName(), P);
        ASSERT_EQ(static_cast<bool>(loaded.getCriteriaData()), c.hasData);
        // A criterion without data adds nothing to the query, and saving it again writes only the
        // property, so the type that wasn't recognised is gone. The loop goes on to the next case
        // because the checks below need data.
        if (!c.hasData) {
            EXPECT_EQ(dasl(loaded), "");
            EXPECT_EQ(stored(loaded), "<VELLOX:/property>" + P + "</VELLOX:/property>");
            continue;
        }
        EXPECT_EQ(loaded.getCriteriaData()->getCondition()->getTag(), c.condition);
        EXPECT_FALSE(loaded.getCriteriaData()->getCondition()->isCaseSensitive());
        EXPECT_EQ(loaded.getCriteriaData()->getValue(), c.value);
    }
}

TEST(SearchCriteriaTest, FileSizeUnitsAreReadAsLeadingNumber)
{
    // Leading blanks are skipped, digits are read up to the first other character and a minus sign
    // counts, so " 12abc" gives 12. Text without a number gives 0, the same as units that were
    // never set.
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"1024", 1024}, {" 12abc", 12}, {"abc", 0}, {"", 0}, {"-5", -5}};
    for (const auto& [text, units] : cases) {
        SCOPED_TRACE(text);
        SearchCriteria loaded;
        loaded.load(parse("<v:criteria xmlns:v=\"VELLOX:\"><v:criteria type=\"filesize\"><v:units>" + text +
                          "</v:units></v:criteria></v:criteria>"));
        // The units belong to the file size class alone, so the base pointer is cast first; a null
        // result would mean that another kind of data was loaded.
        auto data = std::dynamic_pointer_cast<FileSizeSearchCriteriaData>(loaded.getCriteriaData());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->getUnits(), units);
    }
}

TEST(SearchCriteriaTest, FileSizeSearchValueIsTheByteCountCutTowardZero)
{
    const std::string max = std::to_string(std::numeric_limits<std::int64_t>::max());
    // The value is multiplied by the units and the fraction dropped: 1.5 times 1048576 is 1572864,
    // 1.9 gives 1 and -1.9 gives -1. Text that is no number counts as 0. 1e30 times 1024 doesn't
    // fit into 64 bits and is held at the largest value, and "nan" becomes 0; converting either
    // directly to an integer would be undefined in C++.
    const std::vector<std::tuple<std::string, std::int64_t, std::string>> cases{
        {"1.5", 1048576, "1572864"}, {"2.5", 1024, "2560"}, {"1.9", 1, "1"},
        {"-1.9", 1, "-1"},           {"", 1024, "0"},       {"abc", 1024, "0"},
        {"1e30", 1024, max},         {"nan", 1, "0"},
    };
    for (const auto& [value, units, expected] : cases) {
        SCOPED_TRACE(value);
        auto data = FileSizeSearchCriteriaData::create(condition("float-greater-equal"), value, units);
        EXPECT_EQ(data->getSearchValue(), expected);
        // The angle brackets make the match cover the whole literal; a bare "1" would also be
        // found inside a longer number.
        EXPECT_NE(dasl(SearchCriteria(P, data)).find(">" + expected + "<"), std::string::npos);
    }
}

TEST(SearchCriteriaTest, DecimalValueThatIsNoNumberIsZeroButWrittenUnchanged)
{
    auto data = DecimalSearchCriteriaData::create(condition("float-equals"), "abc");
    EXPECT_EQ(data->getDecimalValue(), 0.0);
    // The number is parsed only for getDecimalValue(); the query carries the text as it was
    // entered.
    EXPECT_NE(dasl(SearchCriteria(P, data)).find(">abc<"), std::string::npos);
    EXPECT_EQ(DecimalSearchCriteriaData::create(nullptr, "2.5")->getDecimalValue(), 2.5);
    // The whole text must be a number here, so "2.5x" is 0 and not 2.5, unlike file size units,
    // which accept trailing characters.
    EXPECT_EQ(DecimalSearchCriteriaData::create(nullptr, "2.5x")->getDecimalValue(), 0.0);
}

TEST(SearchCriteriaTest, DateDataFallsBackToTodayInUtc)
{
    // Read again for each comparison, because the day may turn while the test runs. This is the
    // UTC day, whereas the relative date conditions use the local one.
    const auto today = [] { return boost::gregorian::day_clock::universal_day(); };
    const auto before = today();
    const auto empty = DateSearchCriteriaData::create();
    EXPECT_FALSE(empty->getCondition());
    EXPECT_TRUE(empty->getValue() == boost::gregorian::to_iso_string(before) ||
                empty->getValue() == boost::gregorian::to_iso_string(today()));
    // Eight characters is the yyyymmdd form that getDate() reads back.
    EXPECT_EQ(empty->getValue().size(), 8u);
    EXPECT_EQ(DateSearchCriteriaData::create(nullptr, "20240301")->getDate(),
              boost::gregorian::date(2024, 3, 1));
    // The dashed form isn't accepted, and "20241399" has the right length but no such month or
    // day. Each of these gives today without an exception, so a caller can't tell bad text from
    // today's date.
    for (const std::string bad : {"2024-03-01", "", "20241399", "soon"}) {
        const auto date = DateSearchCriteriaData::create(nullptr, bad)->getDate();
        EXPECT_TRUE(date == before || date == today()) << bad;
    }
}

TEST(SearchCriteriaTest, QuickSearchMatchesContentOrTheConfiguredTag)
{
    // The lambda is called at once with DAV:/displayname, the tag used when no configuration is
    // given. The percent sign of the entry is escaped and then enclosed in wildcards, so 50%
    // becomes %50\%%.
    const std::string like = [](const std::string& property) {
        return "<DAV:/like caseless=\"yes\"><DAV:/prop><" + property +
               "/></DAV:/prop><DAV:/typed-literal http://www.w3.org/2001/XMLSchema-instance/type=\""
               "http://www.w3.org/2001/XMLSchema/string\">%50\\%%</DAV:/typed-literal></DAV:/like>";
    }("DAV:/displayname");
    // The full-text half carries the entry unescaped, because % is no wildcard there.
    const std::string contains = "<DAV:/contains caseless=\"yes\">50%</DAV:/contains>";
    // The criterion's own property, P, appears nowhere in the result: quick search decides by
    // itself what to look in.
    EXPECT_EQ(dasl(SearchCriteria(P, QuickSearchCriteriaData::create("50%"))),
              "<DAV:/or>" + contains + like + "</DAV:/or>");

    // The server's "search.cfg": another tag, content search off.
    auto config =
        QuickSearchConfig::create(parse("<v:SearchConfiguration xmlns:v=\"VELLOX:\">"
                                        "<v:property tag=\"VELLOX:/Subject\"/></v:SearchConfiguration>"));
    const std::string written = dasl(SearchCriteria(P, QuickSearchCriteriaData::create("50%", config)));
    // With content search off, neither the contains half nor the default display name may remain;
    // the configured tag replaces the default and isn't added to it.
    EXPECT_EQ(written.find("DAV:/contains"), std::string::npos) << written;
    EXPECT_NE(written.find("<VELLOX:/Subject/>"), std::string::npos) << written;
    EXPECT_EQ(written.find("displayname"), std::string::npos) << written;
}

TEST(SearchCriteriaTest, QuickSearchDataHasNoCondition)
{
    // Asking for the condition throws and doesn't return null, so code that handles mixed kinds of
    // data must know the kind before it asks.
    EXPECT_THROW(QuickSearchCriteriaData::create("x")->getCondition(), UnimplementedException);
}

TEST(SearchCriteriaTest, PropertyExistsTestsForEmptyValueCaseSensitively)
{
    // Existence is expressed as a comparison with an empty string, which is why the typed literal
    // closes itself.
    const std::string eq =
        "<DAV:/eq caseless=\"no\"><DAV:/prop><VELLOX:/admin-folder/></DAV:/prop><DAV:/typed-literal "
        "http://www.w3.org/2001/XMLSchema-instance/type=\"http://www.w3.org/2001/XMLSchema/string\"/>"
        "</DAV:/eq>";
    // False wraps the comparison in DAV:/not and so finds items whose property isn't empty; true
    // writes it bare and finds the empty ones.
    EXPECT_EQ(dasl(SearchCriteria("VELLOX:/admin-folder", PropertyExistsCriteriaData::create(false))),
              "<DAV:/not>" + eq + "</DAV:/not>");
    EXPECT_EQ(dasl(SearchCriteria("VELLOX:/admin-folder", PropertyExistsCriteriaData::create(true))), eq);
    // Property-exists data needs a case-sensitive equals. This query, written afterwards, shows
    // that the flag was not set on the shared condition, which would have changed every other
    // equals search.
    const std::string shared =
        dasl(SearchCriteria(P, StringSearchCriteriaData::create(condition("equals"), "x")));
    EXPECT_NE(shared.find("caseless=\"yes\""), std::string::npos);
    EXPECT_FALSE(roundTrip(SearchCriteria(P, PropertyExistsCriteriaData::create(true))).getCriteriaData());
}

// Only the type varies between calls; the other arguments are fixed, so a difference in the
// factory's result can come only from the type.
std::shared_ptr<const Properties::PropertyDef> definition(Properties::PropertyTypePtr type)
{
    return std::make_shared<Properties::PropertyDef>(P, "Client", type, true, true, true, true, false, "", "",
                                                     "", 1, 1, 0, "", false);
}

TEST(SearchCriteriaTest, PropertyTypesGetTheirKindOfData)
{
    using namespace Properties;
    // Pointers are stored because a type_info can't be copied; the objects they point to live
    // until the program ends. Several property types share one kind of data: comments are searched
    // as strings, and both date types as dates.
    const std::vector<std::pair<PropertyTypePtr, const std::type_info*>> cases{
        {std::make_shared<StringPropertyType>(""), &typeid(StringSearchCriteriaData)},
        {std::make_shared<CommentPropertyType>(), &typeid(StringSearchCriteriaData)},
        {std::make_shared<IntegerPropertyType>(0, 10), &typeid(IntegerSearchCriteriaData)},
        {std::make_shared<DecimalPropertyType>(0.f, 10.f, 0.1f), &typeid(DecimalSearchCriteriaData)},
        {std::make_shared<PickListType>(), &typeid(PicklistSearchCriteriaData)},
        {std::make_shared<DatePropertyType>(), &typeid(DateSearchCriteriaData)},
        {std::make_shared<DateRfc3339PropertyType>(), &typeid(DateSearchCriteriaData)},
        {std::make_shared<FileSizePropertyType>(), &typeid(FileSizeSearchCriteriaData)},
        {std::make_shared<UserNamePropertyType>(), &typeid(UsernameSearchCriteriaData)},
        {std::make_shared<TemplateNamePropertyType>(), &typeid(TemplateNameSearchCriteriaData)},
        {std::make_shared<ContentSearchPropertyType>(), &typeid(ContentSearchCriteriaData)},
        {std::make_shared<QuickSearchPropertyType>(), &typeid(QuickSearchCriteriaData)},
    };
    for (const auto& [type, kind] : cases) {
        SCOPED_TRACE(kind->name());
        const auto data = SearchCriteriaDataFactory::create(definition(type));
        ASSERT_TRUE(data);
        EXPECT_EQ(typeid(*data), *kind);
        // Quick search data is left out because its getCondition() throws. For the other kinds a
        // null condition means that the user hasn't chosen one yet.
        if (*kind != typeid(QuickSearchCriteriaData)) {
            EXPECT_FALSE(data->getCondition());
        }
    }
}

TEST(SearchCriteriaTest, ConvertingDataKeepsConditionAndValueOrTheDataItself)
{
    using namespace Properties;
    auto fileSize = FileSizeSearchCriteriaData::create(condition("float-less"), "2", 1024);
    // Between these kinds nothing is converted: the object passed in comes back, so the result
    // need not be of the kind that the definition would get when created afresh.
    EXPECT_EQ(SearchCriteriaDataFactory::create(
                  definition(std::make_shared<DecimalPropertyType>(0.f, 1.f, 1.f)), fileSize),
              fileSize);
    auto text = StringSearchCriteriaData::create(condition("contains"), "bob");
    EXPECT_EQ(SearchCriteriaDataFactory::create(definition(std::make_shared<FileSizePropertyType>()), text),
              text);
    // The explicit PropertyTypePtr gives both entries one type, which the braced list needs for
    // its element type to be deduced.
    for (const PropertyTypePtr& type : {PropertyTypePtr(std::make_shared<UserNamePropertyType>()),
                                        PropertyTypePtr(std::make_shared<DateRfc3339PropertyType>())}) {
        const auto converted = SearchCriteriaDataFactory::create(definition(type), text);
        EXPECT_NE(converted, text);
        EXPECT_EQ(converted->getCondition(), text->getCondition());
        // The value is carried over unchecked, even into date data, where "bob" is no date;
        // getDate() would then answer with today.
        EXPECT_EQ(converted->getValue(), "bob");
    }
    // A comment property already uses string data, so the same object is returned and no copy is
    // made.
    EXPECT_EQ(SearchCriteriaDataFactory::create(definition(std::make_shared<CommentPropertyType>()), text),
              text);
    // Only the value is taken over, as quick search data has no condition to hold "contains".
    const auto quick =
        SearchCriteriaDataFactory::create(definition(std::make_shared<QuickSearchPropertyType>()), text);
    EXPECT_EQ(typeid(*quick), typeid(QuickSearchCriteriaData));
    EXPECT_EQ(quick->getValue(), "bob");
    // The way back fails with the same exception that getCondition() throws for quick search data,
    // so switching a criterion from quick search to a string property can't go through this call.
    EXPECT_THROW(
        SearchCriteriaDataFactory::create(definition(std::make_shared<StringPropertyType>("")), quick),
        UnimplementedException);
}

} // namespace
} // namespace VelLox::DavClient
