/*
 * Runs other programs through QProcess, either to their end with the output collected, or detached
 * without a result. Both ways share one setup of program, arguments, environment and channels. A
 * waited run takes one of two paths: with its own process group it is polled in short slices,
 * which is where cancel and the output limit are looked at; otherwise it is one blocking wait
 * bounded by the time limit alone.
 */
#include "platform/QtProcesses.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <algorithm>
#include <climits>

#include <signal.h>
#include <unistd.h>

namespace VelLox::Platform {

namespace {

// An empty working directory or environment leaves the child with ours. Given variables are laid
// over the system environment, so they add to it or replace single entries rather than the whole
// set.
void prepare(QProcess& process, const ProcessRequest& request)
{
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    if (!request.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = request.environment.begin(); it != request.environment.end(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
    }
    // A child that reads its input meets the end of file at once instead of waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    // Unmerged error output goes to our own stderr, so only standard output has to be drained from
    // a pipe.
    process.setProcessChannelMode(request.mergeErrorOutput ? QProcess::MergedChannels
                                                           : QProcess::ForwardedErrorChannel);
}

// The longest a cancel or a passed limit stays unnoticed; the wait returns sooner when the child
// ends.
constexpr int PollMilliseconds = 50;
// Between SIGTERM and SIGKILL to a group the time limit or a cancel ends.
constexpr int TermGraceMilliseconds = 2000;

// A limit of zero or less means no limit. With a limit of 10, 8 bytes held and 5 arriving, the
// first 2 are kept; later bytes are still read from the pipe but dropped.
void appendCapped(QByteArray& output, const QByteArray& more, qsizetype limit)
{
    if (limit <= 0)
        output += more;
    else if (output.size() < limit)
        output += more.left(limit - output.size());
}

// Waits serving nothing but the child: drains its output as it comes, so that a chatty program never
// blocks on a full pipe, and ends its whole group on cancel or at the limit.
ProcessResult runInGroup(QProcess& process, const ProcessRequest& request)
{
    ProcessResult result;
    // Runs in the child before the program starts. The child's pid becomes its group id, which is
    // why the negated pid below signals the child and the descendants that stayed in its group.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(-1)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    const pid_t group = static_cast<pid_t>(process.processId());
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(PollMilliseconds);
        appendCapped(result.output, process.readAllStandardOutput(), request.outputLimit);
        const bool cancelled = request.cancel && request.cancel->load();
        const bool late = request.timeLimit.count() > 0 && clock.elapsed() >= request.timeLimit.count();
        // A child that ended during this slice counts as finished, even if the cancel or the limit
        // came at the same moment.
        if (process.state() == QProcess::NotRunning || (!cancelled && !late))
            continue;
        // When both apply, the cancel wins, so a result never has both flags set.
        result.cancelled = cancelled;
        result.timedOut = !cancelled;
        result.errorText = cancelled ? QStringLiteral("cancelled") : QStringLiteral("time limit reached");
        ::kill(-group, SIGTERM);
        if (!process.waitForFinished(TermGraceMilliseconds))
            ::kill(-group, SIGKILL);
        process.waitForFinished(-1);
        break;
    }
    // Picks up what arrived after the last read in the loop, such as output written during the
    // grace time.
    appendCapped(result.output, process.readAllStandardOutput(), request.outputLimit);
    // A child ended by our own signal also reports a crash exit, so that case is excluded here.
    result.crashed = !result.timedOut && !result.cancelled && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    if (result.crashed)
        result.errorText = process.errorString();
    return result;
}

} // namespace

ProcessResult QtProcesses::run(const ProcessRequest& request)
{
    QProcess process;
    prepare(process, request);
    if (request.ownProcessGroup)
        return runInGroup(process, request);
    ProcessResult result;
    process.start();
    if (!process.waitForStarted(-1)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    // The wait takes an int of milliseconds: a limit of 3000000000 is cut to 2147483647, and zero
    // or less becomes -1, which waits forever.
    const int limit = request.timeLimit.count() > 0
                          ? static_cast<int>(std::min<long long>(request.timeLimit.count(), INT_MAX))
                          : -1;
    // The wait also returns false for a child that has already ended, so the state tells a real
    // timeout apart.
    if (!process.waitForFinished(limit) && process.state() != QProcess::NotRunning) {
        // SIGKILL to our child alone: what it started itself is not ours to end.
        result.timedOut = true;
        result.errorText = QStringLiteral("time limit reached");
        process.kill();
        process.waitForFinished(-1);
    }
    result.output = process.readAllStandardOutput();
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    if (result.crashed)
        result.errorText = process.errorString();
    return result;
}

bool QtProcesses::startDetached(const ProcessRequest& request)
{
    QProcess process;
    prepare(process, request);
    if (request.ownProcessGroup)
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
    return process.startDetached();
}

} // namespace VelLox::Platform
