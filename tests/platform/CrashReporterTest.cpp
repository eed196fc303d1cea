/*
 * Each parameterised case makes a child process die of one signal, then reads the report through a
 * second CrashReporter on the same folder, as the next program run would. The folder is what links
 * the two, so the details the test checks must have come through the file. The remaining tests
 * cover a child that ends normally, a reporter enabled inside the test process, and the default
 * folder.
 */
#include "platform/CrashReporter.h"

#include "qtsupport/CrashingChild.h"
#include "support/TempDir.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace VelLox::Platform {
namespace {

struct CrashCase
{
    const char* kind;
    int signal;
    const char* name;
};

class CrashReports : public testing::TestWithParam<CrashCase>
{
protected:
    VelLox::Test::TempDir m_folder;
};

// The child dies of the signal itself (raised again after the report), and the next run finds a private
// report holding signal, time, version, backtrace and memory map, which it can read and purge.
TEST_P(CrashReports, CrashLeavesAReportForTheNextRun)
{
    const CrashCase& c = GetParam();
    // Taken before the child starts: a run that crosses midnight UTC still finds its report's date
    // between this day and the one read afterwards. Dates written year first compare correctly as
    // plain strings.
    const QString today = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd"));
    const auto ended = VelLox::Test::runCrashingChild(c.kind, m_folder.path());
    ASSERT_TRUE(ended.signalled) << "exit code " << ended.exitCode;
    EXPECT_EQ(ended.signal, c.signal);

    // The reader gets version 9.8.8 while the report must say 9.8.7, so the version is shown to
    // belong to the run that crashed.
    CrashReporter next(m_folder.path().string(), "9.8.8");
    const auto pending = next.pendingReports();
    ASSERT_EQ(pending.size(), 1u);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(pending.front().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::string error;
    const auto text = next.loadPendingReport(error);
    ASSERT_TRUE(text) << error;
    const QString report = QString::fromStdString(*text);
    EXPECT_TRUE(report.startsWith(QStringLiteral("VelLox crash report\nVersion: 9.8.7\n"))) << *text;
    EXPECT_TRUE(report.contains(QStringLiteral("\nSignal: %1 (%2)\n").arg(c.signal).arg(c.name))) << *text;
    const auto time =
        QRegularExpression(QStringLiteral("\nTime: (\\d{4}-\\d{2}-\\d{2})T\\d{2}:\\d{2}:\\d{2}Z\n"))
            .match(report);
    ASSERT_TRUE(time.hasMatch()) << *text;
    EXPECT_LE(time.captured(1), QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_GE(time.captured(1), today);
    const auto backtrace = report.indexOf(QStringLiteral("\nBacktrace:\n"));
    const auto memoryMap = report.indexOf(QStringLiteral("\nMemory map:\n"));
    ASSERT_GT(backtrace, 0);
    ASSERT_GT(memoryMap, backtrace);
    // Only the slice between the headings is searched, since a match in the memory map would prove
    // nothing about the backtrace.
    EXPECT_TRUE(report.mid(backtrace, memoryMap - backtrace).contains(QStringLiteral("platform_tests")));
    EXPECT_TRUE(report.mid(memoryMap).contains(QStringLiteral(" r-xp ")));

    next.purgePendingReport();
    EXPECT_FALSE(next.hasPendingReport());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrashReports,
    testing::Values(CrashCase{"abort", SIGABRT, "SIGABRT"}, CrashCase{"segv", SIGSEGV, "SIGSEGV"},
                    CrashCase{"bus", SIGBUS, "SIGBUS"}, CrashCase{"ill", SIGILL, "SIGILL"},
                    CrashCase{"fpe", SIGFPE, "SIGFPE"}),
    [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.kind); });

TEST(CrashReporter, NormalEndLeavesNothingPending)
{
    VelLox::Test::TempDir folder;
    const auto ended = VelLox::Test::runCrashingChild("none", folder.path());
    EXPECT_FALSE(ended.signalled);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(CrashReporter, OpensItsPrivateFileAtOnceAndOnlyOneIsEnabled)
{
    VelLox::Test::TempDir folder;
    // The test creates neither level itself, so enable has to make both before it can open the
    // file.
    const auto nested = folder.path() / "state" / "VelLox";
    CrashReporter reporter(nested.string(), "1.0");
    std::string error;
    ASSERT_TRUE(reporter.enable(error)) << error;
    struct stat status
    {
    };
    ASSERT_EQ(::stat(reporter.reportFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(reporter.hasPendingReport());

    // The first reporter is still in scope and enabled, which is what makes the second be refused.
    CrashReporter second(nested.string(), "1.0");
    EXPECT_FALSE(second.enable(error));
    EXPECT_EQ(error, "Another crash reporter is enabled");
    // This run's file is not pending, for this run nor for a second instance running beside it.
    EXPECT_FALSE(second.hasPendingReport());
}

TEST(CrashReporter, DefaultFolderFollowsTheStateHome)
{
    // XDG_STATE_HOME has to be set for this test: getenv gives null for an unset name, which
    // std::string can't take.
    EXPECT_EQ(CrashReporter::defaultFolder(), std::string(std::getenv("XDG_STATE_HOME")) + "/VelLox");
}

} // namespace
} // namespace VelLox::Platform
