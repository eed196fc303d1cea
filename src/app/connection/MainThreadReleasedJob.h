#pragma once

#include "common/IQueueableJob.h"

#include <memory>
#include <string>

namespace VelLox::App {

// Queues a job whose last reference must not go on the queue's worker: tasks that hold the core client
// would otherwise end it there, and a client cannot stop its own worker. The wrapper runs the job and,
// when the queue drops it, hands the job to the main thread to be released. The hand-over goes through
// the application object, which outlives every connection (the platform services may not).
class MainThreadReleasedJob : public IQueueableJob
{
public:
    explicit MainThreadReleasedJob(std::shared_ptr<IQueueableJob> job);
    ~MainThreadReleasedJob() override;

    void execute() override;
    void execute(std::stop_token token) override;
    void cancel() override;
    std::string toString() const override;

private:
    std::shared_ptr<IQueueableJob> m_job;
};

} // namespace VelLox::App
