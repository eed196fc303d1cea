#include "platform/QtProcesses.h"

#include <QtCore/QProcess>

#include <algorithm>
#include <climits>

namespace VelLox::Platform {

namespace {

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
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

} // namespace

ProcessResult QtProcesses::run(const ProcessRequest& request)
{
    ProcessResult result;
    QProcess process;
    prepare(process, request);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    const int limit = request.timeLimit.count() > 0
                          ? static_cast<int>(std::min<long long>(request.timeLimit.count(), INT_MAX))
                          : -1;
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
    return process.startDetached();
}

} // namespace VelLox::Platform
