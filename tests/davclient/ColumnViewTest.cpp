/*
 * Checks which columns a folder shows and how a choice of columns is stored. The first test builds
 * a small cached tree from a table of stored values and asks for the columns of the child folder,
 * which may come from itself, its parent or the defaults. The second saves a choice, compares the
 * written elements and reads the same choice back through a folder property.
 */
#include "davclient/client/ColumnView.h"

#include "RecordingWriter.h"
#include "SearchTestSupport.h"
#include "davclient/client/DavCollection.h"
#include "davlib/PropertyDef.h"
#include "netlib/URL.h"
#include "support/client/CachedTreeBuilder.h"

#include <gtest/gtest.h>

namespace VelLox::DavClient {
namespace {

// Known tags: the five defaults but "DAV:/comment", plus two of the server's own.
Properties::PropertyDefList definitions()
{
    Properties::PropertyDefList list;
    for (const std::string tag : {"DAV:/displayname", "DAV:/getcontentlength", "DAV:/getlastmodified",
                                  "DAV:/creator-displayname", "VELLOX:/Client", "VELLOX:/Amount"})
        list.add(tag, tag, std::make_shared<Properties::StringPropertyType>(""), true, true, true, true,
                 false, "", "", "", 1, 1, 0);
    return list;
}

// A folder's stored columns as the tree builder takes them; none for an empty list.
std::vector<std::pair<std::string, std::string>> storedColumns(const std::string& columns)
{
    // Empty text leaves the property out altogether, which differs from a property whose value has
    // no columnlist.
    if (columns.empty())
        return {};
    // Declares the v prefix that the fragments from list() rely on; they are not well-formed
    // namespaced XML by themselves.
    return {{"VELLOX:/viewcolumns", "<v:viewcolumns xmlns:v=\"VELLOX:\">" + columns + "</v:viewcolumns>"}};
}

std::string list(const std::vector<std::string>& tags)
{
    // The order of the tags is kept, because it is the column order the tests expect back.
    std::string text = "<v:columnlist>";
    for (const std::string& tag : tags)
        text += "<v:property tag=\"" + tag + "\"/>";
    return text + "</v:columnlist>";
}

std::vector<std::string> tags(const std::vector<std::shared_ptr<Properties::PropertyDef>>& columns)
{
    std::vector<std::string> out;
    for (const auto& column : columns)
        out.push_back(column->getTagName());
    return out;
}

// One row of the table: the values stored on the two folders and the tags expected for the child.
struct ColumnCase
{
    const char* name;
    std::string rootValue;  // empty: no property
    std::string childValue; // on "/Contents/A/"
    std::vector<std::string> expected;
};

TEST(ColumnViewTest, FolderColumnsComeFromNearestFolderWithKnownColumns)
{
    // Only four, because definitions() lacks "DAV:/comment": the defaults are filtered by the
    // known tags just like stored names.
    const std::vector<std::string> defaults{"DAV:/displayname", "DAV:/getcontentlength",
                                            "DAV:/getlastmodified", "DAV:/creator-displayname"};
    // Lists are never merged. In the second case the child's one known name is enough, so Client
    // from the root does not appear. In the third, dropping Nope leaves the child with nothing,
    // and the root's list applies.
    const std::vector<ColumnCase> cases{
        {"inherited in stored order",
         list({"VELLOX:/Amount", "DAV:/displayname", "VELLOX:/Client"}),
         "",
         {"VELLOX:/Amount", "DAV:/displayname", "VELLOX:/Client"}},
        {"unknown names skipped",
         list({"VELLOX:/Client"}),
         list({"VELLOX:/Nope", "VELLOX:/Amount"}),
         {"VELLOX:/Amount"}},
        {"only unknown names: parent asked",
         list({"VELLOX:/Client"}),
         list({"VELLOX:/Nope"}),
         {"VELLOX:/Client"}},
        {"no list anywhere: known defaults", "", "", defaults},
        {"value without columnlist", "", "<v:other/>", defaults},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto client = VelLox::Test::CachedTreeBuilder()
                                .add({{.path = "/", .properties = storedColumns(c.rootValue)},
                                      {.path = "/Contents/A/", .properties = storedColumns(c.childValue)}})
                                .build();
        EXPECT_EQ(tags(ColumnView::getViewColumns(client->getCollection("/Contents/A/"), definitions())),
                  c.expected);
    }
}

TEST(ColumnViewTest, SavedColumnsReadBackInOrder)
{
    Properties::PropertyDefList chosen;
    const auto known = definitions();
    // Deliberately not the order of definitions(), where displayname comes first, so a result
    // sorted by definition would fail.
    chosen.push_back(known.find("VELLOX:/Client"));
    chosen.push_back(known.find("DAV:/displayname"));
    DavClient::Test::RecordingWriter writer;
    ColumnView::getSerializable(chosen)->save(&writer);
    EXPECT_EQ(writer.text(),
              "<VELLOX:/columnlist><VELLOX:/property tag=\"VELLOX:/Client\"/><VELLOX:/property "
              "tag=\"DAV:/displayname\"/></VELLOX:/columnlist>");

    // A root has no parent to ask. If the stored value were not understood, the defaults would
    // come back, and they do not contain Client.
    auto root = DavCollection::createRoot(Net::URL("http://host/"));
    root->setProperty("VELLOX:/viewcolumns",
                      DavClient::Test::throughXml("VELLOX:/viewcolumns", [&](IStructuredWriter* w) {
                          ColumnView::getSerializable(chosen)->save(w);
                      }));
    EXPECT_EQ(tags(ColumnView::getViewColumns(root, known)),
              (std::vector<std::string>{"VELLOX:/Client", "DAV:/displayname"}));

    // An empty choice still writes the columnlist element, only without children.
    DavClient::Test::RecordingWriter empty;
    ColumnView::getSerializable(Properties::PropertyDefList())->save(&empty);
    EXPECT_EQ(empty.text(), "<VELLOX:/columnlist/>");
}

} // namespace
} // namespace VelLox::DavClient
