/*
 * Checks the parser that turns tag definition files into a PropertyDefList, the folder tag list
 * that refers to those definitions by name, and the check for usable tag names. Bodies are wrapped
 * in a root element and parsed, then definitions are looked up by tag name or by position and
 * asked about types, flags and valid values. Broken bodies go through parseError, which turns the
 * exception into text that can be compared. The folder list tests parse definitions first, because
 * reading a list resolves its names against them.
 */
#include "davlib/MetaTagParser.h"

#include "davlib/WebDavNames.h"

#include "DavlibTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VelLox;
using namespace VelLox::Properties;

namespace {

// The default namespace on the root applies to the elements of the body too, which is why error
// messages name them as VELLOX:MetaTags/metatag. An element with a prefix of its own, such as
// x:string, falls outside it.
std::string definitionFile(const std::string& body)
{
    return R"(<metatags xmlns="VELLOX:MetaTags">)" + body + "</metatags>";
}

PropertyDefList parseText(const std::string& body)
{
    return MetaTagParser::parse(VelLox::Test::readDocument(definitionFile(body)));
}

// Returns the message of a MetaTagException, or "no error" when parsing succeeds. Other exception
// types pass through and fail the calling test, so a wrong kind of error cannot be mistaken for a
// refusal.
std::string parseError(const std::string& body)
{
    try {
        parseText(body);
    } catch (const MetaTagException& e) {
        return e.what();
    }
    return "no error";
}

// One file with every top-level element, every inline type and a pick list defined after its use.
const std::string s_fullFile = R"xml(
  <metatag tag="VELLOX:/colour" displayname="Colour" type="Colours" occurrence="-1"/>
  <metatag tag="VELLOX:/size" displayname="Size" type="SmallNumber" parentgroups="Physical,Stock"/>
  <metatag tag="VELLOX:/code" displayname="Code"><string regex="[A-Z]+"/></metatag>
  <metatag tag="VELLOX:/count" displayname="Count"><integer min="1" max="10"/></metatag>
  <metatag tag="VELLOX:/price" displayname="Price"><decimal max="99.5"/></metatag>
  <metatag tag="VELLOX:/due" displayname="Due"><date/></metatag>
  <metatag tag="VELLOX:/bytes" displayname="Bytes"><filesize/></metatag>
  <metatag tag="VELLOX:/owner" displayname="Owner"><username/></metatag>
  <metatag tag="VELLOX:/section" displayname="Section"><group/></metatag>
  <metatag tag="VELLOX:/body" displayname="Body"><content/></metatag>
  <metatag tag="VELLOX:/made-from" displayname="Made from"><template/></metatag>
  <metatag tag="VELLOX:/paint" displayname="Paint" type="Colours" tooltip="Paint colour" sequence="010"
           numberoflines="3" extensible="20" script="run()" allowother="yes"/>
  <group group="VELLOX:/physical" displayname="Physical" viewable="7"/>
  <group group="VELLOX:/stock" displayname="Stock" editable="false" parentgroups="Physical"/>
  <typedef name="SmallNumber"><integer max="99"/></typedef>
  <picklist name="Colours" default="Red">
    <type><string/></type>
    <value realvalue="r" icon="red.png">Red</value>
    <value realvalue="b" allow="no">Blue</value>
    <value>Green</value>
  </picklist>
)xml";

} // namespace

TEST(MetaTagParserTest, FullFileGivesGroupsThenTagsInFileOrder)
{
    // The groups stand after the tags in the text but come first in the list. The typedef and the
    // pick list only supply types and add no entry, which leaves 2 groups and 12 tags.
    const PropertyDefList list = parseText(s_fullFile);
    std::vector<std::string> names;
    for (const PropertyDefPtr& def : list)
        names.push_back(def->getTagName());
    // Comparing whole vectors checks order and count together, so an extra or repeated definition
    // fails as well.
    EXPECT_EQ(names,
              (std::vector<std::string>{"VELLOX:/physical", "VELLOX:/stock", "VELLOX:/colour", "VELLOX:/size",
                                        "VELLOX:/code", "VELLOX:/count", "VELLOX:/price", "VELLOX:/due",
                                        "VELLOX:/bytes", "VELLOX:/owner", "VELLOX:/section", "VELLOX:/body",
                                        "VELLOX:/made-from", "VELLOX:/paint"}));
}

