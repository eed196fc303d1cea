#pragma once

#include <QUrl>

#include <atomic>
#include <memory>

class QThreadPool;

namespace VelLox::Gui {
class ProgressMonitor;
} // namespace VelLox::Gui

namespace VelLox::App {

// The Cancel of a drop whose promised files are being received: stops the reception's pending work,
// closes the sheet and deletes the drop folder. Made on the main thread; its flag is read by the worker.
class FilePromiseCanceller
{
public:
    FilePromiseCanceller(QUrl destFolder, std::shared_ptr<Gui::ProgressMonitor> progress, QThreadPool* queue);

    const QUrl& destFolder() const { return m_destFolder; }
    const std::shared_ptr<Gui::ProgressMonitor>& progress() const { return m_progress; }
    bool isCancelled() const { return m_isCancelled; }
    // Main thread.
    void cancel();

private:
    QUrl m_destFolder;
    std::shared_ptr<Gui::ProgressMonitor> m_progress;
    QThreadPool* m_queue;
    std::atomic<bool> m_isCancelled{false};
};

} // namespace VelLox::App
