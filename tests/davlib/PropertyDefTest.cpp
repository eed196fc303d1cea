/*
 * Checks the davlib property types, property definitions and definition lists through their public
 * calls. Value rules are written as tables of text and expected verdict that go through
 * expectValidity, so a rule can be extended by adding a row. Tests of definitions get their object
 * from makeDef, which passes a type on to the definition, and then check that the definition's
 * answers agree with that type. Where users, templates or full names are needed, a small fixed
 * context supplies them, and a recording dispatcher shows which callback a type chose. No test
 * relies on another having run.
 */
#include "davlib/PropertyDef.h"
#include "davlib/PropertyFormatter.h"

#include "DavlibTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VelLox::Properties;

namespace {

struct ValidityCase
{
    std::string value;
    bool valid;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The value is
// printed in quotes so that a row such as " 5" or the empty text can be told apart in the failure
// output.
void expectValidity(const PropertyBaseType& type, const std::vector<ValidityCase>& cases)
{
    for (const ValidityCase& c : cases)
        EXPECT_EQ(type.isValid(c.value), c.valid) << "value '" << c.value << "'";
}

// The arguments are positional, so a change to the PropertyDef constructor has to be matched here.
// The defaults give a definition with no groups and zero for all three numbers, which leaves each
// test to state just the argument it is about. The type may be null.
PropertyDefPtr makeDef(const PropertyTypePtr& type, const std::string& groups = "", int occurrence = 0,
                       int lines = 0, int extensible = 0)
{
    return std::make_shared<PropertyDef>("VELLOX:/t", "T", type, true, true, true, true, false, groups, "",
                                         "", occurrence, lines, extensible, "", false);
}

class FixedContext : public IPropertyContext
{
public:
    PropertyChoiceList getTemplateChoices() const override
    {
        // One template against two users: the different sizes let a test notice if the wrong list
        // was asked for.
        PropertyChoiceList list;
        list.emplace_back("Project", "Project", "", true);
        return list;
    }
    PropertyChoiceList getUserChoices() const override
    {
        PropertyChoiceList list;
        list.emplace_back("alice", "Alice Smith", "", true);
        list.emplace_back("bob", "Bob Jones", "", true);
        return list;
    }
    // Differs on purpose from the names in getUserChoices: "alice" gives "Full alice" here and
    // "Alice Smith" there, so a result shows which of the two calls produced it.
    std::string fullNameForUser(const std::string& login) const override { return "Full " + login; }
};

// Records which overload a type dispatched to.
class RecordingDispatcher : public IPropertyDispatcher
{
public:
    // Stays empty until some process overload runs, so a type that never calls back fails the
    // comparison with its expected tag.
    std::string seen;
    // The overload is picked at compile time from the pointer's static type, so a type lands in
    // its own overload just when its own dispatch passes its own this. A type without a matching
    // overload falls back to this base version, as GroupPseudoPropertyType is expected to.
    void process(const PropertyBaseType*) override { seen = "generic"; }
    void process(const StringPropertyType*) override { seen = "string"; }
    void process(const CommentPropertyType*) override { seen = "comment"; }
    void process(const IntegerPropertyType*) override { seen = "integer"; }
    void process(const DecimalPropertyType*) override { seen = "decimal"; }
    void process(const PickListType*) override { seen = "picklist"; }
    void process(const DatePropertyType*) override { seen = "date"; }
    void process(const DateRfc3339PropertyType*) override { seen = "rfc3339"; }
    void process(const FileSizePropertyType*) override { seen = "filesize"; }
    void process(const UserNamePropertyType*) override { seen = "username"; }
    void process(const TemplateNamePropertyType*) override { seen = "template"; }
    void process(const ContentSearchPropertyType*) override { seen = "content"; }
    void process(const QuickSearchPropertyType*) override { seen = "quicksearch"; }
};

} // namespace

TEST(PropertyTypeTest, IntegerAcceptsOnlyWholeNumbersInsideBounds)
{
    // Both bounds are inclusive: 1 and 10 pass, 0 and 11 fail. The text must be a sign and digits
    // from end to end, so "5.0" fails although its value is whole, blanks on either side are not
    // trimmed, and a lone "+" is no number.
    expectValidity(*IntegerPropertyType::create(1, 10), {{"1", true},
                                                         {"10", true},
                                                         {"+7", true},
                                                         {"0", false},
                                                         {"11", false},
                                                         {"5.0", false},
                                                         {"abc", false},
                                                         {" 5", false},
                                                         {"5 ", false},
                                                         {"", false},
                                                         {"+", false}});
    // Without arguments the range is that of a signed 32-bit integer. The values one step outside
    // must be refused, not wrapped: 2147483648 cut to 32 bits would become -2147483648 and look
    // valid.
    expectValidity(
        *IntegerPropertyType::create(),
        {{"-2147483648", true}, {"2147483647", true}, {"2147483648", false}, {"-2147483649", false}});
}

TEST(PropertyTypeTest, DecimalChecksBoundsAndAcceptsExponents)
{
    // "1e3" is 1000, so this row covers the exponent form and the inclusive upper bound together.
    // "1,5" and "12abc" start with a readable number; they fail because the whole text has to be
    // consumed.
    expectValidity(*DecimalPropertyType::create(0, 1000, 0.5f), {{"1e3", true},
                                                                 {"999.5", true},
                                                                 {"1000.5", false},
                                                                 {"-0.1", false},
                                                                 {"1,5", false},
                                                                 {"12abc", false}});
    // 3.4e38 lies just below the largest float, about 3.4028e38, so the default upper bound must
    // reach nearly that far. "-5" shows that the default lower bound is below zero.
    expectValidity(*DecimalPropertyType::create(),
                   {{"-5", true}, {"0", true}, {"3.4e38", true}, {"x", false}});
}

TEST(PropertyTypeTest, FileSizeAcceptsNonNegativeWholeNumbers)
{
    // The large value is 2^63 - 1, so sizes need a signed 64-bit range. Units are refused with or
    // without a blank, and empty text does not count as zero.
    expectValidity(*FileSizePropertyType::create(), {{"0", true},
                                                     {"9223372036854775807", true},
                                                     {"-1", false},
                                                     {"10 KB", false},
                                                     {"10KB", false},
                                                     {"", false}});
}

TEST(PropertyTypeTest, DateFollowsCalendarRules)
{
    // Leap years follow the Gregorian rule: 2000 divides by 400 and has a 29 February, 1900
    // divides by 100 but not by 400 and has none. In September 1752 the British calendar went from
    // the 2nd straight to the 14th, so the 5th does not exist while both edge days do. A blank may
    // stand between year and month but not between month and day, and month and day need two
    // digits.
    expectValidity(*DatePropertyType::create(), {{"Tue, 05 Mar 2024 14:30:00 GMT", true},
                                                 {"2024-02-29", true},
                                                 {"2000/02/29", true},
                                                 {"2023.12.31", true},
                                                 {"2024 05-01", true},
                                                 {"1752-09-02", true},
                                                 {"1752-09-14", true},
                                                 {"2023-02-29", false},
                                                 {"1900-02-29", false},
                                                 {"2024-04-31", false},
                                                 {"2024-02-30", false},
                                                 {"1752-09-05", false},
                                                 {"3024-01-01", false},
                                                 {"2024-1-5", false},
                                                 {"2024-05 01", false},
                                                 {"", false}});
}

TEST(PropertyTypeTest, StringRegexMustMatchWholeValue)
{
    expectValidity(*StringPropertyType::create(), {{"", true}, {"anything at all", true}});
    // The expression has to cover the entire text. A plain search would find "AB12" inside "xAB12"
    // and "AB12x" and accept both. Empty text gets no exemption once an expression is set.
    expectValidity(*StringPropertyType::create("[A-Z]{2}\\d+"),
                   {{"AB12", true}, {"xAB12", false}, {"AB12x", false}, {"", false}});
    // A broken expression from a definition file rejects values instead of throwing.
    expectValidity(*StringPropertyType::create("(unclosed"), {{"(unclosed", false}});
}

TEST(PropertyTypeTest, PickListAcceptsOnlyAllowedChoicesExactly)
{
    auto pickList = PickListType::createSingle();
    pickList->addValue("r", "Red", "red.png", true);
    pickList->addValue("b", "Blue", "", false);
    // Validity is judged on the shown text, not the stored one: "Red" passes while its stored
    // value "r" fails. Case counts, and "Blue" is known to the list but refused because it was
    // added with false.
    expectValidity(*pickList, {{"Red", true}, {"Blue", false}, {"red", false}, {"r", false}});

    // The list of choices keeps entries that are not allowed, so the text of an existing value can
    // still be looked up after its choice has been withdrawn from use.
    const PropertyChoiceList choices = pickList->getChoices();
    const PropertyChoice* blue = choices.findValue("Blue");
    // A fatal check, since the next lines dereference the pointer.
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->getRealValue(), "b");
    EXPECT_FALSE(blue->isAllowed());
    EXPECT_EQ(choices.findValue("Green"), nullptr);
    EXPECT_EQ(pickList->getDefaultSelection(), "");
    EXPECT_NE(std::dynamic_pointer_cast<const StringPropertyType>(pickList->getItemType()), nullptr);
}