TEST(MetaTagParserTest, PickListLaterInFileIsSharedByEveryTagNamingIt)
{
    const PropertyDefList list = parseText(s_fullFile);
    const auto colour = list.find("VELLOX:/colour");
    const auto paint = list.find("VELLOX:/paint");
    ASSERT_TRUE(colour && paint);
    // Compares pointers, not contents: both tags must hold the very same type object, although the
    // list is defined below them in the file.
    EXPECT_EQ(colour->getType(), paint->getType());
    const auto pickList = std::dynamic_pointer_cast<const PickListType>(colour->getType());
    ASSERT_NE(pickList, nullptr);
    EXPECT_EQ(pickList->getDefaultSelection(), "Red");
    const PropertyChoiceList choices = pickList->getChoices();
    // Stops the test here if the count is wrong, since the lines below index into the list.
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].getValue(), "Red");
    EXPECT_EQ(choices[0].getRealValue(), "r");
    EXPECT_EQ(choices[0].getIcon(), "red.png");
    EXPECT_FALSE(choices[1].isAllowed());
    EXPECT_TRUE(choices[2].isAllowed());
    // Without a realvalue attribute the real value stays empty; it is not filled from the text
    // "Green".
    EXPECT_EQ(choices[2].getRealValue(), "");
    // Validity goes by the displayed text, not the real value. "Blue" is refused although it is
    // among the choices, because allow="no" keeps it listed but not selectable.
    EXPECT_TRUE(colour->isValidValue("Green"));
    EXPECT_FALSE(colour->isValidValue("Blue"));
    // Follows from occurrence="-1" on the tag, not from the pick list, which is shared with a tag
    // that has no such attribute.
    EXPECT_TRUE(colour->allowsMultipleValues());
}

TEST(MetaTagParserTest, InlineTypesCarryTheirAttributes)
{
    const PropertyDefList list = parseText(s_fullFile);
    struct Case
    {
        std::string tag;
        std::vector<std::pair<std::string, bool>> values;
    };
    // Limits are inclusive: 1 and 10 pass for a range of 1 to 10, while 0 and 11 fail. A missing
    // minimum leaves the range open below, so -5 passes under max="99". Dates are checked against
    // the calendar, so 29 February is valid in 2024 but not in 2023. The size tag gets its integer
    // type through a typedef, the others from a nested element.
    const std::vector<Case> cases = {
        {"VELLOX:/size", {{"99", true}, {"100", false}, {"-5", true}}},
        {"VELLOX:/code", {{"ABC", true}, {"abc", false}}},
        {"VELLOX:/count", {{"1", true}, {"10", true}, {"0", false}, {"11", false}}},
        {"VELLOX:/due", {{"2024-02-29", true}, {"2023-02-29", false}}},
        {"VELLOX:/bytes", {{"0", true}, {"-1", false}}},
    };
    for (const Case& c : cases) {
        const auto def = list.find(c.tag);
        ASSERT_NE(def, nullptr) << c.tag;
        for (const auto& [value, valid] : c.values)
            EXPECT_EQ(def->isValidValue(value), valid) << c.tag << " " << value;
    }
    EXPECT_TRUE(list.find("VELLOX:/due")->isDate());
    // User name, content and template types are told apart by their class here, so the casts guard
    // against one of them silently becoming a plain string type.
    EXPECT_NE(std::dynamic_pointer_cast<const UserNamePropertyType>(list.find("VELLOX:/owner")->getType()),
              nullptr);
    EXPECT_TRUE(list.find("VELLOX:/section")->isGroup());
    EXPECT_NE(
        std::dynamic_pointer_cast<const ContentSearchPropertyType>(list.find("VELLOX:/body")->getType()),
        nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<const TemplateNamePropertyType>(list.find("VELLOX:/made-from")->getType()),
        nullptr);
}

