/*
 * Takes property name lists through XML and back, and checks what is written, what is read and
 * when two lists are equal. Lists are saved under a columns root by one helper and turned into a
 * readable root by another, while hand-written XML covers input that saving would not produce. The
 * second half does the same for lists whose entries also carry an order number.
 */
#include "davclient/client/PropertyNameList.h"

#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

template <typename List> std::string saveWrapped(const List& list)
{
    XML_Writer writer;
    {
        // The inner block destroys the tag before toStringUtf8 runs, so the text is taken with
        // columns already closed.
        IStructuredWriter::Tag root(writer, "columns");
        list.save(&writer);
    }
    return writer.toStringUtf8();
}

std::shared_ptr<const IStructuredReader> parse(XML_Reader& reader, const std::string& text)
{
    reader.fromStringUtf8(text);
    return reader.getReader();
}

// Binds the prefix v to the VELLOX: namespace, so entries can be written as v:property and are
// found as VELLOX:/property.
std::string columns(const std::string& entries)
{
    return "<columns xmlns:v=\"VELLOX:\">" + entries + "</columns>";
}

} // namespace

TEST(PropertyNameListTest, EmptyListWritesNothingAndLoadsEmpty)
{
    XML_Reader reader;
    const auto root = parse(reader, saveWrapped(PropertyNameList()));
    EXPECT_FALSE(root->getTagList()->hasItems());

    PropertyNameList list;
    // Loading must replace the content: if it appended, the size would be 1 rather than 0.
    list.push_back("stale");
    EXPECT_TRUE(list.load(root));
    EXPECT_EQ(list.size(), 0);
}

TEST(PropertyNameListTest, SavesTagAttributesAndLoadsBackEqual)
{
    PropertyNameList list;
    list.push_back("DAV:/displayname");
    list.push_back("VELLOX:/fileModified");
    XML_Reader reader;
    const auto root = parse(reader, saveWrapped(list));
    std::vector<std::string> tags;
    for (auto items = root->getTagList("VELLOX:/property"); items->hasItems(); items->next())
        tags.push_back(items->get()->getAttribute("tag"));
    EXPECT_EQ(tags, (std::vector<std::string>{"DAV:/displayname", "VELLOX:/fileModified"}));

    PropertyNameList loaded;
    loaded.load(root);
    EXPECT_TRUE(loaded == list);
}

TEST(PropertyNameListTest, EqualityNeedsSameOrderAndCase)
{
    PropertyNameList ab, ba, aB;
    ab.push_back("A");
    ab.push_back("B");
    ba.push_back("B");
    ba.push_back("A");
    aB.push_back("A");
    aB.push_back("b");
    EXPECT_FALSE(ab == ba);
    EXPECT_FALSE(ab == aB);
    PropertyNameList copy;
    copy = ab;
    // Assigning the list to itself must not empty it before copying.
    copy = copy;
    EXPECT_TRUE(copy == ab);
}

TEST(PropertyNameListTest, LoadIgnoresElementsOutsideTheProductNamespace)
{
    XML_Reader reader;
    // Only the elements bound to VELLOX: count. The d:property is in DAV:, and the bare property
    // has no namespace because no default one is declared, so X and Y drop out and A, B keep their
    // order.
    const auto root =
        parse(reader, "<columns xmlns:v=\"VELLOX:\" xmlns:d=\"DAV:\"><v:property tag=\"A\"/>"
                      "<d:property tag=\"X\"/><property tag=\"Y\"/><v:property tag=\"B\"/></columns>");
    PropertyNameList list;
    list.load(root);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), (std::vector<std::string>{"A", "B"}));
}

TEST(OrderedPropertyNameListTest, OrderAttributeOnlyWhenNotZero)
{
    OrderedPropertyNameList list;
    list.push_back("A", 0);
    list.push_back("B", 3);
    XML_Reader reader;
    const auto root = parse(reader, saveWrapped(list));
    auto items = root->getTagList("VELLOX:/property");
    ASSERT_TRUE(items->hasItems());
    // An order of 0 is left out on saving, so loading has to take a missing attribute as 0.
    EXPECT_FALSE(items->get()->hasAttribute("order"));
    items->next();
    ASSERT_TRUE(items->hasItems());
    EXPECT_EQ(items->get()->getAttribute("order"), "3");
    EXPECT_EQ(items->get()->getAttribute("tag"), "B");
}

TEST(OrderedPropertyNameListTest, RepeatedUnnumberedNamesAreNumberedByOccurrence)
{
    struct Case
    {
        std::string entries;
        std::vector<std::pair<std::string, int>> expected;
    };
    // In the first case X occurs three times, some without a number, so its entries become 0, 1, 2
    // by position and the given 5 is dropped, while Y keeps its 2. In the third case each X has a
    // number, so 4 and 7 stay.
    const std::vector<Case> cases = {
        {R"(<v:property tag="X"/><v:property tag="Y" order="2"/><v:property tag="X"/><v:property tag="X" order="5"/>)",
         {{"X", 0}, {"Y", 2}, {"X", 1}, {"X", 2}}},
        {R"(<v:property tag="X"/><v:property tag="Y"/>)", {{"X", 0}, {"Y", 0}}},
        {R"(<v:property tag="X" order="4"/><v:property tag="X" order="7"/>)", {{"X", 4}, {"X", 7}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        XML_Reader reader;
        OrderedPropertyNameList list;
        list.push_back("old", 9);
        list.load(parse(reader, columns(c.entries)));
        std::vector<std::pair<std::string, int>> got;
        for (const auto& entry : list)
            got.emplace_back(entry.m_name, entry.m_order);
        EXPECT_EQ(got, c.expected) << c.entries;
    }
}

TEST(OrderedPropertyNameListTest, SerializerIsAnIndependentCopy)
{
    OrderedPropertyNameList list;
    list.push_back("A", 2);
    const auto serializer = list.getSerializer();
    // Added after the serializer was taken, so B must not show up in what it saves.
    list.push_back("B", 1);
    XML_Writer writer;
    {
        IStructuredWriter::Tag root(writer, "columns");
        serializer->save(&writer);
    }
    XML_Reader reader;
    OrderedPropertyNameList loaded;
    loaded.load(parse(reader, writer.toStringUtf8()));
    // An assertion, because the next checks dereference begin(), which an empty list would not
    // allow.
    ASSERT_EQ(std::distance(loaded.begin(), loaded.end()), 1);
    EXPECT_EQ(loaded.begin()->m_name, "A");
    EXPECT_EQ(loaded.begin()->m_order, 2);
}
