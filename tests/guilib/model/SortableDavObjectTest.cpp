/*
 * Checks how rows of documents are compared and sorted by their tag values, and how tree nodes
 * shorten text for display. A row joins a document with a shared list of tag definitions;
 * valueForKey() finds the definition by key, and its type decides how two values compare. The sort
 * applies its descriptors in turn and keeps the existing order when all are equal. The documents
 * come from a tree built in memory with fixed property texts.
 */
#include "guilib/model/SortableDavObject.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/model/TreeData.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davlib/PropertyDef.h"
#include "support/client/CachedTreeBuilder.h"

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using namespace Properties;

// The type is the part that matters here, since it turns the stored text into something that can
// be ordered.
OCPropertyDefPtr def(const std::string& tagName, const PropertyTypePtr& type)
{
    return OCPropertyDef::createWithTagDef(std::make_shared<PropertyDef>(
        tagName, tagName, type, true, true, true, true, false, "", "", "", 0, 0, 0, "", false));
}

TEST(SortableDavObjectTest, ValuesCompareByTheTagsType)
{
    // Gaps are intended: "b" has no date, "c" has only a size, and the size of "a" is not a
    // number.
    const auto client =
        VelLox::Test::CachedTreeBuilder()
            .add({{.path = "/Contents/a",
                   .properties = {{"VELLOX:/when", "Tue, 05 Mar 2024 14:30:00 GMT"},
                                  {"VELLOX:/n", "9"},
                                  {"VELLOX:/s", "abc"},
                                  {"VELLOX:/size", "lots"}}},
                  {.path = "/Contents/b",
                   .properties = {{"VELLOX:/n", "10"}, {"VELLOX:/s", "ABC"}, {"VELLOX:/size", "0"}}},
                  {.path = "/Contents/c", .properties = {{"VELLOX:/size", "1"}}}})
            .build();
    const auto props = std::make_shared<PropertyDefArray>(QList<OCPropertyDefPtr>{
        def("VELLOX:/when", DatePropertyType::create()), def("VELLOX:/n", IntegerPropertyType::create()),
        def("VELLOX:/s", StringPropertyType::create()), def("VELLOX:/size", FileSizePropertyType::create())});
    // Builds a new row on each call; all rows share one list of definitions.
    const auto row = [&](const char* path) {
        return SortableDavObject(GuiDavObject::createWithObject(client->findKnownDocument(path)), props);
    };
    struct Case
    {
        const char* key;
        const char* first;
        const char* second;
        int order;
    };
    // The order is exactly -1, 0 or 1. "abc" equals "ABC" because strings ignore case. "lots"
    // counts as 0, so it equals the "0" of "b" and lies below the "1" of "c". A key without a
    // definition makes rows equal.
    const Case cases[] = {
        {"velloxWhen", "/Contents/b", "/Contents/a", 1}, // no date: now, after the past
        {"velloxWhen", "/Contents/a", "/Contents/b", -1},
        {"velloxN", "/Contents/a", "/Contents/b", -1}, // 9 before 10
        {"velloxS", "/Contents/a", "/Contents/b", 0},
        {"velloxSize", "/Contents/a", "/Contents/b", 0}, // not a number: 0
        {"velloxSize", "/Contents/a", "/Contents/c", -1},
        {"velloxUnknown", "/Contents/a", "/Contents/c", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row(c.first).valueForKey(c.key).compare(row(c.second).valueForKey(c.key)), c.order)
            << c.key << " " << c.first << " " << c.second;
}

TEST(SortableDavObjectTest, RowsSortByDescriptorsInTurnAndStably)
{
    // The documents "a" and "d" share a date and differ in the string, "b" has no date and so
    // counts as now, and "c" is the oldest.
    const auto client =
        VelLox::Test::CachedTreeBuilder()
            .add({{.path = "/Contents/a",
                   .properties = {{"VELLOX:/when", "Tue, 05 Mar 2024 14:30:00 GMT"}, {"VELLOX:/s", "b"}}},
                  {.path = "/Contents/b", .properties = {{"VELLOX:/s", "a"}}},
                  {.path = "/Contents/c",
                   .properties = {{"VELLOX:/when", "Sun, 01 Jan 2023 08:00:00 GMT"}, {"VELLOX:/s", "a"}}},
                  {.path = "/Contents/d",
                   .properties = {{"VELLOX:/when", "Tue, 05 Mar 2024 14:30:00 GMT"}, {"VELLOX:/s", "a"}}}})
            .build();
    const auto props = std::make_shared<PropertyDefArray>(QList<OCPropertyDefPtr>{
        def("VELLOX:/when", DatePropertyType::create()), def("VELLOX:/s", StringPropertyType::create())});
    struct Case
    {
        QList<SortDescriptor> descriptors;
        std::string order;
    };
    // By date ascending "c" is first, then "a" and "d", and "b" last. Descending reverses the
    // dates but not the tie, so "a" still precedes "d". With the string as second key, "d" (a)
    // passes "a" (b). In the fourth case "a" leads by its string, and the rest follow from newest
    // to oldest: b, d, c.
    const Case cases[] = {
        {{{"velloxWhen", true}}, "cadb"}, // a and d are the same date: they keep their order
        {{{"velloxWhen", false}}, "badc"},
        {{{"velloxWhen", true}, {"velloxS", true}}, "cdab"},
        {{{"velloxS", false}, {"velloxWhen", false}}, "abdc"},
        {{{"velloxUnknown", true}}, "abcd"},
        {{}, "abcd"},
    };
    for (const Case& c : cases) {
        // The sort works in place, so each case starts again from the order a, b, c, d.
        QList<SortableDavObject> rows;
        for (const char* name : {"a", "b", "c", "d"})
            rows.append(SortableDavObject(
                GuiDavObject::createWithObject(client->findKnownDocument(std::string("/Contents/") + name)),
                props));
        SortableDavObject::sortUsingDescriptors(rows, c.descriptors);
        std::string order;
        for (const auto& row : rows)
            order += row.davObject()->baseName().toStdString();
        // An empty descriptor list has no front(), hence the check before naming the key.
        EXPECT_EQ(order, c.order) << (c.descriptors.isEmpty() ? "" : c.descriptors.front().key.toStdString());
    }
}

TEST(TreeDataTest, ValueLinesAreBounded)
{
    struct Case
    {
        int maxLines;
        QString shown;
    };
    // The text has three lines, as U+2028 counts as a line break too. With a limit of 2 the first
    // break stays and the next becomes "|"; with 1 both do. Zero and negative numbers mean no
    // limit.
    const Case cases[] = {{2, "a\nb|c"}, {1, "a|b|c"}, {0, "a\nb\nc"}, {-3, "a\nb\nc"}, {99, "a\nb\nc"}};
    for (const Case& c : cases)
        EXPECT_EQ(TreeData::treeDataFromName("n", QString("a\nb") + QChar(0x2028) + "c", c.maxLines).value(),
                  c.shown)
            << c.maxLines;
    // A number is not taken over as text: the value is empty but not null, and it does not count
    // as a true boolean either.
    const TreeData node = TreeData::treeDataFromName("n", QVariant(3));
    EXPECT_FALSE(node.value().isNull());
    EXPECT_TRUE(node.value().isEmpty());
    EXPECT_FALSE(node.boolean());
    // Nodes are compared by name here, as both values are invalid.
    EXPECT_EQ(TreeData::treeDataFromName("abc", QVariant())
                  .caseInsensitiveCompare(TreeData::treeDataFromName("ABC", QVariant())),
              0);
}

} // namespace
} // namespace VelLox::Gui
