#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <chrono>
#include <memory>

namespace VelLox::Platform {

struct ProcessRequest
{
    QString program; // a path, or a name looked up in PATH
    QStringList arguments;
    QString workingDirectory;               // empty: ours
    QMap<QString, QString> environment;     // added to ours (secrets go here, never into arguments)
    std::chrono::milliseconds timeLimit{0}; // 0: none
    // The program and what it starts get a process group of their own; the time limit or `cancel` ends
    // that group (SIGTERM, then SIGKILL after a grace), never anything outside it.
    bool ownProcessGroup = false;
    // Set from any thread to end the program early (with ownProcessGroup).
    std::shared_ptr<std::atomic<bool>> cancel;
    // Standard output is drained as it comes; beyond this many bytes it is read and dropped. 0: no cap.
    qsizetype outputLimit = 0;
    // Standard error joins standard output, for a tool whose messages the user is shown.
    bool mergeErrorOutput = false;
};

struct ProcessResult
{
    bool started = false;
    bool timedOut = false;  // the time limit ended it
    bool cancelled = false; // `cancel` ended it
    bool crashed = false;   // ended by a signal
    int exitCode = -1;
    QByteArray output; // standard output
    QString errorText; // why it did not start or end normally

    bool succeeded() const { return started && !timedOut && !cancelled && !crashed && exitCode == 0; }
};

// Runs programs with an argument list, never through a shell. Standard input is closed, standard output
// is captured, standard error goes to ours (or joins the output when asked).
class Processes
{
public:
    virtual ~Processes() = default;

    // Runs the program and waits for it; at the time limit it ends the program (only that process).
    // Blocks the caller: on the main thread only for short programs. Any thread.
    virtual ProcessResult run(const ProcessRequest& request) = 0;
    // Starts the program without waiting (an application opening a document); true when it started.
    virtual bool startDetached(const ProcessRequest& request) = 0;
};

} // namespace VelLox::Platform
