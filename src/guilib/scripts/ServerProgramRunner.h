#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::Gui {

// Starts every program the server hands out (client scripts, shell and run actions of client extensions):
// only from the folder it belongs to or a folder the user trusts, by argument list, in a process group of
// its own, while a window-modal busy dialog with Cancel keeps the interface painting.
// Main thread.
class ServerProgramRunner
{
public:
    // Setting: absolute and "~/" program names run only from these folders (none by default).
    static const QString TrustedFoldersKey;
    // Setting: seconds a program may run before it is ended. None by default: a program is waited for as
    // long as it runs, and the busy dialog's Cancel ends a hung one.
    static const QString TimeLimitKey;
    // Standard output kept beyond this is read and dropped.
    static constexpr qsizetype OutputLimit = 4 * 1024 * 1024;

    struct Outcome
    {
        bool started = false;
        // Cancelled or ended at the time limit.
        bool stopped = false;
        // Ended at the time limit (not by the user).
        bool timedOut = false;
        int exitStatus = -1;
        // Standard output as UTF-8; empty when it was not valid UTF-8.
        QString output;
        QString errorText;
    };

    explicit ServerProgramRunner(const Platform::Services& services);

    // Why resolveProgram gave no path.
    enum class Refusal { None, Missing, NotTrusted };
    // The real path of `name` when, after "." and ".." and links, it lies inside `root` (a relative name
    // is taken from `root`); "~/" and absolute names only inside a trusted folder. None, logged, else:
    // a program that is not there is `Missing`; one that is there but outside those folders is
    // `NotTrusted`, and the user is told which it was, why, and where folders are trusted.
    // With `tell` false the caller tells the user (notTrustedText says why), naming what it left undone.
    std::optional<QString> resolveProgram(const QString& name, const QString& root,
                                          Refusal* refusal = nullptr, bool tell = true) const;
    // Why a program outside the trusted folders was not run, and how to let it run.
    static QString notTrustedText(const QString& name, const QString& path);
    // Whether the real path of `path` lies inside the real path of `root`.
    static bool isInside(const QString& path, const QString& root);

    // Runs "/bin/sh" with the script and its arguments and waits, serving events.
    Outcome runShellScript(const QString& script, const QStringList& arguments,
                           const QString& workingDirectory, const QMap<QString, QString>& environment,
                           QWidget* window, const QString& busyText);
    // Runs the program directly (argv[0] is the program) and waits, serving events.
    Outcome runProgram(const QStringList& argv, const QString& workingDirectory,
                       const QMap<QString, QString>& environment, QWidget* window, const QString& busyText);
    // Starts the program without waiting, in a process group of its own.
    bool startDetached(const QStringList& argv, const QString& workingDirectory,
                       const QMap<QString, QString>& environment);

    // Called on the working thread: shows `done` of `total` steps on the busy dialog's bar and returns once
    // the main thread has shown it.
    using BusyProgress = std::function<void(int done, int total)>;
    // Runs `work` on a thread of its own under the busy dialog and waits, serving events; the dialog's Cancel
    // sets `cancel`, which `work` watches. An exception of `work` is rethrown here.
    void runBusy(const std::function<void(const BusyProgress&)>& work,
                 const std::shared_ptr<std::atomic<bool>>& cancel, QWidget* window, const QString& busyText);

    std::chrono::milliseconds timeLimit() const;
    QStringList trustedFolders() const;

private:
    Outcome run(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                const QMap<QString, QString>& environment, QWidget* window, const QString& busyText);

    const Platform::Services& m_services;
};

} // namespace VelLox::Gui
