/*
 * Checks the basicsearch XML that a SearchRequest builds from a SavedSearch, without sending
 * anything. Most tests set up a search, let bodyOf write the request and parse it back, and then
 * compare one part of it. Body flattens such a part into a one-line outline, so that nesting and
 * order are compared as plain text. The last two tests cover an unknown operator and the
 * comparison of column lists.
 */
#include "davclient/search/SearchRequest.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"

#include "SearchTestSupport.h"
#include "common/Exception.h"
#include "common/IStructuredReader.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

// The expected href keeps this path's percent-encoding and drops the scheme, host and port.
const std::string Scope = "http://127.0.0.1:1/Contents/Some%20Folder/";

// Local names, with the text of a leaf: "where(and(like(prop(displayname),literal=a%)))".
std::string outline(const std::shared_ptr<const IStructuredReader>& reader)
{
    // Recurses depth first and joins the children with commas in document order. Text is read just
    // for leaves: an element with child tags shows only those, and a leaf without text shows its
    // bare name, as include-versions does for depth -1.
    std::string out = reader->getLocalName();
    std::vector<std::string> children;
    for (auto list = reader->getTagList(); list->hasItems(); list->next())
        children.push_back(outline(list->get()));
    if (children.empty()) {
        const std::string text = reader->getUtf8();
        return text.empty() ? out : out + "=" + text;
    }
    out += "(";
    for (std::size_t i = 0; i < children.size(); ++i)
        out += (i ? "," : "") + children[i];
    return out + ")";
}

struct Body
{
    std::shared_ptr<const IStructuredReader> basicSearch;

    std::string part(const std::string& name) const
    {
        // A missing element yields a marker text, so the comparison in the test fails with a
        // readable message instead of following a null pointer.
        const auto element = basicSearch->openTag("DAV:/" + name);
        return element ? outline(element) : "<none>";
    }
    std::vector<std::string> selected() const
    {
        std::vector<std::string> names;
        for (auto props = basicSearch->openTag("DAV:/select")->getTagList(); props->hasItems();
             props->next()) {
            auto inner = props->get()->getTagList();
            EXPECT_TRUE(inner->hasItems());
            // Takes the full name with its namespace, as in DAV:/displayname, whereas outline uses
            // local names. The order is that of the document, which the sorting test relies on.
            names.push_back(inner->get()->getName());
            inner->next();
            EXPECT_FALSE(inner->hasItems()) << "one property per prop element";
        }
        return names;
    }
};

Body bodyOf(const std::shared_ptr<SavedSearch>& search, const std::string& scope = Scope)
{
    SearchRequest request{Net::URL(scope), search};
    XML_Writer writer;
    {
        // The root tag has to end before the text is taken, hence the inner block; otherwise the
        // parsed document would lack its closing tag.
        IStructuredWriter::Tag root(writer, "DAV:/searchrequest");
        request.setBasicSearchRequest(&writer);
    }
    XML_Reader reader;
    reader.fromStringUtf8(writer.toStringUtf8());
    const auto basicSearch = reader.getReader()->openTag("DAV:/basicsearch");
    EXPECT_TRUE(basicSearch);
    // The element is held by shared pointer and is used after the local reader has gone.
    return Body{basicSearch};
}

std::shared_ptr<SearchCriteriaData> text(const std::string& condition, const std::string& value)
{
    return StringSearchCriteriaData::create(SearchConditionFactory::create(condition), value);
}

TEST(SearchRequestTest, BodyHoldsScopeWhereAndLimitInOrder)
{
    auto search = SavedSearch::create();
    search->addCriteria("DAV:/displayname", text("startswith", "plan"));
    search->addCriteria("VELLOX:/Customer", text("equals", "Acme"));
    const Body body = bodyOf(search);

    std::vector<std::string> order;
    for (auto list = body.basicSearch->getTagList(); list->hasItems(); list->next())
        order.push_back(list->get()->getLocalName());
    EXPECT_EQ(order, (std::vector<std::string>{"select", "from", "where", "limit"}));
    EXPECT_EQ(body.part("from"), "from(scope(href=/Contents/Some%20Folder/,depth=infinity))");
    // "startswith" with "plan" becomes a like whose literal is plan%, and "equals" becomes an eq.
    // Finding "),eq(" shows that the eq follows a closed element as its sibling, in the order in
    // which the criteria were added.
    const std::string where = body.part("where");
    EXPECT_EQ(where.rfind("where(and(like(", 0), 0u) << where;
    EXPECT_NE(where.find("literal=plan%"), std::string::npos) << where;
    EXPECT_NE(where.find("),eq("), std::string::npos) << where;
    // The test sets no limit, so 250 is what a newly created search brings along.
    EXPECT_EQ(body.part("limit"), "limit(nresults=250)");
}

