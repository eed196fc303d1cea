/*
 * Checks the XML form of an import profile in both directions: parsing into the model, writing it
 * back, counting errors and saving to a folder. read() wraps a fragment in the root element and
 * parses it into a new profile, while body() writes a profile and flattens the result so that
 * tests can look for single elements. A table covers how incomplete or odd input is read; other
 * tests compare whole documents byte for byte, edit the model between writes, or switch the
 * locale. The save tests use real folders and permissions, and some checks are left out for root.
 */
#include "app/importprofiles/ImportProfileData.h"

#include "common/XML_Document.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace VelLox;
using namespace VelLox::App;

namespace {

// Callers pass only what belongs inside the root element. Whatever the fragment leaves out keeps
// the value the reader or a new profile gives it.
ImportProfileDataPtr read(const std::string& body)
{
    XML_Document document;
    document.fromBytes("<importprofile>" + body + "</importprofile>");
    auto profile = ImportProfileData::create();
    profile->parse(document);
    return profile;
}

// The written document without its declaration and root lines, one element per line, indentation dropped.
std::string body(const ImportProfileData& profile)
{
    std::string out;
    std::string text = profile.toBytes();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then moves past the
        // size and the loop ends.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // On a line of blanks only, find_first_not_of returns npos and the erase empties the whole
        // line, which the next check then skips.
        line.erase(0, line.find_first_not_of(' '));
        // rfind with position 0 can match only at the start of the line, so it works as a prefix
        // test.
        if (line.empty() || line.rfind("<?xml", 0) == 0 || line == "<importprofile>" ||
            line == "</importprofile>")
            continue;
        out += line + "\n";
    }
    return out;
}

