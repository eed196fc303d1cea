/*
 * Passes every call on to the wrapped job, except that the destructor decides which thread lets go
 * of it.
 */
#include "app/connection/MainThreadReleasedJob.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace VelLox::App {

MainThreadReleasedJob::MainThreadReleasedJob(std::shared_ptr<IQueueableJob> job) : m_job(std::move(job)) {}

MainThreadReleasedJob::~MainThreadReleasedJob()
{
    // On the main thread, or once the application object is gone, nothing is posted and m_job is
    // released right here as a member. Otherwise the empty lambda only carries the reference over.
    auto* application = QCoreApplication::instance();
    if (m_job && application && QThread::currentThread() != application->thread())
        QMetaObject::invokeMethod(
            application, [job = std::move(m_job)] {}, Qt::QueuedConnection);
}

void MainThreadReleasedJob::execute()
{
    m_job->execute();
}

void MainThreadReleasedJob::execute(std::stop_token token)
{
    m_job->execute(std::move(token));
}

void MainThreadReleasedJob::cancel()
{
    m_job->cancel();
}

std::string MainThreadReleasedJob::toString() const
{
    return m_job->toString();
}

} // namespace VelLox::App
