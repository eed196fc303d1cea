/*
 * Checks how client script definitions are read from XML and how the rules, dates and fields in
 * them are evaluated. The fixture writes a definition into a temporary directory, parses it and
 * evaluates its rule tree against a fixed path, a property set and a dictionary of values.
 * Captured log text shows why something was refused. Properties are shared by all rows of a test,
 * so they are set before the first rule runs. Field resolution is tested without the fixture, on
 * its own properties and dictionary.
 */
#include "guilib/scripts/ClientScriptController.h"
#include "guilib/scripts/ClientScriptDefinition.h"
#include "guilib/scripts/LenientDate.h"

#include "../bridge/LogCapture.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/TestServices.h"
#include "support/TempDir.h"
#include "support/Midnight.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using namespace VelLox::Gui;
using VelLox::Properties::PropPatchProperties;
using VelLox::Test::LogCapture;
using VelLox::Test::TempDir;

// Replaces the characters that would end or corrupt a double-quoted XML attribute, so a comparator
// such as < is written as &lt; and reaches the parser's result as < again. The > sign may stand in
// an attribute as it is.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '<' ? "&lt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

class ClientScriptRulesTest : public testing::Test
{
protected:
    ClientScriptRulesTest()
    {
        // The controller keeps its defaults statically, so they are installed before any
        // preference is set. Members are constructed before this body runs, so services already
        // exists.
        PreferenceController::setDefaults(&services.userDefaults());
        services.userDefaults().setValue(VelLoxKey_Logging, 3);
    }
    // Runs before the members are destroyed, so the controller lets go of the defaults while they
    // still exist.
    ~ClientScriptRulesTest() override { PreferenceController::setDefaults(nullptr); }

