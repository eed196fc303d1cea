/*
 * Carries SIGTERM and SIGINT from signal context into the Qt event loop over a non-blocking socket
 * pair. The handler writes to end 1; the notifier watches end 0, drains it and calls the callback.
 * The pair has file scope because a signal handler receives no object pointer.
 */
#include "app/shell/QuitSignals.h"

#include "guilib/bridge/NorvikLog.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VelLox::App {

namespace {

int s_pipe[2] = {-1, -1};

} // namespace

void QuitSignals::handle(int signal)
{
    const char byte = static_cast<char>(signal);
    // Only async-signal-safe calls here; a full pipe already holds a pending request.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
}

QuitSignals::QuitSignals(std::function<void()> onQuit, QObject* parent)
    : QObject(parent), m_onQuit(std::move(onQuit))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0) {
        NorvikLog(7, "No quit signals: {}", std::strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Draining first merges signals that arrived together into one callback; the non-blocking
        // read fails once empty, which ends the loop.
        while (::read(s_pipe[0], bytes, sizeof bytes) > 0) {
        }
        NorvikLog(5, "Quit requested by signal");
        if (m_onQuit)
            m_onQuit();
    });
    struct sigaction action = {};
    action.sa_handler = &QuitSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // Default actions return before the ends close, so a late signal cannot write to a closed or
    // reused descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    for (int& end : s_pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace VelLox::App
