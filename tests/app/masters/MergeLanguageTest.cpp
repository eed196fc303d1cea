/*
 * Checks the placeholder and script language used for merging, from plain substitution up to
 * scripts read from disk. The first two tests call MergeLanguage directly with tables of input and
 * expected output. The others share a fixture that writes scripts into temporary personal and
 * shared folders and then expands a call such as {!name}. It clears the error flag before each
 * run, so hasError() speaks for the latest call alone.
 */
#include "app/masters/MergeLanguage.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

namespace VelLox::App {
namespace {

struct Expansion
{
    MergeValues values;
    const char* text;
    const char* result;
};

// The rightmost opening brace is resolved first, so {greeting_{lang}} becomes {greeting_en} and
// then Hello. If that placeholder has no value, expansion stops and what lies to its left stays
// too: {name} {other} comes back unchanged. A snippet reference replaces the whole text, and a
// result that would be empty comes back as {}.
TEST(MergeLanguageTest, ExpandsPlaceholdersFromTheRightAndStopsAtTheFirstWithoutValue)
{
    const Expansion cases[] = {
        {{{"{name}", "Smith"}}, "Dear {name},", "Dear Smith,"},
        {{{"{name}", "Smith"}}, "Dear {NAME},", "Dear Smith,"},
        {{{"{name}", "Smith"}}, "{name} {other}", "{name} {other}"},
        {{{"{lang}", "en"}, {"{greeting_en}", "Hello"}}, "{greeting_{lang}}", "Hello"},
        {{{"{me}", "{ME}"}}, "{me}", "{me}"},
        {{}, "a{}b", "ab"},
        {{}, "{}", "{}"},
        {{{"{name}", "Smith"}}, "{name} {@logo}", "@logo"},
        {{{"{a}", ""}}, "{a}", "{}"},
        {{{"{text}", "line one\nline two"}}, "<{text}>", "<line one\nline two>"},
        {{{"{outer}", "[{inner}]"}, {"{inner}", "in"}}, "{outer}", "[in]"},
        // A value that keeps making its own placeholder ends after the passes.
        {{{"{loop}", "x{loop}"}}, "{loop}", nullptr},
    };
    for (const Expansion& c : cases) {
        MergeLanguage language;
        const QString result = language.buildStringForPlaceholder(QString::fromUtf8(c.text), c.values, 0);
        // A null result marks the self-repeating case. Each pass turns {loop} into x{loop}, so the
        // number of x equals the passes made before the limit.
        if (c.result)
            EXPECT_EQ(result, QString::fromUtf8(c.result)) << c.text;
        else
            EXPECT_EQ(result.count(QLatin1Char('x')), MergeLanguage::s_maxPasses) << c.text;
        EXPECT_FALSE(language.hasError()) << c.text;
    }
}

struct Token
{
    const char* text;
    const char* terminators;
    const char* token;
    // Index just past the terminator, 0 when the text ran out without one, -1 when it ran out
    // inside a quote. In '{x}' = abc the equals sign is at index 6, which gives 7.
    int stop;
};

// Spaces before the token are dropped but those before a terminator stay, unless a closing quote
// came first. Terminators inside quotes are ordinary text, and text right after a closing quote
// joins the token: 'ab'cd gives abcd.
TEST(MergeLanguageTest, TokenizerGroupsQuotesAndEscapesAndReportsWhereItStopped)
{
    const Token cases[] = {
        {"  abc = x", "=!<>", "abc ", 7},
        {"'{x}' = abc", "=!<>", "{x}", 7},
        {"{x}= abc", "=!<>", "{x}", 4},
        {"\"a,b\",c", ",", "a,b", 6},
        {"\xE2\x80\x9C" "curly" "\xE2\x80\x9D" " more", "", "curlymore", 0},
        {"it\\'s", "", "it's", 0},
        {"'open", ",", "open", -1},
        {"'ab'cd,e", ",", "abcd", 7},
        {"", ",", "", 0},
        {",x", ",", "", 1},
    };
    for (const Token& c : cases) {
        QString token;
        EXPECT_EQ(MergeLanguage::walkString(QString::fromUtf8(c.text), &token, QString::fromUtf8(c.terminators)),
                  c.stop)
            << c.text;
        EXPECT_EQ(token, QString::fromUtf8(c.token)) << c.text;
    }
}

class MergeScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        personal = folder.path() / "personal" / "Snippets";
        shared = folder.path() / "shared" / "Snippets";
        std::filesystem::create_directories(personal);
        std::filesystem::create_directories(shared);
        language.setSnippetFolders(QString::fromStdString(personal.string()),
                                   QString::fromStdString(shared.string()));
    }
    void script(const std::string& name, const std::string& text, bool inPersonal = false)
    {
        folder.write((inPersonal ? "personal/Snippets/" : "shared/Snippets/") + name, text);
    }
    QString run(const QString& call, const MergeValues& values = {})
    {
        language.clearError();
        return language.buildStringForPlaceholder(call, values, 0);
    }

