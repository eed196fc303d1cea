/*
 * Checks which comparer a path gets from the stored preferences, and what a comparison then runs,
 * reports or asks. Tests write the preferences with configure and call the static functions of
 * CompareScripter, which read the same store because the fixture installs it in
 * PreferenceController. Processes and alerts come from the services passed in: recorded ones by
 * default, or a real process launcher where starting and exiting matter. The outcome reaches a
 * callback, which may run only after events have been served, so it is kept in an optional that
 * tells "not yet" from false.
 */
#include "app/history/CompareScripter.h"

#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "platform/QtProcesses.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingProcesses.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

#include <filesystem>
#include <optional>

namespace VelLox::App {
namespace {

using Gui::PreferenceController;

class CompareScripterTest : public ::testing::Test
{
protected:
    // The store is handed over as a bare pointer to static state. The services member is built
    // before this body and destroyed after the destructor's, so the pointer stays valid between
    // the two, and the reset keeps it from outliving the store.
    CompareScripterTest() { PreferenceController::setDefaults(&services.userDefaults()); }
    ~CompareScripterTest() override { PreferenceController::setDefaults(nullptr); }

    // Word is never detected here: a stored document comparer of 1 (automatic) finds the external tool
    // when its program is installed.
    void configure(qint64 document, qint64 alternative, const QString& types, const QString& tool = "meld")
    {
        auto& store = services.userDefaults();
        // All four keys are written on each call, so a case in a loop inherits nothing from the
        // one before.
        store.setValue("DocumentComparer", document);
        store.setValue("Alt1Comparer", alternative);
        store.setValue("FileTypeComparer", types);
        store.setValue("ExternalComparerPath", tool);
    }

    VelLox::Test::TestServices services;
};

TEST_F(CompareScripterTest, ComparersFollowThePreferences)
{
    struct Case
    {
        const char* name;
        qint64 document;
        qint64 alternative;
        const char* types;
        const char* path;
        qint64 asDoc;
        qint64 asAlt1;
    };
    // The code 101 stands for the external tool and 0 for no comparer. Plan.DOCX counts as a Word
    // document in spite of its capitals, and blanks around the entries of " TXT, md " are ignored,
    // so notes.md gets 101. The stored 1 is resolved before it is returned: the last case expects
    // 101, not 1.
    const Case cases[] = {
        {"nothing configured", 0, 0, "", "/a/Plan.docx", 0, 0},
        {"document comparer for .docx", 101, 0, "", "/a/Plan.DOCX", 101, 0},
        {"document comparer not for .txt", 101, 0, "", "/a/plan.txt", 0, 0},
        {"empty type list takes every type", 0, 101, "", "/a/plan.txt", 0, 101},
        {"type list with blanks and capitals", 0, 101, " TXT, md ", "/a/notes.md", 0, 101},
        {"type not listed", 0, 101, "txt,md", "/a/plan.pdf", 0, 0},
        {"automatic finds the installed tool", 1, 0, "", "/a/Plan.doc", 101, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.document, c.alternative, c.types);
        EXPECT_EQ(CompareScripter::compareAsDoc(c.path), c.asDoc);
        EXPECT_EQ(CompareScripter::compareAsAlt1(c.path), c.asAlt1);
        // The reason is empty exactly when at least one of the two comparers applies.
        EXPECT_EQ(CompareScripter::canBeCompareTarget(c.path).isEmpty(), c.asDoc != 0 || c.asAlt1 != 0);
    }
    configure(0, 0, "");
    EXPECT_EQ(CompareScripter::canBeCompareTarget("/a/plan.txt"), "Not supported");
}

// Nothing chosen: there is no alternative comparer, so only Word documents compare, through the installed
// tool; other types, whose type list is empty, are not offered.
TEST_F(CompareScripterTest, DefaultsCompareOnlyWordDocuments)
{
    EXPECT_EQ(PreferenceController::alt1Comparer(), 0);
    EXPECT_EQ(CompareScripter::compareAsAlt1("/a/plan.txt"), 0);
    EXPECT_EQ(CompareScripter::canBeCompareTarget("/a/plan.txt"), "Not supported");
    EXPECT_EQ(CompareScripter::canBeCompareTarget("/a/photo.png"), "Not supported");
    if (PreferenceController::comparisonToolInstalled())
        EXPECT_EQ(CompareScripter::canBeCompareTarget("/a/plan.docx"), "");
}

// A comparison tool that cannot be run is shown in an alert that names it and why; nothing is left waiting.
TEST_F(CompareScripterTest, ToolThatDoesNotStartIsShown)
{
    Platform::QtProcesses processes;
    Platform::Services real = services.services();
    // Only the process launcher in this copy is real. Alerts still go to the scripted ones, so the
    // loop can answer and read them.
    real.processes = &processes;
    struct Case
    {
        const char* tool;
        const char* says;
    };
    for (const Case c :
         {Case{"/nonexistent/vellox-comparer", "\"/nonexistent/vellox-comparer\" did not start"},
          Case{"", "No comparison tool is set."}}) {
        SCOPED_TRACE(c.tool);
        configure(101, 0, "", c.tool); // the document comparer set to the tool by hand
        services.alerts().answer({});
        std::optional<bool> ran;
        CompareScripter::compareFile1(real, "/a/one.docx", "/a/two.docx", "V1", [&](bool ok) { ran = ok; });
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ran.has_value(); }));
        EXPECT_FALSE(*ran);
        ASSERT_FALSE(services.alerts().requests().empty());
        // Requests pile up over the two cases, so the newest one belongs to this case.
        const auto& shown = services.alerts().requests().back();
        EXPECT_EQ(shown.title, "The comparison tool could not be started");
        EXPECT_TRUE(shown.message.startsWith(c.says)) << shown.message.toStdString();
        EXPECT_TRUE(services.alerts().allAnswered());
    }
}

