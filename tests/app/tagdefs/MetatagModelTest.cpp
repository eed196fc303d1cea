/*
 * Checks that the tag model turns XML elements into editable objects and back without changing
 * what clients make of them. Input comes either as short fragments put inside a namespaced root or
 * as whole fixture files, and passes through the model's create and save functions. The outcome is
 * judged in two ways: as the attributes of the written element, in file order, or as the summary a
 * separate parser gives of the complete bytes. DOM elements belong to their document, so each test
 * keeps that document alive while it reads, replaces or inserts elements.
 */
#include "app/tagdefs/MetatagModel.h"

#include "common/XML.h"
#include "common/XML_Document.h"
#include "common/XML_Reader.h"
#include "davlib/MetaTagParser.h"
#include "davlib/PropertyDef.h"
#include "support/TestPaths.h"

#include <xercesc/dom/DOM.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace VelLox;
using namespace VelLox::App;

namespace {

// Reads in binary mode so that line endings survive, which the byte-for-byte comparisons below
// need. A file that cannot be opened gives an empty string here, not an error.
std::string fixture(const std::string& name)
{
    std::ifstream in(VelLox::Test::sourceDir() + "/tests/app/data/tagdefs/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The root declares the vl prefix used by the fragments. With an empty body it serves written() as
// a bare document to append to.
std::string wrap(const std::string& body)
{
    return R"(<vl:metatags xmlns:vl="VELLOX:MetaTags">)" + body + "</vl:metatags>";
}

// Keeps the document together with the elements found in it. The pointers own nothing and are
// valid only while doc lives. Since doc is held by pointer, moving a Loaded leaves the document
// where it is.
struct Loaded
{
    std::unique_ptr<XML_Document> doc = std::make_unique<XML_Document>();
    std::vector<xercesc::DOMElement*> elements;
};

// Looks only at direct children of the root, so nested elements are not collected. Tests pick
// results by position with at(), which throws if nothing matched.
Loaded load(const std::string& bytes, const char* localName)
{
    Loaded loaded;
    loaded.doc->fromBytes(bytes);
    for (auto* element : XML_Document::childElements(loaded.doc->documentElement()))
        if (isMetatagElement(element, localName))
            loaded.elements.push_back(element);
    return loaded;
}

// The document is destroyed on return while callers go on to use and write the tag, so a tag must
// not depend on the element it was read from.
std::shared_ptr<MetatagObject> readTag(const std::string& element, const std::string& file = "UserTags.xml")
{
    Loaded loaded = load(wrap(element), MetatagNames::Metatag);
    return MetatagObject::createTagFromXML(loaded.elements.at(0), file);
}

// The attributes of an element as "name=value" in the order written.
std::vector<std::string> attributes(const xercesc::DOMElement* element)
{
    // The index follows the node map, which sorts by name, so this result says nothing about the
    // order in the file. Use written() for that, as it works on the serialized bytes.
    std::vector<std::string> result;
    const auto* map = element->getAttributes();
    for (XMLSize_t i = 0; i < map->getLength(); ++i)
        result.push_back(XML_Document::qualifiedName(map->item(i)) + "=" +
                         XML::xmlChToUtf8(map->item(i)->getNodeValue()));
    return result;
}

// The attributes of the written element in the order they reach the file.
std::vector<std::string> written(const MetatagObject& object)
{
    XML_Document doc;
    doc.fromBytes(wrap(""));
    doc.documentElement()->appendChild(object.isGroup() ? object.saveGroupToXML(doc) : object.saveTagToXML(doc));
    const std::string bytes = doc.toBytes(XML_Document::Layout::AsRead);
    // The first "<vl:" opens the root and the second opens the object's element. Cutting there
    // keeps the root's xmlns:vl declaration out of the result.
    const std::string element = bytes.substr(bytes.find("<vl:", bytes.find("<vl:") + 1));
    std::vector<std::string> result;
    // A name is a run without spaces, "=" or "<", and a value runs to the next double quote, so
    // entities stay escaped. The re delimiter is needed because the pattern itself contains a
    // parenthesis followed by a quote, which would end a plain raw string.
    const std::regex attribute(R"re(([^\s=<]+)="([^"]*)")re");
    for (auto it = std::sregex_iterator(element.begin(), element.end(), attribute); it != std::sregex_iterator();
         ++it)
        result.push_back((*it)[1].str() + "=" + (*it)[2].str());
    return result;
}

// What every client makes of the definitions, one line per tag or group.
std::map<std::string, std::string> definitions(const std::string& bytes)
{
    // Entries are keyed by tag name, so a repeated name overwrites the earlier entry and size()
    // counts distinct names. The display name comes first and the line count carries the label
    // "lines", and tests below search for both. The three isValidValue probes make a type's limits
    // visible: 1000.5, for example, lies just above the max of 1000 declared in UserTags.xml.
    XML_Reader reader;
    reader.fromStringUtf8(bytes);
    std::map<std::string, std::string> result;
    for (const auto& def : Properties::MetaTagParser::parse(reader.getReader()))
        result[def->getTagName()] = fmt::format(
            "{}|{}{}{}{}{}|{}|{}|{}|type {}|lines {}|occ {}|{}|{}{}{}", def->getDisplayName(),
            def->isViewable(), def->isEditable(), def->isQueryable(), def->isDisplayableAsColumn(),
            def->isAvailableAsFolderTag(), fmt::join(def->getGroups(), ","), def->tooltip(), def->sequence(),
            def->getPropertyType(), def->getNumberOfLines(), def->getOccurrence(), def->script(),
            def->isValidValue("0"), def->isValidValue("5"), def->isValidValue("1000.5"));
    return result;
}

// Rewrites every tag, group, type definition and pick list of the document through the model, as the
// editor does when all of them were edited.
void rewriteAll(XML_Document& doc, const std::string& file)
{
    // The children are listed once before the loop, so type definitions inserted along the way are
    // not visited again. An element matching none of the four names is left untouched.
    for (auto* element : XML_Document::childElements(doc.documentElement())) {
        if (isMetatagElement(element, MetatagNames::Metatag)) {
            auto tag = MetatagObject::createTagFromXML(element, file);
            const auto nested = XML_Document::childElements(element);
            // A restriction nested in the tag becomes a separate type definition named after the
            // tag. Only the first nested element is read.
            if (!nested.empty()) {
                tag->metatagTypedef = MetatagTypedef::createWithName(tag->objectName);
                tag->metatagTypedef->inlineTypedefFromXML(nested.front());
                // This must come before replaceElement, because the old element gives access to
                // the parent only while it is still in the tree. It also puts the type ahead of
                // the tag that uses it.
                element->getParentNode()->insertBefore(tag->metatagTypedef->saveTypeToXML(doc), element);
            }
            replaceElement(element, tag->saveTagToXML(doc));
        } else if (isMetatagElement(element, MetatagNames::Group)) {
            replaceElement(element, MetatagObject::createGroupFromXML(element, file)->saveGroupToXML(doc));
        } else if (isMetatagElement(element, MetatagNames::Typedef)) {
            replaceElement(element, MetatagTypedef::createTypedefFromXML(element, file)->saveTypeToXML(doc));
        } else if (isMetatagElement(element, MetatagNames::Picklist)) {
            replaceElement(element, MetatagTypedef::createPicklistFromXML(element, file)->saveTypeToXML(doc));
        }
    }
}

} // namespace

// Both classes must convert alike. The result is 1, 0 or -1, where -1 means the text is no
// recognised value. The digits pin a boundary: "5" gives 1 and "6" gives 0, while "10" gives -1,
// just like empty text.
TEST(MetatagModelTest, TriStatesReadAsTheServerReadsThem)
{
    const std::pair<const char*, int> cases[] = {
        {"true", 1}, {"TRUE", 1}, {"yes", 1}, {"Yes", 1}, {"1", 1},  {"5", 1},     {"6", 0},
        {"9", 0},    {"0", 0},    {"false", 0}, {"FALSE", 0}, {"no", 0}, {"", -1}, {"maybe", -1},
        {"10", -1}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(MetatagObject::convertToTriState(text), expected) << text;
        EXPECT_EQ(MetatagTypedef::convertToTriState(text), expected) << text;
    }
}

TEST(MetatagModelTest, FlagsReadAndWrittenBack)
{
    struct Case
    {
        const char* flags;
        const char* tristates; // viewable queryable editable columnable folderable
        std::vector<std::string> writtenFlags;
    };
    // Flags that are not given follow from the others. With viewable false everything is off,
    // unless stated: adding queryable="yes" gives 01000. With editable false folderable also goes
    // off, giving 11010, and foldermetatag="true" brings it back as 11011. Only the stated flags
    // are written again, with spellings such as "0", "6" or "yes" normalised to false or true.
    const Case cases[] = {
        {R"(viewable="false")", "00000", {"viewable=false"}},
        {R"(viewable="0")", "00000", {"viewable=false"}},
        {R"(editable="false")", "11010", {"editable=false"}},
        {R"(editable="FALSE" foldermetatag="true")", "11011", {"editable=false", "foldermetatag=true"}},
        {R"(viewable="FALSE" queryable="yes")", "01000", {"viewable=false", "queryable=true"}},
        {R"(editable="6")", "11010", {"editable=false"}},
        {"", "11111", {}},
    };
    for (const Case& c : cases) {
        const auto tag = readTag(fmt::format(R"(<vl:metatag tag="a" displayname="A" type="builtin:string" {}/>)",
                                             c.flags));
        EXPECT_EQ(fmt::format("{}{}{}{}{}", tag->viewable, tag->queryable, tag->editable, tag->columnable,
                              tag->folderable),
                  c.tristates)
            << c.flags;
        tag->tagType = "string";
        std::vector<std::string> flags;
        // Keeps just the five flags: "able=" catches viewable, queryable and editable, and the
        // other two are matched by their prefix, since rfind at position 0 tests only the start.
        for (const std::string& attribute : written(*tag))
            if (attribute.find("able=") != std::string::npos || attribute.rfind("displaycolumn=", 0) == 0 ||
                attribute.rfind("foldermetatag=", 0) == 0)
                flags.push_back(attribute);
        EXPECT_EQ(flags, c.writtenFlags) << c.flags;
    }
}

TEST(MetatagModelTest, TagWriterTypesLinesAndKeptAttributes)
{
    struct Case
    {
        const char* name;
        const char* type;
        long lines;
        std::vector<std::string> expected;
    };
    // Multi-line text is stored as a string with a line count, and 0 lines becomes -1 so that it
    // stays distinct from plain text, which writes no count. Built-in types get the builtin:
    // prefix once, even if it is already there, while a name such as Colours is written unchanged.
    // The content-search name turns text into builtin:content.
    const Case cases[] = {
        {"a", "multi-line text", 0, {"tag=a", "numberoflines=-1", "type=builtin:string"}},
        {"a", "multi-line text", 5, {"tag=a", "numberoflines=5", "type=builtin:string"}},
        {"a", "text", 0, {"tag=a", "type=builtin:string"}},
        {"VELLOX:/content-search", "text", 0, {"tag=VELLOX:/content-search", "type=builtin:content"}},
        {"a", "builtin:date", 0, {"tag=a", "type=builtin:date"}},
        {"a", "integer", 0, {"tag=a", "type=builtin:integer"}},
        {"a", "Colours", 0, {"tag=a", "type=Colours"}},
    };
    for (const Case& c : cases) {
        auto tag = MetatagObject::create();
        tag->objectName = c.name;
        tag->tagType = c.type;
        tag->numberOfLines = c.lines;
        auto expected = c.expected;
        // These two are written even when empty, and come after the type.
        expected.insert(expected.end(), {"displayname=", "parentgroups="});
        EXPECT_EQ(written(*tag), expected) << c.type;
    }

    // What the editor does not edit goes back as read.
    const auto tag = readTag(R"(<vl:metatag tag="n" displayname="N" type="builtin:string" numberoflines="5" )"
                             R"(extensible="TRY" colour="blue" occurrence="3" script="s.sh" allowother="1"/>)");
    // TRY is read as the number 20 and written as TRY again. The unknown attribute colour causes a
    // warning but is still kept, and goes last. The writer uses its own order, so occurrence
    // precedes extensible although it was read after it, and allowother="1" comes back as true.
    EXPECT_EQ(tag->extensibleList, 20);
    EXPECT_EQ(tag->warnings, "Invalid tag: colour\n");
    EXPECT_EQ(written(*tag),
              (std::vector<std::string>{"tag=n", "numberoflines=5", "type=builtin:string", "displayname=N",
                                        "parentgroups=", "occurrence=3", "extensible=TRY", "script=s.sh",
                                        "allowother=true", "colour=blue"}));

    // An unrecognised value does not stop the reading: it leaves 0 and a warning.
    const auto bad = readTag(R"(<vl:metatag tag="n" extensible="sometimes"/>)");
    EXPECT_EQ(bad->extensibleList, 0);
    EXPECT_EQ(bad->warnings, "Invalid extensibilty value: sometimes\n");

    // Control characters never reach the file.
    auto control = MetatagObject::create();
    control->objectName = "c";
    control->tagType = "string";
    // The literal is split because a hex escape takes every hex digit that follows: "\x01B" would
    // be the single character 0x1B.
    control->displayName = std::string("A\x01" "B");
    // Index 2 follows tag and type, as a string tag without lines writes no numberoflines.
    EXPECT_EQ(written(*control).at(2), "displayname=AB");
}

TEST(MetatagModelTest, TypesAndPickLists)
{
    const std::string file = fixture("UserTags.xml");
    // This document is needed again further down, where the emptied pick list is saved into it.
    Loaded picklists = load(file, MetatagNames::Picklist);
    const auto colours = MetatagTypedef::createPicklistFromXML(picklists.elements.at(0), "UserTags.xml");
    EXPECT_EQ(colours->typeName, "Colours");
    EXPECT_EQ(colours->defaultValue, "Red");
    EXPECT_EQ(colours->basicType, "vl:string");
    ASSERT_EQ(colours->picklistValues.size(), 3u);
    EXPECT_EQ(colours->picklistValues[0].realValue, "R");
    EXPECT_EQ(colours->picklistValues[0].icon, "red.png");
    EXPECT_FALSE(colours->picklistValues[1].allow);
    // A value holding only a comment is an empty value, not a lost one.
    EXPECT_EQ(colours->picklistValues[2].displayedValue, "");

    Loaded typedefs = load(file, MetatagNames::Typedef);
    const auto amount = MetatagTypedef::createTypedefFromXML(typedefs.elements.at(0), "UserTags.xml");
    EXPECT_EQ(amount->basicType, "vl:decimal");
    EXPECT_EQ(amount->resolution, "0.01");
    // (The tree lists attributes by name; the file keeps the written order.)
    EXPECT_EQ(attributes(XML_Document::childElements(amount->saveTypeToXML(*typedefs.doc)).at(0)),
              (std::vector<std::string>{"max=1000", "min=0", "res=0.01"}));

    // A pick list whose values were all removed becomes a type definition.
    colours->picklistValues.clear();
    xercesc::DOMElement* emptied = colours->saveTypeToXML(*picklists.doc);
    EXPECT_TRUE(isMetatagElement(emptied, MetatagNames::Typedef));

    // In a default-namespace file new elements are unprefixed.
    Loaded plain = load(fixture("ProjectTags.xml"), MetatagNames::Metatag);
    // Only the document matters here, not the tags loaded from it: it decides whether the new
    // element gets a prefix.
    EXPECT_EQ(XML_Document::qualifiedName(MetatagTypedef::createWithName("x")->saveTypeToXML(*plain.doc)),
              "typedef");
}

TEST(MetatagModelTest, OrderingsAndProtection)
{
    auto a = MetatagObject::create();
    auto b = MetatagObject::create();
    a->sequence = "10";
    b->sequence = "9";
    // True for "10" against "9" is what text order gives, since '1' sorts before '9'. Ascending
    // numbers would give false.
    EXPECT_TRUE(a->compareSequences(*b));
    a->sequence.clear();
    a->displayName = "alpha";
    EXPECT_TRUE(a->compareSequences(*b) == false);
    a->objectName = "abc";
    b->objectName = "ABD";
    // Ignoring case, "abc" precedes "ABD" at the third letter. By byte value the capital A would
    // put "ABD" first.
    EXPECT_TRUE(a->compareNames(*b));

    Loaded system = load(fixture("_System.xml"), MetatagNames::Metatag);
    EXPECT_TRUE(MetatagObject::createTagFromXML(system.elements.at(0), "_System.xml")->isProtected());
    EXPECT_FALSE(readTag(R"(<vl:metatag tag="a"/>)")->isProtected());
    a->tagType = "Colours list";
    // The type name alone has to be enough here, as no pick list was attached to the tag.
    EXPECT_TRUE(a->expectsPickList());
}

TEST(MetatagModelTest, RewritingEverythingKeepsTheDefinitions)
{
    for (const char* name : {"UserTags.xml", "ProjectTags.xml", "_System.xml"}) {
        const std::string bytes = fixture(name);
        XML_Document doc;
        doc.fromBytes(bytes);
        // An untouched document must give back its exact bytes, so differences found after this
        // point come from the rewriting.
        EXPECT_EQ(doc.toBytes(XML_Document::Layout::AsRead), bytes) << name;
        rewriteAll(doc, name);
        const std::string rewritten = doc.toBytes(XML_Document::Layout::Pretty);
        // The pretty layout may change whitespace, so the parsed definitions are compared and not
        // the bytes.
        EXPECT_EQ(definitions(rewritten), definitions(bytes)) << name << "\n" << rewritten;
        // Comments and unknown elements stay.
        EXPECT_EQ(rewritten.find("<!--") != std::string::npos, bytes.find("<!--") != std::string::npos);
        EXPECT_EQ(rewritten.find("unknownthing") != std::string::npos,
                  bytes.find("unknownthing") != std::string::npos);
    }
}

TEST(MetatagModelTest, OneEditedTagChangesOnlyItsElement)
{
    for (const auto& [name, tagName] : {std::pair{"UserTags.xml", "RAZEZE:/Notes"},
                                        std::pair{"ProjectTags.xml", "RAZEZE:/Code"}}) {
        const std::string bytes = fixture(name);
        Loaded loaded = load(bytes, MetatagNames::Metatag);
        for (auto* element : loaded.elements) {
            auto tag = MetatagObject::createTagFromXML(element, name);
            // The other tags are only read, never replaced, which is what lets their lines stay
            // the same.
            if (tag->objectName != tagName)
                continue;
            tag->displayName = "Edited";
            replaceElement(element, tag->saveTagToXML(*loaded.doc));
        }
        const std::string edited = loaded.doc->toBytes(XML_Document::Layout::AsRead);
        auto before = definitions(bytes);
        auto after = definitions(edited);
        // The sizes are compared before after[tagName] is used, because operator[] would add an
        // empty entry for a missing name.
        ASSERT_EQ(after.size(), before.size()) << edited;
        EXPECT_EQ(after[tagName].substr(0, 7), "Edited|");
        // The edited tag is taken out of both maps, so that everything else can be compared as a
        // whole.
        after.erase(tagName);
        before.erase(tagName);
        EXPECT_EQ(after, before);
        // Every other line of the file is as it was.
        std::istringstream a(bytes), b(edited);
        std::string lineA, lineB;
        int changed = 0;
        // Lines are paired by position, so an added or dropped line would shift those after it and
        // count them as changed too. A count of 1 means the edit stayed within one line.
        while (std::getline(a, lineA) && std::getline(b, lineB))
            changed += lineA != lineB;
        EXPECT_EQ(changed, 1) << edited;
    }
}

TEST(MetatagModelTest, IntegerTagMadeMultiLineTextStaysParsable)
{
    const std::string bytes = fixture("ProjectTags.xml");
    Loaded loaded = load(bytes, MetatagNames::Metatag);
    xercesc::DOMElement* element = loaded.elements.at(1);
    auto tag = MetatagObject::createTagFromXML(element, "ProjectTags.xml");
    // The tag was picked by its position in the fixture, so its name is checked before going on.
    ASSERT_EQ(tag->objectName, "RAZEZE:/Phase");
    tag->metatagTypedef = MetatagTypedef::createWithName(tag->objectName);
    tag->metatagTypedef->inlineTypedefFromXML(XML_Document::childElements(element).at(0));
    EXPECT_EQ(tag->metatagTypedef->basicType, "vl:integer");
    tag->tagType = "multi-line text";
    // The type is held in two places, the tag and its type definition. Both have to change, or the
    // tag would claim text while its definition still said integer.
    tag->metatagTypedef->basicType = "vl:multi-line text";
    element->getParentNode()->insertBefore(tag->metatagTypedef->saveTypeToXML(*loaded.doc), element);
    replaceElement(element, tag->saveTagToXML(*loaded.doc));
    const std::string edited = loaded.doc->toBytes(XML_Document::Layout::Pretty);
    auto after = definitions(edited);
    ASSERT_EQ(after.size(), definitions(bytes).size()) << edited;
    // The writer gives -1 for multi-line text without a line count, and the client parser must
    // report the same value.
    EXPECT_NE(after["RAZEZE:/Phase"].find("lines -1"), std::string::npos) << after["RAZEZE:/Phase"];
    EXPECT_EQ(checkDefinitions(edited), after.size());
}