TEST(PropertyTypeTest, KindsFormattersAndDispatchCases)
{
    struct Case
    {
        PropertyTypePtr type;
        int kind;
        std::string dispatched;
    };
    // The kind is 0 for the date type and 1 for the other rows.
    const std::vector<Case> cases = {
        {StringPropertyType::create(), 1, "string"},
        {IntegerPropertyType::create(), 1, "integer"},
        {DecimalPropertyType::create(), 1, "decimal"},
        {PickListType::createSingle(), 1, "picklist"},
        {DatePropertyType::create(), 0, "date"},
        {FileSizePropertyType::create(), 1, "filesize"},
        {UserNamePropertyType::create(), 1, "username"},
        {GroupPseudoPropertyType::create(), 1, "generic"},
        {ContentSearchPropertyType::create(), 1, "content"},
        {QuickSearchPropertyType::create(), 1, "quicksearch"},
        {TemplateNamePropertyType::create(), 1, "template"},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each row, so that a tag left by the previous type cannot pass for a
        // call that was never made.
        RecordingDispatcher dispatcher;
        c.type->dispatch(&dispatcher);
        EXPECT_EQ(dispatcher.seen, c.dispatched);
        EXPECT_EQ(c.type->getPropertyType(), c.kind) << c.dispatched;
    }
    // These compare pointers, not output: the type must hand out the one shared formatter of its
    // kind.
    EXPECT_EQ(DatePropertyType::create()->formatter(), DateRfc1123PropertyFormatter::instance());
    EXPECT_EQ(FileSizePropertyType::create()->formatter(), FileSizePropertyFormatter::instance());
    EXPECT_EQ(IntegerPropertyType::create()->formatter(), StringPropertyFormatter::instance());
    // Each user-name type call makes its own formatter.
    const auto userType = UserNamePropertyType::create();
    // Both results live until the comparison is done, so the second cannot reuse the address of
    // the first.
    EXPECT_NE(userType->formatter(), userType->formatter());
}