TEST(SearchRequestTest, OperatorWrapsTheCriteriaUnlessALoneQuickSearch)
{
    struct Case
    {
        const char* name;
        SavedSearch::SearchOperator op;
        std::vector<std::string> tags;
        std::string whereStartsWith;
    };
    // An operator without criteria is a leaf, so its outline is where(and) with no inner brackets.
    // A lone quick search gives where(or( even under AND, since its own or takes the place of the
    // operator; with a second criterion the operator comes back, as in where(and(or(.
    const std::vector<Case> cases{
        {"no criteria, and", SavedSearch::AND, {}, "where(and)"},
        {"no criteria, or", SavedSearch::OR, {}, "where(or)"},
        {"lone quick search writes its own or", SavedSearch::AND, {"VELLOX:/quick-search"}, "where(or("},
        {"quick search and another",
         SavedSearch::AND,
         {"VELLOX:/quick-search", "DAV:/displayname"},
         "where(and(or("},
        {"quick search or another",
         SavedSearch::OR,
         {"DAV:/displayname", "VELLOX:/quick-search"},
         "where(or(like("},
        {"one plain criterion", SavedSearch::OR, {"DAV:/displayname"}, "where(or(like("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto search = SavedSearch::create();
        search->setSearchOperator(c.op);
        for (const std::string& tag : c.tags) {
            if (tag == "VELLOX:/quick-search")
                search->addCriteria(tag, QuickSearchCriteriaData::create("memo"));
            else
                search->addCriteria(tag, text("startswith", "x"));
        }
        const std::string where = bodyOf(search).part("where");
        // Only the start is compared, because the table is about the nesting and not about what
        // each criterion writes.
        EXPECT_EQ(where.rfind(c.whereStartsWith, 0), 0u) << where;
    }
}

TEST(SearchRequestTest, RevisionDepthGivesIncludeVersions)
{
    // Of these depths only 0 leaves include-versions out, and only -1 writes it without a number.
    // The others appear as given, so -4 is not treated like -1.
    const std::vector<std::pair<std::int32_t, std::string>> cases{
        {-1, "from(scope(href=/Contents/Some%20Folder/,depth=infinity,include-versions))"},
        {0, "from(scope(href=/Contents/Some%20Folder/,depth=infinity))"},
        {3, "from(scope(href=/Contents/Some%20Folder/,depth=infinity,include-versions=3))"},
        {-4, "from(scope(href=/Contents/Some%20Folder/,depth=infinity,include-versions=-4))"},
    };
    for (const auto& [depth, from] : cases) {
        auto search = SavedSearch::create();
        search->setDepth(depth);
        EXPECT_EQ(bodyOf(search).part("from"), from) << "depth " << depth;
    }
}

TEST(SearchRequestTest, SelectHoldsBaseNamesAndColumnsOnceInByteOrder)
{
    auto search = SavedSearch::create();
    // One column is given twice and the names are out of order, so both the sorting and the
    // removal of duplicates have work to do.
    PropertyNameList columns;
    columns.push_back("VELLOX:/Customer");
    columns.push_back("DAV:/displayname");
    columns.push_back("VELLOX:/Customer");
    search->setColumns(columns);
    const auto names = bodyOf(search).selected();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Comparing neighbours finds every duplicate only because the names are sorted.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name came twice";
    EXPECT_EQ(std::count(names.begin(), names.end(), "VELLOX:/Customer"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "DAV:/displayname"), 1);
    // These two names were not among the columns, so the request adds them itself.
    EXPECT_EQ(std::count(names.begin(), names.end(), "DAV:/resourcetype"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "DAV:/version-name"), 1);
    // front() and back() need at least one name. In byte order "D" comes before "V", so the DAV:
    // names lead and the VELLOX: names end the list.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front().rfind("DAV:/", 0), 0u);
    EXPECT_EQ(names.back().rfind("VELLOX:/", 0), 0u);
}

TEST(SearchRequestTest, LimitIsTheSearchsResultLimit)
{
    auto search = SavedSearch::create();
    search->setResultLimit(7);
    EXPECT_EQ(bodyOf(search).part("limit"), "limit(nresults=7)");
}

TEST(SearchRequestTest, UnknownOperatorRaisesBeforeAnythingIsSent)
{
    auto search = SavedSearch::create();
    // The cast gives a value that the request does not accept as an operator; the exception comes
    // while the body is being written.
    search->setSearchOperator(static_cast<SavedSearch::SearchOperator>(2));
    SearchRequest request{Net::URL(Scope), search};
    XML_Writer writer;
    IStructuredWriter::Tag root(writer, "DAV:/searchrequest");
    try {
        request.setBasicSearchRequest(&writer);
        FAIL() << "no exception";
    } catch (const VelLox::Exception& e) {
        EXPECT_STREQ(e.what(), "Unknown Search Operator");
    }
}

TEST(SearchRequestTest, ColumnListsAreEqualOnlyInTheSameOrder)
{
    PropertyNameList a, b, empty1, empty2;
    a.push_back("DAV:/displayname");
    a.push_back("DAV:/comment");
    b.push_back("DAV:/comment");
    b.push_back("DAV:/displayname");
    EXPECT_FALSE(a == b);
    // Comparing with a copy shows that equality goes by the content and not by the object.
    EXPECT_TRUE(a == PropertyNameList(a));
    EXPECT_TRUE(empty1 == empty2);
}

} // namespace
