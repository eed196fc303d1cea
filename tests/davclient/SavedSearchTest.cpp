/*
 * Checks that a saved search survives being written to XML and read back, and how it treats
 * defaults, malformed stored values, operator names, quick search and equality. A filled-in search
 * from sample() goes through save(), an XML text and load(), and the result is compared with the
 * source. Other tests load hand-written XML to reach values that save() would not produce. No
 * state is shared between tests, since each builds its own objects.
 */
#include "davclient/search/SavedSearch.h"

#include "SearchTestSupport.h"
#include "common/Exception.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"

#include <gtest/gtest.h>

#include <cctype>

namespace VelLox::DavClient {
namespace {

using Test::parse;
using Test::throughXml;

// Conditions are compared by pointer further down, so the tests need the factory to hand out the
// same object each time it is asked for a tag.
std::shared_ptr<SearchCondition> condition(const std::string& tag)
{
    return SearchConditionFactory::create(tag);
}

// Depth, operator, global flag and synced time all differ from the defaults of a new search, so a
// field that save or load drops shows up as a mismatch.
std::shared_ptr<SavedSearch> sample()
{
    auto search = SavedSearch::create();
    search->createID();
    search->setName("Open invoices");
    search->setDepth(-1);
    search->setSearchOperator(SavedSearch::OR);
    search->setIsGlobal(true);
    search->setSynced(1710000000);
    PropertyNameList columns;
    columns.push_back("DAV:/displayname");
    columns.push_back("VELLOX:/Client");
    search->setColumns(columns);
    search->addCriteria("VELLOX:/Client", StringSearchCriteriaData::create(condition("startswith"), "Ac"));
    search->addCriteria("VELLOX:/Amount",
                        DecimalSearchCriteriaData::create(condition("float-greater-equal"), "9.5"));
    // The last argument is the unit in bytes: 2 times 1048576 makes the limit 2097152 bytes.
    search->addCriteria("DAV:/getcontentlength",
                        FileSizeSearchCriteriaData::create(condition("float-less"), "2", 1048576));
    return search;
}

// Exceptions from save or load pass through to the caller, which the test of invalid operators
// relies on.
std::shared_ptr<SavedSearch> roundTrip(const SavedSearch& search)
{
    auto loaded = SavedSearch::create();
    loaded->load(throughXml("VELLOX:/Search", [&](IStructuredWriter* w) { search.save(w); }));
    return loaded;
}

TEST(SavedSearchTest, NewSearchHasItsDefaultsAndOneLastingId)
{
    auto search = SavedSearch::create();
    EXPECT_EQ(search->getResultLimit(), 250);
    EXPECT_EQ(search->getSearchOperator(), SavedSearch::AND);
    EXPECT_EQ(search->getDepth(), 0);
    EXPECT_EQ(search->getSynced(), 0);
    EXPECT_TRUE(search->getID().empty());
    EXPECT_FALSE(search->isGlobal());
    EXPECT_FALSE(search->isSavedSearch());
    search->createID();
    const std::string id = search->getID();
    ASSERT_EQ(id.size(), 36u);
    // The cast is needed because std::islower is undefined for negative char values. Digits and
    // hyphens pass, so the loop rejects just lower-case letters.
    for (char c : id)
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << id;
    search->createID();
    EXPECT_EQ(search->getID(), id);
}

TEST(SavedSearchTest, SavedAndLoadedSearchKeepsAllButTheResultLimit)
{
    auto search = sample();
    search->setResultLimit(1000);
    search->setScope("/Home/alice/Reviews/");
    auto loaded = SavedSearch::create();
    // 42 is neither the saved limit of 1000 nor the default of 250, so finding it after the load
    // proves that load leaves the limit untouched.
    loaded->setResultLimit(42);
    loaded->load(throughXml("VELLOX:/Search", [&](IStructuredWriter* w) { search->save(w); }));
    EXPECT_EQ(loaded->getResultLimit(), 42);
    EXPECT_EQ(loaded->getScope(), "/Home/alice/Reviews/") << "the folder the view runs in";
    EXPECT_EQ(loaded->getID(), search->getID());
    EXPECT_EQ(loaded->getName(), "Open invoices");
    EXPECT_EQ(loaded->getDepth(), -1);
    EXPECT_EQ(loaded->getSearchOperator(), SavedSearch::OR);
    EXPECT_EQ(loaded->getSynced(), 1710000000);
    EXPECT_TRUE(loaded->isGlobal());
    // Nothing here sets this flag on the loaded object, so load must derive it from the stored
    // global attribute.
    EXPECT_TRUE(loaded->wasGlobal());
    EXPECT_EQ(loaded->getColumns(), search->getColumns());
    EXPECT_TRUE(SavedSearch::criteriaEqual(loaded->getCriteria(), search->getCriteria()));
    EXPECT_TRUE(*loaded == *search);
    // The decimal criterion keeps its decimal condition.
    EXPECT_EQ(loaded->getCriteria()[1]->getCriteriaData()->getCondition(), condition("float-greater-equal"));
}

TEST(SavedSearchTest, StoredDocumentReadsBackFromText)
{
    auto loaded = SavedSearch::create();
    loaded->load(
        parse("<v:Search xmlns:v=\"VELLOX:\" global=\"YES\"><v:id>0a1b2c3d-aaaa-bbbb-cccc-0123456789ef</v:id>"
              "<v:synced>x</v:synced><v:depth>3</v:depth><v:operator>or</v:operator>"
              "<v:criteria><v:property>DAV:/displayname</v:property></v:criteria>"
              "<v:criteria><v:property>DAV:/comment</v:property></v:criteria></v:Search>"));
    // The id is stored in lower case and must come back in upper case. The synced value "x" is no
    // number and gives 0, and criteria without a condition are still kept in document order.
    EXPECT_EQ(loaded->getID(), "0A1B2C3D-AAAA-BBBB-CCCC-0123456789EF");
    EXPECT_TRUE(loaded->isGlobal());
    EXPECT_EQ(loaded->getSynced(), 0);
    EXPECT_EQ(loaded->getDepth(), 3);
    EXPECT_EQ(loaded->getSearchOperator(), SavedSearch::OR);
    ASSERT_EQ(loaded->getCriteria().size(), 2u);
    EXPECT_EQ(loaded->getCriteria()[1]->getTagName(), "DAV:/comment");
    EXPECT_TRUE(loaded->getName().empty());
}

TEST(SavedSearchTest, StoredDepthThatIsNoNumberKeepsTheDepth)
{
    // The preset depth of 5 differs from the default 0, which tells "kept" from "reset". Blanks
    // around a number are ignored, while 99999999999 does not fit 32 bits and counts as no number.
    const struct
    {
        const char* stored;
        std::int32_t depth;
    } cases[] = {{"3", 3}, {"-1", -1}, {" 2 ", 2}, {"abc", 5}, {"", 5}, {"-", 5}, {"99999999999", 5}};
    for (const auto& c : cases) {
        auto loaded = SavedSearch::create();
        loaded->setDepth(5);
        loaded->load(parse(std::string("<v:Search xmlns:v=\"VELLOX:\"><v:depth>") + c.stored +
                           "</v:depth></v:Search>"));
        EXPECT_EQ(loaded->getDepth(), c.depth) << '"' << c.stored << '"';
    }
}

TEST(SavedSearchTest, OperatorNamesAreExact)
{
    EXPECT_EQ(SavedSearch::searchOperatorFromName("and"), SavedSearch::AND);
    EXPECT_EQ(SavedSearch::searchOperatorFromName("or"), SavedSearch::OR);
    for (const std::string bad : {"AND", "", "xor"}) {
        try {
            SavedSearch::searchOperatorFromName(bad);
            ADD_FAILURE() << bad;
        } catch (const VelLox::Exception& e) {
            EXPECT_EQ(e.getWhat(), "Invalid SearchOperator Name: " + bad);
        }
    }
    auto search = SavedSearch::create();
    // The setter accepts the forced value without complaint; the error has to come from the round
    // trip.
    search->setSearchOperator(static_cast<SavedSearch::SearchOperator>(2));
    EXPECT_THROW(roundTrip(*search), VelLox::Exception);
    auto unknown = SavedSearch::create();
    EXPECT_THROW(
        unknown->load(parse("<v:Search xmlns:v=\"VELLOX:\"><v:operator>AND</v:operator></v:Search>")),
        VelLox::Exception);
}

TEST(SavedSearchTest, QuickSearchIsOneCriteriaOnTheQuickSearchProperty)
{
    auto search = SavedSearch::create();
    search->addCriteria("VELLOX:/quick-search", QuickSearchCriteriaData::create("memo"));
    EXPECT_TRUE(search->isQuickSearch());
    EXPECT_TRUE(search->containsQuickSearch());
    EXPECT_EQ(search->getQuickSearchText(), "memo");
    // A second criterion ends isQuickSearch, which wants the quick search alone, but
    // containsQuickSearch still finds it.
    search->addCriteria("DAV:/comment", StringSearchCriteriaData::create(condition("contains"), "x"));
    EXPECT_FALSE(search->isQuickSearch());
    EXPECT_TRUE(search->containsQuickSearch());
    auto plain = sample();
    EXPECT_FALSE(plain->containsQuickSearch());
    EXPECT_EQ(plain->getQuickSearchText(), "");
}

TEST(SavedSearchTest, EqualityCountsWhatIsStored)
{
    auto a = sample();
    auto b = roundTrip(*a);
    // Neither the result limit nor the earlier global state takes part in equality.
    b->setResultLimit(5);
    b->setWasGlobal(false);
    EXPECT_TRUE(*a == *b);
    b->setIsGlobal(false);
    EXPECT_FALSE(*a == *b);
    // Restoring the flag first leaves the name as the sole difference for the next check.
    b->setIsGlobal(true);
    b->setName("Other");
    EXPECT_FALSE(*a == *b);

    // Order counts: the same three criteria reversed are unequal. The shorter list matches the
    // first two of three, so comparing just the common part would wrongly call it equal.
    SavedSearch::CriteriaList reversed(a->getCriteria().rbegin(), a->getCriteria().rend());
    EXPECT_FALSE(SavedSearch::criteriaEqual(a->getCriteria(), reversed));
    SavedSearch::CriteriaList shorter(a->getCriteria().begin(), a->getCriteria().end() - 1);
    EXPECT_FALSE(SavedSearch::criteriaEqual(a->getCriteria(), shorter));
}

} // namespace
} // namespace VelLox::DavClient