TEST(MetaTagParserTest, InlineDecimalWithoutMinimumAcceptsZeroAndNegatives)
{
    const PropertyDefList list = parseText(s_fullFile);
    const auto price = list.find("VELLOX:/price");
    ASSERT_NE(price, nullptr);
    EXPECT_TRUE(price->isDecimal());
    // Zero and negatives guard the open lower end. In C++ the smallest value that numeric_limits
    // reports through min() for a double is positive, so using it as the missing minimum would
    // refuse both 0 and -12.5.
    EXPECT_TRUE(price->isValidValue("0"));
    EXPECT_TRUE(price->isValidValue("-12.5"));
    EXPECT_TRUE(price->isValidValue("99.5"));
    EXPECT_FALSE(price->isValidValue("100"));
}

TEST(MetaTagParserTest, TagAttributesAndDefaults)
{
    const PropertyDefList list = parseText(s_fullFile);
    const auto paint = list.find("VELLOX:/paint");
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->getDisplayName(), "Paint");
    EXPECT_EQ(paint->tooltip(), "Paint colour");
    // The sequence is text: the leading zero of "010" has to survive.
    EXPECT_EQ(paint->sequence(), "010");
    EXPECT_TRUE(paint->isMultiLine());
    EXPECT_TRUE(paint->isExtensible());
    EXPECT_EQ(paint->script(), "run()");
    EXPECT_TRUE(paint->allowOther());

    const auto code = list.find("VELLOX:/code");
    // Without a sequence attribute the display name takes its place, so sorting by sequence still
    // has something to go by.
    EXPECT_EQ(code->sequence(), "Code");
    EXPECT_EQ(code->getOccurrence(), 0);
    EXPECT_EQ(code->getNumberOfLines(), 0);
    EXPECT_FALSE(code->allowOther());
    // With no flag attributes at all, every one of these five flags is on.
    EXPECT_TRUE(code->isViewable() && code->isEditable() && code->isQueryable() &&
                code->isDisplayableAsColumn() && code->isAvailableAsFolderTag());

    const auto size = list.find("VELLOX:/size");
    // The comma-separated parentgroups value is split into two names. They match the display names
    // of the groups, not their tags such as VELLOX:/physical.
    EXPECT_TRUE(size->isInGroup("Physical"));
    EXPECT_TRUE(size->isInGroup("Stock"));
}

TEST(MetaTagParserTest, GroupFlagsArePlainBooleansWithCascadingDefaults)
{
    const PropertyDefList list = parseText(s_fullFile);
    const auto physical = list.find("VELLOX:/physical");
    ASSERT_NE(physical, nullptr);
    EXPECT_TRUE(physical->isGroup());
    // "7" is no boolean word for a group, so the default stays.
    EXPECT_TRUE(physical->isViewable());
    EXPECT_EQ(physical->sequence(), "Physical");

    const auto stock = list.find("VELLOX:/stock");
    // Turning editing off also turns off use as a folder tag, which has no attribute of its own
    // here. Querying is not affected by it.
    EXPECT_FALSE(stock->isEditable());
    EXPECT_FALSE(stock->isAvailableAsFolderTag());
    EXPECT_TRUE(stock->isQueryable());
    EXPECT_TRUE(stock->isInGroup("Physical"));
}

TEST(MetaTagParserTest, LenientFlagsOfTags)
{
    // Holds the attributes to insert and the three flags expected from them. Querying and column
    // display need no columns, as no row sets them and they follow viewable.
    struct Case
    {
        std::string attributes;
        bool viewable;
        bool editable;
        bool folderTag;
    };
    // An unset flag takes over from another: editable from viewable, and the folder flag from
    // editable. So viewable="7" switches off all three, while an explicit editable="1" beside
    // viewable="NO" restores the last two. Empty or unknown words keep the default, and case is
    // ignored. Numbers follow no simple threshold: 4 and 5 are true, 6, 7 and 9 are false, and 10
    // is true again.
    const std::vector<Case> cases = {
        {R"(viewable="7")", false, false, false},  {R"(viewable="yes")", true, true, true},
        {R"(viewable="4")", true, true, true},     {R"(viewable="")", true, true, true},
        {R"(viewable="maybe")", true, true, true}, {R"(viewable="NO" editable="1")", false, true, true},
        {R"(editable="9")", true, false, false},   {R"(editable="5" foldermetatag="6")", true, true, false},
        {R"(viewable="10")", true, true, true},
    };
    for (const Case& c : cases) {
        // The builtin type keeps the definition complete without a typedef, so the inserted
        // attributes are the only difference between rows.
        const PropertyDefList list = parseText(
            R"(<metatag tag="VELLOX:/f" displayname="F" type="builtin:string" )" + c.attributes + "/>");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->isViewable(), c.viewable) << c.attributes;
        EXPECT_EQ(list[0]->isEditable(), c.editable) << c.attributes;
        EXPECT_EQ(list[0]->isAvailableAsFolderTag(), c.folderTag) << c.attributes;
        EXPECT_EQ(list[0]->isQueryable(), c.viewable) << c.attributes;
        EXPECT_EQ(list[0]->isDisplayableAsColumn(), c.viewable) << c.attributes;
    }
}

