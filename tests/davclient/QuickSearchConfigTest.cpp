/*
 * Checks where a QuickSearchConfig takes its columns, tag name, revision depth and content search
 * flag from, first without XML and then from SearchConfiguration elements. Each row of the table
 * holds the inner XML and the four expected values, so it also shows what remains when an item is
 * absent or unreadable.
 */
#include "davclient/search/QuickSearchConfig.h"

#include "SearchTestSupport.h"

#include <gtest/gtest.h>

namespace VelLox::DavClient {
namespace {

using Test::parse;

// Copies the list into a vector so that EXPECT_EQ compares it with the expected names, order
// included.
std::vector<std::string> names(const PropertyNameList& list)
{
    return {list.begin(), list.end()};
}

const std::vector<std::string> defaultColumns{"DAV:/displayname",         "DAV:/version-name",
                                              "DAV:/getcontentlength",    "DAV:/getlastmodified",
                                              "DAV:/creator-displayname", "DAV:/comment"};

TEST(QuickSearchConfigTest, DefaultConfiguration)
{
    auto config = QuickSearchConfig::createDefault();
    EXPECT_EQ(names(config->getColumns()), defaultColumns);
    EXPECT_EQ(config->getTagName(), "DAV:/displayname");
    EXPECT_EQ(config->getRevisionDepth(), 0);
    EXPECT_TRUE(config->isContentSearch());
}

struct ConfigCase
{
    const char* name;
    std::string body;
    std::vector<std::string> columns;
    std::string tag;
    int depth;
    bool content;
};

TEST(QuickSearchConfigTest, SearchCfgItemsReplaceTheDefaults)
{
    // The place of a property element decides its use: inside columns it adds a column, directly
    // below the root it sets the tag. Without a content-search element the flag is false, although
    // createDefault sets it to true.
    const std::vector<ConfigCase> cases{
        {"tag only", "<v:property tag=\"VELLOX:/Subject\"/>", defaultColumns, "VELLOX:/Subject", 0, false},
        {"everything",
         "<v:columns><v:property tag=\"DAV:/displayname\"/><v:property tag=\"VELLOX:/Client\"/></v:columns>"
         "<v:property tag=\"VELLOX:/Client\"/><v:revision-depth value=\"2\"/><v:content-search "
         "value=\"true\"/>",
         {"DAV:/displayname", "VELLOX:/Client"},
         "VELLOX:/Client",
         2,
         true},
        {"unreadable depth, content off", "<v:revision-depth value=\"many\"/><v:content-search value=\"0\"/>",
         defaultColumns, "DAV:/displayname", 0, false},
        {"property without tag", "<v:property/>", defaultColumns, "DAV:/displayname", 0, false},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The root element declares the prefix v, which the bodies use without declaring it.
        auto config = QuickSearchConfig::create(
            parse("<v:SearchConfiguration xmlns:v=\"VELLOX:\">" + c.body + "</v:SearchConfiguration>"));
        EXPECT_EQ(names(config->getColumns()), c.columns);
        EXPECT_EQ(config->getTagName(), c.tag);
        EXPECT_EQ(config->getRevisionDepth(), c.depth);
        EXPECT_EQ(config->isContentSearch(), c.content);
    }
}

} // namespace
} // namespace VelLox::DavClient
