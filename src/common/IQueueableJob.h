#pragma once

#include <stop_token>
#include <string>

namespace VelLox {

// What an ASyncJobQueue runs. Jobs are shared: the queue keeps one from add until it has run.
class IQueueableJob
{
public:
    virtual ~IQueueableJob() = default;
    virtual void execute() = 0;
    // The queue calls this one; a job that can end early looks at the token, others need not override it.
    virtual void execute(std::stop_token) { execute(); }
    // Called by the queue's stop on the job that is running at that moment, from the stopping thread.
    virtual void cancel() = 0;
    // A short description for the log.
    virtual std::string toString() const = 0;
};

} // namespace VelLox