// The struct starts zeroed and the result of stat is not checked, so a path that cannot be read
// gives mode 0. The mask removes the file type bits.
mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(ImportProfileDataTest, NewProfileIsWrittenWithEveryDefault)
{
    auto profile = ImportProfileData::create();
    // Pins the exact bytes, including the two-blank indent, six decimals for the zoom and
    // self-closed empty elements. Elements for globals and tag sets do not appear while the
    // profile has none.
    EXPECT_EQ(profile->toBytes(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<importprofile>\n"
                                  "  <profiletype>Not Specified</profiletype>\n"
                                  "  <description/>\n"
                                  "  <localfolder showreadonly=\"true\"/>\n"
                                  "  <onimport action=\"trash\" backupfolder=\"\"/>\n"
                                  "  <zoom>0.200000</zoom>\n"
                                  "  <rules>\n"
                                  "    <destination value=\"\" tagset=\"\"/>\n"
                                  "  </rules>\n"
                                  "</importprofile>\n");
    // The empty destination directly under the rules is not an error, although an empty
    // destination under an answer is counted as one.
    EXPECT_EQ(profile->countErrors(), 0);
}

// Each document is read into a new profile and written again; the lines named must be in the output, the
// error count must match.
struct DocumentCase
{
    const char* name;
    // Content of the root element only; read() adds the root.
    std::string input;
    // Lines are looked up one by one, so their order is not checked and further output is allowed.
    // An empty list checks the error count alone.
    std::vector<std::string> written;
    // Rows that leave this out expect a document without errors.
    int errors = 0;
};

TEST(ImportProfileDataTest, DocumentsReadAndWrittenAsTheFormatSays)
{
    // A missing or unknown action reads as "ask", while a new profile starts with "trash". Without
    // a stored showreadonly the flag follows the action: false for keep, true for delete. Only the
    // first child of rules or of an answer decides what follows: an answer starting with a tag
    // gets an empty destination, its later "/x" is ignored, and that counts as one error. In the
    // nested question case "R" has no answers and "b" leads to "/ok", so the count is 1. Zoom
    // reads the leading number and ignores the rest, so "  +0.75mm" gives 0.75.
    const std::vector<DocumentCase> cases = {
        {"onimport without action reads as ask", "<onimport/>", {"<onimport action=\"ask\"/>"}},
        {"action text is compared with its case",
         "<onimport action=\"Trash\"/>",
         {"<onimport action=\"ask\"/>"}},
        {"none survives",
         "<onimport action=\"none\" backupfolder=\"~/B\"/>",
         {"<onimport action=\"none\" backupfolder=\"~/B\"/>"}},
        {"keep without showreadonly writes false",
         "<onimport action=\"keep\"/>",
         {"<localfolder showreadonly=\"false\"/>", "<onimport action=\"keep\"/>"}},
        {"delete without showreadonly writes true",
         "<onimport action=\"delete\"/>",
         {"<localfolder showreadonly=\"true\"/>"}},
        {"showreadonly as read is kept while the action is unchanged",
         "<localfolder showreadonly=\"false\">~/Scans</localfolder><onimport action=\"trash\"/>",
         {"<localfolder showreadonly=\"false\">~/Scans</localfolder>"}},
        {"empty profiletype keeps the default",
         "<profiletype/><profiletype></profiletype>",
         {"<profiletype>Not Specified</profiletype>"}},
        {"last profiletype wins",
         "<profiletype>A/B</profiletype><profiletype>C</profiletype>",
         {"<profiletype>C</profiletype>"}},
        {"unknown elements are dropped",
         "<colour>red</colour><description>D</description>",
         {"<description>D</description>"}},
        {"rules starting with a destination",
         "<rules><destination value=\"/Contents/In\"/><question/></rules>",
         {"<destination value=\"/Contents/In\" tagset=\"\"/>"}},
        {"rules starting with another name read it as a destination",
         "<rules><target value=\"/X\" tagset=\"s\"><tag key=\"k\"/></target></rules>",
         {"<destination value=\"/X\" tagset=\"s\">", "<tag key=\"k\"/>"}},
        {"answer whose first child is a tag leads nowhere",
         "<rules><question prompt=\"Q\"><answer value=\"a\"><tag key=\"k\"/><destination "
         "value=\"/x\"/></answer>"
         "</question></rules>",
         {"<answer value=\"a\">", "<destination value=\"\" tagset=\"\"/>"},
         1},
        {"question without answers deep down counts one",
         "<rules><question prompt=\"Q\"><answer value=\"a\"><question prompt=\"R\"/></answer>"
         "<answer value=\"b\"><destination value=\"/ok\"/></answer></question></rules>",
         {"<question prompt=\"R\"/>"},
         1},
        {"destination with an empty value counts one",
         "<rules><question prompt=\"Q\"><answer value=\"a\"><destination "
         "value=\"\"/></answer></question></rules>",
         {},
         1},
        {"tag without value and tag without key",
         "<globals name=\"lost\"><tag key=\"k\"/><tag value=\"v\"/></globals>",
         {"<globals>", "<tag key=\"k\"/>", "<tag key=\"\" value=\"v\"/>"}},
        {"tag sets keep their names and order",
         "<tagsets><tagset name=\"one\"><tag key=\"a\" value=\"1\"/></tagset><other name=\"two\"/></tagsets>",
         {"<tagset name=\"one\">", "<tag key=\"a\" value=\"1\"/>", "<tagset name=\"two\"/>"}},
        {"zoom text without a number reads 0", "<zoom>wide</zoom>", {"<zoom>0.000000</zoom>"}},
        {"zoom with blanks and a sign", "<zoom>  +0.75mm</zoom>", {"<zoom>0.750000</zoom>"}},
    };
    for (const DocumentCase& c : cases) {
        // Names the row in failure messages, since all rows share the same expectations.
        SCOPED_TRACE(c.name);
        auto profile = read(c.input);
        const std::string out = body(*profile);
        // The added newline ties the match to the end of a line, so an element written with
        // further attributes or content does not pass as a shorter one.
        for (const std::string& line : c.written)
            EXPECT_NE(out.find(line + "\n"), std::string::npos) << "missing " << line << " in\n" << out;
        EXPECT_EQ(profile->countErrors(), c.errors);
    }
}

TEST(ImportProfileDataTest, ReaderFillsTheModel)
{
    auto profile =
        read(R"(<profiletype>Scans/Invoices</profiletype><description/><description>Inv</description>
        <localfolder>~/Scans</localfolder><onimport action="move" backupfolder="~/B/@{date}"/><zoom>0.5</zoom>
        <tagsets><tagset name="s"/></tagsets>
        <rules><question prompt="Kind?"><answer value="Gas"><destination value="/Contents/Accounts/2024" tagset="s">
        <tag key="vl:Supplier" value="Gas Co"/></destination></answer>
        <answer value="Other"><question prompt="Which?"/></answer></question></rules>)");
    // The slash in the type is plain text to the reader and is kept as it stands.
    EXPECT_EQ(profile->profileType, "Scans/Invoices");
    // The empty description element comes first and the later one with text decides.
    EXPECT_EQ(profile->description, "Inv");
    EXPECT_EQ(profile->localfolder, "~/Scans");
    EXPECT_EQ(profile->onImportAction, ImportProfileData::ActionMove);
    // The folder is stored as written; neither the tilde nor the date placeholder is expanded
    // while reading.
    EXPECT_EQ(profile->onImportMoveToFolder, QString("~/B/@{date}"));
    EXPECT_DOUBLE_EQ(profile->zoom, 0.5);
    ASSERT_TRUE(profile->importProfileTagSets);
    // The tag sets point back to the profile that holds them, and the reader has to set that link.
    EXPECT_EQ(profile->importProfileTagSets->profileData, profile.get());
    ASSERT_TRUE(profile->importProfileQuestion);
    const auto& answers = profile->importProfileQuestion->answers;
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0]->destination);
    // The short name is the last segment of the path "/Contents/Accounts/2024".
    EXPECT_EQ(answers[0]->destination->shortName(), "2024");
    EXPECT_EQ(answers[0]->destination->tagsetName, "s");
    ASSERT_EQ(answers[0]->destination->tags.size(), 1u);
    EXPECT_EQ(answers[0]->destination->tags[0]->tagValue, QString("Gas Co"));
    ASSERT_TRUE(answers[1]->nextQuestion);
    // The one error is the question "Which?", which has no answers; the "Gas" branch ends in a
    // destination with a value.
    EXPECT_EQ(profile->countErrors(), 1);

    profile->fileName = "Invoices.importprofile.xml";
    // The short name is the file name without its ".importprofile.xml" ending.
    EXPECT_EQ(profile->shortName(), "Invoices");
}

