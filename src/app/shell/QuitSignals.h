#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace VelLox::App {

// SIGTERM and SIGINT reach the event loop through a self-pipe: the handler only writes a byte, and
// `onQuit` runs on the main thread like any other quit request. One per process. Main thread.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(std::function<void()> onQuit, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe or the handlers could not be set up (logged); quitting by signal then ends the
    // process without the ordered shutdown.
    bool isInstalled() const { return m_notifier != nullptr; }

private:
    static void handle(int signal);

    std::function<void()> m_onQuit;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace VelLox::App
