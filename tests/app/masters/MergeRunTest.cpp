/*
 * Checks how merge fields are read from Word documents and how a run turns collected values into a
 * merge job. The parser tests build small documents in a temporary folder and compare the
 * placeholders found. The run tests add values source by source and drop the empty ones; the job
 * tests go on to expand the fields and read the job with its lists of missing and failed fields.
 * The order of adding matters, because a value already held is not replaced by a later one.
 */
#include "app/masters/DocxParser.h"
#include "app/masters/MergeRun.h"

#include "support/TempDir.h"
#include "support/docx/DocxPackage.h"

#include <QString>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using VelLox::Test::DocxBuilder;

// The text goes into the XML unescaped, so callers must write entities themselves. The xml:space
// attribute keeps spaces at either end.
std::string run(const std::string& text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

std::string paragraph(const std::string& runs)
{
    return "<w:p>" + runs + "</w:p>";
}

// The box sits inside a run yet holds a paragraph of its own, so within paragraph() it nests one
// paragraph in another.
std::string textBox(const std::string& text)
{
    return "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + paragraph(run(text)) +
           "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
}

QString pathOf(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Braces pair within one paragraph, however its text is split into runs. An outer placeholder is
// returned whole: {greeting_{lang}} does not also yield {lang}. The order is checked too, longest
// first with repeats dropped.
TEST(DocxParserTest, FindsPlaceholdersAsWordShowsThem)
{
    struct Case
    {
        const char* name;
        std::string body;
        QStringList fields;
    };
    const Case cases[] = {
        {"split runs joined", paragraph(run("Dear {Cli") + run("ent},")), {"{Client}"}},
        {"nested braces stay one", paragraph(run("{greeting_{lang}} and {x}")), {"{greeting_{lang}}", "{x}"}},
        {"entities decoded", paragraph(run("{A&amp;B} &lt;{c}&gt;")), {"{A&B}", "{c}"}},
        {"stray closing brace passed over", paragraph(run("a } b {after} c")), {"{after}"}},
        {"braces over two paragraphs are none", paragraph(run("{open")) + paragraph(run("close}")), {}},
        {"text box paragraph on its own", paragraph(run("Before ") + textBox("{InBox}")), {"{InBox}"}},
        {"each once, longest first", paragraph(run("{a} {longer} {a} {mid}")), {"{longer}", "{mid}", "{a}"}},
    };
    for (const Case& c : cases) {
        VelLox::Test::TempDir folder;
        DocxBuilder().body(c.body).write(folder.path() / "m.docx");
        EXPECT_EQ(DocxParser::getMergeFields(pathOf(folder.path() / "m.docx")), c.fields) << c.name;
    }
}

TEST(DocxParserTest, UnreadableDocumentsThrow)
{
    VelLox::Test::TempDir folder;
    folder.write("corrupt.docx", "PK\x03\x04 not really a zip");
    EXPECT_ANY_THROW(DocxParser::getMergeFields(pathOf(folder.path() / "corrupt.docx")));
    EXPECT_ANY_THROW(DocxParser::getMergeFields(pathOf(folder.path() / "missing.docx")));
    VelLox::Test::writeZip(folder.path() / "nodocument.docx", {{"word/other.xml", "<x/>"}});
    EXPECT_ANY_THROW(DocxParser::getMergeFields(pathOf(folder.path() / "nodocument.docx")));
    // The 4000 letters exceed the limit of 1024 passed below. Reading the same file without that
    // argument succeeds, so the limit alone caused the throw.
    DocxBuilder().body(paragraph(run(std::string(4000, 'x') + "{big}"))).write(folder.path() / "big.docx");
    EXPECT_ANY_THROW(DocxParser::getMergeFields(pathOf(folder.path() / "big.docx"), 1024));
    EXPECT_EQ(DocxParser::getMergeFields(pathOf(folder.path() / "big.docx")), QStringList{"{big}"});
}

// Maps property names to placeholder spellings. A MERGE:/ property not listed here still gets a
// placeholder made from its name, such as {unknown}.
const MergeRun::MergeTags kTags = {
    {"MERGE:/client", "{Client}"},
    {"MERGE:/city", "{City}"},
    {"MERGE:/empty", "{Empty}"},
};

TEST(MergeRunTest, SourcesKeepTheFirstValueAndEmptyOnesHideLaterOnes)
{
    MergeLanguage language;
    MergeRun merge(language, kTags);
    merge.addTypedValues({{"MERGE:/client", "Typed Ltd"}, {"DAV:/comment", "ignored"}, {"MERGE:/unknown", "u"}});
    const QMap<QString, QString> personal = {{"{myName}", "Ann"},          {"{City}", "Personal City"},
                                             {"{client}", "Personal Ltd"}, {"{Phone}", "123"},
                                             {"{MyRegion}", "Personal"},   {"{myzone}", "Personal"}};
    // With true, names starting with a lower-case my go in ahead of the folders, so {myzone} keeps
    // Personal. {MyRegion} and {City} are passed over here, and the folders supply both.
    merge.addPersonalValues(personal, true);
    merge.addFolderValues({{"MERGE:/city", "Near City"},
                           {"MERGE:/empty", ""},
                           {"MERGE:/orphan", "o"},
                           {"MERGE:/MyRegion", "Folder"},
                           {"MERGE:/myzone", "Folder"}});
    // The farther folder only fills gaps: {city} is held already, and so is {empty}, although its
    // value is empty. Removing empty values before this call would let Far value in.
    merge.addFolderValues({{"MERGE:/city", "Far City"}, {"MERGE:/empty", "Far value"}, {"MERGE:/zip", "Z1"}});
    merge.addPersonalValues(personal, false);
    EXPECT_EQ(merge.folderMissing(), "{Empty}");
    merge.removeEmptyValues();
    const MergeValues expected = {
        {"{client}", "Typed Ltd"}, {"{unknown}", "u"},       {"{myname}", "Ann"},
        {"{city}", "Near City"},   {"{orphan}", "o"},        {"{zip}", "Z1"},
        {"{phone}", "123"},        {"{myregion}", "Folder"}, {"{myzone}", "Personal"},
    };
    EXPECT_EQ(merge.values(), expected);
}

class MergeJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.path() / "Snippets");
        language.setSnippetFolders({}, pathOf(folder.path() / "Snippets"));
    }
    // Values go in as personal ones with false, so names without my are taken too. The missing and
    // failed lists are copied out because the MergeRun ends with this call.
    Platform::DocxMergeJob job(const MergeValues& values, const std::optional<QStringList>& fields,
                               const MergeRun::FieldReader& reader = {})
    {
        MergeRun merge(language, kTags);
        merge.addPersonalValues(values, false);
        merge.removeEmptyValues();
        merge.expandFields(fields, reader);
        missing = merge.missing();
        failed = merge.failed();
        return merge.mergeJob("/tmp/copy.docx");
    }

    VelLox::Test::TempDir folder;
    MergeLanguage language;
    QString missing;
    QString failed;
};