TEST(ImportProfileDataTest, FullDocumentRoundTripsUnchanged)
{
    // Has to be in the writer's own layout, since the comparison is byte for byte: element order,
    // indentation, attribute order and six decimals. It also covers the escaped ampersand, a
    // question nested in an answer, and a tag without a value, which must come back without the
    // attribute and not with an empty one.
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<importprofile>\n"
                                 "  <profiletype>Scans/Invoices</profiletype>\n"
                                 "  <description>Supplier invoices</description>\n"
                                 "  <localfolder showreadonly=\"false\">~/Scans</localfolder>\n"
                                 "  <onimport action=\"move\" backupfolder=\"~/Backup/@{date}\"/>\n"
                                 "  <zoom>0.450000</zoom>\n"
                                 "  <globals>\n"
                                 "    <tag key=\"vl:Source\" value=\"Scanner\"/>\n"
                                 "  </globals>\n"
                                 "  <tagsets>\n"
                                 "    <tagset name=\"Gas\">\n"
                                 "      <tag key=\"vl:Supplier\" value=\"Gas &amp; Co\"/>\n"
                                 "    </tagset>\n"
                                 "  </tagsets>\n"
                                 "  <rules>\n"
                                 "    <question prompt=\"Kind of invoice?\">\n"
                                 "      <answer value=\"Utilities\">\n"
                                 "        <question prompt=\"Which?\">\n"
                                 "          <answer value=\"Gas\">\n"
                                 "            <destination value=\"/Contents/Invoices/Gas\" tagset=\"Gas\">\n"
                                 "              <tag key=\"vl:Year\"/>\n"
                                 "            </destination>\n"
                                 "          </answer>\n"
                                 "        </question>\n"
                                 "      </answer>\n"
                                 "      <answer value=\"Other\">\n"
                                 "        <destination value=\"/Contents/Invoices\" tagset=\"\"/>\n"
                                 "      </answer>\n"
                                 "    </question>\n"
                                 "  </rules>\n"
                                 "</importprofile>\n";
    // Parsed directly instead of through read(), which would add a second root element around this
    // complete document.
    XML_Document parsed;
    parsed.fromBytes(document);
    auto profile = ImportProfileData::create();
    profile->parse(parsed);
    EXPECT_EQ(profile->toBytes(), document);
    EXPECT_EQ(profile->countErrors(), 0);
}

TEST(ImportProfileDataTest, ShowReadOnlyFollowsTheActionOnceTheActionIsEdited)
{
    // False is the opposite of what trash would give by itself, so the first check shows that the
    // stored flag survives an edit to another field.
    auto profile = read("<localfolder showreadonly=\"false\">x</localfolder><onimport action=\"trash\"/>");
    profile->description = "edited";
    EXPECT_NE(body(*profile).find("showreadonly=\"false\""), std::string::npos);
    // Once the action differs from the one read, the stored flag no longer counts: delete writes
    // true, then keep writes false.
    profile->onImportAction = ImportProfileData::ActionDelete;
    EXPECT_NE(body(*profile).find("showreadonly=\"true\""), std::string::npos);
    profile->onImportAction = ImportProfileData::ActionKeep;
    EXPECT_NE(body(*profile).find("showreadonly=\"false\""), std::string::npos);
    // A flag set by hand after the action change wins over the derived one, so keep is now written
    // with true.
    profile->showReadOnly = true;
    EXPECT_NE(body(*profile).find("showreadonly=\"true\""), std::string::npos);
}

