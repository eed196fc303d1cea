/*
 * Runs the current executable a second time as a child that dies in a chosen way with the crash
 * reporter enabled, then tells the caller how it ended. runCrashingChild passes the kind and the
 * folder through environment variables; in the child, the initialiser of s_isChild sees the kind
 * and does not let main start.
 */
#include "qtsupport/CrashingChild.h"

#include "platform/CrashReporter.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace VelLox::Test {

namespace {

const char* const kChildVariable = "VELLOX_CRASH_CHILD";
const char* const kFolderVariable = "VELLOX_CRASH_FOLDER";

// The inner block destroys the reporter before std::exit, which does not unwind locals. An unknown
// kind gets that far and exits with 0; exit code 3 means enable failed.
[[noreturn]] void runCrashChild(const std::string& kind)
{
    {
        Platform::CrashReporter reporter(std::getenv(kFolderVariable), "9.8.7");
        std::string error;
        if (!reporter.enable(error)) {
            ::write(2, error.data(), error.size());
            ::_exit(3);
        }
        if (kind == "abort")
            std::abort();
        if (kind == "segv") {
            // A real fault that no sanitizer check stands in front of.
            void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        }
        if (kind == "bus")
            ::raise(SIGBUS);
        if (kind == "ill")
            ::raise(SIGILL);
        if (kind == "fpe")
            ::raise(SIGFPE);
    }
    std::exit(0);
}

// The child is this executable started with the variables set: it crashes before the test main runs.
const bool s_isChild = [] {
    if (const char* kind = std::getenv(kChildVariable))
        runCrashChild(kind);
    return false;
}();

} // namespace

ChildEnd runCrashingChild(const std::string& kind, const std::filesystem::path& folder)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string(*entry).starts_with("ASAN_OPTIONS="))
            variables.emplace_back(*entry);
    variables.push_back(std::string(kChildVariable) + "=" + kind);
    variables.push_back(std::string(kFolderVariable) + "=" + folder.string());
    // These options keep the sanitizer from claiming the signals that the reporter is to handle.
    variables.push_back("ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                        "handle_abort=0:detect_leaks=0:allow_user_segv_handler=1");
    // Pointers are taken once variables has stopped growing, since a reallocation could move the
    // strings.
    std::vector<char*> environment;
    for (auto& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* arguments[] = {self.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(self.c_str(), arguments, environment.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal reports exitCode -1; one that exited reports signal 0, with 127
    // meaning that execve failed.
    ChildEnd ended;
    ended.signalled = WIFSIGNALED(status);
    ended.signal = ended.signalled ? WTERMSIG(status) : 0;
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended;
}

} // namespace VelLox::Test
