#pragma once

#include <optional>
#include <string>
#include <vector>

namespace VelLox::Platform {

// Writes a text report when the process dies of SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT, and finds the
// reports earlier runs left. The report file of this run is opened (0600) when the handlers are installed,
// so that the handlers need no allocation: they run on an alternate stack, write signal, time, version,
// backtrace and memory map with async-signal-safe calls only, and raise the signal again so that the
// process ends as it would have. A run that ends normally removes its empty file.
//
// One enabled reporter per process. Main thread.
class CrashReporter
{
public:
    // $XDG_STATE_HOME/VelLox (~/.local/state/VelLox when unset).
    static std::string defaultFolder();
    // The file name ending of report files.
    static const std::string& reportExtension();

    CrashReporter(std::string folder, std::string version);
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Opens this run's report file and installs the handlers. False, with the reason in `error`, when the
    // folder or the file cannot be made, the alternate stack cannot be set or another reporter is enabled.
    bool enable(std::string& error);
    bool isEnabled() const { return m_enabled; }
    // This run's report file; empty before enable.
    const std::string& reportFile() const { return m_reportFile; }

    // Reports written by earlier runs, oldest first (their names carry the start time).
    std::vector<std::string> pendingReports() const;
    bool hasPendingReport() const { return !pendingReports().empty(); }
    // The oldest pending report's text; empty with `error` set when it cannot be read.
    std::optional<std::string> loadPendingReport(std::string& error) const;
    // Deletes the oldest pending report.
    void purgePendingReport();

private:
    void disable();

    std::string m_folder;
    std::string m_version;
    std::string m_reportFile;
    bool m_enabled = false;
};

} // namespace VelLox::Platform