using Pairs = QList<QPair<QString, QString>>;

// {Client} finds {client} despite the letter case, and its value is expanded in turn to Smith &
// Co. A field without a value is only listed as missing, while a failed script gets the error
// marker as replacement and its reason in failed.
TEST_F(MergeJobTest, FieldsExpandedWholeLongestFirstAndMissingOnesListed)
{
    const QString longValue = QString(600, QLatin1Char('v')) + "\nsecond line";
    const auto request = job({{"{client}", "{name} & Co"}, {"{name}", "Smith"}, {"{long}", longValue},
                              {"{blank}", "{}"}},
                             QStringList{"{Client}", "{long}", "{blank}", "{Unset}", "{!nothing}"});
    EXPECT_EQ(request.document, "/tmp/copy.docx");
    EXPECT_TRUE(request.snippets.isEmpty());
    EXPECT_EQ(request.replacements, (Pairs{{"{!nothing}", "{*** ERROR ***}"},
                                           {"{Client}", "Smith & Co"},
                                           {"{blank}", "{}"},
                                           {"{long}", longValue}}));
    EXPECT_EQ(request.repeatCount, 1);
    EXPECT_EQ(missing, "\n  * {Unset}");
    EXPECT_EQ(failed, "\n  * {!nothing}: Unable to find:  nothing");
}

// The reader supplies the snippet's own fields, which join the document's: {Client} is in both but
// replaced once, {Street} is new, {Town} has no value. A reference to an absent snippet is listed
// with the field that asked for it.
TEST_F(MergeJobTest, SnippetReferencesGoInFirstAndBringTheirOwnFields)
{
    folder.write("Snippets/letterhead.docx", "stand-in");
    const QString snippet = pathOf(folder.path() / "Snippets" / "letterhead.docx");
    const MergeRun::FieldReader reader = [&](const QString& path) -> std::optional<QStringList> {
        EXPECT_EQ(path, snippet);
        return QStringList{"{Client}", "{Street}", "{Town}"};
    };
    const auto request = job({{"{head}", "{@letterhead}"}, {"{street}", "1 Road"}, {"{client}", "Ann"},
                              {"{logo}", "@nosuch"}},
                             QStringList{"{Head}", "{Client}", "{Logo}"}, reader);
    EXPECT_EQ(request.snippets, (Pairs{QPair<QString, QString>("{Head}", snippet)}));
    EXPECT_EQ(request.replacements, (Pairs{{"{Client}", "Ann"}, {"{Street}", "1 Road"}}));
    EXPECT_EQ(missing, "\n  * {Town}\n  * @nosuch ({Logo})");
}

// Without a field list the values themselves decide what goes in. @sig-{lang} is expanded to
// @sig-en before the file is looked up. Each {{{}}} loses one pair of braces, and {again}, whose
// whole value is {{}}, is left out of the replacements.
TEST_F(MergeJobTest, WithoutFieldsEveryValueGoesInWithRepeats)
{
    folder.write("Snippets/sig-en.docx", "stand-in");
    const auto request = job({{"{b}", "two {{{}}} {{{}}}"}, {"{a}", "one"}, {"{sig}", "@sig-{lang}"},
                              {"{lang}", "en"}, {"{again}", "{{}}"}},
                             std::nullopt);
    EXPECT_EQ(request.snippets, (Pairs{QPair<QString, QString>("{sig}", pathOf(folder.path() / "Snippets" / "sig-en.docx"))}));
    EXPECT_EQ(request.replacements, (Pairs{{"{a}", "one"}, {"{b}", "two {{}} {{}}"}, {"{lang}", "en"}}));
    EXPECT_EQ(request.repeatCount, 3);
}

// An empty list differs from std::nullopt: with nullopt {a} would be replaced, as in the test
// before.
TEST_F(MergeJobTest, AnEmptyFieldListMergesNothing)
{
    const auto request = job({{"{a}", "one"}}, QStringList{});
    EXPECT_TRUE(request.replacements.isEmpty());
    EXPECT_TRUE(request.snippets.isEmpty());
}

} // namespace
} // namespace VelLox::App