TEST(PropertyDefTest, OccurrenceLinesAndExtensibilityThresholds)
{
    struct Case
    {
        int value;
        bool multiple;
        bool multiLine;
    };
    // Just 1 and -2 sit beside the turning points: values above 1 and the special value -1 switch
    // the feature on, while other negatives do not. A plain "not 1" or "not 0" test would get -2
    // wrong.
    for (const Case& c : std::vector<Case>{
             {0, false, false}, {1, false, false}, {2, true, true}, {-1, true, true}, {-2, false, false}}) {
        // One number serves as both occurrence and line count, because the two follow the same
        // rule.
        const auto def = makeDef(StringPropertyType::create(), "", c.value, c.value);
        EXPECT_EQ(def->allowsMultipleValues(), c.multiple) << c.value;
        EXPECT_EQ(def->isMultiLine(), c.multiLine) << c.value;
    }
    // The number is a threshold, not a flag: 20 is enough, 19 and even 1 are not.
    EXPECT_FALSE(makeDef(StringPropertyType::create(), "", 0, 0, 19)->isExtensible());
    EXPECT_TRUE(makeDef(StringPropertyType::create(), "", 0, 0, 20)->isExtensible());
    EXPECT_FALSE(makeDef(StringPropertyType::create(), "", 0, 0, 1)->isExtensible());
}