TEST(MetaTagParserTest, NumbersAreReadLeniently)
{
    const PropertyDefList list = parseText(
        R"(<metatag tag="VELLOX:/a" displayname="A" type="builtin:string" occurrence=" 3 items" extensible="x"/>)");
    // Reading skips the leading blank and stops at the first character that is no digit, so " 3
    // items" gives 3. Text without a number gives 0 instead of an error.
    EXPECT_EQ(list[0]->getOccurrence(), 3);
    EXPECT_EQ(list[0]->getExtensible(), 0);
}

TEST(MetaTagParserTest, CommentAndEmailTextAreMultiLineUnlessLinesGiven)
{
    // The tag name alone picks the default of -1 for the first two entries. The last one repeats a
    // tag already defined: both stay in the list, and its explicit line count overrides the
    // special default. They are reached by index because they share one name.
    const PropertyDefList list = parseText(R"(
        <metatag tag="DAV:/comment" displayname="Comment" type="builtin:string"/>
        <metatag tag="VELLOX:/text-email" displayname="Mail" type="builtin:string"/>
        <metatag tag="VELLOX:/other" displayname="Other" type="builtin:string"/>
        <metatag tag="DAV:/comment" displayname="Short comment" type="builtin:string" numberoflines="1"/>)");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->getNumberOfLines(), -1);
    EXPECT_EQ(list[1]->getNumberOfLines(), -1);
    EXPECT_EQ(list[2]->getNumberOfLines(), 0);
    EXPECT_EQ(list[3]->getNumberOfLines(), 1);
}

TEST(MetaTagParserTest, BuiltinTypeNamesAndFirstRegistrationWins)
{
    // Repeated type names raise no error; the later definition is ignored. Builtin names are
    // registered before the file's own types, so the typedef cannot turn builtin:string into an
    // integer, and "text" stays valid. Of the two lists named Sizes the first one counts, so "S"
    // is valid and "XL" is not.
    const PropertyDefList list = parseText(R"(
        <typedef name="builtin:string"><integer/></typedef>
        <picklist name="Sizes"><value>S</value></picklist>
        <picklist name="Sizes"><value>XL</value></picklist>
        <metatag tag="VELLOX:/s" displayname="S" type="builtin:string"/>
        <metatag tag="VELLOX:/z" displayname="Z" type="Sizes"/>
        <metatag tag="VELLOX:/d" displayname="D" type="builtin:decimal"/>)");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0]->isValidValue("text"));
    EXPECT_TRUE(list[1]->isValidValue("S"));
    EXPECT_FALSE(list[1]->isValidValue("XL"));
    // The builtin decimal has no lower limit that this value would reach, and it accepts an
    // exponent.
    EXPECT_TRUE(list[2]->isValidValue("-1e30"));
}

TEST(MetaTagParserTest, UnknownTypeNameBecomesStringAndIsLogged)
{
    // Must exist before the parse, since it records only what is logged while it lives. Its
    // destructor puts a standard error log in place of the recorder.
    VelLox::Test::LogCapture log;
    const PropertyDefList list =
        parseText(R"(<metatag tag="VELLOX:/m" displayname="Mystery" type="NoSuchType"><integer/></metatag>)");
    ASSERT_EQ(list.size(), 1u);
    // The type attribute decides even when its name is unknown: the nested integer is neither used
    // nor reported as a second type.
    EXPECT_NE(std::dynamic_pointer_cast<const StringPropertyType>(list[0]->getType()), nullptr);
    // Exactly one line is expected, so a second warning about the ignored nested type would fail
    // here.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message,
              R"(Tag "Mystery" has unknown property type "NoSuchType", treating as string)");
    EXPECT_EQ(log.lines()[0].level, ILogger::ERROR);
}

