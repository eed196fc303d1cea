/*
 * Points logger keys at files in a temporary folder, sends messages through
 * StaticLog::writeMessage and compares the text that reaches the file. A line passes a threshold
 * and is given its leading parts before it is written, so expected strings show both what was kept
 * and how it was laid out. The loggers are shared by the whole process, which is why the fixture
 * puts the "default" key back around each test. Files are read back while their loggers are still
 * configured, so a line has to be on disk once the call that wrote it returns.
 */
#include "common/Logger.h"

#include "support/TempDir.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace VelLox {
namespace {

// Checks only the shape of a timestamp, to the second and ending in Z, so no test depends on the
// clock.
constexpr const char* kTime = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)";

// Splits a file at its newlines. A final newline adds no empty element, so "a\nb\n" gives two
// entries, and an empty file gives an empty vector.
std::vector<std::string> lines(const std::filesystem::path& file)
{
    std::istringstream in(VelLox::Test::readFile(file));
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The logger is process-wide: every test starts and ends with "default" on standard error at DEBUG and
// uses keys and files of its own.
class LoggerTest : public testing::Test
{
protected:
    void SetUp() override { resetDefault(); }
    void TearDown() override { resetDefault(); }
    // Replaces whatever logger "default" has, with the global log mutex held around addLog. No
    // other key is put back here, so a key configured in one test must not be relied on in
    // another.
    static void resetDefault()
    {
        std::lock_guard lock(LogPImpl::s_globalLogMutex);
        LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::make_unique<CerrLogger>(ILogger::DEBUG));
    }
    std::string file(const std::string& name) const { return (m_dir.path() / name).string(); }

    VelLox::Test::TempDir m_dir{"logger"};
};

TEST_F(LoggerTest, DefaultKeyWritesToStandardErrorUntilAFileIsSet)
{
    // Capture has to start before the write, and fetching the text ends it. The regex must match
    // the whole captured text, so a second line would fail the test as well.
    testing::internal::CaptureStderr();
    StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, "hello", ILogger::INFO);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(boost::regex_match(err, boost::regex(std::string(kTime) + ": default: INFO: hello\n")))
        << err;
    EXPECT_EQ(StaticLog::getLogFileName(StaticLog::LOGKEY_DEFAULT), "");
}

