/*
 * Checks the ordered lists of tag definitions and of meta tags. PropertyDefArray keeps its items
 * in order and also finds them by key, so the tests change the list and then look at both the
 * order and the lookup. Further tests build arrays from core definitions, filter and sort them,
 * and turn them back into core lists. The meta tag test shows that array and core list work on the
 * same tag objects.
 */
#include "guilib/model/PropertyDefArray.h"
#include "guilib/model/MetaTagArray.h"

#include "davclient/client/PropertyNameList.h"
#include "davlib/PropertyDef.h"

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using namespace Properties;

// The name shown equals the tag name. The two flags feed the filters for editable tags and folder
// tags.
PropertyDefPtr coreDef(const std::string& tagName, const std::string& sequence = "", bool editable = true,
                       bool folderTag = false)
{
    return std::make_shared<PropertyDef>(tagName, tagName, StringPropertyType::create(), editable, true, true,
                                         true, folderTag, "", "", sequence, 0, 0, 0, "", false);
}

// Builds a new object on each call, so two calls with one tag name give different pointers; the
// searches below that take such an object therefore match by tag name.
OCPropertyDefPtr def(const std::string& tagName, const std::string& sequence = "")
{
    return OCPropertyDef::createWithTagDef(coreDef(tagName, sequence));
}

QStringList names(const PropertyDefArray& array)
{
    QStringList result;
    for (const auto& item : array.items())
        result.append(item->tagName());
    return result;
}

TEST(PropertyDefArrayTest, MoveLeavesTheElementBeforeTheOneAtTheTarget)
{
    struct Case
    {
        int from, to;
        QStringList order;
    };
    // The target counts positions before the element is taken out. Moving 0 to 3 puts "a" in front
    // of "d", so it ends at index 2. A target equal to the count, as in 1 to 5, means the end of
    // the list.
    const Case cases[] = {
        {0, 3, {"b", "c", "a", "d", "e"}},
        {4, 1, {"a", "e", "b", "c", "d"}},
        {1, 5, {"a", "c", "d", "e", "b"}},
        {2, 2, {"a", "b", "c", "d", "e"}},
    };
    for (const Case& c : cases) {
        PropertyDefArray array({def("a"), def("b"), def("c"), def("d"), def("e")});
        array.moveObjectAtIndex(c.from, c.to);
        EXPECT_EQ(names(array), c.order) << c.from << " to " << c.to;
        // Moving must not lose the entry in the key lookup.
        EXPECT_EQ(array.fromKey("a")->tagName(), "a");
    }
}

TEST(PropertyDefArrayTest, InsertRemoveAndKeys)
{
    PropertyDefArray array({def("VELLOX:/a"), def("VELLOX:/b")});
    // The tag to insert after is absent, so "x" goes to the front; "y" then follows "a", giving x,
    // a, y, b.
    array.insertAfter(def("VELLOX:/x"), *def("VELLOX:/absent"));
    array.insertAfter(def("VELLOX:/y"), *def("VELLOX:/a"));
    EXPECT_EQ(names(array), (QStringList{"VELLOX:/x", "VELLOX:/a", "VELLOX:/y", "VELLOX:/b"}));
    EXPECT_EQ(array.indexOfProperty(*def("VELLOX:/b")), 3);
    EXPECT_EQ(array.indexOfProperty(*def("VELLOX:/none")), -1);
    EXPECT_EQ(array.tagFromName("VELLOX:/none"), nullptr);

    // "VELLOX:/a" and "vellox/a" share the key "velloxA": the later one holds it.
    const auto twin = def("vellox/a");
    array.addObject(twin);
    EXPECT_EQ(array.fromKey("velloxA"), twin);
    // The key goes with the twin and is not handed back to the earlier tag, which stays in the
    // list and can still be found by name.
    array.removeObject(twin);
    EXPECT_TRUE(array.containsName("VELLOX:/a"));
    EXPECT_EQ(array.fromKey("velloxA"), nullptr);
    // Index 0 is "x"; its key has to go as well, leaving a, y and b.
    array.removeObjectAtIndex(0);
    EXPECT_EQ(array.fromKey("velloxX"), nullptr);
    EXPECT_EQ(array.count(), 3);

    const auto nameList = array.toPropertyNameList();
    EXPECT_EQ(std::vector<std::string>(nameList.begin(), nameList.end()),
              (std::vector<std::string>{"VELLOX:/a", "VELLOX:/y", "VELLOX:/b"}));
    // The result follows the order of the wanted names, not that of the array, and a name the
    // array does not have is skipped.
    DavClient::PropertyNameList wanted;
    wanted.push_back("VELLOX:/b");
    wanted.push_back("VELLOX:/unknown");
    wanted.push_back("VELLOX:/a");
    EXPECT_EQ(names(PropertyDefArray::createWithNames(wanted, array)),
              (QStringList{"VELLOX:/b", "VELLOX:/a"}));
    array.removeAll();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.fromKey("velloxB"), nullptr);
}

TEST(PropertyDefArrayTest, FiltersAndSequenceOrder)
{
    // "e" is editable only, "r" is for folders only and "f" is both, so each filter drops exactly
    // one.
    const PropertyDefArray::CoreList core = {coreDef("e", "10", true, false), coreDef("r", "9", false, true),
                                             coreDef("f", "A", true, true)};
    EXPECT_EQ(names(PropertyDefArray::createWithEditablePropertyDefList(core)), (QStringList{"e", "f"}));
    EXPECT_EQ(names(PropertyDefArray::createWithFolderPropertyDefList(core)), (QStringList{"r", "f"}));
    auto all = PropertyDefArray::createWithPropertyDefList(core);
    // The sequences sort as text, "10" before "9" before "A"; sorting by number would put "r"
    // first.
    all.sortBySequence();
    EXPECT_EQ(names(all), (QStringList{"e", "r", "f"}));
    // Shared pointers compare by address, so this shows that the very same core objects come back.
    EXPECT_EQ(all.toPropertyDefList(), (PropertyDefArray::CoreList{core[0], core[1], core[2]}));
}

TEST(MetaTagArrayTest, MandatoryFlagIsSharedWithTheCoreTag)
{
    MetaTagList core;
    core.push_back(std::make_shared<MetaTag>(coreDef("VELLOX:/a"), false));
    core.push_back(std::make_shared<MetaTag>(coreDef("VELLOX:/b"), false));
    const MetaTagArray array = MetaTagArray::createWithMetaTagList(core);
    EXPECT_FALSE(array.hasMandatory());
    EXPECT_FALSE(MetaTagArray().hasMandatory());
    // The array is const, but the tag it points to can change, and the change shows in the core
    // list too.
    array.tagForName("VELLOX:/b")->toggleMandatory();
    EXPECT_TRUE(core[1]->isMandatory());
    EXPECT_TRUE(array.hasMandatory());
    EXPECT_EQ(array.indexOfMetaTag(*array.objectAtIndex(1)), 1);
    EXPECT_EQ(array.tagForName("VELLOX:/none"), nullptr);
    EXPECT_EQ(array.makeMetaTagList(), core);
    // A null array counts as an empty one.
    EXPECT_TRUE(makeMetaTagList(nullptr).empty());
    // The tag is a plain string without a script, so there is nothing to choose from.
    EXPECT_EQ(array.objectAtIndex(0)->choicesWithContext(nullptr), std::nullopt);
}

} // namespace
} // namespace VelLox::Gui
