/*
 * Checks how a message travels from the interface's logging calls to the core log and to one of
 * two echoes. The level preference, read from the test's own user defaults, decides whether a
 * message is written at all and whether it takes the plain form, echoed to the system log, or the
 * verbose form with its source path, echoed to standard error. The fixture installs those defaults
 * and a LogCapture, and the tests compare what was recorded.
 */
#include "guilib/bridge/NorvikLog.h"

#include "LogCapture.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/TestServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace VelLox::Gui {
namespace {

class NorvikLogTest : public testing::Test
{
protected:
    // The controller holds a bare pointer to the defaults inside `services`. The destructor's body
    // runs before the members are destroyed, so the pointer is cleared while its target still
    // exists.
    NorvikLogTest() { PreferenceController::setDefaults(&services.userDefaults()); }
    ~NorvikLogTest() override { PreferenceController::setDefaults(nullptr); }

    void setLogging(int level) { services.userDefaults().setValue(VelLoxKey_Logging, level); }

    VelLox::Test::TestServices services;
    VelLox::Test::LogCapture capture;
};

TEST(NorvikLogLevelMap, MapsInterfaceLevelsToCoreLevels)
{
    // Levels 0 and 10 have no counterpart in the core log and fall back to INFO.
    const struct
    {
        LogLevel level;
        ILogger::LogLevel core;
    } cases[] = {
        {1, ILogger::DEBUG},  {3, ILogger::DEBUG},       {4, ILogger::INFO}, {5, ILogger::INFO},
        {7, ILogger::NOTICE}, {9, ILogger::FATAL_ERROR}, {0, ILogger::INFO}, {10, ILogger::INFO},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iloggerLogLevel(c.level), c.core) << "level " << c.level;
}

TEST_F(NorvikLogTest, MessageAtTheThresholdIsWrittenOneBelowIsNot)
{
    setLogging(7);
    NorvikLog(7, "kept {}", 7);
    NorvikLog(6, "dropped {}", 6);
    ASSERT_EQ(capture.core().size(), 1u);
    EXPECT_EQ(capture.core()[0].text, "kept 7");
    EXPECT_EQ(capture.core()[0].level, ILogger::NOTICE);
    ASSERT_EQ(capture.systemLog().size(), 1u);
    EXPECT_EQ(capture.systemLog()[0].text, "kept 7");
    EXPECT_EQ(capture.systemLog()[0].level, 7);
    EXPECT_TRUE(capture.standardError().empty());
}

TEST_F(NorvikLogTest, DefaultThresholdIsInformation)
{
    NorvikLog(5, "information");
    NorvikLog(3, "detail");
    ASSERT_EQ(capture.core().size(), 1u);
    EXPECT_EQ(capture.core()[0].text, "information");
}

TEST_F(NorvikLogTest, VerboseModeWritesPathAndLineAndEchoesToStandardError)
{
    setLogging(1);
    // The path is cut after "/src/", leaving "guilib/y/Z.cpp". The core line joins path and line
    // number with a dot, the echo with a colon and a time stamp in front.
    _NorvikLog("/build/x/src/guilib/y/Z.cpp", 149, 3, "a {} message", QStringLiteral("détail"));
    ASSERT_EQ(capture.core().size(), 1u);
    EXPECT_EQ(capture.core()[0].text, "guilib/y/Z.cpp.149: a détail message");
    EXPECT_EQ(capture.core()[0].level, ILogger::DEBUG);
    ASSERT_EQ(capture.standardError().size(), 1u);
    EXPECT_TRUE(std::regex_match(capture.standardError()[0],
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} guilib/y/Z\.cpp:149 )"
                                            R"(a détail message\n)")))
        << capture.standardError()[0];
    EXPECT_TRUE(capture.systemLog().empty());
}

TEST_F(NorvikLogTest, VerboseEchoEndsInExactlyOneLineFeed)
{
    // Level 0 is verbose as well. The message brings its own line feed, so the echo must not add a
    // second.
    setLogging(0);
    _NorvikLog("/src/a.cpp", 1, 5, "with line feed\n");
    ASSERT_EQ(capture.standardError().size(), 1u);
    EXPECT_THAT(capture.standardError()[0], testing::EndsWith(" a.cpp:1 with line feed\n"));
}

TEST_F(NorvikLogTest, SourcePathIsCutThroughTheFirstSrcFolderOnly)
{
    setLogging(1);
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a/src/b/src/c", "b/src/c.1: m"},
        {"/no/source/folder.cpp", "/no/source/folder.cpp.1: m"},
        {"relative/src/x.cpp", "x.cpp.1: m"},
    };
    for (const auto& c : cases)
        _NorvikLog(c.path, 1, 5, "m");
    const auto lines = capture.core();
    // The loop below indexes `cases` by recorded line, so a differing count has to stop the test
    // first.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].text, cases[i].expected);
}

TEST_F(NorvikLogTest, UpdateLogLevelSetsTheCoreThresholdFromThePreference)
{
    setLogging(7);
    updateLogLevel();
    NorvikLog(9, "error");
    NorvikLog(7, "warning");
    // Without another updateLogLevel() the core threshold stays where preference 7 put it, at
    // NOTICE. The level 3 message now passes the interface filter but maps to DEBUG, so the core
    // log drops it.
    setLogging(3);
    NorvikLog(3, "detail passes the interface filter, not the core threshold");
    std::vector<std::string> texts;
    for (const auto& line : capture.core())
        texts.push_back(line.text);
    EXPECT_THAT(texts, testing::ElementsAre("error", "warning"));
}

TEST_F(NorvikLogTest, LogArrayAndDictionaryWriteACountThenEachEntryAtDetailLevel)
{
    setLogging(3);
    logArray({QStringLiteral("a"), 2}, QStringLiteral("list"));
    logDictionary({{QStringLiteral("k"), QStringLiteral("v")}}, QStringLiteral("map"));
    std::vector<std::string> texts;
    for (const auto& line : capture.core())
        texts.push_back(line.text);
    EXPECT_THAT(texts, testing::ElementsAre("list: 2 items", "list: item: a", "list: item: 2", "map: 1 items",
                                            "map: k=v"));
}

TEST_F(NorvikLogTest, WorkerThreadsLogWhileThePreferenceChanges)
{
    constexpr int kMessages = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < kMessages; ++i)
                NorvikLog(9, "worker {} message {}", t, i);
        });
    }
    // The preference flips between verbose (1) and plain (5). Level 9 passes both, so each message
    // reaches the core log and exactly one echo, whichever setting its thread reads: 3 times 200
    // gives 600 in either sum.
    for (int i = 0; i < 50; ++i)
        setLogging(i % 2 ? 1 : 5);
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(capture.core().size(), 3u * kMessages);
    EXPECT_EQ(capture.standardError().size() + capture.systemLog().size(), 3u * kMessages);
}

} // namespace
} // namespace VelLox::Gui