    // Parses at once, so callers can look at parsed() directly. Calls with the default name
    // overwrite one file, which works because each definition has been read before the next is
    // written.
    ClientScriptDefinitionPtr definition(const std::string& body,
                                         const std::string& name = "d.preupload.vlscript.xml")
    {
        const auto path = dir.write(name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
        auto result = ClientScriptDefinition::createWithFileName(QString::fromStdString(path.string()));
        result->getParsed();
        return result;
    }

    // Whether one rule passes for the file "/work/docs/report.pdf".
    bool rulePasses(const std::string& field1, const std::string& comparator, const std::string& field2)
    {
        // A set with a single rule has that rule's result, so the answer is not coloured by the
        // set logic.
        const auto d = definition("<vellox_script><rules logic=\"and\"><rule field1=\"" + escaped(field1) +
                                  "\" comparator=\"" + escaped(comparator) + "\" field2=\"" +
                                  escaped(field2) + "\"/></rules></vellox_script>");
        // ASSERT macros cannot be used in a function that returns a value, hence the check
        // followed by an early return. A row that expects false still fails the test if its
        // definition was not read.
        EXPECT_EQ(d->parsed(), ClientScriptDefinition::Read) << field1 << " " << comparator << " " << field2;
        if (d->parsed() != ClientScriptDefinition::Read)
            return false;
        return d->rules()->checkForFile("/work/docs/report.pdf", properties, values, &platform);
    }

    bool logged(const std::string& text) const { return capture.coreContains(text); }

    VelLox::Test::TestServices services;
    // Members are initialised in declaration order, so this must stay below services.
    VelLox::Platform::Services platform = services.services();
    TempDir dir;
    LogCapture capture;
    PropPatchProperties properties;
    // The dictionary makes "when" a field name that stands for a date, against which the rows
    // compare others.
    ClientScriptValues values{{"total-files", "2"}, {"when", "1 March 2024"}};
};

TEST_F(ClientScriptRulesTest, ComparisonsAsATable)
{
    // A month before "when", so the tag is earlier when both are read as dates. As text,
    // "2024-02-01" would sort after "1 March 2024".
    properties.setString("vl:Due", "2024-02-01");
    properties.setString("vl:Count", "10");
    const struct
    {
        // The operator = respects case, the word equals does not. Two numbers compare by value, so
        // 10 > 9 holds. With "9x" or a string: prefix on one side the comparison is textual, and
        // "10" sorts before "9".
        std::string field1, comparator, field2;
        // False covers a comparison that does not hold as well as a comparator that cannot be
        // used. Patterns must match the whole name: "report.p?" fails for report.pdf because ?
        // takes one character and the f is left over.
        bool passes;
    } cases[] = {
        {"string:Report", "=", "string:report", false},
        {"string:Report", "equals", "string:report", true},
        {"string:Report", "not equals", "string:REPORT", false},
        {"10", ">", "9", true},
        {"10", ">", "9x", false},
        {"string:10", ">", "9", false},
        {"tag:vl:Count", ">=", "10", true},
        {"tag:vl:Count", "!<", "11", false},
        {"9.5", "<", "10", true},
        {"9.5", "!>", "9.50", true},
        {"date:2024-02-01", "<", "when", true},
        {"date:2024-04-01", "<", "when", false},
        {"tag:vl:Due", "<", "when", true},
        {"string:1 March 2024", "<", "string:2 March 2024", true},
        {"fullname", "like", "*.PDF", true},
        {"filename", "like", "report.p?f", true},
        {"filename", "like", "report.p?", false},
        {"filename", "not like", "*.doc", true},
        {"fullpath", "starts with", "/WORK/", true},
        {"fullpath", "not ends with", ".PDF", false},
        {"FullName", "=", "FullName", true},
        {"total-files", "=", "2", true},
        {"tag:vl:Missing", "=", "", true},
        {"string:a:b", "=", "x:a:b", true},
        {"a", "~", "a", false},
        {"a", "supported", "a", false},
        {"applescript:org.example.NotInstalled", "not supported", "", true},
        {"applescript:org.example.NotInstalled", "supported", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rulePasses(c.field1, c.comparator, c.field2), c.passes)
            << c.field1 << " " << c.comparator << " " << c.field2;
    // rulePasses expects every definition to be read, so an unknown comparator is refused when the
    // rule is evaluated, not when the file is parsed.
    EXPECT_TRUE(logged("invalid comparator:~"));
}

TEST_F(ClientScriptRulesTest, NumbersAreReadInTheCLocale)
{
    const char* before = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    const std::string saved = before ? before : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // Code that asks for the environment's locale gets the German one too.
    qputenv("LC_ALL", "de_DE.UTF-8");
    // If the point were not accepted, the values would compare as text and "10.5" would sort
    // before "9.75", giving false.
    EXPECT_TRUE(rulePasses("10.5", ">", "9.75"));
    // Read with a decimal comma this would be 10.5 > 9.75 and pass. As text, "1" sorts before "9"
    // and it fails.
    EXPECT_FALSE(rulePasses("10,5", ">", "9,75")) << "a comma is no decimal separator here";
    EXPECT_TRUE(LenientDate::read("March 1, 2024").has_value());
    // Locale and environment belong to the whole process, so both are put back for later tests.
    // The skip above returns before either has changed.
    std::setlocale(LC_ALL, saved.c_str());
    qunsetenv("LC_ALL");
}

TEST_F(ClientScriptRulesTest, LenientDatesAsATable)
{
    ::VelLox::Test::startAwayFromMidnight();
    // Dotted dates are read day first, so 01.03.2024 is 1 March and not 3 January. The expected
    // values for the relative words are computed here, before the reads, so the date must not
    // change in between.
    const struct
    {
        QString text;
        QDate date;
    } cases[] = {
        {"2024-03-01", {2024, 3, 1}},
        {"2024-03-01T10:00:00Z", {2024, 3, 1}},
        {"Fri, 01 Mar 2024 10:00:00 GMT", {2024, 3, 1}},
        {"1 March 2024", {2024, 3, 1}},
        {"1 Mar 2024 10:30", {2024, 3, 1}},
        {"March 1, 2024", {2024, 3, 1}},
        {"01.03.2024", {2024, 3, 1}},
        {"2024/03/01", {2024, 3, 1}},
        {"Today", QDate::currentDate()},
        {"tomorrow", QDate::currentDate().addDays(1)},
    };
    for (const auto& c : cases) {
        const auto value = LenientDate::read(c.text);
        // Stops the test on an empty result, because the next line dereferences it.
        ASSERT_TRUE(value) << c.text.toStdString();
        EXPECT_EQ(value->date(), c.date) << c.text.toStdString();
    }
    // Bare numbers, a month alone and a day out of range give no date at all, rather than a
    // guessed one.
    for (const char* text : {"", "9x", "10", "March", "32 March 2024"})
        EXPECT_FALSE(LenientDate::read(QString::fromLatin1(text))) << text;
    // Only the presence of a value is checked, since the current time moves on between two calls.
    EXPECT_TRUE(LenientDate::read("now"));
}

TEST_F(ClientScriptRulesTest, LogicOfSetsAndNesting)
{
    const std::string pass = "<rule field1=\"a\" comparator=\"=\" field2=\"a\"/>";
    const std::string fail = "<rule field1=\"a\" comparator=\"=\" field2=\"b\"/>";
    // An empty set passes by itself but does not rescue an "or" whose other rule fails. Logic is
    // case-sensitive: "OR" is not taken as "or", so one failing rule is enough to fail the set.
    // The last two rows differ only in the logic of the second top-level set, and that decides how
    // the pass and the fail combine.
    const struct
    {
        std::string rules;
        bool passes;
    } cases[] = {
        {"<rules logic=\"or\"/>", true},
        {"<rules logic=\"or\">" + fail + "<rules logic=\"or\"/></rules>", false},
        {"<rules logic=\"or\">" + fail + "<rules>" + pass + "</rules></rules>", true},
        {"<rules logic=\"OR\">" + fail + pass + "</rules>", false},
        {"<rules>" + pass + pass + "</rules>", true},
        {"<rules logic=\"and\">" + pass + "</rules><rules logic=\"or\">" + fail + "</rules>", true},
        {"<rules logic=\"and\">" + pass + "</rules><rules logic=\"and\">" + fail + "</rules>", false},
    };
    for (const auto& c : cases) {
        const auto d = definition("<vellox_script>" + c.rules + "</vellox_script>");
        ASSERT_EQ(d->parsed(), ClientScriptDefinition::Read) << c.rules;
        EXPECT_EQ(d->rules()->checkForFile("/f", properties, values, &platform), c.passes) << c.rules;
    }
    EXPECT_TRUE(logged("Missing or invalid logic setting"));
    // The log gives each field as written, followed by the value it resolved to.
    EXPECT_TRUE(logged("Rules Check Failed: a(='a') = b(='b')"));
}

TEST_F(ClientScriptRulesTest, DefinitionFileIsReadOnceIntoItsModel)
{
    // In a raw string, \n stays a backslash and an n, so the message below shows that the reader
    // itself turns the pair into a line break.
    const auto d = definition(R"(<vellox_script>
  <!-- comments and text are skipped -->
  <script name="tools/convert.sh"><p name="fullname"/><p name="tag:vl:Kind"/><p/></script>
  <actions>
    <a scriptreturns="3" return="Cancel" message="one\ntwo"><t tag="vl:Kind" value="RETURN"/></a>
    <a return="SKIP"><alerts message="chosen">
      <o prompt="1" return="OK"/><o prompt="2" return="STOP"/><o prompt="3" return="SKIP"/>
      <o prompt="4" return="nope"/><o prompt="5" return="OK"/></alerts><t tag="vl:X" value=""/></a>
  </actions>
  <actions/>
</vellox_script>)");
    ASSERT_EQ(d->parsed(), ClientScriptDefinition::Read);
    EXPECT_EQ(d->scriptName(), "tools/convert.sh");
    // A p without a name keeps its place in the list, so parameters after it would not shift.
    EXPECT_EQ(d->scriptParameters(), (QStringList{"fullname", "tag:vl:Kind", ""}));
    // The second, empty actions element does not discard the two actions already read.
    ASSERT_EQ(d->actions().size(), 2);
    const auto& first = *d->actions()[0];
    // An unknown return value falls back to OK and is logged, and the definition is still read.
    EXPECT_EQ(first.returnsToVellox(), ClientScriptResultOK);
    EXPECT_TRUE(logged("invalid return:Cancel"));
    EXPECT_EQ(first.message(), "one\ntwo");
    ASSERT_EQ(first.actionSteps().size(), 1);
    EXPECT_EQ(first.actionSteps()[0]->tagValue(), "RETURN");
    // With scriptreturns="3" the action answers that exit value and not 0.
    EXPECT_TRUE(first.answers(3));
    EXPECT_FALSE(first.answers(0));
    const auto& second = *d->actions()[1];
    EXPECT_EQ(second.returnsToVellox(), ClientScriptResultSKIP);
    EXPECT_EQ(second.message(), "chosen");
    // The option with the unknown return "nope" is logged but still counted.
    EXPECT_EQ(second.actionOptions().size(), 5);
    EXPECT_EQ(second.actionOptions()[1]->returns(), ClientScriptResultSTOP);
    EXPECT_TRUE(logged("invalid action return:nope"));
    // Without a scriptreturns attribute an action answers a value that is listed nowhere, such as
    // 42.
    EXPECT_TRUE(second.answers(42));
    // A definition without rules has an empty set, not a null one.
    EXPECT_TRUE(d->rules()->rules().isEmpty());

    // Never read again, even when the file changes.
    dir.write("d.preupload.vlscript.xml", "<other/>");
    // The new root element would be refused, so a second read would show up here as Failed.
    EXPECT_EQ(d->getParsed(), ClientScriptDefinition::Read);
}

TEST_F(ClientScriptRulesTest, UnreadableDefinitionsFail)
{
    const auto wrongRoot = definition("<script_vellox/>");
    EXPECT_EQ(wrongRoot->parsed(), ClientScriptDefinition::Failed);
    EXPECT_TRUE(logged("invalid root element script_vellox in file:" + wrongRoot->fileName().toStdString()));
    // The root element is never closed, so the XML is not well-formed.
    EXPECT_EQ(definition("<vellox_script>")->parsed(), ClientScriptDefinition::Failed);
    // A definition that pulls in an external entity is refused as a whole, not read with the
    // entity left out.
    EXPECT_EQ(
        definition(
            "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><vellox_script>&e;</vellox_script>")
            ->parsed(),
        ClientScriptDefinition::Failed);
    const auto missing =
        ClientScriptDefinition::createWithFileName(QString::fromStdString((dir.path() / "no").string()));
    EXPECT_EQ(missing->getParsed(), ClientScriptDefinition::Failed);
    EXPECT_EQ(ClientScriptDefinition::createWithFileName({})->getParsed(), ClientScriptDefinition::Failed);
    EXPECT_TRUE(logged("unable to create fileURLWithPath"));

    // Written directly because definition() would put its UTF-8 declaration in front. The byte E9
    // is é in ISO-8859-1 but not valid UTF-8 here, so the name only comes out right if the
    // declared encoding is followed.
    const auto latin1 =
        dir.write("l.xml", std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                       "<vellox_script><script name=\"caf\xE9.sh\"/></vellox_script>"));
    const auto d = ClientScriptDefinition::createWithFileName(QString::fromStdString(latin1.string()));
    ASSERT_EQ(d->getParsed(), ClientScriptDefinition::Read);
    EXPECT_EQ(d->scriptName(), QString::fromUtf8("café.sh"));
}

TEST(ClientScriptFieldTest, ResolutionOrder)
{
    PropPatchProperties properties;
    properties.setString("vl:Kind", "Offer");
    const ClientScriptValues values{{"tag:vl:Kind", "from dictionary"}, {"x-vellox-link", "x-vellox://h/a"}};
    // The dictionary is asked first, with the whole field text including its prefix, so it wins
    // over the property of the same tag. After that a known prefix is cut at the first colon,
    // which leaves "a:b" of "date:a:b". Text without a prefix stands for itself.
    const struct
    {
        QString field, value;
    } cases[] = {
        {"tag:vl:Kind", "from dictionary"},
        {"x-vellox-link", "x-vellox://h/a"},
        {"tag:vl:None", ""},
        {"string:abc", "abc"},
        {"date:a:b", "a:b"},
        {"bare", "bare"},
        {"applescript:org.example.App", "org.example.App"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClientScriptController::convertFieldToString(c.field, properties, values), c.value)
            << c.field.toStdString();
    // With an empty dictionary the same field falls through to the property.
    EXPECT_EQ(ClientScriptController::convertFieldToString("tag:vl:Kind", properties, {}), "Offer");
}

} // namespace
