/*
 * Checks the interface's helper functions: text matching, name and path handling, string
 * conversion, scripts and applications, file clean-up, temporary folders, bookmarks and the report
 * runner. Pure text helpers run from tables of cases. Those that reach the system get recording
 * services or real files in temporary folders and in the folders named by the XDG variables, which
 * therefore have to point at places the tests may write to. Tests that change such shared places
 * put them back or clear leftovers first, because later tests in the same process see the same
 * environment.
 */
#include "guilib/bridge/OCUtils.h"

#include "LogCapture.h"
#include "guilib/bridge/FileManagerVelLoxUtils.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "platform/XdgWorkspace.h"
#include "qtsupport/RecordingProcesses.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/TestServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace VelLox::Gui {
namespace {

TEST(OCUtilsWildcard, MatchesStarAndQuestionMarkOnUtf16Units)
{
    // Two stars in a row are not the same as one: "a**" needs at least one more character after
    // the "a", so it matches "ab" but not "a", while "a*" matches both. The last case fails only
    // at the final letter; a matcher that tried every way of sharing the text among its stars
    // would take extremely long there.
    const struct
    {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"", "", true},          {"", "*", true},
        {"", "?", false},        {"abc", "a?c", true},
        {"abc", "A?c", false},   {"abc", "*c", true},
        {"ab", "a**", true},     {"a", "a**", false},
        {"a", "a*", true},       {"abc", "", false},
        {"abc", "*", true},      {"abc", "a*b*c", true},
        {"abcd", "a*d?", false}, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OCUtils::isStringLikeString(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)),
                  c.matches)
            << '"' << c.text << "\" against \"" << c.pattern << '"';
    }
    EXPECT_TRUE(OCUtils::isStringCaseInsensitiveLikeString(QStringLiteral("ABC"), QStringLiteral("a?c")));
}