    VelLox::Test::TempDir folder;
    std::filesystem::path personal;
    std::filesystem::path shared;
    MergeLanguage language;
};

// = and != ignore letter case, == does not. > is met when the right-hand side is the larger: with
// x as 9, '{x}' > 10 gives small. Two numbers compare by value, so 10.0 equals 10. Without quotes
// around {x}, the space before = belongs to the left side, which is why {x} = abc fails for abc.
TEST_F(MergeScriptTest, ScriptLinesFollowTheTable)
{
    struct Line
    {
        const char* line;
        const char* x;
        const char* value; // nullptr: not met, the next line ("else fallthrough") is taken
    };
    // One character after else is skipped, whatever it is, so elsedone gives one. Single quotes
    // around the value are taken off, straight double quotes stay.
    const Line cases[] = {
        {"if {x} = abc then 'yes'", "abc", nullptr},
        {"if '{x}' = abc then 'yes'", "ABC", "yes"},
        {"if {x}= abc then 'yes'", "abc", "yes"},
        {"if '{x}' == abc then 'yes'", "ABC", nullptr},
        {"if '{x}' > 10 then 'small'", "9", "small"},
        {"if '{x}' > 10 then 'small'", "11", nullptr},
        {"if '{x}' >= 10 then 'small'", "10", "small"},
        {"if '{x}' < 10 then 'big'", "11", "big"},
        {"if '{x}' <= 10 then 'big'", "9", nullptr},
        {"if '{x}' != abc then 'other'", "ABC", nullptr},
        {"if '{x}' != abc then 'other'", "abd", "other"},
        {"if '{x}' = 10 then 'ten'", "10.0", "ten"},
        {"if '{x}' = 10 then 'ten'", "10a", nullptr},
        {"if '{x}' > b then 'before'", "a", "before"},
        {"if '{x}' ! b then 'never'", "a", nullptr},
        {"else 'done'", "any", "done"},
        {"else \xE2\x80\x98" "done" "\xE2\x80\x99", "any", "done"},
        {"else done", "any", "done"},
        {"else \"done\"", "any", "\"done\""},
        {"elsedone", "any", "one"},
    };
    for (const Line& c : cases) {
        // The file is rewritten for each case, so a script remembered from the previous round
        // would give a wrong answer.
        script("line.txt", std::string(c.line) + "\nelse fallthrough");
        const QString result = run("{!line}", {{"{x}", QString::fromUtf8(c.x)}});
        EXPECT_EQ(result, c.value ? QString::fromUtf8(c.value) : QStringLiteral("fallthrough")) << c.line;
        EXPECT_FALSE(language.hasError()) << c.line;
    }
}

TEST_F(MergeScriptTest, ArgumentsCountAndSubstituteInOrder)
{
    script("args.txt", "else $# [$1] [$2]\n");
    EXPECT_EQ(run("{!args(x, 'a, quoted')}"), "2 [x] [a, quoted]");
    script("ten.txt", "else $10");
    // A single digit is read after the dollar sign: $10 is $1 followed by a literal 0, not the
    // tenth argument j.
    EXPECT_EQ(run("{!ten(a,b,c,d,e,f,g,h,i,j)}"), "a0");
    script("none.txt", "else [$#]");
    EXPECT_EQ(run("{!none}"), "[0]");
    // An unclosed quote keeps what was read.
    EXPECT_EQ(run("{!args(x, 'open)}"), "2 [x] [open]");
}

// The chosen value goes back into the surrounding text and is expanded there, so {name} still
// becomes Ann.
TEST_F(MergeScriptTest, ResultsAreExpandedByTheCaller)
{
    script("greet.txt", "if '{lang}' = de then 'Hallo {name}'\nelse 'Hello {name}'");
    EXPECT_EQ(run("<{!greet}>", {{"{lang}", "DE"}, {"{name}", "Ann"}}), "<Hallo Ann>");
    EXPECT_EQ(run("<{!greet}>", {{"{lang}", "en"}, {"{name}", "Ann"}}), "<Hello Ann>");
}