TEST_F(CompareScripterTest, ExternalToolGetsTheTwoPathsAsItsOnlyArguments)
{
    // Only the alternative comparer is set, so there is nothing to choose between. The second path
    // holds a space but must arrive as one list entry, and the label "V1" must not be passed on.
    configure(0, 101, "");
    std::optional<bool> ran;
    CompareScripter::compareFile1(services.services(), "/a/one.txt", "/b/two words.txt", "V1",
                                  [&](bool ok) { ran = ok; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ran.has_value(); }));
    EXPECT_TRUE(*ran);
    const auto calls = services.processes().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request.program, "meld");
    EXPECT_EQ(calls[0].request.arguments, QStringList({"/a/one.txt", "/b/two words.txt"}));
}

TEST_F(CompareScripterTest, WordComparerIsNotAvailableAndNothingRuns)
{
    configure(12, 0, ""); // a Word code stored as the document comparer
    services.alerts().answer({});
    std::optional<bool> ran;
    CompareScripter::compareFile1(services.services(), "/a/one.docx", "/a/two.docx", "V1",
                                  [&](bool ok) { ran = ok; });
    // No wait here: the refusal is reported before compareFile1 returns.
    ASSERT_TRUE(ran.has_value());
    EXPECT_FALSE(*ran);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].message, "not available");
    EXPECT_TRUE(services.processes().calls().empty());
}

TEST_F(CompareScripterTest, MultipleComparersAskWhichOne)
{
    struct Case
    {
        int button;
        bool toolRuns;
        bool alerted; // the Word comparer's "not available"
    };
    // Both comparers take a .docx here, so each run starts with a question. Button 0 picks the
    // Word comparer, which then refuses; 1 cancels; 2 runs the tool. Cancelling reports false just
    // as the refusal does.
    for (const Case c : {Case{0, false, true}, Case{1, false, false}, Case{2, true, false}}) {
        SCOPED_TRACE(c.button);
        // Calls are cleared so that the count below is this case's own. Alert requests are kept,
        // which is why entry 0 after the loop is the first case's question.
        services.processes().clearCalls();
        configure(12, 101, "docx");
        services.alerts().answer(Platform::AlertAnswer{c.button, false, {}});
        if (c.alerted)
            services.alerts().answer({});
        std::optional<bool> ran;
        CompareScripter::compareFile1(services.services(), "/a/one.docx", "/a/two.docx", "V1",
                                      [&](bool ok) { ran = ok; });
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ran.has_value(); }));
        EXPECT_EQ(*ran, c.toolRuns);
        EXPECT_EQ(services.processes().calls().size(), c.toolRuns ? 1u : 0u);
        EXPECT_TRUE(services.alerts().allAnswered());
    }
    ASSERT_GE(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "Multiple Comparers are Available");
    EXPECT_EQ(services.alerts().requests()[0].buttons,
              QStringList({"Microsoft Word", "Cancel", "Kaleidoscope"}));
}

// The real tool run: a stub comparer records its arguments and whether it saw the files, and stays open a
// while; the event loop keeps serving (a timer fires) until it has exited.
TEST_F(CompareScripterTest, RealToolRunsWithoutAShellAndCompletesWhenItExits)
{
    VelLox::Test::TempDir dir("vellox-compare");
    const auto record = dir.path() / "arguments.txt";
    // For each argument the stub writes the path, a bar, and seen or missing. The sleep comes
    // after the record is written and holds the process open for 0.3 seconds.
    const auto tool = dir.write("tool.sh", "#!/bin/sh\n"
                                           "for a in \"$@\"; do printf '%s|' \"$a\"; test -f \"$a\" && printf 'seen\\n' "
                                           "|| printf 'missing\\n'; done > \"" +
                                               record.string() +
                                               "\"\nsleep 0.3\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    // A shell would expand the backquotes and $HOME and take the quotes apart, so the record
    // matches only if the paths reach the tool untouched.
    const auto first = dir.write("one `id` $HOME.txt", "a");
    const auto second = dir.write("two \"quoted\" 'words'.txt", "b");

    Platform::QtProcesses processes;
    Platform::Services real = services.services();
    real.processes = &processes;
    configure(0, 101, "", QString::fromStdString(tool.string()));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    std::optional<bool> ran;
    CompareScripter::compareFile1(real, QString::fromStdString(first.string()),
                                  QString::fromStdString(second.string()), "V1", [&](bool ok) { ran = ok; });
    EXPECT_FALSE(ran.has_value()); // the tool is still open
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ran.has_value(); }));
    EXPECT_TRUE(*ran);
    // At 20 ms a tick, the 0.3 seconds of sleep leave room for about 15 ticks. Five is a loose
    // lower bound for a slow machine, while a blocking wait would leave the count near zero.
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(VelLox::Test::readFile(record), first.string() + "|seen\n" + second.string() + "|seen\n");
}

} // namespace
} // namespace VelLox::App