TEST(ImportProfileDataTest, ZoomUsesThePointUnderADecimalCommaLocale)
{
    // Copied into a string because setlocale returns a pointer to storage that the next call may
    // overwrite.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A default-constructed QLocale takes the current default, so this keeps it for restoring
    // later.
    const QLocale previousDefault;
    if (!std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale";
    // Qt's default locale is separate from the C library's, so both are switched. With a decimal
    // comma, locale-aware formatting would give "0,350000", and locale-aware parsing of "0.350000"
    // would stop at the point and give 0.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto profile = ImportProfileData::create();
    profile->zoom = 0.35;
    const std::string written = profile->toBytes();
    XML_Document again;
    again.fromBytes(written);
    auto back = ImportProfileData::create();
    back->parse(again);
    // Both settings are global to the process, so they are put back before the checks and later
    // tests run under the former locale.
    std::setlocale(LC_ALL, previous.c_str());
    QLocale::setDefault(previousDefault);
    EXPECT_NE(written.find("<zoom>0.350000</zoom>"), std::string::npos);
    EXPECT_DOUBLE_EQ(back->zoom, 0.35);
}

TEST(ImportProfileDataTest, SaveReplacesAReadOnlyFileAndLeavesItReadOnly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Invoices.importprofile.xml");
    {
        // The inner scope closes the file, so "old" is on disk before the mode is changed.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ::chmod(QFile::encodeName(path).constData(), 0400);

    auto profile = ImportProfileData::create();
    profile->fileName = "Invoices.importprofile.xml";
    profile->description = "new";
    QString error;
    // The existing file has mode 0400, which must not stop the save: replacing a file needs write
    // permission on its folder, not on the file itself.
    ASSERT_TRUE(profile->saveToFile(folder.path(), &error)) << error.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), profile->toBytes());
    EXPECT_EQ(modeOf(path), 0400u);
    // Hidden entries are counted too, so a leftover temporary with a leading dot would make this
    // 2.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left";
}

TEST(ImportProfileDataTest, SaveReportsWhatItCannotWrite)
{
    QTemporaryDir folder;
    auto profile = ImportProfileData::create();
    QString error;

    profile->fileName = "Invoices.importprofile.xml";
    EXPECT_FALSE(profile->saveToFile(folder.filePath("missing"), &error));
    EXPECT_FALSE(error.isEmpty());

    // A folder this user may not write (root writes anyway, so only the missing folder tells then).
    if (::geteuid() != 0) {
        // Mode 0500 lets the owner enter and list the folder but not create anything in it.
        QDir(folder.path()).mkdir("locked");
        ::chmod(QFile::encodeName(folder.filePath("locked")).constData(), 0500);
        EXPECT_FALSE(profile->saveToFile(folder.filePath("locked"), &error));
    }

    // The file name must be one plain component: an empty name, the dot names and anything with a
    // slash are refused, so a save cannot end up outside the given folder.
    for (const char* name : {"", "../x.importprofile.xml", "a/b.importprofile.xml", ".", ".."}) {
        SCOPED_TRACE(name);
        profile->fileName = name;
        // Cleared on each round, so the message checked below comes from this attempt and not from
        // an earlier one.
        error.clear();
        EXPECT_FALSE(profile->saveToFile(folder.path(), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    // Also looks next to the folder, where "../x.importprofile.xml" would have landed.
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath("../x.importprofile.xml")));
}

TEST(ImportProfileDataTest, ListsRemoveByIdentityAndIndex)
{
    ImportProfileQuestion question;
    auto a = std::make_shared<ImportProfileAnswer>();
    auto b = std::make_shared<ImportProfileAnswer>();
    // Equal texts make sure that removal goes by object: a comparison by text would take out the
    // first answer and leave the wrong one.
    a->answer = b->answer = "same";
    question.addAnswer(a);
    question.addAnswer(b);
    // The list is searched by raw pointer; the local shared pointer keeps the answer alive after
    // it has left the list.
    question.removeAnswer(b.get());
    ASSERT_EQ(question.answers.size(), 1u);
    EXPECT_EQ(question.answers[0], a);

    ImportProfileDestination destination;
    destination.addTag(std::make_shared<ImportProfileTag>(QString("k"), std::nullopt));
    // An index past the end is ignored: with one tag, index 5 removes nothing.
    destination.removeTagAtIndex(5);
    EXPECT_EQ(destination.tags.size(), 1u);
    destination.removeTagAtIndex(0);
    EXPECT_TRUE(destination.tags.empty());
}