TEST_F(MergeScriptTest, QuotedValuesSpanLinesAndCrLfFilesReadAlike)
{
    script("multi.txt", "if 1 = 1 then 'first\r\nsecond\r\nthird' \r\nelse 'no'\r\n");
    EXPECT_EQ(run("{!multi}"), "first\nsecond\nthird");
    // An unmet line must be skipped up to its closing quote, not its line end; otherwise b' would
    // be read as a script line and raise an error.
    script("after.txt", "if 1 = 2 then 'a\nb'\nelse 'after'");
    EXPECT_EQ(run("{!after}"), "after");
    script("open.txt", "if 1 = 1 then 'never closed\nmore");
    EXPECT_EQ(run("{!open}"), "never closed\nmore");
}

// An error text replaces the whole result, not just the placeholder: x{!missing}y loses its x and
// y.
TEST_F(MergeScriptTest, ErrorsSetTheFlagAndGiveTheirText)
{
    struct Failure
    {
        const char* file;
        const char* call;
        const char* result;
    };
    const Failure cases[] = {
        {nullptr, "x{!missing}y", "Unable to find:  missing"},
        {"when 1 = 1 then 'x'", "{!bad}", "ScriptLine is not if or else:  when 1 = 1 then 'x'"},
        // Conditions all fail and the file ends with a line end: the empty last line is reached.
        {"if 1 = 2 then 'x'\n", "{!bad}", "ScriptLine is not if or else:  "},
        {"if 1 2 then 'x'\nelse 'y'", "{!bad}", "ScriptLine is not if or else:  if 1 2 then 'x'"},
        {"if 1 = 1 'x'\nelse 'y'", "{!bad}", "ScriptLine is not if or else:  if 1 = 1 'x'"},
        {"if '1 = 1 then 'x'\nelse 'y'", "{!bad}", "ScriptLine is not if or else:  if '1 = 1 then 'x'"},
    };
    for (const Failure& c : cases) {
        if (c.file)
            script("bad.txt", c.file);
        EXPECT_EQ(run(QString::fromUtf8(c.call)), QString::fromUtf8(c.result)) << c.call;
        EXPECT_TRUE(language.hasError()) << c.call;
    }
    // A script in another encoding is refused, not read with its letters replaced; a leading mark is no text.
    script("latin.txt", "else 'Gr\374\337e'");
    EXPECT_EQ(run("{!latin}"), "Unable to read:  latin is not UTF-8 text");
    EXPECT_TRUE(language.hasError());
    script("marked.txt", "\357\273\277else 'Gr\303\274\303\237e'");
    EXPECT_EQ(run("{!marked}"), QString::fromUtf8("Gr\303\274\303\237e"));
    EXPECT_FALSE(language.hasError());
    // No line end follows the only line, so there is no empty last line to reject. The unmet
    // condition gives an empty value, shown as {}, and no error.
    script("empty.txt", "if 1 = 2 then 'x'");
    EXPECT_EQ(run("{!empty}"), "{}");
    EXPECT_FALSE(language.hasError());
}

// Testing the condition runs the script again before either line can give a value, so only the
// nesting limit ends it.
TEST_F(MergeScriptTest, SelfCallingScriptEndsWithAnError)
{
    script("self.txt", "if '{!self}' = x then 'x'\nelse 'y'");
    const QString result = run("{!self}");
    EXPECT_TRUE(language.hasError());
    EXPECT_TRUE(result.startsWith("Scripts nested too deep:")) << result.toStdString();
}

TEST_F(MergeScriptTest, PersonalSnippetsComeFirstAndNamesStayInsideTheirFolder)
{
    script("sig.txt", "else 'shared'");
    EXPECT_EQ(run("{!sig}"), "shared");
    script("sig.txt", "else 'mine'", true);
    EXPECT_EQ(run("{!sig}"), "mine");
    script("exact", "else 'exact'");
    EXPECT_EQ(run("{!exact}"), "exact");

    // Two levels above shared/Snippets is the temporary root, so ../../secret names a file that
    // exists. It is refused for where it lies, not for being absent.
    folder.write("secret.txt", "else 'outside'");
    EXPECT_EQ(run("{!../../secret}"), "Unable to find:  ../../secret");
    // This name has no .. in it; the file is ruled out because the link leads outside the snippet
    // folder.
    std::filesystem::create_symlink(folder.path() / "secret.txt", shared / "link.txt");
    EXPECT_EQ(run("{!link}"), "Unable to find:  link");

    folder.write("shared/Snippets/logo.docx", "zip");
    folder.write("personal/Snippets/logo.docx", "zip");
    folder.write("outside.docx", "zip");
    EXPECT_EQ(language.getSnippetFile("logo"), QString::fromStdString((personal / "logo.docx").string()));
    EXPECT_TRUE(language.getSnippetFile("../../outside").isEmpty());
    EXPECT_TRUE(language.getSnippetFile("nothing").isEmpty());
    EXPECT_TRUE(language.getSnippetFile("").isEmpty());
}

} // namespace
} // namespace VelLox::App
