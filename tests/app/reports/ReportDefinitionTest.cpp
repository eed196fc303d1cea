/*
 * Parses report definitions from XML and checks them before a run. The definition tests feed XML
 * text through one helper, which parses it and passes the root element, with a context of user,
 * folder, file name, admin flag and overrides, on to the reader. The run checks then work on
 * parameters built by hand, or on a definition read the same way. The cases keep no state between
 * them. Several messages are compared as whole strings, so rewording one in the program breaks a
 * case here.
 */
#include "app/reports/ReportDefinition.h"
#include "app/reports/ReportRunChecks.h"

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

// Uses EXPECT instead of ASSERT because a fatal assertion can't be used in a function that returns
// a value. After a parse failure the caller goes on with a default definition, so a test that
// indexes into a list should first assert its size.
ReportDefinition read(const QString& xml, const ReportContext& context = {})
{
    const auto root = parseReportXml(xml.toUtf8());
    EXPECT_TRUE(root) << xml.toStdString();
    return root ? ReportDefinition::read(*root, context) : ReportDefinition();
}

TEST(ReportDefinitionTest, FindsReportsByNameThenBySubFolderEnding)
{
    // The input is given in reverse on purpose: the lookup expects a sorted list, with the
    // top-level file ahead of the one in the sub-folder.
    const QStringList both = sortReportFiles({"Sub/A.vlreport.xml", "A.vlreport.xml"});
    const QStringList onlySub = {"Sub/A.vlreport.xml"};
    struct Case
    {
        QStringList files;
        QString name;
        QString found; // empty: none
    };
    // The first pass compares the whole name and ignores case, so "a" finds "A" and "Sub/a" finds
    // "Sub/A". Only when that fails does the ending after a folder count, which is how "A" reaches
    // "Sub/A" when no top-level file exists.
    const Case cases[] = {
        {both, "a", "A"},
        {both, "Sub/a", "Sub/A"},
        {onlySub, "A", "Sub/A"},
        // The second pass compares exactly.
        {onlySub, "a", ""},
        // A suffix spelled in capitals is opened under the name it is listed with.
        {{"Q.VLREPORT.XML"}, "q", "Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto found = findReportInFiles(c.files, c.name);
        // A missing result becomes a null QString, which Qt compares as equal to the empty text
        // used in the table for "none".
        EXPECT_EQ(found ? found->report : QString(), c.found);
    }
    // The report name loses its suffix, but the file name must keep the listed spelling, since it
    // is what gets opened on file systems that distinguish case.
    EXPECT_EQ(findReportInFiles({"Q.VLREPORT.XML"}, "Q")->fileName, "Q.VLREPORT.XML");
    // '.' sorts before '/', so "A.vlreport.xml" comes ahead of "a/c.vlreport.xml".
    EXPECT_EQ(sortReportFiles({"b.vlreport.xml", "A.vlreport.xml", "a/c.vlreport.xml"}),
              QStringList({"A.vlreport.xml", "a/c.vlreport.xml", "b.vlreport.xml"}));
}

TEST(ReportDefinitionTest, ParametersTakeDefaultsOverridesAndSubstitutions)
{
    ReportContext context;
    context.currentUser = "alice";
    context.folderPath = "/Contents/Projects/";
    context.fileName = "plan.txt";
    // This override holds a placeholder itself. It replaces the default first and is expanded
    // afterwards, so "@{currentuser} and bob" ends as "alice and bob".
    context.overrides.insert("who", "@{currentuser} and bob");
    const auto definition = read(R"(<r path="Path">
        <description>Report for who</description>
        <parameters>
          <parameter id="who" prompt="Who" default="@{currentuser}"/>
          <parameter id="where" default="@{selectedfolder}" type="DAV:/foldername"/>
          <parameter id="what" prompt="What" default="@{selecteddocument}" help="a|b" regex="[0-9]+"
                     placeholder="Name"/>
          <parameter prompt="ignored"/>
        </parameters>
        <sql>
          select * from objects
        </sql>
      </r>)",
                                 context);
    // Fatal, because the lines below index up to 3. The count includes the parameter without an
    // id: it is kept, not dropped.
    ASSERT_EQ(definition.parameters.size(), 4u);
    EXPECT_EQ(definition.parameters[0].paramValue, "alice and bob");
    EXPECT_EQ(definition.parameters[1].paramValue, "/Contents/Projects/");
    // This parameter has an id but no prompt, so only the prompt gets a marker text.
    EXPECT_EQ(definition.parameters[1].paramPrompt, "** missing prompt **");
    EXPECT_EQ(definition.parameters[2].paramValue, "plan.txt");
    EXPECT_EQ(definition.parameters[2].paramMask, "[0-9]+");
    EXPECT_EQ(definition.parameters[2].paramPlaceholder, "Name");
    // Without an id the prompt is overwritten too: the "ignored" given in the XML does not
    // survive.
    EXPECT_EQ(definition.parameters[3].paramID, "** missing id **");
    EXPECT_EQ(definition.parameters[3].paramPrompt, "** missing id **");
    EXPECT_EQ(definition.folderValue, "/Contents/Projects/");
    // The line breaks and indentation around the statement are trimmed, which matters because the
    // query is later required to start with "select".
    EXPECT_EQ(definition.sql, "select * from objects");
    EXPECT_EQ(definition.pathColumnName, "Path");
    // The sql element has no autorun attribute here, so the parameters read before it decide, and
    // a report that asks for values waits for the user.
    EXPECT_FALSE(definition.runAutomatically);
}

