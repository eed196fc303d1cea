#pragma once

#include "common/IQueueableJob.h"
#include "common/MoveOnlyFunction.h"

namespace VelLox {

// A queued job that runs a stored callable with the queue's stop token.
class FunctionTask : public IQueueableJob
{
public:
    explicit FunctionTask(MoveOnlyFunction function) : m_function(std::move(function)) {}

    void execute() override;
    void execute(std::stop_token token) override;
    void cancel() override {}
    std::string toString() const override;

private:
    MoveOnlyFunction m_function;
};

} // namespace VelLox
