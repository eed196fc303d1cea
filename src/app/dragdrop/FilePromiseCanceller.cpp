/*
 * Ends a file reception once: the atomic exchange lets the first cancel through and turns later
 * ones away.
 */
#include "app/dragdrop/FilePromiseCanceller.h"

#include "guilib/tasks/ProgressMonitor.h"

#include <QDir>
#include <QThreadPool>

namespace VelLox::App {

FilePromiseCanceller::FilePromiseCanceller(QUrl destFolder, std::shared_ptr<Gui::ProgressMonitor> progress,
                                           QThreadPool* queue)
    : m_destFolder(std::move(destFolder)), m_progress(std::move(progress)), m_queue(queue)
{
}

void FilePromiseCanceller::cancel()
{
    if (m_isCancelled.exchange(true))
        return;
    // clear() drops only jobs not yet started; a running one has isCancelled() to go by.
    if (m_queue)
        m_queue->clear();
    if (m_progress)
        m_progress->finish();
    QDir(m_destFolder.toLocalFile()).removeRecursively();
}

} // namespace VelLox::App