TEST(ReportDefinitionTest, EveryParameterIsRead)
{
    QString parameters;
    // The elements are called "p" here and "parameter" in the test above; the reader accepts both.
    // The ids run from p1 to p25.
    for (int i = 1; i <= 25; ++i)
        parameters += QStringLiteral("<p id=\"p%1\" default=\"%1\"/>").arg(i);
    const auto definition = read("<r><parameters>" + parameters + "</parameters></r>");
    ASSERT_EQ(definition.parameters.size(), 25u);
    // Index 24 holding p25 shows that document order is kept.
    EXPECT_EQ(definition.parameters[24].paramID, "p25");
    // None of the 25 has an editable attribute, and a missing attribute counts as editable.
    EXPECT_EQ(definition.editableCount, 25);
}

TEST(ReportDefinitionTest, EditableWords)
{
    // Editable is the fallback: an unknown word such as "maybe" and an empty one both leave the
    // field open. The negative words lock it whatever their case, and "admin" depends on the
    // context's flag.
    const struct
    {
        QString word;
        bool admin;
        bool editable;
    } cases[] = {
        {"admin", false, false}, {"admin", true, true}, {"Yes", false, true},   {"TRUE", false, true},
        {"1", false, true},      {"n", false, false},   {"No", false, false},   {"F", false, false},
        {"false", false, false}, {"0", false, false},   {"maybe", false, true}, {"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        ReportContext context;
        context.isAdmin = c.admin;
        const auto definition =
            read(QStringLiteral("<r><parameters><p id=\"x\" editable=\"%1\"/></parameters></r>").arg(c.word),
                 context);
        EXPECT_EQ(definition.parameters.at(0).paramEditable, c.editable);
        EXPECT_EQ(definition.editableCount, c.editable ? 1 : 0);
    }
}

TEST(ReportDefinitionTest, AutorunFollowsTheLaterElement)
{
    // Elements act in document order. A parameters element with content turns autorun off, and an
    // sql element with the attribute sets it again, so swapping the two in the first pair of cases
    // flips the result. An empty parameters element changes nothing, and a report without either
    // setting runs at once. Numbers are accepted too: "  +007" still counts as 7 and runs, while
    // "00" is zero and does not.
    const struct
    {
        QString xml;
        bool runs;
    } cases[] = {
        {"<r><parameters><p id='a'/></parameters><sql autorun='yes'>select 1</sql></r>", true},
        {"<r><sql autorun='yes'>select 1</sql><parameters><p id='a'/></parameters></r>", false},
        {"<r><parameters/><sql>select 1</sql></r>", true},
        {"<r><sql autorun='  +007'>select 1</sql></r>", true},
        {"<r><sql autorun='00'>select 1</sql></r>", false},
        {"<r><sql autorun='no'>select 1</sql></r>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        EXPECT_EQ(read(c.xml).runAutomatically, c.runs);
    }
}

TEST(ReportDefinitionTest, DrillInCrossTableAndContents)
{
    const auto definition = read(R"(<r>
        <crosstab key="Month" value="Count"/>
        <drillin report="Detail" button="Open">
          <map><m id="cust" source="column" source_column="Name"/><m id="x" source="parameter"
               source_parameter_id="y"/></map>
        </drillin>
        <contents><content value="Foo"/><content value="" parameter="p"/></contents>
      </r>)");
    EXPECT_EQ(definition.crossTabField, "Month");
    EXPECT_EQ(definition.crossTabValue, "Count");
    EXPECT_EQ(definition.drillInReport, "Detail");
    // The drillin element gives no heading, so this is the default text; the button label beside
    // it comes from the XML.
    EXPECT_EQ(definition.drillInHeading, "Drill In");
    EXPECT_EQ(definition.drillInButton, "Open");
    ASSERT_EQ(definition.drillInParameters.size(), 2u);
    EXPECT_EQ(definition.drillInParameters[0].sourceColumn, "Name");
    EXPECT_EQ(definition.drillInParameters[1].sourceParameterId, "y");
    // Counts the contents elements, not the terms inside them. Both terms are recorded, even the
    // one with an empty value, because its parameter may supply the text later.
    EXPECT_EQ(definition.contentsElements, 1);
    EXPECT_EQ(definition.contentTerms.size(), 2u);
}

// The checks before a run, each a case of what stops it and with which message.
TEST(ReportRunChecksTest, QueryAndValues)
{
    // The checks return an optional message: no value means the run may go on, so EXPECT_FALSE
    // reads as "passed". The capital S shows that the keyword is matched without regard to case.
    EXPECT_FALSE(ReportRunChecks::checkQuery("Select * from objects"));
    EXPECT_EQ(ReportRunChecks::checkQuery("update objects set x=1").value_or(""),
              "Invalid SQL.  It MUST start with 'select' and NOT include a semicolon.");
    // The statement starts correctly; the semicolon alone stops it.
    EXPECT_TRUE(ReportRunChecks::checkQuery("select 1; drop table objects"));

    aParameter number;
    number.paramPrompt = "Number";
    number.paramMask = "[0-9]+";
    number.paramValue = "12";
    EXPECT_FALSE(ReportRunChecks::checkValue(number));
    number.paramValue = "12a";
    // The mask has to match the whole value. "12a" contains a matching part, "12", and is still
    // refused.
    EXPECT_EQ(ReportRunChecks::checkValue(number).value_or(""),
              "Parameter value: 12a invalid for field: Number");
    // An expression that does not compile stops the run and names the field, without throwing.
    number.paramMask = "([0-9";
    const auto broken = ReportRunChecks::checkValue(number).value_or("");
    EXPECT_TRUE(broken.contains("Number")) << broken.toStdString();

    aParameter text;
    text.paramValue = "x'; drop";
    EXPECT_TRUE(
        ReportRunChecks::checkSemicolon(text).value_or("").startsWith("Invalid Parameter. Semicolons"));
    // An apostrophe alone passes this check, because it is dealt with when the values are prepared
    // for sending.
    text.paramValue = "O'Brien";
    EXPECT_FALSE(ReportRunChecks::checkSemicolon(text));
    text.paramID = "@customer";
    // For sending, the apostrophe is doubled as in an SQL string literal. The header below is
    // meant for reading, so it gets the value unchanged, and its surrounding blanks and line break
    // are trimmed.
    const auto wire = ReportRunChecks::wireParameters({text});
    EXPECT_EQ(wire.at(0).second, "O''Brien");
    EXPECT_EQ(ReportRunChecks::headerText("  Documents of @customer \n", {text}), "Documents of O'Brien");
}

// Each placeholder of the header is replaced once, by its own value: the id written as ordinary text beside
// its
// "@" placeholder stays, a longer id is not taken for a shorter one, and a value is never searched again.
TEST(ReportRunChecksTest, HeaderPlaceholdersAreEachReplacedOnceByTheirOwnValue)
{
    const auto parameter = [](const char* id, const char* value) {
        aParameter p;
        p.paramID = id;
        p.paramValue = value;
        return p;
    };
    // When the text has no "@" form of an id, the bare id serves as the placeholder: "Documents of
    // cust" becomes "Documents of Acme". The id itself may be stored with or without its "@". With
    // values "@year" and "2026", "@customer at @year" gives "@year at 2026", because the inserted
    // "@year" is left alone.
    const struct
    {
        QString description;
        std::vector<aParameter> parameters;
        QString expected;
    } cases[] = {
        {"Documents of customer @customer", {parameter("customer", "Acme")}, "Documents of customer Acme"},
        {"Documents of cust", {parameter("cust", "Acme")}, "Documents of Acme"},
        {"Documents of @customer", {parameter("@customer", "Acme")}, "Documents of Acme"},
        {"@cust and @customer", {parameter("cust", "A"), parameter("customer", "B")}, "A and B"},
        {"@customer at @year", {parameter("customer", "@year"), parameter("year", "2026")}, "@year at 2026"},
        {"customers of @customer", {parameter("customer", "Acme")}, "customers of Acme"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportRunChecks::headerText(c.description, c.parameters), c.expected)
            << c.description.toStdString();
}

TEST(ReportRunChecksTest, SearchTerms)
{
    // Terms are compared without regard to case, and the message quotes the later spelling. An
    // empty term takes its parameter's value: "p" yields "Bar" and passes, while "none" names no
    // parameter, so that case ends up with nothing to search for.
    const struct
    {
        QString contents;
        QString message; // empty: passes
    } cases[] = {
        {"<contents><content value='Foo'/><content value='foo'/></contents>", "Duplicate Search: foo."},
        {"<contents><content value=''/><content value='' parameter='none'/></contents>",
         "Nothing in Search!"},
        {"<contents><content value='' parameter='p'/></contents>", ""},
        // Two contents elements: no term check at all.
        {"<contents/><contents/>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents.toStdString());
        auto definition = read("<r><parameters><p id='p' default='Bar'/></parameters>" + c.contents + "</r>");
        EXPECT_EQ(ReportRunChecks::checkContents(definition).value_or(""), c.message);
    }
}

} // namespace
} // namespace VelLox::App