TEST(PropertyDefTest, GroupMembershipFromCommaSeparatedText)
{
    const auto grouped = makeDef(StringPropertyType::create(), "A,B");
    EXPECT_TRUE(grouped->isInGroup("A"));
    EXPECT_TRUE(grouped->isInGroup("B"));
    // The empty name stands for "no group", so it matches a definition without groups and never
    // one that lists some.
    EXPECT_FALSE(grouped->isInGroup(""));
    EXPECT_FALSE(grouped->isInGroup("a"));
    const auto loose = makeDef(StringPropertyType::create());
    EXPECT_TRUE(loose->isInGroup(""));
    EXPECT_FALSE(loose->isInGroup("A"));
}

TEST(PropertyDefTest, TypeTestsAndForwarding)
{
    EXPECT_TRUE(makeDef(DatePropertyType::create())->isDate());
    EXPECT_TRUE(makeDef(DecimalPropertyType::create())->isDecimal());
    EXPECT_TRUE(makeDef(IntegerPropertyType::create())->isInteger());
    EXPECT_TRUE(makeDef(GroupPseudoPropertyType::create())->isGroup());
    EXPECT_FALSE(makeDef(StringPropertyType::create())->isDate());
    // A definition without a type answers the type tests with false instead of dereferencing null.
    EXPECT_FALSE(makeDef(nullptr)->isGroup());

    auto pickList = PickListType::createSingle();
    // The default is set before its choice exists, so setting it must not depend on the choices
    // added so far.
    pickList->setDefaultSelection("Red");
    pickList->addValue("", "Red", "", true);
    const auto def = makeDef(pickList);
    EXPECT_EQ(def->getDefaultSelection(), "Red");
    EXPECT_TRUE(def->isValidValue("Red"));
    EXPECT_EQ(makeDef(DatePropertyType::create())->getPropertyType(), 0);
}

TEST(PropertyDefTest, ChoicesComeFromTypeOrContext)
{
    const auto context = std::make_shared<const FixedContext>();
    EXPECT_TRUE(makeDef(StringPropertyType::create())->getChoices(context).empty());

    auto pickList = PickListType::createSingle();
    pickList->addValue("1", "One", "", true);
    pickList->addValue("2", "Two", "", false);
    // A pick list carries its own choices, so a null context is enough. They come back in the
    // order added, including the one that is not allowed.
    const PropertyChoiceList fromList = makeDef(pickList)->getChoices(nullptr);
    ASSERT_EQ(fromList.size(), 2u);
    EXPECT_EQ(fromList[0].getValue(), "One");
    EXPECT_EQ(fromList[1].getValue(), "Two");

    const PropertyChoiceList users = makeDef(UserNamePropertyType::create())->getChoices(context);
    ASSERT_EQ(users.size(), 2u);
    // For a user the stored value is the login and the shown value is the full name.
    EXPECT_EQ(users[1].getRealValue(), "bob");
    EXPECT_EQ(users[1].getValue(), "Bob Jones");
    const PropertyChoiceList templates = makeDef(TemplateNamePropertyType::create())->getChoices(context);
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].getValue(), "Project");
}

TEST(PropertyDefTest, ValueStringUsesFormatterAndContext)
{
    const auto context = std::make_shared<const FixedContext>();
    // One value goes through two types: the user name formatter turns the login into a name
    // through the context, the string formatter returns it as it stands.
    const auto value = VelLox::Test::readDocument("<v>alice</v>");
    EXPECT_EQ(makeDef(UserNamePropertyType::create())->getValueString(value, context), "Full alice");
    EXPECT_EQ(makeDef(StringPropertyType::create())->getValueString(value, context), "alice");
}

TEST(PropertyDefListTest, FindReturnsFirstOfDuplicateNames)
{
    PropertyDefList list;
    list.add("DAV:/comment", "First", StringPropertyType::create(), true, true, true, true, false, "", "", "",
             0, 0, 0);
    list.add("DAV:/comment", "Second", StringPropertyType::create(), true, true, true, true, false, "", "",
             "", 0, 0, 0);
    ASSERT_NE(list.find("DAV:/comment"), nullptr);
    EXPECT_EQ(list.find("DAV:/comment")->getDisplayName(), "First");
    EXPECT_EQ(list.find("DAV:/Comment"), nullptr);
    // add was given no values for the last two arguments that makeDef passes to the constructor,
    // so the entry must come out with an empty script and allowOther off.
    EXPECT_EQ(list.front()->script(), "");
    EXPECT_FALSE(list.front()->allowOther());
    EXPECT_TRUE(BuiltinPropertyDefList::getEmptyList().empty());
}
