/*
 * Runs small Unix tools through the process runner and compares what comes back: whether the
 * program started, its exit code, its standard output and whether the time limit struck. A table
 * covers ordinary runs, and a separate test lets a child overrun its limit and looks at what
 * survives. The tools are found by name, so they must be on the search path.
 */
#include "platform/QtProcesses.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <csignal>

using namespace VelLox::Platform;

namespace {

struct RunCase
{
    const char* name;
    ProcessRequest request;
    bool started;
    int exitCode;
    QByteArray output;
};

ProcessRequest request(const char* program, QStringList arguments)
{
    ProcessRequest r;
    r.program = program;
    r.arguments = std::move(arguments);
    r.timeLimit = std::chrono::seconds(20); // a fault shows as a time-out, not a hang
    return r;
}

} // namespace

// printf repeats its format for each argument, so four arguments give four bars, the last one
// after the empty argument. A shell would have split "a b" and replaced $HOME.
TEST(Processes, RunWithArgumentsNeverThroughAShell)
{
    QTemporaryDir folder;
    auto withEnvironment = request("sh", {"-c", "printf %s \"$VELLOX_SECRET\""});
    withEnvironment.environment.insert("VELLOX_SECRET", "s3cret");
    auto inFolder = request("pwd", {});
    inFolder.workingDirectory = folder.path();
    const std::vector<RunCase> cases{
        {"arguments stay whole", request("printf", {"%s|", "a b", "$HOME", "`x`;", ""}), true, 0,
         "a b|$HOME|`x`;||"},
        {"exit code; standard error is not captured", request("sh", {"-c", "echo out; echo err >&2; exit 3"}),
         true, 3, "out\n"},
        {"standard input is closed", request("cat", {}), true, 0, ""},
        {"environment added", withEnvironment, true, 0, "s3cret"},
        {"working folder", inFolder, true, 0, folder.path().toUtf8() + "\n"},
        {"missing program", request("/nonexistent/vellox-tool", {}), false, -1, ""},
    };
    QtProcesses processes;
    for (const RunCase& c : cases) {
        const ProcessResult result = processes.run(c.request);
        EXPECT_EQ(result.started, c.started) << c.name;
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
}

TEST(Processes, TheTimeLimitEndsOnlyOurChild)
{
    // The child starts a grandchild of its own (its pid on standard output) and waits.
    auto r = request("sh", {"-c", "sleep 30 >/dev/null & echo $!; wait"});
    r.timeLimit = std::chrono::milliseconds(300);
    const ProcessResult result = QtProcesses().run(r);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    const pid_t grandchild = result.output.trimmed().toInt();
    // Text that is no number converts to 0, and kill() with 0 would signal the test's own process
    // group.
    ASSERT_GT(grandchild, 0);
    // Signal 0 delivers nothing and only tells whether the process exists.
    EXPECT_EQ(::kill(grandchild, 0), 0) << "the grandchild was ended too";
    ::kill(grandchild, SIGKILL);
}