TEST_F(LoggerTest, FileLineHoldsTimeKeyLevelAndMessage)
{
    StaticLog::setLogFile(StaticLog::LOGKEY_DEFAULT, file("all.log"), true, ILogger::FIELD_ALL,
                          ILogger::DEBUG);
    StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, "first line", ILogger::WARNING);
    const auto written = lines(file("all.log"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(
        boost::regex_match(written[0], boost::regex(std::string(kTime) + ": default: WARNING: first line")))
        << written[0];
}

TEST_F(LoggerTest, LineFieldsChooseTheLeadingParts)
{
    // Field flags combine with a bitwise or, and the key comes before the level whatever order the
    // flags are given in. With no flags the message stands alone, without a separator.
    const std::pair<unsigned, std::string> cases[] = {
        {0, "msg"},
        {ILogger::FIELD_KEY, "k: msg"},
        {ILogger::FIELD_LEVEL, "ERROR: msg"},
        {ILogger::FIELD_KEY | ILogger::FIELD_LEVEL, "k: ERROR: msg"},
    };
    int n = 0;
    for (const auto& [fields, expected] : cases) {
        const std::string name = file("fields" + std::to_string(n++) + ".log");
        // Each round configures the same key again with a new file, so the new fields and
        // destination must replace those of the round before.
        StaticLog::setLogFile("k", name, true, static_cast<ILogger::LogFields>(fields), ILogger::DEBUG);
        StaticLog::writeMessage("k", "msg", ILogger::ERROR);
        EXPECT_EQ(VelLox::Test::readFile(name), expected + "\n") << fields;
    }
    StaticLog::setLogFile("k", file("time.log"), true, ILogger::FIELD_TIME, ILogger::DEBUG);
    StaticLog::writeMessage("k", "msg", ILogger::ERROR);
    const auto written = lines(file("time.log"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(boost::regex_match(written[0], boost::regex(std::string(kTime) + ": msg"))) << written[0];
}

TEST_F(LoggerTest, ThresholdDropsMoreDetailedLevels)
{
    StaticLog::setLogFile("levels", file("levels.log"), true, ILogger::FIELD_LEVEL, ILogger::DEBUG);
    // Larger level values mean more detail. NOTICE is 5, so levels 0 to 5 pass while INFO (6) and
    // DEBUG (9) are dropped, although the file was set up with DEBUG.
    StaticLog::setThreshold("levels", ILogger::NOTICE);
    for (const auto level : {ILogger::FATAL_ERROR, ILogger::ERROR, ILogger::WARNING, ILogger::NOTICE,
                             ILogger::INFO, ILogger::DEBUG})
        StaticLog::writeMessage("levels", "m", level);
    const std::vector<std::string> expected{"FATAL_ERROR: m", "ERROR: m", "WARNING: m", "NOTICE: m"};
    EXPECT_EQ(lines(file("levels.log")), expected);
}

TEST_F(LoggerTest, NoLogThresholdSilencesAndNoLogMessagesAreNeverWritten)
{
    // NO_LOG is -1, below FATAL_ERROR at 0, so as a threshold it holds back even the gravest
    // message.
    StaticLog::setLogFile("quiet", file("quiet.log"), true, ILogger::FIELD_LEVEL, ILogger::NO_LOG);
    StaticLog::writeMessage("quiet", "m", ILogger::FATAL_ERROR);
    StaticLog::setThreshold("quiet", ILogger::DEBUG);
    // As a message level, NO_LOG would pass a plain comparison, since -1 is below DEBUG's 9. It
    // has to be dropped for its own sake.
    StaticLog::writeMessage("quiet", "m", ILogger::NO_LOG);
    StaticLog::writeMessage("quiet", "m", ILogger::DEBUG);
    EXPECT_EQ(lines(file("quiet.log")), std::vector<std::string>{"DEBUG: m"});
}

TEST_F(LoggerTest, UnconfiguredKeyChainsToDefaultWithItsOwnThresholdOnly)
{
    StaticLog::setLogFile(StaticLog::LOGKEY_DEFAULT, file("chain.log"), true,
                          static_cast<ILogger::LogFields>(ILogger::FIELD_KEY | ILogger::FIELD_LEVEL),
                          ILogger::ERROR);
    // The default key's ERROR threshold does not apply to lines passed on from another key: this
    // DEBUG line is written, while the same level sent directly to "default" is dropped.
    StaticLog::writeMessage("never-configured", "detail", ILogger::DEBUG);
    StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, "dropped", ILogger::DEBUG);
    // Setting a threshold alone gives the key no file. Its lines still go to the default's file,
    // filtered by WARNING: INFO is dropped, and WARNING is kept although the default stops at
    // ERROR.
    StaticLog::setThreshold("quieter", ILogger::WARNING);
    StaticLog::writeMessage("quieter", "dropped too", ILogger::INFO);
    StaticLog::writeMessage("quieter", "kept", ILogger::WARNING);
    const std::vector<std::string> expected{"never-configured: DEBUG: detail", "quieter: WARNING: kept"};
    EXPECT_EQ(lines(file("chain.log")), expected);
    EXPECT_EQ(StaticLog::getLogFileName("never-configured"), "");
    EXPECT_EQ(StaticLog::getLogFileName(StaticLog::LOGKEY_DEFAULT), file("chain.log"));
}

TEST_F(LoggerTest, PatternPlaceholderBecomesTheTimeOfTheCall)
{
    StaticLog::setLogFile("stamped", file("run-%d.log"), true, ILogger::FIELD_LEVEL, ILogger::DEBUG);
    // The name is read before the first write and the file is then found under it, so the
    // placeholder is filled in once, when the key is configured.
    const std::string name = StaticLog::getLogFileName("stamped");
    EXPECT_TRUE(boost::regex_match(name, boost::regex(".*/run-" + std::string(kTime) + "\\.log"))) << name;
    StaticLog::writeMessage("stamped", "m", ILogger::INFO);
    EXPECT_TRUE(std::filesystem::exists(name));

    StaticLog::setLogFile("plain", file("plain.log"), true, ILogger::FIELD_LEVEL, ILogger::DEBUG);
    EXPECT_EQ(StaticLog::getLogFileName("plain"), file("plain.log"));
}

TEST_F(LoggerTest, LoggersOfOneFileShareTheFirstStreamAndItsMode)
{
    m_dir.write("shared.log", "earlier run\n");
    // Opened for appending, so the line already in the file must survive both set-ups.
    StaticLog::setLogFile("one", file("shared.log"), false, ILogger::FIELD_KEY, ILogger::DEBUG);
    // Truncation is the first logger's choice: the second one shares its open stream.
    StaticLog::setLogFile("two", file("shared.log"), true, ILogger::FIELD_KEY, ILogger::DEBUG);
    StaticLog::writeMessage("one", "a", ILogger::INFO);
    StaticLog::writeMessage("two", "b", ILogger::INFO);
    StaticLog::writeMessage("one", "c", ILogger::INFO);
    const std::vector<std::string> expected{"earlier run", "one: a", "two: b", "one: c"};
    EXPECT_EQ(lines(file("shared.log")), expected);
}

TEST_F(LoggerTest, DeletedOrMovedLogFileIsCreatedAfresh)
{
    StaticLog::setLogFile("gone", file("gone.log"), true, ILogger::FIELD_LEVEL, ILogger::DEBUG);
    StaticLog::writeMessage("gone", "before", ILogger::INFO);
    // On POSIX systems an open stream can go on writing to a deleted file, where the lines would
    // be lost. The logger has to notice that the path is gone and open it again.
    std::filesystem::remove(file("gone.log"));
    StaticLog::writeMessage("gone", "after delete", ILogger::INFO);
    EXPECT_EQ(lines(file("gone.log")), std::vector<std::string>{"INFO: after delete"});

    // An open stream follows a renamed file, so without a new check of the path this line would
    // land in rotated.log.
    std::filesystem::rename(file("gone.log"), file("rotated.log"));
    StaticLog::writeMessage("gone", "after move", ILogger::INFO);
    EXPECT_EQ(lines(file("gone.log")), std::vector<std::string>{"INFO: after move"});
    EXPECT_EQ(lines(file("rotated.log")), std::vector<std::string>{"INFO: after delete"});
}

TEST_F(LoggerTest, UnwritableLogFileLosesLinesWithoutError)
{
    const std::string name = file("no-such-folder/x.log");
    StaticLog::setLogFile("lost", name, true, ILogger::FIELD_LEVEL, ILogger::DEBUG);
    // The line is dropped, not kept for later: the final check finds only "found" in the file.
    EXPECT_NO_THROW(StaticLog::writeMessage("lost", "nowhere to go", ILogger::ERROR));
    EXPECT_FALSE(std::filesystem::exists(name));
    // Once the folder exists the next line opens the file.
    std::filesystem::create_directories(m_dir.path() / "no-such-folder");
    StaticLog::writeMessage("lost", "found", ILogger::ERROR);
    EXPECT_EQ(lines(name), std::vector<std::string>{"ERROR: found"});
}

TEST_F(LoggerTest, FormattedHelpersWriteToDefaultAtTheirLevels)
{
    StaticLog::setLogFile(StaticLog::LOGKEY_DEFAULT, file("fmt.log"), true,
                          static_cast<ILogger::LogFields>(ILogger::FIELD_KEY | ILogger::FIELD_LEVEL),
                          ILogger::DEBUG);
    LogServerFmtError("status {} for {}", 404, "/a b");
    LogServerFmtWarning("{}", "w");
    // Right-aligned to width three, 7 becomes two spaces and the digit, which explains the three
    // spaces after "INFO:" below.
    LogServerFmtInfo("{:>3}", 7);
    LogServerFmtDebug("no arguments");
    const std::vector<std::string> expected{"default: ERROR: status 404 for /a b", "default: WARNING: w",
                                            "default: INFO:   7", "default: DEBUG: no arguments"};
    EXPECT_EQ(lines(file("fmt.log")), expected);
}

TEST_F(LoggerTest, LinesFromManyThreadsNeverInterleave)
{
    StaticLog::setLogFile("threads", file("threads.log"), true, ILogger::FIELD_KEY, ILogger::DEBUG);
    // Four threads with 200 lines each make 800 lines. The 64 trailing characters lengthen each
    // line, so that mixed writes would break the pattern.
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                StaticLog::writeMessage("threads",
                                        fmt::format("thread {} line {} {}", t, i, std::string(64, 'x')),
                                        ILogger::INFO);
        });
    for (auto& thread : threads)
        thread.join();
    const auto written = lines(file("threads.log"));
    ASSERT_EQ(written.size(), static_cast<std::size_t>(kThreads * kLines));
    // Thread and line number make each message unique, so 800 distinct lines prove that none was
    // written twice in place of a lost one.
    std::set<std::string> distinct;
    for (const auto& line : written) {
        EXPECT_TRUE(boost::regex_match(line, boost::regex("threads: thread \\d line \\d+ x{64}"))) << line;
        distinct.insert(line);
    }
    EXPECT_EQ(distinct.size(), written.size());
}

TEST(LogLevelTest, NamesOfLevels)
{
    // The level values have gaps: 3, 4, 7 and 8 lie between named levels and 10 lies past the
    // last, and these must give "UNKNOWN" rather than a neighbour's name.
    const std::pair<int, const char*> cases[] = {
        {-1, "NO_LOG"}, {0, "FATAL_ERROR"}, {1, "ERROR"},   {2, "WARNING"}, {3, "UNKNOWN"}, {4, "UNKNOWN"},
        {5, "NOTICE"},  {6, "INFO"},        {7, "UNKNOWN"}, {8, "UNKNOWN"}, {9, "DEBUG"},   {10, "UNKNOWN"},
    };
    for (const auto& [value, name] : cases)
        EXPECT_STREQ(ILogger::getLogLevelString(static_cast<ILogger::LogLevel>(value)), name) << value;
}

} // namespace
} // namespace VelLox