TEST(MetaTagParserTest, MalformedFilesRaiseTheirMessages)
{
    const std::string ns = "VELLOX:MetaTags";
    struct Case
    {
        std::string body;
        std::string message;
    };
    // Each row breaks one rule. Elements are named by namespace, slash and local name, so a string
    // element from urn:other is an unknown type despite its familiar local name. An empty type
    // element inside a pick list is reported under its own name, not that of the list. The last
    // two rows have all their attributes but names that XML does not allow, one with a blank and
    // one starting with a digit.
    const std::vector<Case> cases = {
        {R"(<picklist default="x"/>)", "Missing attribute: name"},
        {R"(<typedef><string/></typedef>)", "Missing Attribute on typedef: name"},
        {R"(<group displayname="G"/>)", "Missing Attribute on MetaTag: group"},
        {R"(<group group="VELLOX:/g"/>)", "Missing Attribute on MetaTag: displayname"},
        {R"(<metatag displayname="M" type="builtin:string"/>)", "Missing Attribute on MetaTag: tag"},
        {R"(<metatag tag="VELLOX:/m" type="builtin:string"/>)", "Missing Attribute on MetaTag: displayname"},
        {R"(<metatag tag="VELLOX:/m" displayname="M"/>)", "Missing type for MetaTag: " + ns + "/metatag"},
        {R"(<metatag tag="VELLOX:/m" displayname="M"><string/><date/></metatag>)",
         "More than one nested type in MetaTag: " + ns + "/metatag"},
        {R"(<metatag tag="VELLOX:/m" displayname="M"><colour/></metatag>)",
         "Unknown type '" + ns + "/colour' in MetaTag: " + ns + "/metatag"},
        {R"(<metatag tag="VELLOX:/m" displayname="M"><x:string xmlns:x="urn:other"/></metatag>)",
         "Unknown type 'urn:other/string' in MetaTag: " + ns + "/metatag"},
        {R"(<typedef name="T"/>)", "Missing type for MetaTag: " + ns + "/typedef"},
        {R"(<picklist name="P"><type/></picklist>)", "Missing type for MetaTag: " + ns + "/type"},
        {R"(<metatag tag="VELLOX:/my tag" displayname="M" type="builtin:string"/>)",
         "Tag 'VELLOX:/my tag' is not a valid XML tag.  See https://www.w3.org/TR/xml/#NT-Name"},
        {R"(<group group="VELLOX:/1st" displayname="G"/>)",
         "Tag 'VELLOX:/1st' is not a valid XML tag.  See https://www.w3.org/TR/xml/#NT-Name"},
    };
    // The common prefix is added here, so the table holds only the part that differs.
    for (const Case& c : cases)
        EXPECT_EQ(parseError(c.body), "MetaTag Parser: " + c.message) << c.body;
}

TEST(MetaTagListTest, FolderTagListReadsKnownTagsInOrder)
{
    const PropertyDefList defs = parseText(s_fullFile);
    const auto property = VelLox::Test::readDocument(R"(
        <filemetatags xmlns="VELLOX:">
          <metataglist>
            <metatag name="VELLOX:/code" mandatory="1"/>
            <metatag name="VELLOX:/gone" mandatory="1"/>
            <metatag name="VELLOX:/due"/>
          </metataglist>
        </filemetatags>)");
    // A name without a definition is dropped, even when marked mandatory. VELLOX:/gone therefore
    // leaves no gap, and the third element ends up at index 1.
    const MetaTagList tags = MetaTagParser::readMetaTagProperty(property, defs);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0]->getTagName(), "VELLOX:/code");
    EXPECT_TRUE(tags[0]->isMandatory());
    // The folder list carries only names and the mandatory flag; the display name comes from the
    // definition found in defs.
    EXPECT_EQ(tags[1]->getDisplayName(), "Due");
    EXPECT_FALSE(tags[1]->isMandatory());

    // A missing property and one without a metataglist both mean an empty list, not an error.
    EXPECT_TRUE(MetaTagParser::readMetaTagProperty(nullptr, defs).empty());
    EXPECT_TRUE(MetaTagParser::readMetaTagProperty(
                    VelLox::Test::readDocument(R"(<filemetatags xmlns="VELLOX:"/>)"), defs)
                    .empty());
}

