#pragma once

#include <QString>

#include <functional>

namespace VelLox::App {

// The user-defaults key that names the previous run's log file (a file URL), for the crash reports.
extern const QString CrashManagerLogFilePathKey;

// Where the log file lives and where the previous run's log is noted.
struct LogFileLocations
{
    QString folder;       // "VelLoxClient.log" and its archives
    QString settingsPath; // the preferences file
};

// $XDG_STATE_HOME/VelLox (default ~/.local/state/VelLox) and the user's preferences file.
LogFileLocations defaultLogFileLocations();

// Opens the application log for appending; a log last written on an earlier local day is first renamed
// "VelLoxClient-yyyy-MM-dd.log" after that day. Notes the previous run's log under
// CrashManagerLogFilePathKey. Failures go to the system log; the start goes on.
void initLogFile(const LogFileLocations& locations = defaultLogFileLocations());

using ApplicationMain = std::function<int(int argc, char** argv)>;

// The process entry: ignores SIGPIPE and SIGIO, opens the log file and runs `applicationMain`, whose result
// is the exit status. A standard exception escaping it is written to the system log and gives status 1.
int processMain(int argc, char** argv, const ApplicationMain& applicationMain,
                const LogFileLocations& locations = defaultLogFileLocations());

} // namespace VelLox::App
