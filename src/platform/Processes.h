#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>

namespace VelLox::Platform {

struct ProcessRequest
{
    QString program; // a path, or a name looked up in PATH
    QStringList arguments;
    QString workingDirectory;               // empty: ours
    QMap<QString, QString> environment;     // added to ours (secrets go here, never into arguments)
    std::chrono::milliseconds timeLimit{0}; // 0: none
};

struct ProcessResult
{
    bool started = false;
    bool timedOut = false; // the time limit ended it
    bool crashed = false;  // ended by a signal
    int exitCode = -1;
    QByteArray output; // standard output
    QString errorText; // why it did not start or end normally

    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// Runs programs with an argument list, never through a shell. Standard input is closed, standard output
// is captured, standard error goes to ours.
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