TEST(MetaTagListTest, FolderTagListIsWrittenAsGoldenElement)
{
    const PropertyDefList defs = parseText(s_fullFile);
    MetaTagList tags;
    // The mandatory flag belongs to the entry in the folder list, not to the definition, so
    // another folder can use the same definition with a different flag.
    tags.push_back(std::make_shared<MetaTag>(defs.find("VELLOX:/code"), true));
    tags.push_back(std::make_shared<MetaTag>(defs.find("VELLOX:/due"), false));
    XML_Writer writer;
    // The list writes its metataglist element into whatever is open, so the surrounding property
    // element has to be opened before save and closed after it.
    writer.startTag(WebDAV::PropertyNames::FileMetaTags);
    tags.serializable()->save(&writer);
    writer.endTag();
    EXPECT_EQ(writer.toStringUtf8(), VelLox::Test::golden(R"(
        <filemetatags xmlns="VELLOX:">
          <metataglist>
            <metatag mandatory="1" name="VELLOX:/code"/>
            <metatag mandatory="0" name="VELLOX:/due"/>
          </metataglist>
        </filemetatags>)"));

    // Resolves against the same defs that the list was built from, which lets the last check
    // compare definitions directly instead of by name.
    const MetaTagList back =
        MetaTagParser::readMetaTagProperty(VelLox::Test::readDocument(writer.toStringUtf8()), defs);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[0]->isMandatory());
    EXPECT_EQ(back[1]->getTagDef(), defs.find("VELLOX:/due"));
}

TEST(MetaTagParserTest, TagNameCheckMatchesWhatTheParserRefuses)
{
    // A digit is fine inside the local name but not at its start, so Budget2024 passes and
    // 2024Budget does not. An empty name is refused as well.
    const std::pair<const char*, bool> cases[] = {
        {"RAZEZE:/Budget", true},      {"RAZEZE:/Budget2024", true}, {"RAZEZE:/2024Budget", false},
        {"RAZEZE:/2024 Budget", false}, {"RAZEZE:/a b", false},        {"", false},
    };
    for (const auto& [name, valid] : cases) {
        EXPECT_EQ(MetaTagParser::isValidTagName(name), valid) << name;
        const std::string body =
            std::string(R"(<metatag tag=")") + name + R"(" displayname="d" type="builtin:string"/>)";
        // Asks the parser about the same name, so the quick check and the real parse cannot drift
        // apart. Only acceptance is compared, not the message.
        EXPECT_EQ(parseError(body) == "no error", valid) << name;
    }
}

// Plain names are answered without a document round trip; the answers agree with it at the borders of
// what counts as plain (some of these names could not stand in an attribute, so only the check is asked).
TEST(MetaTagParserTest, TagNameCheckAgreesWithTheDocumentRoundTrip)
{
    // The last slash separates namespace from local name, so "x/y/z" has the local name z, and a
    // trailing slash leaves an empty one, which is refused. Blanks, quotes and angle brackets are
    // accepted in the namespace part, but a control character is not. The two namespaces reserved
    // by XML are refused whatever follows. The literal before "ber" is split because a hex escape
    // would otherwise swallow the letters b and e as further digits.
    const std::pair<const char*, bool> cases[] = {
        {"T0", true},              {"/T", true},                  {"x/y/z", true},
        {"a//b", true},            {"RAZEZE:/_x-1.2", true},      {"RAZEZE:/-x", false},
        {"RAZEZE:/.x", false},     {"RAZEZE:/", false},           {"RAZEZE:/T0/", false},
        {"RAZEZE:/a:b", true},     {"RAZEZE:/xmlns", true},       {"RAZEZE:/XMLFoo", true},
        {"a<b/T", true},           {"a\"b/T", true},              {"a b/T", true},
        {"ns\x01/T", false},       {"RAZEZE:/T\x7f", false},      {"RAZEZE:/\xc3\x9c" "ber", true},
        {"http://www.w3.org/2000/xmlns//x", false},
        {"http://www.w3.org/XML/1998/namespace/x", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(MetaTagParser::isValidTagName(name), valid) << name;
}
