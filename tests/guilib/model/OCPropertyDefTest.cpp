/*
 * Checks what a tag definition gives the GUI: a key made from its tag name, its place in the
 * order, and the list of choices it offers. Choices come from a pick list or from the output of a
 * script or report. In the scripted tests the fixture sets that output with answer(),
 * choicesWithContext() turns it into choices, and the recorded calls show what was run. The result
 * is held in the definition until refresh(), so the number of recorded calls matters as much as
 * the choices.
 */
#include "guilib/model/OCPropertyDef.h"
#include "guilib/model/MetaTagHelper.h"

#include "davlib/PropertyDef.h"
#include "platform/AlertBuilder.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingProcesses.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"

#include <QMessageBox>
#include <QUrl>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using namespace Properties;

// Tag name, type, script and sequence are all that vary. The script comes before the sequence, so
// a test of the order has to pass "" for the script first.
PropertyDefPtr makeDef(const std::string& tagName, const PropertyTypePtr& type,
                       const std::string& script = "", const std::string& sequence = "")
{
    return std::make_shared<PropertyDef>(tagName, "Name", type, true, true, true, true, false, "", "",
                                         sequence, 0, 0, 0, script, false);
}

TEST(OCPropertyDefTest, KeyNames)
{
    struct Case
    {
        QString tagName;
        QString key;
    };
    // Characters other than letters and digits split words; the first word becomes lower case and
    // later ones get a capital, so "VELLOX:/Due date" gives "vellox", "Due", "Date". A digit
    // inside a later word stays, as in "velloxA2b".
    const Case cases[] = {
        {"DAV:/displayname", "davDisplayname"},
        {"VELLOX:/Due date", "velloxDueDate"},
        {"VELLOX:/a2b", "velloxA2b"},
        {"1x2y", "xY"}, // digits end the first word and vanish
        {":/-!", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OCPropertyDef::keynameForTagName(c.tagName), c.key) << c.tagName.toStdString();
    // A definition without a core tag still answers, with fixed texts instead of a crash.
    const OCPropertyDef empty(nullptr);
    EXPECT_EQ(empty.keyname(), "error");
    EXPECT_EQ(empty.tagName(), "ERROR");
    EXPECT_EQ(empty.displayName(), "** MISSING **");
}

TEST(OCPropertyDefTest, OrderNamespaceAndPlainChoices)
{
    // Sequences compare as text without regard to case: "10" comes before "9" because '1' sorts
    // before '9', and "A" equals "a".
    const OCPropertyDef ten(makeDef("VELLOX:/a", StringPropertyType::create(), "", "10"));
    const OCPropertyDef nine(makeDef("VELLOX:/b", StringPropertyType::create(), "", "9"));
    const OCPropertyDef upper(makeDef("VELLOX:/c", StringPropertyType::create(), "", "A"));
    const OCPropertyDef lower(makeDef("VELLOX:/d", StringPropertyType::create(), "", "a"));
    EXPECT_LT(ten.compareBySequence(nine), 0);
    EXPECT_EQ(upper.compareBySequence(lower), 0);
    EXPECT_EQ(ten.tagNamespace(), "VELLOX:");
    // The namespace runs up to and including the colon; without a colon it is empty.
    EXPECT_EQ(OCPropertyDef(makeDef("plain", StringPropertyType::create())).tagNamespace(), "");

    // A plain string tag has no choices at all, which is nullopt and not an empty list.
    EXPECT_EQ(MetaTagHelper::choices(makeDef("VELLOX:/s", StringPropertyType::create()), nullptr),
              std::nullopt);
    // The first argument is the stored value and the second the text shown; OCChoice lists them
    // the other way round. An empty stored value stays empty and is not replaced by the text.
    auto pickList = PickListType::createSingle();
    pickList->addValue("r1", "One", "", true);
    pickList->addValue("", "Two", "", false);
    const auto choices = MetaTagHelper::choices(makeDef("VELLOX:/p", pickList), nullptr);
    ASSERT_TRUE(choices);
    EXPECT_EQ(*choices, (QList<OCChoice>{{"One", true, "r1"}, {"Two", false, ""}}));
}

class ScriptedChoicesTest : public ::testing::Test
{
protected:
    // The services pointer refers to a member of the fixture, so an environment must not outlive
    // the test.
    OCPropertyDef::ScriptEnvironment environment()
    {
        return {.services = &services,
                .localPath = "/mirror",
                .reportRunner = "/app/Reporting/vlRunReport.sh",
                .logLevel = 5};
    }
    // Describes a run that started and ended with exit code 0, so the output alone decides the
    // result.
    void answer(const QByteArray& output)
    {
        Platform::ProcessResult result;
        result.started = true;
        result.exitCode = 0;
        result.output = output;
        test.processes().setResult(result);
    }

    // Must stay above services, whose initialiser calls it; members are initialised in the order
    // of declaration.
    VelLox::Test::TestServices test;
    Platform::Services services = test.services();
};

TEST_F(ScriptedChoicesTest, ScriptLinesRunOnceUntilRefresh)
{
    // The first field is the text and the second the value; a third is dropped. The blank line
    // gives no choice, and "B", having no tab, serves as both text and value.
    answer("A\tx\tignored\n\nB\n");
    OCPropertyDef definition(makeDef("VELLOX:/s", StringPropertyType::create(), "pick.sh"));
    const auto choices = definition.choicesWithContext(nullptr, environment());
    ASSERT_TRUE(choices);
    EXPECT_EQ(*choices, (QList<OCChoice>{{"A", true, "x"}, {"B", true, "B"}}));
    const auto calls = test.processes().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request.program, "/bin/sh");
    EXPECT_EQ(calls[0].request.arguments, QStringList{"/mirror/VelLoxConfig/MetaTags/pick.sh"});
    EXPECT_EQ(calls[0].request.timeLimit, OCPropertyDef::ScriptTimeLimit);

    // The second request is answered from the held result, so the count of calls stays at 1.
    EXPECT_EQ(definition.choicesWithContext(nullptr, environment()), choices);
    EXPECT_EQ(test.processes().calls().size(), 1u);
    definition.refresh();
    auto debug = environment();
    // Level 3 puts "-d" after the script path, while level 5 above passed the path alone.
    debug.logLevel = 3;
    definition.choicesWithContext(nullptr, debug);
    ASSERT_EQ(test.processes().calls().size(), 2u);
    EXPECT_EQ(test.processes().calls()[1].request.arguments.value(1), "-d");
}