TEST(OCUtilsTemplates, MatchDocumentGivesTheKeysOfMatchingPatternsInListOrder)
{
    const QString kDefaultTemplates = PreferenceController::masterDocumentsWhichAreTemplates();
    const QString crlf = QStringLiteral("docx:*.dotx,*.dot\r\ndoc:*.dot\r\n");
    // Entries are split at line feeds and semicolons, keys from patterns at the colon. A carriage
    // return is not trimmed: in `crlf` it stays on the last pattern of each line, so "a.dotx"
    // still finds the first pattern but "a.dot" finds none. In the mixed list, "docx" has no colon
    // and "doc:*.dot:x" has two, and neither gives a key. Both ppt patterns match, so that key
    // comes twice.
    const struct
    {
        const char* name;
        QString list;
        QStringList keys;
    } cases[] = {
        {"Letter.dot", kDefaultTemplates, {"docx", "doc"}},
        {"Sheet.xltm", kDefaultTemplates, {"xlsx", "xlsm"}},
        {"Letter.DOTX", kDefaultTemplates, {"docx"}},
        {"Letter.docx", kDefaultTemplates, {}},
        {"a.dotx", crlf, {"docx"}},
        {"a.dot", crlf, {}},
        {"a.dot", QStringLiteral("docx;doc:*.dot:x;ppt: *.dot , *.d?t"), {"ppt", "ppt"}},
        {"a.dot", QStringLiteral("\tdoc:\u00A0*.dot\t"), {"doc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OCUtils::matchDocument(QString::fromUtf8(c.name), c.list), c.keys)
            << c.name << " in " << c.list.toStdString();
}

TEST(OCUtilsNames, DocumentNameValidityWhiteSpaceIsTabAndSpaceSeparators)
{
    // White space counts only at the two ends, and only tabs and space separators such as U+00A0
    // and U+3000 count. A trailing line feed or carriage return therefore leaves the name valid.
    // Slashes and backslashes are refused in any case, and so is a null name.
    const struct
    {
        QString name;
        bool valid;
    } cases[] = {
        {QString(), false},
        {QStringLiteral(" a"), false},
        {QStringLiteral("a "), false},
        {QStringLiteral("a\t"), false},
        {QStringLiteral("\u00A0a"), false},
        {QStringLiteral("a\u3000"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a b"), true},
        {QStringLiteral("a\n"), true},
        {QStringLiteral("a\r"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OCUtils::isValidDocumentName(c.name), c.valid) << c.name.toStdString();
}

TEST(OCUtilsNames, NormalizePathMakesTheLastComponentSafe)
{
    // Spaces at the ends become one underscore each, so two in front give "__", while a tab or
    // zero-width space inside becomes "?". A tab in front of a name vanishes, and a name of blanks
    // alone shrinks to a single underscore, so the last component is never left empty. The folders
    // before it stay as they are.
    const struct
    {
        QString path;
        QString expected;
    } cases[] = {
        {QStringLiteral("  report\t.doc "), QStringLiteral("__report?.doc_")},
        {QStringLiteral("/tmp/x/  report\t.doc "), QStringLiteral("/tmp/x/__report?.doc_")},
        {QStringLiteral("/tmp/x/report.doc"), QStringLiteral("/tmp/x/report.doc")},
        {QStringLiteral("/tmp/x/ \t "), QStringLiteral("/tmp/x/_")},
        {QStringLiteral("/\tname"), QStringLiteral("/name")},
        {QStringLiteral("a\u200Bb"), QStringLiteral("a?b")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OCUtils::normalizePath(c.path), c.expected) << c.path.toStdString();
}

// A folder's server path ends with a slash; a doubled one may name another resource on a real server.
TEST(OCUtilsNames, JoinPathPutsOneSlashBetween)
{
    // An empty parent gets no slash: with one, the relative name would turn into a path from the
    // root.
    const struct
    {
        QString parent, expected;
    } cases[] = {
        {QStringLiteral("/Home/alice/"), QStringLiteral("/Home/alice/.Preferences.xml")},
        {QStringLiteral("/Home/alice"), QStringLiteral("/Home/alice/.Preferences.xml")},
        {QStringLiteral("/"), QStringLiteral("/.Preferences.xml")},
        {QString(), QStringLiteral(".Preferences.xml")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OCUtils::joinPath(c.parent, QStringLiteral(".Preferences.xml")), c.expected)
            << c.parent.toStdString();
}

TEST(OCUtilsNames, ShortSuffixTruthAndAlphanumerics)
{
    // Thirty characters is the longest name kept whole. At 31 the first 20 and the last 5 remain
    // around three dots, 28 in all.
    const QString thirty(30, u'x');
    EXPECT_EQ(OCUtils::getShortenedFilename(thirty), thirty);
    const QString thirtyOne = QStringLiteral("abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(OCUtils::getShortenedFilename(thirtyOne), QStringLiteral("abcdefghijklmnopqrst...01234"));

    // The suffix comes first in the argument list and is compared with regard to case.
    EXPECT_EQ(OCUtils::removeSuffix(QStringLiteral(".zip"), QStringLiteral("a.zip")), QStringLiteral("a"));
    EXPECT_EQ(OCUtils::removeSuffix(QStringLiteral(".zip"), QStringLiteral("a.ZIP")),
              QStringLiteral("a.ZIP"));

    // Only these few words mean false, in any case. Everything else is true, including empty and
    // null text, "00", and " no", whose leading space is not trimmed.
    for (const char* no : {"n", "No", "f", "FALSE", "0"})
        EXPECT_FALSE(OCUtils::fuzzyTrue(QString::fromUtf8(no))) << no;
    for (const char* yes : {"", " no", "00", "y", "yes", "t", "true", "1"})
        EXPECT_TRUE(OCUtils::fuzzyTrue(QString::fromUtf8(yes))) << yes;
    EXPECT_TRUE(OCUtils::fuzzyTrue(QString()));

    // Letters and digits are judged by Unicode, not ASCII: the title-case letter U+01C5 and the
    // Arabic-Indic digit U+0663 stay, while the hyphen, underscore, space and exclamation mark go.
    EXPECT_EQ(OCUtils::stripNonAlphanumerics(QStringLiteral("\u01C5a-1_\u0663 b!")),
              QStringLiteral("\u01C5a1\u0663b"));
}

TEST(OCUtilsNames, PrettyUrlKeepsTheLastComponentsDecoded)
{
    // Spaces within a component become no-break spaces and the arrow has one before it, which
    // leaves the plain space after the arrow as the only place where the text can wrap.
    const QString joiner = QStringLiteral("\u00A0\u2192 ");
    const QString path = QStringLiteral("/Contents/Sales/Q1%20Report/");
    EXPECT_EQ(OCUtils::prettyUrl(path, 2),
              QStringLiteral("Sales") + joiner + QStringLiteral("Q1\u00A0Report"));
    const QString all = QStringLiteral("Contents") + joiner + QStringLiteral("Sales") + joiner +
                        QStringLiteral("Q1\u00A0Report");
    // A count of 0 means all components, as does one that reaches or exceeds the number there are.
    EXPECT_EQ(OCUtils::prettyUrl(path, 0), all);
    EXPECT_EQ(OCUtils::prettyUrl(path, 3), all);
    EXPECT_EQ(OCUtils::prettyUrl(path, 7), all);
    // "b%zz" cannot be decoded, so that component is left out rather than shown raw.
    EXPECT_EQ(OCUtils::prettyUrl(QStringLiteral("/a/b%zz/Caf%C3%A9"), 0),
              QStringLiteral("a") + joiner + QStringLiteral("Café"));
    // Each component is decoded once: an encoded "%" stays a "%".
    EXPECT_EQ(OCUtils::prettyUrl(QStringLiteral("/Contents/100%25%20sure/Caf%C3%A9.txt"), 0),
              QStringLiteral("Contents") + joiner + QStringLiteral("100%\u00A0sure") + joiner +
                  QStringLiteral("Café.txt"));
    // A local path is not encoded: nothing in it is decoded, nothing dropped.
    EXPECT_EQ(OCUtils::prettyPath(QStringLiteral("Contents/100% sure/Café %41.txt"), 0),
              QStringLiteral("Contents") + joiner + QStringLiteral("100%\u00A0sure") + joiner +
                  QStringLiteral("Café\u00A0%41.txt"));
}

// Text that is not percent-encoded (raw accented bytes, a "%" without two hex digits) decodes to itself
// instead of raising through the event loop.
TEST(OCUtilsNames, DecodingTextThatIsNotEncodedGivesItBack)
{
    EXPECT_EQ(OCUtils::urlDecodePath(QStringLiteral("/Contents/Caf%C3%A9/")),
              QStringLiteral("/Contents/Café/"));
    for (const QString& raw : {QStringLiteral("/Contents/Café/"), QStringLiteral("/Contents/100% sure/"),
                               QStringLiteral("/Contents/50%")})
        EXPECT_EQ(OCUtils::urlDecodePath(raw), raw) << raw.toStdString();
}

class OCUtilsLogTest : public testing::Test
{
protected:
    // Installed before each test and cleared before `services`, which owns the defaults, is
    // destroyed; the controller would otherwise keep a dangling pointer.
    OCUtilsLogTest() { PreferenceController::setDefaults(&services.userDefaults()); }
    ~OCUtilsLogTest() override { PreferenceController::setDefaults(nullptr); }

    VelLox::Test::TestServices services;
    VelLox::Test::LogCapture capture;
};

TEST_F(OCUtilsLogTest, StringConversionGivesNfcAndFallsBackToLatin1)
{
    // The first "e" is followed by a combining acute accent and the last letter is already
    // composed; both come out composed. The input is valid UTF-8, so nothing is logged.
    EXPECT_EQ(OCUtils::stringToNSString("e\xCC\x81t\xC3\xA9"), QStringLiteral("\u00E9t\u00E9"));
    EXPECT_TRUE(capture.core().empty());

    // A lone E9 byte is not valid UTF-8 but is "é" in Latin-1. The fallback is logged with the
    // data's length and its bytes in hexadecimal.
    EXPECT_EQ(OCUtils::stringToNSString("\xE9"), QStringLiteral("\u00E9"));
    ASSERT_EQ(capture.core().size(), 1u);
    EXPECT_EQ(capture.core()[0].text,
              "OCUtils: Fallback to ISO Latin1 for string conversion, data length 1, preview: e9");
    EXPECT_EQ(capture.core()[0].level, ILogger::NOTICE);

    // One byte more than the preview holds: the message gives the full length of 17 but shows only
    // 16 bytes, so the longer run of "ff" must not appear.
    const std::string long17(17, '\xFF');
    OCUtils::stringToNSString(long17);
    EXPECT_TRUE(
        capture.coreContains("data length 17, preview: ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff"));
    EXPECT_FALSE(capture.coreContains("ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff"));

    // The explicit length carries the null byte into the view; a plain C string would end after
    // the "a".
    EXPECT_EQ(OCUtils::stringToNSString(std::string_view("a\0b", 3)).size(), 3);
    EXPECT_EQ(OCUtils::stringFromNSString(QString()), std::string());
    EXPECT_EQ(OCUtils::stringFromNSString(QStringLiteral("\u00E9")), "\xC3\xA9");
}

TEST_F(OCUtilsLogTest, RunScriptHandsTheArgumentsToProcessesAndLogsTheExitCode)
{
    // The canned result sets what is checked below: the exit code appears in the log, and the FF
    // byte, invalid in UTF-8, comes back as U+FFFD. There is no Latin-1 fallback for script
    // output.
    Platform::ProcessResult result;
    result.started = true;
    result.exitCode = 3;
    result.output = "out \xFF";
    services.processes().setResult(result);
    services.userDefaults().setValue(VelLoxKey_Logging, 3);
    const QString output = OCUtils::runScriptForArgs(services.services(), {"-c", "echo 'a b'"});
    EXPECT_EQ(output, QStringLiteral("out \uFFFD"));
    const auto calls = services.processes().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(calls[0].request.arguments, QStringList({"-c", "echo 'a b'"}));
    // One line is logged for each argument, and only the first carries the exit code.
    ASSERT_EQ(capture.core().size(), 2u);
    EXPECT_EQ(capture.core()[0].text, "script for args(0):-c exitcode=3");
    EXPECT_EQ(capture.core()[1].text, "          args(1):echo 'a b'");
    EXPECT_EQ(capture.core()[1].level, ILogger::NOTICE);
}

TEST(OCUtilsServices, AbsentServicesAnswerNothing)
{
    // No service is set in this object, so each call has to give its empty answer instead of
    // reaching through a null pointer.
    const Platform::Services none;
    EXPECT_EQ(OCUtils::runScript(none, QStringLiteral("/bin/true"), {QStringLiteral("x")}), QString());
    EXPECT_FALSE(OCUtils::applescriptSupport(none, QStringLiteral("org.example.Mail.desktop")));
    EXPECT_EQ(OCUtils::openFileWithDefaultApplication(none, QStringLiteral("/tmp/a.txt")), -1);
    EXPECT_FALSE(OCUtils::getDefaultApplicationForFile(none, QStringLiteral("/tmp/a.txt")));
}

TEST(OCUtilsServices, OpenFileUsesTheGivenOrTheDefaultApplication)
{
    VelLox::Test::TestServices services;
    auto& workspace = services.workspace();
    // With no application known, both ways of opening report -1. Once one is registered, the same
    // call gives 0.
    EXPECT_EQ(OCUtils::openFileWithDefaultApplication(services.services(), QStringLiteral("/tmp/a.txt")), -1);
    EXPECT_EQ(OCUtils::openFile(services.services(), QStringLiteral("/tmp/a.txt"), std::nullopt), -1);

    workspace.applications = {
        {QStringLiteral("editor.desktop"), QStringLiteral("Editor"), QStringLiteral("editor %f"), {}}};
    // Clearing the record ensures that the last call looked at below comes from the next open; the
    // check for an empty list must precede last().
    workspace.calls.clear();
    EXPECT_EQ(OCUtils::openFileWithDefaultApplication(services.services(), QStringLiteral("/tmp/a.txt")), 0);
    ASSERT_FALSE(workspace.calls.isEmpty());
    EXPECT_TRUE(workspace.calls.last().startsWith(QStringLiteral("openFileWith editor.desktop /tmp/a.txt")))
        << workspace.calls.last().toStdString();
}

TEST(OCUtilsServices, ApplescriptSupportAsksWhetherADesktopEntryIsInstalled)
{
    // The workspace is the real one and looks for desktop entries on disk. The recording processes
    // behind it show at the end that the question was answered without starting a program.
    VelLox::Test::RecordingProcesses processes;
    Platform::XdgWorkspace workspace(processes);
    Platform::Services services;
    services.workspace = &workspace;
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile entry(folder + QStringLiteral("/org.vellox.TestMail.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test Mail\nExec=testmail %U\n");
    // Closing writes out the buffered text, so the lookup finds a complete entry.
    entry.close();

    EXPECT_TRUE(OCUtils::applescriptSupport(services, QStringLiteral("org.vellox.TestMail")));
    EXPECT_TRUE(OCUtils::applescriptSupport(services, QStringLiteral("org.vellox.TestMail.desktop")));
    EXPECT_FALSE(OCUtils::applescriptSupport(services, QStringLiteral("org.vellox.NotInstalled")));
    // The answer must follow the disk: once the entry is gone, an earlier positive answer may not
    // be reused.
    entry.remove();
    EXPECT_FALSE(OCUtils::applescriptSupport(services, QStringLiteral("org.vellox.TestMail")));
    EXPECT_TRUE(processes.calls().empty());
}

// A folder tree in a temporary folder, with helpers to make and look at entries.
class OCUtilsFilesTest : public testing::Test
{
protected:
    QString path(const QString& relative) const { return m_root.filePath(relative); }

    // A failing ASSERT here ends only this helper, not the test that called it; the failure is
    // still reported.
    void makeFile(const QString& relative) const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    }
    void makeFolder(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    // lstat looks at the link itself, so a symbolic link counts as present even when its target is
    // missing. QFile::exists would follow it.
    bool exists(const QString& relative) const
    {
        struct stat status;
        return ::lstat(QFile::encodeName(path(relative)).constData(), &status) == 0;
    }

    QTemporaryDir m_root;
    // Holds the targets of links, outside the tree under test, so that a test can tell whether
    // anything behind a link was touched.
    QTemporaryDir m_elsewhere;
};

TEST_F(OCUtilsFilesTest, RemoveUnfoundFilesKeepsListedPathsInAnyNormalisationForm)
{
    const QString decomposed = QStringLiteral("Cafe\u0301");
    const QString precomposed = QStringLiteral("Caf\u00E9");
    makeFolder(QStringLiteral("keep"));
    makeFile(QStringLiteral("keep/") + decomposed);
    makeFile(QStringLiteral("keep/drop.txt"));
    makeFolder(QStringLiteral("drop/inner"));
    makeFile(QStringLiteral("drop/inner/file"));
    makeFile(QStringLiteral("kept.txt"));

    // The name on disk is decomposed and the listed one precomposed, so comparing them unchanged
    // would delete a wanted file. Listing "keep" does not protect what lies in it: "drop.txt" is
    // not listed and goes. The doubled slash after the root must not spoil the comparison either.
    OCUtils::removeUnfoundFiles({path(QStringLiteral("keep")), path(QStringLiteral("keep/") + precomposed),
                                 path(QStringLiteral("kept.txt"))},
                                m_root.path() + QStringLiteral("//"));

    EXPECT_TRUE(exists(QStringLiteral("keep/") + decomposed)) << "same name in another normalisation form";
    EXPECT_FALSE(exists(QStringLiteral("keep/drop.txt")));
    EXPECT_FALSE(exists(QStringLiteral("drop")));
    EXPECT_TRUE(exists(QStringLiteral("kept.txt")));
}

TEST_F(OCUtilsFilesTest, RemoveUnfoundFilesNeverFollowsASymbolicLink)
{
    QFile outside(m_elsewhere.filePath(QStringLiteral("users-file")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    ASSERT_TRUE(QFile::link(m_elsewhere.path(), path(QStringLiteral("kept-link"))));
    ASSERT_TRUE(QFile::link(m_elsewhere.path(), path(QStringLiteral("dropped-link"))));

    // Walking into the kept link would find "users-file", which is not listed, and delete it from
    // the other folder.
    OCUtils::removeUnfoundFiles({path(QStringLiteral("kept-link"))}, m_root.path());

    EXPECT_TRUE(exists(QStringLiteral("kept-link")));
    EXPECT_FALSE(exists(QStringLiteral("dropped-link"))) << "the link itself goes";
    EXPECT_TRUE(outside.exists()) << "nothing behind a link is touched";
}

TEST_F(OCUtilsFilesTest, RemoveUnfoundFilesOfAMissingFolderDoesNothing)
{
    makeFile(QStringLiteral("a"));
    // The list of paths to keep is empty, so a clean-up that strayed to the parent folder would
    // delete "a".
    OCUtils::removeUnfoundFiles({}, path(QStringLiteral("missing")));
    EXPECT_TRUE(exists(QStringLiteral("a")));
}

TEST_F(OCUtilsFilesTest, UniqueFileNameCountsUpPastExistingNamesAndDanglingLinks)
{
    // "a.txt" and "a 1.txt" are taken, so the count goes on to 2. The number goes before the
    // extension, or at the end for a name without one, and a free name comes back unchanged.
    makeFile(QStringLiteral("a.txt"));
    makeFile(QStringLiteral("a 1.txt"));
    const QUrl folder = QUrl::fromLocalFile(m_root.path());
    EXPECT_EQ(FileManagerVelLoxUtils::uniqueFileName(QStringLiteral("a.txt"), folder).fileName(),
              QStringLiteral("a 2.txt"));
    EXPECT_EQ(FileManagerVelLoxUtils::uniqueFileName(QStringLiteral("b.txt"), folder).fileName(),
              QStringLiteral("b.txt"));

    makeFile(QStringLiteral("README"));
    EXPECT_EQ(FileManagerVelLoxUtils::uniqueFileName(QStringLiteral("README"), folder).fileName(),
              QStringLiteral("README 1"));

    // A name holding a "%1" keeps it: the number goes after it.
    makeFile(QStringLiteral("Q%1 plan.txt"));
    EXPECT_EQ(FileManagerVelLoxUtils::uniqueFileName(QStringLiteral("Q%1 plan.txt"), folder).fileName(),
              QStringLiteral("Q%1 plan 1.txt"));

    // The link's target does not exist, so a check that follows links would call "c.txt" free
    // although the name is taken.
    ASSERT_TRUE(QFile::link(m_elsewhere.filePath(QStringLiteral("nothing")), path(QStringLiteral("c.txt"))));
    EXPECT_EQ(FileManagerVelLoxUtils::uniqueFileName(QStringLiteral("c.txt"), folder).fileName(),
              QStringLiteral("c 1.txt"));
}

TEST(OCUtilsTemporaryFolders, LiveInAPrivateFolderOfTheUsersCache)
{
    const QString expected = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/VelLox/tmp");
    // Opens an existing folder to others (mode 0705), so that the call below has to tighten it to
    // 0700. If the folder is not there yet, this fails without effect and the call creates it.
    QFile::setPermissions(expected, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_EQ(OCUtils::userTemporaryFolder(), expected);
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // The process id in the name keeps processes that run at the same time apart.
    EXPECT_EQ(OCUtils::getTemporaryFolderName(),
              expected + QStringLiteral("/vellox/process_%1").arg(::getpid()));
    const QUrl first = OCUtils::uniqueTemporaryFolderURL();
    const QUrl second = OCUtils::uniqueTemporaryFolderURL();
    ASSERT_TRUE(first.isLocalFile());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.toLocalFile().startsWith(expected + u'/'));
    ASSERT_EQ(::stat(QFile::encodeName(first.toLocalFile()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Each call made a real folder in the user's cache, which nothing else in this test removes.
    QDir(first.toLocalFile()).removeRecursively();
    QDir(second.toLocalFile()).removeRecursively();
}

TEST(OCUtilsTemporaryFolders, AFileInPlaceOfTheFolderGivesNoFolder)
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    QTemporaryDir other;
    // The variable holds for the whole process, so the old value is kept and put back at the end
    // for the tests that follow.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(other.path()));
    ASSERT_TRUE(QDir().mkpath(other.filePath(QStringLiteral("VelLox"))));
    // A regular file where the folder belongs cannot be turned into one. All three functions must
    // then report that they have no folder, rather than hand out a path that cannot be used.
    QFile blocker(other.filePath(QStringLiteral("VelLox/tmp")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_EQ(OCUtils::userTemporaryFolder(), QString());
    EXPECT_EQ(OCUtils::getTemporaryFolderName(), QString());
    EXPECT_FALSE(OCUtils::uniqueTemporaryFolderURL().isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
}

TEST(OCUtilsPlaces, AddToPlacesPutsTheFolderFirstInTheBookmarksOnce)
{
    const QString bookmarks = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/gtk-3.0/bookmarks");
    QFile::remove(bookmarks);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(bookmarks).path()));
    {
        // The inner scope closes the file, so its line is on disk before addToPlaces reads it.
        QFile file(bookmarks);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("file:///home/user/Music\n");
    }
    // The missing icon does not make the call fail. The second call finds the folder already
    // listed and still reports success, but adds no line and keeps the first label, "VelLox"
    // rather than "Again". The space in the path is percent-encoded, since a plain space separates
    // the address from its label.
    EXPECT_TRUE(OCUtils::addToPlaces(QStringLiteral("/home/user/VelLox Files"), QStringLiteral("VelLox"),
                                     QStringLiteral("/nonexistent/icon.png")));
    EXPECT_TRUE(OCUtils::addToPlaces(QStringLiteral("/home/user/VelLox Files"), QStringLiteral("Again"), {}));
    QFile file(bookmarks);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray("file:///home/user/VelLox%20Files VelLox\nfile:///home/user/Music\n"));
}

TEST(OCUtilsReports, SupportedWhenTheReportRunnerLiesBesideTheExecutable)
{
    const QString runner =
        QCoreApplication::applicationDirPath() + QStringLiteral("/Reporting/vlRunReport.sh");
    // A runner left by an interrupted run would make the first check fail.
    QFile::remove(runner);
    EXPECT_FALSE(OCUtils::reportsAreSupported());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(runner).path()));
    QFile file(runner);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is empty and not made executable: its presence alone decides the answer.
    file.close();
    EXPECT_TRUE(OCUtils::reportsAreSupported());
    QDir(QFileInfo(runner).path()).removeRecursively();
}

} // namespace
} // namespace VelLox::Gui