TEST_F(ScriptedChoicesTest, ScriptNamesOutsideTheFolderRunNothing)
{
    // Each of these names holds a slash or is "..", so it is refused before a process is started.
    for (const char* name : {"../evil.sh", "sub/pick.sh", "/bin/evil", ".."}) {
        OCPropertyDef definition(makeDef("VELLOX:/s", StringPropertyType::create(), name));
        EXPECT_EQ(definition.choicesWithContext(nullptr, environment()), std::nullopt) << name;
    }
    EXPECT_TRUE(test.processes().calls().empty());
}

TEST_F(ScriptedChoicesTest, ReportRowsOfEveryDataElement)
{
    // Both data elements are read and the element between them is skipped. In a row the first cell
    // is the text and the second the value; a lone cell, "Solo", is used for both.
    answer("<?xml version=\"1.0\"?><r><data><row><c>One</c><c>1</c></row></data><other><row><c>No</c></row>"
           "</other><data><row><c>Solo</c></row></data></r>");
    OCPropertyDef definition(makeDef("VELLOX:/r", StringPropertyType::create(), "report:Clients"));
    const auto choices = definition.choicesWithContext(nullptr, environment());
    ASSERT_TRUE(choices);
    EXPECT_EQ(*choices, (QList<OCChoice>{{"One", true, "1"}, {"Solo", true, "Solo"}}));
    const auto arguments = test.processes().calls().at(0).request.arguments;
    EXPECT_EQ(arguments.mid(0, 4),
              (QStringList{"/app/Reporting/vlRunReport.sh", "localhost", "dummy", "Clients"}));
    // Compared after decoding, so the test does not depend on which characters are
    // percent-encoded.
    EXPECT_EQ(QUrl::fromPercentEncoding(arguments.value(4).toLatin1()), "<parameters debug=\"no\"/>");
}

TEST_F(ScriptedChoicesTest, ReportTextIsShownOnceThenAnEmptyList)
{
    // This output is not XML, so it goes to the user as an alert.
    answer("Server error\n");
    test.alerts().answer({});
    OCPropertyDef definition(makeDef("VELLOX:/r", StringPropertyType::create(), "report:Clients"));
    EXPECT_EQ(definition.choicesWithContext(nullptr, environment()), std::nullopt);
    ASSERT_EQ(test.alerts().questions().size(), 1u);
    EXPECT_EQ(test.alerts().questions()[0].title, "Unexpected returned data:");
    EXPECT_EQ(test.alerts().questions()[0].message, "Server error\n");
    const auto box = Platform::AlertBuilder::build(test.alerts().questions()[0], nullptr);
    VelLox::Test::grabToPng(box.get(), "UnexpectedReturnedDataAlert");
    // The failed run left an empty list behind: the second request returns that, not nullopt, and
    // starts no process.
    EXPECT_EQ(definition.choicesWithContext(nullptr, environment()), QList<OCChoice>{});
    EXPECT_EQ(test.processes().calls().size(), 1u);
    // The next request after refresh() runs the report again, so a further answer is set in
    // advance.
    test.alerts().answer({});
    definition.refresh();
    definition.choicesWithContext(nullptr, environment());
    EXPECT_EQ(test.processes().calls().size(), 2u);
}

TEST_F(ScriptedChoicesTest, LongReportTextIsCutAndFlattened)
{
    struct Case
    {
        QByteArray output;
        QString shown;
    };
    // The 600 characters are cut to 400 plus "...". The 25 short lines make only 50 characters,
    // yet their line breaks become "|", so the number of lines is limited separately; 10 lines
    // pass unchanged.
    const Case cases[] = {
        {QByteArray(600, 'x'), QString(400, u'x') + "..."},
        {QByteArray("l\n").repeated(25), QString("l|").repeated(25)},
        {QByteArray("l\n").repeated(10), QString("l\n").repeated(10)},
    };
    for (const Case& c : cases) {
        answer(c.output);
        test.alerts().answer({});
        // A new definition for each case, as one that is reused would return its held list and
        // raise no alert.
        OCPropertyDef definition(makeDef("VELLOX:/r", StringPropertyType::create(), "report:R"));
        definition.choicesWithContext(nullptr, environment());
        // Questions pile up over the loop, so the last one belongs to this case.
        EXPECT_EQ(test.alerts().questions().back().message, c.shown);
    }
}

} // namespace
} // namespace VelLox::Gui
